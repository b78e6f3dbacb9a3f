// Writing font data files ("FNTF"): the generator's output side, platform-free so that the host
// tests and the fuzzers' seed maker share it with the Windows generator.
#ifndef MVFONTWRITER_H
#define MVFONTWRITER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "mvfontdata.h"

namespace MvFont {

struct Glyph {
    uint32_t Code = 0;
    int16_t OriginX = 0, OriginY = 0, Advance = 0;
    uint16_t Width = 0, Height = 0;
    uint32_t Pitch = 0;                 // bytes per row of Image
    std::vector<uint8_t> Image;         // Pitch x Height bytes
};

struct FontFile {
    int Version = 1;                    // 0 leaves out the kerning pairs
    std::u16string FaceName;            // at most 127 units are kept
    Morva::FontBaseInfo BaseInfo = {};  // KerningPairCount is filled in from Kerning
    int ImageFormat = 0;                // 0 one bit, 1 four bits, 2 eight bits per pixel
    std::vector<Glyph> Glyphs;
    std::vector<Morva::FontKerningPair> Kerning;   // written in key order
    bool PackImages = true;             // LZ-pack each image that gets smaller by it
};

// The file image.
std::vector<uint8_t> WriteFontData(const FontFile &font);

} // namespace MvFont

#endif
