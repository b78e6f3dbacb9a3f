// The geometry of the primitives (main/mvprimitiveshape.cpp): outlines, arcs and polygons turned
// into triangle lists, and triangles cut to a rectangle. Platform-free and free of the draw state;
// main/mvdrawprimitive.cpp hands the triangles to the batch.
#ifndef MVPRIMITIVE_H
#define MVPRIMITIVE_H

#include "mvlib.h"

namespace Morva {

struct PrimPoint {
    float X, Y;
};

// A growing list of points: a path, or a triangle list (every three one triangle). Failed is set
// once an allocation failed (the points added after it are dropped).
class PointList {
public:
    PointList() : Items(Local), Count(0), Capacity(LocalCount), Failed(false) {}
    ~PointList() {
        if (Items != Local) MV_FREE(Items);
    }
    PointList(const PointList &) = delete;
    PointList &operator=(const PointList &) = delete;
    bool Reserve(int more);
    void Add(float x, float y) {
        if (Count < Capacity || Reserve(1)) Items[Count++] = PrimPoint{x, y};
    }
    void Add(PrimPoint p) { Add(p.X, p.Y); }
    void Triangle(PrimPoint a, PrimPoint b, PrimPoint c) {
        if (Count + 3 > Capacity && !Reserve(3)) return;
        Items[Count++] = a;
        Items[Count++] = b;
        Items[Count++] = c;
    }
    PrimPoint *Items;
    int Count, Capacity;
    bool Failed;

private:
    static constexpr int LocalCount = 512;
    PrimPoint Local[LocalCount];
};

// The corners of a line of the width between two points, its ends squared off half the width
// beyond them (a line of width 1 covers both end pixels): four points in order round the quad.
void LineCorners(float x1, float y1, float x2, float y2, float width, PrimPoint corners[4]);
// Segments of a full turn of an ellipse with this larger radius: fine enough that a chord lies
// within a fifth of a pixel of the arc (a multiple of 4, 8 to 4096).
int EllipseSegments(float radius);
// Appends segments points of the ellipse, a full turn from angle 0 (+x) clockwise on screen.
void EllipsePath(PointList &path, float cx, float cy, float rx, float ry, int segments);
// Appends the path round a box with corners of the radius (cut to half the shorter side; 0 gives
// four points), clockwise from the top-left corner's arc.
void RoundBoxPath(PointList &path, float x1, float y1, float x2, float y2, float radius, int cornerSegments);
// Triangles of a convex path as a fan about its first point.
void FillConvex(PointList &triangles, const PrimPoint *path, int count);
// Triangles of the band between two closed paths of as many points (outer[i] pairs with inner[i]).
void FillRing(PointList &triangles, const PrimPoint *outer, const PrimPoint *inner, int count);
// Triangles of a closed path's outline of the width centred on its edges, mitred at the corners
// (a mitre is held to twice the width, so sharp corners are cut shorter).
void StrokeClosedPath(PointList &triangles, const PrimPoint *path, int count, float width);
// Triangles filling a simple polygon (concave allowed) by ear clipping; repeated points and
// straight runs are dropped. false when memory ran out.
bool TriangulatePolygon(PointList &triangles, const PrimPoint *path, int count);

// A vertex carried through the cut: position, texture coordinates and colour in 0..255.
struct ClipVertex {
    float X, Y, U, V, R, G, B, A;
};
constexpr int ClipVertexMax = 9;   // a triangle cut by four edges has at most seven corners
// Cuts the convex polygon (count corners, room for ClipVertexMax) to left <= X <= right,
// top <= Y <= bottom in place; the corners left (0 when nothing is).
int ClipPolygonToRect(ClipVertex *polygon, int count, float left, float top, float right, float bottom);
// The same for the texture coordinates: left <= U <= right, top <= V <= bottom.
int ClipPolygonToTexRect(ClipVertex *polygon, int count, float left, float top, float right, float bottom);

} // namespace Morva

#endif
