// Direct3D 11 formats: the device format of each texture format index with its candidates in
// order and its log lines, the depth formats, the names of the formats and their upload layouts.
#include "mvgraphicsd3d11state.h"

namespace Morva {

D3D11FormatSupportFilter D3D11FormatSupportHook = nullptr;

namespace {

// Pairs a format with the text written to the log for it. The table holds the formats this back
// end picks for textures, targets and depth, along with the typeless depth layouts.
struct FormatName {
    DXGI_FORMAT Format;
    const wchar_t *Name;
};
// Builds both halves of an entry from one name, so the value and its text cannot drift apart:
// R8_UNORM becomes DXGI_FORMAT_R8_UNORM and L"DXGI_FORMAT_R8_UNORM". The wide literal makes the
// joined literal wide.
#define MV_FORMAT_NAME(name) {DXGI_FORMAT_##name, L"DXGI_FORMAT_" #name}
const FormatName FormatNames[] = {
    MV_FORMAT_NAME(R8G8B8A8_UNORM),     MV_FORMAT_NAME(B8G8R8A8_UNORM),     MV_FORMAT_NAME(B8G8R8X8_UNORM),
    MV_FORMAT_NAME(B5G6R5_UNORM),       MV_FORMAT_NAME(B5G5R5A1_UNORM),     MV_FORMAT_NAME(B4G4R4A4_UNORM),
    MV_FORMAT_NAME(BC1_UNORM),          MV_FORMAT_NAME(BC2_UNORM),          MV_FORMAT_NAME(BC3_UNORM),
    MV_FORMAT_NAME(R16G16B16A16_UNORM), MV_FORMAT_NAME(R16G16B16A16_FLOAT), MV_FORMAT_NAME(R32G32B32A32_FLOAT),
    MV_FORMAT_NAME(R8_UNORM),           MV_FORMAT_NAME(R8G8_UNORM),         MV_FORMAT_NAME(R16_UNORM),
    MV_FORMAT_NAME(R16G16_UNORM),       MV_FORMAT_NAME(R16_FLOAT),          MV_FORMAT_NAME(R16G16_FLOAT),
    MV_FORMAT_NAME(R32_FLOAT),          MV_FORMAT_NAME(R32G32_FLOAT),       MV_FORMAT_NAME(D16_UNORM),
    MV_FORMAT_NAME(D24_UNORM_S8_UINT),  MV_FORMAT_NAME(D32_FLOAT),          MV_FORMAT_NAME(R24G8_TYPELESS),
    MV_FORMAT_NAME(R32_TYPELESS),
};
#undef MV_FORMAT_NAME

// Selects the check made in BackendD3D11_ChooseFormats. KindNone asks the device nothing and
// leaves the index at DXGI_FORMAT_UNKNOWN, KindTexture needs 2D texture support, KindRenderTarget
// needs render-target support as well and ignores Fallback, and KindBlock looks at the first
// candidate alone before it turns to Fallback.
enum CandidateKind { KindNone, KindTexture, KindRenderTarget, KindBlock };

// One texture format index: its candidates in order, the index whose choice stands in when none
// is usable (-1: none), what it is called in the log and how it is checked.
struct FormatCandidates {
    int Kind;
    // Best choice first. Slots a row leaves out are zero, which is DXGI_FORMAT_UNKNOWN, and
    // Accepts refuses that value, so short lists need no length of their own.
    DXGI_FORMAT List[4];
    // Must name a lower index than the row's own, because the choice is read back from the table
    // while it is still being filled in ascending order.
    int Fallback;
    const wchar_t *Description;
};

constexpr DXGI_FORMAT R8G8B8A8 = DXGI_FORMAT_R8G8B8A8_UNORM;
constexpr DXGI_FORMAT R16x4 = DXGI_FORMAT_R16G16B16A16_UNORM;
constexpr DXGI_FORMAT F16x4 = DXGI_FORMAT_R16G16B16A16_FLOAT;
constexpr DXGI_FORMAT F32x4 = DXGI_FORMAT_R32G32B32A32_FLOAT;
constexpr DXGI_FORMAT Unknown = DXGI_FORMAT_UNKNOWN;

// The one-channel and two-channel lists go from the narrowest layout to wider ones, so a device
// without R8 gets R8G8 and then four channels. Code that fills such a texture has to follow the
// chosen format and not the channel count the index suggests.
#define ONE_INT8 {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM, R8G8B8A8}
#define ONE_INT16 {DXGI_FORMAT_R16_UNORM, DXGI_FORMAT_R16G16_UNORM, R16x4}
// This list uses all four slots of FormatCandidates::List; a longer one would not compile. The
// 16-bit float layouts come before the 32-bit one, so memory grows only when nothing smaller is
// usable.
#define ONE_FLOAT16 {DXGI_FORMAT_R16_FLOAT, DXGI_FORMAT_R16G16_FLOAT, F16x4, F32x4}
// Full precision is tried first, even with four channels, and the 16-bit float layout is the last
// resort because it loses precision.
#define ONE_FLOAT32 {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, F32x4, F16x4}
#define TWO_INT8 {DXGI_FORMAT_R8G8_UNORM, R8G8B8A8}
#define TWO_INT16 {DXGI_FORMAT_R16G16_UNORM, R16x4}
#define TWO_FLOAT16 {DXGI_FORMAT_R16G16_FLOAT, F16x4, F32x4}
#define TWO_FLOAT32 {DXGI_FORMAT_R32G32_FLOAT, F32x4, F16x4}

// The position of a row is its texture format index, so inserting or moving a row changes the
// meaning of each later index and of the Fallback numbers. Rows 0 to 16 and 22 to 32 are textures,
// 17 to 21 stay empty, and 33 to 46 are render targets.
const FormatCandidates Candidates[TextureFormatCount] = {
    {KindTexture, {R8G8B8A8}, -1, L"４ビットパレット"},                    // 0
    {KindTexture, {R8G8B8A8}, -1, L"８ビットパレット"},
    {KindTexture, {R8G8B8A8}, -1, L"α付き４ビットパレット"},
    {KindTexture, {R8G8B8A8}, -1, L"α付き８ビットパレット"},
    {KindTexture, {R8G8B8A8}, -1, L"αテスト付き４ビットパレット"},
    {KindTexture, {R8G8B8A8}, -1, L"αテスト付き８ビットパレット"},      // 5
    {KindTexture, {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM, R8G8B8A8}, -1, L"16bit "},
    {KindTexture, {DXGI_FORMAT_B8G8R8X8_UNORM}, 6, L"32bit "},
    {KindTexture, {DXGI_FORMAT_B4G4R4A4_UNORM, R8G8B8A8}, -1, L"α付き 16bit "},
    {KindTexture, {R8G8B8A8}, -1, L"α付き 32bit "},
    {KindTexture, {DXGI_FORMAT_B5G5R5A1_UNORM, R8G8B8A8}, -1, L"αテスト付き 16bit "},   // 10
    {KindTexture, {R8G8B8A8}, -1, L"αテスト付き 32bit "},
    {KindBlock, {DXGI_FORMAT_BC1_UNORM}, 10, L"ＤＸＴ１"},
    {KindBlock, {Unknown}, 9, L"ＤＸＴ２"},
    {KindBlock, {DXGI_FORMAT_BC2_UNORM}, 9, L"ＤＸＴ３"},
    {KindBlock, {Unknown}, 9, L"ＤＸＴ４"},                              // 15
    {KindBlock, {DXGI_FORMAT_BC3_UNORM}, 9, L"ＤＸＴ５"},
    {KindNone, {}, -1, nullptr},
    {KindNone, {}, -1, nullptr},
    {KindNone, {}, -1, nullptr},
    {KindNone, {}, -1, nullptr},                                         // 20
    {KindNone, {}, -1, nullptr},
    {KindTexture, {R16x4}, -1, L"４チャンネル整数 16 ビット型"},
    {KindTexture, {F16x4}, -1, L"４チャンネル浮動小数点 16 ビット型"},
    {KindTexture, {F32x4, F16x4}, -1, L"４チャンネル浮動小数点 32 ビット型"},
    {KindTexture, ONE_INT8, -1, L"１チャンネル整数 8 ビット型"},         // 25
    {KindTexture, ONE_INT16, -1, L"１チャンネル整数 16 ビット型"},
    {KindTexture, ONE_FLOAT16, -1, L"１チャンネル浮動小数点 16 ビット型"},
    {KindTexture, ONE_FLOAT32, -1, L"１チャンネル浮動小数点 32 ビット型"},
    {KindTexture, TWO_INT8, -1, L"２チャンネル整数 8 ビット型"},
    {KindTexture, TWO_INT16, -1, L"２チャンネル整数 16 ビット型"},         // 30
    {KindTexture, TWO_FLOAT16, -1, L"２チャンネル浮動小数点 16 ビット型"},
    {KindTexture, TWO_FLOAT32, -1, L"２チャンネル浮動小数点 32 ビット型"},
    {KindRenderTarget, {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B8G8R8X8_UNORM, R8G8B8A8}, -1, L"16bit"},
    {KindRenderTarget, {DXGI_FORMAT_B8G8R8X8_UNORM, R8G8B8A8}, -1, L"32bit"},
    {KindRenderTarget, {R8G8B8A8}, -1, L"α付き 32bit"},                  // 35
    {KindRenderTarget, {R16x4}, -1, L"４チャンネル整数 16 ビット型"},
    {KindRenderTarget, {F16x4}, -1, L"４チャンネル浮動小数点 16 ビット型"},
    {KindRenderTarget, {F32x4, F16x4}, -1, L"４チャンネル浮動小数点 32 ビット型"},
    {KindRenderTarget, ONE_INT8, -1, L"１チャンネル整数 8 ビット型"},
    {KindRenderTarget, ONE_INT16, -1, L"１チャンネル整数 16 ビット型"},  // 40
    {KindRenderTarget, ONE_FLOAT16, -1, L"１チャンネル浮動小数点 16 ビット型"},
    {KindRenderTarget, ONE_FLOAT32, -1, L"１チャンネル浮動小数点 32 ビット型"},
    {KindRenderTarget, TWO_INT8, -1, L"２チャンネル整数 8 ビット型"},
    {KindRenderTarget, TWO_INT16, -1, L"２チャンネル整数 16 ビット型"},
    {KindRenderTarget, TWO_FLOAT16, -1, L"２チャンネル浮動小数点 16 ビット型"},   // 45
    {KindRenderTarget, TWO_FLOAT32, -1, L"２チャンネル浮動小数点 32 ビット型"},
};

// True when the device reports each of the needed support bits for the format. The callback
// returns -1 for a failed query, and that must be tested before the cast: as an unsigned value it
// has all bits set and would pass any mask.
bool Accepts(int (*support)(DXGI_FORMAT), DXGI_FORMAT format, UINT needed) {
    if (format == DXGI_FORMAT_UNKNOWN) return false;
    const int bits = support(format);
    return bits != -1 && (static_cast<UINT>(bits) & needed) == needed;
}

// Returns the first usable entry, so the order of the list is the order of preference. With
// {B5G6R5, B5G5R5A1, R8G8B8A8} and a device that refuses only the first, the answer is B5G5R5A1.
// DXGI_FORMAT_UNKNOWN means that nothing in the list was usable.
DXGI_FORMAT FirstAccepted(int (*support)(DXGI_FORMAT), const DXGI_FORMAT *list, int count, UINT needed) {
    for (int i = 0; i < count; i++)
        if (Accepts(support, list[i], needed)) return list[i];
    return DXGI_FORMAT_UNKNOWN;
}

} // namespace

// Gives a static string that the caller must not free. A format missing from FormatNames is
// reported as DXGI_FORMAT_UNKNOWN, so a new candidate format needs an entry there too or the log
// will mislead.
const wchar_t *BackendD3D11_FormatName(DXGI_FORMAT format) {
    for (const FormatName &entry : FormatNames)
        if (entry.Format == format) return entry.Name;
    return L"DXGI_FORMAT_UNKNOWN";
}

// Fills the whole table from what the support callback reports and logs each decision. The
// callback returns the D3D11_FORMAT_SUPPORT bits of a format or -1, which keeps the choice itself
// free of any device call.
void BackendD3D11_ChooseFormats(D3D11FormatTable *table, int (*support)(DXGI_FORMAT format)) {
    constexpr UINT Texture = D3D11_FORMAT_SUPPORT_TEXTURE2D;
    constexpr UINT Target = D3D11_FORMAT_SUPPORT_TEXTURE2D | D3D11_FORMAT_SUPPORT_RENDER_TARGET;
    constexpr UINT Depth = D3D11_FORMAT_SUPPORT_DEPTH_STENCIL;

    // Fixed without asking the device. BackendD3D11_GetSwapChain asks for the same format for the
    // window's buffers, so the two must be changed together.
    table->Screen = DXGI_FORMAT_R8G8B8A8_UNORM;
    LogFormat(L"画面のフォーマットは %s です", BackendD3D11_FormatName(table->Screen));

    // The 16-bit pair is taken unchecked and is the base the deeper ones fall back on. Index 0 is
    // 16 bits, 1 is 24 bits and 2 is 32 bits, as BackendD3D11_CreateDepthBuffer counts them.
    table->DepthTexture[0] = table->DepthView[0] = DXGI_FORMAT_D16_UNORM;
    if (Accepts(support, DXGI_FORMAT_D24_UNORM_S8_UINT, Depth)) {
        // The texture gets the typeless layout and the view the typed format of the same bits. The
        // two arrays must stay matched, since a view can only be made with a format from its
        // texture's family.
        table->DepthTexture[1] = DXGI_FORMAT_R24G8_TYPELESS;
        table->DepthView[1] = DXGI_FORMAT_D24_UNORM_S8_UINT;
    } else {
        table->DepthTexture[1] = table->DepthTexture[0];
        table->DepthView[1] = table->DepthView[0];
    }
    if (Accepts(support, DXGI_FORMAT_D32_FLOAT, Depth)) {
        table->DepthTexture[2] = DXGI_FORMAT_R32_TYPELESS;
        table->DepthView[2] = DXGI_FORMAT_D32_FLOAT;
    } else {
        // Takes over whatever the 24-bit step settled on, so that step has to come first. On a
        // device with neither D32 nor D24 all three depths end up as D16.
        table->DepthTexture[2] = table->DepthTexture[1];
        table->DepthView[2] = table->DepthView[1];
    }
    LogFormat(L"16bit Zバッファフォーマットは %s です", BackendD3D11_FormatName(table->DepthView[0]));
    LogFormat(L"24bit Zバッファフォーマットは %s です", BackendD3D11_FormatName(table->DepthView[1]));
    LogFormat(L"32bit Zバッファフォーマットは %s です", BackendD3D11_FormatName(table->DepthView[2]));

    // Ascending order matters: rows 7, 12 and 13 to 16 copy the choice of rows 6, 10 and 9, which
    // must be decided by then.
    for (int index = 0; index < TextureFormatCount; index++) {
        const FormatCandidates &c = Candidates[index];
        const wchar_t *description = LogTranslate(c.Description);
        DXGI_FORMAT chosen = DXGI_FORMAT_UNKNOWN;
        const int count = sizeof(c.List) / sizeof(c.List[0]);
        switch (c.Kind) {
        case KindTexture:
            chosen = FirstAccepted(support, c.List, count, Texture);
            if (chosen == DXGI_FORMAT_UNKNOWN && c.Fallback >= 0) chosen = table->Texture[c.Fallback];
            if (chosen != DXGI_FORMAT_UNKNOWN)
                LogFormat(L"%sカラーフォーマットは %s です", description, BackendD3D11_FormatName(chosen));
            else
                LogErrorFormat(GraphicsErrorFormat, L"使用できる%sカラーフォーマットがありませんでした", description);
            break;
        case KindRenderTarget:
            chosen = FirstAccepted(support, c.List, count, Target);
            if (chosen != DXGI_FORMAT_UNKNOWN)
                LogFormat(L"%s 描画可能カラーフォーマットは %s です", description, BackendD3D11_FormatName(chosen));
            else
                LogErrorFormat(GraphicsErrorFormat, L"使用できる %s 描画可能カラーフォーマットが見つかりませんでした",
                               description);
            break;
        case KindBlock:
            // A count of 1 limits the check to the block format itself. Rows 13 and 15 hold
            // DXGI_FORMAT_UNKNOWN, so they are refused without a query and take the format of row
            // 9.
            chosen = FirstAccepted(support, c.List, 1, Texture);
            if (chosen != DXGI_FORMAT_UNKNOWN) {
                LogFormat(L"%sテクスチャフォーマットは %s です", description, BackendD3D11_FormatName(chosen));
            } else {
                LogFormat(L"%sテクスチャフォーマットは使えません", description);
                // Needs no range check because each KindBlock row has a Fallback of 9 or 10. The
                // image must then be expanded to plain pixels before upload, so callers test the
                // chosen format with BackendD3D11_IsBlockCompressedFormat rather than the index.
                chosen = table->Texture[c.Fallback];
            }
            break;
        default:
            break;
        }
        table->Texture[index] = chosen;
    }
}

int BackendD3D11_IsBlockCompressedFormat(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_BC1_UNORM || format == DXGI_FORMAT_BC2_UNORM || format == DXGI_FORMAT_BC3_UNORM;
}

// For the BC formats the result is the size of one block of 4x4 pixels, not of a pixel, so pitches
// must be worked out from blocks: a 64 pixel wide BC1 row has 16 blocks and takes 16 * 8 = 128
// bytes. A format without an upload layout gives 0, which a caller must test before dividing.
int BackendD3D11_FormatBytesPerPixel(DXGI_FORMAT format) {
    switch (format) {
    case DXGI_FORMAT_BC1_UNORM: return 8;
    case DXGI_FORMAT_BC2_UNORM:
    case DXGI_FORMAT_BC3_UNORM: return 16;
    default: {
        const ColorFormat *layout = BackendD3D11_UploadColorFormat(format);
        return layout != nullptr ? layout->BytesPerPixel : 0;
    }
    }
}

// Describes how pixels of a format lie in memory, for the pixel conversion on upload and
// read-back. The result points into a static table and must not be freed or changed; it is null
// for block-compressed, depth and unlisted formats.
const ColorFormat *BackendD3D11_UploadColorFormat(DXGI_FORMAT format) {
    // A layout is given either by colour masks or by a channel count with bits per channel and a
    // float flag; the unused half is zero. The masks apply to the pixel read as a little-endian
    // number, so 0xFF is the first byte, which is red in R8G8B8A8 and blue in B8G8R8A8.
    struct Layout {
        DXGI_FORMAT Format;
        int Bits;
        uint32_t Red, Green, Blue, Alpha;
        int Channels, ChannelBits, IsFloat;
    };
    static const Layout Layouts[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, 0, 0, 0},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, 0, 0},
        {DXGI_FORMAT_B8G8R8X8_UNORM, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0},
        {DXGI_FORMAT_B5G6R5_UNORM, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0},
        {DXGI_FORMAT_B5G5R5A1_UNORM, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, 0, 0, 0},
        {DXGI_FORMAT_B4G4R4A4_UNORM, 16, 0x0F00, 0x00F0, 0x000F, 0xF000, 0, 0, 0},
        {DXGI_FORMAT_R16G16B16A16_UNORM, 64, 0, 0, 0, 0, 4, 16, 0},
        {DXGI_FORMAT_R16G16B16A16_FLOAT, 64, 0, 0, 0, 0, 4, 16, 1},
        {DXGI_FORMAT_R32G32B32A32_FLOAT, 128, 0, 0, 0, 0, 4, 32, 1},
        {DXGI_FORMAT_R8_UNORM, 8, 0, 0, 0, 0, 1, 8, 0},
        {DXGI_FORMAT_R8G8_UNORM, 16, 0, 0, 0, 0, 2, 8, 0},
        {DXGI_FORMAT_R16_UNORM, 16, 0, 0, 0, 0, 1, 16, 0},
        {DXGI_FORMAT_R16G16_UNORM, 32, 0, 0, 0, 0, 2, 16, 0},
        {DXGI_FORMAT_R16_FLOAT, 16, 0, 0, 0, 0, 1, 16, 1},
        {DXGI_FORMAT_R16G16_FLOAT, 32, 0, 0, 0, 0, 2, 16, 1},
        {DXGI_FORMAT_R32_FLOAT, 32, 0, 0, 0, 0, 1, 32, 1},
        {DXGI_FORMAT_R32G32_FLOAT, 64, 0, 0, 0, 0, 2, 32, 1},
    };
    constexpr int Count = sizeof(Layouts) / sizeof(Layouts[0]);
    static ColorFormat Formats[Count];
    static int Ready = 0;
    // The layouts are expanded once, on the first call. Formats[i] belongs to Layouts[i], which is
    // why the search below can look in one array and answer from the other.
    if (!Ready) {
        for (int i = 0; i < Count; i++) {
            const Layout &l = Layouts[i];
            SetupColorFormat(&Formats[i], l.Bits, l.Red, l.Green, l.Blue, l.Alpha, l.Channels, l.ChannelBits, l.IsFloat);
        }
        Ready = 1;
    }
    for (int i = 0; i < Count; i++)
        if (Layouts[i].Format == format) return &Formats[i];
    return nullptr;
}

} // namespace Morva
