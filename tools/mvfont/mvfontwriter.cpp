// The FNTF writer: fixed header, LZ-packed header body (face name, base info, image format,
// character records, kerning pairs), then the glyph image area.
#include "mvfontwriter.h"
#include "mvarcencode.h"

#include <algorithm>
#include <string.h>

namespace MvFont {

namespace {

// Builds a complete font data file in memory from a FontFile. WriteFontData first turns the glyphs
// into fixed-size records and one run of image bytes, then assembles the header body and packs it
// as a single block, and last joins file header, packed body and images. The records hold offsets
// into the image run, so images are appended in record order and the run is not rearranged
// afterwards. Put32 stores the header's numbers low byte first and expects the four bytes to exist
// already.
void Put32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> WriteFontData(const FontFile &font) {
    using Morva::FontDataChar;
    using Morva::FontKerningPair;
    std::vector<FontKerningPair> pairs = font.Version == 0 ? std::vector<FontKerningPair>() : font.Kerning;
    // Ordered by First, then Second. Pairs with equal keys are all kept, in the caller's order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const FontKerningPair &a, const FontKerningPair &b) {
        return a.First != b.First ? a.First < b.First : a.Second < b.Second;
    });

    std::vector<FontDataChar> records(font.Glyphs.size());
    std::vector<uint8_t> images;
    uint32_t maxUnpacked = 0, highCount = 0;
    for (size_t i = 0; i < font.Glyphs.size(); i++) {
        const Glyph &g = font.Glyphs[i];
        FontDataChar &r = records[i];
        // Records go into the file byte for byte, so whatever is not assigned below, Packed
        // included, is written as zero.
        memset(&r, 0, sizeof(r));
        r.Code = g.Code;
        r.OriginX = g.OriginX;
        r.OriginY = g.OriginY;
        r.Advance = g.Advance;
        r.Width = g.Width;
        r.Height = g.Height;
        r.Pitch = g.Pitch;
        // Counted from the start of the image area, not of the file: if the first image is stored
        // in 40 bytes, the second glyph's offset is 40.
        r.ImageOffset = static_cast<uint32_t>(images.size());
        if (g.Code >= 0x10000) highCount++;
        // A blank glyph keeps its record, and with it its advance, but adds no image bytes.
        if (g.Image.empty()) continue;
        std::vector<uint8_t> packed;
        if (font.PackImages) packed = MvArc::LzEncode(g.Image.data(), g.Image.size());
        // Packing must win by at least one byte; on a tie the image is stored as it is.
        if (!packed.empty() && packed.size() < g.Image.size()) {
            r.Packed = 1;
            // Only packed images count here, so the value stays 0 when all are stored raw.
            maxUnpacked = std::max(maxUnpacked, static_cast<uint32_t>(g.Image.size()));
            images.insert(images.end(), packed.begin(), packed.end());
        } else {
            images.insert(images.end(), g.Image.begin(), g.Image.end());
        }
    }

    // The header body as it unpacks (offsets counted from the file start, minus 24).
    const size_t shortfall = font.Version == 0 ? Morva::FontDataVersion0Shortfall : 0;
    std::vector<uint8_t> body(Morva::FontDataCharsOffset - Morva::FontDataFileHeaderBytes - shortfall);
    // One unit is held back, and the body starts zero-filled, so the name is always followed by a
    // zero unit.
    const size_t nameUnits = std::min<size_t>(font.FaceName.size(), Morva::FontDataFaceNameUnits - 1);
    for (size_t i = 0; i < nameUnits; i++) {
        body[2 * i] = static_cast<uint8_t>(font.FaceName[i]);
        body[2 * i + 1] = static_cast<uint8_t>(font.FaceName[i] >> 8);
    }
    Morva::FontBaseInfo info = font.BaseInfo;
    info.KerningPairCount = static_cast<uint32_t>(pairs.size());
    // Version 0 stores only the first 20 bytes of the base info. The body is shorter by shortfall,
    // and the image format byte below moves down by the same amount.
    memcpy(body.data() + Morva::FontDataBaseInfoOffset - 24, &info, font.Version == 0 ? 20 : sizeof(info));
    body[Morva::FontDataImageFormatOffset - 24 - shortfall] = static_cast<uint8_t>(font.ImageFormat);
    const uint8_t *recordBytes = reinterpret_cast<const uint8_t *>(records.data());
    body.insert(body.end(), recordBytes, recordBytes + records.size() * sizeof(FontDataChar));
    const uint8_t *pairBytes = reinterpret_cast<const uint8_t *>(pairs.data());
    body.insert(body.end(), pairBytes, pairBytes + pairs.size() * sizeof(FontKerningPair));
    const std::vector<uint8_t> packedBody = MvArc::LzEncode(body.data(), body.size());

    std::vector<uint8_t> out(Morva::FontDataFileHeaderBytes);
    memcpy(out.data(), Morva::FontDataMagic, 4);
    out[4] = static_cast<uint8_t>(font.Version);
    out.insert(out.end(), packedBody.begin(), packedBody.end());
    // Taken after the packed body is added and before the images are, so the value is the file
    // offset at which the image area begins.
    Put32(out, 8, static_cast<uint32_t>(out.size()));
    Put32(out, 12, maxUnpacked);
    Put32(out, 16, static_cast<uint32_t>(records.size()));
    Put32(out, 20, highCount);
    out.insert(out.end(), images.begin(), images.end());
    return out;
}

} // namespace MvFont
