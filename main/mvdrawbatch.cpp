// 2D drawing into the batch of a device back end: graphs become textured quads written straight
// into the memory Batch_Reserve hands out, clipped to the draw area with their texture coordinates
// moved along; boxes and circles become untextured quads. The back end is reached only through
// the table (main/mvgraphbackend.h): one Batch_Reserve per quad, the state setters only when the
// texture or the state changed.
#include "mvgraph.h"
#include "mvgraphbackend.h"

#include <math.h>

namespace Morva {

namespace {

// What this file last handed to the back end; the back end compares again, this only spares the
// calls. Cleared whenever the back end's state is rebuilt.
struct BoundState {
    const OrigTexture *Texture;
    float SlotRhw;          // the rhw of its vertices: 1 + the texture slot State_SetTexture gave
    const OrigTexture *BlendTexture;
    int Flags;
    int Fractional;         // drawn at a fraction of a pixel (matters with bilinear filtering)
    int Valid;
};
BoundState Bound;

// The generation of the back end's texture slots: a texture whose note (OrigTexture's
// DrawSlotGeneration) is this one still has the slot noted with it, and a sprite of it names that
// slot without asking the back end, as the back end would have answered the same. Never 0, which a
// texture that was never noted holds.
unsigned SlotGeneration = 1;

struct Quad {
    float X0, Y0, X1, Y1;   // X0 < X1, Y0 < Y1 after Normalise
    float U0, V0, U1, V1;   // the texture coordinates at those edges
};

void Normalise(Quad &q) {
    if (q.X0 > q.X1) {
        float t = q.X0; q.X0 = q.X1; q.X1 = t;
        t = q.U0; q.U0 = q.U1; q.U1 = t;
    }
    if (q.Y0 > q.Y1) {
        float t = q.Y0; q.Y0 = q.Y1; q.Y1 = t;
        t = q.V0; q.V0 = q.V1; q.V1 = t;
    }
}

// Cuts the span [lo, hi) to [min, max), moving its texture coordinates along.
void ClipSpan(float &lo, float &hi, float &texLo, float &texHi, float min, float max) {
    const float perPixel = (texHi - texLo) / (hi - lo);
    if (lo < min) {
        texLo += (min - lo) * perPixel;
        lo = min;
    }
    if (hi > max) {
        texHi -= (hi - max) * perPixel;
        hi = max;
    }
}

// Cuts a quad to the draw area, moving the texture coordinates with the edges; false when
// nothing of it is left.
bool ClipQuad(Quad &q) {
    const DrawStateRecord &s = CurrentDrawState;
    if (q.X1 <= q.X0 || q.Y1 <= q.Y0) return false;
    ClipSpan(q.X0, q.X1, q.U0, q.U1, s.ClipLeftF, s.ClipRightF);
    ClipSpan(q.Y0, q.Y1, q.V0, q.V1, s.ClipTopF, s.ClipBottomF);
    return q.X1 > q.X0 && q.Y1 > q.Y0;
}

bool InsideClip(float x0, float y0, float x1, float y1) {
    const DrawStateRecord &s = CurrentDrawState;
    return x0 >= s.ClipLeftF && y0 >= s.ClipTopF && x1 <= s.ClipRightF && y1 <= s.ClipBottomF;
}

BackendDrawState StateForBackend(float x, float y) {
    const DrawStateRecord &s = CurrentDrawState;
    BackendDrawState state = {};
    state.BlendMode = s.BlendMode;
    state.FilterMode = s.FilterMode;
    state.MaxAnisotropy = s.MaxAnisotropy;
    state.AlphaTestMode = s.AlphaTestMode;
    state.AlphaTestParam = s.AlphaTestParam;
    state.PositionX = x;
    state.PositionY = y;
    return state;
}

int BindChanged(const OrigTexture *texture, const OrigTexture *blendTexture, int blendWidth, int blendHeight,
                int flags, float x, float y, int fractional) {
    if (!Bound.Valid || texture != Bound.Texture) {
        const int slot = State_SetTexture(const_cast<OrigTexture *>(texture));
        if (slot < 0) return -1;
        Bound.Texture = texture;
        Bound.SlotRhw = 1.0f + static_cast<float>(slot);
        if (texture != nullptr) {
            // Read after the call: the back end moves the generation on when it starts the slots afresh.
            texture->DrawSlotGeneration = SlotGeneration;
            texture->DrawSlotRhw = Bound.SlotRhw;
        }
    }
    if (!Bound.Valid || blendTexture != Bound.BlendTexture) {
        State_SetBlendTexture(const_cast<OrigTexture *>(blendTexture), blendWidth, blendHeight);
        Bound.BlendTexture = blendTexture;
    }
    if (blendTexture != nullptr) {
        const DrawStateRecord &s = CurrentDrawState;
        State_SetBlendTextureParam(s.BlendGraphKind, s.BlendGraphParam, s.BlendGraphBorderRange);
    }
    // The applied state depends on the flags and the position, not on which texture is bound: a
    // texture change alone (textures taking turns) applies nothing again.
    const bool applied = Bound.Valid != 0;
    Bound.Valid = 1;
    if (CurrentDrawState.StateDirty || !applied || flags != Bound.Flags || fractional != Bound.Fractional) {
        const BackendDrawState state = StateForBackend(x, y);
        if (State_Apply(flags, &state) < 0) return -1;
        Bound.Flags = flags;
        Bound.Fractional = fractional;
        CurrentDrawState.StateDirty = 0;
    }
    return 0;
}

// Nothing to hand to the back end when the texture, the flags and the state are those bound (and
// no blend texture, whose parameters go again with every draw).
[[gnu::always_inline]] inline int BindTextures(const OrigTexture *texture, const OrigTexture *blendTexture, int blendWidth,
                                               int blendHeight, int flags, float x, float y) {
    // Only a position that is not snapped to whole pixels can be at a fraction of one.
    const int fractional = !(flags & DrawFlagIntegerPosition) && (x != floorf(x) || y != floorf(y)) ? 1 : 0;
    if (Bound.Valid && texture == Bound.Texture && blendTexture == nullptr && Bound.BlendTexture == nullptr &&
        !CurrentDrawState.StateDirty && flags == Bound.Flags && fractional == Bound.Fractional)
        return 0;
    return BindChanged(texture, blendTexture, blendWidth, blendHeight, flags, x, y, fractional);
}

// The rhw of a sprite's textured vertices (no blend texture), binding what changed; -1 on failure.
// A texture other than the bound one that still holds its noted slot needs no back-end call: the
// back end keeps the bound texture (which the other vertex types draw with) and every slot it
// handed out since the generation began, and its batch records the slots its vertices name
// (the noted slot was named when it was handed out in this generation).
[[gnu::always_inline]] inline float BindSprite(const OrigTexture *texture, int flags, float x, float y) {
    const int fractional = !(flags & DrawFlagIntegerPosition) && (x != floorf(x) || y != floorf(y)) ? 1 : 0;
    if (Bound.Valid && Bound.BlendTexture == nullptr && !CurrentDrawState.StateDirty && flags == Bound.Flags &&
        fractional == Bound.Fractional) {
        if (texture == Bound.Texture) return Bound.SlotRhw;
        if (texture->DrawSlotGeneration == SlotGeneration && Bound.Texture != nullptr) return texture->DrawSlotRhw;
    }
    if (BindChanged(texture, nullptr, 0, 0, flags, x, y, fractional) != 0) return -1.0f;
    return Bound.SlotRhw;
}

inline void PutTex(Vertex2DTex *v, float x, float y, float u, float t, uint32_t color, float rhw) {
    v->x = x;
    v->y = y;
    v->z = CurrentDrawState.VertexZ;
    v->rhw = rhw;
    v->Color = color;
    v->u = u;
    v->v = t;
}

// Two triangles: top-left, top-right, bottom-left and bottom-right, bottom-left, top-right. rhw
// names the texture slot (BoundState.SlotRhw).
inline void PutTexQuad(Vertex2DTex *v, const Quad &q, uint32_t color, float rhw) {
    PutTex(v + 0, q.X0, q.Y0, q.U0, q.V0, color, rhw);
    PutTex(v + 1, q.X1, q.Y0, q.U1, q.V0, color, rhw);
    PutTex(v + 2, q.X0, q.Y1, q.U0, q.V1, color, rhw);
    PutTex(v + 3, q.X1, q.Y1, q.U1, q.V1, color, rhw);
    PutTex(v + 4, q.X0, q.Y1, q.U0, q.V1, color, rhw);
    PutTex(v + 5, q.X1, q.Y0, q.U1, q.V0, color, rhw);
}

int EmitTexQuad(const Quad &q, uint32_t color) {
    Vertex2DTex *v = static_cast<Vertex2DTex *>(Batch_Reserve(VertexTypeTextured, 6));
    if (v == nullptr) return -1;
    PutTexQuad(v, q, color, Bound.SlotRhw);
    return 0;
}

// The blend texture's coordinates of a screen position: where that point of the blend graph lies
// in its texture.
struct BlendMap {
    float OffsetX, OffsetY;     // screen position of the blend texture's texel (0, 0)
    float InvWidth, InvHeight;
};

inline void PutBlend(Vertex2DBlend *v, float x, float y, float u, float t, const BlendMap &m, uint32_t color) {
    v->x = x;
    v->y = y;
    v->z = CurrentDrawState.VertexZ;
    v->rhw = 1.0f;
    v->Color = color;
    v->Specular = 0;
    v->u = u;
    v->v = t;
    v->u2 = (x - m.OffsetX) * m.InvWidth;
    v->v2 = (y - m.OffsetY) * m.InvHeight;
}

int EmitBlendQuad(const Quad &q, const BlendMap &m, uint32_t color) {
    Vertex2DBlend *v = static_cast<Vertex2DBlend *>(Batch_Reserve(VertexTypeBlend, 6));
    if (v == nullptr) return -1;
    PutBlend(v + 0, q.X0, q.Y0, q.U0, q.V0, m, color);
    PutBlend(v + 1, q.X1, q.Y0, q.U1, q.V0, m, color);
    PutBlend(v + 2, q.X0, q.Y1, q.U0, q.V1, m, color);
    PutBlend(v + 3, q.X1, q.Y1, q.U1, q.V1, m, color);
    PutBlend(v + 4, q.X0, q.Y1, q.U0, q.V1, m, color);
    PutBlend(v + 5, q.X1, q.Y0, q.U1, q.V0, m, color);
    return 0;
}

int DrawFlagsOf(const GraphOrig *orig, int trans, int integerPosition) {
    int flags = DrawFlag2D;
    if (trans) flags |= DrawFlagTrans;
    if (integerPosition) flags |= DrawFlagIntegerPosition;
    if (orig->FormatDesc.AlphaChannel) flags |= DrawFlagAlphaChannel;
    if (orig->FormatDesc.AlphaTest) flags |= DrawFlagAlphaTestFormat;
    return flags;
}

constexpr float Unscaled = 1.0f;

// Draws the given draw-info entries of a graph whose (0, 0) lands on (x, y) of the target, each
// entry scaled by (scaleX, scaleY), in the vertex colour given.
int DrawEntries(const TextureDrawInfo *entries, int count, const GraphOrig *orig, float x, float y, float scaleX,
                float scaleY, const GraphRecord *blend, int trans, int integerPosition, bool clip, uint32_t color) {
    const int flags = DrawFlagsOf(orig, trans, integerPosition);
    for (int i = 0; i < count; i++) {
        const TextureDrawInfo &d = entries[i];
        const OrigTexture *blendTexture = nullptr;
        BlendMap map = {};
        int blendWidth = 0, blendHeight = 0;
        if (blend != nullptr) {
            const TextureDrawInfo &b = blend->DrawInfo[blend->DrawInfoNum == count ? i : 0];
            blendTexture = b.Texture;
            blendWidth = b.Texture->TexWidth;
            blendHeight = b.Texture->TexHeight;
            // The blend graph's (0, 0) lies at its offset from the drawn graph's (0, 0), or at its
            // offset on the target when it is positioned absolutely.
            const float bx = static_cast<float>(CurrentDrawState.BlendGraphX), by = static_cast<float>(CurrentDrawState.BlendGraphY);
            map.OffsetX = (CurrentDrawState.BlendGraphAbsolute ? 0.0f : x) + bx + b.Vertex[0].x - b.TexXF;
            map.OffsetY = (CurrentDrawState.BlendGraphAbsolute ? 0.0f : y) + by + b.Vertex[0].y - b.TexYF;
            map.InvWidth = 1.0f / static_cast<float>(blendWidth);
            map.InvHeight = 1.0f / static_cast<float>(blendHeight);
        }
        if (BindTextures(d.Texture, blendTexture, blendWidth, blendHeight, flags, x, y) != 0) return -1;
        Quad q = {x + d.Vertex[0].x * scaleX, y + d.Vertex[0].y * scaleY, x + d.Vertex[3].x * scaleX,
                  y + d.Vertex[3].y * scaleY, d.Vertex[0].u, d.Vertex[0].v, d.Vertex[3].u, d.Vertex[3].v};
        if (clip) {
            Normalise(q);
            if (!ClipQuad(q)) continue;
        }
        if ((blend != nullptr ? EmitBlendQuad(q, map, color) : EmitTexQuad(q, color)) != 0) return -1;
    }
    return 0;
}

uint32_t ScaledColor(uint32_t rgb) {
    const uint32_t bright = CurrentDrawState.BrightColor;
    const uint32_t r = ((rgb >> 16) & 255) * ((bright >> 16) & 255) / 255;
    const uint32_t g = ((rgb >> 8) & 255) * ((bright >> 8) & 255) / 255;
    const uint32_t b = (rgb & 255) * (bright & 255) / 255;
    return PackVertexColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b),
                            static_cast<int>(CurrentDrawState.VertexColor >> 24));
}

