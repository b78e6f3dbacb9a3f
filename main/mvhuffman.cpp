// The Huffman decoder of the archive format and the tree both sides rebuild from 256 weights.
// The header is read most significant bit first; the coded data least significant bit first.
#include "mvarchiveformat.h"

#include <string.h>

namespace Morva {

void BuildHuffmanTree(const uint16_t weights[256], HuffmanTree *tree) {
    // The parentless nodes in index order; a new node has the highest index so far and goes last.
    uint16_t active[256];
    int activeCount = 256;
    for (int i = 0; i < 256; i++) {
        tree->Weight[i] = weights[i];
        active[i] = static_cast<uint16_t>(i);
    }
    for (int i = 0; i < 511; i++) tree->Parent[i] = 0xFFFF;
    for (int node = 256; node < 511; node++) {
        // Smallest and second smallest; among equal weights the first found wins.
        int first = -1, second = -1;
        for (int a = 0; a < activeCount; a++) {
            const uint64_t w = tree->Weight[active[a]];
            if (first < 0 || w < tree->Weight[active[first]]) {
                second = first;
                first = a;
            } else if (second < 0 || w < tree->Weight[active[second]]) {
                second = a;
            }
        }
        const uint16_t child0 = active[first], child1 = active[second];
        tree->Weight[node] = tree->Weight[child0] + tree->Weight[child1];
        tree->Child[node - 256][0] = child0;
        tree->Child[node - 256][1] = child1;
        tree->Parent[child0] = static_cast<uint16_t>(node);
        tree->Parent[child1] = static_cast<uint16_t>(node);
        // Drop both (keeping the order) and append the new node.
        int out = 0;
        for (int a = 0; a < activeCount; a++)
            if (a != first && a != second) active[out++] = active[a];
        active[out++] = static_cast<uint16_t>(node);
        activeCount = out;
    }
}

namespace {

// Header bits, most significant first, with a bound on the source.
struct HeaderReader {
    const uint8_t *Src;
    uint64_t Bits;     // bits available
    uint64_t Pos;
    bool Read(int count, uint64_t *value) {
        if (static_cast<uint64_t>(count) > Bits - Pos) return false;
        uint64_t v = 0;
        for (int i = 0; i < count; i++, Pos++) v = v << 1 | ((Src[Pos >> 3] >> (7 - (Pos & 7))) & 1);
        *value = v;
        return true;
    }
};

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool WordLoads = true;
#else
constexpr bool WordLoads = false;
#endif

// Coded bits, least significant first, in a 64-bit buffer.
struct CodeReader {
    const uint8_t *Ip;
    const uint8_t *End;
    uint64_t Buffer;
    unsigned Count;
    void Refill() {
        if (WordLoads && End - Ip >= 8) {
            // Bits above Count repeat the bytes at Ip, so loading them twice is harmless.
            uint64_t word;
            memcpy(&word, Ip, 8);
            Buffer |= word << Count;
            Ip += (63 - Count) >> 3;
            Count |= 56;
            return;
        }
        while (Count <= 56 && Ip < End) {
            Buffer |= static_cast<uint64_t>(*Ip++) << Count;
            Count += 8;
        }
    }
    // One bit; false when the stream has ended.
    bool Bit(unsigned *bit) {
        if (Count == 0) {
            Refill();
            if (Count == 0) return false;
        }
        *bit = static_cast<unsigned>(Buffer & 1);
        Buffer >>= 1;
        Count--;
        return true;
    }
};

} // namespace

int64_t HuffmanDecode(const uint8_t *src, size_t srcSize, uint8_t *dest, size_t destCapacity) {
    if (src == nullptr) return -1;
    HeaderReader header = {src, static_cast<uint64_t>(srcSize) * 8, 0};
    uint64_t n, size, m, coded;
    if (!header.Read(6, &n) || !header.Read(static_cast<int>(n) + 1, &size)) return -1;
    if (!header.Read(6, &m) || !header.Read(static_cast<int>(m) + 1, &coded)) return -1;
    // The decoders work on sizes that fit in 32 bits.
    if (size > 0xFFFFFFFFu) return -1;
    if (dest == nullptr) return static_cast<int64_t>(size);
    if (size > destCapacity) return -1;

    uint16_t weights[256];
    for (int v = 0; v < 256; v++) {
        uint64_t k, sign, d;
        if (!header.Read(3, &k) || !header.Read(1, &sign) || !header.Read(static_cast<int>(2 * k + 2), &d)) return -1;
        if (v == 0) {
            weights[0] = static_cast<uint16_t>(d);
        } else {
            weights[v] = static_cast<uint16_t>(sign ? weights[v - 1] - d : weights[v - 1] + d);
        }
    }
    if (size == 0) return 0;

    HuffmanTree tree;
    BuildHuffmanTree(weights, &tree);
    // Table of the next 9 bits: the node reached after at most 9 branches and the bits taken.
    uint16_t table[512];
    for (unsigned index = 0; index < 512; index++) {
        unsigned node = 510, bits = 0;
        while (node >= 256 && bits < 9) node = tree.Child[node - 256][(index >> bits++) & 1];
        table[index] = static_cast<uint16_t>(node | bits << 9);
    }

    CodeReader in = {src + (header.Pos + 7) / 8, src + srcSize, 0, 0};
    uint8_t *op = dest;
    uint8_t *const opEnd = dest + size;
    for (;;) {
        in.Refill();
        if (in.Count < 9) break;
        while (in.Count >= 9 && op < opEnd) {
            const unsigned entry = table[in.Buffer & 511];
            unsigned node = entry & 511;
            const unsigned bits = entry >> 9;
            in.Buffer >>= bits;
            in.Count -= bits;
            // Codes longer than 9 bits go on bit by bit.
            while (node >= 256) {
                unsigned bit;
                if (!in.Bit(&bit)) return -1;
                node = tree.Child[node - 256][bit];
            }
            *op++ = static_cast<uint8_t>(node);
        }
        if (op >= opEnd) return static_cast<int64_t>(size);
    }
    // The last few bits: from the root, one bit at a time.
    while (op < opEnd) {
        unsigned node = 510;
        while (node >= 256) {
            unsigned bit;
            if (!in.Bit(&bit)) return -1;
            node = tree.Child[node - 256][bit];
        }
        *op++ = static_cast<uint8_t>(node);
    }
    return static_cast<int64_t>(size);
}

} // namespace Morva
