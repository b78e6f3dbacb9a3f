// The archive format: header, keys, scrambling, member layout, table lookups and names.
#include "mvarchiveformat.h"
#include "morva.h"

#include <string.h>

namespace Morva {

// Eight characters plus the terminator. ArchiveKeyBytes relies on this size, both for its buffer
// and for the length it hashes.
const char ArchiveDefaultKeyString[9] = "MORVAPAK";

// ---- Header ------------------------------------------------------------------------------------------

bool ParseArchiveHeader(const uint8_t *b, ArchiveHeader *h) {
    // Fields are read at fixed little-endian offsets, not by copying the struct, so padding and
    // host byte order play no part. The caller must supply the whole header, since all fields are
    // filled even when the result is false.
    h->Magic[0] = b[0];
    h->Magic[1] = b[1];
    h->Version = ReadLe16(b + 2);
    h->HeadSize = ReadLe32(b + 4);
    h->DataStart = ReadLe64(b + 8);
    h->HeadStart = ReadLe64(b + 16);
    h->FileTableOffset = ReadLe64(b + 24);
    h->DirTableOffset = ReadLe64(b + 32);
    h->CharCodeFormat = ReadLe32(b + 40);
    h->Flags = ReadLe32(b + 44);
    h->HuffmanKB = b[48];
    memcpy(h->Reserved, b + 49, sizeof(h->Reserved));
    // Only the magic and version are judged here. Sizes and offsets are still raw values from the
    // archive until CheckArchiveHeader has accepted them.
    return b[0] == 'M' && b[1] == 'V' && h->Version == ArchiveVersion;
}

// Mirror of ParseArchiveHeader: an offset changed in one must change in the other. Magic and
// version are written as given in h, without a check.
void WriteArchiveHeader(const ArchiveHeader &h, uint8_t *b) {
    b[0] = h.Magic[0];
    b[1] = h.Magic[1];
    WriteLe16(b + 2, h.Version);
    WriteLe32(b + 4, h.HeadSize);
    WriteLe64(b + 8, h.DataStart);
    WriteLe64(b + 16, h.HeadStart);
    WriteLe64(b + 24, h.FileTableOffset);
    WriteLe64(b + 32, h.DirTableOffset);
    WriteLe32(b + 40, h.CharCodeFormat);
    WriteLe32(b + 44, h.Flags);
    b[48] = h.HuffmanKB;
    memcpy(b + 49, h.Reserved, sizeof(h.Reserved));
}

int ArchiveCharCodeFormatInUse(uint32_t value) {
    switch (value) {
    case CharCodeFormat::ShiftJis: case CharCodeFormat::Gbk: case CharCodeFormat::Uhc: case CharCodeFormat::Big5:
    case CharCodeFormat::Utf16Le: case CharCodeFormat::Utf16Be: case CharCodeFormat::Windows1252:
    case CharCodeFormat::Latin9: case CharCodeFormat::Utf32Le: case CharCodeFormat::Utf32Be: case CharCodeFormat::Utf8:
        return static_cast<int>(value);
    default:
        // A value outside the list is read as Shift-JIS instead of being refused, so callers get a
        // usable format for any header.
        return CharCodeFormat::ShiftJis;
    }
}

// ---- CRC-32 and keys ------------------------------------------------------------------------------

namespace {

struct CrcTableData {
    uint32_t Values[256];
};

constexpr CrcTableData MakeCrcTable() {
    CrcTableData table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        // Reflected CRC-32: the bit shifted out at the low end decides whether the polynomial is
        // mixed in. For i = 128, seven plain shifts leave 1, and the eighth step gives 0xEDB88320.
        for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table.Values[i] = c;
    }
    return table;
}

// Built at compile time: threads that read archives at once never see it half made.
constexpr CrcTableData CrcTableBuilt = MakeCrcTable();
constexpr const uint32_t (&CrcTable)[256] = CrcTableBuilt.Values;

// CRC-32 over every second byte of data starting at `first`.
uint32_t CrcOfStride(const uint8_t *data, size_t length, size_t first) {
    uint32_t c = 0xFFFFFFFFu;
    // With 5 bytes, `first` 0 takes indices 0, 2 and 4, and `first` 1 takes 1 and 3. If `first` is
    // not below length, nothing is read and the result is 0.
    for (size_t i = first; i < length; i += 2) c = CrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace

// The first XOR undoes the final XOR of an earlier call, so a CRC can be carried on: passing the
// result for block A as `crc` with block B gives the CRC of A followed by B. Start with 0.
uint32_t Crc32(const uint8_t *data, size_t length, uint32_t crc) {
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < length; i++) c = CrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Makes the 7-byte key from two CRCs: four bytes from the CRC of the even-indexed bytes and the
// low three from that of the odd-indexed ones. The top byte of the second CRC is dropped.
void ArchiveKeyBytes(const uint8_t *data, size_t length, uint8_t key[ArchiveKeyBytesCount]) {
    // Length 0 means a zero-terminated string, so data must then really end in a zero byte.
    if (length == 0) length = strlen(reinterpret_cast<const char *>(data));
    // Room enough: at most 3 key bytes and the 9 bytes of the default string with its terminator
    // are copied in.
    uint8_t extended[4 + sizeof(ArchiveDefaultKeyString)];
    if (length < 4) {
        // The short key up to its first zero byte, then the default key string.
        size_t n = 0;
        while (n < length && data[n] != 0) n++;
        memcpy(extended, data, n);
        memcpy(extended + n, ArchiveDefaultKeyString, sizeof(ArchiveDefaultKeyString));
        data = extended;
        // The terminator is copied but not hashed. The key "AB" gives n = 2 and length 10, so
        // "ABMORVAPAK" is hashed. Input of 4 bytes or more skips this branch and is hashed whole,
        // zero bytes included.
        length = n + sizeof(ArchiveDefaultKeyString) - 1;
    }
    const uint32_t c1 = CrcOfStride(data, length, 0);
    const uint32_t c2 = CrcOfStride(data, length, 1);
    WriteLe32(key, c1);
    key[4] = static_cast<uint8_t>(c2);
    key[5] = static_cast<uint8_t>(c2 >> 8);
    key[6] = static_cast<uint8_t>(c2 >> 16);
}

// A plain XOR with the repeated key, so a second call with the same position and key restores the
// bytes. `position` is the place of bytes[0] in the key's cycle, which lets a long range be
// handled in pieces.
void ScrambleBytes(uint8_t *bytes, size_t count, uint64_t position, const uint8_t key[ArchiveKeyBytesCount]) {
    // Position 16 gives phase 2, so the first byte is XORed with key[2].
    const unsigned phase = static_cast<unsigned>(position % ArchiveKeyBytesCount);
    // 56 bytes (7 x 8) repeat the key exactly, so whole blocks go as seven 64-bit XORs.
    uint8_t pattern[56];
    for (unsigned i = 0; i < 56; i++) pattern[i] = key[(phase + i) % ArchiveKeyBytesCount];
    uint64_t words[7];
    // The pattern and the data are loaded into words the same way, so host byte order cancels out,
    // and memcpy lets `bytes` have any alignment.
    memcpy(words, pattern, sizeof(words));
    size_t i = 0;
    for (; i + 56 <= count; i += 56) {
        uint64_t block[7];
        memcpy(block, bytes + i, 56);
        for (int w = 0; w < 7; w++) block[w] ^= words[w];
        memcpy(bytes + i, block, 56);
    }
    // Here i is a multiple of 56, where the pattern starts again, so the last 0 to 55 bytes use it
    // from index 0.
    for (size_t j = 0; i < count; i++, j++) bytes[i] ^= pattern[j];
}

// ---- Members ----------------------------------------------------------------------------------------

bool ArchiveMemberIsPacked(const ArchiveFileEntry &e) {
    // ArchiveAllOnes in a size field means that stage was not used. A size of 0 still counts as
    // packed.
    return e.LzSize != ArchiveAllOnes || e.HuffmanSize != ArchiveAllOnes;
}

// How many bytes of a run went through the Huffman coder: all of a short run, otherwise only K at
// each end. With huffmanKB 10, K is 10240: a run of 20000 is coded whole, and of 50000 only 20480
// bytes are.
uint64_t ArchiveHuffmanCodedBytes(uint64_t run, int huffmanKB) {
    const uint64_t k = static_cast<uint64_t>(huffmanKB) * 1024;
    return huffmanKB == ArchiveHuffmanWhole || run <= 2 * k ? run : 2 * k;
}

// Packing is LZ first, then Huffman over the LZ stream, so the run is the LZ size when there is
// one. A partly coded run is stored as its Huffman bytes followed by the raw middle. For run
// 50000, huffmanKB 10 and HuffmanSize 15000, that is 15000 + 29520 = 44520.
uint64_t ArchiveMemberStoredSize(const ArchiveFileEntry &e, int huffmanKB) {
    const uint64_t run = e.LzSize != ArchiveAllOnes ? e.LzSize : e.DataSize;
    if (e.HuffmanSize == ArchiveAllOnes) return run;
    const uint64_t coded = ArchiveHuffmanCodedBytes(run, huffmanKB);
    if (coded == run) return e.HuffmanSize;
    const uint64_t middle = run - coded;
    // A sum that would overflow is reported as ArchiveAllOnes, which the callers must treat as a
    // broken entry and not as a size.
    if (e.HuffmanSize > ArchiveAllOnes - middle) return ArchiveAllOnes;
    return e.HuffmanSize + middle;
}

// Scratch space is needed only when both stages were used: the LZ stream has to be rebuilt there
// before it can be expanded.
uint64_t ArchiveMemberScratchSize(const ArchiveFileEntry &e) {
    return e.LzSize != ArchiveAllOnes && e.HuffmanSize != ArchiveAllOnes ? e.LzSize : 0;
}

namespace {

// Rebuilds a Huffman-coded run of `run` bytes into dest.
bool DecodeHuffmanRun(const uint8_t *stored, uint64_t storedSize, uint64_t huffmanSize, uint64_t run, int huffmanKB,
                      uint8_t *dest) {
    // Must come before the subtraction below, which would wrap if the Huffman part were larger
    // than the stored data.
    if (huffmanSize > storedSize) return false;
    // Head and tail: the coded 2K bytes are the first K and the last K bytes; the middle follows raw.
    const uint64_t coded = ArchiveHuffmanCodedBytes(run, huffmanKB);
    const uint64_t middle = run - coded;
    if (storedSize - huffmanSize < middle) return false;
    // Head and tail come out back to back at the start of dest. Any count other than the expected
    // one is a failure.
    if (HuffmanDecode(stored, static_cast<size_t>(huffmanSize), dest, static_cast<size_t>(coded)) != static_cast<int64_t>(coded))
        return false;
    if (coded == run) return true;
    const uint64_t k = coded / 2;
    // The tail has to leave before the middle is copied over it, and memmove is needed because the
    // two places overlap when the middle is shorter than K. For run 50000 and K 10240, bytes
    // 10240..20479 move to 39760..49999, then 29520 raw bytes fill 10240..39759.
    memmove(dest + run - k, dest + k, static_cast<size_t>(k));
    memcpy(dest + k, stored + huffmanSize, static_cast<size_t>(middle));
    return true;
}

// An LZ stream must announce the size it is expected to give and its own size; one that claims to
// expand more than LzCheckedExpansion times is walked whole first, so a buffer of that size is made
// only for a stream that really fills it.
constexpr uint64_t LzCheckedExpansion = 8;

bool LzStreamAnnounces(const uint8_t *stream, uint64_t bytes, uint64_t contentSize) {
    // The length test comes first, so that the two 32-bit header fields are read only when the
    // stream is long enough to hold them.
    if (bytes < static_cast<uint64_t>(LzHeaderBytes) || ReadLe32(stream) != contentSize) return false;
    const uint64_t streamSize = ReadLe32(stream + 4);
    // The announced stream size may be smaller than the bytes at hand, but not larger.
    if (streamSize > bytes) return false;
    // A stream of 1000 bytes that announces 8000 passes on its header alone. One that announces
    // 8001 must be walked, and the walk must arrive at exactly that size.
    return contentSize <= streamSize * LzCheckedExpansion ||
           LzCheckStream(stream, static_cast<size_t>(streamSize)) == static_cast<int64_t>(contentSize);
}

} // namespace

// Judges a member before its content buffer is made. If both stages were used, it also leaves the
// rebuilt LZ stream in scratch, where DecodeArchiveMember expects it, so scratch must stay
// untouched between the two calls.
bool PrepareArchiveMember(const uint8_t *stored, uint64_t storedSize, const ArchiveFileEntry &e, int huffmanKB,
                          uint8_t *scratch) {
    // The decoders work on sizes that fit in 32 bits.
    if (e.DataSize > 0xFFFFFFFFu) return false;
    const bool lz = e.LzSize != ArchiveAllOnes;
    const bool huffman = e.HuffmanSize != ArchiveAllOnes;
    if (lz && e.LzSize > 0xFFFFFFFFu) return false;
    if (huffman && e.HuffmanSize > 0xFFFFFFFFu) return false;
    const uint64_t need = ArchiveMemberStoredSize(e, huffmanKB);
    // Tests both the overflow mark and the real bound. ArchiveAllOnes must not reach the decoders
    // as a length.
    if (need == ArchiveAllOnes || need > storedSize) return false;
    if (!lz && !huffman) return true;
    if (huffman) {
        const uint64_t run = lz ? e.LzSize : e.DataSize;
        // Called without a destination to learn the decoded size, which must match the coded part
        // of the run before anything is written to scratch.
        if (e.HuffmanSize > storedSize ||
            HuffmanDecode(stored, static_cast<size_t>(e.HuffmanSize), nullptr, 0) !=
                static_cast<int64_t>(ArchiveHuffmanCodedBytes(run, huffmanKB)))
            return false;
        // Without an LZ stage there is no inner header to compare, so the decoded size settles it.
        if (!lz) return true;
        // scratch must hold LzSize bytes, the amount ArchiveMemberScratchSize returns.
        if (scratch == nullptr || !DecodeHuffmanRun(stored, storedSize, e.HuffmanSize, e.LzSize, huffmanKB, scratch))
            return false;
        return LzStreamAnnounces(scratch, e.LzSize, e.DataSize);
    }
    return LzStreamAnnounces(stored, e.LzSize, e.DataSize);
}

// content needs room for DataSize bytes. With both stages, this only runs the LZ step, reading
// scratch as PrepareArchiveMember filled it. On false, content may be partly written.
bool DecodeArchiveMember(const uint8_t *stored, uint64_t storedSize, const ArchiveFileEntry &e, int huffmanKB,
                         uint8_t *content, uint8_t *scratch) {
    const uint64_t need = ArchiveMemberStoredSize(e, huffmanKB);
    if (e.DataSize > 0xFFFFFFFFu || need == ArchiveAllOnes || need > storedSize) return false;
    const bool lz = e.LzSize != ArchiveAllOnes;
    const bool huffman = e.HuffmanSize != ArchiveAllOnes;
    const size_t size = static_cast<size_t>(e.DataSize);
    if (!lz && !huffman) {
        // An empty member may come with null pointers, which memcpy must not be given even for a
        // count of 0.
        if (size != 0) memcpy(content, stored, size);
        return true;
    }
    // With Huffman alone, the run is the content itself, so it is rebuilt straight into place
    // without scratch.
    if (!lz) return DecodeHuffmanRun(stored, storedSize, e.HuffmanSize, e.DataSize, huffmanKB, content);
    if (e.LzSize > 0xFFFFFFFFu || (huffman && scratch == nullptr)) return false;
    const uint8_t *lzStream = huffman ? scratch : stored;
    return LzDecode(lzStream, static_cast<size_t>(e.LzSize), content, size) == static_cast<int64_t>(size);
}

// A token of at least 4 stored bytes makes at most 8195 bytes; a Huffman code has at least 1 bit.
constexpr uint64_t LzMaxExpansion = 2052;
constexpr uint64_t HuffmanMaxExpansion = 8;

// Checks an entry by its fields alone, without reading member data: the stored range must lie
// inside the archive, and the claimed sizes must be within what the packers can reach. This keeps
// a tiny member from asking for a huge buffer.
bool CheckArchiveMember(const ArchiveFileEntry &e, int huffmanKB, uint64_t dataStart, uint64_t archiveSize) {
    const uint64_t stored = ArchiveMemberStoredSize(e, huffmanKB);
    if (stored == ArchiveAllOnes || dataStart > archiveSize) return false;
    const uint64_t room = archiveSize - dataStart;
    // DataOffset counts from dataStart. Comparing with what is left avoids a sum that could wrap:
    // with room 900 and offset 800, 100 stored bytes fit and 101 do not.
    if (e.DataOffset > room || room - e.DataOffset < stored) return false;
    // A raw member is already bounded by the archive itself, so the 32-bit limit is not applied
    // here. PrepareArchiveMember and DecodeArchiveMember do apply it.
    if (!ArchiveMemberIsPacked(e)) return true;
    if (e.DataSize > 0xFFFFFFFFu) return false;
    uint64_t run = e.DataSize;
    if (e.LzSize != ArchiveAllOnes) {
        // The 32-bit limit also keeps the product on the next line from overflowing.
        if (e.LzSize > 0xFFFFFFFFu || e.LzSize < static_cast<uint64_t>(LzHeaderBytes)) return false;
        // 8195 bytes from 4 is a little under 2049 to 1, so the factor 2052 errs on the generous
        // side. An LZ stream of 100 bytes may claim up to 205200.
        if (e.DataSize > e.LzSize * LzMaxExpansion) return false;
        run = e.LzSize;
    }
    if (e.HuffmanSize != ArchiveAllOnes) {
        if (e.HuffmanSize > 0xFFFFFFFFu) return false;
        // One bit per byte at best: 1000 Huffman bytes can stand for at most 8000. The run
        // compared is the LZ stream when there is one, otherwise the content.
        if (ArchiveHuffmanCodedBytes(run, huffmanKB) > e.HuffmanSize * HuffmanMaxExpansion) return false;
    }
    return true;
}

// ---- Table block -------------------------------------------------------------------------------------

bool CheckArchiveHeader(const ArchiveHeader &h, uint64_t archiveSize) {
    // The block must at least have room for the root directory's record.
    if (h.HeadSize < static_cast<uint32_t>(ArchiveDirEntryBytes)) return false;
    if (h.FileTableOffset > h.HeadSize || h.DirTableOffset > h.HeadSize) return false;
    if (h.DataStart > archiveSize || h.HeadStart > archiveSize) return false;
    // A raw block has a known size and must fit whole. For a packed one the header gives only the
    // unpacked size, so all that can be asked here is that something follows HeadStart.
    if (h.Flags & ArchiveFlagHeadRaw) return archiveSize - h.HeadStart >= h.HeadSize;
    return archiveSize - h.HeadStart > 0;
}

// A packed table block runs from HeadStart to the end of the archive. CheckArchiveHeader must have
// passed first, or the subtraction may wrap.
uint64_t ArchiveTableStoredSize(const ArchiveHeader &h, uint64_t archiveSize) {
    if (h.Flags & ArchiveFlagHeadRaw) return h.HeadSize;
    return archiveSize - h.HeadStart;
}

// Returns the size of the LZ stream inside the Huffman layer, 0 for a raw block that needs no
// scratch, or -1 for a broken one. Call it before PrepareArchiveTableBlock, which wants exactly
// this size.
int64_t ArchiveTableScratchSize(const ArchiveHeader &h, const uint8_t *stored, size_t storedSize) {
    if (h.Flags & ArchiveFlagHeadRaw) return 0;
    const int64_t lzSize = HuffmanDecode(stored, storedSize, nullptr, 0);
    if (lzSize < LzHeaderBytes) return -1;
    const uint64_t size = static_cast<uint64_t>(lzSize);
    if (size > static_cast<uint64_t>(storedSize) * HuffmanMaxExpansion) return -1;
    // Ties HeadSize to the bytes really stored, so that the caller does not allocate a block the
    // stream could not fill.
    if (h.HeadSize > size * LzMaxExpansion) return -1;
    return lzSize;
}

// Undoes the Huffman layer into scratch and checks the LZ header there. DecodeArchiveTableBlock
// then does the LZ step from the same scratch.
bool PrepareArchiveTableBlock(const ArchiveHeader &h, const uint8_t *stored, size_t storedSize, uint8_t *scratch,
                              size_t scratchSize) {
    if (h.Flags & ArchiveFlagHeadRaw) return storedSize >= h.HeadSize;
    if (HuffmanDecode(stored, storedSize, scratch, scratchSize) != static_cast<int64_t>(scratchSize)) return false;
    return LzStreamAnnounces(scratch, scratchSize, h.HeadSize);
}

// For a packed table, `stored` is not read again: the LZ stream comes from scratch, so
// PrepareArchiveTableBlock must have succeeded first. block must hold HeadSize bytes.
bool DecodeArchiveTableBlock(const ArchiveHeader &h, const uint8_t *stored, size_t storedSize, uint8_t *scratch,
                             size_t scratchSize, uint8_t *block) {
    if (h.Flags & ArchiveFlagHeadRaw) {
        if (storedSize < h.HeadSize) return false;
        memcpy(block, stored, h.HeadSize);
        return true;
    }
    return LzDecode(scratch, scratchSize, block, h.HeadSize) == static_cast<int64_t>(h.HeadSize);
}

namespace {

// The `bytes`-byte record at `offset` in the part of the block from `tableOffset` on, or null when
// it does not lie inside the block.
const uint8_t *RecordAt(const ArchiveTable &t, uint64_t tableOffset, uint64_t offset, uint64_t bytes) {
    // Each bound is tested before it is subtracted, so a huge offset cannot wrap round into the
    // block. With 100 bytes of room, a 72-byte record fits at offset 28 but not at 29.
    if (tableOffset > t.Size) return nullptr;
    const uint64_t room = t.Size - tableOffset;
    if (offset > room || room - offset < bytes) return nullptr;
    return t.Block + tableOffset + offset;
}

} // namespace

bool GetArchiveFileEntry(const ArchiveTable &t, uint64_t offset, ArchiveFileEntry *e) {
    const uint8_t *p = RecordAt(t, t.FileTableOffset, offset, ArchiveFileEntryBytes);
    if (p == nullptr) return false;
    // The loop fills nine consecutive 64-bit fields starting at NameOffset, so the struct must
    // keep them in the record's order, without gaps. Reordering the struct would silently mix up
    // the values.
    uint64_t *fields = &e->NameOffset;
    for (int i = 0; i < 9; i++) fields[i] = ReadLe64(p + 8 * i);
    return true;
}

bool GetArchiveDirEntry(const ArchiveTable &t, uint64_t offset, ArchiveDirEntry *d) {
    const uint8_t *p = RecordAt(t, t.DirTableOffset, offset, ArchiveDirEntryBytes);
    if (p == nullptr) return false;
    d->SelfEntryOffset = ReadLe64(p);
    d->ParentDirOffset = ReadLe64(p + 8);
    d->EntryCount = ReadLe64(p + 16);
    d->FirstEntryOffset = ReadLe64(p + 24);
    return true;
}

// A name record is a 4-byte head, the upper-case name, then the name as written, both UnitCount *
// 4 bytes long. Its offset counts from the start of the block. The view points into the block,
// which must outlive it.
bool GetArchiveName(const ArchiveTable &t, uint64_t offset, ArchiveNameView *n) {
    const uint8_t *p = RecordAt(t, 0, offset, 4);
    if (p == nullptr) return false;
    n->UnitCount = ReadLe16(p);
    n->NameCheckSum = ReadLe16(p + 2);
    // RecordAt has shown that 4 bytes fit, so the subtraction cannot wrap. With 3 units, the
    // upper-case name is at 4..15 and the other at 16..27, which needs 24 bytes after the head.
    if (t.Size - offset - 4 < static_cast<uint64_t>(n->UnitCount) * 8) return false;
    n->Upper = p + 4;
    n->Name = p + 4 + n->UnitCount * 4;
    return true;
}

// The byte sum modulo 65536. Zero padding adds nothing, so "AB" gives 65 + 66 = 131 at any
// padding.
uint16_t ArchiveNameCheckSum(const uint8_t *upper, uint32_t unitCount) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < unitCount * 4; i++) sum += upper[i];
    return static_cast<uint16_t>(sum);
}

