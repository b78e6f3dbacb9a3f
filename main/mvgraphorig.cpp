// The pixels behind graphs: choosing a texture format for an image, cutting it into texture
// pieces, the orig record that divided and derived graphs share, the per-graph draw info, and
// copying images into the pieces.
#include "mvgraph.h"
#include "mvbaseimage.h"
#include "mvscreen.h"
#include "mvgraphbackend.h"

namespace Morva {

namespace {

// Tests the sources in order of weight: a separate alpha image with pixels settles it, then the
// block kind, then the channel count, and the AlphaBits mask count is read only when ChannelCount
// is 0.
int HasAlpha(const BaseImage *image, const BaseImage *alphaImage) {
    if (alphaImage != nullptr && alphaImage->Pixels != nullptr) return 1;
    const ColorFormat &f = image->Format;
    if (f.Kind >= 2) return 1;   // the BC2 and BC3 kinds carry alpha
    if (f.ChannelCount > 0) return f.ChannelCount == 4;
    return f.AlphaBits > 0;
}

// Counts the halvings down to 1 x 1, plus the full-size level. A side that reaches 1 stays there
// while the other shrinks: 8 x 2 gives 8x2, 4x1, 2x1, 1x1, so 4 levels.
int FullMipChain(int width, int height) {
    int levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        levels++;
    }
    return levels;
}

// 4 when every index of an 8-bit image is below 16, else 8.
int PaletteBitsByIndices(const BaseImage *image) {
    // Rows are stepped by Pitch, which may exceed Width, and the first index of 16 or more ends
    // the scan. Pixels must not be null; DescribeOrig checks that before calling.
    for (int y = 0; y < image->Height; y++) {
        const uint8_t *row = static_cast<const uint8_t *>(image->Pixels) + static_cast<size_t>(y) * image->Pitch;
        for (int x = 0; x < image->Width; x++)
            if (row[x] >= 16) return 8;
    }
    return 4;
}

// The descriptor of the orig an image becomes.
void DescribeOrig(const GraphSetupParams &params, const BaseImage *image, const BaseImage *alphaImage, int gpu,
                  TextureFormatDesc *desc) {
    // Fields not set below stay 0, and later steps override earlier ones, so the order of the
    // blocks matters.
    memset(desc, 0, sizeof(*desc));
    const ColorFormat &format = image->Format;
    const int alpha = HasAlpha(image, alphaImage);
    desc->IsTexture = gpu;
    desc->SystemMemory = !gpu;
    desc->CubeMap = image->CubeFaces == 6 || params.CubeMap;
    desc->UseManagedTexture = params.UseManagedTexture;
    desc->BackendHint1 = params.BackendHint1;
    desc->BackendHint2 = params.BackendHint2;
    // A palette format is kept only while its colours alone describe the image. A separate alpha
    // image rules it out, and without a device so does alpha of the image's own.
    if (IsPaletteFormat(format) && (alphaImage == nullptr || alphaImage->Pixels == nullptr) &&
        !params.NotUsePaletteTexture && (gpu || !alpha)) {
        // The 4-bit depth needs both device support for palette textures and pixels to scan;
        // otherwise the depth is 8.
        desc->PaletteBitDepth = GraphCaps.PaletteTextures && image->Pixels != nullptr ? PaletteBitsByIndices(image) : 8;
    }
    // Levels stored in the image win over the requested count. With a single stored level, -1 asks
    // for the full chain and 0 gives 1.
    if (image->MipLevels >= 2) {
        desc->MipLevels = image->MipLevels;
    } else if (params.MipLevels == -1) {
        desc->MipLevels = FullMipChain(image->Width, image->Height);
    } else {
        desc->MipLevels = params.MipLevels > 0 ? params.MipLevels : 1;
    }
    // A drawable graph takes its format from the DrawValid parameters rather than from the image,
    // so the palette depth chosen above is cleared, the mip count goes back to 1, and the return
    // skips the alpha test and blend settings below.
    if (params.DrawValid) {
        desc->DrawValid = 1;
        desc->PaletteBitDepth = 0;
        desc->AlphaChannel = params.DrawValidAlpha;
        desc->FloatType = params.DrawValidFloatType;
        desc->ChannelNum = params.DrawValidChannelNum;
        desc->ChannelBitDepth = params.ChannelBitDepth;
        desc->ColorBitDepth = params.ColorBitDepth != 0 ? params.ColorBitDepth : ScreenColorBitsInUse();
        desc->MipLevels = 1;
        desc->MultiSampleCount = params.DrawValidMultiSampleCount;
        desc->MultiSampleQuality = params.DrawValidMultiSampleQuality;
        return;
    }
    desc->AlphaChannel = alpha;
    // AlphaTest and AlphaChannel are exclusive here: an image with real alpha gets the channel,
    // and the test is used only for one without it.
    desc->AlphaTest = !alpha && params.AlphaTest;
    // An explicit depth wins. Otherwise alpha forces 32 bits, and an opaque image follows the
    // screen.
    desc->ColorBitDepth = params.ColorBitDepth != 0 ? params.ColorBitDepth : alpha ? 32 : ScreenColorBitsInUse();
    // An explicit channel count replaces whatever the image's own channels would give.
    if (params.ChannelNum > 0) {
        desc->ChannelNum = params.ChannelNum;
        desc->ChannelBitDepth = params.ChannelBitDepth;
        desc->FloatType = params.FloatType;
    } else if (format.ChannelCount > 0 && format.Kind == 0) {
        // Per-channel images keep their channels and their precision.
        desc->FloatType = format.IsFloat || params.FloatType;
        desc->ChannelBitDepth = format.ChannelBits;
        // One or two channels are recorded as a count. Three or four leave ChannelNum at 0, and if
        // they are plain 8-bit integers the channel depth returns to 0 too, so ColorBitDepth and
        // the alpha flags describe them.
        if (format.ChannelCount <= 2) desc->ChannelNum = format.ChannelCount;
        else if (format.ChannelBits == 8 && !format.IsFloat) desc->ChannelBitDepth = 0;
    } else {
        desc->FloatType = params.FloatType;
    }
    // Placed last so that it overrides the depth and alpha choices above: a blend graph ends up
    // 32-bit with an alpha channel whatever the image holds.
    if (params.BlendGraph) {
        desc->BlendGraph = 1;
        desc->ColorBitDepth = 32;
        desc->AlphaChannel = 1;
        desc->AlphaTest = 0;
    }
}

// The software image of a GPU-less orig: 16 or 32 bits, with alpha when the graph needs it.
int CreateSoftImage(GraphOrig *orig) {
    // The image becomes the orig's property only at the end, once its pixels exist. On failure
    // SoftImage is left as it was and the caller still owns the orig.
    BaseImage *image = static_cast<BaseImage *>(MV_CALLOC(sizeof(BaseImage)));
    if (image == nullptr) return -1;
    // Software pixels have no separate alpha test format, so a graph that asked for the test gets
    // an alpha channel as well.
    const int alpha = orig->FormatDesc.AlphaChannel || orig->FormatDesc.AlphaTest;
    int result;
    if (orig->FormatDesc.ColorBitDepth <= 16) {
        // With alpha the 16 bits split 1-5-5-5: 0x8000 alpha, 0x7C00 red, 0x03E0 green, 0x001F
        // blue. Without it they split 5-6-5, green taking the spare bit.
        SetupColorFormat(&image->Format, 16, alpha ? 0x7C00 : 0xF800, alpha ? 0x03E0 : 0x07E0, 0x001F, alpha ? 0x8000 : 0);
        image->Width = orig->Width;
        image->Height = orig->Height;
        // Rows are packed at 2 bytes a pixel with no padding, so a width of 101 gives a pitch of
        // 202.
        image->Pitch = static_cast<uint32_t>(orig->Width) * 2;
        image->Pixels = MV_CALLOC(static_cast<size_t>(image->Pitch) * static_cast<size_t>(orig->Height));
        result = image->Pixels != nullptr ? 0 : -1;
        orig->FormatIndex = alpha ? SoftFormat16Alpha : SoftFormat16;
    } else {
        result = alpha ? CreateARGB8BaseImage(orig->Width, orig->Height, image)
                       : CreateXRGB8BaseImage(orig->Width, orig->Height, image);
        orig->FormatIndex = alpha ? SoftFormat32Alpha : SoftFormat32;
    }
    if (result != 0) {
        MV_FREE(image);
        return -1;
    }
    orig->SoftImage = image;
    return 0;
}

// Rounds up to a multiple of 16: 1 becomes 16, 16 stays 16, 17 becomes 32.
size_t Align16(size_t bytes) { return (bytes + 15) / 16 * 16; }

// Lays the grid of piece sizes over the orig; squares only when the device wants them.
int LayPieces(GraphOrig *orig, const int *widths, int across, const int *heights, int down, OrigTexture *out) {
    int count = 0;
    int y = 0;
    // The comma order matters: y moves on by the height of the row just done before i changes. The
    // inner loop does the same with x.
    for (int i = 0; i < down; y += heights[i], i++) {
        int x = 0;
        for (int j = 0; j < across; x += widths[j], j++) {
            const int w = widths[j], h = heights[i];
            const int side = w < h ? w : h;
            // A long cell is cut along its longer side into squares of the shorter one: 256 x 64
            // becomes 4 squares of 64. The division drops a remainder, so the cut is exact only
            // when one side is a multiple of the other.
            const int cuts = GraphCaps.SquareOnly && w != h ? (w > h ? w / h : h / w) : 1;
            for (int k = 0; k < cuts; k++) {
                if (count == MaxPieces) return -1;
                OrigTexture piece = {};
                piece.X = x + (cuts > 1 && w > h ? k * side : 0);
                piece.Y = y + (cuts > 1 && h > w ? k * side : 0);
                piece.TexWidth = cuts > 1 ? side : w;
                piece.TexHeight = cuts > 1 ? side : h;
                // The used size stops at the edge of the orig while the texture keeps its full
                // size. An orig 100 wide in a 128 texture has UsedWidth 100.
                piece.UsedWidth = orig->Width - piece.X < piece.TexWidth ? orig->Width - piece.X : piece.TexWidth;
                piece.UsedHeight = orig->Height - piece.Y < piece.TexHeight ? orig->Height - piece.Y : piece.TexHeight;
                // Squares wholly outside the orig are dropped. With an orig 130 wide and a 256 x
                // 64 cell, the squares start at 0, 64, 128 and 192; the third uses 2 columns and
                // the fourth, at 130 - 192 = -62, is skipped.
                if (piece.UsedWidth <= 0 || piece.UsedHeight <= 0) continue;
                if (out != nullptr) out[count] = piece;
                count++;
            }
        }
    }
    return count;
}

// Frees without looking at RefCount. An orig holds either a software image or live textures, so
// one branch is enough. The pieces and back-end records lie in the same block as the orig and go
// with the last free.
void FreeOrig(GraphOrig *orig) {
    if (orig == nullptr) return;
    if (orig->SoftImage != nullptr) {
        ReleaseBaseImage(static_cast<BaseImage *>(orig->SoftImage));
        MV_FREE(orig->SoftImage);
    } else if (orig->TexturesLive) {
        Backend().ReleaseOrigTextures(orig);
    }
    MV_FREE(orig);
}

// Sizes go up and positions go down to a multiple of 4: RoundUp4(5) is 8, RoundDown4(7) is 4, and
// RoundDown4(-1) is -4.
int RoundUp4(int v) { return (v + 3) & ~3; }
int RoundDown4(int v) { return v & ~3; }

} // namespace

