// The pure archive code natively: CRC and keys, scrambling, the LZ and Huffman decoders against
// hand-made streams and the encoders, member layouts, names, wildcards and the text packing.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "archivevectors.h"
#include "mvarchiveformat.h"
#include "mvarcencode.h"
#include "mvarcreader.h"

using namespace Morva;
using Bytes = std::vector<uint8_t>;

namespace {

Bytes Of(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes RandomBytes(size_t n, uint32_t seed, int alphabet = 256) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b) x = static_cast<uint8_t>(rng() % static_cast<uint32_t>(alphabet));
    return b;
}

// Game-like data: repeated records, text, runs and noise.
Bytes MixedBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    const std::string words[] = {"sprite", "texture", "0.25", "enemy_", "\"name\": ", "{\n  ", "level"};
    while (b.size() < n) {
        switch (rng() % 4) {
        case 0: { const std::string &w = words[rng() % 7]; b.insert(b.end(), w.begin(), w.end()); break; }
        case 1: b.insert(b.end(), 1 + rng() % 40, static_cast<uint8_t>(rng())); break;
        case 2: for (int i = 0; i < 16; i++) b.push_back(static_cast<uint8_t>(rng())); break;
        default: if (b.size() > 64) { const size_t from = rng() % (b.size() - 32); b.insert(b.end(), b.begin() + from, b.begin() + from + 32); } break;
        }
    }
    b.resize(n);
    return b;
}

// A hand-made LZ stream: header plus the given tokens.
Bytes LzStream(uint32_t decoded, uint8_t escape, const Bytes &tokens) {
    Bytes s(9);
    WriteLe32(s.data(), decoded);
    WriteLe32(s.data() + 4, static_cast<uint32_t>(9 + tokens.size()));
    s[8] = escape;
    s.insert(s.end(), tokens.begin(), tokens.end());
    return s;
}

Bytes DecodeLz(const Bytes &stream, bool *ok) {
    const int64_t size = LzDecode(stream.data(), stream.size(), nullptr, 0);
    Bytes out(size > 0 ? static_cast<size_t>(size) : 0);
    *ok = size >= 0 && LzDecode(stream.data(), stream.size(), out.data(), out.size()) == size;
    return out;
}

Bytes DecodeHuffman(const Bytes &stream, bool *ok) {
    const int64_t size = HuffmanDecode(stream.data(), stream.size(), nullptr, 0);
    Bytes out(size > 0 ? static_cast<size_t>(size) : 0);
    *ok = size >= 0 && HuffmanDecode(stream.data(), stream.size(), out.data(), out.size()) == size;
    return out;
}

} // namespace

TEST(ArchiveKeys, CrcAndKeyDerivation) {
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t *>("123456789"), 9), 0xCBF43926u);

    // Key bytes: CRC of the even bytes, then the low three bytes of the CRC of the odd bytes.
    uint8_t key[7];
    ArchiveKeyBytes(reinterpret_cast<const uint8_t *>("abcdef"), 6, key);
    const uint32_t even = Crc32(reinterpret_cast<const uint8_t *>("ace"), 3);
    const uint32_t odd = Crc32(reinterpret_cast<const uint8_t *>("bdf"), 3);
    const uint8_t expected[7] = {uint8_t(even), uint8_t(even >> 8), uint8_t(even >> 16), uint8_t(even >> 24),
                                 uint8_t(odd), uint8_t(odd >> 8), uint8_t(odd >> 16)};
    EXPECT_EQ(0, memcmp(key, expected, 7));

    // Shorter than 4 bytes: extended by the default key; 4 or more: used alone; 0: zero-terminated.
    uint8_t a[7], b[7];
    ArchiveKeyBytes(reinterpret_cast<const uint8_t *>("mva"), 3, a);
    const std::string extended = std::string("mva") + ArchiveDefaultKeyString;
    ArchiveKeyBytes(reinterpret_cast<const uint8_t *>(extended.c_str()), extended.size(), b);
    EXPECT_EQ(0, memcmp(a, b, 7));
    ArchiveKeyBytes(reinterpret_cast<const uint8_t *>("mvaX"), 4, a);
    const std::string notExtended = std::string("mvaX") + ArchiveDefaultKeyString;
    ArchiveKeyBytes(reinterpret_cast<const uint8_t *>(notExtended.c_str()), notExtended.size(), b);
    EXPECT_NE(0, memcmp(a, b, 7));
    ArchiveKeyBytes(reinterpret_cast<const uint8_t *>("mvaX"), 0, b);
    EXPECT_EQ(0, memcmp(a, b, 7));
    EXPECT_EQ(strlen(ArchiveDefaultKeyString), 8u);
}