inline void PutPlain(Vertex2D *v, float x, float y, uint32_t color) {
    v->x = x;
    v->y = y;
    v->z = CurrentDrawState.VertexZ;
    v->rhw = 1.0f;
    v->Color = color;
}

int BindUntextured() { return BindTextures(nullptr, nullptr, 0, 0, DrawFlag2D, 0.0f, 0.0f); }

// An untextured rectangle into a vertex buffer of six vertices; false when clipped away.
bool PlainRect(Vertex2D *v, float x0, float y0, float x1, float y1, uint32_t color) {
    Quad q = {x0, y0, x1, y1, 0, 0, 0, 0};
    Normalise(q);
    if (!ClipQuad(q)) return false;
    PutPlain(v + 0, q.X0, q.Y0, color);
    PutPlain(v + 1, q.X1, q.Y0, color);
    PutPlain(v + 2, q.X0, q.Y1, color);
    PutPlain(v + 3, q.X1, q.Y1, color);
    PutPlain(v + 4, q.X0, q.Y1, color);
    PutPlain(v + 5, q.X1, q.Y0, color);
    return true;
}

// Copies prepared vertices into the batch in runs that fit it.
int EmitPlain(const Vertex2D *vertices, int count) {
    for (int done = 0; done < count;) {
        const int run = count - done > 1800 ? 1800 : count - done;
        Vertex2D *v = static_cast<Vertex2D *>(Batch_Reserve(VertexTypePlain, run));
        if (v == nullptr) return -1;
        memcpy(v, vertices + done, static_cast<size_t>(run) * sizeof(Vertex2D));
        done += run;
    }
    return 0;
}

