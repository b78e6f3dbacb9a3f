// Sound files and decoded samples: the WAV reader (PCM, float and the compressed forms that a
// converter turns into PCM), the Ogg Vorbis glue and the stream decoders that music reads from.
// Platform-free: the compressed WAV forms go through SoundConvertCompressed, which the Windows
// build implements with the audio compression manager.
#ifndef MVSOUNDDATA_H
#define MVSOUNDDATA_H

#include "mvlib.h"
#include "mvfile.h"

namespace Morva {

// ---- Decoded samples ---------------------------------------------------------------------------
// Interleaved 16-bit samples, one or two channels; Samples is owned (MV_ALLOC).
struct SoundPcm {
    int Channels;
    uint32_t Rate;
    int64_t Frames;
    int16_t *Samples;
};

void ReleaseSoundPcm(SoundPcm *pcm);

// Decoded sounds are held whole in memory up to this many bytes; longer ones are music.
constexpr int64_t SoundMaxPcmBytes = int64_t(512) << 20;
constexpr uint32_t SoundMaxRate = 384000;

// Why a load failed: the code and text go to the log and to GetLastErrorCode / GetLastErrorMessage.
enum SoundDecodeResult { SoundDecoded = 0, SoundNotMine = 1, SoundBroken = 2 };

// Why a load failed, where more than one reader can say it (each text is written once).
constexpr const wchar_t *SoundWhyNoMemory = L"メモリが足りません";
constexpr const wchar_t *SoundWhyUnreadable = L"音のデータを読めませんでした";
constexpr const wchar_t *SoundWhyUnknown = L"WAV でも Ogg Vorbis でもありません";
constexpr const wchar_t *SoundWhyVorbisHeader = L"Ogg Vorbis のヘッダーを読めませんでした";
constexpr const wchar_t *SoundWhyChannels = L"1 チャンネルと 2 チャンネル以外の音には対応していません";
constexpr const wchar_t *SoundWhyRate = L"サンプリングレートが正しくありません";
constexpr const wchar_t *SoundWhyTooLong = L"音が長すぎて一度に読み込めません";
constexpr const wchar_t *SoundWhyEmpty = L"音のデータがありません";
constexpr const wchar_t *SoundWhyNoCodec = L"この圧縮形式を PCM に変換するコーデックがありません";

// ---- Bytes to read from ------------------------------------------------------------------------
// A file or a block of memory read at any offset; ReadAt gives false unless all bytes were read.
struct SoundByteSource {
    void *Context;
    int64_t Size;
    bool (*ReadAt)(void *context, int64_t offset, void *buffer, size_t bytes);
};

struct SoundMemoryBytes {
    const uint8_t *Data;
    int64_t Size;
};
// Over a block of memory; the record must outlive the source.
SoundByteSource MemoryByteSource(SoundMemoryBytes *memory);
// Over a stream (file or memory); Size is the stream's size.
SoundByteSource StreamByteSource(StreamData *stream);

// ---- WAV ---------------------------------------------------------------------------------------
constexpr int WaveFormatChunkMax = 1024;
enum WaveFormatTag : uint16_t { WaveTag_Pcm = 1, WaveTag_Float = 3, WaveTag_Extensible = 0xFFFE };

struct WaveInfo {
    uint16_t FormatTag;          // the extensible form's subformat when it names PCM or float
    uint16_t Channels;
    uint32_t Rate;
    uint32_t AvgBytesPerSec;
    uint16_t BlockAlign;
    uint16_t BitsPerSample;
    uint32_t FormatBytes;        // the format chunk as read, for the converter of compressed forms
    uint8_t Format[WaveFormatChunkMax];
    int64_t DataOffset;
    int64_t DataBytes;
};

// Reads the RIFF structure: the format and where the samples are. SoundNotMine when the bytes are
// no RIFF WAVE file; SoundBroken with *why set when it is one that lies or cannot be read.
int ParseWave(const SoundByteSource &source, WaveInfo *info, const wchar_t **why);
// 1 for PCM of 8, 16, 24 or 32 bits and 32-bit float: forms this reader turns into 16-bit itself.
int WaveIsPlainPcm(const WaveInfo &info);
// Converts whole frames of a plain form to 16-bit samples (rounding, clipped); returns the frames.
int64_t ConvertWaveFrames(const WaveInfo &info, const uint8_t *data, int64_t frames, int16_t *out);
// A WAV file decoded whole (a compressed form through the converter).
int DecodeWave(const SoundByteSource &source, SoundPcm *pcm, const wchar_t **why);

// The platform's converter of compressed WAV forms: the format chunk and the whole data into
// 16-bit PCM (*pcm filled on 0); -1 with *why when it cannot.
int SoundConvertCompressed(const WaveInfo &info, const uint8_t *data, int64_t bytes, SoundPcm *pcm,
                           const wchar_t **why);

// ---- Ogg Vorbis --------------------------------------------------------------------------------
// A Vorbis file decoded whole; at most maxPcmBytes of samples.
int DecodeVorbis(const SoundByteSource &source, SoundPcm *pcm, int64_t maxPcmBytes, const wchar_t **why);

// ---- Stream decoders ---------------------------------------------------------------------------
// Decodes a file a piece at a time, for music. Read gives up to `frames` frames (0 at the end,
// -1 on an error), Seek goes to a frame (0 or -1), Close releases everything the decoder holds.
struct SoundStreamDecoder {
    int Channels;
    uint32_t Rate;
    int64_t Frames;              // -1 when unknown
    int (*Read)(SoundStreamDecoder *decoder, int16_t *out, int frames);
    int (*Seek)(SoundStreamDecoder *decoder, int64_t frame);
    void (*Close)(SoundStreamDecoder *decoder);
};

// Opens a decoder over the bytes (WAV of a plain form, or Ogg Vorbis); the source's context must
// stay valid until Close. Null with the result in *result and the reason in *why.
SoundStreamDecoder *OpenSoundStreamDecoder(const SoundByteSource &source, int *result, const wchar_t **why);
SoundStreamDecoder *OpenVorbisStreamDecoder(const SoundByteSource &source, int *result, const wchar_t **why);

// Float samples to 16 bits as the Vorbis tools write theirs: x 32768, rounded half up, clipped.
int16_t FloatToSample16(float value);

// Decodes any sound file this library reads (WAV or Ogg Vorbis) whole.
int DecodeSoundFile(const SoundByteSource &source, SoundPcm *pcm, const wchar_t **why);

} // namespace Morva

#endif
