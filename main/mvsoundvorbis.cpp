// Ogg Vorbis through libvorbisfile: its reads go to a byte source, so files, archive members and
// memory all decode the same way; samples come out 16-bit as the Vorbis tools write them. Files are
// opened as streams that cannot seek: the library's search of a seekable file for its chained
// parts keeps memory when a part is broken, and nothing here needs it (a music stream goes back
// by opening again and decoding up to the frame).
#include "mvsounddata.h"

#include <vorbis/vorbisfile.h>

namespace Morva {

namespace {

struct VorbisReader {
    SoundByteSource Source;
    int64_t Position;
    OggVorbis_File File;
    int Open;
    int Channels;
    long Rate;
};

size_t VorbisRead(void *buffer, size_t size, size_t count, void *context) {
    VorbisReader *reader = static_cast<VorbisReader *>(context);
    if (size == 0) return 0;
    int64_t left = reader->Source.Size - reader->Position;
    int64_t want = static_cast<int64_t>(count) > left / static_cast<int64_t>(size) ? left / static_cast<int64_t>(size)
                                                                                   : static_cast<int64_t>(count);
    if (want <= 0) return 0;
    if (!reader->Source.ReadAt(reader->Source.Context, reader->Position, buffer, static_cast<size_t>(want) * size)) return 0;
    reader->Position += want * static_cast<int64_t>(size);
    return static_cast<size_t>(want);
}

long VorbisTell(void *context) { return static_cast<long>(static_cast<VorbisReader *>(context)->Position); }

bool LooksLikeOgg(const SoundByteSource &source) {
    uint8_t magic[4];
    return source.Size >= 4 && source.ReadAt(source.Context, 0, magic, 4) && memcmp(magic, "OggS", 4) == 0;
}

int OpenReader(VorbisReader *reader, const SoundByteSource &source, const wchar_t **why) {
    if (!LooksLikeOgg(source)) return SoundNotMine;
    reader->Source = source;
    reader->Position = 0;
    const ov_callbacks callbacks = {VorbisRead, nullptr, nullptr, VorbisTell};
    if (ov_open_callbacks(reader, &reader->File, nullptr, 0, callbacks) != 0) {
        *why = SoundWhyVorbisHeader;
        return SoundBroken;
    }
    reader->Open = 1;
    const vorbis_info *info = ov_info(&reader->File, -1);
    if (info == nullptr) {
        *why = SoundWhyVorbisHeader;
        return SoundBroken;
    }
    reader->Channels = info->channels;
    reader->Rate = info->rate;
    if (reader->Channels != 1 && reader->Channels != 2) {
        *why = SoundWhyChannels;
        return SoundBroken;
    }
    if (reader->Rate <= 0 || reader->Rate > static_cast<long>(SoundMaxRate)) {
        *why = SoundWhyRate;
        return SoundBroken;
    }
    return SoundDecoded;
}

void CloseReader(VorbisReader *reader) {
    if (reader->Open) ov_clear(&reader->File);
    reader->Open = 0;
}

// Up to `frames` frames into out, as the library's own 16-bit conversion gives them (the one the
// Vorbis tools use); 0 at the end, -1 with *why for a broken stream or one whose chained parts
// change the channels or the rate.
int ReadFrames(VorbisReader *reader, int16_t *out, int frames, const wchar_t **why) {
    int section = 0;
    const int frameBytes = reader->Channels * 2;
    const long got = ov_read(&reader->File, reinterpret_cast<char *>(out), frames * frameBytes, 0, 2, 1, &section);
    if (got == 0) return 0;
    if (got < 0) {
        *why = L"Ogg Vorbis のデータが壊れています";
        return -1;
    }
    const vorbis_info *info = ov_info(&reader->File, section);
    if (info == nullptr || info->channels != reader->Channels || info->rate != reader->Rate) {
        *why = L"Ogg Vorbis の途中で形式が変わっています";
        return -1;
    }
    return static_cast<int>(got / frameBytes);
}

constexpr int VorbisChunkFrames = 4096;

} // namespace

int DecodeVorbis(const SoundByteSource &source, SoundPcm *pcm, int64_t maxPcmBytes, const wchar_t **why) {
    memset(pcm, 0, sizeof(*pcm));
    VorbisReader *reader = static_cast<VorbisReader *>(MV_CALLOC(sizeof(VorbisReader)));
    if (reader == nullptr) {
        *why = SoundWhyNoMemory;
        return SoundBroken;
    }
    int result = OpenReader(reader, source, why);
    if (result == SoundDecoded) {
        pcm->Channels = reader->Channels;
        pcm->Rate = static_cast<uint32_t>(reader->Rate);
        const int64_t frameBytes = reader->Channels * 2;
        // The buffer grows with what really decodes.
        int64_t capacity = int64_t(1) << 16;
        for (;;) {
            if (pcm->Samples == nullptr || pcm->Frames + VorbisChunkFrames > capacity) {
                if (pcm->Samples != nullptr) capacity *= 2;
                if ((capacity + VorbisChunkFrames) * frameBytes > maxPcmBytes) capacity = maxPcmBytes / frameBytes - VorbisChunkFrames;
                if (capacity < pcm->Frames + VorbisChunkFrames) {
                    *why = SoundWhyTooLong;
                    result = SoundBroken;
                    break;
                }
                int16_t *grown = static_cast<int16_t *>(MV_REALLOC(pcm->Samples, static_cast<size_t>(capacity * frameBytes)));
                if (grown == nullptr) {
                    *why = SoundWhyNoMemory;
                    result = SoundBroken;
                    break;
                }
                pcm->Samples = grown;
            }
            const int got = ReadFrames(reader, pcm->Samples + pcm->Frames * reader->Channels, VorbisChunkFrames, why);
            if (got < 0) result = SoundBroken;
            if (got <= 0) break;
            pcm->Frames += got;
        }
        if (result == SoundDecoded && pcm->Frames == 0) {
            *why = SoundWhyEmpty;
            result = SoundBroken;
        }
        if (result == SoundDecoded) {
            int16_t *fitted = static_cast<int16_t *>(MV_REALLOC(pcm->Samples, static_cast<size_t>(pcm->Frames * frameBytes)));
            if (fitted != nullptr) pcm->Samples = fitted;
        }
    }
    CloseReader(reader);
    MV_FREE(reader);
    if (result != SoundDecoded) ReleaseSoundPcm(pcm);
    return result;
}

// ---- Vorbis music -----------------------------------------------------------------------------
namespace {

// The track's length without a seekable open: the granule position of the last page of the first
// logical stream, found in the file's last 64 KiB (a page is never longer); -1 when there is none
// (a chained file ends in another stream).
constexpr int OggPageHeaderBytes = 27;
constexpr int OggTailBytes = 65536 + OggPageHeaderBytes;

uint32_t Le32(const uint8_t *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

int64_t VorbisLastGranule(const SoundByteSource &source) {
    uint8_t first[OggPageHeaderBytes];
    if (source.Size < OggPageHeaderBytes || !source.ReadAt(source.Context, 0, first, sizeof(first))) return -1;
    const uint32_t serial = Le32(first + 14);
    const int64_t tail = source.Size < OggTailBytes ? source.Size : OggTailBytes;
    uint8_t *bytes = static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(tail)));
    if (bytes == nullptr) return -1;
    int64_t frames = -1;
    if (source.ReadAt(source.Context, source.Size - tail, bytes, static_cast<size_t>(tail))) {
        for (int64_t at = tail - OggPageHeaderBytes; at >= 0; at--) {
            const uint8_t *page = bytes + at;
            if (memcmp(page, "OggS", 4) != 0 || page[4] != 0) continue;
            const int64_t granule = static_cast<int64_t>(Le32(page + 6) | (static_cast<uint64_t>(Le32(page + 10)) << 32));
            if (granule < 0) continue;   // no packet ends on this page
            if (Le32(page + 14) == serial) frames = granule;
            break;
        }
    }
    MV_FREE(bytes);
    return frames;
}

struct VorbisStreamDecoder {
    SoundStreamDecoder Base;
    VorbisReader Reader;
    int64_t Position;          // frames read since the start
    int16_t Skip[VorbisChunkFrames * 2];
};

int VorbisStreamRead(SoundStreamDecoder *decoder, int16_t *out, int frames) {
    VorbisStreamDecoder *vorbis = reinterpret_cast<VorbisStreamDecoder *>(decoder);
    const wchar_t *why = nullptr;
    const int got = ReadFrames(&vorbis->Reader, out, frames, &why);
    if (got > 0) vorbis->Position += got;
    if (got == 0) decoder->Frames = vorbis->Position;   // the end says what the pages may not have
    return got;
}

// Back to the start by opening again; on to the frame by decoding.
int VorbisStreamSeek(SoundStreamDecoder *decoder, int64_t frame) {
    VorbisStreamDecoder *vorbis = reinterpret_cast<VorbisStreamDecoder *>(decoder);
    if (frame < vorbis->Position) {
        const SoundByteSource source = vorbis->Reader.Source;
        const wchar_t *why = nullptr;
        CloseReader(&vorbis->Reader);
        vorbis->Position = 0;
        if (OpenReader(&vorbis->Reader, source, &why) != SoundDecoded || vorbis->Reader.Channels != decoder->Channels ||
            vorbis->Reader.Rate != static_cast<long>(decoder->Rate))
            return -1;
    }
    while (vorbis->Position < frame) {
        const int64_t left = frame - vorbis->Position;
        const int got = VorbisStreamRead(decoder, vorbis->Skip, left < VorbisChunkFrames ? static_cast<int>(left) : VorbisChunkFrames);
        if (got <= 0) return -1;
    }
    return 0;
}

void VorbisStreamClose(SoundStreamDecoder *decoder) {
    CloseReader(&reinterpret_cast<VorbisStreamDecoder *>(decoder)->Reader);
    MV_FREE(decoder);
}

} // namespace

SoundStreamDecoder *OpenVorbisStreamDecoder(const SoundByteSource &source, int *result, const wchar_t **why) {
    VorbisStreamDecoder *vorbis = static_cast<VorbisStreamDecoder *>(MV_CALLOC(sizeof(VorbisStreamDecoder)));
    if (vorbis == nullptr) {
        *why = SoundWhyNoMemory;
        *result = SoundBroken;
        return nullptr;
    }
    *result = OpenReader(&vorbis->Reader, source, why);
    if (*result != SoundDecoded) {
        CloseReader(&vorbis->Reader);
        MV_FREE(vorbis);
        return nullptr;
    }
    vorbis->Base = {vorbis->Reader.Channels, static_cast<uint32_t>(vorbis->Reader.Rate), VorbisLastGranule(source),
                    VorbisStreamRead, VorbisStreamSeek, VorbisStreamClose};
    return &vorbis->Base;
}

} // namespace Morva
