/*
 * Makes test pictures with known pixels, hands them to the graphics library as files, memory or
 * base images, and reads pixels back from software images, the draw target or the window so that
 * tests can compare them. Every route ends in the same 0xAARRGGBB picture, which lets one
 * comparison serve all of them. Readers signal failure with an empty picture, and comparing that
 * with a real one reports a size mismatch. A test brackets its work with the start and end
 * helpers, because screen mode and back end are library-wide settings.
 */
#include "windowtesting.h"

#include "graphtest.h"
#include "mvbaseimage.h"
#include "testing.h"
#include "windows/mvgraphicsd3d11.h"
#include "windows/mvwindow.h"

#include <gtest/gtest.h>

#include <stdio.h>

using namespace Morva;

namespace GraphTest {

namespace {

// ASSERT_NE returns from the enclosing function, which therefore must be void. A failed open marks
// the test as failed, but the caller carries on.
void WriteBytes(const std::wstring &path, const std::vector<uint8_t> &bytes) {
    FILE *file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Lowest byte first, whatever the host's byte order: 54 becomes 36 00 00 00.
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 2; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

// Each channel stays within 40 to 239. One step in x moves red by 7, or by -193 where the modulo
// wraps, so horizontal neighbours always differ; green does the same vertically with 5. With seed
// 1, pixel (0, 0) has red 71, green 57 and blue 53, giving 0xFF473935.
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

Picture Filled(int width, int height, uint32_t colour) {
    Picture p;
    p.Width = width;
    p.Height = height;
    p.Pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
    return p;
}

// The files go to the current directory under fixed names. Each expected picture is computed from
// the pattern and not read back from the library, so a loading error cannot hide in both sides of
// a comparison.
bool LoadEverySource(std::vector<SourceGraph> *graphs) {
    const Picture file = Pattern(40, 30, 1), memory = Pattern(20, 20, 2), image = Pattern(10, 12, 3);
    const Picture sheet = Pattern(32, 16, 4);
    WriteBmp24(L"source_file.bmp", file);
    WriteBmp24(L"source_sheet.bmp", sheet);
    WriteBgra(L"source_memory.bgra", memory);
    const std::vector<unsigned char> bytes = MorvaTest::ReadFileBytes(L"source_memory.bgra");
    BaseImage base = ToBaseImage(image);
    const int fromFile = GraphLoadFile(L"source_file.bmp");
    const int fromImage = GraphFromBaseImage(&base);
    ReleaseBaseImage(&base);   // the graph keeps a copy of its own
    // Negative start values make a divided load that fills in no handles fail the check at the
    // end, since its return value is not looked at.
    int cells[2] = {-1, -1};
    GraphLoadFileDivided(L"source_sheet.bmp", 2, 2, 1, 16, 16, cells);
    *graphs = {{fromFile, file},
               {GraphLoadMemory(bytes.data(), bytes.size()), memory},
               {fromImage, image},
               {cells[0], Crop(sheet, 0, 0, 16, 16)},
               {cells[1], Crop(sheet, 16, 0, 16, 16)},
               {GraphDeriveRegion(10, 10, 20, 15, fromFile), Crop(file, 10, 10, 20, 15)}};
    for (const SourceGraph &graph : *graphs)
        if (graph.Graph < 0) return false;
    return true;
}

void WriteBmp24(const std::wstring &path, const Picture &picture) {
    // BMP rows are padded to a multiple of four bytes: a width of 10 needs 30 bytes and gets 32,
    // while 40 needs exactly 120.
    const uint32_t pitch = (static_cast<uint32_t>(picture.Width) * 3 + 3) & ~3u;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The pixels start at byte 54, after a 14-byte file header and a 40-byte info header.
    Put32(out, 54 + pitch * static_cast<uint32_t>(picture.Height));
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(picture.Width));
    Put32(out, static_cast<uint32_t>(-picture.Height));   // top-down
    Put16(out, 1);
    Put16(out, 24);
    // The remaining info header fields; zero means uncompressed, with no palette.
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
    // Written lowest byte first, 0xAARRGGBB lands in the file in the order blue, green, red,
    // alpha, following a 16-byte header.
    for (uint32_t c : picture.Pixels) Put32(out, c);
    WriteBytes(path, out);
}

BaseImage ToBaseImage(const Picture &picture) {
    BaseImage image = {};
    CreateARGB8BaseImage(picture.Width, picture.Height, &image);
    // One block copy for all rows, which relies on the image's rows being packed at width * 4
    // bytes.
    memcpy(image.Pixels, picture.Pixels.data(), picture.Pixels.size() * 4);
    return image;
}

bool StartGraphics(bool software, int width, int height, int colorBits) {
    // Back end and screen mode are set before the library starts, so that the start already uses
    // them.
    ScreenSetSoftwareOnly(software ? 1 : 0);
    ScreenSetMode(width, height, colorBits, 0);
    return MorvaTest::StartLibraryInWindowMode();
}

// Settings are put back after the shutdown, so the next test does not inherit this one's back end,
// mode or load settings.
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
            // The record's origin shifts the read within the underlying image, so a graph covering
            // only part of it yields just its own rectangle.
            GetBaseImagePixel(soft, record->OrigX + x, record->OrigY + y, &r, &g, &b, &a);
            p.At(x, y) = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
                         static_cast<uint32_t>(b);
        }
    return p;
}