TEST(ArchiveKeys, ScramblingFollowsThePosition) {
    const uint8_t key[7] = {1, 2, 4, 8, 16, 32, 64};
    uint8_t run[4] = {};
    ScrambleBytes(run, 4, 12, key);   // 12 mod 7 = 5: key bytes 5, 6, 0, 1
    EXPECT_EQ(run[0], 32);
    EXPECT_EQ(run[1], 64);
    EXPECT_EQ(run[2], 1);
    EXPECT_EQ(run[3], 2);
    // The block path equals the byte-by-byte rule at any length and start, and undoes itself.
    const Bytes original = RandomBytes(1000, 7);
    for (uint64_t position : {0ull, 3ull, 1234567ull}) {
        Bytes fast = original;
        ScrambleBytes(fast.data() + 1, 997, position, key);
        for (size_t i = 0; i < 997; i++) ASSERT_EQ(fast[1 + i], original[1 + i] ^ key[(position + i) % 7]) << i;
        ScrambleBytes(fast.data() + 1, 997, position, key);
        EXPECT_EQ(fast, original);
    }
}

TEST(LzDecoder, HandMadeStreams) {
    const uint8_t E = 0xF0;
    struct Case {
        const char *Name;
        Bytes Stream;
        bool Ok;
        Bytes Output;
    };
    // A match token: E, then c' = L << 3 | distance bytes - 1 (stored one higher at or above E).
    const Case cases[] = {
        {"only the header", LzStream(0, E, {}), true, {}},
        {"escape twice is one escape byte", LzStream(1, E, {E, E}), true, {E}},
        {"distance 1, length 10", LzStream(11, E, {'A', E, (6 << 3) | 0, 0}), true, Bytes(11, 'A')},
        {"overlapping distance 3", LzStream(10, E, {'a', 'b', 'c', E, (3 << 3) | 0, 2}), true, Of("abcabcabca")},
        {"code byte above the escape", LzStream(9, 0x02, {'x', 0x02, (4 << 3) + 1, 0}), true, Bytes(9, 'x')},
        {"long match with a length byte", LzStream(105, E, {'z', E, (4 << 3) | 4, 3, 0}), true, Bytes(105, 'z')},
        {"match before the start", LzStream(5, E, {'a', E, 0, 1}), false, {}},
        {"match past the end", LzStream(5, E, {'a', E, 8, 0}), false, {}},
        {"escape at the end", LzStream(2, E, {'a', E}), false, {}},
        {"distance bytes missing", LzStream(5, E, {'a', E, 1, 0}), false, {}},
        {"length byte missing", LzStream(40, E, {'a', E, 4}), false, {}},
        {"distance size 3", LzStream(5, E, {'a', E, 3, 0, 0, 0, 0}), false, {}},
        {"output not filled", LzStream(3, E, {'a'}), false, {}},
        {"literal past the end", LzStream(1, E, {'a', 'b'}), false, {}},
    };
    for (const Case &c : cases) {
        bool ok;
        const Bytes out = DecodeLz(c.Stream, &ok);
        EXPECT_EQ(ok, c.Ok) << c.Name;
        if (c.Ok) {
            EXPECT_EQ(out, c.Output) << c.Name;
        }
        // The walk without output accepts exactly the streams the decoder accepts.
        EXPECT_EQ(LzCheckStream(c.Stream.data(), c.Stream.size()), c.Ok ? static_cast<int64_t>(c.Output.size()) : -1) << c.Name;
    }
    // Two- and three-byte distances.
    for (uint32_t distance : {257u, 70000u}) {
        Bytes tokens = RandomBytes(distance, distance, 200);
        const uint32_t v = distance - 1;
        const bool three = v > 0xFFFF;
        tokens.insert(tokens.end(), {E, uint8_t(three ? 2 : 1), uint8_t(v), uint8_t(v >> 8)});
        if (three) tokens.push_back(uint8_t(v >> 16));
        bool ok;
        const Bytes out = DecodeLz(LzStream(distance + 4, E, tokens), &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(Bytes(out.end() - 4, out.end()), Bytes(out.begin(), out.begin() + 4));
    }
    // Header faults: stream size beyond the buffer or below 9, or a destination too small.
    Bytes s = LzStream(1, E, {'a'});
    WriteLe32(s.data() + 4, 11);
    EXPECT_EQ(LzDecode(s.data(), s.size(), nullptr, 0), -1);
    WriteLe32(s.data() + 4, 8);
    EXPECT_EQ(LzDecode(s.data(), s.size(), nullptr, 0), -1);
    s = LzStream(2, E, {'a', 'b'});
    uint8_t one[1];
    EXPECT_EQ(LzDecode(s.data(), s.size(), one, 1), -1);
}

TEST(LzDecoder, EncoderRoundTrips) {
    const Bytes inputs[] = {
        {}, Of("a"), Bytes(100000, 0), RandomBytes(70000, 1), RandomBytes(50000, 2, 3), MixedBytes(300000, 3),
        // Every byte value, so the escape byte is present as a literal too.
        [] { Bytes b; for (int r = 0; r < 40; r++) for (int v = 0; v < 256; v++) b.push_back(uint8_t(v)); return b; }(),
    };
    for (const Bytes &input : inputs) {
        const Bytes stream = MvArc::LzEncode(input.data(), input.size());
        bool ok;
        EXPECT_EQ(DecodeLz(stream, &ok), input);
        EXPECT_TRUE(ok) << input.size();
    }
    // Long runs use the length byte and far repeats the 3-byte distance.
    Bytes far = RandomBytes(300000, 9);
    far.insert(far.end(), far.begin(), far.begin() + 5000);
    MvArc::LzEncodeOptions wide;
    wide.Window = 1u << 20;
    const Bytes stream = MvArc::LzEncode(far.data(), far.size(), wide);
    EXPECT_LT(stream.size(), 300000u + 2000u);
    bool ok;
    EXPECT_EQ(DecodeLz(stream, &ok), far);
}

TEST(HuffmanDecoder, TreeRules) {
    // Equal weights pair the lower-numbered nodes first, the lower one as child 0.
    uint16_t weights[256];
    for (auto &w : weights) w = 5;
    HuffmanTree tree;
    BuildHuffmanTree(weights, &tree);
    EXPECT_EQ(tree.Child[0][0], 0);
    EXPECT_EQ(tree.Child[0][1], 1);
    EXPECT_EQ(tree.Child[1][0], 2);
    // The second smallest is the first found among equal weights, the smallest left out.
    for (auto &w : weights) w = 100;
    weights[7] = 3;
    weights[2] = 9;
    weights[9] = 9;
    BuildHuffmanTree(weights, &tree);
    EXPECT_EQ(tree.Child[0][0], 7);
    EXPECT_EQ(tree.Child[0][1], 2);
    EXPECT_EQ(tree.Child[1][0], 9);
    EXPECT_EQ(tree.Child[1][1], 256);
    EXPECT_EQ(tree.Weight[257], 9u + 12u);
    EXPECT_EQ(tree.Parent[510], 0xFFFF);
}

TEST(HuffmanDecoder, EveryByteHasACodeAndStreamsRoundTrip) {
    // Only 'A' weighs anything, yet every byte value (weight 0) still codes and decodes, including
    // codes longer than the 9-bit table.
    uint16_t weights[256] = {};
    weights['A'] = 1000;
    Bytes data = RandomBytes(5000, 4);
    Bytes coded;
    ASSERT_TRUE(MvArc::HuffmanEncodeWithWeights(data.data(), data.size(), weights, &coded));
    bool ok;
    EXPECT_EQ(DecodeHuffman(coded, &ok), data);
    EXPECT_TRUE(ok);
    // Skewed weights give codes far beyond 9 bits.
    for (int v = 0; v < 256; v++) weights[v] = static_cast<uint16_t>(v < 20 ? 1u << (v % 16) : 1);
    ASSERT_TRUE(MvArc::HuffmanEncodeWithWeights(data.data(), data.size(), weights, &coded));
    EXPECT_EQ(DecodeHuffman(coded, &ok), data);

    for (const Bytes &input : {Bytes{}, Of("x"), Of("ab"), RandomBytes(100000, 5), MixedBytes(200000, 6), Bytes(70000, 9)}) {
        ASSERT_TRUE(MvArc::HuffmanEncode(input.data(), input.size(), &coded));
        EXPECT_EQ(DecodeHuffman(coded, &ok), input);
        EXPECT_TRUE(ok) << input.size();
        EXPECT_EQ(HuffmanDecode(coded.data(), coded.size(), nullptr, 0), static_cast<int64_t>(input.size()));
    }
}

TEST(HuffmanDecoder, DamagedStreamsFail) {
    const Bytes input = MixedBytes(20000, 8);
    Bytes coded;
    ASSERT_TRUE(MvArc::HuffmanEncode(input.data(), input.size(), &coded));
    bool ok;
    // Ending early: in the coded data, and inside the header.
    for (size_t keep : {coded.size() - coded.size() / 4, size_t(40), size_t(3), size_t(0)}) {
        DecodeHuffman(Bytes(coded.begin(), coded.begin() + static_cast<std::ptrdiff_t>(keep)), &ok);
        EXPECT_FALSE(ok) << keep;
    }
    Bytes out(input.size() - 1);
    EXPECT_EQ(HuffmanDecode(coded.data(), coded.size(), out.data(), out.size()), -1);
}

TEST(ArchiveMembers, StoredLayouts) {
    // HuffmanKB 1: a 5000-byte member codes bytes 0..1023 and 3976..4999 and stores the 2952 middle
    // bytes after the Huffman stream; a 2048-byte member is coded whole.
    const Bytes content = MixedBytes(5000, 11);
    Bytes ends(content.begin(), content.begin() + 1024);
    ends.insert(ends.end(), content.end() - 1024, content.end());
    Bytes coded;
    ASSERT_TRUE(MvArc::HuffmanEncode(ends.data(), ends.size(), &coded));
    Bytes stored = coded;
    stored.insert(stored.end(), content.begin() + 1024, content.end() - 1024);
    ArchiveFileEntry e = {};
    e.DataSize = 5000;
    e.LzSize = ArchiveAllOnes;
    e.HuffmanSize = coded.size();
    EXPECT_EQ(ArchiveMemberStoredSize(e, 1), coded.size() + 2952);
    Bytes out(5000);
    ASSERT_TRUE(DecodeArchiveMember(stored.data(), stored.size(), e, 1, out.data(), nullptr));
    EXPECT_EQ(out, content);
    EXPECT_FALSE(DecodeArchiveMember(stored.data(), stored.size() - 1, e, 1, out.data(), nullptr));

    const Bytes small(content.begin(), content.begin() + 2048);
    ASSERT_TRUE(MvArc::HuffmanEncode(small.data(), small.size(), &coded));
    e.DataSize = 2048;
    e.HuffmanSize = coded.size();
    EXPECT_EQ(ArchiveMemberStoredSize(e, 1), coded.size());
    out.assign(2048, 0);
    ASSERT_TRUE(DecodeArchiveMember(coded.data(), coded.size(), e, 1, out.data(), nullptr));
    EXPECT_EQ(out, small);

    // Huffman over LZ with head and tail: the run is the LZ stream.
    const Bytes big = MixedBytes(100000, 12);
    const Bytes lz = MvArc::LzEncode(big.data(), big.size());
    Bytes lzEnds(lz.begin(), lz.begin() + 2048);
    lzEnds.insert(lzEnds.end(), lz.end() - 2048, lz.end());
    ASSERT_TRUE(MvArc::HuffmanEncode(lzEnds.data(), lzEnds.size(), &coded));
    stored = coded;
    stored.insert(stored.end(), lz.begin() + 2048, lz.end() - 2048);
    e.DataSize = big.size();
    e.LzSize = lz.size();
    e.HuffmanSize = coded.size();
    Bytes scratch(ArchiveMemberScratchSize(e));
    out.assign(big.size(), 0);
    ASSERT_TRUE(PrepareArchiveMember(stored.data(), stored.size(), e, 2, scratch.data()));
    ASSERT_TRUE(DecodeArchiveMember(stored.data(), stored.size(), e, 2, out.data(), scratch.data()));
    EXPECT_EQ(out, big);
    // A declared size the streams do not announce is refused before the content buffer is made.
    for (uint64_t declared : {big.size() + 1, big.size() * 20}) {
        ArchiveFileEntry wrong = e;
        wrong.DataSize = declared;
        EXPECT_FALSE(PrepareArchiveMember(stored.data(), stored.size(), wrong, 2, scratch.data())) << declared;
        wrong = e;
        wrong.LzSize = ArchiveAllOnes;   // the Huffman stream announces the run it codes
        wrong.DataSize = declared;
        EXPECT_FALSE(PrepareArchiveMember(stored.data(), stored.size(), wrong, 255, nullptr)) << declared;
    }
    EXPECT_TRUE(CheckArchiveMember(e, 2, 64, 64 + stored.size()));
    EXPECT_FALSE(CheckArchiveMember(e, 2, 64, 64 + stored.size() - 1));
    e.DataSize = lz.size() * 3000;   // more than any LZ stream of that size can make
    EXPECT_FALSE(CheckArchiveMember(e, 2, 64, 64 + stored.size()));
}

TEST(ArchiveNames, KeysFollowTheCharacterSet) {
    struct Case {
        int Format;
        Bytes Text;
        int Taken;
        Bytes Upper;
    };
    const Case cases[] = {
        // Shift-JIS: 0x95 0x5C is one character whose trail byte is not a separator; a trail byte
        // 0x61 stays as it is while the ASCII 'a' after it is upper-cased.
        {932, {0x95, 0x5C, 0x82, 0x61, 'a', '\\', 'b'}, 5, {0x95, 0x5C, 0x82, 0x61, 'A'}},
        {65001, {0xE8, 0xA1, 0xA8, 'x', '/', 'y'}, 4, {0xE8, 0xA1, 0xA8, 'X'}},
        {1201, {0x00, 'a', 0x5C, 0x00, 0x00, '/'}, 4, {0x00, 'A', 0x5C, 0x00}},
        {1200, {'a', 0x00, 0x3D, 0xD8, 0x00, 0xDE, '\\', 0}, 6, {'A', 0x00, 0x3D, 0xD8, 0x00, 0xDE}},
        {32767, {0, 0, 0, 'q'}, 4, {0, 0, 0, 'Q'}},
    };
    for (const Case &c : cases) {
        ArchiveNameKey key;
        EXPECT_EQ(BuildArchiveNameKey(c.Format, c.Text.data(), c.Text.size(), &key), c.Taken) << c.Format;
        EXPECT_EQ(key.UnitCount, c.Upper.size() / 4 + 1) << c.Format;
        EXPECT_EQ(Bytes(key.Upper, key.Upper + c.Upper.size()), c.Upper) << c.Format;
        for (uint32_t i = static_cast<uint32_t>(c.Upper.size()); i < key.UnitCount * 4; i++) EXPECT_EQ(key.Upper[i], 0);
    }
    const Bytes sjisPath = {'A', '\\', 0x95, 0x5C, 'B'};
    EXPECT_EQ(ArchiveLastSeparator(932, sjisPath.data(), sjisPath.size(), false), 1);
}

TEST(ArchiveNames, Wildcards) {
    struct Case {
        const char *Pattern, *Name;
        bool Match;
    };
    const Case cases[] = {
        {"*.PNG", "A.PNG", true},   {"*.PNG", "A.B.PNG", false}, {"*", "", true},
        {"*", "ANY.TXT", true},     {"?.TXT", "A.TXT", true},    {"?.TXT", "AB.TXT", false},
        {"A*", "A", true},          {"A**C", "ABC", true},       {"A*C", "ABCC", false},
        {"ABC", "ABC", true},       {"ABC", "ABCD", false},      {"ABCD", "ABC", false},
        {"*.*", ".", true},         {"*.*", "..", true},        {"", "", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchWildcard(65001, reinterpret_cast<const uint8_t *>(c.Pattern), strlen(c.Pattern),
                                reinterpret_cast<const uint8_t *>(c.Name), strlen(c.Name)),
                  c.Match)
            << c.Pattern << " " << c.Name;
    // A double-byte character compares whole: its trail byte is no '?' or '*' of the pattern.
    const Bytes pattern = {'*', 0x82, 0x3F}, name = {'A', 0x82, 0x3F}, other = {'A', 0x83, 0x3F};
    EXPECT_TRUE(MatchWildcard(932, pattern.data(), pattern.size(), name.data(), name.size()));
    EXPECT_FALSE(MatchWildcard(932, pattern.data(), pattern.size(), other.data(), other.size()));
}

TEST(TextPackedImages, RoundTripInPlace) {
    for (size_t n : {0u, 1u, 6u, 7u, 8u, 13u, 14u, 15u, 1000u}) {
        const Bytes data = RandomBytes(n, static_cast<uint32_t>(n));
        const std::string text = MvArc::EncodeTextPackedImage(data.data(), data.size());
        EXPECT_EQ(text.size(), 5 + (n / 7) * 8 + ((n % 7) * 8 + 6) / 7) << n;
        EXPECT_EQ(DecodeTextPackedImage(text.c_str(), nullptr), static_cast<int64_t>(n));
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        ASSERT_EQ(DecodeTextPackedImage(buffer.data(), reinterpret_cast<uint8_t *>(buffer.data())), static_cast<int64_t>(n));
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n)), data) << n;
    }
    for (int v = 0; v < 128; v++) EXPECT_EQ(TextPackValues[static_cast<uint8_t>(TextPackAlphabet[v])], v);
    const std::string good = MvArc::EncodeTextPackedImage(reinterpret_cast<const uint8_t *>("hello world"), 11);
    uint8_t out[32];
    EXPECT_EQ(DecodeTextPackedImage(good.substr(0, good.size() - 1).c_str(), out), -1);
    std::string foreign = good;
    foreign[7] = '"';
    EXPECT_EQ(DecodeTextPackedImage(foreign.c_str(), out), -1);
}

