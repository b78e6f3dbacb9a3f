// Writes archives of format version 8 from a tree of folders and files.
#ifndef MVARCWRITER_H
#define MVARCWRITER_H

#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mvarcencode.h"

namespace MvArc {

struct PackOptions {
    std::string Key;              // key string; empty: the library's default key string
    bool NoKey = false;           // nothing is scrambled
    int HuffmanKB = 255;          // Huffman-coded head and tail in KiB, 255 the whole run, 0 no Huffman
    bool Lz = true;
    bool HeadRaw = false;         // store the table block unpacked
    int CharCodeFormat = 65001;   // character code of the names
    bool Always = false;          // keep the codings even when they do not make a member smaller
    LzEncodeOptions LzOptions;
};

// One folder or file. Names are in the archive's character code, as written.
struct PackNode {
    std::vector<uint8_t> Name;
    bool IsDirectory = false;
    uint64_t Attributes = 0x20;
    uint64_t CreationTime = 0, LastAccessTime = 0, LastWriteTime = 0;   // file times
    std::vector<PackNode> Children;
    // A file's content: in memory, or read from Source when HasContent is false.
    bool HasContent = false;
    std::vector<uint8_t> Content;
    std::filesystem::path Source;
};

// Where the archive goes: appended writes and a final rewrite of the header.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const void *data, size_t size) = 0;
    virtual bool WriteAt(uint64_t offset, const void *data, size_t size) = 0;
};

class MemorySink : public ByteSink {
public:
    std::vector<uint8_t> Bytes;
    bool Write(const void *data, size_t size) override;
    bool WriteAt(uint64_t offset, const void *data, size_t size) override;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(FILE *file) : File(file) {}
    bool Write(const void *data, size_t size) override;
    bool WriteAt(uint64_t offset, const void *data, size_t size) override;

private:
    FILE *File;
};

// How each member was stored, for reports and tests.
struct PackedMember {
    std::string Path;          // inside the archive, '/' separated, in the archive's character code
    uint64_t DataSize = 0;
    uint64_t StoredSize = 0;
    bool Lz = false;
    bool Huffman = false;
};

struct PackResult {
    bool Ok = false;
    std::string Error;
    std::vector<PackedMember> Members;
    uint64_t ContentBytes = 0;
    uint64_t ArchiveBytes = 0;
};

// Writes the archive for the children of `root` (the root's own name is not stored).
PackResult WriteArchive(const PackNode &root, const PackOptions &options, ByteSink &sink);

} // namespace MvArc

#endif
