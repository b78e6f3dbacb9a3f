// Compressed WAV forms (IMA and Microsoft ADPCM and whatever else the system has a codec for)
// become 16-bit PCM through the audio compression manager that library start-up binds.
#include "mvwin.h"
#include "../mvsounddata.h"

namespace Morva {

// Converts a whole compressed WAV data block in one pass: it builds the source format, has the
// manager settle a 16-bit PCM format, opens a stream between the two, sizes and allocates the
// output, then converts. On success the caller owns the buffer in pcm->Samples; on failure the
// result is -1 and *why holds the reason.
int SoundConvertCompressed(const WaveInfo &info, const uint8_t *data, int64_t bytes, SoundPcm *pcm, const wchar_t **why) {
    OsApiTable &os = Os();
    if (os.acmStreamOpen == nullptr || os.acmStreamConvert == nullptr || os.acmFormatSuggest == nullptr) {
        *why = L"音声圧縮マネージャーが使えないため圧縮された WAV を変換できません";
        return -1;
    }
    // The format record as the manager reads it: the chunk, with the size of its extra bytes
    // checked against what the chunk holds (a 16-byte chunk has none).
    alignas(8) uint8_t source[WaveFormatChunkMax + sizeof(WAVEFORMATEX)] = {};
    memcpy(source, info.Format, info.FormatBytes);
    WAVEFORMATEX *from = reinterpret_cast<WAVEFORMATEX *>(source);
    // WAVEFORMATEX takes 18 bytes, so a shorter chunk does not hold a full cbSize.
    if (info.FormatBytes < sizeof(WAVEFORMATEX)) from->cbSize = 0;
    // A 20-byte chunk with cbSize 2 passes (18 + 2 = 20); with cbSize 4 it would need 22 and is
    // refused, so a codec never reads extra bytes the chunk did not supply.
    if (sizeof(WAVEFORMATEX) + from->cbSize > (info.FormatBytes > sizeof(WAVEFORMATEX) ? info.FormatBytes : sizeof(WAVEFORMATEX))) {
        *why = L"fmt チャンクの追加情報の大きさが正しくありません";
        return -1;
    }
    WAVEFORMATEX to = {};
    to.wFormatTag = WAVE_FORMAT_PCM;
    to.nChannels = info.Channels;
    to.nSamplesPerSec = info.Rate;
    to.wBitsPerSample = 16;
    to.nBlockAlign = static_cast<WORD>(info.Channels * 2);
    to.nAvgBytesPerSec = info.Rate * to.nBlockAlign;
    // The flags pin tag, bits, channels and rate; the fields are tested again because the call
    // writes its answer into the same record.
    if (os.acmFormatSuggest(nullptr, from, &to, sizeof(to),
                            ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_WBITSPERSAMPLE | ACM_FORMATSUGGESTF_NCHANNELS |
                                ACM_FORMATSUGGESTF_NSAMPLESPERSEC) != 0 ||
        to.wFormatTag != WAVE_FORMAT_PCM || to.wBitsPerSample != 16 || to.nChannels != info.Channels) {
        *why = SoundWhyNoCodec;
        return -1;
    }
    HACMSTREAM stream = nullptr;
    if (os.acmStreamOpen(&stream, nullptr, from, &to, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0) {
        *why = SoundWhyNoCodec;
        return -1;
    }
    // Codecs take whole blocks, so a cut-off tail is dropped: 1000 bytes with a BlockAlign of 256
    // give 768. BlockAlign must not be 0.
    const DWORD whole = static_cast<DWORD>(bytes - bytes % info.BlockAlign);
    DWORD converted = 0;
    int result = -1;
    if (os.acmStreamSize(stream, whole, &converted, ACM_STREAMSIZEF_SOURCE) != 0 || converted == 0 ||
        converted > SoundMaxPcmBytes) {
        *why = L"圧縮された音の変換後の大きさが正しくありません";
    } else if ((pcm->Samples = static_cast<int16_t *>(MV_ALLOC(converted))) == nullptr) {
        *why = SoundWhyNoMemory;
    } else {
        ACMSTREAMHEADER header = {};
        header.cbStruct = sizeof(header);
        header.pbSrc = const_cast<uint8_t *>(data);
        header.cbSrcLength = whole;
        header.pbDst = reinterpret_cast<LPBYTE>(pcm->Samples);
        header.cbDstLength = converted;
        if (os.acmStreamPrepareHeader(stream, &header, 0) == 0) {
            // START and END together, as this one call carries all the data; output shorter than
            // one frame counts as failure.
            if (os.acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END) == 0 &&
                header.cbDstLengthUsed >= to.nBlockAlign)
                result = 0;
            // The header must be unprepared before its sample buffer is released below.
            os.acmStreamUnprepareHeader(stream, &header, 0);
        }
        if (result != 0) *why = L"圧縮された音を変換できませんでした";
        pcm->Channels = info.Channels;
        pcm->Rate = info.Rate;
        // Counts the bytes really written, which can be fewer than the estimate allocated.
        pcm->Frames = header.cbDstLengthUsed / to.nBlockAlign;
    }
    os.acmStreamClose(stream, 0);
    if (result != 0) ReleaseSoundPcm(pcm);
    return result;
}

} // namespace Morva