// The archives written by hand from the format's layout, through the shared decoding code.
TEST(KnownAnswers, ArchivesWrittenByHand) {
    using namespace MorvaVectors;
    struct Case {
        const uint8_t *Image;
        size_t Size;
        const char *Key;
        std::map<std::string, std::string> Files;
    };
    const Case cases[] = {
        {HuffmanArchive, sizeof(HuffmanArchive), "", {{"h.txt", "AABA"}}},
        {NestedKeyArchive, sizeof(NestedKeyArchive), NestedKeyString, {{"Sub/Inner/f.bin", "nested data"}, {"top.txt", "top"}}},
        {TextPackedArchive, sizeof(TextPackedArchive), "", {{"ps.bin", TextPackedMember}}},
    };
    for (const Case &c : cases) {
        MvArc::ArchiveReader reader;
        std::string error;
        ASSERT_TRUE(reader.OpenMemory(c.Image, c.Size, c.Key, &error)) << error;
        std::map<std::string, std::string> files;
        for (const MvArc::ArchiveItem &item : reader.Items()) {
            Bytes content;
            if (!item.IsDirectory && reader.ReadMember(item, &content, &error))
                files[reader.DisplayPath(item)] = std::string(content.begin(), content.end());
        }
        EXPECT_EQ(files, c.Files);
    }
    const int64_t lzSize = DecodeTextPackedImage(TextPackedImage, nullptr);
    Bytes lz(static_cast<size_t>(lzSize));
    ASSERT_EQ(DecodeTextPackedImage(TextPackedImage, lz.data()), lzSize);
    Bytes image(sizeof(TextPackedArchive));
    ASSERT_EQ(LzDecode(lz.data(), lz.size(), image.data(), image.size()), static_cast<int64_t>(image.size()));
    EXPECT_EQ(image, Bytes(TextPackedArchive, TextPackedArchive + sizeof(TextPackedArchive)));
}