// Rectangles of a region run reserved in the batch at a time (well inside its 65536 bytes).
constexpr int RegionVertexRun = 32;
constexpr int RegionInstanceRun = 256;

// The part of a region inside its graph: false when it starts outside, is empty, or its under
// layer leaves the graph.
[[gnu::always_inline]] inline bool RegionInside(int graphWidth, int graphHeight, const GraphRegion &r,
                                                const GraphRegionUnder *under, int *width, int *height) {
    // Unsigned comparisons catch the negative starts too.
    if (static_cast<unsigned>(r.SourceX) >= static_cast<unsigned>(graphWidth) ||
        static_cast<unsigned>(r.SourceY) >= static_cast<unsigned>(graphHeight))
        return false;
    *width = r.SourceX + r.Width > graphWidth ? graphWidth - r.SourceX : r.Width;
    *height = r.SourceY + r.Height > graphHeight ? graphHeight - r.SourceY : r.Height;
    if (under != nullptr && (r.SourceX + under->ShiftX < 0 || r.SourceX + under->ShiftX + *width > graphWidth)) return false;
    return *width > 0 && *height > 0;
}

// Turns regions of a graph held in one texture piece into clipped quads. A region that is
// outside the graph or clipped away leaves no record; as vertices it becomes an empty quad, which
// draws nothing.
class RegionQuads {
public:
    RegionQuads(const GraphRecord *graph, const OrigTexture *piece, uint32_t rgb, const GraphRegionUnder *under)
        : Under(under), Width(graph->Width), Height(graph->Height), TexX(graph->OrigX - piece->X),
          TexY(graph->OrigY - piece->Y), InvWidth(1.0f / static_cast<float>(piece->TexWidth)),
          InvHeight(1.0f / static_cast<float>(piece->TexHeight)), Clip(!CurrentDrawState.NotClip),
          ClipLeft(CurrentDrawState.ClipLeftF), ClipTop(CurrentDrawState.ClipTopF), ClipRight(CurrentDrawState.ClipRightF),
          ClipBottom(CurrentDrawState.ClipBottomF), Z(CurrentDrawState.VertexZ), Color(VertexColorOf(rgb)),
          UnderColor(under != nullptr ? VertexColorOf(under->Color) : Color),
          UnderShiftU(under != nullptr ? static_cast<float>(under->ShiftX) * InvWidth : 0.0f), Rhw(Bound.SlotRhw) {
        SetUpLanes();
    }

