// The public 2D drawing calls: checks of the library, the handle and the draw state, the scene of
// the frame, and the hand-over to the batch of the back end in use (main/mvdrawbatch.cpp). The
// software back end draws nothing.
#include <cmath>

#include "mvgraph.h"
#include "mvgraphbackend.h"

namespace Morva {

// 1: go on and draw; 0: return 0 without drawing; -1: fail. device (when given): whether a device
// back end draws, asked of the back end once.
// Inlined into the graph draws (the calls cost a sprite as much as its checks); DrawPrecheck is
// the same for the others.
[[gnu::always_inline]] inline int PrecheckDraw(int *device) {
    if (!LibraryState.LibraryInitialized || !GraphicsState.Initialized) return -1;
    // A device in use is not lost: only without one is the back end asked.
    int active = BackendDeviceActive();
    if (!active && GraphicsBackendLost()) return -1;
    if (CurrentDrawState.NotDraw) return 0;
    if (WaitWhileInactiveIfNeeded() != 0) active = BackendDeviceActive();   // the wait's messages may have changed it
    if (device != nullptr) *device = active;
    return 1;
}

int DrawPrecheck(int *device) { return PrecheckDraw(device); }

bool DrawsOnDevice() { return BackendDeviceActive() != 0; }

// The blend graph in force for a graph of the given size: null when none; fails when it is
// smaller than the graph.
int BlendGraphFor(int width, int height, const GraphRecord **blend) {
    *blend = nullptr;
    if (CurrentDrawState.BlendGraph == NoBlendGraph) return 0;
    const GraphRecord *b = ReadyGraph(CurrentDrawState.BlendGraph);
    if (b == nullptr) return 0;
    if (b->Width < width || b->Height < height) return -1;
    *blend = b;
    return 0;
}

[[gnu::always_inline]] inline int PrepareGraph(int handle, const GraphRecord **graph, const GraphRecord **blend) {
    int device;
    const int go = PrecheckDraw(&device);
    if (go <= 0) return go;
    *graph = ReadyGraph(handle);
    *blend = nullptr;
    if (*graph == nullptr) return -1;
    if (CurrentDrawState.BlendGraph != NoBlendGraph && BlendGraphFor((*graph)->Width, (*graph)->Height, blend) != 0) return -1;
    if (!device) return 0;
    if (!CurrentDrawState.SceneBegun) BeginSceneIfNeeded();
    return 1;
}

int PrepareGraphDraw(int handle, const GraphRecord **graph, const GraphRecord **blend) {
    return PrepareGraph(handle, graph, blend);
}

namespace {

[[gnu::always_inline]] inline int DrawGraphCommon(float x, float y, int handle, int trans, int integerPosition) {
    const GraphRecord *graph, *blend;
    const int go = PrepareGraph(handle, &graph, &blend);
    if (go <= 0) return go;
    return DrawGraphQuads(x, y, graph, blend, trans, integerPosition);
}

} // namespace

int BeginSceneIfNeeded() {
    if (CurrentDrawState.SceneBegun || !DrawsOnDevice()) return 0;
    if (Backend().BeginScene() != 0) return -1;
    CurrentDrawState.SceneBegun = 1;
    return 0;
}

int GraphDrawAt(int x, int y, int handle, int trans) {
    return DrawGraphCommon(static_cast<float>(x), static_cast<float>(y), handle, trans, AtIntegerPosition);
}

int GraphDrawAtF(float x, float y, int handle) { return DrawGraphCommon(x, y, handle, WithTransparency, AtFloatPosition); }

int GraphDrawStretch(int x1, int y1, int x2, int y2, int handle, int trans) {
    const GraphRecord *graph, *blend;
    const int go = PrepareGraphDraw(handle, &graph, &blend);
    if (go <= 0) return go;
    return DrawGraphStretchQuads(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                 static_cast<float>(y2), graph, blend, trans);
}

int CutSourceRect(const GraphRecord *graph, float sourceX, float sourceY, float *width, float *height,
                  const GraphRecord **blend) {
    if (!(sourceX >= 0 && sourceY >= 0 && sourceX < graph->WidthF && sourceY < graph->HeightF)) return -1;
    *width = fminf(*width, graph->WidthF - sourceX);
    *height = fminf(*height, graph->HeightF - sourceY);
    // The blend graph covers the rectangle as it would a graph derived from it (whole pixels, at
    // least one).
    return BlendGraphFor(*width >= 1 ? static_cast<int>(*width) : 1, *height >= 1 ? static_cast<int>(*height) : 1, blend);
}

int GraphDrawRegion(float x, float y, float sourceX, float sourceY, float width, float height, int handle, int trans) {
    if (width <= 0 || height <= 0) return -1;
    const int go = DrawPrecheck();
    if (go <= 0) return go;
    const GraphRecord *graph = ReadyGraph(handle);
    if (graph == nullptr) return -1;
    const GraphRecord *blend;
    if (CutSourceRect(graph, sourceX, sourceY, &width, &height, &blend) != 0) return -1;
    if (!DrawsOnDevice()) return 0;
    const GraphOrig *orig = graph->Orig;
    DrawInfoScratch scratch(orig);
    TextureDrawInfo *entries = scratch.Entries;
    if (entries == nullptr) return -1;
    const int count = ComputeDrawInfo(orig, graph->OrigXF + sourceX, graph->OrigYF + sourceY, width, height,
                                      FloatPositions, entries, orig->TextureNum);
    int result = 0;
    if (count > 0) {
        BeginSceneIfNeeded();
        const bool whole = x == static_cast<float>(static_cast<int>(x)) && y == static_cast<float>(static_cast<int>(y));
        result = DrawGraphRegionQuads(x, y, entries, count, orig, width, height, blend, trans,
                                      whole ? AtIntegerPosition : AtFloatPosition);
    }
    return result;
}

int GraphDrawRegions(int handle, const GraphRegion *regions, int count, int trans, uint32_t color,
                     const GraphRegionUnder *under) {
    if (regions == nullptr || count < 0) return -1;
    const int go = DrawPrecheck();
    if (go <= 0) return go;
    const GraphRecord *graph = ReadyGraph(handle);
    if (graph == nullptr) return -1;
    if (count == 0 || !DrawsOnDevice()) return 0;
    BeginSceneIfNeeded();
    return DrawGraphRegionRun(graph, regions, count, trans, color, under);
}

int GraphDrawRectAtF(float x, float y, int sourceX, int sourceY, int width, int height, int handle) {
    return GraphDrawRegion(x, y, static_cast<float>(sourceX), static_cast<float>(sourceY), static_cast<float>(width),
                           static_cast<float>(height), handle, WithTransparency);
}

int PrimitiveBox(int x1, int y1, int x2, int y2, unsigned int color, int fill) {
    const int go = DrawPrecheck();
    if (go <= 0) return go;
    if (!DrawsOnDevice()) return 0;
    BeginSceneIfNeeded();
    return DrawBoxQuads(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                        color & 0xFFFFFF, fill);
}

int PrimitiveCircle(int x, int y, int radius, unsigned int color, int fill) {
    if (radius < 0) return -1;
    const int go = DrawPrecheck();
    if (go <= 0) return go;
    if (!DrawsOnDevice()) return 0;
    BeginSceneIfNeeded();
    return DrawCircleQuads(static_cast<float>(x), static_cast<float>(y), static_cast<float>(radius), color & 0xFFFFFF,
                           fill);
}

} // namespace Morva
