#include "graphtest.h"

#include "mvbaseimage.h"
#include "testing.h"
#include "windows/mvgraphicsd3d11.h"
#include "windowtesting.h"

#include <gtest/gtest.h>

#include <stdio.h>

using namespace Morva;

namespace GraphTest {

namespace {

void WriteBytes(const std::wstring &path, const std::vector<uint8_t> &bytes) {
    FILE *file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 2; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

Picture Pattern(int width, int height, uint32_t seed) {
    Picture p;
    p.Width = width;
    p.Height = height;
    p.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const uint32_t r = (x * 7 + seed * 31) % 200 + 40, g = (y * 5 + seed * 17) % 200 + 40;
            const uint32_t b = ((x + y) * 3 + seed * 13) % 200 + 40;
            p.At(x, y) = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return p;
}

void WriteBmp24(const std::wstring &path, const Picture &picture) {
    const uint32_t pitch = (static_cast<uint32_t>(picture.Width) * 3 + 3) & ~3u;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + pitch * static_cast<uint32_t>(picture.Height));
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(picture.Width));
    Put32(out, static_cast<uint32_t>(-picture.Height));   // top-down
    Put16(out, 1);
    Put16(out, 24);
    for (int i = 0; i < 6; i++) Put32(out, 0);
    for (int y = 0; y < picture.Height; y++) {
        for (int x = 0; x < picture.Width; x++) {
            const uint32_t c = picture.At(x, y);
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(c >> 8));
            out.push_back(static_cast<uint8_t>(c >> 16));
        }
        for (uint32_t i = static_cast<uint32_t>(picture.Width) * 3; i < pitch; i++) out.push_back(0);
    }
    WriteBytes(path, out);
}

void WriteBgra(const std::wstring &path, const Picture &picture) {
    std::vector<uint8_t> out = {'B', 'G', 'R', 'A'};
    Put32(out, 0x08080808u);
    Put32(out, static_cast<uint32_t>(picture.Width));
    Put32(out, static_cast<uint32_t>(picture.Height));
    for (uint32_t c : picture.Pixels) Put32(out, c);
    WriteBytes(path, out);
}

BaseImage ToBaseImage(const Picture &picture) {
    BaseImage image = {};
    CreateARGB8BaseImage(picture.Width, picture.Height, &image);
    memcpy(image.Pixels, picture.Pixels.data(), picture.Pixels.size() * 4);
    return image;
}

bool StartGraphics(bool software, int width, int height, int colorBits) {
    ScreenSetSoftwareOnly(software ? 1 : 0);
    ScreenSetMode(width, height, colorBits, 0);
    return MorvaTest::StartLibraryInWindowMode();
}

void EndGraphics() {
    MorvaTest::EndLibraryAndReset();
    ScreenSetSoftwareOnly(0);
    ScreenSetMode(640, 480, 16, 0);
    ResetGraphLoadSettings();
}

Picture SoftPixels(int graph) {
    Picture p;
    const GraphRecord *record = ReadyGraph(graph);
    if (record == nullptr || record->Orig->SoftImage == nullptr) return p;
    BaseImage *soft = static_cast<BaseImage *>(record->Orig->SoftImage);
    p.Width = record->Width;
    p.Height = record->Height;
    p.Pixels.resize(static_cast<size_t>(p.Width) * static_cast<size_t>(p.Height));
    for (int y = 0; y < p.Height; y++)
        for (int x = 0; x < p.Width; x++) {
            int r, g, b, a;
            GetBaseImagePixel(soft, record->OrigX + x, record->OrigY + y, &r, &g, &b, &a);
            p.At(x, y) = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
                         static_cast<uint32_t>(b);
        }
    return p;
}

Picture ReadTarget(int x, int y, int width, int height) {
    Picture p;
    BaseImage image = {};
    if (BackendD3D11_ReadTarget(x, y, width, height, &image) != 0) return p;
    p.Width = width;
    p.Height = height;
    p.Pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; row++)
        for (int column = 0; column < width; column++) {
            int r, g, b, a;
            GetBaseImagePixel(&image, column, row, &r, &g, &b, &a);
            p.At(column, row) = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
                                static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
        }
    ReleaseBaseImage(&image);
    return p;
}

} // namespace GraphTest