// Builds the record in a local head first and copies it to the heap once its size is known, so the
// early failures have nothing to free. The result carries one reference, which the caller gives
// back through ReleaseGraphOrig; null means failure.
GraphOrig *CreateGraphOrig(const GraphSetupParams &params, const BaseImage *image, const BaseImage *alphaImage,
                           uint32_t transColor, int async) {
    const int gpu = BackendDeviceActive();
    GraphOrig head = {};
    DescribeOrig(params, image, alphaImage, gpu, &head.FormatDesc);
    head.RefCount = 1;
    // Only the low 24 bits are kept, so a value of -1 is stored as 0xFFFFFF.
    head.TransColor = transColor & 0xFFFFFF;
    head.Width = image->Width;
    head.Height = image->Height;
    head.MipLevels = head.FormatDesc.MipLevels;
    head.UserTexture = params.UserTexture;
    if (params.DrawValid && params.DrawValidZBuffer) {
        head.ZBuffer = 1;
        head.ZBufferKind = params.DrawValidZBufferDepth == 24 ? 1 : params.DrawValidZBufferDepth == 32 ? 2 : 0;
    }
    const int blockKind = image->Format.Kind;
    // Without a device the orig is a lone record with a software image. TextureNum stays 0, which
    // later code reads as having no pieces.
    if (!gpu) {
        GraphOrig *orig = static_cast<GraphOrig *>(MV_CALLOC(sizeof(GraphOrig)));
        if (orig == nullptr) {
            LogErrorFormat(GraphErrorMemory, L"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました");
            return nullptr;
        }
        *orig = head;
        if (CreateSoftImage(orig) != 0) {
            LogErrorFormat(GraphErrorMemory, params.BlendGraph ? L"ブレンド画像用メモリイメージの作成に失敗しました" : L"メモリイメージの作成に失敗しました");
            MV_FREE(orig);
            return nullptr;
        }
        return orig;
    }
    head.FormatIndex = TextureFormatIndexOf(head.FormatDesc, blockKind);

    int widths[MaxPiecesPerSide], heights[MaxPiecesPerSide];
    int across = 1, down = 1;
    // The device limit is used when known, 16384 otherwise. The parameter can only lower it.
    int maximum = GraphCaps.MaxTextureSize > 0 ? GraphCaps.MaxTextureSize : 16384;
    if (params.MaxTextureSize > 0 && params.MaxTextureSize < maximum) maximum = params.MaxTextureSize;
    // A texture supplied by the user is taken whole, as one piece of the image's size, with no
    // splitting or size limit.
    if (params.UserTexture) {
        widths[0] = head.Width;
        heights[0] = head.Height;
    } else {
        // A device that takes other sizes under conditions is treated as not needing powers of
        // two.
        const int powerOfTwo = GraphCaps.PowerOfTwoRequired && !GraphCaps.NonPowerOfTwoConditional;
        across = SplitTextureLength(head.Width, maximum, blockKind != 0, powerOfTwo, widths);
        down = SplitTextureLength(head.Height, maximum, blockKind != 0, powerOfTwo, heights);
        // A negative count is a failed split, so both are tested before the product is compared
        // with the limit.
        if (across < 0 || down < 0 || across * down > MaxPieces) {
            LogErrorFormat(GraphErrorSize, L"グラフィックのサイズ %d x %d が大きすぎます", head.Width, head.Height);
            return nullptr;
        }
    }
    GraphOrig probe = head;
    const int count = LayPieces(&probe, widths, across, heights, down, nullptr);
    if (count <= 0) return nullptr;
    if (params.DrawValid && count != 1) {   // a render target is one texture
        LogErrorFormat(GraphErrorSize, L"描画対象にできるグラフィックのサイズ %d x %d がテクスチャの最大サイズ %d を超えています",
                       head.Width, head.Height, maximum);
        return nullptr;
    }

    // One block: the orig, its pieces, and the back end's record of each piece.
    const size_t headBytes = Align16(sizeof(GraphOrig));
    const size_t piecesBytes = Align16(sizeof(OrigTexture) * static_cast<size_t>(count));
    const size_t recordBytes = Align16(Backend().TextureRecordSize());
    uint8_t *block = static_cast<uint8_t *>(MV_CALLOC(headBytes + piecesBytes + recordBytes * static_cast<size_t>(count)));
    if (block == nullptr) {
        LogErrorFormat(GraphErrorMemory, L"グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました");
        return nullptr;
    }
    GraphOrig *orig = reinterpret_cast<GraphOrig *>(block);
    *orig = head;
    orig->TextureNum = count;
    orig->Pieces = reinterpret_cast<OrigTexture *>(block + headBytes);
    LayPieces(orig, widths, across, heights, down, orig->Pieces);
    // These pointers lead into the block itself, so a back-end record must not be freed by itself.
    // Record i starts i * recordBytes after the pieces.
    for (int i = 0; i < count; i++)
        orig->Pieces[i].BackendTexture = block + headBytes + piecesBytes + recordBytes * static_cast<size_t>(i);
    // For a user texture TexturesLive stays 0, which keeps FreeOrig and ReleaseTextures from
    // asking the back end to release it.
    if (!params.UserTexture) {
        if (Backend().CreateOrigTextures(orig, async) != 0) {
            // A plain free is enough: TexturesLive is not yet set, so FreeOrig would not call the
            // back end either.
            MV_FREE(orig);
            return nullptr;
        }
        orig->TexturesLive = 1;
    }
    return orig;
}

