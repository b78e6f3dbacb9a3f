// Writes the fuzzers' seed inputs into tests/fuzz/archive/corpus/<target>/ (run once; the seeds are kept
// in the repository): small LZ and Huffman streams, archives in several storage modes and
// character sets, packed text and name/pattern pairs. It also writes the hostile archives kept
// under regressions/archive/ (whose declared sizes once made readers allocate 4 GiB).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mvarcencode.h"
#include "mvarcreader.h"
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

// Hostile archives whose headers declare sizes their streams do not hold.
void HostileArchives(const fs::path &dir) {
    // A table header announcing a block of almost 4 GiB over 300 KB of Huffman code that announces
    // 2.4 MB (enough for the block by the LZ bound) of zero bytes.
    {
        Bytes coded;
        MvArc::HuffmanEncode(Bytes(2400000, 0).data(), 2400000, &coded);
        Bytes image(64, 0);
        image[0] = 'M';
        image[1] = 'V';
        image[2] = 8;
        for (int i = 0; i < 4; i++) image[4 + i] = 0xFF;   // HeadSize
        image[4] = 0xF0;
        image[8] = 64;    // DataStart
        image[16] = 64;   // HeadStart
        image[44] = 1;    // NoKey
        image[48] = 255;
        image.insert(image.end(), coded.begin(), coded.end());
        Save(dir, "table-head-size-4g", image);
    }
    // A member LZ-packed into 2.1 MB whose entry declares 0xFFFFFFFF bytes (within 2052 times its LZ size).
    {
        MvArc::PackNode root;
        root.IsDirectory = true;
        MvArc::PackNode file;
        file.Name = {'a', '.', 'b', 'i', 'n'};
        file.HasContent = true;
        uint32_t x = 1;
        for (int i = 0; i < 2100000; i++) {
            x = x * 1103515245u + 12345u;
            file.Content.push_back(static_cast<uint8_t>(x >> 23));
        }
        root.Children.push_back(file);
        MvArc::PackOptions options;
        options.NoKey = true;
        options.HeadRaw = true;
        options.HuffmanKB = 0;
        options.Always = true;
        MvArc::MemorySink sink;
        MvArc::WriteArchive(root, options, sink);
        Bytes image = sink.Bytes;
        MvArc::ArchiveReader reader;
        std::string error;
        reader.OpenMemory(sink.Bytes.data(), sink.Bytes.size(), "", &error);
        const Morva::ArchiveHeader &h = reader.Header();
        const uint64_t entry = reader.Items().at(0).EntryOffset;
        Morva::WriteLe64(image.data() + h.HeadStart + h.FileTableOffset + entry + 48, 0xFFFFFFFFu);   // DataSize
        Save(dir, "lz-member-size-4g", image);
    }
    // A member whose name entry starts with a zero byte: an empty name.
    {
        MvArc::PackNode root;
        root.IsDirectory = true;
        MvArc::PackNode file;
        file.Name = {'a', '.', 'b'};
        file.HasContent = true;
        file.Content = {'x'};
        root.Children.push_back(file);
        MvArc::PackOptions options;
        options.NoKey = true;
        options.HeadRaw = true;
        MvArc::MemorySink sink;
        MvArc::WriteArchive(root, options, sink);
        Bytes image = sink.Bytes;
        MvArc::ArchiveReader reader;
        std::string error;
        reader.OpenMemory(sink.Bytes.data(), sink.Bytes.size(), "", &error);
        const uint64_t name = reader.Header().HeadStart + reader.Items().at(0).Entry.NameOffset;
        for (int i = 0; i < 3; i++) image[name + 4 + i] = image[name + 8 + i] = 0;
        Morva::WriteLe16(image.data() + name + 2, 0);   // the check sum of an empty name
        Save(dir, "empty-name", image);
    }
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
    HostileArchives(root.parent_path() / "regressions" / "archive");
    return 0;
}
