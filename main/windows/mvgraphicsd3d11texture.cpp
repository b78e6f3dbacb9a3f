// Direct3D 11 textures of graphs: one texture per piece of an orig (with the multisample
// texture, render-target views and depth views of render targets), the upload of images with the
// lower mip levels made by halving in software, and their release.
#include "mvgraphicsd3d11state.h"

namespace Morva {

namespace {

int FaceCount(const GraphOrig *orig) { return orig->FormatDesc.CubeMap ? 6 : 1; }
// A count of zero or less becomes 1. In a D3D11 texture description a MipLevels of 0 asks for the
// full chain down to 1x1, and the subresource and view indices worked out from this number would
// no longer match the texture.
int MipCount(const GraphOrig *orig) { return orig->MipLevels > 0 ? orig->MipLevels : 1; }

// Takes records that are only partly built: CreatePiece zeroes the record before it creates
// anything, so whatever was not reached is still null. Views go before the textures they were made
// on.
void ReleaseRecord(D3D11TextureRecord *record) {
    if (record->RenderTargetViews != nullptr) {
        for (int i = 0; i < record->RenderTargetViewCount; i++) ReleaseCounted(record->RenderTargetViews[i]);
        MV_FREE(record->RenderTargetViews);
    }
    if (record->DepthStencilViews != nullptr) {
        for (int i = 0; i < record->DepthStencilViewCount; i++) ReleaseCounted(record->DepthStencilViews[i]);
        MV_FREE(record->DepthStencilViews);
    }
    ReleaseCounted(record->DepthTexture);
    ReleaseCounted(record->ShaderResourceView);
    ReleaseCounted(record->MultiSampleTexture);
    ReleaseCounted(record->Texture);
    // Clears the freed array pointers and the counts too, so a second release finds nothing to
    // free, and BackendD3D11_TransferImage sees a null Texture and refuses the piece.
    memset(record, 0, sizeof(*record));
}

// Render-target views of one mip level and face each, on the texture drawn into.
int CreateTargetViews(const GraphOrig *orig, D3D11TextureRecord *record, int async) {
    // A failure returns -1 and leaves the views made so far in the record;
    // BackendD3D11_CreateOrigTextures releases them through ReleaseRecord.
    const int faces = FaceCount(orig), mips = MipCount(orig);
    const int count = faces * mips;
    // The zeroed allocation matters: if a view fails halfway, the slots after it must read as null
    // when ReleaseRecord walks the whole array.
    record->RenderTargetViews = static_cast<ID3D11RenderTargetView **>(MV_CALLOC(sizeof(void *) * count));
    if (record->RenderTargetViews == nullptr) {
        LogErrorFormat(GraphErrorMemory, L"テクスチャ用レンダーターゲットビューのアドレスを保存するためのメモリの確保に失敗しました");
        return -1;
    }
    record->RenderTargetViewCount = count;
    // With multisampling, drawing goes to the multisample texture, while the shader resource view
    // made in CreatePiece stays on the single-sample Texture.
    ID3D11Texture2D *target = record->MultiSampleTexture != nullptr ? record->MultiSampleTexture : record->Texture;
    for (int face = 0; face < faces; face++) {
        for (int mip = 0; mip < mips; mip++) {
            D3D11_RENDER_TARGET_VIEW_DESC desc = {};
            desc.Format = record->Format;
            // A cube map is an array of six slices in D3D11, so a single face is picked as an
            // array view one slice long. Cube maps never reach the multisample branch, because
            // BackendD3D11_CreateOrigTextures leaves them at one sample.
            if (orig->FormatDesc.CubeMap) {
                desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
                desc.Texture2DArray.MipSlice = static_cast<UINT>(mip);
                desc.Texture2DArray.FirstArraySlice = static_cast<UINT>(face);
                desc.Texture2DArray.ArraySize = 1;
            } else if (record->MultiSampleTexture != nullptr) {
                desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
            } else {
                desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
                desc.Texture2D.MipSlice = static_cast<UINT>(mip);
            }
            // Views are stored face by face, with the mip levels of a face side by side. With 4
            // levels, face 2 at level 1 is at 2 * 4 + 1 = 9.
            if (FAILED(BackendD3D11_CreateRenderTargetView(target, &desc, &record->RenderTargetViews[face * mips + mip], async))) {
                LogErrorFormat(GraphErrorTexture, L"テクスチャ用レンダーターゲットビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
                          static_cast<int>(record->Format), orig->Width, orig->Height);
                return -1;
            }
        }
    }
    return 0;
}

// Makes one depth texture, of a single level and slice, with one view for the piece. Its size and
// sampling follow the colour target, since D3D11 wants colour and depth views that are bound
// together to agree in both.
int CreateDepth(const GraphOrig *orig, const OrigTexture *piece, D3D11TextureRecord *record, int async) {
    // The same index picks the texture format and the view format below, so it is brought into 0
    // to 2 once; any other value falls back to 0.
    const int kind = orig->ZBufferKind >= 0 && orig->ZBufferKind <= 2 ? orig->ZBufferKind : 0;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = static_cast<UINT>(piece->TexWidth);
    desc.Height = static_cast<UINT>(piece->TexHeight);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = D3D11.Formats.DepthTexture[kind];
    desc.SampleDesc.Count = static_cast<UINT>(record->SampleCount);
    desc.SampleDesc.Quality = static_cast<UINT>(record->SampleQuality);
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_DEPTH_STENCIL;
    if (FAILED(BackendD3D11_CreateTexture2D(&desc, nullptr, &record->DepthTexture, async))) {
        LogErrorFormat(GraphErrorTexture, L"書き込み専用マルチサンプル深度テクスチャの作成に失敗しました");
        return -1;
    }
    record->DepthStencilViews = static_cast<ID3D11DepthStencilView **>(MV_CALLOC(sizeof(void *)));
    if (record->DepthStencilViews == nullptr) {
        LogErrorFormat(GraphErrorMemory, L"深度バッファ用深度ステンシルビューのアドレスを保存するためのメモリの確保に失敗しました");
        return -1;
    }
    record->DepthStencilViewCount = 1;
    D3D11_DEPTH_STENCIL_VIEW_DESC view = {};
    view.Format = D3D11.Formats.DepthView[kind];
    // The view dimension has to agree with the sample count the texture was created with,
    // otherwise D3D11 rejects the view.
    view.ViewDimension = record->SampleCount > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
    if (FAILED(BackendD3D11_CreateDepthStencilView(record->DepthTexture, &view, &record->DepthStencilViews[0], async))) {
        LogErrorFormat(GraphErrorTexture, L"深度バッファ用深度ステンシルビューの作成に失敗しました");
        return -1;
    }
    return 0;
}

// Builds everything for one piece in order of dependence: textures first, then the target views
// and depth, then the shader resource view. It does not clean up after a failure; the caller
// releases the partly filled record.
int CreatePiece(const GraphOrig *orig, OrigTexture *piece, DXGI_FORMAT format, UINT samples, UINT quality, int async) {
    D3D11TextureRecord *record = BackendD3D11_TextureRecordOf(piece);
    // Overwrites the pointers without releasing them, so a record that still owns objects has to
    // go through ReleaseRecord before it gets here.
    memset(record, 0, sizeof(*record));
    record->Format = format;
    record->SampleCount = static_cast<int>(samples);
    record->SampleQuality = static_cast<int>(quality);
    const bool target = orig->FormatDesc.DrawValid != 0;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = static_cast<UINT>(piece->TexWidth);
    desc.Height = static_cast<UINT>(piece->TexHeight);
    desc.MipLevels = static_cast<UINT>(MipCount(orig));
    desc.ArraySize = static_cast<UINT>(FaceCount(orig));
    desc.Format = format;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (target ? D3D11_BIND_RENDER_TARGET : 0);
    // D3D11 allows the TEXTURECUBE shader view made further down only on a texture created with
    // this flag.
    desc.MiscFlags = orig->FormatDesc.CubeMap ? D3D11_RESOURCE_MISC_TEXTURECUBE : 0;
    if (samples > 1) {
        desc.SampleDesc.Count = samples;
        desc.SampleDesc.Quality = quality;
        if (FAILED(BackendD3D11_CreateTexture2D(&desc, nullptr, &record->MultiSampleTexture, async))) {
            LogErrorFormat(GraphErrorTexture, L"マルチサンプルテクスチャの作成に失敗しました");
            return -1;
        }
    }
    // The description is shared with the multisample texture above, so the sampling is set back to
    // 1. Otherwise this texture would be multisampled as well and could not take the TEXTURE2D
    // shader view.
    desc.SampleDesc.Count = 1;
    desc.SampleDesc.Quality = 0;
    if (FAILED(BackendD3D11_CreateTexture2D(&desc, nullptr, &record->Texture, async))) {
        LogErrorFormat(GraphErrorTexture, L"テクスチャの作成に失敗しました");
        return -1;
    }
    if (target && CreateTargetViews(orig, record, async) != 0) return -1;
    if (target && orig->ZBuffer && CreateDepth(orig, piece, record, async) != 0) return -1;
    D3D11_SHADER_RESOURCE_VIEW_DESC view = {};
    view.Format = format;
    if (orig->FormatDesc.CubeMap) {
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
        view.TextureCube.MipLevels = desc.MipLevels;
    } else {
        view.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
        view.Texture2D.MipLevels = desc.MipLevels;
    }
    if (FAILED(BackendD3D11_CreateShaderResourceView(record->Texture, &view, &record->ShaderResourceView, async))) {
        LogErrorFormat(GraphErrorTexture, L"テクスチャ用シェーダーリソースビューの作成に失敗しました  Format:%d  SizeX:%d  SizeY:%d ",
                  static_cast<int>(format), piece->TexWidth, piece->TexHeight);
        return -1;
    }
    return 0;
}

// Halves width x height texels of any layout: HalveImage averages 16- and 32-bit mask layouts,
// the others keep the top-left texel of each square. An odd side drops its last texel.
void HalveTexels(const ColorFormat *layout, uint8_t *dest, int destPitch, const uint8_t *source, int sourcePitch,
                 int width, int height) {
    // Sides are cut to even so that each result texel has a full pair to average: 5 becomes 4. A
    // side of 1 is kept, because 1 & ~1 would give 0 and leave no texels.
    const int evenWidth = width == 1 ? 1 : width & ~1, evenHeight = height == 1 ? 1 : height & ~1;
    if (HalveImage(layout, dest, destPitch, source, sourcePitch, evenWidth, evenHeight) == 0) return;
    const int bytes = layout->BytesPerPixel;
    // A side of 1 stays 1 and is stepped by 1. For 5 x 1 texels the result is 2 x 1, taken from
    // source columns 0 and 2.
    const int w = width > 1 ? width / 2 : 1, h = height > 1 ? height / 2 : 1;
    const int stepX = width > 1 ? 2 : 1, stepY = height > 1 ? 2 : 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            memcpy(dest + y * destPitch + x * bytes, source + y * stepY * sourcePitch + x * stepX * bytes, size_t(bytes));
}

// Copies block-compressed data (rectangle in whole 4x4 blocks) into the first mip levels the image has.
int TransferBlocks(GraphOrig *orig, D3D11TextureRecord *record, int destX, int destY, const BaseImage *image, int x,
                   int y, int width, int height, int async) {
    // Used here as the size of one 4x4 block, not of a texel; the pitch and the start offset both
    // count in blocks.
    const int blockBytes = BackendD3D11_FormatBytesPerPixel(record->Format);
    const int mips = MipCount(orig);
    const int imageMips = image->MipLevels > 1 ? image->MipLevels : 1;
    const int faces = FaceCount(orig);
    const int64_t faceSize = GetBaseImageFaceSize(image);
    for (int face = 0; face < faces; face++) {
        // An image without six faces gives an offset of 0, so all faces of a cube map receive the
        // same pixels.
        const uint8_t *level = static_cast<const uint8_t *>(image->Pixels) + face * (image->CubeFaces == 6 ? faceSize : 0);
        int levelWidth = image->Width, levelHeight = image->Height;
        // Nothing is halved for block data: the loop ends at the smaller of the two level counts,
        // and texture levels the image does not have are not written.
        for (int mip = 0; mip < mips && mip < imageMips; mip++) {
            // Block data is packed, a row of blocks after another on every level (the Pitch of a
            // block-compressed image is 0).
            const int pitch = (levelWidth + 3) / 4 * blockBytes;
            // D3D11 accepts boxes in block-compressed textures only on block edges, so the start
            // is rounded down and the end up. With x = 4 and width = 12, level 1 covers texels 2
            // to 8, which becomes 0 to 8.
            const int left = (x >> mip) & ~3, top = (y >> mip) & ~3;
            const int right = (((x + width) >> mip) + 3) & ~3, bottom = (((y + height) >> mip) + 3) & ~3;
            const int blocksRight = right > ((levelWidth + 3) & ~3) ? (levelWidth + 3) & ~3 : right;
            const int blocksBottom = bottom > ((levelHeight + 3) & ~3) ? (levelHeight + 3) & ~3 : bottom;
            if (blocksRight > left && blocksBottom > top) {
                const int dx = (destX >> mip) & ~3, dy = (destY >> mip) & ~3;
                const D3D11_BOX box = {static_cast<UINT>(dx), static_cast<UINT>(dy), 0,
                                       static_cast<UINT>(dx + blocksRight - left), static_cast<UINT>(dy + blocksBottom - top), 1};
                // Texel positions are turned into block positions: left = 8 and top = 4 is one row
                // of blocks down and two blocks in, so pitch + 2 * blockBytes.
                const uint8_t *start = level + (top / 4) * pitch + (left / 4) * blockBytes;
                BackendD3D11_UpdateSubresource(record->Texture, D3D11CalcSubresource(UINT(mip), UINT(face), UINT(mips)), &box,
                                        start, static_cast<UINT>(pitch), 0, async);
            }
            // Moves on by the full size of the level even when no upload took place, so the next
            // pass starts at the right data.
            level += GetBaseImageLevelSize(image, mip);
            levelWidth = levelWidth > 1 ? levelWidth / 2 : 1;
            levelHeight = levelHeight > 1 ? levelHeight / 2 : 1;
        }
    }
    return 0;
}

} // namespace

size_t BackendD3D11_TextureRecordSize() { return sizeof(D3D11TextureRecord); }

// Settles the format and sample count once for the orig, then builds the pieces with them. It is
// all or nothing: one failed piece releases those already made. A null orig or one with
// UserTexture set returns 0 with nothing created.
int BackendD3D11_CreateOrigTextures(GraphOrig *orig, int async) {
    if (orig == nullptr || orig->UserTexture) return 0;
    if (D3D11.Device == nullptr) return -1;
    const DXGI_FORMAT format = orig->FormatIndex >= 0 && orig->FormatIndex < TextureFormatCount
                                   ? D3D11.Formats.Texture[orig->FormatIndex]
                                   : DXGI_FORMAT_UNKNOWN;
    if (format == DXGI_FORMAT_UNKNOWN) {
        LogErrorFormat(GraphErrorTexture, L"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした");
        return -1;
    }
    // One sample and quality 0 stay in force for textures that are not drawn to, for cube maps and
    // for requested counts below 2.
    UINT samples = 1, quality = 0;
    const TextureFormatDesc &desc = orig->FormatDesc;
    if (desc.DrawValid && desc.MultiSampleCount >= 2 && !desc.CubeMap) {
        // The lambda writes samples and quality by reference and the loop below reads them at
        // once, so RunOnMainThread has to complete the call before it returns.
        auto check = [&]() {
            BackendD3D11_SupportedSamples(format, desc.MultiSampleCount, desc.MultiSampleQuality, &samples, &quality);
            return 0;
        };
        RunOnMainThread(async, check);
    }
    for (int i = 0; i < orig->TextureNum; i++) {
        if (CreatePiece(orig, &orig->Pieces[i], format, samples, quality, async) != 0) {
            auto release = [&]() {
                // The range includes i itself, because the piece that failed may already hold
                // textures or views.
                for (int j = 0; j <= i; j++) ReleaseRecord(BackendD3D11_TextureRecordOf(&orig->Pieces[j]));
                return 0;
            };
            RunOnMainThread(async, release);
            return -1;
        }
    }
    return 0;
}

void BackendD3D11_ReleaseOrigTextures(GraphOrig *orig) {
    // Mirrors BackendD3D11_CreateOrigTextures, which makes nothing for an orig with UserTexture
    // set.
    if (orig == nullptr || orig->UserTexture) return;
    for (int i = 0; i < orig->TextureNum; i++) {
        OrigTexture *piece = &orig->Pieces[i];
        // These calls come before ReleaseRecord, while the record still has its pointers. The
        // record is released whether or not D3D11.Active is set.
        if (D3D11.Active) {
            BackendD3D11_ForgetTexture(piece);
            BackendD3D11_ForgetRenderTarget(orig);
        }
        ReleaseRecord(BackendD3D11_TextureRecordOf(piece));
    }
}

// Copies the rectangle x, y, width, height of the image to destX, destY in level 0 of the piece,
// and updates the lower levels to match. Block-compressed textures take the data as it is through
// TransferBlocks; others are converted to the layout of the texture and halved here. Returns 0, or
// -1 on failure.
int BackendD3D11_TransferImage(GraphOrig *orig, OrigTexture *piece, int destX, int destY, const BaseImage *image,
                               const BaseImage *alphaImage, int x, int y, int width, int height, int useTransColor,
                               uint32_t transColor, int async) {
    if (orig == nullptr || piece == nullptr || image == nullptr || image->Pixels == nullptr || width <= 0 || height <= 0)
        return -1;
    D3D11TextureRecord *record = BackendD3D11_TextureRecordOf(piece);
    if (record->Texture == nullptr) return -1;
    // A rectangle that reaches outside is refused, not clipped: with TexWidth 256, destX 200 and
    // width 64 end at 264 and give -1.
    if (destX < 0 || destY < 0 || destX + width > piece->TexWidth || destY + height > piece->TexHeight || x < 0 ||
        y < 0 || x + width > image->Width || y + height > image->Height)
        return -1;
    if (BackendD3D11_IsBlockCompressedFormat(record->Format)) {
        if (image->Format.Kind == 0) {
            LogErrorFormat(GraphErrorTexture, L"DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません");
            return -1;
        }
        // The alpha image and the transparent colour have no effect on this path.
        return TransferBlocks(orig, record, destX, destY, image, x, y, width, height, async);
    }
    const ColorFormat *layout = BackendD3D11_UploadColorFormat(record->Format);
    if (layout == nullptr) return -1;
    // A block-compressed image going into a plain texture is decoded first.
    BaseImage decoded;
    const BaseImage *source = image;
    if (image->Format.Kind != 0) {
        // The decoding works on a copy of the structure, so the caller's image keeps describing
        // its own pixels. From here on source tells the two cases apart, and only decoded is
        // released at the end.
        decoded = *image;
        if (DecodeBlockBaseImage(&decoded, 0) != 0) return -1;
        source = &decoded;
    }
    const int bytes = layout->BytesPerPixel;
    // Rows are padded to a multiple of 4 bytes: 5 texels of 2 bytes take 10 bytes and get a pitch
    // of 12.
    const int pitch = (width * bytes + 3) & ~3;
    const int halfPitch = ((width > 1 ? width / 2 : 1) * bytes + 3) & ~3;
    const size_t levelBytes = static_cast<size_t>(pitch) * height;
    // Room for level 0 followed by level 1. For 5 x 4 texels of 2 bytes that is 12 * 4 = 48 bytes
    // plus 4 * 2 = 8, so 56 in all; level 2 goes back into the first area.
    uint8_t *buffer = static_cast<uint8_t *>(MV_ALLOC(levelBytes + static_cast<size_t>(halfPitch) * (height > 1 ? height / 2 : 1)));
    if (buffer == nullptr) {
        LogErrorFormat(GraphErrorMemory, L"テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました");
        if (source == &decoded) ReleaseBaseImage(&decoded);
        return -1;
    }
    const int faces = FaceCount(orig), mips = MipCount(orig);
    // A face size of 0 makes each pass of the loop read the same pixels when the source has no six
    // faces; the alpha image is handled alike, on its own.
    const int64_t faceSize = source->CubeFaces == 6 ? GetBaseImageFaceSize(source) : 0;
    const int64_t alphaFaceSize = alphaImage != nullptr && alphaImage->CubeFaces == 6 ? GetBaseImageFaceSize(alphaImage) : 0;
    int result = 0;
    for (int face = 0; face < faces && result == 0; face++) {
        const PixelRect rect = {x, y, x + width, y + height};
        const uint8_t *pixels = static_cast<const uint8_t *>(source->Pixels) + face * faceSize;
        const uint8_t *alpha = alphaImage != nullptr && alphaImage->Pixels != nullptr
                                   ? static_cast<const uint8_t *>(alphaImage->Pixels) + face * alphaFaceSize
                                   : nullptr;
        // A negative result ends the loop, but the code still runs on to the frees below. Faces
        // uploaded before that keep their new content.
        if (ConvertPixels(buffer, pitch, layout, pixels, static_cast<int32_t>(source->Pitch), &source->Format, alpha,
                          alpha != nullptr ? static_cast<int32_t>(alphaImage->Pitch) : 0,
                          alpha != nullptr ? &alphaImage->Format : nullptr, rect, useTransColor, transColor, 0, 0, 0, 0,
                          0) < 0) {
            result = -1;
            break;
        }
        // Level 0, then each lower level halved from the one above, alternating the two halves
        // of the buffer.
        uint8_t *level = buffer, *spare = buffer + levelBytes;
        int levelPitch = pitch, levelWidth = width, levelHeight = height, levelX = destX, levelY = destY;
        for (int mip = 0; mip < mips; mip++) {
            // Right and bottom of a D3D11 box are exclusive, so position plus size is the correct
            // end.
            const D3D11_BOX box = {static_cast<UINT>(levelX), static_cast<UINT>(levelY), 0,
                                   static_cast<UINT>(levelX + levelWidth), static_cast<UINT>(levelY + levelHeight), 1};
            // The subresource number is mip + face * mips, so face 2, level 3 of 5 levels is 13.
            // The memory behind level is overwritten in later passes and freed at the end, so the
            // call must be done with it on return, also when async is set.
            BackendD3D11_UpdateSubresource(record->Texture, D3D11CalcSubresource(UINT(mip), UINT(face), UINT(mips)), &box, level,
                                    static_cast<UINT>(levelPitch), 0, async);
            // Leaves before halving, since no level would take the result.
            if (mip + 1 == mips) break;
            const int nextWidth = levelWidth > 1 ? levelWidth / 2 : 1, nextHeight = levelHeight > 1 ? levelHeight / 2 : 1;
            const int nextPitch = (nextWidth * bytes + 3) & ~3;
            HalveTexels(layout, spare, nextPitch, level, levelPitch, levelWidth, levelHeight);
            // Each level is smaller than the one two above it: the areas take turns.
            uint8_t *done = level;
            level = spare;
            spare = done;
            levelPitch = nextPitch;
            levelWidth = nextWidth;
            levelHeight = nextHeight;
            // The target position shrinks along with the size. With destX 10 and width 6, level 0
            // covers columns 10 to 16, level 1 covers 5 to 8 and level 2 covers 2 to 3.
            levelX /= 2;
            levelY /= 2;
        }
    }
    MV_FREE(buffer);
    if (source == &decoded) ReleaseBaseImage(&decoded);
    return result;
}

} // namespace Morva
