// Loading sounds: every WAV form and Ogg Vorbis decode to the samples the reference decoders give
// (tests/sound/make-fixtures.sh: sox and the Vorbis tools), from plain files, archives, memory and
// the loader threads; bad files fail with -1, their reason and no memory left behind.
#include <algorithm>
#include <filesystem>
#include <stdio.h>

#include "testing.h"
#include "windowtesting.h"
#include "soundtesting.h"

#include "mvarcwriter.h"
#include "mvgraph.h"
#include "mvmemory.h"
#include "mvsound.h"

using namespace Morva;
using MorvaTest::ReadFileBytes;

namespace {

// Widens the name one char at a time, which is right only for ASCII names such as those in the
// tables below.
std::wstring FixturePath(const char *name) {
    std::wstring path = MORVA_SOUND_FIXTURES L"\\";
    for (const char *c = name; *c; c++) path += static_cast<wchar_t>(*c);
    return path;
}

// Hands back a fresh vector on each call, so a caller may damage or resize its bytes without
// touching the file or another test's copy.
std::vector<uint8_t> Fixture(const char *name) {
    const std::vector<unsigned char> bytes = ReadFileBytes(FixturePath(name).c_str());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The .s16 references are raw 16-bit samples with no header, interleaved for stereo, so half the
// byte count is the sample count. An odd last byte would be dropped by the division.
std::vector<int16_t> Reference(const char *name) {
    const std::vector<uint8_t> bytes = Fixture(name);
    std::vector<int16_t> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The cast doesn't check what kind of handle it is given, so pass only sound handles. The result
// points into the sound's record and must not be used after SoundDelete; a handle without a record
// gives null, which ExpectSamples reports.
const SoundPcm *PcmOf(int handle) {
    SoundRecord *sound = reinterpret_cast<SoundRecord *>(GetHandleRecord(handle));
    return sound != nullptr ? &sound->Source.Pcm : nullptr;
}

// Writes an archive of the files, each under folder/, keyed with "mva".
void WriteArchive(const std::wstring &archive, const std::string &folder,
                  const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files) {
    MvArc::PackNode root, dir;
    root.IsDirectory = dir.IsDirectory = true;
    dir.Attributes = 0x10;
    dir.Name.assign(folder.begin(), folder.end());
    for (const auto &file : files) {
        MvArc::PackNode node;
        node.Name.assign(file.first.begin(), file.first.end());
        node.HasContent = true;
        node.Content = file.second;
        dir.Children.push_back(node);
    }
    // Added only after the loop, so that the root receives the folder with all of its files.
    root.Children.push_back(dir);
    MvArc::PackOptions options;
    options.Key = "mva";
    MvArc::MemorySink sink;
    // A failing ASSERT in a helper returns from the helper only; the calling test goes on and
    // fails later, when it tries to load from the archive.
    ASSERT_TRUE(MvArc::WriteArchive(root, options, sink).Ok);
    FILE *f = _wfopen(archive.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(sink.Bytes.data(), 1, sink.Bytes.size(), f);
    fclose(f);
}

// The library is started once for the whole suite and shared by its tests, so a test that changes
// library-wide state, such as the archive key or asynchronous loading, has to put it back. The
// check in SetUp keeps a test body from running when the sound system did not start.
class SoundLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(MorvaTest::StartLibraryInWindowMode()); }
    static void TearDownTestSuite() { MorvaTest::EndLibraryAndReset(); }
    void SetUp() override { ASSERT_TRUE(SoundSystem.Started); }
};

// One good fixture with what its decoding must give. File is also the name the sound gets inside
// the test archive.
struct FormCase {
    const char *File;
    const char *Expected;
    int Channels;
    uint32_t Rate;
    int Tolerance;          // largest difference from the reference decoder, in 16-bit steps
};

// Three tests walk this table, so a new row is tried from a file, from memory, from an archive, as
// streamed music and on the loader threads. Its decoded length must fit the music ring, because
// the archive test compares the ring's contents directly.
const FormCase Forms[] = {
    {"pcm8-mono.wav", "pcm8-mono.s16", 1, 11025, 0},
    {"pcm16-stereo.wav", "pcm16-stereo.s16", 2, 22050, 0},
    {"pcm24-mono.wav", "pcm24-mono.s16", 1, 48000, 0},
    {"pcm32-stereo.wav", "pcm32-stereo.s16", 2, 22050, 0},
    {"float32-stereo.wav", "float32-stereo.s16", 2, 22050, 1},
    {"ima-adpcm-mono.wav", "ima-adpcm-mono.s16", 1, 22050, 0},
    {"ima-adpcm-stereo.wav", "ima-adpcm-stereo.s16", 2, 22050, 0},
    // Wine's codec parts from the standard decoding (which sox follows) by a few steps from the
    // third block of this file on.
    {"ms-adpcm-stereo.wav", "ms-adpcm-stereo.s16", 2, 22050, 64},
    {"vorbis-mono.ogg", "vorbis-mono.s16", 1, 22050, 1},
    {"vorbis-stereo.ogg", "vorbis-stereo.s16", 2, 22050, 1},
};

// Reports one failure for the whole sound instead of one per sample. Differences of 0, 2, 5, 5
// give most 5, at 2 and differing 3: the strict comparison keeps the first place where the largest
// difference occurs.
void ExpectSamples(const FormCase &c, const SoundPcm *pcm) {
    ASSERT_NE(pcm, nullptr);
    const std::vector<int16_t> expected = Reference(c.Expected);
    EXPECT_EQ(pcm->Channels, c.Channels);
    EXPECT_EQ(pcm->Rate, c.Rate);
    // Frames count once for all channels, so 1000 stereo frames must match 2000 reference samples.
    // This has to be an ASSERT: the loop below indexes the decoded samples by the reference's size
    // and would read past a shorter sound.
    ASSERT_EQ(pcm->Frames * pcm->Channels, static_cast<int64_t>(expected.size()));
    int most = 0, differing = 0;
    size_t at = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        // Both samples are promoted to int before subtracting, so even -32768 against 32767 gives
        // 65535 without overflow.
        const int d = abs(pcm->Samples[i] - expected[i]);
        differing += d > 0;
        if (d > most) {
            most = d;
            at = i;
        }
    }
    EXPECT_LE(most, c.Tolerance) << "at sample " << at << ", " << differing << " samples differ";
}

// Loads each form twice, by path and from memory, and holds both results to the same reference.
// Both handles exist at once, so the two loads must not share a record.
TEST_F(SoundLoad, EveryFormDecodesToTheReferenceSamples) {
    for (const FormCase &c : Forms) {
        SCOPED_TRACE(c.File);
        const int h = SoundLoadFile(FixturePath(c.File).c_str());
        ASSERT_GE(h, 0) << GetLastErrorMessage();
        ExpectSamples(c, PcmOf(h));
        EXPECT_EQ(SoundGetLength(h), PcmOf(h)->Frames);
        // Multiplied before dividing, so lengths under a second survive and the fraction is cut
        // off: 11025 frames at 22050 Hz give 500 ms.
        EXPECT_EQ(SoundGetLengthMs(h), PcmOf(h)->Frames * 1000 / c.Rate);
        const std::vector<uint8_t> bytes = Fixture(c.File);
        const int m = SoundLoadMemory(bytes.data(), bytes.size());
        ASSERT_GE(m, 0);
        ExpectSamples(c, PcmOf(m));
        EXPECT_EQ(SoundDelete(h), 0);
        EXPECT_EQ(SoundDelete(m), 0);
        // A deleted handle must be refused, not deleted a second time.
        EXPECT_EQ(SoundDelete(h), -1);
    }
}

// A folder's archive stands in for it, as for every file the library reads.
TEST_F(SoundLoad, SoundsLoadFromArchives) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const FormCase &c : Forms) files.push_back({c.File, Fixture(c.File)});
    // In the paths below, snd stands for this archive and fx for the folder inside it. The
    // different case of snd and SND.MVA means that the lookup must also work without an exact
    // match of case.
    WriteArchive(L"SND.MVA", "fx", files);
    // Must be the key WriteArchive packs with, or the archive's contents can't be read.
    SetArchiveKeyString("mva");
    for (const FormCase &c : Forms) {
        SCOPED_TRACE(c.File);
        std::wstring path = L"snd\\fx\\";
        for (const char *p = c.File; *p; p++) path += static_cast<wchar_t>(*p);
        const int h = SoundLoadFile(path.c_str());
        ASSERT_GE(h, 0) << GetLastErrorMessage();
        ExpectSamples(c, PcmOf(h));
        SoundDelete(h);
        // Music streams from the archive the same samples, a segment at a time.
        const int m = MusicLoadFile(path.c_str());
        ASSERT_GE(m, 0) << GetLastErrorMessage();
        // A reference into the music's record, good only until MusicDelete.
        const MusicStream &stream = reinterpret_cast<MusicRecord *>(GetHandleRecord(m))->Stream;
        const std::vector<int16_t> expected = Reference(c.Expected);
        // Right after loading, the ring must already hold the whole file from its index 0. That is
        // what lets the loop below read Ring[i] straight through, with no wrapping and without
        // starting a voice.
        ASSERT_EQ(stream.Decoded * c.Channels, static_cast<int64_t>(expected.size())) << "short files fit the ring whole";
        int most = 0;
        for (size_t i = 0; i < expected.size(); i++) most = std::max(most, abs(stream.Ring[i] - expected[i]));
        EXPECT_LE(most, c.Tolerance);
        MusicDelete(m);
    }
    // The key belongs to the shared library, so it is cleared for the tests that follow.
    SetArchiveKeyString(nullptr);
    DeleteFileW(L"SND.MVA");
}

