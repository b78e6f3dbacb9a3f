// Fuzz target: every image the decoders make of the input written as BMP, PNG and JPEG and read
// back through the decoders: BMP and PNG give the image's ARGB8 pixels exactly (a BMP whose every
// alpha is 0 loads opaque), JPEG its size with opaque pixels.
#include "mvbaseimage.h"

#include <stdlib.h>

#include <vector>

using namespace Morva;

namespace {

bool ToArgb(BaseImage *image, std::vector<uint32_t> *out) {
    BaseImage argb;
    if (DecodeBlockBaseImage(image, 1) != 0 || CreateARGB8BaseImage(image->Width, image->Height, &argb) != 0) return false;
    const PixelRect rect = {0, 0, image->Width, image->Height};
    const bool ok = ConvertPixels(argb.Pixels, int32_t(argb.Pitch), &argb.Format, image->Pixels, int32_t(image->Pitch),
                                  &image->Format, nullptr, 0, nullptr, rect, 0, 0, 0, 0, 0, 0, 0) >= 0;
    out->assign(static_cast<const uint32_t *>(argb.Pixels), static_cast<const uint32_t *>(argb.Pixels) + size_t(argb.Width) * argb.Height);
    ReleaseBaseImage(&argb);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    BaseImage image;
    if (LoadBaseImageMemory(data, size, &image) != 0) return 0;
    std::vector<uint32_t> pixels;
    // Large pictures only cost time: the writers see every row shape in small ones.
    if (int64_t(image.Width) * image.Height > (1 << 18) || !ToArgb(&image, &pixels)) {
        ReleaseBaseImage(&image);
        return 0;
    }
    bool transparent = true;
    for (uint32_t p : pixels) transparent = transparent && p >> 24 == 0;
    for (int type : {ImageFileBmp, ImageFilePng, ImageFileJpeg}) {
        EncodedImage file;
        if (EncodeBaseImage(&image, type, type == ImageFileJpeg ? int(size % 101) : 0, &file) != 0) abort();
        BaseImage loaded;
        if (LoadBaseImageMemory(file.Data, file.Size, &loaded) != 0) abort();
        std::vector<uint32_t> back;
        if (loaded.Width != image.Width || loaded.Height != image.Height || !ToArgb(&loaded, &back)) abort();
        for (size_t i = 0; i < pixels.size(); i++) {
            const uint32_t expected = type == ImageFileBmp && transparent ? pixels[i] | 0xFF000000u : pixels[i];
            if (type != ImageFileJpeg && back[i] != expected) abort();
            if (type == ImageFileJpeg && back[i] >> 24 != 255) abort();
        }
        ReleaseBaseImage(&loaded);
        ReleaseEncodedImage(&file);
    }
    ReleaseBaseImage(&image);
    return 0;
}
