// Text benchmark: the library's formatter against the C runtime's printf family on typical log
// lines, and UTF-8 to UTF-16 string conversion against the system's MultiByteToWideChar.
// Each pair is measured side by side in the same run; the best of several rounds counts.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include <string>
#include <vector>

#include "benchutil.h"
#include "mvchar.h"

using namespace Morva;
using MorvaBench::Seconds;

namespace {

// Best time per call in nanoseconds of two callables measured in alternating rounds of `count`
// calls, so that both see the same machine load.
template <typename A, typename B>
void MeasurePair(int rounds, int count, A a, B b, double *bestA, double *bestB) {
    *bestA = *bestB = 1e30;
    for (int r = 0; r < rounds; r++) {
        double start = Seconds();
        for (int i = 0; i < count; i++) a(i);
        double t = (Seconds() - start) * 1e9 / count;
        if (t < *bestA) *bestA = t;
        start = Seconds();
        for (int i = 0; i < count; i++) b(i);
        t = (Seconds() - start) * 1e9 / count;
        if (t < *bestB) *bestB = t;
    }
}

volatile int Sink;

void Compare(const char *name, double ours, double theirs, const char *reference) {
    printf("  %-34s ours %8.1f ns   %-12s %8.1f ns   ratio %.2f\n", name, ours, reference, theirs, ours / theirs);
}

} // namespace

