// What the base images take from the operating system, for host (Linux) builds: there are no GDI
// bitmaps to draw, so a bitmap never becomes an image.
#include <string.h>

#include "../mvbaseimage.h"

namespace Morva {

int DrawDibToRgb8BaseImage(const void *, const void *, BaseImage *image) {
    memset(image, 0, sizeof(*image));
    return -1;
}

} // namespace Morva
