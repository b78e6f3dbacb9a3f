// The draw state: blend mode and parameter, brightness, draw area, filtering, alpha test and the
// blend graph, with the setters that keep the vertex colour up to date.
#include "mvgraph.h"
#include "mvscreen.h"
#include "mvgraphbackend.h"

namespace Morva {

// Holds one global record of how things are drawn and the setters that change it; the drawing code
// reads that record when it builds vertices. Blend parameter and brightness travel in a packed
// vertex colour, which must be rebuilt after a change to anything it is derived from. Changes the
// vertices cannot carry, such as blend mode or filter, raise StateDirty instead. Most setters
// clamp or check their input first, and several return early when nothing changes, so a repeated
// call leaves StateDirty alone.
DrawStateRecord CurrentDrawState;

namespace {

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

} // namespace

// Alpha is the blend parameter when a blend mode is set or UseAlphaChannelInNoBlend is on,
// otherwise 255. With BlendModeNone, the flag off and a parameter of 128, the colour is still
// opaque, yet the 128 stays stored.
uint32_t VertexColorOf(uint32_t rgb) {
    const DrawStateRecord &s = CurrentDrawState;
    const uint32_t alpha = s.BlendMode != BlendModeNone || s.UseAlphaChannelInNoBlend ? static_cast<uint32_t>(s.BlendParam) : 255u;
    return PackVertexColor(static_cast<int>((rgb >> 16) & 255), static_cast<int>((rgb >> 8) & 255),
                            static_cast<int>(rgb & 255), static_cast<int>(alpha));
}

void UpdateVertexColor() { CurrentDrawState.VertexColor = VertexColorOf(CurrentDrawState.BrightColor); }

void ResetDrawState() {
    SetDefaultDrawState();
    GraphLoadSettings.Params.AlphaTest = 1;
}

void SetDefaultDrawState() {
    DrawStateRecord &s = CurrentDrawState;
    // Zeroing also turns off NotDraw, NotClip and UseAlphaChannelInNoBlend, which get no line of
    // their own below.
    memset(&s, 0, sizeof(s));
    s.BlendMode = BlendModeNone;
    s.BlendParam = 255;
    s.BrightColor = 0xFFFFFF;
    s.VertexZ = 0.2f;
    s.FilterMode = FilterNearest;
    s.MaxAnisotropy = 1;
    s.AlphaTestMode = AlphaTestLibraryChooses;
    s.AlphaTestParam = 0;
    s.BlendGraph = NoBlendGraph;
    s.StateDirty = 1;
    // Both calls must follow the memset and the defaults: the first writes the clip fields, the
    // second reads blend mode, parameter and brightness.
    ResetDrawArea();
    UpdateVertexColor();
}

void ResetDrawArea() {
    int width, height;
    ScreenTargetSize(&width, &height);
    DrawState_SetClipRect(0, 0, width, height);
}

int DrawState_SetClipRect(int left, int top, int right, int bottom) {
    int width, height;
    ScreenTargetSize(&width, &height);
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > width) right = width;
    if (bottom > height) bottom = height;
    // An area off the target becomes empty rather than inverted: on a 640 wide target, left 900
    // and right 1000 give right 640, then 900 here.
    if (right < left) right = left;
    if (bottom < top) bottom = top;
    DrawStateRecord &s = CurrentDrawState;
    s.ClipLeft = left;
    s.ClipTop = top;
    s.ClipRight = right;
    s.ClipBottom = bottom;
    s.ClipLeftF = static_cast<float>(left);
    s.ClipTopF = static_cast<float>(top);
    s.ClipRightF = static_cast<float>(right);
    s.ClipBottomF = static_cast<float>(bottom);
    return 0;
}

int DrawState_ResetClipRect() {
    ResetDrawArea();
    return 0;
}

int DrawState_SetBlend(int mode, int param) {
    // Modes index the back end's blend table: anything else is refused, not stored.
    if (mode < 0 || mode >= BlendModeCount) return -1;
    param = Clamp255(param);
    DrawStateRecord &s = CurrentDrawState;
    if (mode == s.BlendMode && param == s.BlendParam) return 0;
    // A new parameter alone needs no state change, because it reaches the vertices as alpha.
    if (mode != s.BlendMode) s.StateDirty = 1;
    s.BlendMode = mode;
    s.BlendParam = param;
    UpdateVertexColor();
    return 0;
}

