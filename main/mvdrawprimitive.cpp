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
// Vertices reserved at a time: six runs fill a batch of 65536 bytes of untextured vertices, four
// of textured ones.
constexpr int VertexRun = 546;
constexpr float PixelCentre = 0.5f;
constexpr int MaxPolygonPoints = 1 << 20;

// 1: draw into the batch; 0: return 0 without drawing (nothing to draw on); -1: fail. With a
// graph (-1: none) it has to be a finished one, which *record receives.
int PrimitivePrecheck(int graph = -1, const GraphRecord **record = nullptr) {
    // A bad graph fails even where nothing would be drawn.
    if (graph != -1 && LibraryState.LibraryInitialized && (*record = ReadyGraph(graph)) == nullptr) return -1;
    int device;
    const int go = DrawPrecheck(&device);
    if (go <= 0) return go;
    if (!device) return 0;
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

// ---- The white texture ---------------------------------------------------------------------------------------
// Untextured primitives drawn while a texture is bound sample a white texture, so that they are
// textured vertices as the graphs are and share their batch (a batch holds several textures)
// instead of ending it at every change between a sprite and a primitive. A graph of 2 x 2 white pixels made on first use with the
// default load settings; made again after it was deleted (GraphDeleteAll, the library's end) or
// the device was made again. Without it the primitives are untextured vertices.
struct WhiteGraphRecord {
    int Graph = -1;
    int Lost = 1;               // the graph's lost flag: set when it is deleted
    const OrigTexture *Texture = nullptr;
};
WhiteGraphRecord White;

const OrigTexture *WhiteTexture() {
    if (!White.Lost) return White.Texture;
    White = WhiteGraphRecord{};
    BaseImage image = {};
    if (CreateARGB8BaseImage(2, 2, &image) != 0) return nullptr;
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) SetBaseImagePixel(&image, x, y, 255, 255, 255, 255);
    const GraphLoadSettingsRecord settings = GraphLoadSettings;
    ResetGraphLoadSettings();
    GraphLoadSettings.NotUseTransColor = 1;
    const int graph = GraphFromBaseImage(&image);
    GraphLoadSettings = settings;
    ReleaseBaseImage(&image);
    const GraphRecord *record = ReadyGraph(graph);
    if (record == nullptr || record->DrawInfoNum != 1 || GraphSetLostFlag(graph, &White.Lost) != 0) {
        GraphDelete(graph);
        White = WhiteGraphRecord{};
        return nullptr;
    }
    White.Graph = graph;
    White.Lost = 0;
    White.Texture = record->DrawInfo[0].Texture;
    return White.Texture;
}

} // namespace

void ForgetPrimitiveTexture() {
    if (!White.Lost) GraphDelete(White.Graph);
    White = WhiteGraphRecord{};
}