namespace {

// A directory's entry range must lie inside the file table.
bool DirEntriesFit(const ArchiveTable &t, const ArchiveDirEntry &d) {
    if (t.FileTableOffset > t.Size) return false;
    const uint64_t room = t.Size - t.FileTableOffset;
    // Dividing the room instead of multiplying the count keeps the product below from overflowing.
    if (d.EntryCount > room / ArchiveFileEntryBytes) return false;
    const uint64_t bytes = d.EntryCount * ArchiveFileEntryBytes;
    return d.FirstEntryOffset <= room && room - d.FirstEntryOffset >= bytes;
}

// The subdirectory entry `entryOffset` (inside directory `dirOffset`) leads to, checked to link back.
bool ChildDir(const ArchiveTable &t, uint64_t dirOffset, uint64_t entryOffset, const ArchiveFileEntry &e,
              ArchiveDirEntry *child) {
    // For a directory entry, DataOffset is a place in the directory table. Both back links must
    // agree, because the tree walk uses them to find its way home. They also stop two entries from
    // sharing one directory.
    return GetArchiveDirEntry(t, e.DataOffset, child) && child->SelfEntryOffset == entryOffset &&
           child->ParentDirOffset == dirOffset && DirEntriesFit(t, *child);
}

// Walks the tree below the root without a stack: every child links back to its parent and its own
// entry, so each directory is entered once and the walk returns along the parent links. Calls
// onEntry(dirOffset, entryOffset, entry) for every entry, directories before they are entered;
// false from it or a broken link ends the walk with false.
template <typename OnEntry>
bool WalkArchiveTree(const ArchiveTable &t, ArchiveDirEntry dir, OnEntry onEntry) {
    uint64_t dirOffset = 0;
    uint64_t index = 0;
    // The number of directory records that could fit, plus one. It bounds how many directories are
    // entered, so that the walk ends whatever the links say.
    uint64_t budget = (t.Size - t.DirTableOffset) / ArchiveDirEntryBytes + 1;
    for (;;) {
        if (index < dir.EntryCount) {
            const uint64_t entryOffset = dir.FirstEntryOffset + index * ArchiveFileEntryBytes;
            ArchiveFileEntry e;
            if (!GetArchiveFileEntry(t, entryOffset, &e) || !onEntry(dirOffset, entryOffset, e)) return false;
            if (e.Attributes & ArchiveAttributeDirectory) {
                ArchiveDirEntry child;
                if (!ChildDir(t, dirOffset, entryOffset, e, &child) || budget-- == 0) return false;
                // Nothing about the parent is saved: its offset and the index within it can be
                // worked out again from the child's links.
                dirOffset = e.DataOffset;
                dir = child;
                index = 0;
                continue;
            }
            index++;
            continue;
        }
        if (dirOffset == 0) return true;
        // Has to be taken before dir is overwritten with the parent's record.
        const uint64_t self = dir.SelfEntryOffset;
        dirOffset = dir.ParentDirOffset;
        if (!GetArchiveDirEntry(t, dirOffset, &dir) || self < dir.FirstEntryOffset) return false;
        // Goes on with the entry after the one that led down. With 72-byte records, self 288 and
        // first entry 144, the child was index 2, so the walk resumes at 3.
        index = (self - dir.FirstEntryOffset) / ArchiveFileEntryBytes + 1;
    }
}

} // namespace