    // Six vertices per rectangle, twelve with the under layer (its quad first).
    void WriteVertices(Vertex2DTex *v, const GraphRegion *regions, int count) const {
        for (int i = 0; i < count; i++) {
            const Quad q = QuadOf(regions[i]);
            if (Under != nullptr) {
                Quad shifted = q;
                shifted.U0 += UnderShiftU;
                shifted.U1 += UnderShiftU;
                PutTexQuad(v, shifted, UnderColor, Rhw);
                v += 6;
            }
            PutTexQuad(v, q, Color, Rhw);
            v += 6;
        }
    }
    // One record per rectangle, under layer included. A rectangle that lies whole inside the
    // graph and the draw area (glyphs nearly always do) takes four lanes at a time: its edges
    // and source corners are built from pairs of the region's fields, checked with one test,
    // and written as three 16-byte stores.
    int WriteInstances(QuadInstance2D *out, const GraphRegion *regions, int count) const {
        QuadInstance2D *const first = out;
        for (int i = 0; i < count; i++) {
            const GraphRegion &r = regions[i];
            Int2 at, from, size;
            memcpy(&at, &r.X, sizeof(at));
            memcpy(&from, &r.SourceX, sizeof(from));
            memcpy(&size, &r.Width, sizeof(size));
            const Int4 source = __builtin_shufflevector(from, from + size, 0, 1, 2, 3);
            const Float4 edges = __builtin_convertvector(__builtin_shufflevector(at, at + size, 0, 1, 2, 3), Float4);
            const Int2 filled = size > 0;
            const Int4 fits = (source >= SourceLow) & (source <= SourceHigh) & (edges >= ClipLow) & (edges <= ClipHigh) &
                              __builtin_shufflevector(filled, filled, 0, 1, 0, 1);
            uint64_t halves[2];
            memcpy(halves, &fits, sizeof(halves));
            if ((halves[0] & halves[1]) == ~uint64_t{0}) {
                const Float4 tex = __builtin_convertvector(source + TexOffset, Float4) * TexScale;
                memcpy(&out->X0, &edges, sizeof(edges));
                memcpy(&out->U0, &tex, sizeof(tex));
                memcpy(&out->Color, &Tail, sizeof(Tail));
                out++;
                continue;
            }
            const Quad q = QuadOf(r);
            if (q.X1 > q.X0 && q.Y1 > q.Y0)
                *out++ = {q.X0, q.Y0, q.X1, q.Y1, q.U0, q.V0, q.U1, q.V1, Color, UnderColor, Z, UnderShiftU};
        }
        return static_cast<int>(out - first);
    }

private:
    typedef int Int2 __attribute__((vector_size(8)));
    typedef int Int4 __attribute__((vector_size(16)));
    typedef float Float4 __attribute__((vector_size(16)));
    void SetUpLanes() {
        // A source rectangle fits from (0, 0) to the graph's size, its under layer included.
        const int shift = Under != nullptr ? Under->ShiftX : 0;
        const int low = shift < 0 ? -shift : 0, high = Width - (shift > 0 ? shift : 0);
        SourceLow = Int4{low, 0, low, 0};
        SourceHigh = Int4{high - 1, Height - 1, high, Height};
        const float huge = 3.0e38f;
        ClipLow = Clip ? Float4{ClipLeft, ClipTop, -huge, -huge} : Float4{-huge, -huge, -huge, -huge};
        ClipHigh = Clip ? Float4{huge, huge, ClipRight, ClipBottom} : Float4{huge, huge, huge, huge};
        TexOffset = Int4{TexX, TexY, TexX, TexY};
        TexScale = Float4{InvWidth, InvHeight, InvWidth, InvHeight};
        // Built in lanes: four separate stores read back as one would stall the first record.
        int z, shiftU;
        memcpy(&z, &Z, sizeof(z));
        memcpy(&shiftU, &UnderShiftU, sizeof(shiftU));
        Tail = Int4{static_cast<int>(Color), static_cast<int>(UnderColor), z, shiftU};
    }