Picture FromBaseImage(const BaseImage &source) {
    Picture p;
    BaseImage image = source;
    // Block-compressed images are read from a decoded copy: the caller's pixels stay theirs.
    if (image.Format.Kind != 0 && DecodeBlockBaseImage(&image, 0) != 0) return p;
    // Releases the decoded pixels on every way out from here. Ownership is judged by the source's
    // format, because decoding works on the local image and may change its format.
    struct DecodedCopy {
        BaseImage &Image;
        bool Own;
        ~DecodedCopy() {
            if (Own) ReleaseBaseImage(&Image);
        }
    } copy = {image, source.Format.Kind != 0};
    p.Width = image.Width;
    p.Height = image.Height;
    p.Pixels.resize(static_cast<size_t>(p.Width) * static_cast<size_t>(p.Height));
    for (int row = 0; row < p.Height; row++)
        for (int column = 0; column < p.Width; column++) {
            int r = 0, g = 0, b = 0, a = 0;
            GetBaseImagePixel(&image, column, row, &r, &g, &b, &a);
            // A format without alpha bits counts as opaque, so comparisons that include alpha
            // still work.
            if (image.Format.AlphaBits == 0 && image.Format.ChannelCount == 0) a = 255;
            p.At(column, row) = static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 |
                                static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
        }
    return p;
}

Picture ReadTarget(int x, int y, int width, int height) {
    BaseImage image = {};
    if (BackendD3D11_ReadTarget(x, y, width, height, &image) != 0) return Picture();
    Picture p = FromBaseImage(image);
    ReleaseBaseImage(&image);
    return p;
}

Picture CaptureWindow(int width, int height) {
    const unsigned long window = MorvaTest::XWindowOf(WindowState.MainWindow);
    // The process id is part of the name; the shell writes to the Linux path and the library reads
    // the same file through drive Z:.
    const std::wstring file = L"/tmp/morva-capture-" + std::to_wstring(GetCurrentProcessId()) + L".bmp";
    if (window == 0 || !MorvaTest::RunShell(L"xwd -id " + std::to_wstring(window) + L" -silent | convert xwd:- -crop " +
                                            std::to_wstring(width) + L"x" + std::to_wstring(height) +
                                            L"+0+0 +repage BMP3:" + file))
        return Picture();
    BaseImage image = {};
    const std::wstring path = L"Z:" + file;
    if (LoadBaseImageFile(path.c_str(), &image) != 0) return Picture();
    Picture p = FromBaseImage(image);
    ReleaseBaseImage(&image);
    DeleteFileW(path.c_str());
    return p;
}

// The rectangle must lie inside the picture, as At does no bounds check. Pixels are appended row
// by row, the order At expects.
Picture Crop(const Picture &p, int x, int y, int width, int height) {
    Picture out;
    out.Width = width;
    out.Height = height;
    for (int row = 0; row < height; row++)
        for (int column = 0; column < width; column++) out.Pixels.push_back(p.At(x + column, y + row));
    return out;
}

std::string Difference(const Picture &a, const Picture &b, int tolerance, bool withAlpha) {
    // Sizes are compared first because the loop below indexes both pictures with the same
    // coordinates.
    if (a.Width != b.Width || a.Height != b.Height)
        return "size " + std::to_string(a.Width) + "x" + std::to_string(a.Height) + " against " +
               std::to_string(b.Width) + "x" + std::to_string(b.Height);
    for (int y = 0; y < a.Height; y++)
        for (int x = 0; x < a.Width; x++) {
            const uint32_t p = a.At(x, y), q = b.At(x, y);
            for (int shift = 0; shift < (withAlpha ? 32 : 24); shift += 8) {
                // Signed values keep the difference meaningful in both directions. At tolerance 8,
                // channels 0x40 and 0x48 match, while 0x40 and 0x49 do not.
                const int d = static_cast<int>((p >> shift) & 255) - static_cast<int>((q >> shift) & 255);
                if (d > tolerance || d < -tolerance) {
                    char text[96];
                    snprintf(text, sizeof(text), "(%d, %d): %08X against %08X", x, y, p, q);
                    return text;
                }
            }
        }
    return std::string();
}

} // namespace GraphTest
