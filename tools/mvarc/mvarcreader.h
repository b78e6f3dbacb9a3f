// Reads archives with the library's decoding code, for listing and extracting.
#ifndef MVARCREADER_H
#define MVARCREADER_H

#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mvarchiveformat.h"

namespace MvArc {

constexpr size_t NoParent = ~static_cast<size_t>(0);

// One folder or file. Items name only themselves and point at their folder, so a deep tree takes
// memory in proportion to its size.
struct ArchiveItem {
    std::vector<uint8_t> Name;                       // as written, in the archive's character code
    size_t Parent = NoParent;                        // index of the folder holding it
    size_t Depth = 0;                                // 0 for the items of the root
    bool IsDirectory = false;
    Morva::ArchiveFileEntry Entry = {};
    uint64_t DirOffset = 0;                          // the directory holding it
    uint64_t EntryOffset = 0;
};

class ArchiveReader {
public:
    ~ArchiveReader();
    // Opens an archive file, or an archive image in memory; key empty: the default key string.
    bool Open(const std::filesystem::path &path, const std::string &key, std::string *error);
    bool OpenMemory(const uint8_t *image, size_t size, const std::string &key, std::string *error);
    int CharCodeFormat() const { return Format; }
    const Morva::ArchiveHeader &Header() const { return Head; }
    const Morva::ArchiveTable &Table() const { return Table_; }
    // Every folder and file, folders right before their contents.
    const std::vector<ArchiveItem> &Items() const { return Items_; }
    bool ReadMember(const ArchiveItem &item, std::vector<uint8_t> *content, std::string *error);
    // Refuses table blocks and members that decode to more than `bytes` (before they are opened or read).
    void LimitDecodedSize(uint64_t bytes) { Limit = bytes; }
    // The path of an item, '/'-separated, as UTF-8 for messages.
    std::string DisplayPath(const ArchiveItem &item) const;
    // The names of an item and its folders, from the top folder down.
    std::vector<const std::vector<uint8_t> *> Components(const ArchiveItem &item) const;
    // The largest buffer made so far while reading (hostile sizes must not make large ones).
    uint64_t LargestBuffer() const { return Largest; }

private:
    bool ReadAt(uint64_t offset, void *dest, size_t size);
    bool Finish(const std::string &key, std::string *error);
    void CollectItems();
    void Track(uint64_t bytes) {
        if (bytes > Largest) Largest = bytes;
    }

    FILE *File = nullptr;
    const uint8_t *Image = nullptr;
    uint64_t Size = 0;
    Morva::ArchiveHeader Head = {};
    int Format = 932;
    std::vector<uint8_t> Block;
    Morva::ArchiveTable Table_ = {};
    std::vector<ArchiveItem> Items_;
    std::string KeyString;
    uint64_t Largest = 0;
    uint64_t Limit = UINT64_MAX;
};

} // namespace MvArc

#endif