// Gives up one reference. The caller must not use the pointer afterwards, since the last release
// frees the record, its pieces and its pixels.
void ReleaseGraphOrig(GraphOrig *orig) {
    if (orig == nullptr) return;
    if (--orig->RefCount > 0) return;
    FreeOrig(orig);
}

int SetupGraphOrig(const GraphSetupParams &params, int handle, const BaseImage *image, const BaseImage *alphaImage,
                   int async) {
    GraphRecord *graph = GraphRecordOf(handle);
    if (graph == nullptr || image == nullptr || image->Width <= 0 || image->Height <= 0) return -1;
    GraphOrig *orig = CreateGraphOrig(params, image, alphaImage, static_cast<uint32_t>(params.TransColor), async);
    if (orig == nullptr) return -1;
    // The record is looked up again because the handle may no longer lead to it after the creation
    // above. If the graph is gone, the new orig has no owner and is released here.
    graph = GraphRecordOf(handle);
    if (graph == nullptr) {
        ReleaseGraphOrig(orig);
        return -1;
    }
    // The graph takes over the one reference that CreateGraphOrig returned.
    graph->Orig = orig;
    graph->OrigX = graph->OrigY = 0;
    graph->OrigXF = graph->OrigYF = 0.0f;
    graph->Width = image->Width;
    graph->Height = image->Height;
    graph->WidthF = static_cast<float>(image->Width);
    graph->HeightF = static_cast<float>(image->Height);
    // Needs the orig, origin and sizes set above. It may reallocate the record, so the graph
    // pointer must not be used after this call.
    if (BuildTextureDrawInfo(handle, IntegerPositions) != 0) return -1;
    return 0;
}

