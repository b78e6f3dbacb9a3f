// The WAV reader: the RIFF chunks, the format record (plain, float, extensible and the compressed
// forms), conversion of every plain form to 16-bit samples, and WAV files as music streams.
#include "mvsounddata.h"

namespace Morva {

namespace {

uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
bool Is(const uint8_t *p, const char *id) { return memcmp(p, id, 4) == 0; }

// The tail that every subformat of the extensible record shares (after its 16-bit tag).
const uint8_t ExtensibleGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

int Broken(const wchar_t **why, const wchar_t *text) {
    *why = text;
    return SoundBroken;
}

int ReadFormat(WaveInfo *info, const wchar_t **why) {
    const uint8_t *f = info->Format;
    info->FormatTag = Le16(f);
    info->Channels = Le16(f + 2);
    info->Rate = Le32(f + 4);
    info->AvgBytesPerSec = Le32(f + 8);
    info->BlockAlign = Le16(f + 12);
    info->BitsPerSample = Le16(f + 14);
    if (info->FormatTag == WaveTag_Extensible) {
        if (info->FormatBytes < 40 || Le16(f + 16) < 22) return Broken(why, L"拡張形式の fmt チャンクが短すぎます");
        const uint16_t sub = Le16(f + 24);
        if (memcmp(f + 26, ExtensibleGuidTail, sizeof(ExtensibleGuidTail)) != 0 || (sub != WaveTag_Pcm && sub != WaveTag_Float))
            return Broken(why, L"拡張形式の WAV は PCM と浮動小数点のものにだけ対応しています");
        info->FormatTag = sub;
    }
    if (info->Channels != 1 && info->Channels != 2) return Broken(why, SoundWhyChannels);
    if (info->Rate == 0 || info->Rate > SoundMaxRate) return Broken(why, SoundWhyRate);
    if (info->BlockAlign == 0) return Broken(why, L"ブロックの大きさが 0 です");
    if (info->FormatTag == WaveTag_Pcm || info->FormatTag == WaveTag_Float) {
        const int bits = info->BitsPerSample;
        const bool known = info->FormatTag == WaveTag_Pcm ? (bits == 8 || bits == 16 || bits == 24 || bits == 32) : bits == 32;
        if (!known || info->BlockAlign != info->Channels * bits / 8)
            return Broken(why, L"PCM のビット数とブロックの大きさが対応していない組み合わせです");
    }
    return SoundDecoded;
}

} // namespace

int ParseWave(const SoundByteSource &source, WaveInfo *info, const wchar_t **why) {
    memset(info, 0, sizeof(*info));
    uint8_t head[12];
    if (source.Size < 12 || !source.ReadAt(source.Context, 0, head, 12) || !Is(head, "RIFF") || !Is(head + 8, "WAVE"))
        return SoundNotMine;
    // The RIFF size is not trusted: the chunks are walked up to the end of the bytes there are.
    bool haveFormat = false, haveData = false;
    int64_t at = 12;
    while (at + 8 <= source.Size && !(haveFormat && haveData)) {
        uint8_t chunk[8];
        if (!source.ReadAt(source.Context, at, chunk, 8)) break;
        const int64_t size = Le32(chunk + 4), body = at + 8;
        if (Is(chunk, "fmt ") && !haveFormat) {
            if (size < 16) return Broken(why, L"fmt チャンクが短すぎます");
            if (body + size > source.Size) return Broken(why, L"fmt チャンクがファイルの終わりを越えています");
            info->FormatBytes = static_cast<uint32_t>(size < WaveFormatChunkMax ? size : WaveFormatChunkMax);
            if (!source.ReadAt(source.Context, body, info->Format, info->FormatBytes))
                return Broken(why, L"fmt チャンクを読めませんでした");
            haveFormat = true;
        } else if (Is(chunk, "data") && !haveData) {
            if (body + size > source.Size) return Broken(why, L"data チャンクがファイルの終わりを越えています");
            info->DataOffset = body;
            info->DataBytes = size;
            haveData = true;
        }
        at = body + size + (size & 1);
    }
    if (!haveFormat) return Broken(why, L"fmt チャンクがありません");
    if (!haveData) return Broken(why, L"data チャンクがありません");
    const int result = ReadFormat(info, why);
    if (result != SoundDecoded) return result;
    if (info->DataBytes < info->BlockAlign) return Broken(why, SoundWhyEmpty);
    return SoundDecoded;
}

int WaveIsPlainPcm(const WaveInfo &info) { return info.FormatTag == WaveTag_Pcm || info.FormatTag == WaveTag_Float; }

int64_t ConvertWaveFrames(const WaveInfo &info, const uint8_t *data, int64_t frames, int16_t *out) {
    const int64_t samples = frames * info.Channels;
    auto clip = [](int64_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); };
    if (info.FormatTag == WaveTag_Float) {
        for (int64_t i = 0; i < samples; i++) {
            float v;
            memcpy(&v, data + i * 4, 4);
            out[i] = FloatToSample16(v);
        }
        return frames;
    }
    switch (info.BitsPerSample) {
    case 8:
        for (int64_t i = 0; i < samples; i++) out[i] = static_cast<int16_t>((data[i] - 128) * 256);
        break;
    case 16:
        for (int64_t i = 0; i < samples; i++) out[i] = static_cast<int16_t>(Le16(data + i * 2));
        break;
    case 24:   // rounded half up to 16 bits
        for (int64_t i = 0; i < samples; i++) {
            const uint8_t *p = data + i * 3;
            const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) | (static_cast<uint32_t>(p[1]) << 16) |
                                                   (static_cast<uint32_t>(p[2]) << 24)) >> 8;
            out[i] = clip((static_cast<int64_t>(v) + 0x80) >> 8);
        }
        break;
    default:   // 32
        for (int64_t i = 0; i < samples; i++)
            out[i] = clip((static_cast<int64_t>(static_cast<int32_t>(Le32(data + i * 4))) + 0x8000) >> 16);
        break;
    }
    return frames;
}

