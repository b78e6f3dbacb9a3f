// The transformed graph draws: a graph turned, scaled and flipped about a pivot, a graph drawn into
// four free corners, a source rectangle stretched at float coordinates, and a graph repeated over
// a rectangle. Each texture piece of the graph (the draw info of divided, derived and split graphs
// has one entry per piece) becomes a quad whose corners are mapped from the graph's pixels to the
// target; a quad that leaves the draw area is cut to it as two polygons, texture coordinates moved
// along. The vertices go into the batch as GraphDrawAt's do: its colour (bright colour and blend
// parameter), blend state, texture slots and blend graph, which lies over the graph's own pixels
// (it turns with the graph) unless it is positioned on the target.
#include "mvgraph.h"
#include "mvgraphbackend.h"

#include <math.h>

namespace Morva {

namespace {

// A point of a piece on its way to the batch: target position, texture coordinates and the graph
// pixel it shows (where a relative blend graph is looked up).
struct Point {
    float X, Y, U, V, GX, GY;
};

// Where the graph's pixels land on the target: X = A gx + B gy + TX, Y = C gx + D gy + TY, or, for
// free corners, the bilinear blend of the four corners by (gx / width, gy / height).
struct Placement {
    float A, B, C, D, TX, TY;
    bool Free;
    float QX[4], QY[4];         // top-left, top-right, bottom-right, bottom-left
    float InvWidth, InvHeight;
    // Where the draw stands for the state: a fraction (with bilinear filtering) blends the edges
    // instead of cutting them by the alpha test. Turned and free forms always take a fraction.
    float StateX, StateY;

    void Map(float gx, float gy, float *x, float *y) const {
        if (!Free) {
            *x = A * gx + B * gy + TX;
            *y = C * gx + D * gy + TY;
            return;
        }
        const float s = gx * InvWidth, t = gy * InvHeight;
        const float w0 = (1 - s) * (1 - t), w1 = s * (1 - t), w2 = s * t, w3 = (1 - s) * t;
        *x = w0 * QX[0] + w1 * QX[1] + w2 * QX[2] + w3 * QX[3];
        *y = w0 * QY[0] + w1 * QY[1] + w2 * QY[2] + w3 * QY[3];
    }
};

// An affine placement; axis-aligned ones keep their position for the state.
Placement Affine(float a, float b, float c, float d, float tx, float ty) {
    Placement p = {};
    p.A = a, p.B = b, p.C = c, p.D = d, p.TX = tx, p.TY = ty;
    const bool aligned = (b == 0 && c == 0) || (a == 0 && d == 0);
    p.StateX = aligned ? tx : 0.5f;
    p.StateY = aligned ? ty : 0.5f;
    return p;
}

// The cut-off rectangle of a draw (right and bottom exclusive).
struct Bounds {
    float Left, Top, Right, Bottom;
};

Bounds DrawArea() {
    const DrawStateRecord &s = CurrentDrawState;
    return {s.ClipLeftF, s.ClipTopF, s.ClipRightF, s.ClipBottomF};
}

// The blend texture's coordinates of a point: where it lies in the blend graph's piece.
struct BlendLookup {
    const OrigTexture *Texture;
    float OffsetX, OffsetY;     // the point of the graph (or target) that the piece's texel (0, 0) covers
    float InvWidth, InvHeight;
    bool OnTarget;              // looked up by target position, not by graph pixel
};

// Points of a polygon cut by a rectangle: a triangle gains at most one point per edge.
constexpr int MaxPolygon = 8;

Point Between(const Point &a, const Point &b, float t) {
    return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.U + (b.U - a.U) * t,
            a.V + (b.V - a.V) * t, a.GX + (b.GX - a.GX) * t, a.GY + (b.GY - a.GY) * t};
}

// Keeps the part of the polygon on the inner side of one edge of the bounds (axis 0: x, 1: y;
// sign 1: keep above limit, -1: keep below it).
int CutPolygon(const Point *in, int count, Point *out, int axis, float limit, float sign) {
    int n = 0;
    for (int i = 0; i < count; i++) {
        const Point &a = in[i], &b = in[(i + 1) % count];
        const float da = ((axis == 0 ? a.X : a.Y) - limit) * sign, db = ((axis == 0 ? b.X : b.Y) - limit) * sign;
        if (da >= 0) out[n++] = a;
        if ((da >= 0) != (db >= 0)) {
            Point p = Between(a, b, da / (da - db));
            (axis == 0 ? p.X : p.Y) = limit;   // exactly on the edge
            out[n++] = p;
        }
    }
    return n;
}

int ClipTriangle(const Point &a, const Point &b, const Point &c, const Bounds &r, Point *out) {
    Point one[MaxPolygon], two[MaxPolygon];
    one[0] = a, one[1] = b, one[2] = c;
    int n = CutPolygon(one, 3, two, 0, r.Left, 1.0f);
    n = CutPolygon(two, n, one, 0, r.Right, -1.0f);
    n = CutPolygon(one, n, two, 1, r.Top, 1.0f);
    return CutPolygon(two, n, out, 1, r.Bottom, -1.0f);
}

// Writes the vertices of one piece's triangles into the batch, in the vertex type of the draw.
class PieceWriter {
public:
    PieceWriter(const BlendLookup *blend, float rhw)
        : Blend(blend), Rhw(rhw), Z(CurrentDrawState.VertexZ), Color(CurrentDrawState.VertexColor) {}