// Returns how many pieces the graph's rectangle touches, even beyond capacity, so a call with a
// null out serves as the counting pass. Entries are written in piece order and point at the orig's
// own pieces, so they are valid only as long as the orig.
int ComputeDrawInfo(const GraphOrig *orig, float gx, float gy, float gw, float gh, int useFloats, TextureDrawInfo *out,
                    int capacity) {
    auto overlaps = [&](const OrigTexture *p) {
        // The comparisons are strict, so a piece that merely shares an edge with the graph is not
        // counted.
        return gx < static_cast<float>(p->X + p->UsedWidth) && gx + gw > static_cast<float>(p->X) &&
               gy < static_cast<float>(p->Y + p->UsedHeight) && gy + gh > static_cast<float>(p->Y);
    };
    int n = 0;
    for (int i = 0; i < orig->TextureNum; i++) {
        OrigTexture *p = &orig->Pieces[i];
        if (!overlaps(p)) continue;
        // The increment comes first in the test, so a piece is counted even when there is no room
        // to write it.
        if (n++ >= capacity || out == nullptr) continue;
        TextureDrawInfo &d = out[n - 1];
        memset(&d, 0, sizeof(d));
        d.Texture = p;
        const float px = static_cast<float>(p->X), py = static_cast<float>(p->Y);
        const float pr = static_cast<float>(p->X + p->UsedWidth), pb = static_cast<float>(p->Y + p->UsedHeight);
        // Draw positions count from the graph's corner, Tex positions from the piece's. A graph at
        // x 100, 200 wide, over pieces at 0 and 256, each 256 wide, gives Draw 0, Tex 100, width
        // 156 and then Draw 156, Tex 0, width 44.
        d.DrawXF = gx < px ? px - gx : 0.0f;
        d.TexXF = gx < px ? 0.0f : gx - px;
        d.DrawYF = gy < py ? py - gy : 0.0f;
        d.TexYF = gy < py ? 0.0f : gy - py;
        d.WidthF = (gx + gw < pr ? gx + gw : pr) - (gx > px ? gx : px);
        d.HeightF = (gy + gh < pb ? gy + gh : pb) - (gy > py ? gy : py);
        d.DrawX = static_cast<int>(d.DrawXF);
        d.DrawY = static_cast<int>(d.DrawYF);
        d.TexX = static_cast<int>(d.TexXF);
        d.TexY = static_cast<int>(d.TexYF);
        d.Width = static_cast<int>(d.WidthF);
        d.Height = static_cast<int>(d.HeightF);
        if (useFloats) {
            // A visible fraction counts as a whole texel, within what the piece covers.
            if (d.WidthF - static_cast<float>(d.Width) > 0.01f && d.TexX + d.Width < p->UsedWidth) d.Width++;
            // The 0.01 margin keeps float rounding noise from adding a row: 10.5 becomes 11 when
            // the piece has room, 10.005 stays 10.
            if (d.HeightF - static_cast<float>(d.Height) > 0.01f && d.TexY + d.Height < p->UsedHeight) d.Height++;
        }
        const float x0 = useFloats ? d.DrawXF : static_cast<float>(d.DrawX);
        const float y0 = useFloats ? d.DrawYF : static_cast<float>(d.DrawY);
        const float w = useFloats ? d.WidthF : static_cast<float>(d.Width);
        const float h = useFloats ? d.HeightF : static_cast<float>(d.Height);
        // Divides by the texture's full size, not the used part. A fully used strip of 100 in a
        // 128 texture ends at u = 0.78125.
        const float u0 = (useFloats ? d.TexXF : static_cast<float>(d.TexX)) / static_cast<float>(p->TexWidth);
        const float v0 = (useFloats ? d.TexYF : static_cast<float>(d.TexY)) / static_cast<float>(p->TexHeight);
        const float u1 = u0 + w / static_cast<float>(p->TexWidth);
        const float v1 = v0 + h / static_cast<float>(p->TexHeight);
        // Corners run top left, top right, bottom left, bottom right; the four arrays must keep
        // the same order.
        const float xs[4] = {x0, x0 + w, x0, x0 + w};
        const float ys[4] = {y0, y0, y0 + h, y0 + h};
        const float us[4] = {u0, u1, u0, u1};
        const float vs[4] = {v0, v0, v1, v1};
        for (int c = 0; c < 4; c++) {
            d.Vertex[c] = {xs[c], ys[c], us[c], vs[c]};
            // Marks corners on or above the line from the graph's bottom left to its top right. In
            // a 200 x 100 graph the corner (100, 0) gives 0 <= 50, so 1, and (200, 100) gives 100
            // <= 0, so 0.
            d.BelowAntiDiagonal[c] = ys[c] <= gh - xs[c] * gh / gw ? 1 : 0;
        }
    }
    return n;
}