namespace {

constexpr int ConvertChunkFrames = 4096;

// Reads and converts frames of a plain form from `first` on into out.
bool ReadPlainFrames(const SoundByteSource &source, const WaveInfo &info, int64_t first, int64_t frames, int16_t *out,
                     uint8_t *scratch) {
    while (frames > 0) {
        const int64_t n = frames < ConvertChunkFrames ? frames : ConvertChunkFrames;
        if (!source.ReadAt(source.Context, info.DataOffset + first * info.BlockAlign, scratch,
                           static_cast<size_t>(n * info.BlockAlign)))
            return false;
        ConvertWaveFrames(info, scratch, n, out);
        out += n * info.Channels;
        first += n;
        frames -= n;
    }
    return true;
}

} // namespace

int DecodeWave(const SoundByteSource &source, SoundPcm *pcm, const wchar_t **why) {
    memset(pcm, 0, sizeof(*pcm));
    WaveInfo *info = static_cast<WaveInfo *>(MV_ALLOC(sizeof(WaveInfo)));
    if (info == nullptr) {
        *why = SoundWhyNoMemory;
        return SoundBroken;
    }
    int result = ParseWave(source, info, why);
    if (result == SoundDecoded && WaveIsPlainPcm(*info)) {
        const int64_t frames = info->DataBytes / info->BlockAlign;
        const int64_t bytes = frames * info->Channels * 2;
        uint8_t *scratch = static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(ConvertChunkFrames) * info->BlockAlign));
        pcm->Samples = bytes <= SoundMaxPcmBytes ? static_cast<int16_t *>(MV_ALLOC(static_cast<size_t>(bytes))) : nullptr;
        if (bytes > SoundMaxPcmBytes) result = Broken(why, SoundWhyTooLong);
        else if (pcm->Samples == nullptr || scratch == nullptr) result = Broken(why, SoundWhyNoMemory);
        else if (!ReadPlainFrames(source, *info, 0, frames, pcm->Samples, scratch)) result = Broken(why, SoundWhyUnreadable);
        if (scratch != nullptr) MV_FREE(scratch);
        pcm->Channels = info->Channels;
        pcm->Rate = info->Rate;
        pcm->Frames = frames;
    } else if (result == SoundDecoded) {
        // Compressed forms: the data (no larger than the file) goes whole to the converter.
        uint8_t *data = static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(info->DataBytes)));
        if (data == nullptr) result = Broken(why, SoundWhyNoMemory);
        else if (!source.ReadAt(source.Context, info->DataOffset, data, static_cast<size_t>(info->DataBytes)))
            result = Broken(why, SoundWhyUnreadable);
        else if (SoundConvertCompressed(*info, data, info->DataBytes, pcm, why) != 0) result = SoundBroken;
        if (data != nullptr) MV_FREE(data);
    }
    MV_FREE(info);
    if (result != SoundDecoded) ReleaseSoundPcm(pcm);
    return result;
}