    // Inlined into both writers: a call per rectangle costs as much as the rectangle.
    [[gnu::always_inline]] Quad QuadOf(const GraphRegion &r) const {
        int width, height;
        if (!RegionInside(Width, Height, r, Under, &width, &height)) return Quad{};
        const float x0 = static_cast<float>(r.X), y0 = static_cast<float>(r.Y);
        const float x1 = static_cast<float>(r.X + width), y1 = static_cast<float>(r.Y + height);
        Quad q = {x0, y0, x1, y1, static_cast<float>(TexX + r.SourceX) * InvWidth, static_cast<float>(TexY + r.SourceY) * InvHeight,
                  static_cast<float>(TexX + r.SourceX + width) * InvWidth, static_cast<float>(TexY + r.SourceY + height) * InvHeight};
        const bool inside = x0 >= ClipLeft && y0 >= ClipTop && x1 <= ClipRight && y1 <= ClipBottom;
        if (!Clip || inside) return q;
        // Text running off the draw area is common: wholly outside needs no cutting.
        if (x0 >= ClipRight || x1 <= ClipLeft || y0 >= ClipBottom || y1 <= ClipTop || !ClipQuad(q)) return Quad{};
        return q;
    }

    const GraphRegionUnder *Under;
    int Width, Height;
    int TexX, TexY;
    float InvWidth, InvHeight;
    bool Clip;
    float ClipLeft, ClipTop, ClipRight, ClipBottom;
    float Z;
    uint32_t Color, UnderColor;
    float UnderShiftU;
    float Rhw;                      // the vertices' texture slot (the piece is bound before the quads are made)
    Int4 SourceLow, SourceHigh, TexOffset;
    Float4 ClipLow, ClipHigh, TexScale;
    Int4 Tail;                      // a record's last 16 bytes: colours, depth and the under layer's shift
};

