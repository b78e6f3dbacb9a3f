// The texture side of the glyph cache. Until graphs and the draw batch exist these operations
// report no device, so fonts keep their cache in the CPU-side image only (text can be measured
// but is not drawn); InstallGraphFontTexture is where graphics' own calls go.
#include "mvfont.h"
#include "mvscreen.h"
#include "mvwindowhooks.h"

namespace Morva {

namespace {

int NoDevice() { return 0; }
int DefaultMaxTextureSize() { return 2048; }
int CurrentScreenBits() { return ScreenSettings.ColorBits > 0 ? ScreenSettings.ColorBits : 32; }
int NoGraph(int, int, int) { return -1; }
int NoDerivedGraph(int, int, int, int, int) { return -1; }
int NoImageGraph(const BaseImage *) { return -1; }
int NoDelete(int) { return -1; }
int NoLostFlag(int, int *) { return -1; }
int NoSize(int, int *, int *) { return -1; }
int NoUpload(int, const BaseImage *, int, int, int, int) { return -1; }
int NoDrawRect(int, int, int, int, int, int, int, uint32_t) { return -1; }
int NoDrawGraph(int, int, int, uint32_t) { return -1; }
uint32_t White() { return 0xFFFFFF; }

} // namespace

void InstallGraphFontTexture() {
    FontTexture.DeviceReady = NoDevice;
    FontTexture.MaxTextureSize = DefaultMaxTextureSize;
    FontTexture.ScreenBits = CurrentScreenBits;
    FontTexture.ScreenSize = GetScreenSize;
    FontTexture.CreateCacheGraph = NoGraph;
    FontTexture.DeriveGraph = NoDerivedGraph;
    FontTexture.GraphFromImage = NoImageGraph;
    FontTexture.DeleteGraph = NoDelete;
    FontTexture.SetGraphLostFlag = NoLostFlag;
    FontTexture.GraphTextureSize = NoSize;
    FontTexture.GraphSize = NoSize;
    FontTexture.Upload = NoUpload;
    FontTexture.DrawRect = NoDrawRect;
    FontTexture.DrawGraph = NoDrawGraph;
    FontTexture.ClipEmpty = NoDevice;
    FontTexture.BrightColor = White;
}

} // namespace Morva
