// The built-in shader archives of Live2D models, one per graphics interface. The sources are in
// framework/shaders/; framework/shaders/embed.sh packs them into the included constants.
#include "mvlive2dcubism4.h"

namespace Morva {

#include "mvlive2dshadersd3d11.inc"
#include "mvlive2dshadersd3d9.inc"

} // namespace Morva
