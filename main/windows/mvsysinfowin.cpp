// The system information block of the log: version, processors, operating system and CPU.
#include "mvwin.h"
#include "../mvchar.h"

#include <cpuid.h>
#include <x86intrin.h>

namespace Morva {

// Writes the system block of the log and keeps the findings in SystemInfo for other code, such as
// the memory report, which chooses its query by OsCode. LogSystemInformation drives it: processor
// count, then the Windows version, then the CPU. The version comes from GetVersionEx and is asked
// again by other means when that answer may be capped. The clock is measured by busy waiting, so
// the block holds up the start for at least 100 ms on a CPU with a time-stamp counter.
const char MorvaVersionText[] = "0.1.0";

SystemInfoRecord SystemInfo;

namespace {

// Name is only the part after "Windows ", which LogOperatingSystem puts in front.
struct OsName {
    const wchar_t *Name;
    int Code;
};

// The true version of Windows 8 and later (GetVersionEx reports 6.2 to programs without a manifest).
void TrueVersion(DWORD &major, DWORD &minor, DWORD &build) {
    OsApiTable &os = Os();
    if (os.RtlGetVersion != nullptr) {
        OSVERSIONINFOW info = {};
        info.dwOSVersionInfoSize = sizeof(info);
        // 0 is the success status. The outputs change only on success, so otherwise the caller
        // keeps the values GetVersionEx gave.
        if (os.RtlGetVersion(&info) == 0) {
            major = info.dwMajorVersion;
            minor = info.dwMinorVersion;
            build = info.dwBuildNumber;
            return;
        }
    }
    if (os.VerifyVersionInfoW == nullptr || os.VerSetConditionMask == nullptr) return;
    // The newest comes first because the test is "at least": version 10 would also pass for 6.3,
    // while a 6.3 system fails the first and matches the second. This route leaves build
    // unchanged.
    static const DWORD Candidates[][2] = {{10, 0}, {6, 3}};
    for (const auto &candidate : Candidates) {
        OSVERSIONINFOEXW info = {};
        info.dwOSVersionInfoSize = sizeof(info);
        info.dwMajorVersion = candidate[0];
        info.dwMinorVersion = candidate[1];
        ULONGLONG mask = os.VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
        mask = os.VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
        if (os.VerifyVersionInfoW(&info, VER_MAJORVERSION | VER_MINORVERSION, mask)) {
            major = candidate[0];
            minor = candidate[1];
            return;
        }
    }
}

// trueVersion says that TrueVersion was asked, not that it succeeded.
OsName NtName(DWORD major, DWORD minor, bool trueVersion) {
    if (major == 3) return {L"NT 3.51", OsCode_WindowsNT351};
    if (major == 4) return {L"4.0", OsCode_WindowsNT4};
    if (major == 5) return minor == 0 ? OsName{L"2000", OsCode_Windows2000} : OsName{L"XP", OsCode_WindowsXP};
    if (major == 6) {
        switch (minor) {
        case 0: return {L"Vista", OsCode_WindowsVista};
        case 1: return {L"7", OsCode_Windows7};
        case 2: return {L"8", OsCode_Windows8};
        default: return {L"8.1", OsCode_Windows81};
        }
    }
    // The name differs from plain 10 but the code is the same, so code that compares OsCode sees
    // no difference.
    if (trueVersion && (major > 10 || (major == 10 && minor > 0))) return {L"10 After", OsCode_Windows10};
    return {L"10", OsCode_Windows10};
}

void LogOperatingSystem() {
    OsApiTable &os = Os();
    LogText(L"ＯＳ  ");
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    os.GetVersionExW(&info);
#pragma GCC diagnostic pop
    DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion, build = info.dwBuildNumber;
    // Stays in force when the platform is neither the 9x nor the NT family.
    OsName name = {L"3.1", OsCode_Windows31};
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) {
        // The 9x family marks its later editions by a letter after a leading space, such as " C"
        // or " A", hence index 1.
        const wchar_t letter = info.szCSDVersion[1];
        if (minor < 10) name = letter == L'C' ? OsName{L"95 OSR2", OsCode_Windows95} : OsName{L"95", OsCode_Windows95};
        else if (minor < 90) name = letter == L'A' ? OsName{L"98 SE", OsCode_Windows98} : OsName{L"98", OsCode_Windows98};
        else name = {L"Me", OsCode_WindowsMe};
        // On 9x the high word of the build number repeats the version: 0x040A08AE becomes 0x08AE,
        // build 2222.
        build &= 0xFFFF;
    } else if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        // 6.2 is the ceiling of the capped answer, so it may stand for something newer; a reported
        // 6.1 is taken as it is.
        const bool askTrue = major > 6 || (major == 6 && minor >= 2);
        if (askTrue) TrueVersion(major, minor, build);
        name = NtName(major, minor, askTrue);
    }
    SystemInfo.OsCode = name.Code;
    wchar_t full[64];
    FormatWideBounded(full, 64, L"Windows %s", name.Name);
    if (build != 0)
        LogFormat(L"%s ( Build %d %s )", full, static_cast<int>(build), info.szCSDVersion);
    else
        LogFormat(L"%s", full);
}