// Regions of a graph over several texture pieces: each is cut into its pieces' draw info.
int DrawRegionsPieceByPiece(const GraphRecord *graph, const GraphRegion *regions, int count, int trans, uint32_t rgb,
                            const GraphRegionUnder *under) {
    const GraphOrig *orig = graph->Orig;
    DrawInfoScratch scratch(orig);
    TextureDrawInfo *entries = scratch.Entries;
    if (entries == nullptr) return -1;
    const uint32_t color = VertexColorOf(rgb), underColor = under != nullptr ? VertexColorOf(under->Color) : color;
    int result = 0;
    for (int i = 0; i < count && result == 0; i++) {
        const GraphRegion &r = regions[i];
        int width, height;
        if (!RegionInside(graph->Width, graph->Height, r, under, &width, &height)) continue;
        const float x = static_cast<float>(r.X), y = static_cast<float>(r.Y), w = static_cast<float>(width),
                    h = static_cast<float>(height);
        const bool clip = !CurrentDrawState.NotClip && !InsideClip(x, y, x + w, y + h);
        for (int layer = under != nullptr ? 0 : 1; layer < 2 && result == 0; layer++) {
            const int sourceX = r.SourceX + (layer == 0 ? under->ShiftX : 0);
            const int n = ComputeDrawInfo(orig, graph->OrigXF + static_cast<float>(sourceX), graph->OrigYF + static_cast<float>(r.SourceY),
                                          w, h, FloatPositions, entries, orig->TextureNum);
            result = DrawEntries(entries, n, orig, x, y, Unscaled, Unscaled, nullptr, trans, AtIntegerPosition, clip,
                                 layer == 0 ? underColor : color);
        }
    }
    return result;
}

} // namespace

const OrigTexture *DrawBoundTexture() { return Bound.Valid ? Bound.Texture : nullptr; }

int DrawBindPrimitive(const OrigTexture *texture, int flags, float *rhw) {
    if (BindTextures(texture, nullptr, 0, 0, flags, 0.0f, 0.0f) != 0) return -1;
    *rhw = texture != nullptr ? Bound.SlotRhw : 1.0f;
    return 0;
}