// ---- WAV music --------------------------------------------------------------------------------
namespace {

// A decoder that reads frames 0 to Frames from a position of its own.
struct PositionedDecoder {
    SoundStreamDecoder Base;
    int64_t Position;
};

int PositionedSeek(SoundStreamDecoder *decoder, int64_t frame) {
    if (frame < 0 || frame > decoder->Frames) return -1;
    reinterpret_cast<PositionedDecoder *>(decoder)->Position = frame;
    return 0;
}

// How many of `frames` frames are left to read from the position.
int FramesLeft(SoundStreamDecoder *decoder, int frames) {
    const int64_t left = decoder->Frames - reinterpret_cast<PositionedDecoder *>(decoder)->Position;
    return static_cast<int>(left < frames ? (left > 0 ? left : 0) : frames);
}

struct WaveStreamDecoder {
    PositionedDecoder Head;
    SoundByteSource Source;
    WaveInfo Info;
    uint8_t Scratch[ConvertChunkFrames * 8];
};

int WaveStreamRead(SoundStreamDecoder *decoder, int16_t *out, int frames) {
    WaveStreamDecoder *wave = reinterpret_cast<WaveStreamDecoder *>(decoder);
    const int n = FramesLeft(decoder, frames);
    if (n > 0 && !ReadPlainFrames(wave->Source, wave->Info, wave->Head.Position, n, out, wave->Scratch)) return -1;
    wave->Head.Position += n;
    return n;
}

void WaveStreamClose(SoundStreamDecoder *decoder) { MV_FREE(decoder); }

// Compressed WAV music is converted whole and read from memory.
struct PcmStreamDecoder {
    PositionedDecoder Head;
    SoundPcm Pcm;
};

int PcmStreamRead(SoundStreamDecoder *decoder, int16_t *out, int frames) {
    PcmStreamDecoder *memory = reinterpret_cast<PcmStreamDecoder *>(decoder);
    const int n = FramesLeft(decoder, frames);
    if (n > 0)
        memcpy(out, memory->Pcm.Samples + memory->Head.Position * memory->Pcm.Channels,
               static_cast<size_t>(n) * memory->Pcm.Channels * sizeof(int16_t));
    memory->Head.Position += n;
    return n;
}

void PcmStreamClose(SoundStreamDecoder *decoder) {
    ReleaseSoundPcm(&reinterpret_cast<PcmStreamDecoder *>(decoder)->Pcm);
    MV_FREE(decoder);
}

SoundStreamDecoder *OpenWaveStreamDecoder(const SoundByteSource &source, int *result, const wchar_t **why) {
    WaveStreamDecoder *wave = static_cast<WaveStreamDecoder *>(MV_CALLOC(sizeof(WaveStreamDecoder)));
    if (wave == nullptr) {
        *result = Broken(why, SoundWhyNoMemory);
        return nullptr;
    }
    *result = ParseWave(source, &wave->Info, why);
    if (*result == SoundDecoded && !WaveIsPlainPcm(wave->Info)) {
        MV_FREE(wave);
        PcmStreamDecoder *memory = static_cast<PcmStreamDecoder *>(MV_CALLOC(sizeof(PcmStreamDecoder)));
        if (memory == nullptr) {
            *result = Broken(why, SoundWhyNoMemory);
            return nullptr;
        }
        *result = DecodeWave(source, &memory->Pcm, why);
        if (*result != SoundDecoded) {
            MV_FREE(memory);
            return nullptr;
        }
        memory->Head.Base = {memory->Pcm.Channels, memory->Pcm.Rate, memory->Pcm.Frames, PcmStreamRead, PositionedSeek,
                             PcmStreamClose};
        return &memory->Head.Base;
    }
    if (*result != SoundDecoded) {
        MV_FREE(wave);
        return nullptr;
    }
    wave->Source = source;
    wave->Head.Base = {wave->Info.Channels, wave->Info.Rate, wave->Info.DataBytes / wave->Info.BlockAlign, WaveStreamRead,
                       PositionedSeek, WaveStreamClose};
    return &wave->Head.Base;
}

} // namespace

SoundStreamDecoder *OpenSoundStreamDecoder(const SoundByteSource &source, int *result, const wchar_t **why) {
    SoundStreamDecoder *decoder = OpenWaveStreamDecoder(source, result, why);
    if (decoder != nullptr || *result != SoundNotMine) return decoder;
    return OpenVorbisStreamDecoder(source, result, why);
}

} // namespace Morva
