// What the benchmark programs share: the performance counter in seconds, a small reproducible
// random generator and best-of-N timing.
#ifndef MORVA_BENCHUTIL_H
#define MORVA_BENCHUTIL_H

#include <windows.h>

#include <stdint.h>

#include <vector>

namespace MorvaBench {

inline double Seconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

// xorshift32: the same sequence on every run for the same seed.
class XorShift32 {
public:
    explicit XorShift32(uint32_t seed) : State(seed) {}
    uint32_t operator()() {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State;
    }

private:
    uint32_t State;
};

// An RGB picture of side x side with smooth areas, edges and some noise, as photographs and game
// art have; its gradients and blocks scale with the side.
inline std::vector<uint8_t> NoisyRgbPicture(int side, uint32_t seed) {
    std::vector<uint8_t> rgb(size_t(side) * side * 3);
    const int step = side / 256 > 0 ? side / 256 : 1;
    int blockShift = 0;
    while ((16 << blockShift) < side) blockShift++;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            uint8_t *p = &rgb[(size_t(y) * side + x) * 3];
            const bool block = ((x >> blockShift) + (y >> blockShift)) & 1;
            p[0] = uint8_t((x / step + noise + (block ? 60 : 0)) & 255);
            p[1] = uint8_t((y / step + noise) & 255);
            p[2] = uint8_t(((x + y) / (2 * step) + (block ? 0 : 90)) & 255);
        }
    return rgb;
}

// The shortest of `runs` timed calls of f, in seconds.
template <typename F>
double BestSeconds(int runs, F f) {
    double best = 1e30;
    for (int i = 0; i < runs; i++) {
        const double start = Seconds();
        f();
        const double t = Seconds() - start;
        if (t < best) best = t;
    }
    return best;
}

} // namespace MorvaBench

#endif