// Counts the pieces, sizes the record to hold exactly that many entries, then fills them. It must
// run again whenever the graph's orig, origin or size changes, since the entries are derived from
// them.
int BuildTextureDrawInfo(int handle, int useFloats) {
    GraphRecord *graph = GraphRecordOf(handle);
    if (graph == nullptr || graph->Orig == nullptr) return -1;
    const GraphOrig *orig = graph->Orig;
    if (orig->TextureNum == 0) return 0;   // the software path keeps no pieces
    const float gx = useFloats ? graph->OrigXF : static_cast<float>(graph->OrigX);
    const float gy = useFloats ? graph->OrigYF : static_cast<float>(graph->OrigY);
    const float gw = useFloats ? graph->WidthF : static_cast<float>(graph->Width);
    const float gh = useFloats ? graph->HeightF : static_cast<float>(graph->Height);
    const int count = ComputeDrawInfo(orig, gx, gy, gw, gh, useFloats, nullptr, 0);
    if (count == 0) {
        LogErrorFormat(GraphErrorTexture, L"テクスチャ描画情報の作成に失敗しました");
        return -1;
    }
    // The entries sit at the end of the graph record, so a new count means a new record size.
    if (graph->Head.RecordSize != GraphRecordSizeFor(count)) {
        if (ReallocHandleRecord(handle, GraphRecordSizeFor(count)) != 0) {
            LogErrorFormat(GraphErrorMemory, L"画像描画情報格納用メモリの確保に失敗しました");
            return -1;
        }
        // Reallocation can move the record, so the old pointer is dropped. The orig pointer and
        // the copied rectangle stay good, as they do not lie in the record.
        graph = GraphRecordOf(handle);
    }
    graph->DrawInfoNum = ComputeDrawInfo(orig, gx, gy, gw, gh, useFloats, graph->DrawInfo, count);
    return 0;
}