    // Two triangles as PutTexQuad writes them: top-left, top-right, bottom-left and
    // bottom-right, bottom-left, top-right.
    int Whole(const Point *c) const {
        void *at = Batch_Reserve(Blend != nullptr ? VertexTypeBlend : VertexTypeTextured, 6);
        if (at == nullptr) return -1;
        const Point *order[6] = {&c[0], &c[1], &c[2], &c[3], &c[2], &c[1]};
        for (int i = 0; i < 6; i++) Put(at, i, *order[i]);
        return 0;
    }

    // The same triangles cut to the bounds, each polygon left as a fan.
    int Clipped(const Point *c, const Bounds &r) const {
        Point first[MaxPolygon], second[MaxPolygon];
        const int n1 = ClipTriangle(c[0], c[1], c[2], r, first);
        const int n2 = ClipTriangle(c[3], c[2], c[1], r, second);
        const int triangles = (n1 >= 3 ? n1 - 2 : 0) + (n2 >= 3 ? n2 - 2 : 0);
        if (triangles == 0) return 0;
        void *at = Batch_Reserve(Blend != nullptr ? VertexTypeBlend : VertexTypeTextured, triangles * 3);
        if (at == nullptr) return -1;
        int k = 0;
        for (int i = 2; i < n1; i++) Put(at, k++, first[0]), Put(at, k++, first[i - 1]), Put(at, k++, first[i]);
        for (int i = 2; i < n2; i++) Put(at, k++, second[0]), Put(at, k++, second[i - 1]), Put(at, k++, second[i]);
        return 0;
    }

private:
    void Put(void *at, int index, const Point &p) const {
        if (Blend == nullptr) {
            Vertex2DTex *v = static_cast<Vertex2DTex *>(at) + index;
            *v = {p.X, p.Y, Z, Rhw, Color, p.U, p.V};
            return;
        }
        const BlendLookup &b = *Blend;
        Vertex2DBlend *v = static_cast<Vertex2DBlend *>(at) + index;
        const float bx = b.OnTarget ? p.X : p.GX, by = b.OnTarget ? p.Y : p.GY;
        *v = {p.X, p.Y, Z, 1.0f, Color, 0, p.U, p.V, (bx - b.OffsetX) * b.InvWidth, (by - b.OffsetY) * b.InvHeight};
    }

