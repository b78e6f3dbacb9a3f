// Listing and extracting an archive's tree. Both walk the items in order and build each path from
// its folder's, so a tree of any depth takes time and memory in proportion to its size (and to
// what is printed). Extraction never leaves the destination: it goes down one folder at a time
// and refuses symbolic links (and other reparse points) found there.
#ifndef MVARCEXTRACT_H
#define MVARCEXTRACT_H

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mvarcreader.h"

namespace MvArc {

constexpr uint64_t UnixEpochInFileTime = 116444736000000000ull;   // 1970-01-01 in 100 ns since 1601

// Display paths of the items of a reader, visited in order: each is built from its folder's.
class ItemPaths {
public:
    // The '/'-separated path of the item as UTF-8; folders end with '/'.
    const std::string &Next(const ArchiveReader &reader, const ArchiveItem &item);

private:
    std::string Path;
    std::vector<size_t> Lengths = {0};   // bytes of the folder part at each depth
};

struct ExtractOptions {
    bool Force = false;   // replace files that exist (never through a link)
};

// Writes every item below dest (which is made when missing). Problems are reported on stderr,
// naming the item; returns the number of items not written (a folder counts once for its contents).
size_t ExtractArchive(ArchiveReader &reader, const std::filesystem::path &dest, const ExtractOptions &options,
                      std::string *error);

} // namespace MvArc

#endif
