// The archive writer: lays out the table block, codes and scrambles every member, then writes
// the coded table block after the data and the header in front.
#include "mvarcwriter.h"

#include <string.h>

#include <algorithm>
#include <fstream>

#include "mvarchiveformat.h"

using namespace Morva;

namespace MvArc {

// Appends to Bytes. The early return keeps a null pointer from an empty vector out of the pointer
// arithmetic.
bool MemorySink::Write(const void *data, size_t size) {
    if (size == 0) return true;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    Bytes.insert(Bytes.end(), p, p + size);
    return true;
}

// Overwrites bytes that were written before and does not extend the buffer, which is why
// WriteArchive puts down a blank header first.
bool MemorySink::WriteAt(uint64_t offset, const void *data, size_t size) {
    if (offset + size > Bytes.size()) return false;
    memcpy(Bytes.data() + offset, data, size);
    return true;
}

bool FileSink::Write(const void *data, size_t size) {
    if (size == 0) return true;
    // Seeking to the end each time keeps Write an append even after WriteAt has moved the
    // position.
    return fseek(File, 0, SEEK_END) == 0 && fwrite(data, 1, size, File) == size;
}

bool FileSink::WriteAt(uint64_t offset, const void *data, size_t size) {
    if (offset > 0x7FFFFFFFu) return false;   // only the header is rewritten
    return fseek(File, static_cast<long>(offset), SEEK_SET) == 0 && fwrite(data, 1, size, File) == size;
}

namespace {

// Members above this size are copied in pieces and stored without coding.
constexpr uint64_t LargeMember = sizeof(void *) >= 8 ? (uint64_t(1) << 30) : (uint64_t(1) << 28);
// Bounds the memory a large member needs: one buffer of 1 MiB is reused for the whole copy.
constexpr size_t CopyPiece = 1 << 20;

// Ties a file of the source tree to its table entry. Node points into the caller's tree, which
// must stay unchanged until writing ends. The entry is kept as an index because Files reallocates
// while the layout grows.
struct FileRecord {
    const PackNode *Node;
    uint64_t EntryIndex;
    // A byte offset in the directory table, not an index, since that is what ArchiveMemberKey
    // takes.
    uint64_t DirOffset;
    std::string Path;
};

// Collects the three parts of the table block separately. Offsets count from the start of their
// own part, so they stay right however long the other parts become. Records lists the files in the
// order their data is written.
struct Layout {
    int Format = 65001;
    std::vector<uint8_t> Names;
    std::vector<ArchiveFileEntry> Files;
    std::vector<ArchiveDirEntry> Dirs;
    std::vector<FileRecord> Records;
    std::string Error;

    // Appends one name record: unit count and checksum (2 bytes each), the key's Upper form, then
    // the name as given. Both forms take 4 bytes per unit, so a name of 2 units needs 4 + 8 + 8 =
    // 20 bytes.
    bool AddName(const std::vector<uint8_t> &name, uint64_t *offset) {
        ArchiveNameKey key;
        const int taken = BuildArchiveNameKey(Format, name.data(), name.size(), &key);
        // A key that covers fewer bytes than the name means the name was cut at a character that
        // may not occur in it.
        if (taken < 0 || static_cast<size_t>(taken) != name.size()) {
            Error = "a name is too long or holds a separator or a zero character";
            return false;
        }
        *offset = Names.size();
        uint8_t head[4];
        WriteLe16(head, static_cast<uint16_t>(key.UnitCount));
        WriteLe16(head + 2, key.CheckSum);
        Names.insert(Names.end(), head, head + 4);
        Names.insert(Names.end(), key.Upper, key.Upper + key.UnitCount * 4);
        const size_t start = Names.size();
        // Fills the last unit with zeros, from which the reader can tell where the name ends.
        Names.resize(start + key.UnitCount * 4, 0);
        if (!name.empty()) memcpy(Names.data() + start, name.data(), name.size());
        return true;
    }

