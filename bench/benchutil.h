// What the benchmark programs share: the performance counter in seconds, a small reproducible
// random generator and best-of-N timing.
#ifndef MORVA_BENCHUTIL_H
#define MORVA_BENCHUTIL_H

#include <windows.h>

#include <stdint.h>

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