// Checks the whole tree from the root: links, entry ranges, and that each name lies inside the
// block. Name checksums and the members' data ranges are not looked at; CheckArchiveMember covers
// the latter.
bool ValidateArchiveTable(const ArchiveTable &t) {
    if (t.Block == nullptr || t.FileTableOffset > t.Size || t.DirTableOffset > t.Size) return false;
    ArchiveDirEntry root;
    if (!GetArchiveDirEntry(t, 0, &root) || root.ParentDirOffset != ArchiveAllOnes || !DirEntriesFit(t, root)) return false;
    return WalkArchiveTree(t, root, [&t](uint64_t, uint64_t, const ArchiveFileEntry &e) {
        ArchiveNameView name;
        return GetArchiveName(t, e.NameOffset, &name);
    });
}

// Calls visit for files only, with a subdirectory's files coming at the point where its entry
// stands. A broken link ends the walk without notice, after the files before it were visited, so
// run ValidateArchiveTable first.
void ForEachArchiveFile(const ArchiveTable &t,
                        void (*visit)(void *context, uint64_t dirOffset, uint64_t entryOffset, const ArchiveFileEntry &entry),
                        void *context) {
    // A table that fails the validation's walk is not walked further.
    ArchiveDirEntry root;
    if (!GetArchiveDirEntry(t, 0, &root)) return;
    WalkArchiveTree(t, root, [&](uint64_t dirOffset, uint64_t entryOffset, const ArchiveFileEntry &e) {
        if (!(e.Attributes & ArchiveAttributeDirectory)) visit(context, dirOffset, entryOffset, e);
        // The visitor has no way to stop the walk.
        return true;
    });
}

