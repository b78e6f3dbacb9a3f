// Helpers of the sound tests: WAV files made in memory, and what reached the device. The device
// is the ALSA test clock of tests/sound/run.sh: every 16-bit stereo frame Wine's DirectSound hands
// to ALSA is appended to the file MORVA_SOUND_CAPTURE names, at the pace of the wall clock.
#ifndef MORVA_SOUNDTESTING_H
#define MORVA_SOUNDTESTING_H

#include <functional>
#include <string>
#include <vector>

#include <stdint.h>

namespace SoundTest {

// ---- Signals and files ---------------------------------------------------------------------
// frames x channels interleaved samples in -1..1 from f(frame, channel).
std::vector<double> Signal(int frames, int channels, const std::function<double(int, int)> &f);
std::vector<double> Sine(int frames, int channels, double hz, int rate, double amplitude);
// A RIFF WAVE file: tag 1 PCM (8, 16, 24 or 32 bits), 3 float (32 bits); extensible when asked.
std::vector<uint8_t> MakeWave(const std::vector<double> &samples, int channels, int rate, int bits, int tag,
                              bool extensible = false);
std::vector<int16_t> To16(const std::vector<double> &samples);

// ---- The captured output -------------------------------------------------------------------
constexpr int CaptureRate = 44100;
bool CaptureAvailable();
int64_t CaptureFrames();                  // frames that have reached the device so far
// Waits until the device has received `frames` frames from `from` on (at most timeoutMs) and
// returns them (interleaved left, right); fewer when the time ran out.
std::vector<int16_t> CaptureWait(int64_t from, int64_t frames, int timeoutMs = 10000);

// ---- Measures over interleaved stereo ------------------------------------------------------
// The first frame at or after `from` where either channel's magnitude reaches threshold; -1.
int64_t FindOnset(const std::vector<int16_t> &stereo, int64_t from, int threshold);
// The first frame from `from` on after which `quiet` frames in a row stay below threshold; -1.
int64_t FindSilence(const std::vector<int16_t> &stereo, int64_t from, int threshold, int quiet);
double Rms(const std::vector<int16_t> &stereo, int channel, int64_t from, int64_t frames);
// The amplitude (peak, in sample units) of the component at hz, by the Goertzel filter.
double ToneAmplitude(const std::vector<int16_t> &stereo, int channel, int64_t from, int64_t frames, double hz);
// The frequency of a pure tone from its zero crossings, interpolated.
double ToneFrequency(const std::vector<int16_t> &stereo, int channel, int64_t from, int64_t frames);
// The largest difference between neighbouring frames of a channel (a click or a gap shows as a jump).
int MaxStep(const std::vector<int16_t> &stereo, int channel, int64_t from, int64_t frames);

} // namespace SoundTest

#endif
