// What the benchmark programs share: the performance counter in seconds, a small reproducible
// random generator and best-of-N timing.
#ifndef MORVA_BENCHUTIL_H
#define MORVA_BENCHUTIL_H

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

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

// CPU time in seconds, of the calling thread or of every thread of the process (the device's
// threads too). Under Wine the system's thread and process times move in ticks of 10 ms, too
// coarse for a frame or a run of calls; on a Linux host the kernel's clocks are asked directly
// (clock_gettime by its system call number), which count in nanoseconds.
namespace CpuClockDetail {

inline double FileTimeSeconds(const FILETIME &t) {
    return static_cast<double>(static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7;
}

inline bool LinuxHost() {
    static const bool linux = [] {
        typedef void(__cdecl * HostVersion)(const char **system, const char **release);
        const HostVersion host =
            reinterpret_cast<HostVersion>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_host_version")));
        const char *system = nullptr, *release = nullptr;
        if (host != nullptr) host(&system, &release);
        return system != nullptr && strcmp(system, "Linux") == 0;
    }();
    return linux;
}

// A Linux system call of up to two arguments (x64 only; -1 elsewhere).
inline long long LinuxCall(long long number, long long first = 0, long long second = 0) {
#if defined(__x86_64__)
    long long result;
    __asm__ volatile("syscall" : "=a"(result) : "0"(number), "D"(first), "S"(second) : "rcx", "r11", "memory");
    return result;
#else
    (void)number, (void)first, (void)second;
    return -1;
#endif
}

// A Linux clock in seconds (2: the process's CPU time, 3: the thread's), -1 when not on Linux.
inline double LinuxClockSeconds(long long clock) {
    if (!LinuxHost()) return -1;
    struct {
        int64_t Seconds, Nanoseconds;
    } time = {};
    if (LinuxCall(228, clock, reinterpret_cast<long long>(&time)) != 0) return -1;
    return static_cast<double>(time.Seconds) + static_cast<double>(time.Nanoseconds) * 1e-9;
}

} // namespace CpuClockDetail

// A small file of the host's /proc as text ("" when it cannot be read).
inline std::string HostProcFile(const char *path) {
    char dosPath[MAX_PATH];
    snprintf(dosPath, sizeof(dosPath), "Z:%s", path);
    for (char *c = dosPath; *c != 0; c++)
        if (*c == '/') *c = '\\';
    const HANDLE file = CreateFileA(dosPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    char text[256];
    DWORD read = 0;
    if (!ReadFile(file, text, sizeof(text) - 1, &read, nullptr)) read = 0;
    CloseHandle(file);
    return std::string(text, read);
}

namespace CpuClockDetail {

// The Linux clock when there is one, else what the system's call (GetThreadTimes or
// GetProcessTimes) says of the thread or process.
inline double CpuSeconds(long long clock, BOOL(WINAPI *times)(HANDLE, LPFILETIME, LPFILETIME, LPFILETIME, LPFILETIME),
                         HANDLE which) {
    const double linux = LinuxClockSeconds(clock);
    if (linux >= 0) return linux;
    FILETIME created, ended, kernel, user;
    times(which, &created, &ended, &kernel, &user);
    return FileTimeSeconds(kernel) + FileTimeSeconds(user);
}

} // namespace CpuClockDetail

inline double ThreadCpuSeconds() { return CpuClockDetail::CpuSeconds(3, GetThreadTimes, GetCurrentThread()); }
inline double ProcessCpuSeconds() { return CpuClockDetail::CpuSeconds(2, GetProcessTimes, GetCurrentProcess()); }

// The CPU time of the process's threads added up by name, a trailing "-N" dropped ("llvmpipe-3"
// counts as "llvmpipe"); empty where the host's thread list cannot be read (not Linux). Threads
// that ended are missing.
struct NamedCpu {
    std::string Name;
    double Seconds;
};
inline std::vector<NamedCpu> CpuByThreadName() {
    using namespace CpuClockDetail;
    std::vector<NamedCpu> names;
    if (!LinuxHost()) return names;
    char path[96];
    snprintf(path, sizeof(path), "Z:\\proc\\%lld\\task\\*", LinuxCall(39));
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA(path, &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (found.cFileName[0] < '0' || found.cFileName[0] > '9') continue;
        snprintf(path, sizeof(path), "/proc/%lld/task/%s/", LinuxCall(39), found.cFileName);
        std::string name = HostProcFile((std::string(path) + "comm").c_str());
        const std::string run = HostProcFile((std::string(path) + "schedstat").c_str());
        while (!name.empty() && (name.back() == '\n' || (name.back() >= '0' && name.back() <= '9'))) name.pop_back();
        if (!name.empty() && name.back() == '-') name.pop_back();
        const double seconds = strtod(run.c_str(), nullptr) * 1e-9;
        bool known = false;
        for (NamedCpu &n : names)
            if (n.Name == name) {
                n.Seconds += seconds;
                known = true;
            }
        if (!known) names.push_back({name, seconds});
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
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