void DrawForgetBoundState() {
    Bound = BoundState{};
    DrawForgetSlots();
}

void DrawForgetSlots() {
    if (++SlotGeneration == 0) SlotGeneration = 1;
}

float DrawBindGraphPiece(const OrigTexture *texture, const OrigTexture *blendTexture, int blendWidth, int blendHeight,
                         const GraphOrig *orig, float x, float y) {
    const int flags = DrawFlagsOf(orig, WithTransparency, AtFloatPosition);
    if (blendTexture == nullptr) return BindSprite(texture, flags, x, y);
    if (BindTextures(texture, blendTexture, blendWidth, blendHeight, flags, x, y) != 0) return -1.0f;
    return 1.0f;
}

void DrawForgetOrig(const GraphOrig *orig) {
    if (orig == nullptr || !BackendDeviceActive() || !Bound.Valid) return;
    for (int i = 0; i < orig->TextureNum; i++) {
        const OrigTexture *piece = &orig->Pieces[i];
        if (piece == Bound.Texture) {
            State_SetTexture(nullptr);
            Bound.Texture = nullptr;
            Bound.Valid = 0;
        }
        if (piece == Bound.BlendTexture) {
            State_SetBlendTexture(nullptr, 0, 0);
            Bound.BlendTexture = nullptr;
            Bound.Valid = 0;
        }
    }
}

int DrawGraphQuads(float x, float y, const GraphRecord *graph, const GraphRecord *blend, int trans,
                   int integerPosition) {
    const bool clip = !CurrentDrawState.NotClip && !InsideClip(x, y, x + graph->WidthF, y + graph->HeightF);
    // The common sprite (one texture piece, no blend graph, inside the draw area): its one quad
    // straight into the batch, as DrawEntries would write it.
    if (graph->DrawInfoNum == 1 && blend == nullptr && !clip) {
        const TextureDrawInfo &d = graph->DrawInfo[0];
        const float rhw = BindSprite(d.Texture, DrawFlagsOf(graph->Orig, trans, integerPosition), x, y);
        if (rhw < 0) return -1;
        // Reserved before the quad is worked out, so that none of it lives across the call (which
        // would save and restore every vector register the quad takes, for each sprite).
        Vertex2DTex *v = static_cast<Vertex2DTex *>(Batch_Reserve(VertexTypeTextured, 6));
        if (v == nullptr) return -1;
        const Quad q = {x + d.Vertex[0].x, y + d.Vertex[0].y, x + d.Vertex[3].x, y + d.Vertex[3].y,
                        d.Vertex[0].u, d.Vertex[0].v, d.Vertex[3].u, d.Vertex[3].v};
        PutTexQuad(v, q, CurrentDrawState.VertexColor, rhw);
        return 0;
    }
    return DrawEntries(graph->DrawInfo, graph->DrawInfoNum, graph->Orig, x, y, Unscaled, Unscaled, blend, trans,
                       integerPosition, clip, CurrentDrawState.VertexColor);
}

int DrawGraphStretchQuads(float x1, float y1, float x2, float y2, const GraphRecord *graph, const GraphRecord *blend,
                          int trans) {
    const float scaleX = (x2 - x1) / graph->WidthF, scaleY = (y2 - y1) / graph->HeightF;
    const bool clip = !CurrentDrawState.NotClip && !InsideClip(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1,
                                                        y1 < y2 ? y2 : y1);
    return DrawEntries(graph->DrawInfo, graph->DrawInfoNum, graph->Orig, x1, y1, scaleX, scaleY, blend, trans,
                       AtIntegerPosition, clip || scaleX < 0 || scaleY < 0, CurrentDrawState.VertexColor);
}

int DrawGraphRegionQuads(float x, float y, const TextureDrawInfo *entries, int count, const GraphOrig *orig,
                         float width, float height, const GraphRecord *blend, int trans, int integerPosition) {
    const bool clip = !CurrentDrawState.NotClip && !InsideClip(x, y, x + width, y + height);
    return DrawEntries(entries, count, orig, x, y, Unscaled, Unscaled, blend, trans, integerPosition, clip,
                       CurrentDrawState.VertexColor);
}

