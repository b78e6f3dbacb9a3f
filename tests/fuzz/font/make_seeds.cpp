// Writes the font data fuzzer's seeds into tests/fuzz/font/corpus/fontdata/ (run once; the seeds
// are kept in the repository): small files of every image format, both versions, packed and
// plain images, high codes and kerning pairs.
#include <filesystem>
#include <fstream>

#include "mvfontwriter.h"

namespace fs = std::filesystem;

// Writes 2 versions x 3 formats x 2 packings = 12 files, each holding the same five glyphs and
// three kerning pairs. The default folder is relative, so without an argument run it from the
// repository root. File names depend only on the loop values, so a second run replaces the same
// files.
int main(int argc, char **argv) {
    const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::path("tests/fuzz/font/corpus/fontdata");
    fs::create_directories(dir);
    for (int version = 0; version <= 1; version++)
        for (int format = 0; format <= 2; format++)
            for (int pack = 0; pack <= 1; pack++) {
                MvFont::FontFile font;
                font.Version = version;
                font.FaceName = u"Seed";
                font.BaseInfo.Size = 8;
                font.BaseInfo.LineHeight = 9;
                font.BaseInfo.CellSize = 16;
                font.ImageFormat = format;
                font.PackImages = pack != 0;
                const int bits = Morva::FontDataImageBits(format);
                // The space gets no image and keeps the default sizes; 0x1F600 does not fit 16
                // bits.
                for (uint32_t code : {0x41u, 0x42u, 0x20u, 0x3042u, 0x1F600u}) {
                    MvFont::Glyph g;
                    g.Code = code;
                    g.Advance = 6;
                    if (code != 0x20) {
                        g.Width = 5;
                        g.Height = 7;
                        g.OriginY = 1;
                        // Row bytes rounded up, plus one spare byte so that pitch and row length
                        // differ: 5 pixels of 8 bits would give (40 + 7) / 8 + 1 = 6.
                        g.Pitch = static_cast<uint32_t>((5 * bits + 7) / 8 + 1);
                        g.Image.assign(g.Pitch * g.Height, 0);
                        for (size_t i = 0; i < g.Image.size(); i += 3) g.Image[i] = static_cast<uint8_t>(0x5A + code + i);
                    }
                    font.Glyphs.push_back(g);
                }
                // The two pairs of 0x41 come with their second codes descending, so the writer is
                // handed an unsorted list.
                font.Kerning = {{0x41, 0x42, -1, 0}, {0x41, 0x41, 2, 0}, {0x42, 0x41, -2, 0}};
                const std::vector<uint8_t> bytes = MvFont::WriteFontData(font);
                const std::string name = "v" + std::to_string(version) + "-f" + std::to_string(format) + (pack ? "-packed" : "");
                std::ofstream(dir / name, std::ios::binary)
                    .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            }
    return 0;
}