    // Appends the entries of one directory as a contiguous block, then its subdirectories.
    bool AddDirectory(const PackNode &node, uint64_t dirIndex, const std::string &path) {
        std::vector<const PackNode *> children;
        // Keys stay in the order of node.Children while the pointers in children get sorted. keyOf
        // finds a key by the pointer's distance from the first child, so node.Children must not
        // change meanwhile.
        std::vector<ArchiveNameKey> keys(node.Children.size());
        for (size_t i = 0; i < node.Children.size(); i++) {
            const PackNode &child = node.Children[i];
            if (BuildArchiveNameKey(Format, child.Name.data(), child.Name.size(), &keys[i]) < 0) {
                Error = "a name is too long";
                return false;
            }
            children.push_back(&child);
        }
        auto keyOf = [&](const PackNode *n) -> const ArchiveNameKey & { return keys[static_cast<size_t>(n - node.Children.data())]; };
        // Orders by the Upper form first, and a name that is the beginning of another comes first.
        // The original bytes break ties, so the same set of names gives the same order whatever
        // order the caller listed them in.
        std::sort(children.begin(), children.end(), [&](const PackNode *a, const PackNode *b) {
            const ArchiveNameKey &ka = keyOf(a), &kb = keyOf(b);
            const int c = memcmp(ka.Upper, kb.Upper, std::min(ka.UnitCount, kb.UnitCount) * 4);
            if (c != 0) return c < 0;
            if (ka.UnitCount != kb.UnitCount) return ka.UnitCount < kb.UnitCount;
            return a->Name < b->Name;
        });
        // Lookups ignore the case of 'a'..'z': two names that differ only there cannot both be found.
        for (size_t i = 1; i < children.size(); i++) {
            const ArchiveNameKey &ka = keyOf(children[i - 1]), &kb = keyOf(children[i]);
            // Compares neighbours, relying on the sort to bring equal keys together. A folder and
            // a file may share a name.
            if (children[i - 1]->IsDirectory == children[i]->IsDirectory && ka.UnitCount == kb.UnitCount &&
                memcmp(ka.Upper, kb.Upper, ka.UnitCount * 4) == 0) {
                Error = "two names in " + (path.empty() ? std::string("the top folder") : path) +
                        " differ only in letter case";
                return false;
            }
        }
        // The entries are appended after those already laid out. The root's own entry is at index
        // 0, so its three children get indices 1 to 3, and the contents of its first subfolder
        // start at 4.
        const uint64_t first = Files.size();
        Dirs[dirIndex].EntryCount = children.size();
        Dirs[dirIndex].FirstEntryOffset = first * ArchiveFileEntryBytes;
        for (const PackNode *child : children) {
            ArchiveFileEntry e = {};
            if (!AddName(child->Name, &e.NameOffset)) return false;
            // IsDirectory decides the directory bit; whatever the caller's Attributes say about it
            // is overridden both ways.
            e.Attributes = child->Attributes | (child->IsDirectory ? ArchiveAttributeDirectory : 0);
            if (!child->IsDirectory) e.Attributes &= ~static_cast<uint64_t>(ArchiveAttributeDirectory);
            e.CreationTime = child->CreationTime;
            e.LastAccessTime = child->LastAccessTime;
            e.LastWriteTime = child->LastWriteTime;
            // All ones marks a coding as not used. CodeMember replaces the marker for files it
            // codes, and folders keep it.
            e.LzSize = ArchiveAllOnes;
            e.HuffmanSize = ArchiveAllOnes;
            Files.push_back(e);
        }
        // Subfolders are handled in a second pass because their entries go to the end of Files.
        // Descending in the first loop would put them between siblings and break the contiguous
        // block that FirstEntryOffset and EntryCount describe.
        for (size_t i = 0; i < children.size(); i++) {
            const PackNode &child = *children[i];
            const std::string childPath =
                (path.empty() ? std::string() : path + "/") + std::string(child.Name.begin(), child.Name.end());
            const uint64_t entryIndex = first + i;
            if (!child.IsDirectory) {
                Records.push_back({&child, entryIndex, dirIndex * ArchiveDirEntryBytes, childPath});
                continue;
            }
            const uint64_t newDir = Dirs.size();
            ArchiveDirEntry d = {};
            // Links the directory to its folder's entry, while DataOffset below links the entry to
            // the directory. The reader follows the latter to go down.
            d.SelfEntryOffset = entryIndex * ArchiveFileEntryBytes;
            d.ParentDirOffset = dirIndex * ArchiveDirEntryBytes;
            Dirs.push_back(d);
            Files[entryIndex].DataOffset = newDir * ArchiveDirEntryBytes;
            if (!AddDirectory(child, newDir, childPath)) return false;
        }
        return true;
    }

