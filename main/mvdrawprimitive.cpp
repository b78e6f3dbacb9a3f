// The primitives of morva.h: points, lines, boxes, triangles, ellipses, round boxes, polygons and
// the general triangle call, as triangles of the batch (main/mvprimitiveshape.cpp makes them). They
// are drawn as translucent draws are (an untextured colour blends by its alpha as a graph's alpha
// channel does, also in blend mode 0), cut to the draw area on the way in, with the draw state's
// bright colour and blend parameter in their vertex colours.
#include "mvgraph.h"
#include "mvgraphbackend.h"
#include "mvprimitive.h"

#include <math.h>

namespace Morva {

namespace {

constexpr int PrimitiveFlags = DrawFlag2D | DrawFlagTrans | DrawFlagAlphaChannel;
constexpr int VertexRun = 1800;   // vertices reserved in the batch at a time (well inside its 65536 bytes)
constexpr float PixelCentre = 0.5f;

// 1: draw into the batch; 0: return 0 without drawing (nothing to draw on); -1: fail. With a
// graph (-1: none) it has to be a finished one, which *record receives.
int PrimitivePrecheck(int graph = -1, const GraphRecord **record = nullptr) {
    if (!LibraryState.LibraryInitialized || !GraphicsState.Initialized || GraphicsBackendLost()) return -1;
    if (graph != -1 && (*record = ReadyGraph(graph)) == nullptr) return -1;
    if (CurrentDrawState.NotDraw) return 0;
    WaitWhileInactive();
    if (!BackendDeviceActive()) return 0;
    BeginSceneIfNeeded();
    return 1;
}

struct Rgba {
    int R, G, B, A;
};

// A colour 0xAARRGGBB (top byte 0: opaque) under the bright colour and the blend parameter.
inline Rgba ColorOf(uint32_t argb) {
    const DrawStateRecord &s = CurrentDrawState;
    const uint32_t alpha = argb >> 24 != 0 ? argb >> 24 : 255u, param = s.VertexColor >> 24, bright = s.BrightColor;
    return Rgba{static_cast<int>(((argb >> 16) & 255) * ((bright >> 16) & 255) / 255),
                static_cast<int>(((argb >> 8) & 255) * ((bright >> 8) & 255) / 255),
                static_cast<int>((argb & 255) * (bright & 255) / 255), static_cast<int>(alpha * param / 255)};
}

inline uint32_t PackedColorOf(uint32_t argb) {
    const Rgba c = ColorOf(argb);
    return PackVertexColor(c.R, c.G, c.B, c.A);
}

inline int Round255(float v) { return static_cast<int>(v + 0.5f); }

struct ClipArea {
    bool Clip;
    float Left, Top, Right, Bottom;
};

ClipArea CurrentClipArea() {
    const DrawStateRecord &s = CurrentDrawState;
    return ClipArea{!s.NotClip, s.ClipLeftF, s.ClipTopF, s.ClipRightF, s.ClipBottomF};
}

// 1 when the box lies inside the area, 0 when it reaches out of it, -1 when it lies wholly outside.
inline int Placement(const ClipArea &a, float x0, float y0, float x1, float y1) {
    if (!a.Clip || (x0 >= a.Left && y0 >= a.Top && x1 <= a.Right && y1 <= a.Bottom)) return 1;
    if (x1 <= a.Left || y1 <= a.Top || x0 >= a.Right || y0 >= a.Bottom) return -1;
    return 0;
}

template <typename T>
inline void Bounds(const T &p0, const T &p1, const T &p2, float *x0, float *y0, float *x1, float *y1) {
    *x0 = fminf(p0.X, fminf(p1.X, p2.X));
    *x1 = fmaxf(p0.X, fmaxf(p1.X, p2.X));
    *y0 = fminf(p0.Y, fminf(p1.Y, p2.Y));
    *y1 = fmaxf(p0.Y, fmaxf(p1.Y, p2.Y));
}

inline void PutPlain(Vertex2D *v, float x, float y, float z, uint32_t color) {
    v->x = x;
    v->y = y;
    v->z = z;
    v->rhw = 1.0f;
    v->Color = color;
}

// Vertices gathered for the batch in runs (what is cut to the draw area goes in a few at a time).
template <typename V>
class VertexRuns {
public:
    explicit VertexRuns(int type) : Type(type), Count(0), Failed(false) {}
    ~VertexRuns() { Flush(); }
    V *Room(int count) {
        if (Count + count > VertexRun) Flush();
        V *at = Buffer + Count;
        Count += count;
        return at;
    }
    void Flush() {
        if (Count == 0) return;
        V *v = static_cast<V *>(Batch_Reserve(Type, Count));
        if (v == nullptr) Failed = true;
        else memcpy(v, Buffer, sizeof(V) * static_cast<size_t>(Count));
        Count = 0;
    }
    const int Type;
    int Count;
    bool Failed;

private:
    V Buffer[VertexRun + 3 * ClipVertexMax];
};

// Triangles of one colour (a list of points, every three one triangle) into the batch.
int EmitTriangles(const PrimPoint *points, int count, uint32_t argb) {
    count -= count % 3;
    if (count <= 0) return 0;
    float rhw;
    if (DrawBindPrimitive(nullptr, PrimitiveFlags, &rhw) != 0) return -1;
    const uint32_t color = PackedColorOf(argb);
    const float z = CurrentDrawState.VertexZ;
    const ClipArea area = CurrentClipArea();
    float x0 = points[0].X, y0 = points[0].Y, x1 = x0, y1 = y0;
    for (int i = 1; i < count; i++) {
        x0 = fminf(x0, points[i].X), x1 = fmaxf(x1, points[i].X);
        y0 = fminf(y0, points[i].Y), y1 = fmaxf(y1, points[i].Y);
    }
    const int placement = Placement(area, x0, y0, x1, y1);
    if (placement < 0) return 0;
    if (placement > 0) {
        for (int done = 0; done < count;) {
            const int run = count - done > VertexRun ? VertexRun : count - done;
            Vertex2D *v = static_cast<Vertex2D *>(Batch_Reserve(VertexTypePlain, run));
            if (v == nullptr) return -1;
            for (int i = 0; i < run; i++) PutPlain(v + i, points[done + i].X, points[done + i].Y, z, color);
            done += run;
        }
        return 0;
    }
    VertexRuns<Vertex2D> runs(VertexTypePlain);
    for (int i = 0; i < count; i += 3) {
        const PrimPoint *t = points + i;
        Bounds(t[0], t[1], t[2], &x0, &y0, &x1, &y1);
        const int where = Placement(area, x0, y0, x1, y1);
        if (where < 0) continue;
        if (where > 0) {
            Vertex2D *v = runs.Room(3);
            for (int k = 0; k < 3; k++) PutPlain(v + k, t[k].X, t[k].Y, z, color);
            continue;
        }
        ClipVertex polygon[ClipVertexMax] = {};
        for (int k = 0; k < 3; k++) polygon[k].X = t[k].X, polygon[k].Y = t[k].Y;
        const int n = ClipPolygonToRect(polygon, 3, area.Left, area.Top, area.Right, area.Bottom);
        if (n < 3) continue;
        Vertex2D *v = runs.Room(3 * (n - 2));
        for (int k = 1; k + 1 < n; k++, v += 3) {
            PutPlain(v + 0, polygon[0].X, polygon[0].Y, z, color);
            PutPlain(v + 1, polygon[k].X, polygon[k].Y, z, color);
            PutPlain(v + 2, polygon[k + 1].X, polygon[k + 1].Y, z, color);
        }
    }
    runs.Flush();
    return runs.Failed ? -1 : 0;
}

// What a shape came to: its triangles, or -1 when memory ran out.
int EmitShape(const PointList &triangles, uint32_t argb) {
    if (triangles.Failed) return -1;
    return EmitTriangles(triangles.Items, triangles.Count, argb);
}

int EmitQuad(const PrimPoint c[4], uint32_t argb) {
    const PrimPoint points[6] = {c[0], c[1], c[3], c[3], c[1], c[2]};
    return EmitTriangles(points, 6, argb);
}

int EmitRect(float x0, float y0, float x1, float y1, uint32_t argb) {
    const PrimPoint c[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return EmitQuad(c, argb);
}

// The shared checks of the outlined forms: the line width matters only to an outline.
inline bool BadWidth(int filled, float lineWidth) { return !filled && !(lineWidth > 0); }

inline bool Finite(float v) { return v - v == 0; }

// An ellipse or a round box is filled, or its outline is the band between its path and the
// path lineWidth inside.
int DrawEllipseShape(float cx, float cy, float rx, float ry, uint32_t color, int filled, float lineWidth) {
    const int segments = EllipseSegments(rx > ry ? rx : ry);
    PointList outer, triangles;
    EllipsePath(outer, cx, cy, rx, ry, segments);
    if (filled || lineWidth >= rx || lineWidth >= ry) {
        FillConvex(triangles, outer.Items, outer.Count);
    } else {
        PointList inner;
        EllipsePath(inner, cx, cy, rx - lineWidth, ry - lineWidth, segments);
        if (inner.Failed) return -1;
        FillRing(triangles, outer.Items, inner.Items, segments);
    }
    if (outer.Failed) return -1;
    return EmitShape(triangles, color);
}

// One vertex of DrawGeometry carried through the cuts: its colour in 0..255, the graph's U, V.
inline ClipVertex GeometryClipVertex(const GeometryVertex &v) {
    const Rgba c = ColorOf(v.Color);
    return ClipVertex{v.X, v.Y, v.U, v.V, static_cast<float>(c.R), static_cast<float>(c.G), static_cast<float>(c.B),
                      static_cast<float>(c.A)};
}

inline uint32_t PackClipColor(const ClipVertex &v) { return PackVertexColor(Round255(v.R), Round255(v.G), Round255(v.B), Round255(v.A)); }

// The texture piece of a graph's draw-info entry: its rectangle in the graph's U, V and where
// those edges lie in the piece's texture.
struct PieceMap {
    const OrigTexture *Texture;
    float U0, V0, U1, V1;       // the entry's edges as fractions of the graph
    float TexU0, TexV0, TexU1, TexV1;
};

PieceMap PieceMapOf(const GraphRecord *graph, const TextureDrawInfo &d) {
    const float w = graph->WidthF > 0 ? graph->WidthF : 1.0f, h = graph->HeightF > 0 ? graph->HeightF : 1.0f;
    return PieceMap{d.Texture, d.Vertex[0].x / w, d.Vertex[0].y / h, d.Vertex[3].x / w, d.Vertex[3].y / h,
                    d.Vertex[0].u, d.Vertex[0].v, d.Vertex[3].u, d.Vertex[3].v};
}

// A polygon (graph U, V) into the piece's texture coordinates.
void MapToPiece(ClipVertex *polygon, int count, const PieceMap &m) {
    const float su = m.U1 != m.U0 ? (m.TexU1 - m.TexU0) / (m.U1 - m.U0) : 0.0f;
    const float sv = m.V1 != m.V0 ? (m.TexV1 - m.TexV0) / (m.V1 - m.V0) : 0.0f;
    for (int i = 0; i < count; i++) {
        polygon[i].U = m.TexU0 + (polygon[i].U - m.U0) * su;
        polygon[i].V = m.TexV0 + (polygon[i].V - m.V0) * sv;
    }
}

// The triangles of DrawGeometry: per-vertex colours, untextured (graph null) or in the graph's
// pieces. A graph of several pieces has each triangle cut to each piece in U, V, so that every
// part samples its own texture (U, V outside 0..1 then draw nothing); a graph of one piece maps
// U, V straight into its rectangle of the texture.
int EmitGeometry(const GeometryVertex *vertices, const int *indices, int count, const GraphRecord *graph) {
    const ClipArea area = CurrentClipArea();
    const float z = CurrentDrawState.VertexZ;
    const int pieces = graph != nullptr ? graph->DrawInfoNum : 0;
    int flags = PrimitiveFlags;
    if (graph != nullptr && graph->Orig->FormatDesc.AlphaTest) flags |= DrawFlagAlphaTestFormat;
    VertexRuns<Vertex2D> plain(VertexTypePlain);
    VertexRuns<Vertex2DTex> textured(VertexTypeTextured);
    const OrigTexture *bound = nullptr;
    float rhw = 1.0f;
    if (graph == nullptr && DrawBindPrimitive(nullptr, flags, &rhw) != 0) return -1;
    for (int i = 0; i + 2 < count; i += 3) {
        ClipVertex corners[3];
        for (int k = 0; k < 3; k++) corners[k] = GeometryClipVertex(vertices[indices != nullptr ? indices[i + k] : i + k]);
        float x0, y0, x1, y1;
        Bounds(corners[0], corners[1], corners[2], &x0, &y0, &x1, &y1);
        const int where = Placement(area, x0, y0, x1, y1);
        if (where < 0) continue;
        for (int p = 0; p < (pieces > 0 ? pieces : 1); p++) {
            ClipVertex polygon[ClipVertexMax];
            memcpy(polygon, corners, sizeof(corners));
            int n = 3;
            if (graph != nullptr) {
                const PieceMap map = PieceMapOf(graph, graph->DrawInfo[p]);
                if (pieces > 1) n = ClipPolygonToTexRect(polygon, n, map.U0, map.V0, map.U1, map.V1);
                if (n < 3) continue;
                MapToPiece(polygon, n, map);
                if (map.Texture != bound) {
                    // The vertices gathered name the slot of the texture bound before.
                    textured.Flush();
                    if (DrawBindPrimitive(map.Texture, flags, &rhw) != 0) return -1;
                    bound = map.Texture;
                }
            }
            if (where == 0) n = ClipPolygonToRect(polygon, n, area.Left, area.Top, area.Right, area.Bottom);
            if (n < 3) continue;
            for (int k = 1; k + 1 < n; k++) {
                const ClipVertex *t[3] = {&polygon[0], &polygon[k], &polygon[k + 1]};
                if (graph == nullptr) {
                    Vertex2D *v = plain.Room(3);
                    for (int j = 0; j < 3; j++) PutPlain(v + j, t[j]->X, t[j]->Y, z, PackClipColor(*t[j]));
                } else {
                    Vertex2DTex *v = textured.Room(3);
                    for (int j = 0; j < 3; j++)
                        v[j] = Vertex2DTex{t[j]->X, t[j]->Y, z, rhw, PackClipColor(*t[j]), t[j]->U, t[j]->V};
                }
            }
        }
    }
    plain.Flush();
    textured.Flush();
    return plain.Failed || textured.Failed ? -1 : 0;
}

} // namespace

int DrawPointF(float x, float y, unsigned int color) {
    if (!Finite(x) || !Finite(y)) return -1;
    const int go = PrimitivePrecheck();
    if (go <= 0) return go;
    return EmitRect(x, y, x + 1.0f, y + 1.0f, color);
}

int DrawLineF(float x1, float y1, float x2, float y2, unsigned int color, float width) {
    if (!(width > 0) || !Finite(x1) || !Finite(y1) || !Finite(x2) || !Finite(y2) || !Finite(width)) return -1;
    const int go = PrimitivePrecheck();
    if (go <= 0) return go;
    PrimPoint corners[4];
    LineCorners(x1 + PixelCentre, y1 + PixelCentre, x2 + PixelCentre, y2 + PixelCentre, width, corners);
    return EmitQuad(corners, color);
}

int DrawBoxF(float x1, float y1, float x2, float y2, unsigned int color, int filled, float lineWidth) {
    if (BadWidth(filled, lineWidth)) return -1;
    const int go = PrimitivePrecheck();
    if (go <= 0) return go;
    if (x1 > x2) { const float t = x1; x1 = x2; x2 = t; }
    if (y1 > y2) { const float t = y1; y1 = y2; y2 = t; }
    const float w = lineWidth;
    if (filled || 2 * w >= x2 - x1 || 2 * w >= y2 - y1) return EmitRect(x1, y1, x2, y2, color);
    // Four bands inside the box that do not overlap (an alpha colour blends once everywhere).
    const PrimPoint points[24] = {
        {x1, y1}, {x2, y1}, {x1, y1 + w}, {x1, y1 + w}, {x2, y1}, {x2, y1 + w},
        {x1, y2 - w}, {x2, y2 - w}, {x1, y2}, {x1, y2}, {x2, y2 - w}, {x2, y2},
        {x1, y1 + w}, {x1 + w, y1 + w}, {x1, y2 - w}, {x1, y2 - w}, {x1 + w, y1 + w}, {x1 + w, y2 - w},
        {x2 - w, y1 + w}, {x2, y1 + w}, {x2 - w, y2 - w}, {x2 - w, y2 - w}, {x2, y1 + w}, {x2, y2 - w}};
    return EmitTriangles(points, 24, color);
}

int DrawTriangleF(float x1, float y1, float x2, float y2, float x3, float y3, unsigned int color, int filled,
                  float lineWidth) {
    if (BadWidth(filled, lineWidth)) return -1;
    const int go = PrimitivePrecheck();
    if (go <= 0) return go;
    const PrimPoint path[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    if (filled) return EmitTriangles(path, 3, color);
    PointList triangles;
    StrokeClosedPath(triangles, path, 3, lineWidth);
    return EmitShape(triangles, color);
}

int DrawEllipseF(float centerX, float centerY, float radiusX, float radiusY, unsigned int color, int filled,
                 float lineWidth) {
    if (!(radiusX >= 0) || !(radiusY >= 0) || !(radiusX < 1e6f) || !(radiusY < 1e6f) || BadWidth(filled, lineWidth))
        return -1;
    const int go = PrimitivePrecheck();
    if (go <= 0) return go;
    if (radiusX == 0 || radiusY == 0) return 0;
    return DrawEllipseShape(centerX, centerY, radiusX, radiusY, color, filled, lineWidth);
}

int DrawRoundBoxF(float x1, float y1, float x2, float y2, float radius, unsigned int color, int filled,
                  float lineWidth) {
    if (!(radius >= 0) || !(radius < 1e6f) || BadWidth(filled, lineWidth)) return -1;
    const int go = PrimitivePrecheck();
    if (go <= 0) return go;
    if (x1 > x2) { const float t = x1; x1 = x2; x2 = t; }
    if (y1 > y2) { const float t = y1; y1 = y2; y2 = t; }
    const float half = (x2 - x1 < y2 - y1 ? x2 - x1 : y2 - y1) * 0.5f;
    if (radius > half) radius = half;
    const int corner = radius > 0 ? EllipseSegments(radius) / 4 : 1;
    PointList outer, triangles;
    RoundBoxPath(outer, x1, y1, x2, y2, radius, corner);
    if (filled || 2 * lineWidth >= x2 - x1 || 2 * lineWidth >= y2 - y1) {
        FillConvex(triangles, outer.Items, outer.Count);
    } else {
        // The inner path has as many points: its corners of the smaller radius, or sharp ones
        // repeated where the line is wider than the radius.
        PointList inner;
        const float w = lineWidth, r = radius - w;
        if (r > 0) {
            RoundBoxPath(inner, x1 + w, y1 + w, x2 - w, y2 - w, r, corner);
        } else {
            const PrimPoint sharp[4] = {{x1 + w, y1 + w}, {x2 - w, y1 + w}, {x2 - w, y2 - w}, {x1 + w, y2 - w}};
            for (int c = 0; c < 4; c++)
                for (int i = 0; i < (radius > 0 ? corner + 1 : 1); i++) inner.Add(sharp[c]);
        }
        if (inner.Failed || inner.Count != outer.Count) return -1;
        FillRing(triangles, outer.Items, inner.Items, outer.Count);
    }
    if (outer.Failed) return -1;
    return EmitShape(triangles, color);
}

int DrawPolygonF(const float *points, int count, unsigned int color, int filled, float lineWidth) {
    if (points == nullptr || count < 0 || count > (1 << 24) || BadWidth(filled, lineWidth)) return -1;
    const int go = PrimitivePrecheck();
    if (go <= 0) return go;
    if (count < 2) return 0;
    PointList path, triangles;
    if (!path.Reserve(count)) return -1;
    for (int i = 0; i < count; i++) path.Add(points[2 * i], points[2 * i + 1]);
    if (filled) {
        if (!TriangulatePolygon(triangles, path.Items, path.Count)) return -1;
    } else {
        StrokeClosedPath(triangles, path.Items, path.Count, lineWidth);
    }
    return EmitShape(triangles, color);
}

int DrawGeometry(const GeometryVertex *vertices, int vertexCount, const int *indices, int indexCount, int graph) {
    if (vertices == nullptr || vertexCount < 0 || (indices != nullptr && indexCount < 0)) return -1;
    if (indices != nullptr) {
        for (int i = 0; i < indexCount; i++)
            if (static_cast<unsigned>(indices[i]) >= static_cast<unsigned>(vertexCount)) return -1;
    }
    const GraphRecord *record = nullptr;
    const int go = PrimitivePrecheck(graph, &record);
    if (go <= 0) return go;
    return EmitGeometry(vertices, indices, indices != nullptr ? indexCount : vertexCount, record);
}

unsigned int GetColorAlpha(int red, int green, int blue, int alpha) {
    auto clamp = [](int v) { return static_cast<unsigned int>(v < 0 ? 0 : v > 255 ? 255 : v); };
    const unsigned int a = clamp(alpha);
    return (a == 0 ? 1u : a) << 24 | clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
}

} // namespace Morva