TEST_F(SoundLoad, FileLoadsRunOnTheLoaderThreadsWhenAsked) {
    SetUseAsyncLoad(1);
    std::vector<int> handles;
    for (const FormCase &c : Forms) handles.push_back(SoundLoadFile(FixturePath(c.File).c_str()));
    // A raw sample file has no header to recognise, so this load has to fail, but only after its
    // handle was given out.
    const int broken = SoundLoadFile(FixturePath("pcm16-stereo.s16").c_str());
    // Switched back before the first ASSERT, so that a failure below can't leave later tests
    // loading asynchronously.
    SetUseAsyncLoad(0);
    ASSERT_GE(broken, 0) << "the handle comes back before the file is read";
    EXPECT_EQ(SoundPlay(broken, SoundPlayBack), -1) << "nothing plays while it loads";
    for (size_t i = 0; i < handles.size(); i++) {
        SCOPED_TRACE(Forms[i].File);
        ASSERT_GE(handles[i], 0);
        // The samples may be looked at only after this wait; before it the record may still be
        // being filled.
        EXPECT_EQ(WaitHandleAsyncLoad(handles[i]), 0);
        EXPECT_EQ(IsHandleAsyncLoading(handles[i]), 0);
        ExpectSamples(Forms[i], PcmOf(handles[i]));
        SoundDelete(handles[i]);
    }
    // The result is not checked here; what counts is that the handle is gone afterwards and that
    // the reason can be read from this thread.
    WaitHandleAsyncLoad(broken);
    EXPECT_EQ(GetHandleRecord(broken), nullptr) << "a failed load deletes its handle";
    EXPECT_EQ(GetLastErrorCode(), SoundErrorUnknown);
}