int DrawState_GetBlend(int *mode, int *param) {
    if (mode != nullptr) *mode = CurrentDrawState.BlendMode;
    if (param != nullptr) *param = CurrentDrawState.BlendParam;
    return 0;
}

int DrawState_SetBright(int red, int green, int blue) {
    // Packed as 0xRRGGBB after clamping, so (300, -5, 128) gives 0xFF0080.
    const uint32_t color = static_cast<uint32_t>(Clamp255(red)) << 16 | static_cast<uint32_t>(Clamp255(green)) << 8 |
                           static_cast<uint32_t>(Clamp255(blue));
    if (color == CurrentDrawState.BrightColor) return 0;
    CurrentDrawState.BrightColor = color;
    UpdateVertexColor();
    return 0;
}

int DrawState_SetAlphaTest(int mode, int param) {
    param = Clamp255(param);
    DrawStateRecord &s = CurrentDrawState;
    if (mode == s.AlphaTestMode && param == s.AlphaTestParam) return 0;
    s.AlphaTestMode = mode;
    s.AlphaTestParam = param;
    s.StateDirty = 1;
    UpdateVertexColor();
    return 0;
}

int DrawState_SetFilter(int mode) {
    if (mode < FilterNearest || mode > FilterAnisotropic) return -1;
    if (mode == CurrentDrawState.FilterMode) return 0;
    CurrentDrawState.FilterMode = mode;
    CurrentDrawState.StateDirty = 1;
    return 0;
}

int DrawState_SetMaxAnisotropy(int count) {
    count = count < 1 ? 1 : count > 16 ? 16 : count;
    if (count == CurrentDrawState.MaxAnisotropy) return 0;
    CurrentDrawState.MaxAnisotropy = count;
    CurrentDrawState.StateDirty = 1;
    return 0;
}

int DrawState_SetUseAlphaInNoBlend(int flag) {
    // Reduced to 0 or 1 so that 2 after 1 counts as no change.
    flag = flag ? 1 : 0;
    if (flag == CurrentDrawState.UseAlphaChannelInNoBlend) return 0;
    CurrentDrawState.UseAlphaChannelInNoBlend = flag;
    UpdateVertexColor();
    return 0;
}

int DrawState_SetNotDraw(int flag) {
    CurrentDrawState.NotDraw = flag ? 1 : 0;
    return 0;
}

int DrawState_SetNotClip(int flag) {
    CurrentDrawState.NotClip = flag ? 1 : 0;
    return 0;
}

int DrawState_SetBlendGraph(int handle, int kind, int param, int borderRange) {
    DrawStateRecord &s = CurrentDrawState;
    if (handle <= 0) {
        if (s.BlendGraph != NoBlendGraph) s.StateDirty = 1;
        s.BlendGraph = NoBlendGraph;
        return 0;
    }
    // Checked before anything is stored, so a refused call leaves the previous blend graph in
    // place.
    if (ReadyGraph(handle) == nullptr || kind < BlendGraphCrossFade || kind > BlendGraphMultiply) return -1;
    param = Clamp255(param);
    borderRange = Clamp255(borderRange);
    s.BlendGraph = handle;
    s.BlendGraphKind = kind;
    s.BlendGraphParam = param;
    s.BlendGraphBorderRange = kind == BlendGraphWipe ? borderRange : 0;
    s.StateDirty = 1;
    if (kind == BlendGraphWipe && !BackendDeviceActive()) {
        // The software path's wipe: a ramp of width range + 1 moved along by the border parameter.
        const int l = param * (65536 / (borderRange + 1) + 256) / 256;
        // With range 255 and parameter 128, l is 256 and entry i is i; parameter 0 makes every
        // entry 255. With range 0 and parameter 128 the ramp is nearly a step: entry 127 is 0, 128
        // is 128 and 129 is 255.
        for (int i = 0; i < 256; i++) s.BlendWipeTable[i] = static_cast<uint8_t>(Clamp255(i * 256 / (borderRange + 1) - l + 256));
    }
    return 0;
}

// The position is kept apart from the graph, so choosing another blend graph does not reset it.
int DrawState_SetBlendGraphPosition(int x, int y, int absolute) {
    CurrentDrawState.BlendGraphX = x;
    CurrentDrawState.BlendGraphY = y;
    CurrentDrawState.BlendGraphAbsolute = absolute ? 1 : 0;
    return 0;
}

} // namespace Morva
