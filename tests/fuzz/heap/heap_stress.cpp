// The heap under long random programs: the fuzz target's body without the fuzzing engine, over
// ROUNDS (default 200) programs of 40000 steps' bytes, every fourth with the separate tag arrays.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? atoi(argv[1]) : 200;
    uint32_t state = 12345;
    std::vector<uint8_t> input(1 + 40000);
    for (int round = 0; round < rounds; round++) {
        input[0] = round % 4 == 3;
        for (size_t i = 1; i < input.size(); i++) {
            state = state * 1664525u + 1013904223u;
            input[i] = static_cast<uint8_t>(state >> 24);
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    printf("heap stress: %d rounds passed\n", rounds);
    return 0;
}
