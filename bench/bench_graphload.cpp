// The cost of GraphLoadFile of a 1024 x 1024 PNG on the Direct3D 11 device, split into its parts,
// each measured on its own in the same run:
//  - decode: the PNG file into a base image (LoadBaseImageFile);
//  - conversion: the decoded RGB pixels into the texture's layout with the transparent colour
//    (ConvertPixels, as the upload does it);
//  - texture and upload: a graph made of pixels already in the texture's layout (the texture is
//    created and filled, the conversion left is a row copy);
// against the whole load. Each figure is the best of several runs.
#include <windows.h>

#include <stdio.h>
#include <setjmp.h>

#include <vector>

#include <png.h>

#include "benchutil.h"
#include "mvbaseimage.h"
#include "mvgraph.h"

using namespace Morva;
using MorvaBench::BestSeconds;

namespace {

constexpr int Side = 1024;
constexpr int Runs = 7;

bool WritePng(const wchar_t *path, const std::vector<uint8_t> &rgb) {
    FILE *file = _wfopen(path, L"wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, Side, Side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < Side; y++) png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * Side * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}

} // namespace

int main() {
    const wchar_t *path = L"bench_graphload.png";
    if (!WritePng(path, MorvaBench::NoisyRgbPicture(Side, 11))) {
        printf("cannot write the picture\n");
        return 1;
    }
    ChangeWindowMode(1);
    ScreenSetMode(640, 480, 32, 0);
    if (InitializeLibrary() != 0 || GetGraphicsBackend() != 2) {
        printf("no Direct3D 11 device\n");
        return 1;
    }
    // What a 32-bit screen makes of a picture without alpha: R8G8B8A8 with the alpha test's key.
    BaseImage decoded = {};
    LoadBaseImageFile(path, &decoded);
    ColorFormat abgr;
    SetupColorFormat(&abgr, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
    BaseImage converted = decoded;
    converted.Format = abgr;
    converted.Pitch = Side * 4;
    converted.Pixels = MV_ALLOC(size_t(Side) * Side * 4);
    const PixelRect rect = {0, 0, Side, Side};

    const double whole = BestSeconds(Runs, [&] { GraphDelete(GraphLoadFile(path)); });
    const double decode = BestSeconds(Runs, [&] {
        BaseImage image = {};
        LoadBaseImageFile(path, &image);
        ReleaseBaseImage(&image);
    });
    const double conversion = BestSeconds(Runs, [&] {
        ConvertPixels(converted.Pixels, int32_t(converted.Pitch), &abgr, decoded.Pixels, int32_t(decoded.Pitch),
                      &decoded.Format, nullptr, 0, nullptr, rect, 1, 0, 0, 0, 0, 0, 0);
    });
    SetKeepRestoreSource(0);   // the base image source would copy the pixels once more
    const double upload = BestSeconds(Runs, [&] { GraphDelete(GraphFromBaseImage(&converted)); });

    SetKeepRestoreSource(1);

    printf("GraphLoadFile of a %d x %d PNG (RGB) on Direct3D 11, best of %d:\n", Side, Side, Runs);
    printf("  whole load          %8.2f ms\n", whole * 1000);
    printf("  decode              %8.2f ms  (%4.1f %%)\n", decode * 1000, 100 * decode / whole);
    printf("  conversion          %8.2f ms  (%4.1f %%)\n", conversion * 1000, 100 * conversion / whole);
    printf("  texture and upload  %8.2f ms  (%4.1f %%)\n", upload * 1000, 100 * upload / whole);
    // Mostly the first touch of fresh pixel memory, which the parts measured alone reuse warm.
    printf("  rest                %8.2f ms\n", (whole - decode - conversion - upload) * 1000);

    ReleaseBaseImage(&converted);
    ReleaseBaseImage(&decoded);
    EndLibrary();
    DeleteFileW(path);
    return 0;
}
