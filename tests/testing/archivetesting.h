// Test data for the archive code, shared by the tests under Wine and the native host tests:
// game-like member contents, the packer's tree of a list of files, and files and folders on disk.
// No platform headers: paths are std::filesystem paths, file lists use std::string (UTF-8) or
// std::wstring.
#ifndef MORVA_ARCHIVETESTING_H
#define MORVA_ARCHIVETESTING_H

#include <stdint.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mvarccharset.h"
#include "mvarcwriter.h"

namespace MorvaTest {

// n bytes that pack the way game data does: words of JSON-like text, runs of one byte and
// stretches of low-entropy bytes. The same seed gives the same bytes.
inline std::vector<uint8_t> GameLike(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> b;
    const std::string words[] = {"sprite ", "texture", "0.25,", "enemy_", "\"name\": ", "{\n  ", "level"};
    while (b.size() < n) {
        const uint32_t r = rng() % 4;
        if (r == 0) {
            const std::string &w = words[rng() % 7];
            b.insert(b.end(), w.begin(), w.end());
        } else if (r == 1) {
            b.insert(b.end(), 1 + rng() % 30, static_cast<uint8_t>(rng()));
        } else {
            for (int i = 0; i < 12; i++) b.push_back(static_cast<uint8_t>(rng() % 64));
        }
    }
    b.resize(n);
    return b;
}

// A file to pack: its '/'-separated path inside the archive and its content.
template <typename Text>
struct PackFile {
    Text Path;
    std::vector<uint8_t> Content;
};

// The folder tree of the files for the packer, names in the archive's character set.
template <typename Text>
MvArc::PackNode PackTree(const std::vector<PackFile<Text>> &files, int format, uint64_t lastWriteTime = 0) {
    MvArc::PackNode root;
    root.IsDirectory = true;
    for (const PackFile<Text> &f : files) {
        MvArc::PackNode *node = &root;
        size_t start = 0;
        for (;;) {
            const size_t slash = f.Path.find('/', start);
            const Text part = f.Path.substr(start, slash == Text::npos ? Text::npos : slash - start);
            std::vector<uint8_t> name;
            EXPECT_TRUE(MvArc::EncodeArchiveName(std::filesystem::path(part), format, &name)) << part;
            MvArc::PackNode *next = nullptr;
            for (MvArc::PackNode &child : node->Children)
                if (child.Name == name) next = &child;
            if (next == nullptr) {
                node->Children.emplace_back();
                next = &node->Children.back();
                next->Name = name;
                next->IsDirectory = slash != Text::npos;
                next->Attributes = next->IsDirectory ? 0x10 : 0x20;
                next->LastWriteTime = lastWriteTime;
            }
            node = next;
            if (slash == Text::npos) break;
            start = slash + 1;
        }
        node->HasContent = true;
        node->Content = f.Content;
    }
    return root;
}

// Writes a file, making the folders it lies in.
inline void WriteFileBytes(const std::filesystem::path &path, const std::vector<uint8_t> &content) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    ASSERT_TRUE(out.is_open());
    out.write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
}

// Every file below root by its '/'-separated path relative to root.
template <typename Text>
std::map<Text, std::vector<uint8_t>> ReadFolder(const std::filesystem::path &root) {
    std::map<Text, std::vector<uint8_t>> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[std::filesystem::relative(entry.path(), root).template generic_string<typename Text::value_type>()] =
            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

} // namespace MorvaTest

#endif
