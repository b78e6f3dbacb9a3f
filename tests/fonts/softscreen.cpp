// The software stand-in for graphics of the font tests (see softscreen.h).
#include "softscreen.h"

#include <map>

using namespace Morva;

namespace FontTest {

// Keeps graphs as CPU pixel arrays in a map keyed by handle and draws them onto Screen, the canvas
// that tests read back. InstallSoftScreen clears the canvas and puts the functions here into
// FontTexture, through which they are then called. A derived graph stores only a rectangle and its
// source's handle, so pixel access first walks to the root graph. Calls given an unknown handle
// return -1, and Screen also counts uploads and drawn rectangles.
SoftScreen Screen;

namespace {

struct SoftGraph {
    // Stays empty in a derived graph; reach the pixels through Root.
    std::vector<uint32_t> Argb;              // the whole source picture (shared by derived graphs)
    int SourceWidth = 0;
    int X = 0, Y = 0, Width = 0, Height = 0; // this graph's rectangle in the source
    int Source = -1;                         // the graph it was derived from, -1 none
    bool AlphaTest = false;
    // Belongs to the caller and must stay valid until the graph is deleted or another flag is set.
    int *LostFlag = nullptr;
};
std::map<int, SoftGraph> Graphs;
// Only ever grows, so a handle kept after Delete or LoseAllSoftGraphs never reaches a newer graph.
int NextGraph = 1;

SoftGraph *Find(int graph) {
    auto it = Graphs.find(graph);
    return it == Graphs.end() ? nullptr : &it->second;
}
// The graph holding the pixels of a derived graph.
SoftGraph *Root(SoftGraph *g) {
    while (g != nullptr && g->Source >= 0) g = Find(g->Source);
    return g;
}

int Ready() { return Screen.DeviceReady; }
int MaxSize() { return Screen.MaxTextureSize; }
int Bits() { return Screen.ScreenBits; }
void Size(int *w, int *h) {
    *w = Screen.Width;
    *h = Screen.Height;
}
int Create(int width, int height, int alphaBits) {
    SoftGraph g;
    // White with zero alpha: drawing it before an upload leaves the screen as it was.
    g.Argb.assign(static_cast<size_t>(width) * height, 0x00FFFFFF);
    g.SourceWidth = g.Width = width;
    g.Height = height;
    g.AlphaTest = alphaBits == 1;
    Graphs[NextGraph] = g;
    return NextGraph++;
}
int Derive(int x, int y, int width, int height, int source) {
    SoftGraph *s = Find(source);
    if (s == nullptr) return -1;
    SoftGraph g;
    g.Source = source;
    // Offsets add up to root coordinates: x 10 within a graph at X 5 gives 15. DrawRect therefore
    // adds only one offset, however long the chain.
    g.X = s->X + x;
    g.Y = s->Y + y;
    g.Width = width;
    g.Height = height;
    g.AlphaTest = s->AlphaTest;
    Graphs[NextGraph] = g;
    return NextGraph++;
}
int FromImage(const BaseImage *image) {
    const int graph = Create(image->Width, image->Height, 8);
    SoftGraph *g = Find(graph);
    for (int y = 0; y < image->Height; y++)
        for (int x = 0; x < image->Width; x++) {
            int r, gr, b, a;
            GetBaseImagePixel(const_cast<BaseImage *>(image), x, y, &r, &gr, &b, &a);
            g->Argb[static_cast<size_t>(y) * g->SourceWidth + x] = uint32_t(a) << 24 | r << 16 | gr << 8 | b;
        }
    return graph;
}
int Delete(int graph) {
    SoftGraph *g = Find(graph);
    if (g == nullptr) return -1;
    if (g->LostFlag != nullptr) *g->LostFlag = 1;
    Graphs.erase(graph);
    return 0;
}
int SetLost(int graph, int *flag) {
    SoftGraph *g = Find(graph);
    if (g == nullptr) return -1;
    g->LostFlag = flag;
    return 0;
}
// Reports the root's whole picture, while GraphSize gives the graph's own rectangle. The height
// follows from the pixel count: 16384 pixels at width 256 make 64 rows.
int TextureSize(int graph, int *w, int *h) {
    SoftGraph *g = Root(Find(graph));
    if (g == nullptr) return -1;
    *w = g->SourceWidth;
    *h = static_cast<int>(g->Argb.size()) / g->SourceWidth;
    return 0;
}
int GraphSize(int graph, int *w, int *h) {
    SoftGraph *g = Find(graph);
    if (g == nullptr) return -1;
    *w = g->Width;
    *h = g->Height;
    return 0;
}
// x and y address both the image and the root picture; a derived graph's own offset is not added.
int Upload(int graph, const BaseImage *image, int x, int y, int width, int height) {
    SoftGraph *g = Root(Find(graph));
    if (g == nullptr) return -1;
    Screen.Uploads++;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++) {
            int r, gr, b, a;
            GetBaseImagePixel(const_cast<BaseImage *>(image), i, j, &r, &gr, &b, &a);
            g->Argb[static_cast<size_t>(j) * g->SourceWidth + i] = uint32_t(a) << 24 | r << 16 | gr << 8 | b;
        }
    return 0;
}
// Blends source over the screen: colour = texel x tint, by the texel's alpha (alpha test: > 0).
int DrawRect(int x, int y, int srcX, int srcY, int width, int height, int graph, uint32_t rgb) {
    SoftGraph *d = Find(graph);
    SoftGraph *g = Root(d);
    if (g == nullptr) return -1;
    Screen.DrawRects++;
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++) {
            const int sx = x + i, sy = y + j;
            if (sx < 0 || sy < 0 || sx >= Screen.Width || sy >= Screen.Height) continue;
            const uint32_t t = g->Argb[static_cast<size_t>(d->Y + srcY + j) * g->SourceWidth + d->X + srcX + i];
            int a = t >> 24;
            // Any nonzero alpha becomes opaque, so alpha 1 draws like 255.
            if (d->AlphaTest) a = a > 0 ? 255 : 0;
            uint32_t &p = Screen.Pixels[static_cast<size_t>(sy) * Screen.Width + sx];
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int c = (t >> shift & 0xFF) * (rgb >> shift & 0xFF) / 255;
                const int under = p >> shift & 0xFF;
                // Adding 127 rounds to nearest. Texel 0x80FFFFFF with tint 0xFF0000 over black
                // gives red (255 * 128 + 127) / 255 = 128, so 0x800000.
                out |= uint32_t((c * a + under * (255 - a) + 127) / 255) << shift;
            }
            p = out;
        }
    return 0;
}
int DrawGraph(int x, int y, int graph, uint32_t rgb) {
    SoftGraph *g = Find(graph);
    if (g == nullptr) return -1;
    return DrawRect(x, y, 0, 0, g->Width, g->Height, graph, rgb);
}
int NoClip() { return 0; }
uint32_t White() { return 0xFFFFFF; }
void NoEnd() {}

} // namespace

void InstallSoftScreen() {
    // Pixels is empty until Clear sizes it, and DrawRect indexes it. Graphs and counters are kept.
    Screen.Clear();
    // Filled by position, so the order must match the members of FontTexture.
    FontTexture = {Ready, MaxSize, Bits, Size, Create, Derive, FromImage, Delete, SetLost, TextureSize,
                   GraphSize, Upload, DrawRect, DrawGraph, NoClip, White, NoEnd};
}

// Going through Delete raises each graph's lost flag; begin() is fetched anew because the erase
// invalidates it.
void LoseAllSoftGraphs() {
    while (!Graphs.empty()) Delete(Graphs.begin()->first);
}

// Derived graphs count too, even after their source is deleted.
int LiveSoftGraphs() { return static_cast<int>(Graphs.size()); }

} // namespace FontTest
