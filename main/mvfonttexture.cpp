// The texture side of the glyph cache through graphs: the cache is an empty graph filled by
// rectangle uploads from the CPU-side cache image, and each glyph is a rectangle of it drawn with
// the drawing brightness set to the text colour. Without the Direct3D 11 back end there is no
// device: fonts then keep their glyphs in the CPU-side image only (text can be measured).
#include "mvfont.h"
#include "mvgraph.h"
#include "mvscreen.h"
#include "mvwindowhooks.h"
#include "windows/mvgraphicsd3d11.h"

namespace Morva {

namespace {

int DeviceReady() {
    return GraphicsInitialized && HandleTables[HandleType_Graph].Registered && GraphicsBackendKind == Backend_D3D11 && BackendD3D11_Active() ? 1 : 0;
}
int MaxTextureSize() { return GraphCaps.MaxTextureSize > 0 ? GraphCaps.MaxTextureSize : 2048; }
int ScreenBits() { return ScreenSettings.ColorBits > 0 ? ScreenSettings.ColorBits : 32; }
// Two-level caches also get a texture with a full alpha channel: their alpha is 0 or 255.
int CreateCacheGraph(int width, int height, int) { return GraphCreateEmpty(width, height, 1); }
int Derive(int x, int y, int width, int height, int source) {
    return DeriveGraph(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height),
                       source, 0);
}
int Upload(int graph, const BaseImage *image, int x, int y, int width, int height) {
    return TransferImageRectToGraph(graph, x, y, image, x, y, width, height, nullptr, 0, 0);
}

// A string is drawn with the brightness set to each glyph's colour and no blend graph; EndText
// puts both back once the string is done.
uint32_t SavedBright;
int SavedBlendGraph;
int TextOpen;

void UseColour(uint32_t rgb) {
    if (!TextOpen) {
        SavedBright = CurrentDrawState.BrightColor;
        SavedBlendGraph = CurrentDrawState.BlendGraph;
        CurrentDrawState.BlendGraph = -1;
        TextOpen = 1;
    }
    if (CurrentDrawState.BrightColor != rgb) {
        CurrentDrawState.BrightColor = rgb;
        UpdateVertexColor();
    }
}

void EndText() {
    if (!TextOpen) return;
    TextOpen = 0;
    CurrentDrawState.BlendGraph = SavedBlendGraph;
    if (CurrentDrawState.BrightColor != SavedBright) {
        CurrentDrawState.BrightColor = SavedBright;
        UpdateVertexColor();
    }
}

int DrawRect(int x, int y, int srcX, int srcY, int width, int height, int graph, uint32_t rgb) {
    UseColour(rgb);
    return GraphDrawRegion(static_cast<float>(x), static_cast<float>(y), static_cast<float>(srcX), static_cast<float>(srcY),
                           static_cast<float>(width), static_cast<float>(height), graph, 1);
}
int DrawWhole(int x, int y, int graph, uint32_t rgb) {
    UseColour(rgb);
    return GraphDrawAt(x, y, graph, 1);
}
int ClipEmpty() {
    const DrawStateRecord &s = CurrentDrawState;
    return s.ClipRight <= s.ClipLeft || s.ClipBottom <= s.ClipTop ? 1 : 0;
}
uint32_t Bright() { return CurrentDrawState.BrightColor & 0xFFFFFF; }

} // namespace

void InstallGraphFontTexture() {
    FontTexture.DeviceReady = DeviceReady;
    FontTexture.MaxTextureSize = MaxTextureSize;
    FontTexture.ScreenBits = ScreenBits;
    FontTexture.ScreenSize = GetScreenSize;
    FontTexture.CreateCacheGraph = CreateCacheGraph;
    FontTexture.DeriveGraph = Derive;
    FontTexture.GraphFromImage = GraphFromBaseImage;
    FontTexture.DeleteGraph = GraphDelete;
    FontTexture.SetGraphLostFlag = GraphSetLostFlag;
    FontTexture.GraphTextureSize = GraphQueryTextureSize;
    FontTexture.GraphSize = GraphQuerySize;
    FontTexture.Upload = Upload;
    FontTexture.DrawRect = DrawRect;
    FontTexture.DrawGraph = DrawWhole;
    FontTexture.ClipEmpty = ClipEmpty;
    FontTexture.BrightColor = Bright;
    FontTexture.EndText = EndText;
}

} // namespace Morva