    const BlendLookup *Blend;
    float Rhw;
    float Z;
    uint32_t Color;
};

// Draws the entries (pieces) of a graph or of a rectangle of one, placed by p and (when cut) cut
// to the bounds; the blend graph (or null) is looked up piece for piece as GraphDrawAt does.
int DrawPlacedEntries(const TextureDrawInfo *entries, int count, const GraphOrig *orig, const Placement &p,
                      const Bounds &r, bool cut, const GraphRecord *blend) {
    for (int i = 0; i < count; i++) {
        const TextureDrawInfo &d = entries[i];
        Point c[4];
        float left = 3.0e38f, top = 3.0e38f, right = -3.0e38f, bottom = -3.0e38f;
        bool finite = true;
        for (int k = 0; k < 4; k++) {
            const TextureDrawInfo::Corner &e = d.Vertex[k];
            c[k].GX = e.x, c[k].GY = e.y, c[k].U = e.u, c[k].V = e.v;
            p.Map(e.x, e.y, &c[k].X, &c[k].Y);
            finite = finite && c[k].X - c[k].X == 0 && c[k].Y - c[k].Y == 0;
            left = fminf(left, c[k].X), right = fmaxf(right, c[k].X);
            top = fminf(top, c[k].Y), bottom = fmaxf(bottom, c[k].Y);
        }
        // Corners that are not finite numbers draw nothing, nor does a piece wholly outside.
        if (!finite) continue;
        if (cut && !(left < r.Right && right > r.Left && top < r.Bottom && bottom > r.Top)) continue;
        BlendLookup lookup = {};
        if (blend != nullptr) {
            const TextureDrawInfo &b = blend->DrawInfo[blend->DrawInfoNum == count ? i : 0];
            const DrawStateRecord &s = CurrentDrawState;
            lookup.Texture = b.Texture;
            lookup.OnTarget = s.BlendGraphAbsolute != 0;
            lookup.OffsetX = static_cast<float>(s.BlendGraphX) + b.Vertex[0].x - b.TexXF;
            lookup.OffsetY = static_cast<float>(s.BlendGraphY) + b.Vertex[0].y - b.TexYF;
            lookup.InvWidth = 1.0f / static_cast<float>(b.Texture->TexWidth);
            lookup.InvHeight = 1.0f / static_cast<float>(b.Texture->TexHeight);
        }
        const float rhw = DrawBindGraphPiece(d.Texture, lookup.Texture, lookup.Texture ? lookup.Texture->TexWidth : 0,
                                             lookup.Texture ? lookup.Texture->TexHeight : 0, orig, p.StateX, p.StateY);
        if (rhw < 0) return -1;
        const PieceWriter writer(blend != nullptr ? &lookup : nullptr, rhw);
        const bool inside = left >= r.Left && top >= r.Top && right <= r.Right && bottom <= r.Bottom;
        if ((inside || !cut ? writer.Whole(c) : writer.Clipped(c, r)) != 0) return -1;
    }
    return 0;
}

// A whole graph placed by p in the draw area.
int DrawPlacedGraph(const GraphRecord *graph, const Placement &p, const GraphRecord *blend) {
    return DrawPlacedEntries(graph->DrawInfo, graph->DrawInfoNum, graph->Orig, p, DrawArea(), !CurrentDrawState.NotClip, blend);
}

int DrawTransformed(float x, float y, float pivotX, float pivotY, float scaleX, float scaleY, float angle,
                    const GraphRecord *graph, const GraphRecord *blend, int flip) {
    const float c = cosf(angle), s = sinf(angle);
    // A flipped graph is mirrored in its own rectangle first; the pivot is a pixel of what is drawn.
    float a = c * scaleX, b = -s * scaleY, cc = s * scaleX, d = c * scaleY;
    float tx = x - a * pivotX - b * pivotY, ty = y - cc * pivotX - d * pivotY;
    if (flip & GraphFlipHorizontal) {
        tx += a * graph->WidthF, ty += cc * graph->WidthF;
        a = -a, cc = -cc;
    }
    if (flip & GraphFlipVertical) {
        tx += b * graph->HeightF, ty += d * graph->HeightF;
        b = -b, d = -d;
    }
    return DrawPlacedGraph(graph, Affine(a, b, cc, d, tx, ty), blend);
}

} // namespace

int GraphDrawTransformedF(float x, float y, float pivotX, float pivotY, float scaleX, float scaleY, float angle,
                          int handle, int flip) {
    const GraphRecord *graph, *blend;
    const int go = PrepareGraphDraw(handle, &graph, &blend);
    if (go <= 0) return go;
    return DrawTransformed(x, y, pivotX, pivotY, scaleX, scaleY, angle, graph, blend, flip);
}

int GraphDrawRotatedF(float x, float y, float scale, float angle, int handle, int flip) {
    const GraphRecord *graph, *blend;
    const int go = PrepareGraphDraw(handle, &graph, &blend);
    if (go <= 0) return go;
    return DrawTransformed(x, y, graph->WidthF * 0.5f, graph->HeightF * 0.5f, scale, scale, angle, graph, blend, flip);
}

int GraphDrawQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int handle) {
    const GraphRecord *graph, *blend;
    const int go = PrepareGraphDraw(handle, &graph, &blend);
    if (go <= 0) return go;
    Placement p = {};
    p.Free = true;
    p.QX[0] = x1, p.QY[0] = y1, p.QX[1] = x2, p.QY[1] = y2, p.QX[2] = x3, p.QY[2] = y3, p.QX[3] = x4, p.QY[3] = y4;
    p.InvWidth = 1.0f / graph->WidthF;
    p.InvHeight = 1.0f / graph->HeightF;
    p.StateX = p.StateY = 0.5f;
    return DrawPlacedGraph(graph, p, blend);
}

int GraphDrawRectStretchF(float x1, float y1, float x2, float y2, float sourceX, float sourceY, float sourceWidth,
                          float sourceHeight, int handle) {
    if (!(sourceWidth > 0 && sourceHeight > 0)) return -1;
    const int go = DrawPrecheck();
    if (go <= 0) return go;
    const GraphRecord *graph = ReadyGraph(handle);
    if (graph == nullptr) return -1;
    // As GraphDrawRegion: the rectangle starts inside the graph and is cut at its right and bottom
    // edges, the destination with it.
    const float scaleX = (x2 - x1) / sourceWidth, scaleY = (y2 - y1) / sourceHeight;
    float width = sourceWidth, height = sourceHeight;
    const GraphRecord *blend;
    if (CutSourceRect(graph, sourceX, sourceY, &width, &height, &blend) != 0) return -1;
    if (!DrawsOnDevice()) return 0;
    const GraphOrig *orig = graph->Orig;
    DrawInfoScratch scratch(orig);
    if (scratch.Entries == nullptr) return -1;
    const int count = ComputeDrawInfo(orig, graph->OrigXF + sourceX, graph->OrigYF + sourceY, width, height,
                                      FloatPositions, scratch.Entries, orig->TextureNum);
    if (count <= 0) return 0;
    BeginSceneIfNeeded();
    return DrawPlacedEntries(scratch.Entries, count, orig, Affine(scaleX, 0, 0, scaleY, x1, y1), DrawArea(),
                             !CurrentDrawState.NotClip, blend);
}

int GraphDrawTiledF(float x1, float y1, float x2, float y2, float offsetX, float offsetY, int handle) {
    const GraphRecord *graph, *blend;
    const int go = PrepareGraphDraw(handle, &graph, &blend);
    if (go <= 0) return go;
    // The copies are cut to the rectangle within the draw area.
    const Bounds area = DrawArea();
    const Bounds r = {fmaxf(fminf(x1, x2), area.Left), fmaxf(fminf(y1, y2), area.Top), fminf(fmaxf(x1, x2), area.Right),
                      fminf(fmaxf(y1, y2), area.Bottom)};
    if (!(r.Left < r.Right && r.Top < r.Bottom)) return 0;
    // The first copy reaching into what is left: the copies from (x1 - offsetX, y1 - offsetY) in
    // steps of the graph's size, the phase worked out in doubles (rectangles may be far larger
    // than the target).
    const float w = graph->WidthF, h = graph->HeightF;
    double phaseX = fmod(static_cast<double>(r.Left) - (static_cast<double>(fminf(x1, x2)) - offsetX), w);
    double phaseY = fmod(static_cast<double>(r.Top) - (static_cast<double>(fminf(y1, y2)) - offsetY), h);
    if (!(phaseX == phaseX && phaseY == phaseY)) return -1;   // offsets that are not numbers
    if (phaseX < 0) phaseX += w;
    if (phaseY < 0) phaseY += h;
    const float left = r.Left - static_cast<float>(phaseX), top = r.Top - static_cast<float>(phaseY);
    const int across = static_cast<int>(ceilf((r.Right - left) / w)), down = static_cast<int>(ceilf((r.Bottom - top) / h));
    for (int j = 0; j < down; j++)
        for (int i = 0; i < across; i++) {
            const Placement p = Affine(1, 0, 0, 1, left + static_cast<float>(i) * w, top + static_cast<float>(j) * h);
            if (DrawPlacedEntries(graph->DrawInfo, graph->DrawInfoNum, graph->Orig, p, r, true, blend) != 0) return -1;
        }
    return 0;
}

} // namespace Morva
