// The LZ and Huffman encoders.
#include "mvarcencode.h"

#include <stdio.h>
#include <string.h>

#include "mvarchiveformat.h"

using namespace Morva;

namespace MvArc {

namespace {

// ---- LZ ------------------------------------------------------------------------------------------

constexpr uint32_t NoPosition = 0xFFFFFFFFu;

inline uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}


// Length of the common run of a and b, at most limit.
inline size_t MatchLength(const uint8_t *a, const uint8_t *b, size_t limit) {
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        if (x != y) return n + (static_cast<size_t>(__builtin_ctzll(x ^ y)) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) n++;
    return n;
}

inline int DistanceBytes(size_t distance) {
    const size_t v = distance - 1;
    return v < 0x100 ? 1 : v < 0x10000 ? 2 : 3;
}

// Stored bytes of a match token.
inline int MatchCost(size_t length, size_t distance) {
    return 2 + DistanceBytes(distance) + (length - LzMinMatch >= 32 ? 1 : 0);
}

struct Match {
    size_t Length = 0;
    size_t Distance = 0;
    long Gain = 0;   // literal bytes saved
};

// Hash chains over the window: the newest position of each hash, and for every position in the
// window the previous one with the same hash. Positions fit in 32 bits (the LZ stream's limit).
class MatchFinder {
public:
    MatchFinder(const uint8_t *data, size_t size, const LzEncodeOptions &o) : Data(data), Size(size), Options(o) {
        Window = o.Window < LzMaxDistance ? o.Window : LzMaxDistance;
        size_t slots = 1;
        while (slots < Window && slots < size) slots <<= 1;
        Mask = slots - 1;
        // About two hash slots per window position keep the chains short and the table in cache.
        HashBits = 10;
        while (HashBits < 20 && (size_t(1) << HashBits) < 2 * slots) HashBits++;
        Head.assign(size_t(1) << HashBits, NoPosition);
        Prev.assign(slots, NoPosition);
    }
    void Insert(size_t pos) {
        if (pos + 4 > Size) return;
        const uint32_t h = Hash4(Data + pos);
        Prev[pos & Mask] = Head[h];
        Head[h] = static_cast<uint32_t>(pos);
    }
    Match Find(size_t pos) const {
        Match best;
        if (pos + LzMinMatch > Size) return best;
        const size_t limit = Size - pos < static_cast<size_t>(LzMaxMatch) ? Size - pos : LzMaxMatch;
        const uint32_t head4 = Load32(Data + pos);
        uint32_t candidate = Head[Hash4(Data + pos)];
        int chain = Options.ChainLimit;
        while (candidate != NoPosition && chain-- > 0) {
            const size_t from = candidate;
            const size_t distance = pos - from;
            if (distance > Window || distance > Mask + 1) break;
            // Cheap rejections first: the first four bytes, then the byte that would beat the best.
            if (Load32(Data + from) == head4 &&
                (best.Length == 0 || (best.Length < limit && Data[from + best.Length] == Data[pos + best.Length]))) {
                const size_t length = 4 + MatchLength(Data + from + 4, Data + pos + 4, limit - 4);
                const long gain = static_cast<long>(length) - MatchCost(length, distance);
                if (gain > best.Gain) {
                    best.Length = length;
                    best.Distance = distance;
                    best.Gain = gain;
                    if (length >= static_cast<size_t>(Options.NiceLength) || length == limit) break;
                    // A good match shortens the rest of the search.
                    if (length >= 32 && chain > Options.ChainLimit / 4) chain = Options.ChainLimit / 4;
                }
            }
            const uint32_t next = Prev[from & Mask];
            if (next == NoPosition || next >= candidate) break;   // the slot was reused by a newer position
            candidate = next;
        }
        return best;
    }

private:
    const uint8_t *Data;
    size_t Size;
    LzEncodeOptions Options;
    size_t Window;
    size_t Mask;
    int HashBits;
    std::vector<uint32_t> Head;
    std::vector<uint32_t> Prev;

