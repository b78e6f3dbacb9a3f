// Host tool: decodes an image file with the library's decoders and prints its layout and the
// first pixels as red, green, blue, alpha. Log lines go to stderr with MORVA_HOST_LOG=1.
#include "mvbaseimage.h"

#include <stdio.h>
#include <stdlib.h>
#include <locale.h>
#include <vector>

using namespace Morva;

int main(int argc, char **argv) {
    setlocale(LC_ALL, "C.UTF-8");
    if (argc < 2) return 2;
    FILE *f = fopen(argv[1], "rb");
    if (f == nullptr) return 2;
    std::vector<unsigned char> bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    fclose(f);
    BaseImage image;
    if (LoadBaseImageMemory(bytes.data(), bytes.size(), &image) != 0) {
        printf("failed\n");
        return 1;
    }
    printf("%d x %d pitch %u kind %d bpp %d masks %08x %08x %08x %08x levels %d faces %d\n", image.Width, image.Height,
           image.Pitch, image.Format.Kind, image.Format.BitsPerPixel, image.Format.RedMask, image.Format.GreenMask,
           image.Format.BlueMask, image.Format.AlphaMask, image.MipLevels, image.CubeFaces);
    const int count = argc > 2 ? atoi(argv[2]) : 16;
    for (int i = 0; i < count && i < image.Width * image.Height; i++) {
        int r, g, b, a;
        GetBaseImagePixel(&image, i % image.Width, i / image.Width, &r, &g, &b, &a);
        printf("(%d,%d) %d %d %d %d\n", i % image.Width, i / image.Width, r, g, b, a);
    }
    ReleaseBaseImage(&image);
    return 0;
}