namespace {

// How the untextured triangles of a draw go in: the white texture's vertices naming its slot, or
// plain vertices.
struct SolidBinding {
    int Type;                   // VertexTypeTextured or VertexTypePlain
    size_t Stride;
    float Rhw;
};

int BindSolid(SolidBinding *b) {
    // The white texture only where it spares ending the batch: untextured vertices are smaller (20
    // bytes against 28; bench_graphics's 10,000 lines take 0.65 ms of calls against 0.95).
    const OrigTexture *white = DrawBoundTexture() != nullptr ? WhiteTexture() : nullptr;
    b->Type = white != nullptr ? VertexTypeTextured : VertexTypePlain;
    b->Stride = white != nullptr ? sizeof(Vertex2DTex) : sizeof(Vertex2D);
    return DrawBindPrimitive(white, PrimitiveFlags, &b->Rhw);
}

// Vertex i of a run of the binding's type.
inline void PutSolid(void *run, int i, const SolidBinding &b, float x, float y, float z, uint32_t color) {
    if (b.Type == VertexTypeTextured) static_cast<Vertex2DTex *>(run)[i] = Vertex2DTex{x, y, z, b.Rhw, color, 0.5f, 0.5f};
    else PutPlain(static_cast<Vertex2D *>(run) + i, x, y, z, color);
}

// Vertices gathered for the batch in runs (what is cut to the draw area goes in a few at a time).
class VertexRuns {
public:
    VertexRuns(int type, size_t stride) : Type(type), Stride(stride), Count(0), Failed(false) {}
    ~VertexRuns() { Flush(); }
    void *Room(int count) {
        if (Count + count > VertexRun) Flush();
        void *at = Buffer + Stride * static_cast<size_t>(Count);
        Count += count;
        return at;
    }
    void Flush() {
        if (Count == 0) return;
        void *v = Batch_Reserve(Type, Count);
        if (v == nullptr) Failed = true;
        else memcpy(v, Buffer, Stride * static_cast<size_t>(Count));
        Count = 0;
    }
    const int Type;
    const size_t Stride;
    int Count;
    bool Failed;

private:
    alignas(16) unsigned char Buffer[(VertexRun + 3 * ClipVertexMax) * sizeof(Vertex2DTex)];
};

// Triangles of one colour (a list of points, every three one triangle) into the batch.
int EmitTriangles(const PrimPoint *points, int count, uint32_t argb) {
    count -= count % 3;
    if (count <= 0) return 0;
    SolidBinding bind;
    if (BindSolid(&bind) != 0) return -1;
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
            void *v = Batch_Reserve(bind.Type, run);
            if (v == nullptr) return -1;
            for (int i = 0; i < run; i++) PutSolid(v, i, bind, points[done + i].X, points[done + i].Y, z, color);
            done += run;
        }
        return 0;
    }
    VertexRuns runs(bind.Type, bind.Stride);
    for (int i = 0; i < count; i += 3) {
        const PrimPoint *t = points + i;
        Bounds(t[0], t[1], t[2], &x0, &y0, &x1, &y1);
        const int where = Placement(area, x0, y0, x1, y1);
        if (where < 0) continue;
        if (where > 0) {
            void *v = runs.Room(3);
            for (int k = 0; k < 3; k++) PutSolid(v, k, bind, t[k].X, t[k].Y, z, color);
            continue;
        }
        ClipVertex polygon[ClipVertexMax] = {};
        for (int k = 0; k < 3; k++) polygon[k].X = t[k].X, polygon[k].Y = t[k].Y;
        const int n = ClipPolygonToRect(polygon, 3, area.Left, area.Top, area.Right, area.Bottom);
        if (n < 3) continue;
        void *v = runs.Room(3 * (n - 2));
        for (int k = 1, at = 0; k + 1 < n; k++, at += 3) {
            PutSolid(v, at + 0, bind, polygon[0].X, polygon[0].Y, z, color);
            PutSolid(v, at + 1, bind, polygon[k].X, polygon[k].Y, z, color);
            PutSolid(v, at + 2, bind, polygon[k + 1].X, polygon[k + 1].Y, z, color);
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

// The texture piece of a graph's draw-info entry: its rectangle in the graph's U, V and how those
// map into the piece's texture.
struct PieceMap {
    const OrigTexture *Texture;
    float U0, V0, U1, V1;       // the entry's edges as fractions of the graph
    float TexU0, TexV0;         // where (U0, V0) lies in the texture
    float ScaleU, ScaleV;       // texture coordinates per graph U, V
    float TexU(float u) const { return TexU0 + (u - U0) * ScaleU; }
    float TexV(float v) const { return TexV0 + (v - V0) * ScaleV; }
};

PieceMap PieceMapOf(const GraphRecord *graph, const TextureDrawInfo &d) {
    const float w = graph->WidthF > 0 ? graph->WidthF : 1.0f, h = graph->HeightF > 0 ? graph->HeightF : 1.0f;
    PieceMap m = {d.Texture, d.Vertex[0].x / w, d.Vertex[0].y / h, d.Vertex[3].x / w, d.Vertex[3].y / h,
                  d.Vertex[0].u, d.Vertex[0].v, 0.0f, 0.0f};
    if (m.U1 != m.U0) m.ScaleU = (d.Vertex[3].u - d.Vertex[0].u) / (m.U1 - m.U0);
    if (m.V1 != m.V0) m.ScaleV = (d.Vertex[3].v - d.Vertex[0].v) / (m.V1 - m.V0);
    return m;
}

// A polygon (graph U, V) into the piece's texture coordinates.
void MapToPiece(ClipVertex *polygon, int count, const PieceMap &m) {
    for (int i = 0; i < count; i++) {
        polygon[i].U = m.TexU(polygon[i].U);
        polygon[i].V = m.TexV(polygon[i].V);
    }
}

// A vertex colour of DrawGeometry, the last one kept (meshes repeat their colours).
class ColorCache {
public:
    uint32_t operator()(uint32_t argb) {
        if (argb != Last || !Valid) {
            Last = argb;
            Packed = PackedColorOf(argb);
            Valid = true;
        }
        return Packed;
    }

private:
    uint32_t Last = 0, Packed = 0;
    bool Valid = false;
};

// DrawGeometry's common case: every vertex inside the draw area, untextured or in a graph of one
// piece, written straight into the batch. false when that is not the case (nothing written).
bool EmitGeometryDirect(const GeometryVertex *vertices, const int *indices, int count, const GraphRecord *graph,
                        int *result) {
    if (graph != nullptr && graph->DrawInfoNum != 1) return false;
    const ClipArea area = CurrentClipArea();
    if (area.Clip) {
        for (int i = 0; i < count; i++) {
            const GeometryVertex &v = vertices[indices != nullptr ? indices[i] : i];
            if (!(v.X >= area.Left && v.X <= area.Right && v.Y >= area.Top && v.Y <= area.Bottom)) return false;
        }
    }
    const float z = CurrentDrawState.VertexZ;
    ColorCache color;
    float rhw;
    int flags = PrimitiveFlags;
    *result = -1;
    if (graph == nullptr) {
        SolidBinding bind;
        if (BindSolid(&bind) != 0) return true;
        for (int done = 0; done < count;) {
            const int run = count - done > VertexRun ? VertexRun : count - done;
            void *out = Batch_Reserve(bind.Type, run);
            if (out == nullptr) return true;
            for (int i = 0; i < run; i++, done++) {
                const GeometryVertex &v = vertices[indices != nullptr ? indices[done] : done];
                PutSolid(out, i, bind, v.X, v.Y, z, color(v.Color));
            }
        }
        *result = 0;
        return true;
    }
    const TextureDrawInfo &d = graph->DrawInfo[0];
    if (graph->Orig->FormatDesc.AlphaTest) flags |= DrawFlagAlphaTestFormat;
    if (DrawBindPrimitive(d.Texture, flags, &rhw) != 0) return true;
    const PieceMap map = PieceMapOf(graph, d);
    for (int done = 0; done < count;) {
        const int run = count - done > VertexRun ? VertexRun : count - done;
        Vertex2DTex *out = static_cast<Vertex2DTex *>(Batch_Reserve(VertexTypeTextured, run));
        if (out == nullptr) return true;
        for (int i = 0; i < run; i++, done++) {
            const GeometryVertex &v = vertices[indices != nullptr ? indices[done] : done];
            out[i] = Vertex2DTex{v.X, v.Y, z, rhw, color(v.Color), map.TexU(v.U), map.TexV(v.V)};
        }
    }
    *result = 0;
    return true;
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
    SolidBinding solid = {VertexTypeTextured, sizeof(Vertex2DTex), 1.0f};
    if (graph == nullptr && BindSolid(&solid) != 0) return -1;
    VertexRuns runs(solid.Type, solid.Stride);
    const OrigTexture *bound = nullptr;
    float rhw = solid.Rhw;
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
                    runs.Flush();
                    if (DrawBindPrimitive(map.Texture, flags, &rhw) != 0) return -1;
                    bound = map.Texture;
                }
            }
            if (where == 0) n = ClipPolygonToRect(polygon, n, area.Left, area.Top, area.Right, area.Bottom);
            if (n < 3) continue;
            void *v = runs.Room(3 * (n - 2));
            for (int k = 1, at = 0; k + 1 < n; k++) {
                const ClipVertex *t[3] = {&polygon[0], &polygon[k], &polygon[k + 1]};
                for (int j = 0; j < 3; j++, at++) {
                    if (graph == nullptr) PutSolid(v, at, solid, t[j]->X, t[j]->Y, z, PackClipColor(*t[j]));
                    else static_cast<Vertex2DTex *>(v)[at] = Vertex2DTex{t[j]->X, t[j]->Y, z, rhw, PackClipColor(*t[j]), t[j]->U, t[j]->V};
                }
            }
        }
    }
    runs.Flush();
    return runs.Failed ? -1 : 0;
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
    if (points == nullptr || count < 0 || count > MaxPolygonPoints || BadWidth(filled, lineWidth)) return -1;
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
    int count = indices != nullptr ? indexCount : vertexCount;
    count -= count % 3;
    int result;
    if (EmitGeometryDirect(vertices, indices, count, record, &result)) return result;
    return EmitGeometry(vertices, indices, count, record);
}

unsigned int GetColorAlpha(int red, int green, int blue, int alpha) {
    auto clamp = [](int v) { return static_cast<unsigned int>(v < 0 ? 0 : v > 255 ? 255 : v); };
    const unsigned int a = clamp(alpha);
    return (a == 0 ? 1u : a) << 24 | clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
}

} // namespace Morva