// Returns 0 when clipping leaves nothing to copy, and -1 for bad input or a failed copy. clipRight
// and clipBottom are exclusive limits in the orig's coordinates.
int TransferImageToOrig(GraphOrig *orig, int origX, int origY, int clipRight, int clipBottom, const BaseImage *image,
                        int sourceX, int sourceY, int width, int height, const BaseImage *alphaImage, int useTransColor,
                        int async) {
    if (orig == nullptr || image == nullptr || image->Pixels == nullptr) return -1;
    const int imageBlock = image->Format.Kind != 0;
    // A software orig does not count as a block target, whatever its FormatIndex.
    const int origBlock = orig->SoftImage == nullptr && orig->FormatIndex >= 12 && orig->FormatIndex <= 20;
    // Block data can be copied only in whole 4 x 4 blocks. Position and size are rounded
    // separately: x 5 with width 6 becomes x 4 with width 8.
    if (imageBlock) {
        sourceX = RoundDown4(sourceX);
        sourceY = RoundDown4(sourceY);
        origX = RoundDown4(origX);
        origY = RoundDown4(origY);
        width = RoundUp4(width);
        height = RoundUp4(height);
    }
    // Clip to the image and to the area of the orig given.
    if (sourceX < 0) { origX -= sourceX; width += sourceX; sourceX = 0; }
    if (sourceY < 0) { origY -= sourceY; height += sourceY; sourceY = 0; }
    // Cutting the left or top moves both positions together so that pixels stay matched: origX -5
    // with width 20 becomes origX 0, sourceX 5 more, width 15. The right and bottom limits come
    // after, as they use the moved values.
    if (origX < 0) { sourceX -= origX; width += origX; origX = 0; }
    if (origY < 0) { sourceY -= origY; height += origY; origY = 0; }
    if (clipRight > orig->Width) clipRight = orig->Width;
    if (clipBottom > orig->Height) clipBottom = orig->Height;
    if (sourceX + width > image->Width) width = image->Width - sourceX;
    if (sourceY + height > image->Height) height = image->Height - sourceY;
    if (origX + width > clipRight) width = clipRight - origX;
    if (origY + height > clipBottom) height = clipBottom - origY;
    if (width <= 0 || height <= 0) return 0;
    // Plain pixels are not compressed here, so they cannot go into a block-format texture. An
    // empty copy has already returned 0 above.
    if (!imageBlock && origBlock) return -1;

    BaseImage decoded = {};
    const BaseImage *source = image;
    if (imageBlock && !origBlock) {
        // Software images take decoded pixels.
        decoded = *image;
        const int64_t bytes = GetBaseImageDataSize(image);
        // The copied struct still points at the caller's pixels, so it gets a buffer of its own
        // before decoding changes them.
        decoded.Pixels = bytes > 0 ? MV_ALLOC(static_cast<size_t>(bytes)) : nullptr;
        if (decoded.Pixels == nullptr) {
            LogErrorFormat(GraphErrorMemory, L"標準イメージ用のメモリ確保に失敗しました");
            return -1;
        }
        memcpy(decoded.Pixels, image->Pixels, static_cast<size_t>(bytes));
        if (DecodeBlockBaseImage(&decoded, 1) != 0) {
            ReleaseBaseImage(&decoded);
            return -1;
        }
        source = &decoded;
    }

    int result = 0;
    const BaseImage *alpha = alphaImage != nullptr && alphaImage->Pixels != nullptr ? alphaImage : nullptr;
    if (orig->SoftImage != nullptr) {
        BaseImage *soft = static_cast<BaseImage *>(orig->SoftImage);
        // The rectangle is in source coordinates, with right and bottom one past the last pixel;
        // the destination corner is passed separately at the end.
        const PixelRect rect = {sourceX, sourceY, sourceX + width, sourceY + height};
        ConvertPixels(soft->Pixels, static_cast<int32_t>(soft->Pitch), &soft->Format, source->Pixels,
                      static_cast<int32_t>(source->Pitch), &source->Format, alpha ? alpha->Pixels : nullptr,
                      alpha ? static_cast<int32_t>(alpha->Pitch) : 0, alpha ? &alpha->Format : nullptr, rect,
                      useTransColor, orig->TransColor, 0, 0, 0, origX, origY);
    } else {
        // Stops at the first failure, and pieces already written keep their new pixels.
        for (int i = 0; i < orig->TextureNum && result == 0; i++) {
            OrigTexture *piece = &orig->Pieces[i];
            // Intersects the copy with the piece's used area. A copy to x 200, 100 wide, over
            // pieces at 0 and 256, sends 56 columns to the first at its x 200, then 44 to the
            // second at its x 0, starting 56 columns further into the source.
            const int left = origX > piece->X ? origX : piece->X;
            const int top = origY > piece->Y ? origY : piece->Y;
            const int right = origX + width < piece->X + piece->UsedWidth ? origX + width : piece->X + piece->UsedWidth;
            const int bottom =
                origY + height < piece->Y + piece->UsedHeight ? origY + height : piece->Y + piece->UsedHeight;
            if (right <= left || bottom <= top) continue;
            result = Backend().TransferImage(orig, piece, left - piece->X, top - piece->Y, source, alpha,
                                             sourceX + (left - origX), sourceY + (top - origY), right - left,
                                             bottom - top, useTransColor, orig->TransColor, async);
        }
    }
    // Only the private decoded copy is released; the caller keeps its own image.
    if (source == &decoded) ReleaseBaseImage(&decoded);
    return result == 0 ? 0 : -1;
}