// ---- Names in the archive's character code ---------------------------------------------------------

int ArchiveCharUnitSize(int f) {
    // This is the size of the code unit, not of a character: Shift-JIS, GBK and UTF-8 count as 1
    // although their characters may take several bytes.
    switch (f) {
    case CharCodeFormat::Utf16Le: case CharCodeFormat::Utf16Be: return 2;
    case CharCodeFormat::Utf32Le: case CharCodeFormat::Utf32Be: return 4;
    default: return 1;
    }
}

namespace {

uint32_t UnitAt(int f, const uint8_t *p) {
    switch (f) {
    case CharCodeFormat::Utf16Le: return ReadLe16(p);
    case CharCodeFormat::Utf16Be: return static_cast<uint32_t>(p[0] << 8 | p[1]);
    case CharCodeFormat::Utf32Le: return ReadLe32(p);
    // The high bytes are widened to unsigned before shifting, since a shift by 24 on a promoted
    // int could reach the sign bit.
    case CharCodeFormat::Utf32Be: return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | p[2] << 8 | p[3];
    default: return p[0];
    }
}

// Takes the length from the high bits of the first byte only: 0xE3 gives 3. The old 5- and 6-byte
// forms are accepted, and the following bytes are not examined here.
int Utf8Length(uint8_t b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    if ((b & 0xFC) == 0xF8) return 5;
    if ((b & 0xFE) == 0xFC) return 6;
    return 1;   // a stray byte counts as one character
}

// Expects a value from ArchiveCharAscii, where -1 for a non-ASCII character matches no separator.
bool IsSeparator(int ascii, bool colonToo) { return ascii == '\\' || ascii == '/' || (colonToo && ascii == ':'); }

} // namespace

