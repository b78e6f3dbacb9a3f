// Writes the fuzzers' seed inputs into tests/fuzz/archive/corpus/<target>/ (run once; the seeds are kept
// in the repository): small LZ and Huffman streams, archives in several storage modes and
// character sets, packed text and name/pattern pairs.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mvarcencode.h"
#include "mvarcwriter.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

void Save(const fs::path &dir, const std::string &name, const Bytes &data) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char *>(data.data()),
                                                      static_cast<std::streamsize>(data.size()));
}

Bytes Text(size_t n) {
    const std::string base = "The sprite sheet holds 16 frames; enemy_0 enemy_1 enemy_2 ... ";
    Bytes b;
    while (b.size() < n) b.insert(b.end(), base.begin(), base.end());
    b.resize(n);
    for (size_t i = 0; i < n; i += 37) b[i] = static_cast<uint8_t>(i);
    return b;
}

} // namespace

int main(int argc, char **argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path("tests/fuzz/archive/corpus");
    for (size_t n : {0u, 1u, 100u, 3000u}) {
        const Bytes data = Text(n);
        Save(root / "lz", "text" + std::to_string(n), MvArc::LzEncode(data.data(), data.size()));
        Bytes coded;
        MvArc::HuffmanEncode(data.data(), data.size(), &coded);
        Save(root / "huffman", "text" + std::to_string(n), coded);
        const std::string packed = MvArc::EncodeTextPackedImage(data.data(), data.size());
        Save(root / "textpack", "text" + std::to_string(n), Bytes(packed.begin(), packed.end()));
    }
    struct Variant {
        const char *Name;
        bool NoKey, HeadRaw, Lz;
        int HuffmanKB, Format;
    };
    const Variant variants[] = {{"nokey-lz-huffman", true, false, true, 255, 65001},
                                {"nokey-raw-ends", true, true, false, 1, 932},
                                {"nokey-utf16", true, true, true, 0, 1200},
                                {"keyed", false, false, true, 255, 65001}};
    for (const Variant &v : variants) {
        MvArc::PackNode rootNode;
        rootNode.IsDirectory = true;
        MvArc::PackNode dir;
        dir.IsDirectory = true;
        dir.Attributes = 0x10;
        dir.Name = {'i', 'm', 'g'};
        if (v.Format == 1200) dir.Name = {'i', 0, 'm', 0, 'g', 0};
        MvArc::PackNode file;
        file.Name = {'a', '.', 't', 'x', 't'};
        if (v.Format == 1200) file.Name = {'a', 0, '.', 0, 't', 0};
        file.HasContent = true;
        file.Content = Text(2500);
        dir.Children.push_back(file);
        file.Content = Text(40);
        rootNode.Children = {dir, file};
        MvArc::PackOptions options;
        options.NoKey = v.NoKey;
        options.HeadRaw = v.HeadRaw;
        options.Lz = v.Lz;
        options.HuffmanKB = v.HuffmanKB;
        options.CharCodeFormat = v.Format;
        options.Always = true;
        MvArc::MemorySink sink;
        MvArc::WriteArchive(rootNode, options, sink);
        Save(root / "archive", v.Name, sink.Bytes);
        if (v.HeadRaw && v.NoKey) {
            // The raw table block, behind the 16 bytes that give its format and table offsets.
            const Bytes &image = sink.Bytes;
            const uint32_t headSize = image[4] | image[5] << 8 | image[6] << 16 | static_cast<uint32_t>(image[7]) << 24;
            size_t headStart = 0;
            for (int i = 7; i >= 0; i--) headStart = headStart << 8 | image[16 + i];
            Bytes table(16, 0);
            table[0] = static_cast<uint8_t>(v.Format == 1200 ? 4 : v.Format == 932 ? 0 : 10);
            for (int i = 0; i < 4; i++) {
                table[1 + i] = image[24 + i];   // file table offset
                table[5 + i] = image[32 + i];   // directory table offset
            }
            table.insert(table.end(), image.begin() + static_cast<std::ptrdiff_t>(headStart),
                         image.begin() + static_cast<std::ptrdiff_t>(headStart + headSize));
            Save(root / "table", v.Name, table);
        }
    }
    Save(root / "names", "sjis", {0, 4, '*', '.', 0x82, 0xA0, 'A', '.', 0x82, 0xA0});
    Save(root / "names", "utf16", {2, 6, '?', 0, '*', 0, 'a', 0, 0x3D, 0xD8, 0x00, 0xDE});
    return 0;
}
