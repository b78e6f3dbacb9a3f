// The tables that several threads read at once (the archive CRC table, the premultiplied-alpha
// tables) must never be seen half made. Built with ThreadSanitizer: threads released together
// make their first use of each table at the same moment, and any unordered write of a table or
// of a flag that publishes it is reported as a race (and fails the run).
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "mvarchiveformat.h"
#include "mvbaseimage.h"

namespace {

constexpr int Threads = 4;
std::atomic<int> Arrived;
std::atomic<uint32_t> Sink;

void FirstUse(int index) {
    Arrived++;
    while (Arrived < Threads) {
    }
    const uint8_t data[] = {'m', 'o', 'r', 'v', 'a', static_cast<uint8_t>(index)};
    uint32_t value = Morva::Crc32(data, sizeof(data));
    uint8_t key[Morva::ArchiveKeyBytesCount];
    Morva::ArchiveKeyBytes(reinterpret_cast<const uint8_t *>("key"), 3, key);
    Morva::InitializeImageTables();
    value += Morva::UnpremultiplyTable[100 * 256 + 50 + index] + Morva::PremultiplyTable[128 * 256 + 255] + key[0];
    Sink += value;
}

} // namespace

int main() {
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; i++) threads.emplace_back(FirstUse, i);
    for (std::thread &t : threads) t.join();
    // The values themselves: CRC-32 of "123456789" and two table entries.
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    if (Morva::Crc32(check, sizeof(check)) != 0xCBF43926u || Morva::UnpremultiplyTable[50 * 256 + 100] != 127 ||
        Morva::PremultiplyTable[128 * 256 + 255] != 128) {
        fprintf(stderr, "table values wrong\n");
        return 1;
    }
    printf("tables read by %d threads at once\n", Threads);
    return 0;
}