// Counts time-stamp-counter ticks over 100 ms of multimedia time.
double MeasureClockGHz() {
    OsApiTable &os = Os();
    DWORD start = os.timeGetTime();
    // Waits for the clock to step, so that the span starts on an edge and not somewhere inside a
    // timer step.
    while (os.timeGetTime() == start) {
    }
    start = os.timeGetTime();
    const unsigned long long ticks0 = __rdtsc();
    // The unsigned difference stays right even when timeGetTime wraps past zero during the wait.
    while (os.timeGetTime() - start < 100) {
    }
    const unsigned long long ticks = __rdtsc() - ticks0;
    // Ticks per millisecond divided by a million: 300,000,000 ticks give 3,000,000 per ms, so 3.0
    // GHz.
    return static_cast<double>(ticks) / 100.0 / 1000000.0;
}

void LogProcessor() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // One byte more than the 12 and 48 characters copied in; the zero fill ends the strings.
    char vendor[13] = {};
    char brand[49] = {};
    const unsigned int maxLeaf = __get_cpuid_max(0, nullptr);
    SystemInfo.CpuIdAvailable = maxLeaf != 0;
    if (SystemInfo.CpuIdAvailable) {
        __cpuid(0, eax, ebx, ecx, edx);
        // The vendor text lies in EBX, EDX, ECX, in that order, not in register order.
        memcpy(vendor, &ebx, 4);
        memcpy(vendor + 4, &edx, 4);
        memcpy(vendor + 8, &ecx, 4);
        if (maxLeaf >= 1) {
            __cpuid(1, eax, ebx, ecx, edx);
            SystemInfo.CpuHasTsc = (edx >> 4) & 1;
            SystemInfo.CpuHasMmx = (edx >> 23) & 1;
            SystemInfo.CpuHasSse = (edx >> 25) & 1;
            SystemInfo.CpuHasSse2 = (edx >> 26) & 1;
        }
        // Extended leaves have their own maximum. The name needs leaves 0x80000002 to 0x80000004,
        // 16 characters from each; without them brand stays empty and its log line is left out.
        if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
            for (unsigned int leaf = 0; leaf < 3; leaf++) {
                __cpuid(0x80000002u + leaf, eax, ebx, ecx, edx);
                memcpy(brand + leaf * 16, &eax, 4);
                memcpy(brand + leaf * 16 + 4, &ebx, 4);
                memcpy(brand + leaf * 16 + 8, &ecx, 4);
                memcpy(brand + leaf * 16 + 12, &edx, 4);
            }
        }
    }
    // __rdtsc may run only where CPUID reports the counter, so this test must follow the feature
    // bits.
    if (SystemInfo.CpuHasTsc) {
        SystemInfo.CpuClockGHz = MeasureClockGHz();
        LogFormat(L"現時点のＣＰＵ動作速度：大体%.2fGHz", SystemInfo.CpuClockGHz);
    }
    if (!SystemInfo.CpuIdAvailable) {
        LogFormat(L"ＣＰＵＩＤ命令は使えません");
    } else if (!SystemInfo.CpuHasMmx) {
        LogFormat(L"ＭＭＸは使えません");
    } else {
        LogFormat(L"ＭＭＸ命令を使用します");
        if (SystemInfo.CpuHasSse) LogFormat(L"ＳＳＥ命令が使用可能です");
        if (SystemInfo.CpuHasSse2) LogFormat(L"ＳＳＥ２命令が使用可能です");
    }
    wchar_t wide[64];
    LogText(L"ＣＰＵベンダ：");
    ConvertToWide(CharCodeFormat::Ascii, vendor, wide, 64);
    LogText(wide);
    LogText(L"\n");
    if (brand[0] != 0) {
        ConvertToWide(CharCodeFormat::Ascii, brand, wide, 64);
        LogFormat(L"ＣＰＵ名：%s", wide);
    }
}

} // namespace

// Run before LogMemoryReport, which reads the OsCode stored here.
int LogSystemInformation() {
    OsApiTable &os = Os();
    LogFormat(L"システムの情報を出力します");
    LogIndentUp();
    wchar_t version[32];
    ConvertToWide(CharCodeFormat::Ascii, MorvaVersionText, version, 32);
    LogFormat(L"Morva Ver%s", version);

    SYSTEM_INFO system = {};
    os.GetSystemInfo(&system);
    SystemInfo.LogicalProcessorCount = static_cast<int>(system.dwNumberOfProcessors);
    LogFormat(L"論理プロセッサの数 : %d", SystemInfo.LogicalProcessorCount);

    LogOperatingSystem();

    // The finest timer period serves the clock measurement only; it is ended again here, so
    // every start leaves the system's period as it found it.
    TIMECAPS caps = {};
    const bool period = os.timeGetDevCaps != nullptr && os.timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR;
    // Without the finer period timeGetTime may step by many milliseconds, which would blur the 100
    // ms span. The end call must name the same period as this one.
    if (period) os.timeBeginPeriod(caps.wPeriodMin);
    LogProcessor();
    if (period) os.timeEndPeriod(caps.wPeriodMin);
    LogIndentDown();
    return 0;
}

} // namespace Morva
