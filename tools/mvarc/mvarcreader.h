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

struct ArchiveItem {
    std::vector<std::vector<uint8_t>> Components;   // names as written, from the top folder down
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
    // Every folder and file, folders before their contents.
    std::vector<ArchiveItem> Items() const;
    bool ReadMember(const ArchiveItem &item, std::vector<uint8_t> *content, std::string *error);
    // The path of an item, '/'-separated, as UTF-8 for messages.
    std::string DisplayPath(const ArchiveItem &item) const;

private:
    bool ReadAt(uint64_t offset, void *dest, size_t size);
    bool Finish(const std::string &key, std::string *error);

    FILE *File = nullptr;
    const uint8_t *Image = nullptr;
    uint64_t Size = 0;
    Morva::ArchiveHeader Head = {};
    int Format = 932;
    std::vector<uint8_t> Block;
    Morva::ArchiveTable Table_ = {};
    std::string KeyString;
};

} // namespace MvArc

#endif