// Bad files: a table of damages to good files, each failing with its code and no memory kept.
struct Damage {
    const char *Name;
    const char *Source;
    // Changes a copy of the Source fixture in place and may also resize it.
    std::function<void(std::vector<uint8_t> &)> Apply;
    int Code;
};

// Overwrites four bytes, lowest first as RIFF stores numbers: 0x4000000 becomes 00 00 00 04.
// Nothing checks the range, so at + 3 must lie inside the file.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Walks the RIFF chunks from byte 12, just after the WAVE mark, and returns where the chunk's id
// starts; its length is at + 4 and its body at + 8. With fmt at 12 and 16 bytes long, the next
// chunk is looked for at 12 + 8 + 16 = 36. An absent chunk gives 0, which is no chunk's place, so
// use it only on fixtures that have the chunk.
size_t ChunkAt(const std::vector<uint8_t> &b, const char *id) {
    for (size_t at = 12; at + 8 <= b.size();) {
        if (memcmp(&b[at], id, 4) == 0) return at;
        // The top byte is widened before its shift, since 0x80 or more shifted by 24 would not fit
        // a signed int.
        at += 8 + (b[at + 4] | b[at + 5] << 8 | b[at + 6] << 16 | static_cast<size_t>(b[at + 7]) << 24);
        // Chunks start at even offsets: a body of odd length is followed by a padding byte that
        // its length doesn't count.
        at += at & 1;
    }
    return 0;
}

