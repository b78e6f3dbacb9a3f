// Direct3D 11 shaders: the built-in shader block (text-packed, LZ-packed byte code of every shader
// of main/mvshaderset.h, made at build time from main/windows/shaders) unpacked at first use, and
// the shader objects made from it.
#include "mvgraphicsd3d11state.h"

#include "../mvarchiveformat.h"

// Turns the packed text into one heap block, a table of pointers and sizes into that block, and
// the device's shader objects, all kept in the shared D3D11 state. Creation unpacks first, then
// makes the shaders group by group from the table. A missing table entry is no error: its shader
// pointer is left alone. Release undoes both stages, after which the unpacking can run again.
extern const char MorvaShaderCode[];

namespace Morva {

namespace {

// Object i of a group comes from block entry first + i. The first failure ends the loop with -1
// and leaves the objects already made in place for BackendD3D11_ReleaseShaders. T and Create are
// deduced, so vertex and pixel shaders share this loop.
template <typename T, typename Create>
int CreateGroup(T **objects, int count, int first, Create create, const wchar_t *message) {
    for (int i = 0; i < count; i++) {
        const int entry = first + i;
        if (D3D11.ShaderBytes[entry] == nullptr) continue;   // absent from the block
        if (FAILED(create(D3D11.ShaderBytes[entry], static_cast<size_t>(D3D11.ShaderSizes[entry]), &objects[i], 0))) {
            LogFormat(L"失敗");
            // The number logged is the index within the group, not the block entry.
            LogFormat(message, i);
            return -1;
        }
    }
    return 0;
}

} // namespace

int BackendD3D11_UnpackShaderCode() {
    // ShaderCode doubles as the "already unpacked" mark, so repeated calls cost nothing.
    if (D3D11.ShaderCode != nullptr) return 0;
    // Both decoders are called twice: without a destination to learn the size, then into a buffer
    // of that size.
    const int64_t packedSize = DecodeTextPackedImage(MorvaShaderCode, nullptr);
    if (packedSize <= 0) return -1;
    uint8_t *packed = static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(packedSize)));
    if (packed == nullptr) return -1;
    int64_t size = -1;
    // If the second pass yields another length, size stays -1, no block is allocated and the next
    // test fails.
    if (DecodeTextPackedImage(MorvaShaderCode, packed) == packedSize) size = LzDecode(packed, static_cast<size_t>(packedSize), nullptr, 0);
    uint8_t *block = size > 0 ? static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(size))) : nullptr;
    if (block == nullptr || LzDecode(packed, static_cast<size_t>(packedSize), block, static_cast<size_t>(size)) != size) {
        MV_FREE(packed);
        MV_FREE(block);
        return -1;
    }
    MV_FREE(packed);
    // A header of 16-bit sizes, then the byte codes back to back.
    int64_t at = 2 * ShaderCodeEntryCount;
    if (size < at) {
        MV_FREE(block);
        return -1;
    }
    for (int i = 0; i < ShaderCodeEntryCount; i++) {
        // Sizes are stored low byte first: bytes 0x34, 0x12 give 0x1234, or 4660 bytes.
        const int entrySize = block[2 * i] | block[2 * i + 1] << 8;
        if (at + entrySize > size) {
            MV_FREE(block);
            return -1;
        }
        // The table points into the block instead of copying, so the block must outlive it. Size 0
        // becomes null, the mark for an absent shader.
        D3D11.ShaderBytes[i] = entrySize > 0 ? block + at : nullptr;
        D3D11.ShaderSizes[i] = entrySize;
        at += entrySize;
    }
    // Set only after the whole header has been walked, so a failed unpacking is tried again by the
    // next call.
    D3D11.ShaderCode = block;
    return 0;
}