    // Joins names, file entries and directories, in that order. WriteArchive calls it twice;
    // nothing is added to the layout in between, so both blocks have the same size and table
    // offsets and differ only in file entry fields.
    std::vector<uint8_t> Block(uint64_t *fileTableOffset, uint64_t *dirTableOffset) const {
        std::vector<uint8_t> block(Names);
        *fileTableOffset = block.size();
        for (const ArchiveFileEntry &e : Files) {
            uint8_t raw[ArchiveFileEntryBytes];
            // Walks nine 64-bit fields from NameOffset on, so the order of the struct's members is
            // the order in the archive. Moving or inserting a member would change the format.
            const uint64_t *fields = &e.NameOffset;
            for (int i = 0; i < 9; i++) WriteLe64(raw + 8 * i, fields[i]);
            block.insert(block.end(), raw, raw + sizeof(raw));
        }
        *dirTableOffset = block.size();
        for (const ArchiveDirEntry &d : Dirs) {
            uint8_t raw[ArchiveDirEntryBytes];
            WriteLe64(raw, d.SelfEntryOffset);
            WriteLe64(raw + 8, d.ParentDirOffset);
            WriteLe64(raw + 16, d.EntryCount);
            WriteLe64(raw + 24, d.FirstEntryOffset);
            block.insert(block.end(), raw, raw + sizeof(raw));
        }
        return block;
    }
};

// Loads a whole member into memory. WriteArchive sends files that reach LargeMember another way,
// so this serves the smaller ones and content already in memory.
bool ReadSource(const PackNode &node, std::vector<uint8_t> *content, std::string *error) {
    if (node.HasContent) {
        *content = node.Content;
        return true;
    }
    std::ifstream in(node.Source, std::ios::binary);
    if (!in) {
        *error = "cannot read " + node.Source.string();
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    // A failed tellg returns -1, which must be caught before the cast makes it a huge size.
    if (size < 0) {
        *error = "cannot read " + node.Source.string();
        return false;
    }
    content->resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char *>(content->data()), size)) {
        *error = "cannot read " + node.Source.string();
        return false;
    }
    return true;
}

// An error counts as size 0, which leads to the ordinary path, where ReadSource meets the same
// file and reports the problem.
uint64_t SourceSize(const PackNode &node) {
    if (node.HasContent) return node.Content.size();
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(node.Source, ec);
    return ec ? 0 : static_cast<uint64_t>(size);
}

// Huffman-codes a run (whole, or head and tail with the middle unpacked); false when it cannot.
bool HuffmanRun(const std::vector<uint8_t> &run, int huffmanKB, std::vector<uint8_t> *stored, uint64_t *huffmanSize) {
    // The number of bytes that get coded under this setting. When it equals the run's length, the
    // run is coded whole.
    const uint64_t codedBytes = ArchiveHuffmanCodedBytes(run.size(), huffmanKB);
    std::vector<uint8_t> coded;
    if (codedBytes == run.size()) {
        if (!HuffmanEncode(run.data(), run.size(), &coded)) return false;
        *huffmanSize = coded.size();
        stored->swap(coded);
        return true;
    }
    // Head and tail are coded together; the middle follows unpacked.
    const uint64_t k = codedBytes / 2;
    // For a run of 100 bytes with 20 to code, k is 10: bytes 0 to 9 and 90 to 99 are coded as one
    // piece, and the 80 bytes between follow as they are.
    std::vector<uint8_t> ends(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(k));
    ends.insert(ends.end(), run.end() - static_cast<std::ptrdiff_t>(k), run.end());
    if (!HuffmanEncode(ends.data(), ends.size(), &coded)) return false;
    *huffmanSize = coded.size();
    // The Huffman size was taken before this append, so it covers the coded part and not the plain
    // middle.
    coded.insert(coded.end(), run.begin() + static_cast<std::ptrdiff_t>(k), run.end() - static_cast<std::ptrdiff_t>(k));
    stored->swap(coded);
    return true;
}

// Codes one member's content; fills the entry's sizes and the stored bytes (not yet scrambled).
// Of the codings allowed, the smallest result is kept (all of them with Always).
void CodeMember(const std::vector<uint8_t> &content, const PackOptions &o, ArchiveFileEntry *e,
                std::vector<uint8_t> *stored) {
    const uint64_t size = content.size();
    e->DataSize = size;
    e->LzSize = ArchiveAllOnes;
    e->HuffmanSize = ArchiveAllOnes;
    *stored = content;
    if (size == 0) return;   // an empty member is always stored as it is
    // One way to store the member. The size markers travel with the bytes, so the entry will
    // describe exactly the variant that is chosen.
    struct Choice {
        std::vector<uint8_t> Stored;
        uint64_t LzSize = ArchiveAllOnes, HuffmanSize = ArchiveAllOnes;
    };
    // The first choice is the plain content, so there is a result even when no coding works.
    std::vector<Choice> choices(1);
    choices[0].Stored = content;
    std::vector<uint8_t> lz;
    if (o.Lz) lz = LzEncode(content.data(), content.size(), o.LzOptions);
    if (!lz.empty()) {
        Choice c;
        c.Stored = lz;
        c.LzSize = lz.size();
        choices.push_back(std::move(c));
    }
    if (o.HuffmanKB > 0) {
        Choice c;
        // With Always the last choice wins, so Huffman alone is offered only when there is no LZ
        // result. Otherwise it would displace the LZ result if coding both failed.
        if ((!o.Always || lz.empty()) && HuffmanRun(content, o.HuffmanKB, &c.Stored, &c.HuffmanSize))
            choices.push_back(std::move(c));
        // Huffman runs over the LZ output, so LzSize is the length before the Huffman step.
        Choice both;
        both.LzSize = lz.size();
        if (!lz.empty() && HuffmanRun(lz, o.HuffmanKB, &both.Stored, &both.HuffmanSize)) choices.push_back(std::move(both));
    }
    // With Always the last choice (every coding allowed) is taken; otherwise the smallest.
    size_t best = o.Always ? choices.size() - 1 : 0;
    if (!o.Always)
        for (size_t i = 1; i < choices.size(); i++)
            if (choices[i].Stored.size() < choices[best].Stored.size()) best = i;
    e->LzSize = choices[best].LzSize;
    e->HuffmanSize = choices[best].HuffmanSize;
    stored->swap(choices[best].Stored);
}

} // namespace

