// Image benchmarks, measured side by side in one run:
//  - decoding a 2048 x 2048 PNG and JPEG through the library's loader against a bare libpng and
//    libjpeg(-turbo) decode of the same bytes (overhead ratio, goal <= 1.10);
//  - ConvertPixels XRGB8 -> ARGB8, RGB8 -> ARGB8 and ARGB8 -> R5G6B5 against memcpy of the bytes
//    written (speed relative to memcpy, goal >= 0.5 for the conversions into 4-byte pixels).
// Each figure is the best of several runs.
#include <windows.h>

#include <stdio.h>
#include <setjmp.h>

#include <algorithm>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "benchutil.h"
#include "mvbaseimage.h"

using namespace Morva;
using MorvaBench::BestSeconds;

namespace {

constexpr int Side = 2048;

std::vector<uint8_t> TestPicture() { return MorvaBench::NoisyRgbPicture(Side, 7); }

void PngWriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t> &rgb) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return {};
    png_set_write_fn(png, &out, PngWriteToVector, PngFlush);
    png_set_IHDR(png, info, Side, Side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < Side; y++) png_write_row(png, const_cast<png_bytep>(&rgb[size_t(y) * Side * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t> &rgb) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = Side;
    c.image_height = Side;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * Side * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    free(buffer);
    return out;
}

struct PngMemory {
    const uint8_t *Data;
    size_t Size, At;
};
void PngReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
    auto *m = static_cast<PngMemory *>(png_get_io_ptr(png));
    if (m->At + length > m->Size) png_error(png, "read");
    memcpy(data, m->Data + m->At, length);
    m->At += length;
}

// The bare decodes a program would write with the libraries alone. Both give blue-first pixels,
// the layout the library's images use (libjpeg-turbo does that at no cost; libpng with an extra
// pass, so the plain red-first PNG decode is measured as well).
void BarePngDecode(const std::vector<uint8_t> &file, std::vector<uint8_t> &pixels, bool blueFirst) {
    PngMemory m = {file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return;
    png_set_read_fn(png, &m, PngReadFromMemory);
    png_read_info(png, info);
    if (blueFirst) png_set_bgr(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    pixels.resize(rowBytes * h);
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; y++) rows[y] = &pixels[y * rowBytes];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}
void BarePng(const std::vector<uint8_t> &file, std::vector<uint8_t> &pixels) { BarePngDecode(file, pixels, true); }
void BarePngRedFirst(const std::vector<uint8_t> &file, std::vector<uint8_t> &pixels) { BarePngDecode(file, pixels, false); }

void BareJpeg(const std::vector<uint8_t> &file, std::vector<uint8_t> &pixels) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    const size_t pitch = size_t(d.output_width) * d.output_components;
    pixels.resize(pitch * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &pixels[d.output_scanline * pitch];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

double LibraryLoad(const std::vector<uint8_t> &file, int runs) {
    return BestSeconds(runs, [&]() {
        BaseImage image;
        if (LoadBaseImageMemory(file.data(), file.size(), &image) != 0) printf("load failed\n");
        ReleaseBaseImage(&image);
    });
}

void DecodeFigures(const char *name, const std::vector<uint8_t> &file, void (*bare)(const std::vector<uint8_t> &, std::vector<uint8_t> &)) {
    const int runs = 7;
    double ours = 0, reference = 0;
    // Both sides allocate their pixels anew for every decode, as a loader does; the two are
    // interleaved so that both see the same machine load.
    for (int round = 0; round < 3; round++) {
        const double r = BestSeconds(runs, [&]() {
            std::vector<uint8_t> pixels;
            bare(file, pixels);
        });
        const double o = LibraryLoad(file, runs);
        reference = round == 0 || r < reference ? r : reference;
        ours = round == 0 || o < ours ? o : ours;
    }
    printf("%s decode %dx%d (%zu bytes): library %.2f ms, bare library %.2f ms, overhead ratio %.3f (goal <= 1.10)\n", name,
           Side, Side, file.size(), ours * 1e3, reference * 1e3, ours / reference);
}

void ConvertFigures(const char *name, const ColorFormat &dst, const ColorFormat &src, bool fourByte) {
    std::vector<uint8_t> source(size_t(Side) * Side * src.BytesPerPixel), dest(size_t(Side) * Side * dst.BytesPerPixel),
        copySource(dest.size()), copy(dest.size());
    for (size_t i = 0; i < source.size(); i++) source[i] = uint8_t(i * 2654435761u >> 13);
    const PixelRect rect = {0, 0, Side, Side};
    auto convert = [&]() {
        ConvertPixels(dest.data(), Side * dst.BytesPerPixel, &dst, source.data(), Side * src.BytesPerPixel, &src, nullptr, 0,
                      nullptr, rect, 0, 0, 0, 0, 0, 0, 0);
    };
    // memcpy writes as many bytes as the conversion does.
    auto copyBytes = [&]() { memcpy(copy.data(), copySource.data(), copy.size()); };
    convert();
    copyBytes();
    double c = 1e30, m = 1e30;
    for (int round = 0; round < 3; round++) {
        c = std::min(c, BestSeconds(5, convert));
        m = std::min(m, BestSeconds(5, copyBytes));
    }
    printf("ConvertPixels %-16s %.2f ms, memcpy of %zu bytes %.2f ms, speed relative to memcpy %.2f%s\n", name, c * 1e3,
           copy.size(), m * 1e3, m / c, fourByte ? " (goal >= 0.5)" : "");
}

} // namespace

int main() {
    const std::vector<uint8_t> rgb = TestPicture();
    const std::vector<uint8_t> png = EncodePng(rgb), jpeg = EncodeJpeg(rgb);
    DecodeFigures("PNG", png, BarePng);
    DecodeFigures("PNG (bare decode red-first)", png, BarePngRedFirst);
    DecodeFigures("JPEG", jpeg, BareJpeg);

    ColorFormat xrgb, argb, rgb8, r565;
    SetupXRGB8Format(&xrgb);
    SetupARGB8Format(&argb);
    SetupRGB8Format(&rgb8);
    SetupColorFormat(&r565, 16, 0xF800, 0x7E0, 0x1F, 0);
    ConvertFigures("XRGB8 -> ARGB8", argb, xrgb, true);
    ConvertFigures("RGB8 -> ARGB8", argb, rgb8, true);
    ConvertFigures("ARGB8 -> R5G6B5", r565, argb, false);
    return 0;
}