TEST_F(SoundLoad, BadFilesFailCleanly) {
    // In the fmt rows, + 4 is the chunk's length, while + 8 steps to its body and the number after
    // it is the field's offset there: 0 codec, 2 channels, 4 rate, 12 block size, 14 bits, 16
    // length of the codec's extra data. The Ogg rows use fixed offsets, so they depend on the
    // layout of that very fixture and need checking if it is made again.
    const Damage damages[] = {
        {"truncated data", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { b.resize(b.size() / 2); }, SoundErrorBroken},
        {"huge data length", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { Put32(b, ChunkAt(b, "data") + 4, 0x7FFFFFF0); }, SoundErrorBroken},
        {"data length past the end", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { Put32(b, ChunkAt(b, "data") + 4, 0x4000000); }, SoundErrorBroken},
        {"huge fmt length", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { Put32(b, ChunkAt(b, "fmt ") + 4, 0xFFFFFFF0); }, SoundErrorBroken},
        {"block size lies", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { Put16(b, ChunkAt(b, "fmt ") + 8 + 12, 3); }, SoundErrorBroken},
        {"bits lie", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { Put16(b, ChunkAt(b, "fmt ") + 8 + 14, 12); }, SoundErrorBroken},
        {"six channels", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { Put16(b, ChunkAt(b, "fmt ") + 8 + 2, 6); }, SoundErrorBroken},
        {"rate zero", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { Put32(b, ChunkAt(b, "fmt ") + 8 + 4, 0); }, SoundErrorBroken},
        {"short fmt", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { Put32(b, ChunkAt(b, "fmt ") + 4, 8); }, SoundErrorBroken},
        {"no data", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { memcpy(&b[ChunkAt(b, "data")], "junk", 4); }, SoundErrorBroken},
        {"no fmt", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { memcpy(&b[ChunkAt(b, "fmt ")], "junk", 4); }, SoundErrorBroken},
        {"unknown codec", "ima-adpcm-mono.wav", [](std::vector<uint8_t> &b) { Put16(b, ChunkAt(b, "fmt ") + 8, 0x7777); }, SoundErrorBroken},
        {"codec extra lies", "ms-adpcm-stereo.wav", [](std::vector<uint8_t> &b) { Put16(b, ChunkAt(b, "fmt ") + 8 + 16, 900); }, SoundErrorBroken},
        {"extensible of nothing known", "pcm24-mono.wav", [](std::vector<uint8_t> &b) { Put16(b, ChunkAt(b, "fmt ") + 8 + 24, 0x55); }, SoundErrorBroken},
        {"not a sound", "pcm16-stereo.s16", [](std::vector<uint8_t> &) {}, SoundErrorUnknown},
        {"five bytes", "pcm16-stereo.wav", [](std::vector<uint8_t> &b) { b.resize(5); }, SoundErrorUnknown},
        {"vorbis headers only", "vorbis-stereo.ogg", [](std::vector<uint8_t> &b) { b.resize(3600); }, SoundErrorBroken},
        {"vorbis damaged setup", "vorbis-stereo.ogg", [](std::vector<uint8_t> &b) { for (size_t i = 120; i < 400; i += 7) b[i] ^= 0x5A; }, SoundErrorBroken},
        {"vorbis damaged audio", "vorbis-stereo.ogg", [](std::vector<uint8_t> &b) { for (size_t i = 4000; i < 4400; i += 3) b[i] ^= 0xA5; }, SoundErrorBroken},
        {"vorbis truncated", "vorbis-stereo.ogg", [](std::vector<uint8_t> &b) { b.resize(b.size() - 700); }, SoundErrorBroken},
        {"ogg of nothing", "vorbis-stereo.ogg", [](std::vector<uint8_t> &b) { memset(&b[28], 0, 40); }, SoundErrorBroken},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.Name);
        std::vector<uint8_t> bytes = Fixture(d.Source);
        d.Apply(bytes);
        // Taken after the bytes are ready and before the load, as the baseline that every failed
        // load below must return to.
        const int blocks = MemoryAllocCount();
        // Reset for each row, so that the largest request seen belongs to this load alone.
        MemoryManager.LargestRequest = 0;
        const int h = SoundLoadMemory(bytes.data(), bytes.size());
        EXPECT_EQ(h, -1);
        // Catches a loader that allocates what a header claims before comparing it with the file.
        // A 100000-byte file allows 924288 bytes, far below the 0x7FFFFFF0 claimed in one of the
        // rows.
        EXPECT_LE(MemoryManager.LargestRequest, 4 * bytes.size() + 512 * 1024) << "no more than the file can fill";
        EXPECT_EQ(GetLastErrorCode(), d.Code);
        EXPECT_NE(wcsstr(GetLastErrorMessage(), L"サウンドデータの"), nullptr) << GetLastErrorMessage();
        EXPECT_EQ(MemoryAllocCount(), blocks);
        // The same damaged bytes go through the file path as well, where the message must also
        // name the file. Opening with "wb" empties what the previous row left.
        FILE *f = fopen("damaged.bin", "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        EXPECT_EQ(SoundLoadFile(L"damaged.bin"), -1);
        EXPECT_EQ(GetLastErrorCode(), d.Code);
        EXPECT_NE(wcsstr(GetLastErrorMessage(), L"damaged.bin"), nullptr) << GetLastErrorMessage();
        // Music has its own loading function, which must refuse the same bytes and also give back
        // all its memory.
        EXPECT_EQ(MusicLoadMemory(bytes.data(), bytes.size()), -1);
        EXPECT_EQ(MemoryAllocCount(), blocks);
    }
    DeleteFileW(L"damaged.bin");
    // A file that can't be opened has its own code, apart from one that opens but isn't
    // recognised.
    EXPECT_EQ(SoundLoadFile(L"no-such-sound.wav"), -1);
    EXPECT_EQ(GetLastErrorCode(), SoundErrorOpen);
}

} // namespace
