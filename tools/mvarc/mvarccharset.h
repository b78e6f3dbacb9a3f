// Names between the host's file names and an archive's character code set.
#ifndef MVARCCHARSET_H
#define MVARCCHARSET_H

#include <stdint.h>

#include <filesystem>
#include <string>
#include <vector>

namespace MvArc {

// A host file name (one path component) in the archive's set; false when a character has no mapping.
bool EncodeArchiveName(const std::filesystem::path &name, int charCodeFormat, std::vector<uint8_t> *out);
// An archive name as a host file name component; false when it cannot be represented.
bool DecodeArchiveName(const uint8_t *bytes, size_t size, int charCodeFormat, std::filesystem::path *out);
// An archive name as UTF-8 for messages (unmappable characters become '?').
std::string ArchiveNameForDisplay(const uint8_t *bytes, size_t size, int charCodeFormat);

// The sets an archive can use.
bool IsArchiveCharCodeFormat(int charCodeFormat);

} // namespace MvArc

#endif
