// The transformed graph draws: rotated, scaled and flipped graphs, free quads, stretched source
// rectangles and tiles.
#include "mvgraph.h"
#include "mvgraphbackend.h"

namespace Morva {

int GraphDrawTransformedF(float, float, float, float, float, float, float, int, int) { return -1; }
int GraphDrawRotatedF(float, float, float, float, int, int) { return -1; }
int GraphDrawQuadF(float, float, float, float, float, float, float, float, int) { return -1; }
int GraphDrawRectStretchF(float, float, float, float, float, float, float, float, int) { return -1; }
int GraphDrawTiledF(float, float, float, float, float, float, int) { return -1; }

} // namespace Morva