// Returns the byte length of the character at p, or 0 at the end of the string. All string loops
// here step by this result and stop on 0, so a non-zero result must be at least one unit.
int ArchiveCharBytes(int f, const uint8_t *p, size_t remaining) {
    const int unit = ArchiveCharUnitSize(f);
    if (remaining < static_cast<size_t>(unit) || UnitAt(f, p) == 0) return 0;
    int bytes = unit;
    switch (f) {
    case CharCodeFormat::ShiftJis:
        // 0xA0 to 0xDF are left out because the half-width katakana there take a single byte.
        if ((p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xFC)) bytes = 2;
        break;
    case CharCodeFormat::Gbk: case CharCodeFormat::Uhc: case CharCodeFormat::Big5:
        if (p[0] >= 0x80) bytes = 2;
        break;
    case CharCodeFormat::Utf8:
        bytes = Utf8Length(p[0]);
        break;
    case CharCodeFormat::Utf16Le: case CharCodeFormat::Utf16Be:
        // A high surrogate takes the next unit with it. Whether that is a low surrogate is not
        // checked.
        if (UnitAt(f, p) >= 0xD800 && UnitAt(f, p) <= 0xDBFF) bytes = 4;
        break;
    default:
        break;
    }
    // A character cut short by the end (or by a zero unit inside it) ends the string.
    if (remaining < static_cast<size_t>(bytes)) return 0;
    for (int i = unit; i < bytes; i += unit)
        if (UnitAt(f, p + i) == 0) return 0;
    return bytes;
}

