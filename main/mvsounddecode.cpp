// Decoded samples and the bytes they come from: memory and stream sources, and the choice of
// reader for a sound file.
#include "mvsounddata.h"

namespace Morva {

void ReleaseSoundPcm(SoundPcm *pcm) {
    if (pcm->Samples != nullptr) MV_FREE(pcm->Samples);
    // Clearing the record nulls Samples, so releasing it a second time frees nothing.
    memset(pcm, 0, sizeof(*pcm));
}

int16_t FloatToSample16(float value) {
    const double scaled = static_cast<double>(value) * 32768.0 + 0.5;
    // Only NaN differs from itself; it becomes silence, since it would pass both clip tests and
    // reach the int cast.
    if (!(scaled == scaled)) return 0;
    if (scaled >= 32767.0) return 32767;
    if (scaled <= -32768.0) return -32768;
    const int truncated = static_cast<int>(scaled);
    // The cast truncates toward zero, so negatives step down to get the floor: -1.25 plus 0.5 is
    // -0.75, truncated to 0, returned as -1.
    return static_cast<int16_t>(static_cast<double>(truncated) > scaled ? truncated - 1 : truncated);
}

namespace {

bool MemoryReadAt(void *context, int64_t offset, void *buffer, size_t bytes) {
    const SoundMemoryBytes *memory = static_cast<const SoundMemoryBytes *>(context);
    // The offset is checked first, so the subtraction cannot go negative.
    if (offset < 0 || offset > memory->Size || static_cast<int64_t>(bytes) > memory->Size - offset) return false;
    if (bytes > 0) memcpy(buffer, memory->Data + offset, bytes);
    return true;
}

bool StreamReadAt(void *context, int64_t offset, void *buffer, size_t bytes) {
    StreamData *stream = static_cast<StreamData *>(context);
    // Every read seeks first, so sources sharing this stream may interleave reads, but not run
    // them concurrently.
    if (offset < 0 || stream->Ops.Seek(stream->Handle, offset, 0) != 0 || stream->Ops.Tell(stream->Handle) != offset)
        return false;
    return bytes == 0 || stream->Ops.Read(buffer, 1, bytes, stream->Handle) == bytes;
}

} // namespace

SoundByteSource MemoryByteSource(SoundMemoryBytes *memory) { return SoundByteSource{memory, memory->Size, MemoryReadAt}; }

// Measures the size by seeking to the end, then rewinds; the caller's stream position is lost.
SoundByteSource StreamByteSource(StreamData *stream) {
    stream->Ops.Seek(stream->Handle, 0, 2);
    int64_t size = stream->Ops.Tell(stream->Handle);
    stream->Ops.Seek(stream->Handle, 0, 0);
    return SoundByteSource{stream, size < 0 ? 0 : size, StreamReadAt};
}

int DecodeSoundFile(const SoundByteSource &source, SoundPcm *pcm, const wchar_t **why) {
    const int wave = DecodeWave(source, pcm, why);
    // A broken WAV stops here, keeping its own reason; only unrecognised bytes are tried as
    // Vorbis.
    if (wave != SoundNotMine) return wave;
    return DecodeVorbis(source, pcm, SoundMaxPcmBytes, why);
}

} // namespace Morva
