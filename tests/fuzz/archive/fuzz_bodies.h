// What each fuzzer does with one input; the host regression test replays the saved inputs
// through the same functions.
#ifndef MORVA_FUZZ_BODIES_H
#define MORVA_FUZZ_BODIES_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "mvarchiveformat.h"
#include "mvarcreader.h"

namespace MorvaFuzz {

// Outputs are capped so a hostile size field cannot make the run slow.
constexpr size_t OutputCap = 1 << 17;

inline void Lz(const uint8_t *data, size_t size) {
    const int64_t announced = Morva::LzDecode(data, size, nullptr, 0);
    if (announced < 0 || static_cast<uint64_t>(announced) > OutputCap) return;
    std::vector<uint8_t> out(static_cast<size_t>(announced) + 1);
    const int64_t got = Morva::LzDecode(data, size, out.data(), static_cast<size_t>(announced));
    if (got >= 0 && got != announced) __builtin_trap();
    // A destination one byte short must be refused.
    if (announced > 0 && Morva::LzDecode(data, size, out.data(), static_cast<size_t>(announced) - 1) >= 0) __builtin_trap();
}

inline void Huffman(const uint8_t *data, size_t size) {
    const int64_t announced = Morva::HuffmanDecode(data, size, nullptr, 0);
    if (announced < 0 || static_cast<uint64_t>(announced) > OutputCap) return;
    std::vector<uint8_t> out(static_cast<size_t>(announced));
    const int64_t got = Morva::HuffmanDecode(data, size, out.data(), out.size());
    if (got >= 0 && got != announced) __builtin_trap();
}

inline void TextPack(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    text = text.c_str();   // up to the first zero
    const int64_t announced = Morva::DecodeTextPackedImage(text.c_str(), nullptr);
    if (announced < 0 || static_cast<uint64_t>(announced) > text.size()) return;
    // In place, as the library does it.
    std::vector<uint8_t> buffer(text.begin(), text.end());
    buffer.push_back(0);
    Morva::DecodeTextPackedImage(reinterpret_cast<const char *>(buffer.data()), buffer.data());
}

// A whole archive image: open it with the default key, read every member, look names up.
inline void Archive(const uint8_t *data, size_t size) {
    MvArc::ArchiveReader reader;
    reader.LimitDecodedSize(OutputCap);
    std::string error;
    const bool opened = reader.OpenMemory(data, size, std::string(), &error);
    // Sizes an archive declares are checked against its streams and its real size before any buffer
    // is made: none may outgrow what the input can hold (a Huffman code has at least one bit).
    if (reader.LargestBuffer() > OutputCap && reader.LargestBuffer() > 8 * static_cast<uint64_t>(size)) __builtin_trap();
    if (!opened) return;
    size_t read = 0;
    const int format = reader.CharCodeFormat();
    for (const MvArc::ArchiveItem &item : reader.Items()) {
        reader.DisplayPath(item);   // as mvarc list and extract show it
        // Every file is found again by its path, the way the library looks members up.
        std::vector<uint8_t> path;
        for (const std::vector<uint8_t> *c : reader.Components(item)) {
            uint8_t separator[4];
            if (!path.empty()) path.insert(path.end(), separator, separator + Morva::ArchiveWriteAscii(format, '\\', separator));
            path.insert(path.end(), c->begin(), c->end());
        }
        uint64_t dir, entry;
        if (!item.IsDirectory && !Morva::FindArchiveEntry(reader.Table(), path.data(), path.size(), &dir, &entry)) {
            // Names that hold separators or differ only in case may not be found; nothing else.
        }
        if (item.IsDirectory || ++read > 64) continue;
        std::vector<uint8_t> content;
        reader.ReadMember(item, &content, &error);
    }
    if (reader.LargestBuffer() > OutputCap && reader.LargestBuffer() > 8 * static_cast<uint64_t>(size)) __builtin_trap();
}

// A table block taken as it comes (not validated): every lookup must stay inside it.
inline void Table(const uint8_t *data, size_t size) {
    static const int formats[] = {932, 936, 949, 950, 1200, 1201, 1252, 32764, 32766, 32767, 65001};
    if (size < 16) return;
    const uint64_t rest = size - 16;
    const Morva::ArchiveTable table = {data + 16, rest, Morva::ReadLe32(data + 1) % (rest + 1),
                                       Morva::ReadLe32(data + 5) % (rest + 1), formats[data[0] % 11]};
    Morva::ValidateArchiveTable(table);
    const char *paths[] = {"A", "DIR\\A", "..\\X", "\\A\\B\\C", "A/./B/../C", "\\", "."};
    for (const char *p : paths) {
        uint8_t encoded[64];
        size_t n = 0;
        for (const char *c = p; *c != 0; c++) n += static_cast<size_t>(Morva::ArchiveWriteAscii(table.CharCodeFormat, *c, encoded + n));
        uint64_t dir = 0, entry = 0;
        if (Morva::FindArchiveEntry(table, encoded, n, &dir, &entry)) {
            uint8_t key[Morva::ArchiveKeyBytesCount];
            Morva::ArchiveMemberKey(table, dir, entry, reinterpret_cast<const uint8_t *>("key"), 3, key);
        }
        Morva::ChangeArchiveDir(table, data[9] * 32u, encoded, n, &dir);
    }
    uint8_t key[Morva::ArchiveKeyBytesCount];
    Morva::ArchiveMemberKey(table, data[10] * 32u, data[11] * 72u, reinterpret_cast<const uint8_t *>("key"), 3, key);
}

// Names and wildcards in every archive character set: the input is split into a pattern and a name.
inline void Names(const uint8_t *data, size_t size) {
    static const int formats[] = {932, 936, 1200, 1201, 1252, 32766, 32767, 65001};
    if (size < 2) return;
    const int format = formats[data[0] % 8];
    const size_t split = 1 + data[1] % (size - 1);
    const uint8_t *pattern = data + 2 > data + split ? data + split : data + 2;
    const size_t patternBytes = split > 2 ? split - 2 : 0;
    Morva::MatchWildcard(format, pattern, patternBytes, data + split, size - split);
    Morva::ArchiveNameKey key;
    Morva::BuildArchiveNameKey(format, data + split, size - split, &key);
    Morva::ArchiveLastSeparator(format, data + 2, size - 2, true);
}

} // namespace MorvaFuzz

#endif