    uint32_t Hash4(const uint8_t *p) const { return (Load32(p) * 2654435761u) >> (32 - HashBits); }
};

uint8_t LeastFrequentByte(const uint8_t *data, size_t size) {
    uint64_t counts[256] = {};
    for (size_t i = 0; i < size; i++) counts[data[i]]++;
    int best = 0;
    for (int v = 1; v < 256; v++)
        if (counts[v] < counts[best]) best = v;
    return static_cast<uint8_t>(best);
}

void PutMatch(std::vector<uint8_t> &out, uint8_t escape, size_t length, size_t distance) {
    const size_t l = length - LzMinMatch;
    const size_t d = distance - 1;
    const int dbytes = DistanceBytes(distance);
    unsigned code = static_cast<unsigned>((l & 31) << 3) | static_cast<unsigned>(dbytes - 1);
    if (l >= 32) code |= 4;
    // The token byte skips the escape value: codes at or above it are stored one higher.
    out.push_back(escape);
    out.push_back(static_cast<uint8_t>(code < escape ? code : code + 1));
    if (l >= 32) out.push_back(static_cast<uint8_t>(l >> 5));
    for (int i = 0; i < dbytes; i++) out.push_back(static_cast<uint8_t>(d >> (8 * i)));
}

// ---- Huffman -------------------------------------------------------------------------------------

struct MsbWriter {
    std::vector<uint8_t> *Out;
    uint64_t Bits = 0;
    void Put(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; i--, Bits++) {
            if ((Bits & 7) == 0) Out->push_back(0);
            if ((value >> i) & 1) Out->back() |= static_cast<uint8_t>(0x80 >> (Bits & 7));
        }
    }
};

int BitLength(uint64_t v) {
    int n = 0;
    while (v != 0) {
        n++;
        v >>= 1;
    }
    return n;
}

// A size as 6 bits n and then n + 1 bits.
void PutSize(MsbWriter &w, uint64_t value) {
    const int bits = value == 0 ? 1 : BitLength(value);
    w.Put(static_cast<uint64_t>(bits - 1), 6);
    w.Put(value, bits);
}

} // namespace

std::vector<uint8_t> LzEncode(const uint8_t *data, size_t size, const LzEncodeOptions &options) {
    std::vector<uint8_t> out;
    if ((static_cast<uint64_t>(size) >> 31 >> 1) != 0) return out;   // 4 GiB or more
    out.resize(LzHeaderBytes);
    out.reserve(size / 2 + 64);
    const uint8_t escape = LeastFrequentByte(data, size);
    MatchFinder finder(data, size, options);
    auto literal = [&](uint8_t b) {
        out.push_back(b);
        if (b == escape) out.push_back(escape);
    };
    size_t pos = 0;
    Match pending;   // the match found at pos by the look-ahead of the previous step
    bool havePending = false;
    while (pos < size) {
        Match m = havePending ? pending : finder.Find(pos);
        havePending = false;
        if (m.Gain <= 0) {
            finder.Insert(pos);
            literal(data[pos++]);
            continue;
        }
        // One step of lazy matching: a better match starting at the next byte wins.
        finder.Insert(pos);
        if (m.Length < static_cast<size_t>(options.NiceLength) && pos + 1 < size) {
            Match next = finder.Find(pos + 1);
            if (next.Gain > m.Gain) {
                literal(data[pos++]);
                pending = next;
                havePending = true;
                continue;
            }
        }
        PutMatch(out, escape, m.Length, m.Distance);
        for (size_t i = 1; i < m.Length; i++) finder.Insert(pos + i);
        pos += m.Length;
    }
    WriteLe32(out.data(), static_cast<uint32_t>(size));
    if (out.size() > 0xFFFFFFFFu) return std::vector<uint8_t>();
    WriteLe32(out.data() + 4, static_cast<uint32_t>(out.size()));
    out[8] = escape;
    return out;
}

bool HuffmanEncode(const uint8_t *data, size_t size, std::vector<uint8_t> *out) {
    uint64_t counts[256] = {};
    for (size_t i = 0; i < size; i++) counts[data[i]]++;
    uint64_t most = 0;
    for (uint64_t c : counts) most = c > most ? c : most;
    // Weights are 16 bits: counts are scaled to the largest, and a present byte keeps at least 1.
    uint16_t weights[256];
    for (int v = 0; v < 256; v++) {
        uint64_t w = counts[v];
        if (most > 0xFFFF) w = counts[v] == 0 ? 0 : (counts[v] * 0xFFFF) / most;
        if (counts[v] != 0 && w == 0) w = 1;
        weights[v] = static_cast<uint16_t>(w);
    }
    return HuffmanEncodeWithWeights(data, size, weights, out);
}

