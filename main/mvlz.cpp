// The LZ decoder of the archive format. A stream is a 9-byte header (decoded size, stream size,
// escape byte E) and tokens: a byte other than E is a literal, E E is a literal E, and E c starts a
// match whose length and distance sizes are packed into c.
#include "mvarchiveformat.h"

#include <string.h>

namespace Morva {

namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool WordScan = true;
#else
constexpr bool WordScan = false;
#endif

inline uint64_t Load64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// Copies at least `length` bytes in whole blocks of Block bytes; the source must lie at least one
// block behind.
template <size_t Block>
inline void CopyBlocks(uint8_t *op, const uint8_t *from, size_t length) {
    uint8_t *end = op + length;
    do {
        memcpy(op, from, Block);
        op += Block;
        from += Block;
    } while (op < end);
}

// Copies a match of `length` bytes from `distance` bytes back; room for 16 bytes past the match end
// lets the long-distance case copy in whole blocks.
inline void CopyMatch(uint8_t *op, size_t distance, size_t length, size_t room) {
    const uint8_t *from = op - distance;
    if (distance >= 16 && room >= length + 16) {
        CopyBlocks<16>(op, from, length);
    } else if (distance >= 8 && room >= length + 8) {
        CopyBlocks<8>(op, from, length);
    } else if (distance == 1) {
        memset(op, op[-1], length);
    } else {
        // Short distances repeat the last `distance` bytes.
        for (size_t i = 0; i < length; i++) op[i] = from[i];
    }
}

} // namespace

int64_t LzDecode(const uint8_t *src, size_t srcSize, uint8_t *dest, size_t destCapacity) {
    if (src == nullptr || srcSize < static_cast<size_t>(LzHeaderBytes)) return -1;
    const uint32_t size = ReadLe32(src);
    const uint32_t streamSize = ReadLe32(src + 4);
    if (streamSize < static_cast<uint32_t>(LzHeaderBytes) || streamSize > srcSize) return -1;
    if (dest == nullptr) return size;
    if (size > destCapacity) return -1;

    const uint8_t escape = src[8];
    const uint8_t *ip = src + LzHeaderBytes;
    const uint8_t *const ipEnd = src + streamSize;
    uint8_t *op = dest;
    uint8_t *const opEnd = dest + size;
    const uint64_t escapes = 0x0101010101010101ull * escape;

    for (;;) {
        // Literal runs: eight bytes at a time until the word holds an escape byte.
        if (WordScan) {
            while (ipEnd - ip >= 8 && opEnd - op >= 8) {
                const uint64_t word = Load64(ip);
                const uint64_t x = word ^ escapes;
                const uint64_t hit = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
                memcpy(op, &word, 8);
                if (hit == 0) {
                    ip += 8;
                    op += 8;
                    continue;
                }
                // The lowest flagged byte is the first escape; bytes above it may be false hits.
                const unsigned literals = static_cast<unsigned>(__builtin_ctzll(hit)) >> 3;
                ip += literals;
                op += literals;
                break;
            }
        }
        if (ip >= ipEnd) break;
        if (*ip != escape) {
            if (op >= opEnd) return -1;
            *op++ = *ip++;
            continue;
        }
        if (ipEnd - ip < 2) return -1;
        const unsigned c = ip[1];
        ip += 2;
        if (c == escape) {
            if (op >= opEnd) return -1;
            *op++ = escape;
            continue;
        }
        const unsigned code = c > escape ? c - 1 : c;
        size_t length = code >> 3;
        if (code & 4) {
            if (ip >= ipEnd) return -1;
            length |= static_cast<size_t>(*ip++) << 5;
        }
        length += LzMinMatch;
        const unsigned distanceBytes = (code & 3) + 1;
        if (distanceBytes == 4 || static_cast<size_t>(ipEnd - ip) < distanceBytes) return -1;
        size_t distance = ip[0];
        if (distanceBytes >= 2) distance |= static_cast<size_t>(ip[1]) << 8;
        if (distanceBytes == 3) distance |= static_cast<size_t>(ip[2]) << 16;
        distance += 1;
        ip += distanceBytes;
        // A match may reach neither before the start nor past the end of the output.
        if (distance > static_cast<size_t>(op - dest) || length > static_cast<size_t>(opEnd - op)) return -1;
        CopyMatch(op, distance, length, static_cast<size_t>(opEnd - op));
        op += length;
    }
    return op == opEnd ? static_cast<int64_t>(size) : -1;
}

int64_t LzCheckStream(const uint8_t *src, size_t srcSize) {
    if (src == nullptr || srcSize < static_cast<size_t>(LzHeaderBytes)) return -1;
    const uint32_t size = ReadLe32(src);
    const uint32_t streamSize = ReadLe32(src + 4);
    if (streamSize < static_cast<uint32_t>(LzHeaderBytes) || streamSize > srcSize) return -1;
    const uint8_t escape = src[8];
    const uint8_t *ip = src + LzHeaderBytes;
    const uint8_t *const ipEnd = src + streamSize;
    uint64_t produced = 0;
    while (ip < ipEnd) {
        // Literal runs up to the next escape byte.
        const void *next = memchr(ip, escape, static_cast<size_t>(ipEnd - ip));
        const uint8_t *at = next != nullptr ? static_cast<const uint8_t *>(next) : ipEnd;
        produced += static_cast<uint64_t>(at - ip);
        ip = at;
        if (ip >= ipEnd) break;
        if (ipEnd - ip < 2) return -1;
        const unsigned c = ip[1];
        ip += 2;
        if (c == escape) {
            produced++;
        } else {
            const unsigned code = c > escape ? c - 1 : c;
            uint64_t length = code >> 3;
            if (code & 4) {
                if (ip >= ipEnd) return -1;
                length |= static_cast<uint64_t>(*ip++) << 5;
            }
            const unsigned distanceBytes = (code & 3) + 1;
            if (distanceBytes == 4 || static_cast<size_t>(ipEnd - ip) < distanceBytes) return -1;
            uint64_t distance = ip[0];
            if (distanceBytes >= 2) distance |= static_cast<uint64_t>(ip[1]) << 8;
            if (distanceBytes == 3) distance |= static_cast<uint64_t>(ip[2]) << 16;
            ip += distanceBytes;
            if (distance + 1 > produced) return -1;
            produced += length + LzMinMatch;
        }
        if (produced > size) return -1;
    }
    return produced == size ? static_cast<int64_t>(size) : -1;
}

} // namespace Morva
