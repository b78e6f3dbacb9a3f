// Helpers of the sound tests: WAV files made in memory, the captured output and its measures.
#include "soundtesting.h"

#include <cmath>
#include <math.h>
#include <string.h>
#include <windows.h>

namespace SoundTest {

constexpr double Pi = 3.14159265358979323846;

std::vector<double> Signal(int frames, int channels, const std::function<double(int, int)> &f) {
    std::vector<double> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; i++)
        for (int c = 0; c < channels; c++) out[static_cast<size_t>(i) * channels + c] = f(i, c);
    return out;
}

// The lambda ignores the channel index, so every channel carries the same tone, with phase 0 at
// frame 0.
std::vector<double> Sine(int frames, int channels, double hz, int rate, double amplitude) {
    return Signal(frames, channels, [&](int i, int) { return amplitude * sin(2 * Pi * hz * i / rate); });
}

namespace {
// Low byte first, as RIFF wants; bits above 16 are dropped. Put32 builds on this by writing its
// low half before its high half.
void Put16(std::vector<uint8_t> &v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t> &v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
void PutId(std::vector<uint8_t> &v, const char *id) { v.insert(v.end(), id, id + 4); }
// Full scale is 2^(bits-1), rounded to the nearest integer and clamped because the positive side
// is one step shorter. At 16 bits, 0.5 gives 16384, -1.0 gives -32768, and 1.0 scales to 32768 but
// is held at 32767. The 64-bit shift keeps bits = 32 from overflowing.
int32_t Quantize(double x, int bits) {
    const double top = static_cast<double>(int64_t(1) << (bits - 1));
    double v = floor(x * top + 0.5);
    if (v > top - 1) v = top - 1;
    if (v < -top) v = -top;
    return static_cast<int32_t>(v);
}
} // namespace

std::vector<uint8_t> MakeWave(const std::vector<double> &samples, int channels, int rate, int bits, int tag, bool extensible) {
    std::vector<uint8_t> data;
    for (double x : samples) {
        // Float samples take four bytes whatever bits says, so bits must be 32 here for the header
        // to match the data.
        if (tag == 3) {
            float f = static_cast<float>(x);
            uint32_t u;
            memcpy(&u, &f, 4);
            Put32(data, u);
        } else if (bits == 8) {
            // 8-bit WAV samples are unsigned around 128: -1.0 becomes 0, silence 128 and 1.0
            // becomes 255.
            data.push_back(static_cast<uint8_t>(Quantize(x, 8) + 128));
        } else {
            // The unsigned copy keeps the two's complement pattern, so the low bytes suffice: -1.0
            // at 24 bits is 0xFF800000 and is stored as 00 00 80.
            const uint32_t v = static_cast<uint32_t>(Quantize(x, bits));
            for (int b = 0; b < bits / 8; b++) data.push_back(static_cast<uint8_t>(v >> (8 * b)));
        }
    }
    std::vector<uint8_t> fmt;
    Put16(fmt, extensible ? 0xFFFE : tag);
    Put16(fmt, channels);
    Put32(fmt, rate);
    // Bytes per second, then bytes per frame: 44100 Hz stereo at 16 bits gives 176400 and 4.
    Put32(fmt, rate * channels * bits / 8);
    Put16(fmt, channels * bits / 8);
    Put16(fmt, bits);
    if (extensible) {
        // The extension's 22 bytes are the valid bits (2), the speaker mask (4) and the subformat
        // (16), which starts with the real tag.
        Put16(fmt, 22);
        Put16(fmt, bits);
        // Speaker mask: front left and right for stereo, front centre otherwise.
        Put32(fmt, channels == 2 ? 3 : 4);
        Put16(fmt, tag);
        static const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), tail, tail + 14);
    }
    std::vector<uint8_t> file;
    PutId(file, "RIFF");
    Put32(file, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
    PutId(file, "WAVE");
    PutId(file, "fmt ");
    Put32(file, static_cast<uint32_t>(fmt.size()));
    file.insert(file.end(), fmt.begin(), fmt.end());
    PutId(file, "data");
    Put32(file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    // RIFF chunks are padded to an even length; the data chunk's own size leaves the pad byte out.
    if (data.size() & 1) file.push_back(0);
    return file;
}

// Shares Quantize with MakeWave, so the results equal the samples of a 16-bit PCM file made from
// the same signal.
std::vector<int16_t> To16(const std::vector<double> &samples) {
    std::vector<int16_t> out;
    for (double x : samples) out.push_back(static_cast<int16_t>(Quantize(x, 16)));
    return out;
}

namespace {
std::wstring CapturePath() {
    wchar_t value[1024] = {};
    return GetEnvironmentVariableW(L"MORVA_SOUND_CAPTURE", value, 1024) > 0 ? value : L"";
}
} // namespace

bool CaptureAvailable() { return !CapturePath().empty(); }

// A frame is four bytes, and the division drops one only partly written. A file that can't be
// queried counts as 0 frames, so CaptureWait keeps polling until its timeout.
int64_t CaptureFrames() {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(CapturePath().c_str(), GetFileExInfoStandard, &data)) return 0;
    return ((static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) / 4;
}

std::vector<int16_t> CaptureWait(int64_t from, int64_t frames, int timeoutMs) {
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to 0 during
    // the wait.
    const DWORD start = GetTickCount();
    while (CaptureFrames() < from + frames && GetTickCount() - start < static_cast<DWORD>(timeoutMs)) Sleep(5);
    std::vector<int16_t> out;
    // Sharing write access lets the file be opened while the device still appends to it.
    HANDLE file = CreateFileW(CapturePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return out;
    LARGE_INTEGER at;
    at.QuadPart = from * 4;
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    out.resize(static_cast<size_t>(frames) * 2);
    DWORD got = 0;
    ReadFile(file, out.data(), static_cast<DWORD>(frames * 4), &got, nullptr);
    CloseHandle(file);
    // Trims to the whole frames actually read: 1002 bytes are 501 samples, hence 250 frames and
    // 500 samples.
    out.resize(got / 2 / 2 * 2);
    return out;
}

int64_t FindOnset(const std::vector<int16_t> &stereo, int64_t from, int threshold) {
    for (int64_t i = from; i < static_cast<int64_t>(stereo.size() / 2); i++)
        if (abs(stereo[i * 2]) >= threshold || abs(stereo[i * 2 + 1]) >= threshold) return i;
    return -1;
}

// A loud frame in either channel restarts the run. The result is the run's first frame, not the
// one that completes it: with quiet = 3 and silence from frame 10, the loop stops at 12 and
// returns 10.
int64_t FindSilence(const std::vector<int16_t> &stereo, int64_t from, int threshold, int quiet) {
    int64_t run = 0;
    for (int64_t i = from; i < static_cast<int64_t>(stereo.size() / 2); i++) {
        if (abs(stereo[i * 2]) < threshold && abs(stereo[i * 2 + 1]) < threshold) {
            if (++run >= quiet) return i - quiet + 1;
        } else {
            run = 0;
        }
    }
    return -1;
}

// A range reaching past the end is cut short, and n averages over only the frames present; an
// empty range gives 0.
double Rms(const std::vector<int16_t> &stereo, int channel, int64_t from, int64_t frames) {
    double sum = 0;
    int64_t n = 0;
    for (int64_t i = from; i < from + frames && i < static_cast<int64_t>(stereo.size() / 2); i++, n++)
        sum += static_cast<double>(stereo[i * 2 + channel]) * stereo[i * 2 + channel];
    return n > 0 ? sqrt(sum / n) : 0;
}

double ToneAmplitude(const std::vector<int16_t> &stereo, int channel, int64_t from, int64_t frames, double hz) {
    const double w = 2 * Pi * hz / CaptureRate, c = 2 * cos(w);
    double s1 = 0, s2 = 0;
    int64_t n = 0;
    for (int64_t i = from; i < from + frames && i < static_cast<int64_t>(stereo.size() / 2); i++, n++) {
        const double s0 = stereo[i * 2 + channel] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    if (n == 0) return 0;
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    // A sine of amplitude A over whole cycles builds up a magnitude of A * n / 2, hence the factor
    // 2 / n. Rounding can push a power near zero below it, which sqrt must not see.
    return 2 * sqrt(power > 0 ? power : 0) / n;
}

double ToneFrequency(const std::vector<int16_t> &stereo, int channel, int64_t from, int64_t frames) {
    double first = -1, last = -1;
    int crossings = 0;
    for (int64_t i = from + 1; i < from + frames && i < static_cast<int64_t>(stereo.size() / 2); i++) {
        const double a = stereo[(i - 1) * 2 + channel], b = stereo[i * 2 + channel];
        if (a < 0 && b >= 0) {
            // Places the upward crossing between the two frames by a straight line: -100 at frame
            // 50 and 300 at 51 give 50.25.
            const double at = (i - 1) + (-a) / (b - a);
            if (first < 0) first = at;
            else crossings++;
            last = at;
        }
    }
    // The first crossing only sets the start, so crossings counts whole periods: 10 periods over
    // 441 frames give 1000 Hz. Fewer than two upward crossings give 0.
    return crossings > 0 ? crossings * CaptureRate / (last - first) : 0;
}

int MaxStep(const std::vector<int16_t> &stereo, int channel, int64_t from, int64_t frames) {
    int most = 0;
    // Starts one frame in, so the jump from the frame before the range is not counted.
    for (int64_t i = from + 1; i < from + frames && i < static_cast<int64_t>(stereo.size() / 2); i++) {
        const int step = abs(stereo[i * 2 + channel] - stereo[(i - 1) * 2 + channel]);
        if (step > most) most = step;
    }
    return most;
}

} // namespace SoundTest