int TransferImageRectToGraph(int handle, int destX, int destY, const BaseImage *image, int sourceX, int sourceY,
                             int width, int height, const BaseImage *alphaImage, int useTransColor, int async) {
    GraphRecord *graph = GraphRecordOf(handle);
    if (graph == nullptr || graph->Orig == nullptr) return -1;
    // Clip to the graph first: its rectangle inside the orig bounds the copy.
    if (destX < 0) { sourceX -= destX; width += destX; destX = 0; }
    // The lower call knows only the orig's own edge at 0, so a negative position has to be cut
    // here, before the graph's origin is added. destY -10 with height 50 becomes destY 0, sourceY
    // 10 more, height 40.
    if (destY < 0) { sourceY -= destY; height += destY; destY = 0; }
    // The limits are the graph's own right and bottom edges: a graph at OrigX 64 with Width 32
    // ends the copy at 96, even if the orig goes on.
    return TransferImageToOrig(graph->Orig, graph->OrigX + destX, graph->OrigY + destY, graph->OrigX + graph->Width,
                               graph->OrigY + graph->Height, image, sourceX, sourceY, width, height, alphaImage,
                               useTransColor, async);
}

int TransferImageToGraph(const BaseImage *image, const BaseImage *alphaImage, int sourceX, int sourceY, int handle,
                         int useTransColor, int async) {
    if (GraphRecordOf(handle) == nullptr || image == nullptr) return -1;
    // The full image size is passed even with a source offset, and clipping trims it: sourceX 10
    // in an image 100 wide copies at most 90 columns.
    return TransferImageRectToGraph(handle, 0, 0, image, sourceX, sourceY, image->Width, image->Height, alphaImage,
                                    useTransColor, async);
}