// Gives the ASCII value only for a character of exactly one unit. The Shift-JIS character 0x83
// 0x5C has 2 bytes and gives -1, so its second byte is not mistaken for a backslash.
int ArchiveCharAscii(int f, const uint8_t *p, int bytes) {
    if (bytes != ArchiveCharUnitSize(f)) return -1;
    const uint32_t v = UnitAt(f, p);
    return v < 0x80 ? static_cast<int>(v) : -1;
}

// Writes one unit and returns its size, so d needs up to 4 bytes of room. No terminator is added.
int ArchiveWriteAscii(int f, int ascii, uint8_t *d) {
    const uint8_t c = static_cast<uint8_t>(ascii);
    switch (f) {
    case CharCodeFormat::Utf16Le: d[0] = c; d[1] = 0; return 2;
    case CharCodeFormat::Utf16Be: d[0] = 0; d[1] = c; return 2;
    case CharCodeFormat::Utf32Le: d[0] = c; d[1] = d[2] = d[3] = 0; return 4;
    case CharCodeFormat::Utf32Be: d[0] = d[1] = d[2] = 0; d[3] = c; return 4;
    default: d[0] = c; return 1;
    }
}

// Stops at a zero unit, at limit, or before a character that limit cuts in two. For Shift-JIS, 'A'
// followed by a lone 0x83 with limit 2 gives 1.
size_t ArchiveStringBytes(int f, const uint8_t *text, size_t limit) {
    size_t n = 0;
    for (;;) {
        const int bytes = ArchiveCharBytes(f, text + n, limit - n);
        if (bytes == 0) return n;
        n += static_cast<size_t>(bytes);
    }
}

// Turns one path component into the form stored names have, so the two can be compared byte by
// byte. Returns how many bytes of text were used, leaving the separator unread, or -1 if the name
// is too long for the key.
int BuildArchiveNameKey(int f, const uint8_t *text, size_t textBytes, ArchiveNameKey *key) {
    size_t taken = 0;
    size_t n = 0;
    for (;;) {
        const int bytes = ArchiveCharBytes(f, text + taken, textBytes - taken);
        if (bytes == 0) break;
        const int ascii = ArchiveCharAscii(f, text + taken, bytes);
        if (IsSeparator(ascii, false)) break;
        // The extra 1 keeps room for at least one zero byte after the name.
        if (n + static_cast<size_t>(bytes) + 1 > sizeof(key->Upper)) return -1;
        // Only ASCII letters are folded. The replacement has the same size as the original, so n
        // and taken advance alike.
        if (ascii >= 'a' && ascii <= 'z') {
            ArchiveWriteAscii(f, ascii - 'a' + 'A', key->Upper + n);
        } else {
            memcpy(key->Upper + n, text + taken, static_cast<size_t>(bytes));
        }
        n += static_cast<size_t>(bytes);
        taken += static_cast<size_t>(bytes);
    }
    // The count leaves at least one zero byte: 10 bytes take 3 units with 2 zeros, and 8 bytes
    // also take 3 units, with 4 zeros.
    key->UnitCount = static_cast<uint32_t>(n / 4 + 1);
    memset(key->Upper + n, 0, key->UnitCount * 4 - n);
    key->CheckSum = ArchiveNameCheckSum(key->Upper, key->UnitCount);
    return static_cast<int>(taken);
}

// The cheap tests come first, and equal unit counts also keep memcmp inside both names. Since both
// sides are upper-cased, ASCII case does not matter.
bool ArchiveNameMatches(const ArchiveNameView &name, const ArchiveNameKey &key) {
    return name.UnitCount == key.UnitCount && name.NameCheckSum == key.CheckSum &&
           memcmp(name.Upper, key.Upper, key.UnitCount * 4) == 0;
}

// Returns a byte offset, or -1 if there is no separator. It scans forward because in a multi-byte
// code a character's start cannot be told reliably from behind.
int64_t ArchiveLastSeparator(int f, const uint8_t *path, size_t pathBytes, bool colonToo) {
    int64_t last = -1;
    size_t i = 0;
    for (;;) {
        const int bytes = ArchiveCharBytes(f, path + i, pathBytes - i);
        if (bytes == 0) return last;
        if (IsSeparator(ArchiveCharAscii(f, path + i, bytes), colonToo)) last = static_cast<int64_t>(i);
        i += static_cast<size_t>(bytes);
    }
}

// ---- Directory walks -----------------------------------------------------------------------------------

namespace {

// Searches directory `dir` for an entry with the given name key that is (or is not) a directory.
bool FindInDir(const ArchiveTable &t, const ArchiveDirEntry &dir, const ArchiveNameKey &key, bool wantDirectory,
               uint64_t *entryOffset, ArchiveFileEntry *entry) {
    if (!DirEntriesFit(t, dir)) return false;
    for (uint64_t i = 0; i < dir.EntryCount; i++) {
        const uint64_t offset = dir.FirstEntryOffset + i * ArchiveFileEntryBytes;
        ArchiveFileEntry e;
        ArchiveNameView name;
        // A record that cannot be read ends the search as not found instead of being skipped.
        if (!GetArchiveFileEntry(t, offset, &e) || !GetArchiveName(t, e.NameOffset, &name)) return false;
        // A file and a directory of the same name do not hide each other. Among equals, the first
        // entry wins.
        if (((e.Attributes & ArchiveAttributeDirectory) != 0) != wantDirectory) continue;
        if (!ArchiveNameMatches(name, key)) continue;
        *entryOffset = offset;
        *entry = e;
        return true;
    }
    return false;
}

} // namespace

