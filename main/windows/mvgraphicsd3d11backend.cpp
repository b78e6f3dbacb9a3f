// The Direct3D 11 back end's table: what the platform-free graphics code reaches of it
// (main/mvgraphbackend.h). The operations live with their areas in the mvgraphicsd3d11* sources.
#include "mvgraphicsd3d11.h"

namespace Morva {

void BackendD3D11_TakeCaps(GraphDeviceCaps *caps) {
    const D3D11Limits &limits = D3D11DeviceLimits;
    *caps = GraphDeviceCaps{};
    caps->MaxTextureSize = limits.MaxTextureSize;
    caps->PowerOfTwoRequired = limits.PowerOfTwoRequired;
    caps->NonPowerOfTwoConditional = limits.NonPowerOfTwoConditional;
    caps->SquareOnly = limits.SquareOnly;
    caps->PaletteTextures = 0;
    caps->MaxTextureWidth = limits.MaxTextureWidth;
    caps->MaxTextureHeight = limits.MaxTextureHeight;
    caps->VertexColorBgra = limits.FeatureLevel10;   // the standard input layouts take B8G8R8A8 from 10_0 on
}

const GraphicsBackendOps BackendD3D11Ops = {
    Backend_D3D11,
    1,
    BackendD3D11_Setup,
    BackendD3D11_Terminate,
    BackendD3D11_Active,
    BackendD3D11_RecreateScreen,
    BackendD3D11_DeviceLost,
    BackendD3D11_TakeCaps,
    BackendD3D11_TextureRecordSize,
    BackendD3D11_CreateOrigTextures,
    BackendD3D11_ReleaseOrigTextures,
    BackendD3D11_TransferImage,
    BackendD3D11_BatchFlush,
    BackendD3D11_BatchReserve,
    BackendD3D11_BatchUnreserve,
    BackendD3D11_QuadInstances,
    BackendD3D11_BeginScene,
    BackendD3D11_SetTexture,
    BackendD3D11_SetBlendTexture,
    BackendD3D11_SetBlendTextureParam,
    BackendD3D11_SetBlend,
    BackendD3D11_SetAlphaTest,
    BackendD3D11_SetFilter,
    BackendD3D11_SetMaxAnisotropy,
    BackendD3D11_SetShaderSwitch,
    BackendD3D11_SetKeepDestAlpha,
    BackendD3D11_ApplyState,
    BackendD3D11_ChooseShaders,
    BackendD3D11_ForceReapply,
    BackendD3D11_LastAppliedFlags,
    BackendD3D11_SetRenderTarget,
    BackendD3D11_RenderTargetCount,
    BackendD3D11_SetViewport,
    BackendD3D11_ClearTarget,
    BackendD3D11_Present,
    BackendD3D11_ReadTarget,
    BackendD3D11_BeginScreenOverlay,
    BackendD3D11_EndScreenOverlay,
    BackendD3D11_DrawCallCount,
    BackendD3D11_ResetDrawCallCount,
};

} // namespace Morva
