// What the font data fuzzer does with one input; the host regression test replays the saved
// inputs through the same function.
#ifndef MORVA_FUZZ_FONTDATA_BODY_H
#define MORVA_FUZZ_FONTDATA_BODY_H

#include <stdint.h>

#include <vector>

#include "mvfontdata.h"

namespace MorvaFuzz {

// Opens the image as a font data file and, when it is accepted, reads every glyph image and
// every kerning pair it announces: the sanitizers see any read outside the data. Every accepted
// file (the reader's limits bound its block) is read, and must keep the sizes within the limits
// the font's glyph cache relies on.
inline void FontData(const uint8_t *data, size_t size) {
    using namespace Morva;
    int error = 0;
    const size_t blockSize = FontDataBlockSize(data, size, &error);
    if (blockSize == 0) return;
    std::vector<uint8_t> block(blockSize);
    FontDataView view;
    if (OpenFontData(data, size, block.data(), block.size(), &view) != FontData_Ok) return;
    const FontBaseInfo &b = view.BaseInfo;
    const int most = FontDataCellPerSizeMax * b.Size + FontDataCellMargin;
    if (b.Size > FontDataSizeMax || b.CellSize == 0 || b.CellSize > FontDataCellSizeMax || b.CellSize > most ||
        b.LineHeight > FontDataCellSizeMax || b.LineHeight > most)
        __builtin_trap();
    const int side = FontCacheCellSide(b.CellSize, b.LineHeight, 0);
    if (FontCacheCellSide(b.CellSize, b.LineHeight, FontEdgeSizeMax) > FontCacheTextureSideMax / 2 ||
        view.GlyphWorkSize > FontDataGlyphImageBytes(side) || view.CharCount > FontDataCharCountMax ||
        view.KerningPairCount > FontDataKerningPairMax)
        __builtin_trap();
    volatile uint32_t sink = 0;
    for (uint32_t i = 0; i < view.CharCount; i++) {
        const FontDataChar *record = &view.Chars[i];
        if (FindFontDataChar(&view, record->Code) == nullptr) __builtin_trap();
        if (record->Width >= side || record->Height >= side) __builtin_trap();
        const uint8_t *image = FontDataGlyphImage(&view, record);
        if (image == nullptr) continue;
        const size_t rowBytes = (static_cast<size_t>(record->Width) * view.ImageBits + 7) / 8;
        for (uint32_t y = 0; y < record->Height; y++)
            for (size_t x = 0; x < rowBytes; x++) sink += image[static_cast<size_t>(y) * record->Pitch + x];
    }
    for (uint32_t i = 0; i < view.KerningPairCount; i++) {
        sink += view.KerningPairs[i].First;
        if (i > 0 && view.KerningPairs[i - 1].First > view.KerningPairs[i].First) __builtin_trap();
    }
    for (int i = 0; view.FaceName[i] != 0; i++) sink += view.FaceName[i];
}

} // namespace MorvaFuzz

#endif
