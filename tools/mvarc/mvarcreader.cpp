// The packer's archive reader: header, table block and members through the pure decoders.
#include "mvarcreader.h"

#include <string.h>

#include "mvarccharset.h"

using namespace Morva;

namespace MvArc {

namespace {

// Plain fseek takes a long, which is 32 bits on Windows, so offsets past 2 GiB need the wide call.
bool Seek64(FILE *file, uint64_t offset) {
#ifdef _WIN32
    return _fseeki64(file, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Leaves the file position at the end, which does no harm because ReadAt seeks before it reads. A
// failure gives 0, and Finish then stops at the header, since ReadAt refuses to read past Size.
uint64_t FileSize64(FILE *file) {
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return 0;
    const long long size = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return 0;
    const off_t size = ftello(file);
#endif
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}

} // namespace

// The reader owns File but not Image: an image given to OpenMemory stays the caller's and must
// outlive the reader, because ReadMember still copies from it.
ArchiveReader::~ArchiveReader() {
    if (File != nullptr) fclose(File);
}

bool ArchiveReader::ReadAt(uint64_t offset, void *dest, size_t size) {
    // Subtracting avoids the wrap that offset + size could have. With Size 100, offset 90 and size
    // 20, the 10 bytes left are less than 20, so the read is refused.
    if (offset > Size || Size - offset < size) return false;
    // An empty vector may hand over a null dest, which must not reach memcpy.
    if (size == 0) return true;
    if (Image != nullptr) {
        memcpy(dest, Image + offset, size);
        return true;
    }
    return Seek64(File, offset) && fread(dest, 1, size, File) == size;
}

bool ArchiveReader::Open(const std::filesystem::path &path, const std::string &key, std::string *error) {
#ifdef _WIN32
    File = _wfopen(path.c_str(), L"rb");
#else
    File = fopen(path.c_str(), "rb");
#endif
    if (File == nullptr) {
        *error = "cannot open " + path.u8string();
        return false;
    }
    // Size has to be known before Finish runs, as each ReadAt and the header check measure against
    // it.
    Size = FileSize64(File);
    return Finish(key, error);
}

bool ArchiveReader::OpenMemory(const uint8_t *image, size_t size, const std::string &key, std::string *error) {
    Image = image;
    Size = size;
    return Finish(key, error);
}

// Shared by both ways of opening. It reads the header, loads and unscrambles the stored table,
// decodes it into Block and lists the items. Each step relies on the checks before it, so their
// order matters.
bool ArchiveReader::Finish(const std::string &key, std::string *error) {
    uint8_t raw[ArchiveHeaderBytes];
    if (!ReadAt(0, raw, sizeof(raw)) || !ParseArchiveHeader(raw, &Head)) {
        *error = "not an archive (bad magic or version)";
        return false;
    }
    if (!CheckArchiveHeader(Head, Size)) {
        *error = "the archive header does not fit the file";
        return false;
    }
    Format = ArchiveCharCodeFormatInUse(Head.CharCodeFormat);
    KeyString = key.empty() ? std::string(ArchiveDefaultKeyString) : key;
    // The writer cuts long keys at the same length, so both sides derive the same key bytes.
    if (KeyString.size() > static_cast<size_t>(ArchiveKeyStringMax)) KeyString.resize(ArchiveKeyStringMax);
    const uint64_t storedSize = ArchiveTableStoredSize(Head, Size);
    if (storedSize > 0x7FFFFFFFu) {
        *error = "the table of names is too large";
        return false;
    }
    std::vector<uint8_t> stored(static_cast<size_t>(storedSize));
    Track(stored.size());
    if (!ReadAt(Head.HeadStart, stored.data(), stored.size())) {
        *error = "cannot read the table of names";
        return false;
    }
    if (!(Head.Flags & ArchiveFlagNoKey)) {
        uint8_t key7[ArchiveKeyBytesCount];
        ArchiveKeyBytes(reinterpret_cast<const uint8_t *>(KeyString.c_str()), KeyString.size(), key7);
        // The table is scrambled from position 0 with the archive's key, whereas members start at
        // their DataSize and have keys of their own.
        ScrambleBytes(stored.data(), stored.size(), 0, key7);
    }
    const int64_t scratchSize = ArchiveTableScratchSize(Head, stored.data(), stored.size());
    if (scratchSize < 0) {
        *error = "the table of names does not decode (wrong key or damaged archive)";
        return false;
    }
    std::vector<uint8_t> scratch(static_cast<size_t>(scratchSize));
    Track(scratch.size());
    // The HeadSize-byte block is made only once the stored streams are seen to announce it.
    if (!PrepareArchiveTableBlock(Head, stored.data(), stored.size(), scratch.data(), scratch.size())) {
        *error = "the table of names does not decode (wrong key or damaged archive)";
        return false;
    }
    // Limit is compared before Block is allocated, so LimitDecodedSize must be called before
    // opening to have an effect on the table.
    if (Head.HeadSize > Limit) {
        *error = "the table of names is too large";
        return false;
    }
    Block.assign(Head.HeadSize, 0);
    Track(Block.size());
    if (!DecodeArchiveTableBlock(Head, stored.data(), stored.size(), scratch.data(), scratch.size(), Block.data())) {
        *error = "the table of names does not decode (wrong key or damaged archive)";
        return false;
    }
    // Table_ points into Block, so Block must not be resized or reassigned while the table is in
    // use.
    Table_ = {Block.data(), Block.size(), Head.FileTableOffset, Head.DirTableOffset, Format};
    // This must come before CollectItems, which follows directory offsets without looking for
    // loops itself.
    if (!ValidateArchiveTable(Table_)) {
        *error = "the table of names is inconsistent (wrong key or damaged archive)";
        return false;
    }
    CollectItems();
    return true;
}

// Walks the tree depth first with a stack of its own instead of recursion. A root holding folder a
// (with file b inside) and file c gives the items a, b, c with the parents NoParent, 0, NoParent.
void ArchiveReader::CollectItems() {
    Items_.clear();
    // One open folder per level: the table was checked to be a tree, however deep it is.
    struct Level {
        ArchiveDirEntry Dir;
        uint64_t DirOffset;
        uint64_t Next;
        size_t Item;   // the folder's own item
    };
    std::vector<Level> stack;
    ArchiveDirEntry root;
    // The root directory sits at offset 0. It gets no item itself, so its children carry NoParent
    // and depth 0.
    if (!GetArchiveDirEntry(Table_, 0, &root)) return;
    stack.push_back({root, 0, 0, NoParent});
    while (!stack.empty()) {
        // This reference dies when the push_back at the end of the loop reallocates the stack, so
        // Next is advanced before that and level is not touched afterwards.
        Level &level = stack.back();
        if (level.Next >= level.Dir.EntryCount) {
            stack.pop_back();
            continue;
        }
        ArchiveItem item;
        item.EntryOffset = level.Dir.FirstEntryOffset + level.Next++ * ArchiveFileEntryBytes;
        item.DirOffset = level.DirOffset;
        item.Parent = level.Item;
        item.Depth = stack.size() - 1;
        ArchiveNameView name;
        // Next has already moved on, so an entry that cannot be read is skipped and the walk goes
        // on with its neighbour.
        if (!GetArchiveFileEntry(Table_, item.EntryOffset, &item.Entry) || !GetArchiveName(Table_, item.Entry.NameOffset, &name))
            continue;
        // The name field takes 4 bytes per unit and may end in zero padding, so the real length is
        // worked out within that bound.
        const size_t bytes = ArchiveStringBytes(Format, name.Name, name.UnitCount * 4);
        item.Name.assign(name.Name, name.Name + bytes);
        item.IsDirectory = (item.Entry.Attributes & ArchiveAttributeDirectory) != 0;
        ArchiveDirEntry child;
        // A folder's DataOffset is the offset of its directory in the directory table, not a
        // position in the data.
        const bool enter = item.IsDirectory && GetArchiveDirEntry(Table_, item.Entry.DataOffset, &child);
        const uint64_t childOffset = item.Entry.DataOffset;
        Items_.push_back(std::move(item));
        // The folder was appended just before, so the last index is its own, and its contents will
        // follow it directly in Items_.
        if (enter) stack.push_back({child, childOffset, 0, Items_.size() - 1});
    }
}

// The pointers refer to item itself and to names in Items_, so they hold only while both stay in
// place. The names are gathered upwards and then reversed: b inside a is collected as b, a and
// returned as a, b.
std::vector<const std::vector<uint8_t> *> ArchiveReader::Components(const ArchiveItem &item) const {
    std::vector<const std::vector<uint8_t> *> names;
    for (const ArchiveItem *at = &item;; at = &Items_[at->Parent]) {
        names.push_back(&at->Name);
        if (at->Parent == NoParent) break;
    }
    return std::vector<const std::vector<uint8_t> *>(names.rbegin(), names.rend());
}

// Meant for files, as a folder's DataOffset is no data position. The content is replaced on
// success, but a failure in the final decoding step also leaves it overwritten.
bool ArchiveReader::ReadMember(const ArchiveItem &item, std::vector<uint8_t> *content, std::string *error) {
    const ArchiveFileEntry &e = item.Entry;
    // Named only in messages: building the path takes as long as the item is deep.
    auto where = [&] { return DisplayPath(item); };
    if (!CheckArchiveMember(e, Head.HuffmanKB, Head.DataStart, Size) ||
        (sizeof(size_t) < 8 && e.DataSize > 0x7FFFFFFFu)) {
        *error = where() + ": the member's sizes do not fit the archive";
        return false;
    }
    // Unpacked content is as large as its stored bytes, so its limit is checked before reading.
    // Packed content waits until its streams have been examined.
    if (!ArchiveMemberIsPacked(e) && e.DataSize > Limit) {
        *error = where() + ": the member is too large";
        return false;
    }
    const uint64_t storedSize = ArchiveMemberStoredSize(e, Head.HuffmanKB);
    std::vector<uint8_t> stored(static_cast<size_t>(storedSize));
    Track(stored.size());
    if (!ReadAt(Head.DataStart + e.DataOffset, stored.data(), stored.size())) {
        *error = where() + ": cannot read the member";
        return false;
    }
    if (!(Head.Flags & ArchiveFlagNoKey)) {
        uint8_t key[ArchiveKeyBytesCount];
        // The key depends on the item's place in the table, so DirOffset and EntryOffset must be
        // the ones CollectItems recorded.
        ArchiveMemberKey(Table_, item.DirOffset, item.EntryOffset, reinterpret_cast<const uint8_t *>(KeyString.c_str()),
                         KeyString.size(), key);
        // The scrambling position starts at the decoded size, the same start the writer uses.
        ScrambleBytes(stored.data(), stored.size(), e.DataSize, key);
    }
    if (!ArchiveMemberIsPacked(e) || e.DataSize == 0) {
        stored.resize(static_cast<size_t>(e.DataSize));
        content->swap(stored);
        return true;
    }
    // PrepareArchiveMember and DecodeArchiveMember share this buffer, so it must stay unchanged
    // between the two calls.
    std::vector<uint8_t> scratch(static_cast<size_t>(ArchiveMemberScratchSize(e)));
    Track(scratch.size());
    // The content buffer is made only once the stored streams are seen to announce its size.
    if (!PrepareArchiveMember(stored.data(), stored.size(), e, Head.HuffmanKB, scratch.data())) {
        *error = where() + ": the member does not decode (damaged archive)";
        return false;
    }
    if (e.DataSize > Limit) {
        *error = where() + ": the member is too large";
        return false;
    }
    content->assign(static_cast<size_t>(e.DataSize), 0);
    Track(content->size());
    if (!DecodeArchiveMember(stored.data(), stored.size(), e, Head.HuffmanKB, content->data(), scratch.data())) {
        *error = where() + ": the member does not decode (damaged archive)";
        return false;
    }
    return true;
}

std::string ArchiveReader::DisplayPath(const ArchiveItem &item) const {
    std::string path;
    for (const std::vector<uint8_t> *c : Components(item)) {
        if (!path.empty()) path += '/';
        path += ArchiveNameForDisplay(c->data(), c->size(), Format);
    }
    return path;
}

} // namespace MvArc