namespace {

// Runs visit on the orig of every graph (a shared orig once for each graph that names it); 0, or
// -1 when a visit failed.
template <typename Visit> int VisitAllOrigs(Visit visit) {
    // As shared origs come up repeatedly, visit must do no harm the second time. A failure is
    // remembered but does not end the walk. The next node is read after the visit, so visit must
    // not remove graphs from the list.
    HandleTable &table = HandleTables[HandleType_Graph];
    if (!table.Registered) return 0;
    int result = 0;
    for (HandleListNode *node = table.ListStart.Next; node != &table.ListEnd; node = node->Next) {
        GraphOrig *orig = reinterpret_cast<GraphRecord *>(node->Record)->Orig;
        if (orig != nullptr && visit(orig) != 0) result = -1;
    }
    return result;
}

// Clearing the flag makes a second call on a shared orig do nothing. The record and its pieces
// stay, so RecreateAllGraphTextures can make the textures again from them.
void ReleaseTextures(GraphOrig *orig) {
    if (orig->TexturesLive) Backend().ReleaseOrigTextures(orig);
    orig->TexturesLive = 0;
}

} // namespace

int ReleaseAllGraphTextures() {
    return VisitAllOrigs([](GraphOrig *orig) {
        ReleaseTextures(orig);
        return 0;
    });
}

int RecreateAllGraphTextures() {
    return VisitAllOrigs([](GraphOrig *orig) {
        // Skips origs already done through another graph, those with software images, and user
        // textures, which the back end did not create here.
        if (orig->TexturesLive || orig->SoftImage != nullptr || orig->UserTexture) return 0;
        // A failed orig keeps its flag at 0, so a later call tries it again. Only the textures are
        // made; no pixels are copied into them here.
        if (Backend().CreateOrigTextures(orig, OnMainThread) != 0) return -1;
        orig->TexturesLive = 1;
        return 0;
    });
}

int MoveAllGraphsToSoftware() {
    return VisitAllOrigs([](GraphOrig *orig) {
        if (orig->SoftImage != nullptr) return 0;
        // The textures go while TextureNum still counts the pieces, and before SoftImage is set,
        // because FreeOrig does not look at the textures once a software image exists.
        ReleaseTextures(orig);
        // Made as the software path makes its origs: an image of the whole orig and no pieces.
        orig->FormatDesc.IsTexture = 0;
        orig->FormatDesc.SystemMemory = 1;
        // With no pieces, BuildTextureDrawInfo returns early. The pieces' memory stays in the
        // orig's block until the orig is freed.
        orig->TextureNum = 0;
        // Uses the depth and alpha already in FormatDesc and replaces FormatIndex with a software
        // one. The old texture contents are not carried over.
        return CreateSoftImage(orig);
    });
}

} // namespace Morva