// Lays out the tree, writes a blank header, then the members, then the table, and fills in the
// header last. Sizes and offsets become known along the way, so the steps cannot be swapped. An
// early return leaves the sink with whatever was written up to then.
PackResult WriteArchive(const PackNode &root, const PackOptions &o, ByteSink &sink) {
    PackResult result;
    Layout layout;
    layout.Format = ArchiveCharCodeFormatInUse(static_cast<uint32_t>(o.CharCodeFormat));
    if (layout.Format != o.CharCodeFormat) {
        result.Error = "unsupported character code " + std::to_string(o.CharCodeFormat);
        return result;
    }
    // The value is stored in a single byte of the header.
    if (o.HuffmanKB < 0 || o.HuffmanKB > 255) {
        result.Error = "the Huffman size must be 0 to 255 KiB";
        return result;
    }
    // The root: a nameless directory entry at file offset 0 and directory offset 0.
    ArchiveFileEntry rootEntry = {};
    // Must be the first name and the first entry added, since the root is expected at offset 0 in
    // each table.
    if (!layout.AddName(std::vector<uint8_t>(), &rootEntry.NameOffset)) return result;
    rootEntry.Attributes = ArchiveAttributeDirectory;
    rootEntry.LzSize = ArchiveAllOnes;
    rootEntry.HuffmanSize = ArchiveAllOnes;
    layout.Files.push_back(rootEntry);
    ArchiveDirEntry rootDir = {};
    // All ones stands for no parent; 0 would name the root itself.
    rootDir.ParentDirOffset = ArchiveAllOnes;
    layout.Dirs.push_back(rootDir);
    if (!layout.AddDirectory(root, 0, std::string())) {
        result.Error = layout.Error;
        return result;
    }

    std::string keyString = o.Key.empty() ? std::string(ArchiveDefaultKeyString) : o.Key;
    if (keyString.size() > static_cast<size_t>(ArchiveKeyStringMax)) keyString.resize(ArchiveKeyStringMax);
    const uint8_t *keyBytes = reinterpret_cast<const uint8_t *>(keyString.c_str());
    // This key scrambles the table block, while each member gets a key derived from its place in
    // the tree.
    uint8_t archiveKey[ArchiveKeyBytesCount];
    ArchiveKeyBytes(keyBytes, keyString.size(), archiveKey);

    // Member keys read the names and directories from the block, as the reader does.
    uint64_t fileTableOffset, dirTableOffset;
    std::vector<uint8_t> block = layout.Block(&fileTableOffset, &dirTableOffset);
    // The table points into block, so block must stay untouched until the last member key is made.
    // Sizes and data offsets in it are not final yet.
    const ArchiveTable table = {block.data(), block.size(), fileTableOffset, dirTableOffset, layout.Format};

    // Reserves the header's place. If writing stops halfway, the zeros remain and the archive
    // lacks its magic letters.
    const uint8_t zeros[ArchiveHeaderBytes] = {};
    if (!sink.Write(zeros, sizeof(zeros))) {
        result.Error = "cannot write the archive";
        return result;
    }
    uint64_t dataBytes = 0;
    for (const FileRecord &record : layout.Records) {
        ArchiveFileEntry &e = layout.Files[record.EntryIndex];
        uint8_t memberKey[ArchiveKeyBytesCount];
        ArchiveMemberKey(table, record.DirOffset, record.EntryIndex * ArchiveFileEntryBytes, keyBytes,
                         keyString.size(), memberKey);
        // Counts from the start of the data, not of the archive. Members stored in 10, 25 and 5
        // bytes get the offsets 0, 10 and 35.
        e.DataOffset = dataBytes;
        PackedMember packed;
        packed.Path = record.Path;
        const uint64_t sourceSize = SourceSize(*record.Node);
        // Content already in memory takes the other branch whatever its size, since copying in
        // pieces would save little.
        if (!record.Node->HasContent && sourceSize >= LargeMember) {
            // Large members go through in pieces, stored without coding.
            std::ifstream in(record.Node->Source, std::ios::binary);
            std::vector<uint8_t> piece(CopyPiece);
            uint64_t done = 0;
            while (in && done < sourceSize) {
                in.read(reinterpret_cast<char *>(piece.data()), static_cast<std::streamsize>(piece.size()));
                const size_t got = static_cast<size_t>(in.gcount());
                if (got == 0) break;
                // Each piece continues where the last one stopped: the second starts at sourceSize
                // + 1048576. The reader can therefore unscramble the member in one run from
                // DataSize.
                if (!o.NoKey) ScrambleBytes(piece.data(), got, sourceSize + done, memberKey);
                if (!sink.Write(piece.data(), got)) {
                    result.Error = "cannot write the archive";
                    return result;
                }
                done += got;
            }
            // The size was used for the scrambling positions before the copy ended, so a file that
            // turns out shorter or longer cannot be recorded under either size.
            if (done != sourceSize) {
                result.Error = "cannot read " + record.Node->Source.string();
                return result;
            }
            e.DataSize = sourceSize;
            e.LzSize = ArchiveAllOnes;
            e.HuffmanSize = ArchiveAllOnes;
            packed.StoredSize = sourceSize;
        } else {
            std::vector<uint8_t> content, stored;
            if (!ReadSource(*record.Node, &content, &result.Error)) return result;
            CodeMember(content, o, &e, &stored);
            // Scrambling comes after coding, as scrambled bytes would hardly compress. The start
            // is the uncoded size, which the reader takes from the entry.
            if (!o.NoKey) ScrambleBytes(stored.data(), stored.size(), e.DataSize, memberKey);
            if (!sink.Write(stored.data(), stored.size())) {
                result.Error = "cannot write the archive";
                return result;
            }
            packed.StoredSize = stored.size();
        }
        packed.DataSize = e.DataSize;
        packed.Lz = e.LzSize != ArchiveAllOnes;
        packed.Huffman = e.HuffmanSize != ArchiveAllOnes;
        result.ContentBytes += e.DataSize;
        // Advances by the stored bytes, as the next member begins where these end.
        dataBytes += packed.StoredSize;
        result.Members.push_back(packed);
    }

    // Built again now that the entries hold their final sizes and offsets. From here on table must
    // not be used, because its pointer belonged to the old block.
    block = layout.Block(&fileTableOffset, &dirTableOffset);
    if (block.size() > 0xFFFFFFFFu) {
        result.Error = "the table of names is too large";
        return result;
    }
    std::vector<uint8_t> storedBlock;
    if (o.HeadRaw) {
        storedBlock = block;
    } else {
        const std::vector<uint8_t> lz = LzEncode(block.data(), block.size(), o.LzOptions);
        // The table has no plain fallback as members do: unless HeadRaw is set, the reader expects
        // both codings, so a failure ends the writing.
        if (lz.empty() || !HuffmanEncode(lz.data(), lz.size(), &storedBlock)) {
            result.Error = "cannot code the table of names";
            return result;
        }
    }
    if (!o.NoKey) ScrambleBytes(storedBlock.data(), storedBlock.size(), 0, archiveKey);
    if (!sink.Write(storedBlock.data(), storedBlock.size())) {
        result.Error = "cannot write the archive";
        return result;
    }

    ArchiveHeader h = {};
    h.Magic[0] = 'M';
    h.Magic[1] = 'V';
    h.Version = ArchiveVersion;
    h.HeadSize = static_cast<uint32_t>(block.size());
    h.DataStart = ArchiveHeaderBytes;
    // The table begins right behind the last member.
    h.HeadStart = ArchiveHeaderBytes + dataBytes;
    h.FileTableOffset = fileTableOffset;
    h.DirTableOffset = dirTableOffset;
    h.CharCodeFormat = static_cast<uint32_t>(layout.Format);
    h.Flags = (o.NoKey ? ArchiveFlagNoKey : 0) | (o.HeadRaw ? ArchiveFlagHeadRaw : 0);
    h.HuffmanKB = static_cast<uint8_t>(o.HuffmanKB);
    uint8_t header[ArchiveHeaderBytes];
    WriteArchiveHeader(h, header);
    // Overwrites the zeros written at the start.
    if (!sink.WriteAt(0, header, sizeof(header))) {
        result.Error = "cannot write the archive";
        return result;
    }
    result.ArchiveBytes = h.HeadStart + storedBlock.size();
    result.Ok = true;
    return result;
}

} // namespace MvArc