int BackendD3D11_CreateShaders() {
    LogText(L"シェーダーコード関係の初期化.... ");
    if (BackendD3D11_UnpackShaderCode() != 0) {
        LogFormat(L"失敗");
        LogFormat(L"シェーダーコードの展開に失敗しました");
        return -1;
    }
    // The || chain stops at the first group that fails, and later groups are not attempted.
    if (CreateGroup(D3D11.StandardVertexShaders, ShaderStandardVertexCount, ShaderFirstStandardVertex,
                    BackendD3D11_CreateVertexShader, L"標準描画用頂点シェーダー %d 番の作成に失敗しました") != 0 ||
        CreateGroup(D3D11.UntexturedPixelShaders, ShaderUntexturedPixelCount, ShaderFirstUntexturedPixel,
                    BackendD3D11_CreatePixelShader, L"テクスチャなし描画用ピクセルシェーダー %d 番の作成に失敗しました") != 0 ||
        CreateGroup(D3D11.TexturedPixelShaders, ShaderTexturedPixelCount, ShaderFirstTexturedPixel,
                    BackendD3D11_CreatePixelShader, L"テクスチャあり描画用ピクセルシェーダー %d 番の作成に失敗しました") != 0 ||
        CreateGroup(D3D11.MaskPixelShaders, ShaderMaskCount, ShaderFirstMask, BackendD3D11_CreatePixelShader,
                    L"マスク処理用ピクセルシェーダー %d 番の作成に失敗しました") != 0 ||
        CreateGroup(&D3D11.BlitVertexShader, 1, ShaderFirstBlitVertex, BackendD3D11_CreateVertexShader,
                    L"単純転送用頂点シェーダー %d 番の作成に失敗しました") != 0 ||
        CreateGroup(&D3D11.Blit8VertexShader, 1, ShaderFirstBlitVertex + 1, BackendD3D11_CreateVertexShader,
                    L"テクスチャ座標8個の単純転送用頂点シェーダー %d 番の作成に失敗しました") != 0 ||
        CreateGroup(&D3D11.BlitPixelShader, 1, ShaderFirstBlitPixel, BackendD3D11_CreatePixelShader,
                    L"単純転送用ピクセルシェーダー %d 番の作成に失敗しました") != 0)
        return -1;
    // Several textures per batch only spare draws: without the whole family each texture has its batch.
    D3D11.SeveralTexturesShaders = 1;
    // One null pointer in the family is enough to clear the flag.
    for (int i = 0; i < ShaderTexturedFamilySize; i++)
        if (D3D11.TexturedPixelShaders[ShaderFamilySeveral * ShaderTexturedFamilySize + i] == nullptr)
            D3D11.SeveralTexturesShaders = 0;
    // Rectangles drawn as instances only speed drawing up: without the shader they are drawn as vertices.
    if (D3D11.ShaderBytes[ShaderFirstQuadVertex] != nullptr &&
        FAILED(BackendD3D11_CreateVertexShader(D3D11.ShaderBytes[ShaderFirstQuadVertex],
                                        static_cast<size_t>(D3D11.ShaderSizes[ShaderFirstQuadVertex]), &D3D11.QuadVertexShader, 0)))
        D3D11.QuadVertexShader = nullptr;
    LogFormat(L"成功");
    return 0;
}

// Also works after a partly failed creation, since ReleaseCounted skips null pointers.
void BackendD3D11_ReleaseShaders() {
    MV_FREE(D3D11.ShaderCode);
    D3D11.ShaderCode = nullptr;
    // These pointers led into the block just freed.
    memset(D3D11.ShaderBytes, 0, sizeof(D3D11.ShaderBytes));
    memset(D3D11.ShaderSizes, 0, sizeof(D3D11.ShaderSizes));
    // Iterating by reference lets ReleaseCounted null the array slot itself; a copy would leave a
    // stale pointer behind.
    for (ID3D11VertexShader *&shader : D3D11.StandardVertexShaders) ReleaseCounted(shader);
    for (ID3D11PixelShader *&shader : D3D11.UntexturedPixelShaders) ReleaseCounted(shader);
    for (ID3D11PixelShader *&shader : D3D11.TexturedPixelShaders) ReleaseCounted(shader);
    for (ID3D11PixelShader *&shader : D3D11.MaskPixelShaders) ReleaseCounted(shader);
    ReleaseCounted(D3D11.BlitVertexShader);
    ReleaseCounted(D3D11.Blit8VertexShader);
    ReleaseCounted(D3D11.BlitPixelShader);
    ReleaseCounted(D3D11.QuadVertexShader);
    D3D11.SeveralTexturesShaders = 0;
}

} // namespace Morva
