// The TLSF heap. A block is [tag][back offset][user bytes][slack][trailing guard]; free blocks sit
// in 32 x 32 lists indexed by the top bit of their size and the five bits below it, with one
// bitmap per level, so finding a fitting block is two bit scans. Misuse is reported to the log
// and halts the process at once: a damaged heap must not be written to any further.
#include "mvheap.h"
#include "mvchar.h"

namespace Morva {

// Hands out user memory from large chunks obtained through the heap's callback routines and checks
// blocks given back before acting on them. An allocation goes through FindFree, then GrowHeap when
// nothing fits, then TakeBlock, which splits off the unused rest. Freeing ends in FreeBlock, which
// merges free neighbours and may return the chunk; a realloc runs both steps on the same block
// where room allows. Tags sit in the blocks or in a separate array, a choice fixed before the
// first chunk. Operations call others that take the same heap lock again, so it must admit the
// thread that holds it.
std::atomic<uint32_t> HeapReportingThread;

namespace {

constexpr char MagicText[4] = {'M', 'M', 'E', 'M'};
// GuardsIntact compares against a 64-bit pattern written out by hand, so a change here must be
// made in Pattern there too.
constexpr uint8_t GuardByte = 0xAA;
// GuardsIntact reads each guard as two 64-bit words, so this size is tied to its four-word array.
constexpr size_t GuardBytes = 16;
constexpr size_t BackOffsetBytes = 4;
// Default layout: the tag and the offset that leads from the user pointer back to it.
constexpr size_t DefaultHeaderBytes = sizeof(MemTag) + BackOffsetBytes;
// The smallest block worth splitting off (144 bytes with the 88-byte tag).
constexpr size_t DefaultMinBlock = sizeof(MemTag) + 56;
// Separate layout: 16 bytes in front of the user memory hold the tag's address.
constexpr size_t SeparateHeaderBytes = 16;
// With the tags kept elsewhere a block carries no tag or guard, so the smallest piece that keeps
// the 16-byte grid can stand as a free block.
constexpr size_t SeparateMinBlock = 16;
constexpr size_t ChunkStep = 0x100000;
constexpr size_t MinGrowExtra = 0x200000;
// HeapSizeClass cuts a size to 32 bits, so a larger request would land in the class of a much
// smaller block. AllocHeapMemory refuses such a search size before it reaches the index.
constexpr uint64_t MaxBlockSize = 0xFFFFFFFFu;   // the class index covers 32 bits
// Set by AddHeapMemory on its chunks. It decides whether FreeBlock may give an empty chunk back
// and whether the memory is passed to FreeRoutine.
constexpr int ChunkObtainedByHeap = 1;

#if UINTPTR_MAX == 0xFFFFFFFFu
// The format and DumpAddress must change together: the value goes through variable arguments,
// where a width that differs from the format would also shift the arguments read after it.
#define MV_ADDR_FORMAT "%08x"
typedef unsigned int DumpAddress;
#else
#define MV_ADDR_FORMAT "%08llx"
typedef unsigned long long DumpAddress;
#endif

// Widened to 64 bits on each platform, because the messages print addresses with %016llx.
inline unsigned long long Addr(const void *p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

// Works only for a power of two, since a - 1 serves as the bit mask. With a = 16, 0x1005 becomes
// 0x1010 and 0x1010 stays as it is.
inline uint8_t *AlignUp(uint8_t *p, size_t a) {
    return reinterpret_cast<uint8_t *>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~static_cast<uintptr_t>(a - 1));
}
// The sum wraps for n near SIZE_MAX, so callers limit the size first, as AddHeapMemory and
// AllocHeapMemory do.
inline size_t AlignUp(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }

// The least distance from the start of a block to its user memory. Aligning the user address can
// make the real distance larger, which is why the back offset is stored per block.
inline size_t HeaderBytes(const Heap *heap) { return heap->UseSeparateInfo ? SeparateHeaderBytes : DefaultHeaderBytes; }
inline size_t TrailerBytes(const Heap *heap) { return heap->UseSeparateInfo ? 0 : GuardBytes; }
inline size_t MinBlock(const Heap *heap) { return heap->UseSeparateInfo ? SeparateMinBlock : DefaultMinBlock; }

inline bool MagicMatches(const MemTag *tag) { return memcmp(tag->MagicID, MagicText, 4) == 0; }
inline bool InUse(const MemTag *tag) { return (tag->Flags & MemTagFlag_InUse) != 0; }
// One past the last byte of the tag area, so comparisons against it are strict for a start address
// and inclusive for an end address.
inline uint8_t *ChunkEnd(const HeapMemInfo *chunk) { return chunk->FirstTagAddress + chunk->FirstTagSize; }

// ---- Reports ------------------------------------------------------------------------------------

// A report may come before the character code start-up: code page 932 serves until then.
int NarrowFormatOr932() {
    const int narrow = CharCodeState.NarrowCharCodeFormat;
    return narrow != 0 ? narrow : CharCodeFormat::ShiftJis;
}

int FormatReport(char *buffer, int units, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int narrow = NarrowFormatOr932();
    const int wide = CharCodeState.WideCharCodeFormat;
    const int n = FormatStringV(NarrowFormatText, CharCodeFormat::Ascii, narrow, wide != 0 ? wide : CharCodeFormat::Utf16Le,
                                buffer, units, format, args);
    va_end(args);
    // A formatting failure counts as empty text, because DumpTagLine uses the result as an index
    // into its buffer.
    return n < 0 ? 0 : n;
}

// The dump line of a tag. The first user bytes are shown only when they lie inside the given
// (already validated) chunk, so a damaged tag never leads the dump outside the heap.
void DumpTagLine(const MemTag *tag, const HeapMemInfo *chunk) {
    if (tag->Flags & MemTagFlag_NoDump) return;
    // The tag's name field may be full with no terminator, so the copy has one more byte for it.
    char name[sizeof(tag->Name) + 1];
    memcpy(name, tag->Name, sizeof(tag->Name));
    name[sizeof(tag->Name)] = 0;
    const int line = tag->Line | ((tag->Flags & MemTagFlag_LineHigh) << 16);
    const int id = (tag->IDHigh << 16) | tag->IDLow;
    // The extra 64 bytes hold what is appended without a length check: 8 characters of label, up
    // to 16 * 3 for the bytes, then the bracket, the newline and the terminator, 59 in all.
    char text[512 + 64];
    int n = FormatReport(text, 512,
                         "\tsize:%10d(%10.3fkb)  user size:%10d(%10.3fkb)  time:%05d  file:%-26s  line:%-6d  ID:%-5d  "
                         "addr:" MV_ADDR_FORMAT,
                         static_cast<int>(tag->Size), static_cast<double>(tag->Size) / 1024.0,
                         static_cast<int>(tag->UserSize), static_cast<double>(tag->UserSize) / 1024.0,
                         static_cast<int>(tag->Time), name, line, id,
                         static_cast<DumpAddress>(reinterpret_cast<uintptr_t>(tag->UserAddress)));
    for (const char *c = "  data:["; *c != 0; c++) text[n++] = *c;
    size_t count = tag->UserSize < 16 ? tag->UserSize : 16;
    const uint8_t *user = tag->UserAddress;
    // Without a checked chunk, or with a range that leaves it, the line is still written but with
    // an empty data part. The user bytes are read only after this test.
    if (chunk == nullptr || user == nullptr || user < chunk->FirstTagAddress || user + count > ChunkEnd(chunk)) count = 0;
    static const char Hex[] = "0123456789abcdef";
    for (size_t i = 0; i < count; i++) {
        text[n++] = Hex[user[i] >> 4];
        text[n++] = Hex[user[i] & 15];
        text[n++] = ' ';
    }
    // Drops the blank behind the last byte, so the bracket follows it directly.
    if (count > 0) n--;
    text[n++] = ']';
    text[n++] = '\n';
    text[n] = 0;
    LogTextShiftJis(text);
}

void LogReportV(const wchar_t *format, va_list args) {
    // Two units more than the formatter is given, for the newline and the terminator added behind
    // the text.
    wchar_t text[1024 + 2];
    int n = FormatStringV(WideFormatText, CharCodeFormat::Utf16Le, NarrowFormatOr932(), CharCodeFormat::Utf16Le, text, 1024,
                          LogTranslate(format), args);
    if (n < 0) n = 0;
    text[n] = L'\n';
    text[n + 1] = 0;
    LogText(text);
}

// Logs the message (and the tag's dump line when a tag is at fault) and halts the process.
[[noreturn]] void HeapError(const MemTag *tag, const HeapMemInfo *chunk, const wchar_t *format, ...) {
    // Marks this thread as the one reporting for as long as the log runs. It is not put back,
    // since the process ends below.
    HeapReportingThread = HeapCurrentThreadId();
    va_list args;
    va_start(args, format);
    LogReportV(format, args);
    va_end(args);
    // The message is logged before the tag is read, so the cause is already out when the contents
    // of a possibly damaged tag are used.
    if (tag != nullptr) DumpTagLine(tag, chunk);
    HeapHalt();
}

// A message after which the heap goes on (the operation is refused).
void HeapWarning(const MemTag *tag, const HeapMemInfo *chunk, const wchar_t *format, ...) {
    // The earlier value is put back at the end, so a warning raised while this thread is already
    // reporting does not clear the mark too soon.
    const uint32_t saved = HeapReportingThread;
    HeapReportingThread = HeapCurrentThreadId();
    va_list args;
    va_start(args, format);
    LogReportV(format, args);
    va_end(args);
    if (tag != nullptr) DumpTagLine(tag, chunk);
    HeapReportingThread = saved;
}

// ---- Tags -----------------------------------------------------------------------------------------

void StampCommon(Heap *heap, MemTag *tag) {
    memcpy(tag->MagicID, MagicText, 4);
    const uint32_t id = heap->IDCounter;
    // The number has 24 bits, 8 in IDHigh and 16 in IDLow, and starts again at 0 after 0xFFFFFF.
    // Number 0x012345 is stored as 0x01 and 0x2345. Free blocks draw from the same counter, so the
    // numbers of used blocks have gaps.
    heap->IDCounter = id >= 0xFFFFFFu ? 0 : id + 1;
    tag->IDHigh = static_cast<uint8_t>(id >> 16);
    tag->IDLow = static_cast<uint16_t>(id);
    tag->Time = heap->TimeStamp;
    // WithClaimedTag finds the heap through this field when it is given nothing but a user
    // pointer.
    tag->Owner = heap;
}

// A block being taken: in use, named after the end of the allocating file, line kept to 18 bits.
void StampUsed(Heap *heap, MemTag *tag, const char *file, int line) {
    StampCommon(heap, tag);
    char name[sizeof(tag->Name)] = {};
    if (file == nullptr) {
        memcpy(name, "NoName", 6);
    } else {
        const size_t length = strlen(file);
        // Keeps the last 17 characters, where the file name is. The 20 characters of
        // "main/mvgraphsave.cpp" become "n/mvgraphsave.cpp".
        const size_t keep = length > 16 ? 17 : length;
        memcpy(name, file + length - keep, keep);
    }
    memcpy(tag->Name, name, sizeof(name));
    const uint32_t lineBits = line < 0 ? 0u : static_cast<uint32_t>(line);
    tag->Line = static_cast<uint16_t>(lineBits);
    // Only the two neighbour flags survive, since they describe the block's place in its chunk.
    // The others, the no-dump mark among them, are cleared each time a block is taken or stamped
    // again.
    tag->Flags = static_cast<uint8_t>((tag->Flags & (MemTagFlag_HasNext | MemTagFlag_HasPrev)) | MemTagFlag_InUse |
                                      ((lineBits >> 16) & MemTagFlag_LineHigh));
}

// The flags replace the old ones completely, so the caller passes the neighbour flags that hold
// for the new block: none for a fresh chunk's single block, HasPrev and perhaps HasNext for a
// split rest.
void StampFree(Heap *heap, MemTag *tag, uint8_t flags) {
    StampCommon(heap, tag);
    char name[sizeof(tag->Name)] = {'F', 'r', 'e', 'e'};
    memcpy(tag->Name, name, sizeof(name));
    tag->Line = 0;
    tag->Flags = flags;
}

// Call this only once AllocAddress and Size are final, since the trailing guard is placed from
// them. Free blocks carry guards as well, because HeapErrorCheck tests those of each tag.
void WriteGuards(const Heap *heap, MemTag *tag) {
    if (heap->UseSeparateInfo) return;
    memset(tag->Guard, GuardByte, GuardBytes);
    memset(tag->AllocAddress + tag->Size - GuardBytes, GuardByte, GuardBytes);
}

bool GuardsIntact(const MemTag *tag) {
    constexpr uint64_t Pattern = 0xAAAAAAAAAAAAAAAAull;
    uint64_t words[4];
    // Copied out, because the guards need not lie on an 8-byte boundary. Each word XORed with the
    // pattern is 0 when intact, so one changed bit anywhere makes the combined value non-zero.
    memcpy(words, tag->Guard, GuardBytes);
    memcpy(words + 2, tag->AllocAddress + tag->Size - GuardBytes, GuardBytes);
    return ((words[0] ^ Pattern) | (words[1] ^ Pattern) | (words[2] ^ Pattern) | (words[3] ^ Pattern)) == 0;
}

// The 4 bytes in front of the user memory hold its distance from the tag; 0 there means the tag
// lives in the separate array and its address precedes the 0.
void WriteBackLink(const Heap *heap, MemTag *tag, uint8_t *user) {
    // Default layout, block at 0x1000 and 16-byte alignment: 0x1000 + 92 rounds up to user address
    // 0x1060, and the distance 0x60 is stored at 0x105C. A distance there is at least the header
    // size, so 0 is free to mark the separate layout.
    uint32_t offset = 0;
    if (!heap->UseSeparateInfo) {
        offset = static_cast<uint32_t>(user - reinterpret_cast<uint8_t *>(tag));
    } else {
        memcpy(user - BackOffsetBytes - sizeof(tag), &tag, sizeof(tag));
    }
    memcpy(user - BackOffsetBytes, &offset, BackOffsetBytes);
}

// Follows the stored link without any test of its own. A caller must match the magic before using
// a field of the result, then have FindUserTagIn confirm the tag within its heap.
MemTag *TagOfUserPointer(const uint8_t *user) {
    uint32_t offset;
    memcpy(&offset, user - BackOffsetBytes, BackOffsetBytes);
    if (offset != 0) return reinterpret_cast<MemTag *>(const_cast<uint8_t *>(user) - offset);
    MemTag *tag;
    memcpy(&tag, user - BackOffsetBytes - sizeof(tag), sizeof(tag));
    return tag;
}

// A tag record for a block at address: the block itself, or a spare record of the separate array.
MemTag *TakeTagFor(Heap *heap, uint8_t *address) {
    MemTag *tag;
    if (!heap->UseSeparateInfo) {
        tag = reinterpret_cast<MemTag *>(address);
    } else {
        tag = heap->SpareTags;
        // With no record left, TakeBlock does not split and leaves the whole block to the user.
        // AddHeapMemory looks for a spare record before it calls here.
        if (tag == nullptr) return nullptr;
        heap->SpareTags = tag->ListNext;
        heap->SepTagArrayUseNum++;
    }
    // Every other field is written by the caller (stamp, links, index, guards).
    tag->AllocAddress = address;
    // A free block has no user memory; DumpTagLine takes the null address as a sign to show no
    // bytes.
    tag->UserAddress = nullptr;
    tag->UserSize = 0;
    return tag;
}

void ReleaseTag(Heap *heap, MemTag *tag) {
    if (!heap->UseSeparateInfo) return;   // the stale tag stays in the memory: a second free finds it
    // Wiping the magic makes an old user pointer that still leads to this record fail the magic
    // test until the record is used again.
    memset(tag, 0, sizeof(MemTag));
    tag->ListNext = heap->SpareTags;
    heap->SpareTags = tag;
    heap->SepTagArrayUseNum--;
}

// ---- Index and lists -----------------------------------------------------------------------------

// A doubly-linked list threaded through the Prev/Next fields named by the template; `last` is
// null for lists that keep no tail.
template <typename T, T *T::*Prev, T *T::*Next>
struct Links {
    static void InsertAfter(T *node, T *before, T *&first, T **last) {
        // The node's own links are set first, because before->*Next is read here and overwritten
        // below. A null before puts the node at the head of the list.
        node->*Prev = before;
        node->*Next = before != nullptr ? before->*Next : first;
        if (node->*Next != nullptr) {
            (node->*Next)->*Prev = node;
        } else if (last != nullptr) {
            *last = node;
        }
        if (before != nullptr) {
            before->*Next = node;
        } else {
            first = node;
        }
    }
    // Leaves the node's own links cleared.
    static void Remove(T *node, T *&first, T **last) {
        if (node->*Prev != nullptr) {
            (node->*Prev)->*Next = node->*Next;
        } else {
            first = node->*Next;
        }
        if (node->*Next != nullptr) {
            (node->*Next)->*Prev = node->*Prev;
        } else if (last != nullptr) {
            *last = node->*Prev;
        }
        // The same two fields serve the next list the tag joins, so nothing of the old list may be
        // left in them.
        node->*Prev = node->*Next = nullptr;
    }
};
using TagLinks = Links<MemTag, &MemTag::Prev, &MemTag::Next>;              // all tags
using ListLinks = Links<MemTag, &MemTag::ListPrev, &MemTag::ListNext>;    // a free list or the used list
using ChunkLinks = Links<HeapMemInfo, &HeapMemInfo::Prev, &HeapMemInfo::Next>;

void InsertFree(Heap *heap, MemTag *tag) {
    int f, s;
    HeapSizeClass(tag->Size, &f, &s);
    // The class is kept in the tag so that RemoveFree goes to the list the block was put in
    // without working it out from the size again. Take a block out before changing its Size, and
    // put it back afterwards.
    tag->FLI = static_cast<uint8_t>(f);
    tag->SLI = static_cast<uint8_t>(s);
    heap->FirstLevelBits |= 1u << f;
    heap->SecondLevelBits[f] |= 1u << s;
    // Pushed at the front, so within a class the block freed last is the first one FindFree
    // returns.
    ListLinks::InsertAfter(tag, nullptr, heap->FreeLists[f][s], nullptr);
}

void RemoveFree(Heap *heap, MemTag *tag) {
    const int f = tag->FLI, s = tag->SLI;
    ListLinks::Remove(tag, heap->FreeLists[f][s], nullptr);
    // A bit may stay set only while its list has a block: FindFree follows the bits to a list head
    // and returns it without looking further.
    if (heap->FreeLists[f][s] == nullptr) {
        heap->SecondLevelBits[f] &= ~(1u << s);
        if (heap->SecondLevelBits[f] == 0) heap->FirstLevelBits &= ~(1u << f);
    }
}

// Behind the nearest used tag before it in the all-tags list, so the used list keeps that order.
// Free tags never touch within a chunk, so the walk back is short.
void InsertUsed(Heap *heap, MemTag *tag) {
    // The walk may pass from one chunk into another, since the all-tags list spans them. When no
    // used tag comes before, the new one becomes the head of the used list.
    MemTag *before = tag->Prev;
    while (before != nullptr && !InUse(before)) before = before->Prev;
    ListLinks::InsertAfter(tag, before, heap->FirstUseTag, &heap->LastUseTag);
}

void RemoveUsed(Heap *heap, MemTag *tag) { ListLinks::Remove(tag, heap->FirstUseTag, &heap->LastUseTag); }

// A free block larger than size: the list one class up, then higher lists of the same first
// level, then the lowest non-empty first level above.
MemTag *FindFree(Heap *heap, size_t size) {
    int f, s;
    HeapSizeClass(size, &f, &s);
    // Starting one class up makes any block found big enough without comparing sizes. Size 1000 is
    // in class (9, 30); the search starts at (9, 31), whose smallest block is 512 + 31 * 16 =
    // 1008. Past the last second-level list it carries over to the next first level.
    if (++s == HeapSecondLevels) {
        s = 0;
        if (++f >= HeapFirstLevels) return nullptr;
    }
    if (heap->FreeLists[f][s] != nullptr) return heap->FreeLists[f][s];
    const uint32_t higher = heap->SecondLevelBits[f] & (~0u << s);
    if (higher != 0) return heap->FreeLists[f][HeapLowestBit(higher)];
    // Needed before the next line, as shifting a 32-bit value by 32 is undefined.
    if (f + 1 >= HeapFirstLevels) return nullptr;
    const uint32_t above = heap->FirstLevelBits & (~0u << (f + 1));
    if (above == 0) return nullptr;
    const int f2 = HeapLowestBit(above);
    // The second-level word cannot be 0 here, because RemoveFree clears the first-level bit
    // together with the last second-level one.
    return heap->FreeLists[f2][HeapLowestBit(heap->SecondLevelBits[f2])];
}

// Merges the following block gone into keep (both are out of the free lists).
void Absorb(Heap *heap, MemTag *keep, MemTag *gone) {
    // The two blocks become one with the end of the second, so the trailing guard of gone now
    // serves keep and no guard has to be rewritten.
    keep->Size += gone->Size;
    // HasNext must come from gone: if gone was the last block of the chunk, keep is now, and a
    // stale flag would let a later merge run into another chunk.
    keep->Flags = static_cast<uint8_t>((keep->Flags & ~MemTagFlag_HasNext) | (gone->Flags & MemTagFlag_HasNext));
    keep->Next = gone->Next;
    if (gone->Next != nullptr) {
        gone->Next->Prev = keep;
    } else {
        heap->LastTag = keep;
    }
    // Only the number of free blocks drops; their total size is the same before and after, so
    // TotalFreeSize is left alone.
    heap->FreeTagNum--;
    ReleaseTag(heap, gone);
}

// ---- Chunks ---------------------------------------------------------------------------------------

HeapMemInfo *ChunkAt(const Heap *heap, const void *address) {
    // The range covers the tag area alone, so an address in the chunk's own record at its start
    // finds no chunk.
    const uint8_t *p = static_cast<const uint8_t *>(address);
    for (HeapMemInfo *chunk = heap->FirstHeapMem; chunk != nullptr; chunk = chunk->Next)
        if (p >= chunk->FirstTagAddress && p < ChunkEnd(chunk)) return chunk;
    return nullptr;
}

// Compares addresses without reading through wanted, so a damaged chunk pointer from a tag can be
// passed in.
bool IsChunkOf(const Heap *heap, const HeapMemInfo *wanted) {
    for (HeapMemInfo *chunk = heap->FirstHeapMem; chunk != nullptr; chunk = chunk->Next)
        if (chunk == wanted) return true;
    return false;
}

// A pointer that may be read as a tag of this heap: inside a chunk's tag area (default layout)
// or a record of the separate tag array.
bool TagAddressValid(const Heap *heap, const MemTag *tag) {
    if (heap->UseSeparateInfo) {
        const uint8_t *p = reinterpret_cast<const uint8_t *>(tag);
        const uint8_t *first = reinterpret_cast<const uint8_t *>(heap->SepTagArray);
        if (p < first || p >= first + sizeof(MemTag) * static_cast<size_t>(heap->SepTagArrayLength)) return false;
        // An address between two records of the array is refused; only a whole multiple of the tag
        // size from the start counts.
        return (p - first) % sizeof(MemTag) == 0;
    }
    const HeapMemInfo *chunk = ChunkAt(heap, tag);
    return chunk != nullptr && (reinterpret_cast<uintptr_t>(tag) & 15) == 0 &&
           reinterpret_cast<const uint8_t *>(tag) + sizeof(MemTag) <= ChunkEnd(chunk);
}

int SubChunk(Heap *heap, HeapMemInfo *chunk) {
    if (chunk->UseMemTagCount != 0)
        HeapError(nullptr, nullptr,
                  L"SubHeapMemory Error : 使用しているメモリタグがある状態でヒープメモリを外そうとしました  HeapMemInfo->UseMemTagCount:%d",
                  chunk->UseMemTagCount);
    // With nothing in use the free blocks have all been merged, so one free tag must cover the
    // whole chunk. The tests below confirm this before anything is unlinked, and a refusal leaves
    // the heap as it was.
    MemTag *tag = chunk->FirstTag;
    if (InUse(tag)) {
        HeapWarning(tag, chunk, L"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用メモリタグでした");
        return -1;
    }
    if (tag->UseHeapMem != chunk) {
        HeapWarning(tag, chunk,
                    L"SubHeapMemory Error : ヒープメモリを使用している先頭タグが使用しているヒープメモリ情報と一致しません MemTag->UseHeapMem:0x%016llx  HeapMemInfo:0x%016llx",
                    Addr(tag->UseHeapMem), Addr(chunk));
        return -1;
    }
    if (tag->Flags & MemTagFlag_HasNext) {
        HeapWarning(tag, chunk, L"SubHeapMemory Error : ヒープメモリを使用している使用メモリタグが二つ以上あります");
        return -1;
    }
    heap->FreeTagNum--;
    heap->TotalFreeSize -= tag->Size;
    TagLinks::Remove(tag, heap->FirstTag, &heap->LastTag);
    // Must come before ReleaseTag, which in the separate layout wipes the tag and reuses its list
    // link for the spare records.
    RemoveFree(heap, tag);
    ReleaseTag(heap, tag);

    ChunkLinks::Remove(chunk, heap->FirstHeapMem, nullptr);
    heap->HeapMemCount--;
    // The record lives in the chunk itself: keep a copy for the release routine.
    uint8_t record[sizeof(chunk->SystemRecord)];
    memcpy(record, chunk->SystemRecord, sizeof(record));
    const bool obtained = (chunk->Flags & ChunkObtainedByHeap) != 0;
    if (heap->UseSeparateInfo) {
        memset(chunk, 0, sizeof(HeapMemInfo));
        chunk->Next = heap->SpareHeapMems;
        heap->SpareHeapMems = chunk;
        heap->SepHeapMemArrayUseNum--;
    }
    // The last step, as in the default layout both the chunk record and its tag lie in the memory
    // released here. Neither may be read after it.
    if (obtained) heap->FreeRoutine(heap->CallbackData, record);
    return 0;
}

// How FreeBlock leaves a block: a real free merges it with its free neighbours and gives an empty
// chunk back; a realloc in place keeps it where it starts, for TakeBlock to take again at once.
enum class FreeKind { Release, RetakeInPlace };

// Frees a used block: accounting, merging with free neighbours, back into the index, and the
// chunk given back once nothing in it is used.
MemTag *FreeBlock(Heap *heap, MemTag *tag, FreeKind kind) {
    // Both are off for a retake: merging backwards would move the start of the block away from the
    // user's data, and returning the chunk would take the memory TakeBlock is about to use.
    const bool mergeBack = kind == FreeKind::Release, giveBack = kind == FreeKind::Release;
    HeapMemInfo *chunk = tag->UseHeapMem;
    heap->UseTagNum--;
    chunk->UseMemTagCount--;
    // Counted as a block of its own first; each Absorb below then takes one off. Freeing a block
    // between two free ones gives +1 - 1 - 1, one free block fewer than before.
    heap->FreeTagNum++;
    heap->TotalUseSize -= tag->Size;
    heap->TotalFreeSize += tag->Size;
    tag->Flags &= static_cast<uint8_t>(~MemTagFlag_InUse);
    RemoveUsed(heap, tag);
    if (mergeBack && (tag->Flags & MemTagFlag_HasPrev) && !InUse(tag->Prev)) {
        MemTag *previous = tag->Prev;
        RemoveFree(heap, previous);
        Absorb(heap, previous, tag);
        tag = previous;
    }
    // Done for a retake too: this is how a realloc in place gains the room of the free block
    // behind it.
    if ((tag->Flags & MemTagFlag_HasNext) && !InUse(tag->Next)) {
        MemTag *next = tag->Next;
        RemoveFree(heap, next);
        Absorb(heap, tag, next);
    }
    InsertFree(heap, tag);
    // May release the memory that tag lies in, so a caller must not use the returned pointer after
    // a real free. The callers here ignore it.
    if (giveBack && chunk->UseMemTagCount == 0 && (chunk->Flags & ChunkObtainedByHeap)) SubChunk(heap, chunk);
    return tag;
}

// Takes the free block tag for user memory at user of userSize bytes (alignedSize rounded),
// splitting off the rest when it is large enough to be a block of its own.
void TakeBlock(Heap *heap, MemTag *tag, uint8_t *user, size_t userSize, size_t alignedSize, const char *file, int line) {
    HeapMemInfo *chunk = tag->UseHeapMem;
    heap->UseTagNum++;
    chunk->UseMemTagCount++;
    WriteBackLink(heap, tag, user);
    tag->UserSize = userSize;
    tag->UserAddress = user;
    // Must precede InsertUsed, because the free lists and the used list share the same link fields
    // of the tag.
    RemoveFree(heap, tag);
    StampUsed(heap, tag, file, line);
    InsertUsed(heap, tag);

    uint8_t *block = tag->AllocAddress;
    uint8_t *end = block + tag->Size;
    // The end of the block in use. For 100 bytes at alignment 16 in a block at 0x10000, user is
    // 0x10060, the size rounds to 112, and with the 16-byte guard the rest begins at 0x100E0. It
    // splits off if at least 144 bytes remain with an 88-byte tag.
    uint8_t *rest = AlignUp(user + alignedSize + TrailerBytes(heap), 16);
    MemTag *split = nullptr;
    if (rest <= end && static_cast<size_t>(end - rest) >= MinBlock(heap)) split = TakeTagFor(heap, rest);
    if (split == nullptr) {
        // The free block turns into a used one, so the count drops. In the split case the rest
        // takes its place as a free block and the count stays.
        heap->FreeTagNum--;
        heap->TotalFreeSize -= tag->Size;
        heap->TotalUseSize += tag->Size;
    } else {
        split->Size = static_cast<size_t>(end - rest);
        split->UseHeapMem = chunk;
        // Reads the old HasNext of tag, so it must run before that flag is set on tag below. The
        // rest inherits it because it now borders on whatever followed the whole block.
        StampFree(heap, split, static_cast<uint8_t>(MemTagFlag_HasPrev | (tag->Flags & MemTagFlag_HasNext)));
        TagLinks::InsertAfter(split, tag, heap->FirstTag, &heap->LastTag);
        tag->Flags |= MemTagFlag_HasNext;
        tag->Size = static_cast<size_t>(rest - block);
        InsertFree(heap, split);
        WriteGuards(heap, split);
        // Size is the shortened one by now, so only the part really taken moves from the free to
        // the used total.
        heap->TotalFreeSize -= tag->Size;
        heap->TotalUseSize += tag->Size;
    }
    // Placed after the split because the trailing guard belongs at the final end. Nothing in this
    // method writes into the rounded user range, which lets a realloc in place keep the contents.
    WriteGuards(heap, tag);
}

// Obtains chunks until the search size fits: at least one class above it, plus the automatic
// size, halved on failure down to 2 MB.
int GrowHeap(Heap *heap, size_t alignedSize, size_t searchSize) {
    if (!heap->AutoAlloc) return -1;
    int f, s;
    HeapSizeClass(searchSize, &f, &s);
    // The width of one second-level class at this size. For a search size of 1000, f is 9, the
    // width is 16 and nextClass is 1008, the smallest size FindFree would accept.
    const uint64_t unit = 1ull << (f - 5);
    const uint64_t nextClass = (static_cast<uint64_t>(searchSize) / unit + 1) * unit;
    uint64_t grow = alignedSize;
    do {
        // Each round adds 1 MB, or 1 percent once that is more, so tags, guards and alignment are
        // covered beyond the bare request. A request of 300 MB grows by 3 MB.
        const uint64_t step = grow / 100 > ChunkStep ? grow / 100 : ChunkStep;
        grow += step;
    } while (grow < nextClass);
    uint64_t extra = heap->AutoAllocSize;
    for (;;) {
        const uint64_t total = grow + extra;
        if (total <= static_cast<uint64_t>(SIZE_MAX) - 64 && AddHeapMemory(heap, static_cast<size_t>(total)) == 0) return 0;
        // With an automatic size of 16 MB the extra goes 16, 8, 4, 2, and then gives up at 1. An
        // automatic size of 0 gets a single attempt without any extra.
        extra /= 2;
        if (extra < MinGrowExtra) return -1;
    }
}

// The tag of a user pointer, checked against this heap; the matching chunk goes to *chunkOut.
MemTag *FindUserTagIn(Heap *heap, const uint8_t *user, HeapMemInfo **chunkOut) {
    HeapMemInfo *chunk = ChunkAt(heap, user);
    // The link lies in the bytes just before user. Asking for 16 bytes between the start of the
    // area and user keeps the reads below inside the chunk.
    if (chunk == nullptr || user < chunk->FirstTagAddress + 16) return nullptr;
    uint32_t offset;
    memcpy(&offset, user - BackOffsetBytes, BackOffsetBytes);
    MemTag *tag;
    if (!heap->UseSeparateInfo) {
        // A true distance covers at least the tag and the offset, and cannot reach back beyond the
        // first block. This also keeps the whole tag inside the chunk.
        if (offset < DefaultHeaderBytes || offset > static_cast<size_t>(user - chunk->FirstTagAddress)) return nullptr;
        tag = reinterpret_cast<MemTag *>(const_cast<uint8_t *>(user) - offset);
        if (reinterpret_cast<uintptr_t>(tag) & 15) return nullptr;
    } else {
        if (offset != 0) return nullptr;
        memcpy(&tag, user - BackOffsetBytes - sizeof(tag), sizeof(tag));
        if (!TagAddressValid(heap, tag)) return nullptr;
    }
    if (chunkOut != nullptr) *chunkOut = chunk;
    return tag;
}

// The operations given only a user pointer: the heap its tag claims (after the magic matched) is
// locked, the pointer must lead back to that very tag in it, and op(heap, tag, chunk) runs under
// the lock. Each failure is reported with the operation's magic message and halts.
template <typename Operation>
auto WithClaimedTag(uint8_t *user, const wchar_t *magicMessage, Operation op) {
    MemTag *tag = TagOfUserPointer(user);
    // The magic is tested first; only then is Owner taken as a heap whose lock can be entered.
    if (!MagicMatches(tag) || tag->Owner == nullptr) HeapError(nullptr, nullptr, L"%s", magicMessage);
    Heap *heap = tag->Owner;
    ScopedLock lock(&heap->Lock);
    HeapMemInfo *chunk = nullptr;
    // Looks the pointer up again, now through the heap's own chunk list and under its lock. A
    // look-alike tag in memory that does not belong to this heap fails here.
    if (FindUserTagIn(heap, user, &chunk) != tag) HeapError(nullptr, nullptr, L"%s", magicMessage);
    return op(heap, tag, chunk);
}

// The tag must be the one the pointer leads to in this heap.
void CheckTagOfPointer(const Heap *heap, const uint8_t *user, const MemTag *tag, const wchar_t *magicMessage) {
    // Comparing the stored user address catches a pointer into the middle of a block, even when
    // the bytes before it happen to lead to a valid tag.
    if (!MagicMatches(tag) || tag->Owner != heap || tag->UserAddress != user) HeapError(nullptr, nullptr, L"%s", magicMessage);
}

// Size within the chunk, guards intact, in use; each failure is reported and halts.
void CheckUsedBlock(const Heap *heap, const MemTag *tag, const HeapMemInfo *chunk, const wchar_t *guardMessage,
                    const wchar_t *freedMessage) {
    const uint8_t *block = tag->AllocAddress;
    const bool sizeSane = block >= chunk->FirstTagAddress && tag->Size >= 16 && tag->Size <= static_cast<size_t>(ChunkEnd(chunk) - block) &&
                          (heap->UseSeparateInfo || block == reinterpret_cast<const uint8_t *>(tag));
    // Tested before the guards, because the trailing guard is found through Size. The dump gets no
    // chunk, so it reads no user bytes through a tag whose bounds are wrong.
    if (!sizeSane) HeapError(tag, nullptr, L"%s", guardMessage);
    if (!heap->UseSeparateInfo && !GuardsIntact(tag)) HeapError(tag, chunk, L"%s", guardMessage);
    // Tested last: a freed block keeps its tag and normally its guards until the memory is used
    // again, so a second free is named as such and not as damage.
    if (!InUse(tag)) HeapError(tag, chunk, L"%s", freedMessage);
}

const wchar_t FreeMagicMessage[] =
    L"FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています";
const wchar_t ReallocMagicMessage[] =
    L"ReallocMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています";
const wchar_t SizeMagicMessage[] =
    L"GetAllocSize Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています";

} // namespace

// Lets code outside use the same texts: 0 for free, 1 for realloc, any other value for the size
// query.
const wchar_t *HeapMagicMessage(int operation) {
    switch (operation) {
    case 0: return FreeMagicMessage;
    case 1: return ReallocMagicMessage;
    default: return SizeMagicMessage;
    }
}

// The text is passed as an argument to %s, so a percent sign in it is printed and not taken as a
// format.
[[noreturn]] void HeapReportAndHalt(const wchar_t *message) { HeapError(nullptr, nullptr, L"%s", message); }

// ---- Bit scans and classes ------------------------------------------------------------------------

void HeapSizeClass(size_t size, int *fli, int *sli) {
    const uint32_t n = static_cast<uint32_t>(size);
    // The highest bit gives the first level, the next five bits the second. Size 40000 is 32768 +
    // 7232, and 7232 >> 10 is 7, so its class is (15, 7), from 39936 to 40959. Below 32 there are
    // fewer than five bits, so they shift up: 20 gives (4, 8).
    const int f = HeapHighestBit(n);
    const uint32_t rest = f >= 0 ? n ^ (1u << f) : 0;
    *fli = f;
    *sli = f >= 5 ? static_cast<int>(rest >> (f - 5)) : static_cast<int>(rest << (5 - (f < 0 ? 0 : f)));
}

// ---- Operations -----------------------------------------------------------------------------------

int InitializeHeap(Heap *heap, size_t autoAllocSize) {
    // Wipes the structure without looking at it, so calling this on a heap in use would lose its
    // chunks. It has to run before any other operation on the heap.
    memset(heap, 0, sizeof(Heap));
    InitializeDebugCriticalSection(&heap->Lock);
    heap->AutoAlloc = 1;
    heap->AutoAllocSize = autoAllocSize;
    heap->AllocRoutine = HeapOsAllocRoutine;
    heap->AddressRoutine = HeapOsAddressRoutine;
    heap->SizeRoutine = HeapOsSizeRoutine;
    heap->FreeRoutine = HeapOsFreeRoutine;
    // A zero Strategy marks a heap that is not set up, and the operations given a heap directly
    // test it before they lock.
    heap->Strategy = 1;
    heap->Aligned = 16;
    heap->UseSeparateInfo = 0;
    return 0;
}

int TerminateHeap(Heap *heap) {
    if (heap->Strategy == 0) return 0;
    {
        ScopedLock lock(&heap->Lock);
        HeapMemInfo *chunk = heap->FirstHeapMem;
        while (chunk != nullptr) {
            // Read before the release, because the chunk's record may lie in the memory that
            // FreeRoutine gives back. The copy of SystemRecord below has the same reason.
            HeapMemInfo *next = chunk->Next;
            if (chunk->Flags & ChunkObtainedByHeap) {
                uint8_t record[sizeof(chunk->SystemRecord)];
                memcpy(record, chunk->SystemRecord, sizeof(record));
                heap->FreeRoutine(heap->CallbackData, record);
            }
            chunk = next;
        }
    }
    DeleteDebugCriticalSection(&heap->Lock);
    // Leaves Strategy at 0, so a second call returns at once and later allocations get null.
    // Blocks still in use went with their chunks, without a report.
    memset(heap, 0, sizeof(Heap));
    return 0;
}

int SetHeapSeparateInfo(Heap *heap, MemTag *tags, int tagCount, HeapMemInfo *infos, int infoCount) {
    if (heap->Strategy == 0 || tags == nullptr || infos == nullptr || tagCount <= 0 || infoCount <= 0) return -1;
    ScopedLock lock(&heap->Lock);
    // Allowed only before the first chunk: its blocks would have been laid out with tags inside,
    // and the two layouts cannot be mixed in one heap. The heap keeps using both arrays, so they
    // must live as long as it does.
    if (heap->FirstHeapMem != nullptr) return -1;
    memset(tags, 0, sizeof(MemTag) * static_cast<size_t>(tagCount));
    memset(infos, 0, sizeof(HeapMemInfo) * static_cast<size_t>(infoCount));
    heap->SepTagArray = tags;
    heap->SepTagArrayLength = tagCount;
    heap->SepTagArrayUseNum = 0;
    heap->SepHeapMemArray = infos;
    heap->SepHeapMemArrayLength = infoCount;
    heap->SepHeapMemArrayUseNum = 0;
    heap->SpareTags = nullptr;
    // Built from the back, so records are first handed out from index 0 upwards.
    for (int i = tagCount - 1; i >= 0; i--) {
        tags[i].ListNext = heap->SpareTags;
        heap->SpareTags = &tags[i];
    }
    heap->SpareHeapMems = nullptr;
    for (int i = infoCount - 1; i >= 0; i--) {
        infos[i].Next = heap->SpareHeapMems;
        heap->SpareHeapMems = &infos[i];
    }
    heap->UseSeparateInfo = 1;
    return 0;
}

int AddHeapMemory(Heap *heap, size_t size) {
    if (heap->Strategy == 0 || size > SIZE_MAX - 64) return -1;
    ScopedLock lock(&heap->Lock);
    // The 16 extra bytes make up for rounding the start up. A size of 0x180005 asks for 0x180020
    // bytes; anything below 1 MB asks for 1 MB plus 16.
    const size_t wanted = size < ChunkStep ? ChunkStep + 16 : AlignUp(size + 16, 16);
    uint8_t record[sizeof(HeapMemInfo::SystemRecord)] = {};
    if (heap->AllocRoutine(heap->CallbackData, wanted, record) < 0) {
        HeapWarning(nullptr, nullptr, L"ヒープ用メモリの確保に失敗しました");
        return -1;
    }
    uint8_t *base = static_cast<uint8_t *>(heap->AddressRoutine(heap->CallbackData, record));
    uint8_t *infoAddress = AlignUp(base, 16);
    uint8_t *end = reinterpret_cast<uint8_t *>(reinterpret_cast<uintptr_t>(base + wanted) & ~static_cast<uintptr_t>(15));
    HeapMemInfo *chunk;
    uint8_t *firstTag;
    if (!heap->UseSeparateInfo) {
        chunk = reinterpret_cast<HeapMemInfo *>(infoAddress);
        firstTag = AlignUp(infoAddress + sizeof(HeapMemInfo), 16);
    } else {
        chunk = heap->SpareHeapMems;
        // Both a chunk record and a tag are needed, so they are checked together before either is
        // taken, and the fresh memory goes straight back if one is short.
        if (chunk == nullptr || heap->SpareTags == nullptr) {
            heap->FreeRoutine(heap->CallbackData, record);
            return -1;
        }
        heap->SpareHeapMems = chunk->Next;
        heap->SepHeapMemArrayUseNum++;
        firstTag = infoAddress;
    }
    memset(chunk, 0, sizeof(HeapMemInfo));
    chunk->Address = base;
    chunk->Size = wanted;
    chunk->InfoAddress = infoAddress;
    chunk->Usable = static_cast<size_t>(end - infoAddress);
    chunk->FirstTagAddress = firstTag;
    chunk->FirstTagSize = static_cast<size_t>(end - firstTag);
    chunk->Flags = ChunkObtainedByHeap;
    memcpy(chunk->SystemRecord, record, sizeof(record));
    ChunkLinks::InsertAfter(chunk, nullptr, heap->FirstHeapMem, nullptr);
    heap->HeapMemCount++;

    MemTag *tag = TakeTagFor(heap, firstTag);
    tag->Size = chunk->FirstTagSize;
    tag->UseHeapMem = chunk;
    // No neighbour flags: the list puts this tag next to those of other chunks, but without the
    // flags FreeBlock does not merge across the border, even if two chunks lie side by side.
    StampFree(heap, tag, 0);
    WriteGuards(heap, tag);
    TagLinks::InsertAfter(tag, nullptr, heap->FirstTag, &heap->LastTag);
    chunk->FirstTag = tag;
    heap->FreeTagNum++;
    heap->TotalFreeSize += tag->Size;
    InsertFree(heap, tag);
    return 0;
}

int SubHeapMemory(Heap *heap, void *address) {
    if (heap->Strategy == 0) return -1;
    ScopedLock lock(&heap->Lock);
    // Matches the address exactly as AddressRoutine returned it, not the rounded one or an address
    // inside the chunk. An unknown address halts the process.
    HeapMemInfo *chunk = heap->FirstHeapMem;
    while (chunk != nullptr && chunk->Address != address) chunk = chunk->Next;
    if (chunk == nullptr)
        HeapError(nullptr, nullptr, L"SubHeapMemory Error : 指定されたメモリアドレスを持つヒープメモリが見つかりません  HeapAddress:0x%016llx",
                  Addr(address));
    return SubChunk(heap, chunk);
}

MemTag *AllocHeapMemory(Heap *heap, size_t size, size_t alignment, const char *file, int line) {
    if (size == 0 || heap->Strategy == 0) return nullptr;
    ScopedLock lock(&heap->Lock);
    size_t a = alignment == 0 ? heap->Aligned : alignment;
    if (a < 16) a = 16;
    if (a > 0x10000000u) return nullptr;
    while (a & (a - 1)) a = (a | (a - 1)) + 1;   // a power of two at least as large
    // Keeps the rounding and the sum below within range. The subtraction cannot wrap, since a is
    // at most 0x10000000 at this point.
    if (size > static_cast<size_t>(MaxBlockSize / 2) - a) return nullptr;
    const size_t alignedSize = AlignUp(size, a);
    // Allows for the worst alignment inside a block. For 100 bytes at 16 this is 112 + 32 + 92 +
    // 16 + 35 = 287, cut to 272, while the block taken needs 224; TakeBlock splits off the rest if
    // it is large enough.
    const uint64_t search = (static_cast<uint64_t>(alignedSize) + 2 * a + HeaderBytes(heap) + TrailerBytes(heap) + 35) &
                            ~static_cast<uint64_t>(a - 1);
    if (search > MaxBlockSize) return nullptr;
    MemTag *tag = FindFree(heap, static_cast<size_t>(search));
    if (tag == nullptr) {
        // A new chunk is made to reach the next class up, so the second search normally succeeds
        // and is tried only once.
        if (GrowHeap(heap, alignedSize, static_cast<size_t>(search)) != 0) return nullptr;
        tag = FindFree(heap, static_cast<size_t>(search));
        if (tag == nullptr) return nullptr;
    }
    uint8_t *user = AlignUp(tag->AllocAddress + HeaderBytes(heap), a);
    // The search size already covers this, so a block that is too small means the index no longer
    // matches the block sizes, and the heap halts.
    if (user + alignedSize + TrailerBytes(heap) > tag->AllocAddress + tag->Size) {
        if (heap->UseSeparateInfo) HeapError(nullptr, nullptr, L"TLSF カテゴリ構造エラー 1  MemTag->Size %d", static_cast<int>(tag->Size));
        HeapError(nullptr, nullptr, L"TLSF カテゴリ構造エラー 2  MemTag->Size %d", static_cast<int>(tag->Size));
    }
    TakeBlock(heap, tag, user, size, alignedSize, file, line);
    return tag;
}

int FreeHeapTag(Heap *heap, void *userPointer, MemTag *tag, HeapMemInfo *chunk) {
    uint8_t *user = static_cast<uint8_t *>(userPointer);
    ScopedLock lock(&heap->Lock);
    // Tag and chunk come from the caller, who may have looked them up without the lock, so the tag
    // is checked against the pointer again here.
    CheckTagOfPointer(heap, user, tag, FreeMagicMessage);
    CheckUsedBlock(heap, tag, chunk,
                   L"FreeMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます",
                   L"FreeMemory Error : 解放済みのメモリに対して再度解放しようとしました");
    FreeBlock(heap, tag, FreeKind::Release);
    return 0;
}

int FreeHeapMemory(void *userPointer) {
    if (userPointer == nullptr) return 0;
    uint8_t *user = static_cast<uint8_t *>(userPointer);
    return WithClaimedTag(user, FreeMagicMessage,
                          [user](Heap *heap, MemTag *tag, HeapMemInfo *chunk) { return FreeHeapTag(heap, user, tag, chunk); });
}

void *ReallocHeapTag(Heap *heap, void *userPointer, MemTag *tag, HeapMemInfo *chunk, size_t size, const char *file, int line) {
    uint8_t *user = static_cast<uint8_t *>(userPointer);
    ScopedLock lock(&heap->Lock);
    CheckTagOfPointer(heap, user, tag, ReallocMagicMessage);
    // A size of 0 frees nothing: the caller gets null and the block stays allocated.
    if (size == 0) return nullptr;
    // Checked before the same-size shortcut, which would otherwise mark a freed block as used.
    CheckUsedBlock(heap, tag, chunk,
                   L"ReallocMemory Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます",
                   L"ReallocMemory Error : 解放済みのメモリに対して再確保をしようとしました");
    if (size == tag->UserSize) {
        // The block stays as it is but gets a new number, time, file and line, so a dump names the
        // latest caller.
        StampUsed(heap, tag, file, line);
        return user;
    }
    if (size > static_cast<size_t>(MaxBlockSize / 2)) return nullptr;
    const size_t aligned = heap->Aligned;
    const size_t alignedSize = AlignUp(size, aligned);
    // The bytes from user to the trailing guard, slack included. A 224-byte block with user at
    // offset 96 has 224 - 96 - 16 = 112.
    const size_t rawRoom = static_cast<size_t>(tag->AllocAddress + tag->Size - user) - TrailerBytes(heap);
    const size_t room = rawRoom & ~(aligned - 1);
    const bool nextFree = (tag->Flags & MemTagFlag_HasNext) && !InUse(tag->Next);
    // The whole size of the next block counts, its tag included, since that tag disappears in the
    // merge and the guard moves to the new end. Shrinking passes the first test, and TakeBlock can
    // then split off the tail.
    if (room >= alignedSize || (nextFree && room + tag->Next->Size >= alignedSize)) {
        FreeBlock(heap, tag, FreeKind::RetakeInPlace);
        TakeBlock(heap, tag, user, size, alignedSize, file, line);
        return user;
    }
    // A block that moves gets the heap's default alignment, whatever it was first allocated with.
    // On failure the old block is untouched and still belongs to the caller.
    MemTag *moved = AllocHeapMemory(heap, size, aligned, file, line);
    if (moved == nullptr) return nullptr;
    // Copies no more than the old block holds or the new one has room for. The old block is freed
    // only afterwards, as a free may give its chunk back.
    memcpy(moved->UserAddress, user, rawRoom < alignedSize ? rawRoom : alignedSize);
    FreeBlock(heap, tag, FreeKind::Release);
    return moved->UserAddress;
}

void *ReallocHeapMemory(void *userPointer, size_t size, const char *file, int line) {
    // A null pointer names no heap to allocate from, so unlike the C realloc this does not
    // allocate.
    if (userPointer == nullptr) return nullptr;
    uint8_t *user = static_cast<uint8_t *>(userPointer);
    return WithClaimedTag(user, ReallocMagicMessage, [&](Heap *heap, MemTag *tag, HeapMemInfo *chunk) {
        return ReallocHeapTag(heap, user, tag, chunk, size, file, line);
    });
}

size_t GetHeapTagAllocSize(Heap *heap, void *userPointer, MemTag *tag, HeapMemInfo *chunk) {
    ScopedLock lock(&heap->Lock);
    CheckTagOfPointer(heap, static_cast<uint8_t *>(userPointer), tag, SizeMagicMessage);
    if (!InUse(tag))
        HeapError(tag, chunk, L"GetAllocSize Error : 解放済みのメモリに対して確保メモリサイズの取得を行おうとしました");
    // The size the caller asked for, without the rounding or slack of the block.
    return tag->UserSize;
}

size_t GetHeapAllocSize(void *userPointer) {
    if (userPointer == nullptr) return 0;
    uint8_t *user = static_cast<uint8_t *>(userPointer);
    return WithClaimedTag(user, SizeMagicMessage,
                          [user](Heap *heap, MemTag *tag, HeapMemInfo *chunk) { return GetHeapTagAllocSize(heap, user, tag, chunk); });
}

MemTag *HeapFindUserTag(Heap *heap, const void *userPointer, HeapMemInfo **chunk) {
    if (heap->Strategy == 0 || userPointer == nullptr) return nullptr;
    // Takes no lock and tests neither magic nor use. The operations that accept a tag check those
    // themselves under the lock.
    return FindUserTagIn(heap, static_cast<const uint8_t *>(userPointer), chunk);
}

int DumpHeapTag(void *userPointer) {
    if (userPointer == nullptr) return -1;
    uint8_t *user = static_cast<uint8_t *>(userPointer);
    MemTag *tag = TagOfUserPointer(user);
    // Unlike the free and realloc paths, a pointer that does not fit is only answered with -1, so
    // a dump does not halt the process.
    if (!MagicMatches(tag) || tag->Owner == nullptr) return -1;
    Heap *heap = tag->Owner;
    ScopedLock lock(&heap->Lock);
    HeapMemInfo *chunk = nullptr;
    if (FindUserTagIn(heap, user, &chunk) != tag) return -1;
    DumpTagLine(tag, chunk);
    return 0;
}

int DumpHeapUsed(Heap *heap) {
    if (heap->Strategy == 0) return 0;
    // Held for the whole walk, so other threads cannot change the used list between two lines.
    ScopedLock lock(&heap->Lock);
    // The next tag is read after the line is written: a log line may allocate and free a block.
    for (MemTag *tag = heap->FirstUseTag; tag != nullptr; tag = tag->ListNext) DumpTagLine(tag, tag->UseHeapMem);
    return 0;
}

// ---- Consistency check ----------------------------------------------------------------------------

int HeapErrorCheck(Heap *heap) {
    // The checks build on one another: tags are proved readable before sizes are summed, and sums
    // and links are compared before the lists are walked. A mismatch halts inside HeapError, so
    // the return at the end is reached only when everything agrees.
    if (heap->Strategy == 0) return 0;
    ScopedLock lock(&heap->Lock);
    const bool separate = heap->UseSeparateInfo != 0;
    const wchar_t *const separateText = separate ? L"TRUE" : L"FALSE";
    // A damaged link could make a list circular: no list is longer than the blocks that fit.
    size_t limit = 16 + static_cast<size_t>(heap->SepTagArrayLength);
    // A block has at least 16 bytes, so a 1 MB area adds 65536 to the limit. A walk that takes
    // more steps must be going round in a circle.
    for (HeapMemInfo *chunk = heap->FirstHeapMem; chunk != nullptr; chunk = chunk->Next) limit += chunk->FirstTagSize / 16;

    // 1. Every tag: readable, its magic, inside its chunk's tag area, guards intact.
    size_t steps = 0;
    for (MemTag *tag = heap->FirstTag; tag != nullptr; tag = tag->Next) {
        // The address is tested before anything is read from the tag. No tag is passed to the
        // report, because its contents cannot be trusted yet.
        if (++steps > limit || !TagAddressValid(heap, tag))
            HeapError(nullptr, nullptr, L"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = %s",
                      separateText);
        if (!MagicMatches(tag))
            HeapError(nullptr, nullptr,
                      L"HeapErrorCheck Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、メモリが破壊されています");
        const HeapMemInfo *chunk = tag->UseHeapMem;
        const uint8_t *block = tag->AllocAddress;
        // IsChunkOf stands first so that the fields of chunk are read only if it is really one of
        // this heap's.
        const bool inside = IsChunkOf(heap, chunk) && block >= chunk->FirstTagAddress && tag->Size >= 16 &&
                            tag->Size <= static_cast<size_t>(ChunkEnd(chunk) - block) &&
                            (separate || block == reinterpret_cast<const uint8_t *>(tag));
        if (!inside)
            HeapError(tag, nullptr, L"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = %s",
                      separateText);
        if (!separate && !GuardsIntact(tag))
            HeapError(tag, chunk, L"HeapErrorCheck Error : デバッグ領域の破壊を確認しました、メモリの不正なアクセスが発生したことが考えられます");
    }
    // 2. Alignment of every block.
    for (MemTag *tag = heap->FirstTag; tag != nullptr; tag = tag->Next)
        if (reinterpret_cast<uintptr_t>(tag->AllocAddress) & 15)
            HeapError(tag, tag->UseHeapMem, L"HeapErrorCheck Error : メモリタグのアラインが不正です  Heap->UseSeparateInfo = %s", separateText);
    // 3. Totals.
    long long totalSize = 0;
    for (MemTag *tag = heap->FirstTag; tag != nullptr; tag = tag->Next) totalSize += static_cast<long long>(tag->Size);
    const long long accounted = static_cast<long long>(heap->TotalUseSize) + static_cast<long long>(heap->TotalFreeSize);
    if (totalSize != accounted)
        HeapError(nullptr, nullptr,
                  L"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   ( Heap->TotalUseSize + Heap->TotalFreeSize ):%lld",
                  totalSize, accounted);
    long long chunkTotal = 0;
    for (HeapMemInfo *chunk = heap->FirstHeapMem; chunk != nullptr; chunk = chunk->Next)
        chunkTotal += static_cast<long long>(chunk->FirstTagSize);
    // The tags fill each chunk without gaps, so their sizes must add up to the areas too. This
    // catches a tag that fell out of the list even if the running totals agree with the list.
    if (totalSize != chunkTotal)
        HeapError(nullptr, nullptr, L"HeapErrorCheck Error : 総メモリサイズが一致しません  TotalSize:%lld   TotalSize2:%lld", totalSize,
                  chunkTotal);
    // 4. Neighbours in a chunk meet exactly.
    for (MemTag *tag = heap->FirstTag; tag != nullptr; tag = tag->Next) {
        if (tag->Flags & MemTagFlag_HasPrev) {
            const MemTag *previous = tag->Prev;
            // A missing neighbour becomes a null address, which cannot equal a block's start, so a
            // flag without its link is reported as well.
            const uint8_t *meets = previous != nullptr ? previous->AllocAddress + previous->Size : nullptr;
            if (meets != tag->AllocAddress) {
                if (separate)
                    HeapError(tag, tag->UseHeapMem,
                              L"HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev->AllocAddress + MemTag->Prev->Size ):0x%016llx  MemTag->AllocAddress:0x%016llx",
                              Addr(meets), Addr(tag->AllocAddress));
                HeapError(tag, tag->UseHeapMem,
                          L"HeapErrorCheck Error : メモリタグの連結情報が不正です  ( MemTag->Prev + MemTag->Prev->Size ):0x%016llx  MemTag:0x%016llx",
                          Addr(meets), Addr(tag));
            }
        }
        if (tag->Flags & MemTagFlag_HasNext) {
            const uint8_t *next = tag->Next != nullptr ? tag->Next->AllocAddress : nullptr;
            if (next != tag->AllocAddress + tag->Size) {
                if (separate)
                    HeapError(tag, tag->UseHeapMem,
                              L"HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next->AllocAddress:0x%016llx  ( MemTag->AllocAddress + MemTag->Size ):0x%016llx",
                              Addr(next), Addr(tag->AllocAddress + tag->Size));
                HeapError(tag, tag->UseHeapMem,
                          L"HeapErrorCheck Error : メモリタグの連結情報が不正です  MemTag->Next:0x%016llx  ( MemTag + MemTag->Size ):0x%016llx",
                          Addr(next), Addr(tag->AllocAddress + tag->Size));
            }
        }
    }
    // 5. No two free blocks touch.
    for (MemTag *tag = heap->FirstTag; tag != nullptr; tag = tag->Next) {
        if (InUse(tag)) continue;
        // FreeBlock merges on both sides, so two free blocks side by side mean a merge was missed
        // or a flag is wrong.
        if ((tag->Flags & MemTagFlag_HasPrev) && !InUse(tag->Prev))
            HeapError(tag, tag->UseHeapMem, L"HeapErrorCheck Error : 空きメモリタグが下位メモリアドレス方向に連続しています");
        if ((tag->Flags & MemTagFlag_HasNext) && !InUse(tag->Next))
            HeapError(tag, tag->UseHeapMem, L"HeapErrorCheck Error : 空きメモリタグが上位メモリアドレス方向に連続しています");
    }
    // 6. Spare records of the separate layout.
    if (separate) {
        int tagNum = 0;
        // Stops one past the length of the array, which is enough to make the count below differ
        // if the spare list is circular.
        for (MemTag *tag = heap->SpareTags; tag != nullptr && tagNum <= heap->SepTagArrayLength; tag = tag->ListNext) tagNum++;
        if (tagNum != heap->SepTagArrayLength - heap->SepTagArrayUseNum)
            HeapError(nullptr, nullptr,
                      L"HeapErrorCheck Error : タグ配列分離タイプの未使用タグの数が一致しません  TagNum:%d  ( Heap->SepTagArrayLength - Heap->SepTagArrayUseNum ):%d",
                      tagNum, heap->SepTagArrayLength - heap->SepTagArrayUseNum);
        int memNum = 0;
        for (HeapMemInfo *info = heap->SpareHeapMems; info != nullptr && memNum <= heap->SepHeapMemArrayLength; info = info->Next) memNum++;
        if (memNum != heap->SepHeapMemArrayLength - heap->SepHeapMemArrayUseNum)
            HeapError(nullptr, nullptr,
                      L"HeapErrorCheck Error : ヒープメモリ情報分離タイプの未使用情報の数が一致しません  HeapMemNum:%d  ( Heap->SepHeapMemArrayLength - Heap->SepHeapMemArrayUseNum ):%d",
                      memNum, heap->SepHeapMemArrayLength - heap->SepHeapMemArrayUseNum);
    }
    // 7. The used list.
    int useNum = 0;
    long long useSize = 0;
    steps = 0;
    for (MemTag *tag = heap->FirstUseTag; tag != nullptr; tag = tag->ListNext) {
        // The order matters: the address is proved valid before the magic and the flags are read
        // through it.
        if (++steps > limit || !TagAddressValid(heap, tag) || !MagicMatches(tag) || !InUse(tag))
            HeapError(nullptr, nullptr, L"HeapErrorCheck Error : 使用メモリタグのリストの中に空きメモリタグがありました");
        useNum++;
        useSize += static_cast<long long>(tag->Size);
    }
    if (useNum != heap->UseTagNum)
        HeapError(nullptr, nullptr, L"HeapErrorCheck Error : 使用メモリタグの数が一致しません  UseNum:%d  Heap->UseTagNum:%d", useNum,
                  heap->UseTagNum);
    if (useSize != static_cast<long long>(heap->TotalUseSize))
        HeapError(nullptr, nullptr, L"HeapErrorCheck Error : 使用メモリのサイズが一致しません  TotalUseSize:%lld  Heap->TotalUseSize:%lld",
                  useSize, static_cast<long long>(heap->TotalUseSize));
    for (MemTag *tag = heap->FirstUseTag; tag != nullptr; tag = tag->ListNext) {
        // The heap's alignment is the least a used block may have; a block allocated with a larger
        // one passes this as well.
        if (reinterpret_cast<uintptr_t>(tag->UserAddress) & (heap->Aligned - 1))
            HeapError(tag, tag->UseHeapMem,
                      L"HeapErrorCheck Error : ユーザーメモリのアラインが指定されたアラインと異なります  MemTag->UserAddress:0x%016llx  Heap->Aligned:0x%08x",
                      Addr(tag->UserAddress), static_cast<unsigned int>(heap->Aligned));
        const uint8_t *user = tag->UserAddress;
        const uint8_t *blockEnd = tag->AllocAddress + tag->Size - TrailerBytes(heap);
        // The requested size must end before the trailing guard. The order of the tests keeps the
        // last subtraction from going below zero.
        if (user < tag->AllocAddress + HeaderBytes(heap) || user > blockEnd || tag->UserSize > static_cast<size_t>(blockEnd - user))
            HeapError(tag, nullptr, L"HeapErrorCheck Error : ユーザーメモリが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = %s",
                      separateText);
    }
    // 8. The index.
    int freeNum = 0;
    long long freeSize = 0;
    for (int i = 0; i < HeapFirstLevels; i++) {
        // FindFree would take the lowest set bit of an empty word here, so a first-level bit
        // without any second-level bit is an error.
        if ((heap->FirstLevelBits & (1u << i)) && heap->SecondLevelBits[i] == 0)
            HeapError(nullptr, nullptr, L"HeapErrorCheck Error : TLSFエラー　　カテゴリ１テーブルエラー");
        for (int j = 0; j < HeapSecondLevels; j++) {
            if ((heap->SecondLevelBits[i] & (1u << j)) && heap->FreeLists[i][j] == nullptr)
                HeapError(nullptr, nullptr, L"HeapErrorCheck Error : TLSFエラー　　カテゴリ２テーブルエラー");
            steps = 0;
            // Walked whatever the bits say, so a list whose bit is wrongly clear still enters the
            // counts, and its tags are still checked.
            for (MemTag *tag = heap->FreeLists[i][j]; tag != nullptr; tag = tag->ListNext) {
                if (++steps > limit || !TagAddressValid(heap, tag) || !MagicMatches(tag))
                    HeapError(nullptr, nullptr, L"HeapErrorCheck Error : メモリタグが確保したヒープメモリの範囲にありません  Heap->UseSeparateInfo = %s",
                              separateText);
                int msb, sli;
                HeapSizeClass(tag->Size, &msb, &sli);
                // A block filed under the wrong class could be returned for a request it is too
                // small for. The class stored in the tag is compared next, as RemoveFree relies on
                // it.
                if (msb != i || sli != j)
                    HeapError(tag, tag->UseHeapMem, L"HeapErrorCheck Error : TLSFエラー　　空きメモリタグサイズエラー  MSB:%d  i:%d  SLI:%d  j:%d", msb,
                              i, sli, j);
                if (tag->FLI != msb || tag->SLI != sli)
                    HeapError(tag, tag->UseHeapMem,
                              L"HeapErrorCheck Error : TLSFエラー　　空きメモリタグカテゴリ情報エラー  MemTag->FLI:%d  MSB:%d  MemTag->SLI:%d  SLI:%d",
                              tag->FLI, msb, tag->SLI, sli);
                if (InUse(tag))
                    HeapError(tag, tag->UseHeapMem, L"HeapErrorCheck Error : TLSFエラー　　空きメモリタグリストに使用メモリタグが含まれていました");
                freeNum++;
                freeSize += static_cast<long long>(tag->Size);
            }
        }
    }
    // 9. Free totals.
    if (freeNum != heap->FreeTagNum)
        HeapError(nullptr, nullptr, L"HeapErrorCheck Error : 空きメモリタグの数が一致しません  FreeNum:%d  Heap->FreeTagNum:%d", freeNum,
                  heap->FreeTagNum);
    // The lists and the running total must agree, so a free block left out of the index shows up
    // here or in the count above.
    if (freeSize != static_cast<long long>(heap->TotalFreeSize))
        HeapError(nullptr, nullptr, L"HeapErrorCheck Error : 空きメモリのサイズが一致しません  TotalFreeSize:%lld  Heap->TotalFreeSize:%lld",
                  freeSize, static_cast<long long>(heap->TotalFreeSize));
    return 0;
}

} // namespace Morva
