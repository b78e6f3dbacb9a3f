// The archive format, version 8: byte layout, keys, scrambling, the LZ and Huffman decoders and
// the lookups inside a decoded table block. Pure code: no platform headers, no allocation (the
// caller hands in every buffer), fixed-width types, so host tools and fuzzers share it.
#ifndef MVARCHIVEFORMAT_H
#define MVARCHIVEFORMAT_H

#include <stddef.h>
#include <stdint.h>

namespace Morva {

constexpr uint64_t ArchiveAllOnes = ~static_cast<uint64_t>(0);
constexpr int ArchiveVersion = 8;
constexpr int ArchiveHeaderBytes = 64;
constexpr int ArchiveFileEntryBytes = 72;
constexpr int ArchiveDirEntryBytes = 32;
constexpr uint32_t ArchiveFlagNoKey = 1;
constexpr uint32_t ArchiveFlagHeadRaw = 2;
constexpr int ArchiveHuffmanWhole = 255;     // HuffmanKB value: the whole run is coded
constexpr int ArchiveKeyBytesCount = 7;
constexpr int ArchiveKeyStringMax = 63;      // bytes of a key string that are used
constexpr int ArchiveMemberKeyDataMax = 2040;
constexpr uint32_t ArchiveAttributeDirectory = 0x10;
constexpr int LzHeaderBytes = 9;
constexpr int LzMinMatch = 4;
constexpr int LzMaxMatch = 8195;
constexpr uint32_t LzMaxDistance = 1u << 24;

// The key string used when none is configured.
extern const char ArchiveDefaultKeyString[9];

struct ArchiveHeader {
    uint8_t Magic[2];
    uint16_t Version;
    uint32_t HeadSize;
    uint64_t DataStart;
    uint64_t HeadStart;
    uint64_t FileTableOffset;
    uint64_t DirTableOffset;
    uint32_t CharCodeFormat;
    uint32_t Flags;
    uint8_t HuffmanKB;
    uint8_t Reserved[15];
};

struct ArchiveFileEntry {
    uint64_t NameOffset;
    uint64_t Attributes;
    uint64_t CreationTime;
    uint64_t LastAccessTime;
    uint64_t LastWriteTime;
    uint64_t DataOffset;
    uint64_t DataSize;
    uint64_t LzSize;
    uint64_t HuffmanSize;
};

struct ArchiveDirEntry {
    uint64_t SelfEntryOffset;
    uint64_t ParentDirOffset;
    uint64_t EntryCount;
    uint64_t FirstEntryOffset;
};

// A name entry checked to lie inside the table block.
struct ArchiveNameView {
    uint32_t UnitCount;
    uint16_t NameCheckSum;
    const uint8_t *Upper;   // UnitCount * 4 bytes
    const uint8_t *Name;    // UnitCount * 4 bytes
};

// A decoded table block. Every accessor checks its offsets against the block.
struct ArchiveTable {
    const uint8_t *Block;
    uint64_t Size;
    uint64_t FileTableOffset;
    uint64_t DirTableOffset;
    int CharCodeFormat;
};

// ---- Little-endian fields ----------------------------------------------------------------------
inline uint16_t ReadLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t ReadLe64(const uint8_t *p) { return ReadLe32(p) | (static_cast<uint64_t>(ReadLe32(p + 4)) << 32); }
inline void WriteLe16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void WriteLe32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void WriteLe64(uint8_t *p, uint64_t v) {
    for (int i = 0; i < 8; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- Header, keys, scrambling --------------------------------------------------------------------
// Parses the 64 header bytes; false for a bad magic or version.
bool ParseArchiveHeader(const uint8_t *bytes, ArchiveHeader *header);
void WriteArchiveHeader(const ArchiveHeader &header, uint8_t *bytes);
// The character code set the reader uses for an archive's names (unknown values become 932).
int ArchiveCharCodeFormatInUse(uint32_t headerValue);

uint32_t Crc32(const uint8_t *data, size_t length, uint32_t crc = 0);
// Seven key bytes from key data; a length of 0 means the data is a zero-terminated string, and
// data shorter than 4 bytes is extended by the default key string.
void ArchiveKeyBytes(const uint8_t *data, size_t length, uint8_t key[ArchiveKeyBytesCount]);
// XORs each byte with key[(position + i) mod 7]; scrambling and unscrambling are the same.
void ScrambleBytes(uint8_t *bytes, size_t count, uint64_t position, const uint8_t key[ArchiveKeyBytesCount]);

// ---- Decoders --------------------------------------------------------------------------------------
// LZ stream: returns the decoded size (with dest null: the size announced by the header), or -1
// when the stream is malformed, does not fit into destCapacity or does not fill the announced size.
int64_t LzDecode(const uint8_t *src, size_t srcSize, uint8_t *dest, size_t destCapacity);
// Walks an LZ stream without writing: the size it decodes to, or -1 when LzDecode would refuse it.
// Cheap next to decoding; lets a reader check a stream before making a buffer of the size it claims.
int64_t LzCheckStream(const uint8_t *src, size_t srcSize);
// Huffman stream: the same contract as LzDecode.
int64_t HuffmanDecode(const uint8_t *src, size_t srcSize, uint8_t *dest, size_t destCapacity);

// The Huffman tree the decoder and the encoder both build from 256 weights: node i < 256 is byte
// value i, nodes 256..510 are made in order, 510 is the root.
struct HuffmanTree {
    uint64_t Weight[511];
    uint16_t Parent[511];      // 0xFFFF for the root
    uint16_t Child[255][2];    // children of node 256 + i; child 0 carries branch bit 0
};
void BuildHuffmanTree(const uint16_t weights[256], HuffmanTree *tree);

// ---- Members ------------------------------------------------------------------------------------
// How many bytes of a run of `run` bytes Huffman coding covers: all of them, or the first and last
// huffmanKB KiB when the run is longer than both together.
uint64_t ArchiveHuffmanCodedBytes(uint64_t run, int huffmanKB);
// The number of stored bytes of a member, or ArchiveAllOnes when its sizes are inconsistent.
uint64_t ArchiveMemberStoredSize(const ArchiveFileEntry &entry, int huffmanKB);
bool ArchiveMemberIsPacked(const ArchiveFileEntry &entry);
// Extra buffer a member needs while it is decoded (the LZ stream when it is also Huffman-coded).
uint64_t ArchiveMemberScratchSize(const ArchiveFileEntry &entry);
// Decoding a member takes two steps, so that no buffer of the size an entry declares is made before
// its stored streams are seen to give that size. PrepareArchiveMember checks unscrambled stored
// bytes: the Huffman stream must announce its run, the LZ stream the entry's DataSize and LzSize
// (and an LZ stream claiming a large expansion is walked whole); for members both Huffman-coded and
// LZ-packed it rebuilds the LZ stream into scratch first. False when they cannot give the content.
bool PrepareArchiveMember(const uint8_t *stored, uint64_t storedSize, const ArchiveFileEntry &entry, int huffmanKB,
                          uint8_t *scratch);
// Then decodes the same bytes (and scratch) into the DataSize-byte content; false when they are corrupt.
bool DecodeArchiveMember(const uint8_t *stored, uint64_t storedSize, const ArchiveFileEntry &entry, int huffmanKB,
                         uint8_t *content, uint8_t *scratch);

// Checks that a member's stored bytes lie inside the archive and that its sizes are plausible for
// its coding (so a hostile entry cannot ask for a huge buffer).
bool CheckArchiveMember(const ArchiveFileEntry &entry, int huffmanKB, uint64_t dataStart, uint64_t archiveSize);

// ---- Table block ------------------------------------------------------------------------------------
// Checks the header fields against the archive size.
bool CheckArchiveHeader(const ArchiveHeader &header, uint64_t archiveSize);
// The stored table block runs from HeadStart: HeadSize bytes (HeadRaw) or to the archive's end.
uint64_t ArchiveTableStoredSize(const ArchiveHeader &header, uint64_t archiveSize);
// Size of the LZ stream inside a packed (unscrambled) table block; 0 for HeadRaw; -1 when implausible.
int64_t ArchiveTableScratchSize(const ArchiveHeader &header, const uint8_t *stored, size_t storedSize);
// Two steps as for members: PrepareArchiveTableBlock Huffman-decodes the unscrambled stored block
// into scratch and checks that the LZ stream there announces HeadSize (before the block is made);
// DecodeArchiveTableBlock then gives the HeadSize-byte block.
bool PrepareArchiveTableBlock(const ArchiveHeader &header, const uint8_t *stored, size_t storedSize, uint8_t *scratch,
                              size_t scratchSize);
bool DecodeArchiveTableBlock(const ArchiveHeader &header, const uint8_t *stored, size_t storedSize,
                             uint8_t *scratch, size_t scratchSize, uint8_t *block);
bool GetArchiveFileEntry(const ArchiveTable &table, uint64_t offset, ArchiveFileEntry *entry);
bool GetArchiveDirEntry(const ArchiveTable &table, uint64_t offset, ArchiveDirEntry *entry);
bool GetArchiveName(const ArchiveTable &table, uint64_t offset, ArchiveNameView *name);
// Checks the whole directory tree once (offsets, names, entry ranges, no loops); false when the
// block cannot be a valid table (a wrong key usually ends here).
bool ValidateArchiveTable(const ArchiveTable &table);
// Calls visit(context, dirOffset, entryOffset, entry) for every file (not directory) of a table
// that passed ValidateArchiveTable, directories in depth-first order.
void ForEachArchiveFile(const ArchiveTable &table,
                        void (*visit)(void *context, uint64_t dirOffset, uint64_t entryOffset, const ArchiveFileEntry &entry),
                        void *context);
// Sum of the bytes of a stored upper-case name, modulo 65536.
uint16_t ArchiveNameCheckSum(const uint8_t *upper, uint32_t unitCount);

// ---- Names in the archive's character code --------------------------------------------------------
int ArchiveCharUnitSize(int charCodeFormat);
// Bytes of the character at p (at most `remaining`); 0 at the terminator or when cut short.
int ArchiveCharBytes(int charCodeFormat, const uint8_t *p, size_t remaining);
// The ASCII value of the character at p when it is one ASCII character of `bytes` bytes, else -1.
int ArchiveCharAscii(int charCodeFormat, const uint8_t *p, int bytes);
// Writes one ASCII character in the set; returns the bytes written (at most 4).
int ArchiveWriteAscii(int charCodeFormat, int ascii, uint8_t *dest);
// Length in bytes of a zero-terminated string of the set, not more than `limit`.
size_t ArchiveStringBytes(int charCodeFormat, const uint8_t *text, size_t limit);

// A name key: the upper-cased name zero-filled to 4-byte units with at least one zero byte.
struct ArchiveNameKey {
    uint8_t Upper[1024];
    uint32_t UnitCount;
    uint16_t CheckSum;
};
// Builds the key of the name from text up to a separator or the end (textBytes); returns the
// bytes of text taken, or -1 when the name does not fit.
int BuildArchiveNameKey(int charCodeFormat, const uint8_t *text, size_t textBytes, ArchiveNameKey *key);
bool ArchiveNameMatches(const ArchiveNameView &name, const ArchiveNameKey &key);

// Directory walks. Offsets are file-table offsets of ArchiveFileEntry records and directory-table
// offsets of ArchiveDirEntry records. `path` is in the archive's set, `pathBytes` long.
// Changes from directory `dir` along a path of directory names; "." stays, ".." goes up (failing at
// the root), a leading separator starts at the root. False when a component is no directory.
bool ChangeArchiveDir(const ArchiveTable &table, uint64_t dir, const uint8_t *path, size_t pathBytes, uint64_t *result);
// Finds a file (not a directory) by its path inside the archive, giving its entry and the
// directory holding it; false when it is not there.
bool FindArchiveEntry(const ArchiveTable &table, const uint8_t *path, size_t pathBytes, uint64_t *dirOffset,
                      uint64_t *fileEntryOffset);
// Splits a path at its last '\', '/' or ':' (bytes of the directory part, or -1 without one).
int64_t ArchiveLastSeparator(int charCodeFormat, const uint8_t *path, size_t pathBytes, bool colonToo);

// The member key data: key string, the member's upper-case name, then its directories' upper-case
// names innermost first (without the root), at most 2040 bytes; returns the length or -1.
int BuildMemberKeyData(const ArchiveTable &table, uint64_t dirOffset, uint64_t fileEntryOffset,
                       const uint8_t *keyString, size_t keyStringLength, uint8_t out[ArchiveMemberKeyDataMax]);
void ArchiveMemberKey(const ArchiveTable &table, uint64_t dirOffset, uint64_t fileEntryOffset, const uint8_t *keyString,
                      size_t keyStringLength, uint8_t key[ArchiveKeyBytesCount]);

// Wildcards: '?' one character, a run of '*' the rest or up to the first occurrence of the next
// pattern character. Both strings are in the archive's set, given by their lengths in bytes.
bool MatchWildcard(int charCodeFormat, const uint8_t *pattern, size_t patternBytes, const uint8_t *name,
                   size_t nameBytes);

// ---- Text-packed images -----------------------------------------------------------------------
// The 7-bit value of each character of the text packing; 0xFF for characters outside it.
extern const uint8_t TextPackValues[256];
// The character used for each 7-bit value.
extern const char TextPackAlphabet[129];
// Decodes packed text (zero-terminated) into dest (may equal text); dest null gives the byte count
// only. Returns the byte count, or -1 when the text is too short or holds foreign characters.
int64_t DecodeTextPackedImage(const char *text, uint8_t *dest);

} // namespace Morva

#endif