// Resolves a path one component at a time from dirOffset and writes *result only on success.
// Repeated or trailing separators are ignored, so "A\\B\" ends in the same directory as "A\B".
bool ChangeArchiveDir(const ArchiveTable &t, uint64_t dirOffset, const uint8_t *path, size_t pathBytes,
                      uint64_t *result) {
    const int f = t.CharCodeFormat;
    ArchiveDirEntry dir;
    size_t i = 0;
    int bytes = ArchiveCharBytes(f, path, pathBytes);
    if (bytes > 0 && IsSeparator(ArchiveCharAscii(f, path, bytes), false)) {
        // A leading separator makes the path absolute: the given directory is dropped in favour of
        // the root at offset 0.
        dirOffset = 0;
        i = static_cast<size_t>(bytes);
    }
    if (!GetArchiveDirEntry(t, dirOffset, &dir)) return false;
    for (;;) {
        bytes = ArchiveCharBytes(f, path + i, pathBytes - i);
        if (bytes == 0) break;
        if (IsSeparator(ArchiveCharAscii(f, path + i, bytes), false)) {
            i += static_cast<size_t>(bytes);   // empty component
            continue;
        }
        ArchiveNameKey key;
        const int taken = BuildArchiveNameKey(f, path + i, pathBytes - i, &key);
        if (taken < 0) return false;
        const uint8_t *component = path + i;
        // Leaves i on the separator, if there is one, which the next round skips as an empty
        // component.
        i += static_cast<size_t>(taken);
        const int first = ArchiveCharBytes(f, component, static_cast<size_t>(taken));
        const int c0 = ArchiveCharAscii(f, component, first);
        if (c0 == '.' && first == taken) continue;
        // Lengths are compared in bytes, so this works for any unit size: in UTF-16, first is 2
        // and ".." takes 4.
        if (c0 == '.' && taken == 2 * first && ArchiveCharAscii(f, component + first, first) == '.') {
            // Going above the root is an error, not a stay at the root.
            if (dirOffset == 0 || dir.ParentDirOffset == ArchiveAllOnes) return false;
            dirOffset = dir.ParentDirOffset;
            if (!GetArchiveDirEntry(t, dirOffset, &dir)) return false;
            continue;
        }
        uint64_t entryOffset;
        ArchiveFileEntry e;
        if (!FindInDir(t, dir, key, true, &entryOffset, &e)) return false;
        ArchiveDirEntry child;
        if (!ChildDir(t, dirOffset, entryOffset, e, &child)) return false;
        dirOffset = e.DataOffset;
        dir = child;
    }
    *result = dirOffset;
    return true;
}

// Looks up a file by a path that starts at the root, with or without a leading separator. A
// directory as the last component is not found. Both results are written only on success.
bool FindArchiveEntry(const ArchiveTable &t, const uint8_t *path, size_t pathBytes, uint64_t *dirOffset,
                      uint64_t *fileEntryOffset) {
    const int f = t.CharCodeFormat;
    pathBytes = ArchiveStringBytes(f, path, pathBytes);
    const int64_t separator = ArchiveLastSeparator(f, path, pathBytes, false);
    uint64_t dir = 0;
    size_t nameStart = 0;
    if (separator >= 0) {
        const int sepBytes = ArchiveCharBytes(f, path + separator, pathBytes - static_cast<size_t>(separator));
        // For "DATA\BGM\A.OGG" the last separator is at 8, so the directory part is the 8 bytes
        // "DATA\BGM" and the name starts at 9.
        nameStart = static_cast<size_t>(separator) + static_cast<size_t>(sepBytes);
        if (separator == 0) {
            dir = 0;   // "\NAME": the root
        } else if (!ChangeArchiveDir(t, 0, path, static_cast<size_t>(separator), &dir)) {
            return false;
        }
    }
    ArchiveNameKey key;
    if (BuildArchiveNameKey(f, path + nameStart, pathBytes - nameStart, &key) < 0) return false;
    ArchiveDirEntry d;
    ArchiveFileEntry e;
    if (!GetArchiveDirEntry(t, dir, &d) || !FindInDir(t, d, key, false, fileEntryOffset, &e)) return false;
    *dirOffset = dir;
    return true;
}

// ---- Member keys ---------------------------------------------------------------------------------------

int BuildMemberKeyData(const ArchiveTable &t, uint64_t dirOffset, uint64_t fileEntryOffset, const uint8_t *keyString,
                       size_t keyStringLength, uint8_t out[ArchiveMemberKeyDataMax]) {
    // Joins the key string, the file's upper-case name and the directory names outward, with
    // nothing in between. For key "K" and "\X\Y\A.TXT" the result is "KA.TXTYX". Order and
    // truncation must stay as they are, or existing members get a different key.
    const int f = t.CharCodeFormat;
    size_t n = 0;
    auto append = [&](const uint8_t *bytes, size_t count) {
        // Data beyond the maximum is cut off without an error. n does not pass the maximum, so the
        // subtraction cannot wrap.
        if (count > ArchiveMemberKeyDataMax - n) count = ArchiveMemberKeyDataMax - n;
        memcpy(out + n, bytes, count);
        n += count;
    };
    auto appendUpperName = [&](uint64_t entryOffset) {
        ArchiveFileEntry e;
        ArchiveNameView name;
        if (!GetArchiveFileEntry(t, entryOffset, &e) || !GetArchiveName(t, e.NameOffset, &name)) return false;
        // The padding zeros are left out, so they do not become part of the key.
        append(name.Upper, ArchiveStringBytes(f, name.Upper, name.UnitCount * 4));
        return true;
    };
    if (keyStringLength > ArchiveKeyStringMax) keyStringLength = ArchiveKeyStringMax;
    append(keyString, keyStringLength);
    if (!appendUpperName(fileEntryOffset)) return -1;
    // Directory names innermost first; the walk is bounded by the table's number of directories.
    uint64_t budget = (t.Size - t.DirTableOffset) / ArchiveDirEntryBytes;
    // Once the buffer is full, further names could not change the result, so the walk may stop
    // early.
    while (dirOffset != 0 && n < ArchiveMemberKeyDataMax) {
        ArchiveDirEntry dir;
        if (budget-- == 0 || !GetArchiveDirEntry(t, dirOffset, &dir)) return -1;
        // The root has no parent and adds no name.
        if (dir.ParentDirOffset == ArchiveAllOnes) break;
        if (!appendUpperName(dir.SelfEntryOffset)) return -1;
        dirOffset = dir.ParentDirOffset;
    }
    return static_cast<int>(n);
}

void ArchiveMemberKey(const ArchiveTable &t, uint64_t dirOffset, uint64_t fileEntryOffset, const uint8_t *keyString,
                      size_t keyStringLength, uint8_t key[ArchiveKeyBytesCount]) {
    uint8_t data[ArchiveMemberKeyDataMax];
    int n = BuildMemberKeyData(t, dirOffset, fileEntryOffset, keyString, keyStringLength, data);
    // A failed build is handled as empty data. The negative count must not reach the cast below,
    // which would turn it into a huge length.
    if (n < 0) n = 0;
    // A length of 0 would mean "zero-terminated"; an empty key data is the empty string.
    if (n == 0) data[0] = 0;
    ArchiveKeyBytes(data, static_cast<size_t>(n), key);
}

// ---- Wildcards ---------------------------------------------------------------------------------------