int DrawGraphRegionRun(const GraphRecord *graph, const GraphRegion *regions, int count, int trans, uint32_t color,
                       const GraphRegionUnder *under) {
    const GraphOrig *orig = graph->Orig;
    if (orig->TextureNum != 1) return DrawRegionsPieceByPiece(graph, regions, count, trans, color, under);
    const OrigTexture *piece = &orig->Pieces[0];
    if (BindTextures(piece, nullptr, 0, 0, DrawFlagsOf(orig, trans, AtIntegerPosition), 0.0f, 0.0f) != 0) return -1;
    const RegionQuads quads(graph, piece, color, under);
    const bool instances = Batch_QuadInstances() != 0;
    // A record takes 48 bytes a rectangle with its under layer, vertices 168 or 336.
    const int run = instances ? RegionInstanceRun : RegionVertexRun;
    const int vertices = under != nullptr ? 12 : 6;
    for (int done = 0; done < count; done += run) {
        const int n = count - done < run ? count - done : run;
        void *at = instances ? Batch_Reserve(under != nullptr ? VertexTypeQuadPair : VertexTypeQuad, n)
                             : Batch_Reserve(VertexTypeTextured, n * vertices);
        if (at == nullptr) return -1;
        if (instances)
            Batch_Unreserve(n - quads.WriteInstances(static_cast<QuadInstance2D *>(at), regions + done, n));
        else
            quads.WriteVertices(static_cast<Vertex2DTex *>(at), regions + done, n);
    }
    return 0;
}

int DrawBoxQuads(float x1, float y1, float x2, float y2, uint32_t rgb, int fill) {
    if (BindUntextured() != 0) return -1;
    const uint32_t color = ScaledColor(rgb);
    if (x1 > x2) { const float t = x1; x1 = x2; x2 = t; }
    if (y1 > y2) { const float t = y1; y1 = y2; y2 = t; }
    Vertex2D v[24];
    int n = 0;
    if (fill || x2 - x1 <= 2 || y2 - y1 <= 2) {
        if (PlainRect(v, x1, y1, x2, y2, color)) n += 6;
    } else {
        if (PlainRect(v + n, x1, y1, x2, y1 + 1, color)) n += 6;
        if (PlainRect(v + n, x1, y2 - 1, x2, y2, color)) n += 6;
        if (PlainRect(v + n, x1, y1 + 1, x1 + 1, y2 - 1, color)) n += 6;
        if (PlainRect(v + n, x2 - 1, y1 + 1, x2, y2 - 1, color)) n += 6;
    }
    return EmitPlain(v, n);
}

// Circles are drawn as one or two spans per pixel row, which clip like any rectangle.
int DrawCircleQuads(float cx, float cy, float radius, uint32_t rgb, int fill) {
    if (radius <= 0) return 0;
    if (radius > 16384) radius = 16384;
    if (BindUntextured() != 0) return -1;
    const uint32_t color = ScaledColor(rgb);
    const int rows = static_cast<int>(ceilf(radius)) * 2;
    Vertex2D *vertices = static_cast<Vertex2D *>(MV_ALLOC(static_cast<size_t>(rows + 1) * 12 * sizeof(Vertex2D)));
    if (vertices == nullptr) {
        LogFormat(L"メモリの確保に失敗しました in G_D3D_DrawCircle");
        return -1;
    }
    const float top = floorf(cy - radius);
    const float inner = radius - 1.0f;
    int n = 0;
    for (int row = 0; row <= rows; row++) {
        const float y = top + static_cast<float>(row);
        const float dy = y + 0.5f - cy;
        if (dy * dy > radius * radius) continue;
        const float outer = floorf(sqrtf(radius * radius - dy * dy) + 0.5f);
        if (fill || inner <= 0 || dy * dy >= inner * inner) {
            if (PlainRect(vertices + n, cx - outer, y, cx + outer, y + 1, color)) n += 6;
            continue;
        }
        float hole = floorf(sqrtf(inner * inner - dy * dy) + 0.5f);
        if (hole >= outer) hole = outer - 1;
        if (PlainRect(vertices + n, cx - outer, y, cx - hole, y + 1, color)) n += 6;
        if (PlainRect(vertices + n, cx + hole, y, cx + outer, y + 1, color)) n += 6;
    }
    const int result = EmitPlain(vertices, n);
    MV_FREE(vertices);
    return result;
}

} // namespace Morva