bool HuffmanEncodeWithWeights(const uint8_t *data, size_t size, const uint16_t weights[256], std::vector<uint8_t> *out) {
    out->clear();
    if ((static_cast<uint64_t>(size) >> 31 >> 1) != 0) return false;   // 4 GiB or more
    uint64_t counts[256] = {};
    for (size_t i = 0; i < size; i++) counts[data[i]]++;
    HuffmanTree tree;
    BuildHuffmanTree(weights, &tree);
    // Codes: the bit below the root is bit 0.
    uint64_t codes[256];
    int lengths[256];
    uint64_t codedBits = 0;
    for (int v = 0; v < 256; v++) {
        uint64_t code = 0;
        int length = 0;
        for (unsigned node = static_cast<unsigned>(v); node != 510; node = tree.Parent[node]) {
            const unsigned parent = tree.Parent[node];
            const unsigned bit = tree.Child[parent - 256][1] == node ? 1 : 0;
            if (length < 64) code = code << 1 | bit;
            length++;
        }
        if (counts[v] != 0 && length > 64) return false;
        codes[v] = code;
        lengths[v] = length;
        codedBits += counts[v] * static_cast<uint64_t>(length);
    }
    MsbWriter header{out};
    PutSize(header, size);
    PutSize(header, (codedBits + 7) / 8);
    for (int v = 0; v < 256; v++) {
        // The first weight is stored as it is, the others as a signed step from the previous one.
        uint32_t magnitude = weights[v];
        uint32_t sign = 0;
        if (v > 0) {
            const int diff = static_cast<int>(weights[v]) - static_cast<int>(weights[v - 1]);
            sign = diff < 0 ? 1 : 0;
            magnitude = static_cast<uint32_t>(diff < 0 ? -diff : diff);
        }
        uint32_t k = 0;
        while (magnitude >> (2 * k + 2) != 0) k++;
        header.Put(k, 3);
        header.Put(sign, 1);
        header.Put(magnitude, static_cast<int>(2 * k + 2));
    }
    // Coded data, least significant bit first, from the next whole byte.
    const size_t start = out->size();
    out->resize(start + static_cast<size_t>((codedBits + 7) / 8) + 8);
    uint8_t *op = out->data() + start;
    uint64_t buffer = 0;
    unsigned count = 0;
    for (size_t i = 0; i < size; i++) {
        const uint8_t b = data[i];
        uint64_t code = codes[b];
        int length = lengths[b];
        while (length > 0) {
            const int piece = length > 32 ? 32 : length;
            buffer |= (code & ((uint64_t(1) << piece) - 1)) << count;
            count += static_cast<unsigned>(piece);
            code >>= piece;
            length -= piece;
            if (count >= 32) {
                const uint32_t word = static_cast<uint32_t>(buffer);
                memcpy(op, &word, 4);
                op += 4;
                buffer >>= 32;
                count -= 32;
            }
        }
    }
    while (count > 0) {
        *op++ = static_cast<uint8_t>(buffer);
        buffer >>= 8;
        count = count > 8 ? count - 8 : 0;
    }
    out->resize(static_cast<size_t>(op - out->data()));
    return true;
}

std::string EncodeTextPackedImage(const uint8_t *data, size_t size) {
    std::string text;
    const uint32_t n = static_cast<uint32_t>(size);
    // The count: its 4 little-endian bytes as 32 bits, most significant first, padded to 35.
    uint64_t bits = (static_cast<uint64_t>(n & 0xFF) << 24 | static_cast<uint64_t>(n >> 8 & 0xFF) << 16 |
                     static_cast<uint64_t>(n >> 16 & 0xFF) << 8 | static_cast<uint64_t>(n >> 24))
                    << 3;
    for (int i = 4; i >= 0; i--) text.push_back(TextPackAlphabet[(bits >> (7 * i)) & 127]);
    for (size_t done = 0; done < size; done += 7) {
        const size_t groupBytes = size - done < 7 ? size - done : 7;
        uint64_t group = 0;
        for (size_t i = 0; i < 7; i++) group = group << 8 | (i < groupBytes ? data[done + i] : 0);
        const size_t chars = (groupBytes * 8 + 6) / 7;
        for (size_t i = 0; i < chars; i++) text.push_back(TextPackAlphabet[(group >> (49 - 7 * i)) & 127]);
    }
    return text;
}

std::string CppStringDefinition(const std::string &name, const std::string &text) {
    std::string out = "extern const char " + name + "[];\nconst char " + name + "[] =\n";
    for (size_t i = 0; i < text.size(); i += 96) {
        out += "    \"";
        for (size_t j = i; j < text.size() && j < i + 96; j++) {
            const unsigned char c = static_cast<unsigned char>(text[j]);
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                char escape[8];
                snprintf(escape, sizeof(escape), "\\%03o", c);
                out += escape;
            }
        }
        out += "\"\n";
    }
    if (text.empty()) out += "    \"\"\n";
    out += "    ;\n";
    return out;
}

} // namespace MvArc
