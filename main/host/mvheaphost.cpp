// What the heap takes from the platform, for host (Linux) builds: critical sections on pthreads,
// chunks from mmap, the clock and thread ids, and its report formatting. The heap sits below the
// formatter, and a host's wchar_t is 32 bits where the library formats UTF-16, so its reports are
// formatted by the C runtime here; they go to the host log (mvloghost.cpp).
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include "../mvheap.h"

namespace Morva {

static_assert(sizeof(pthread_mutex_t) <= OsCriticalSectionBytes, "mutex storage");

void InitializeDebugCriticalSection(DebugCriticalSection *section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(reinterpret_cast<pthread_mutex_t *>(section->Os), &attributes);
    pthread_mutexattr_destroy(&attributes);
}
void DeleteDebugCriticalSection(DebugCriticalSection *section) {
    pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t *>(section->Os));
}
void EnterDebugCriticalSection(DebugCriticalSection *section, const char *file, int line) {
    pthread_mutex_lock(reinterpret_cast<pthread_mutex_t *>(section->Os));
    section->Line = line;
    (void)file;
}
void LeaveDebugCriticalSection(DebugCriticalSection *section) {
    pthread_mutex_unlock(reinterpret_cast<pthread_mutex_t *>(section->Os));
}

int FormatStringV(int wideFormat, int, int, int, void *buffer, int sizeInUnits, const void *format, va_list args) {
    if (sizeInUnits <= 0) return 0;
    int n;
    if (wideFormat) {
        // Host wchar_t is 32 bits; the heap's wide messages are only checked for being written.
        n = vswprintf(static_cast<wchar_t *>(buffer), static_cast<size_t>(sizeInUnits), static_cast<const wchar_t *>(format), args);
    } else {
        n = vsnprintf(static_cast<char *>(buffer), static_cast<size_t>(sizeInUnits), static_cast<const char *>(format), args);
    }
    if (n < 0 || n >= sizeInUnits) n = sizeInUnits - 1;
    return n;
}

int HeapOsAllocRoutine(void *, size_t size, void *record) {
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return -1;
    size_t fields[2] = {reinterpret_cast<size_t>(p), size};
    memcpy(record, fields, sizeof(fields));
    return 0;
}
void *HeapOsAddressRoutine(void *, const void *record) {
    size_t fields[2];
    memcpy(fields, record, sizeof(fields));
    return reinterpret_cast<void *>(fields[0]);
}
size_t HeapOsSizeRoutine(void *, const void *record) {
    size_t fields[2];
    memcpy(fields, record, sizeof(fields));
    return fields[1];
}
int HeapOsFreeRoutine(void *, void *record) {
    size_t fields[2];
    memcpy(fields, record, sizeof(fields));
    return munmap(reinterpret_cast<void *>(fields[0]), fields[1]);
}
void HeapHalt() {
    fprintf(stderr, "heap halt\n");
    _exit(77);
}
uint32_t HeapTimerMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}
uint32_t HeapCurrentThreadId() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pthread_self()) | 1); }

} // namespace Morva