int main() {
    printf("bench_text: formatter (ns per line, lower is better; ratio = ours / C runtime)\n");
    const int rounds = 15, count = 20000;
    static wchar_t wide[1024];
    static char narrow[1024];
    double ours, crt;

    // Wide log lines: the library's call (wide format, UTF-16 output, 1024 units).
    const wchar_t *f1 = L"ファイル %s を読み込みました : %d バイト %d 個 (%5d ms)";
    MeasurePair(
        rounds, count,
        [&](int i) {
            Sink = FormatStringBounded(1200, 1, 932, 1200, wide, 1024, f1, L"data\\img\\obj\\object.png", 123456 + i,
                                       i & 7, i);
        },
        [&](int i) { Sink = _snwprintf(wide, 1023, f1, L"data\\img\\obj\\object.png", 123456 + i, i & 7, i); }, &ours,
        &crt);
    Compare("wide: string and integers", ours, crt, "_snwprintf");

    const wchar_t *f2 = L"現時点のＣＰＵ動作速度：大体%.2fGHz";
    MeasurePair(
        rounds, count, [&](int i) { Sink = FormatStringBounded(1200, 1, 932, 1200, wide, 1024, f2, 2.9 + i * 1e-4); },
        [&](int i) { Sink = _snwprintf(wide, 1023, f2, 2.9 + i * 1e-4); }, &ours, &crt);
    Compare("wide: a float", ours, crt, "_snwprintf");

    const wchar_t *f3 = L"%s ( Build %d %s ) x=%d y=%d w=%d h=%d";
    MeasurePair(
        rounds, count,
        [&](int i) {
            Sink = FormatStringBounded(1200, 1, 932, 1200, wide, 1024, f3, L"Windows 10", 19045, L"", i, -i, 640, 480);
        },
        [&](int i) { Sink = _snwprintf(wide, 1023, f3, L"Windows 10", 19045, L"", i, -i, 640, 480); }, &ours, &crt);
    Compare("wide: mixed", ours, crt, "_snwprintf");

    // The heap report line through the narrow path.
    const char *f4 = "\tsize:%10d(%10.3fkb)  user size:%10d(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  ID:%-5d  "
                     "addr:%016llx";
    auto heapLine = [&](int i) {
        Sink = FormatStringBounded(32765, 0, 32765, 1200, narrow, 512, f4, 4160 + i, (4160 + i) / 1024.0, 4096 + i,
                                   (4096 + i) / 1024.0, i, "main/mvgraphics.cpp", 1234, i, 0x7FF612345678ULL + i);
    };
    // The C runtime's _snprintf and the snprintf MinGW links in are different implementations.
    struct NarrowPrint {
        const char *Name;
        int (*Print)(char *, size_t, const char *, ...);
    };
    for (const NarrowPrint print : {NarrowPrint{"_snprintf", _snprintf}, NarrowPrint{"snprintf", snprintf}}) {
        MeasurePair(
            rounds, count, heapLine,
            [&](int i) {
                Sink = print.Print(narrow, 511, f4, 4160 + i, (4160 + i) / 1024.0, 4096 + i, (4096 + i) / 1024.0, i,
                                   "main/mvgraphics.cpp", 1234, i, 0x7FF612345678ULL + i);
            },
            &ours, &crt);
        Compare("narrow: heap report line", ours, crt, print.Name);
    }

    // A UTF-8 line whose file name is mostly Japanese: a string in the output's own set, copied
    // unit for unit.
    const char *f5 = "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab %s (%d)";
    const char *japaneseName = "\xe7\x94\xbb\xe5\x83\x8f\\\xe3\x82\xad\xe3\x83\xa3\xe3\x83\xa9\xe3\x82\xaf"
                               "\xe3\x82\xbf\xe3\x83\xbc\\\xe4\xb8\xbb\xe4\xba\xba\xe5\x85\xac_01.png";
    MeasurePair(
        rounds, count, [&](int i) { Sink = FormatStringBounded(65001, 0, 65001, 1200, narrow, 512, f5, japaneseName, i); },
        [&](int i) { Sink = snprintf(narrow, 511, f5, japaneseName, i); }, &ours, &crt);
    Compare("UTF-8: a Japanese file name", ours, crt, "snprintf");

    // UTF-8 to UTF-16 on a large text: mostly ASCII, and mostly Japanese.
    printf("bench_text: UTF-8 to UTF-16, 4 MB (MB of UTF-8 per second, higher is better; ratio = ours / system)\n");
    const char *pieces[2] = {"The quick brown fox jumps over the lazy dog; path/to/file_0123.png\n",
                             "\xe6\x96\x87\xe5\xad\x97\xe3\x82\xb3\xe3\x83\xbc\xe3\x83\x89\xe3\x81\xae\xe5\xa4\x89"
                             "\xe6\x8f\x9b\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88 abc \xf0\x9f\x98\x80\n"};
    const char *names[2] = {"mostly ASCII", "mostly Japanese"};
    for (int k = 0; k < 2; k++) {
        std::string text;
        while (text.size() < 4 * 1024 * 1024) text += pieces[k];
        const int bytes = static_cast<int>(text.size());
        std::vector<wchar_t> out(text.size() + 1);
        const int outBytes = static_cast<int>(out.size() * sizeof(wchar_t));
        const int outUnits = static_cast<int>(out.size());
        double system, terminated, systemTerminated;
        MeasurePair(
            rounds, 2, [&](int) { Sink = ConvertString(65001, out.data(), outBytes, 1200, text.data(), bytes); },
            [&](int) { Sink = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, out.data(), outUnits); }, &ours,
            &system);
        MeasurePair(
            rounds, 2, [&](int) { Sink = ConvertString(65001, out.data(), outBytes, 1200, text.c_str(), -1); },
            [&](int) { Sink = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), outUnits); }, &terminated,
            &systemTerminated);
        const double mb = bytes / 1e6;
        printf("  %-16s with length:    ours %6.0f MB/s   system %6.0f MB/s   ratio %.2f\n", names[k],
               mb / (ours * 1e-9), mb / (system * 1e-9), system / ours);
        printf("  %-16s zero-terminated: ours %6.0f MB/s   system %6.0f MB/s   ratio %.2f\n", names[k],
               mb / (terminated * 1e-9), mb / (systemTerminated * 1e-9), systemTerminated / terminated);
    }
    return 0;
}