bool MatchWildcard(int f, const uint8_t *pattern, size_t patternBytes, const uint8_t *name, size_t nameBytes) {
    // One forward pass over whole characters, without going back. Bytes are compared exactly, so
    // the caller must bring both sides to the same case. A '?' takes one character, even one of
    // two bytes.
    size_t p = 0, n = 0;
    for (;;) {
        const int pb = ArchiveCharBytes(f, pattern + p, patternBytes - p);
        const int nb = ArchiveCharBytes(f, name + n, nameBytes - n);
        if (pb == 0) return nb == 0;
        const int pc = ArchiveCharAscii(f, pattern + p, pb);
        if (pc == '?') {
            if (nb == 0) return false;
            p += static_cast<size_t>(pb);
            n += static_cast<size_t>(nb);
            continue;
        }
        if (pc == '*') {
            int b;
            while ((b = ArchiveCharBytes(f, pattern + p, patternBytes - p)) != 0 &&
                   ArchiveCharAscii(f, pattern + p, b) == '*')
                p += static_cast<size_t>(b);
            // A '*' at the end takes whatever is left, even nothing.
            if (b == 0) return true;
            // Resume at the first occurrence of the next pattern character only.
            for (;;) {
                const int cb = ArchiveCharBytes(f, name + n, nameBytes - n);
                if (cb == 0) return false;
                // No later occurrence is tried if the rest then fails: "*AB" against "AAB" stops
                // at the first 'A', meets 'A' where 'B' is wanted, and returns false.
                if (cb == b && memcmp(name + n, pattern + p, static_cast<size_t>(b)) == 0) break;
                n += static_cast<size_t>(cb);
            }
            continue;
        }
        // nb is 0 at the end of the name, so the length test also covers a name that is too short
        // and keeps memcmp from reading past it.
        if (nb != pb || memcmp(pattern + p, name + n, static_cast<size_t>(pb)) != 0) return false;
        p += static_cast<size_t>(pb);
        n += static_cast<size_t>(nb);
    }
}

// ---- Text-packed images ----------------------------------------------------------------------------

// 92 printable ASCII characters (all but '"', '?' and '\') and 36 bytes from 0xA1, so the text
// sits in a string literal without escapes for the common characters.
#define MV_TEXT_PACK_ALPHABET                                                                          \
    " !#$%&'()*+,-./0123456789:;<=>@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~"    \
    "\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8"            \
    "\xB9\xBA\xBB\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4"

// A character's index is its 7-bit value: the space is 0 and 'A' is 31. The 129th element is the
// terminator.
const char TextPackAlphabet[129] = MV_TEXT_PACK_ALPHABET;

namespace {

struct TextPackTable {
    // The reverse of the alphabet: byte to 7-bit value, with 0xFF for bytes that are not in it.
    // All real values are below 128, so the mark cannot clash.
    uint8_t Values[256];
    constexpr TextPackTable() : Values() {
        constexpr char alphabet[129] = MV_TEXT_PACK_ALPHABET;
        for (int i = 0; i < 256; i++) Values[i] = 0xFF;
        // The cast matters where char is signed: the characters from 0xA1 up would otherwise be
        // negative indices.
        for (int v = 0; v < 128; v++) Values[static_cast<uint8_t>(alphabet[v])] = static_cast<uint8_t>(v);
    }
};
constexpr TextPackTable PackTable;
static_assert(sizeof(MV_TEXT_PACK_ALPHABET) == 129, "the text packing needs 128 characters");

} // namespace

// Spelled out by macros, four blocks of 64, so that the exported array is a plain constant one,
// ready before any code runs at start-up.
const uint8_t TextPackValues[256] = {
#define MV_TP(i) PackTable.Values[i]
#define MV_TP8(i) MV_TP(i), MV_TP(i + 1), MV_TP(i + 2), MV_TP(i + 3), MV_TP(i + 4), MV_TP(i + 5), MV_TP(i + 6), MV_TP(i + 7)
#define MV_TP64(i) MV_TP8(i), MV_TP8(i + 8), MV_TP8(i + 16), MV_TP8(i + 24), MV_TP8(i + 32), MV_TP8(i + 40), MV_TP8(i + 48), MV_TP8(i + 56)
    MV_TP64(0), MV_TP64(64), MV_TP64(128), MV_TP64(192)
#undef MV_TP64
#undef MV_TP8
#undef MV_TP
};

// The text starts with 5 characters that hold the byte count, then the data. With a null dest only
// the count is read and returned, so the caller can size the buffer and call again. Returns -1 on
// a bad character, when dest may already be partly written.
int64_t DecodeTextPackedImage(const char *text, uint8_t *dest) {
    const uint8_t *t = reinterpret_cast<const uint8_t *>(text);
    uint64_t bits = 0;
    for (int i = 0; i < 5; i++) {
        // The terminator counts as a bad character, so a text that is too short is not read past
        // its end.
        if (t[i] == 0 || TextPackValues[t[i]] == 0xFF) return -1;
        bits = bits << 7 | TextPackValues[t[i]];
    }
    bits >>= 3;   // the first 32 of the 35 bits, most significant first
    // The count is stored low byte first, while the bits arrive high first, so the bytes are
    // turned round. For 300 the bits are 0x2C010000: 0x2C plus 0x01 << 8 gives 0x12C.
    const uint32_t count = static_cast<uint32_t>(bits >> 24 & 0xFF) | static_cast<uint32_t>(bits >> 16 & 0xFF) << 8 |
                           static_cast<uint32_t>(bits >> 8 & 0xFF) << 16 | static_cast<uint32_t>(bits & 0xFF) << 24;
    if (dest == nullptr) return count;
    // Groups of 8 characters give 7 bytes; each group is read before its bytes are written, so the
    // output never overtakes the input when decoding in place.
    const uint8_t *in = t + 5;
    uint64_t done = 0;
    while (done < count) {
        const uint64_t left = count - done;
        const int groupBytes = left < 7 ? static_cast<int>(left) : 7;
        // Bits rounded up to whole characters: 7 bytes take 62 / 7 = 8, and a last group of 3
        // bytes takes 30 / 7 = 4.
        const int groupChars = (groupBytes * 8 + 6) / 7;
        uint64_t group = 0;
        // Runs 8 times even for a short group, filling up with zero bits, so that the first byte
        // is at bit 48 in either case. Only groupChars characters are read.
        for (int i = 0; i < 8; i++) {
            uint64_t v = 0;
            if (i < groupChars) {
                if (in[i] == 0 || TextPackValues[in[i]] == 0xFF) return -1;
                v = TextPackValues[in[i]];
            }
            group = group << 7 | v;
        }
        in += groupChars;
        for (int i = 0; i < groupBytes; i++) dest[done + i] = static_cast<uint8_t>(group >> (48 - 8 * i));
        done += static_cast<uint64_t>(groupBytes);
    }
    return count;
}

} // namespace Morva
