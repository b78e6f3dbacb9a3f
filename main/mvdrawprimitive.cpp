// The primitives of morva.h (points, lines, boxes, triangles, ellipses, round boxes, polygons and
// the general triangle call): stubs until the geometry lands.
#include "mvgraph.h"

namespace Morva {

int DrawPointF(float, float, unsigned int) { return -1; }
int DrawLineF(float, float, float, float, unsigned int, float) { return -1; }
int DrawBoxF(float, float, float, float, unsigned int, int, float) { return -1; }
int DrawTriangleF(float, float, float, float, float, float, unsigned int, int, float) { return -1; }
int DrawEllipseF(float, float, float, float, unsigned int, int, float) { return -1; }
int DrawRoundBoxF(float, float, float, float, float, unsigned int, int, float) { return -1; }
int DrawPolygonF(const float *, int, unsigned int, int, float) { return -1; }
int DrawGeometry(const GeometryVertex *, int, const int *, int, int) { return -1; }

unsigned int GetColorAlpha(int red, int green, int blue, int alpha) {
    auto clamp = [](int v) { return static_cast<unsigned int>(v < 0 ? 0 : v > 255 ? 255 : v); };
    const unsigned int a = clamp(alpha);
    return (a == 0 ? 1u : a) << 24 | clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
}

} // namespace Morva
