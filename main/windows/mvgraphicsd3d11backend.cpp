// The Direct3D 11 back end's table: what the platform-free graphics code reaches of it
// (main/mvgraphbackend.h). The operations live with their areas in the mvgraphicsd3d11* sources.
#include "mvgraphicsd3d11.h"
#include "mvgraphicsd3d11state.h"   // D3D11.Active, read by the draws' checks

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

// Each slot is named, so that the compiler holds every operation to its place in the table.
const GraphicsBackendOps BackendD3D11Ops = {
    .Kind = Backend_D3D11,
    .Device = 1,
    .Setup = BackendD3D11_Setup,
    .Terminate = BackendD3D11_Terminate,
    .Active = BackendD3D11_Active,
    .ActiveFlag = &D3D11.Active,
    .MakeScreen = BackendD3D11_RecreateScreen,
    .DeviceLost = BackendD3D11_DeviceLost,
    .TakeCaps = BackendD3D11_TakeCaps,
    .TextureRecordSize = BackendD3D11_TextureRecordSize,
    .CreateOrigTextures = BackendD3D11_CreateOrigTextures,
    .ReleaseOrigTextures = BackendD3D11_ReleaseOrigTextures,
    .TransferImage = BackendD3D11_TransferImage,
    .BatchFlush = BackendD3D11_BatchFlush,
    .BatchReserve = BackendD3D11_BatchReserve,
    .BatchUnreserve = BackendD3D11_BatchUnreserve,
    .BatchQuadInstances = BackendD3D11_QuadInstances,
    .BeginScene = BackendD3D11_BeginScene,
    .SetTexture = BackendD3D11_SetTexture,
    .SetBlendTexture = BackendD3D11_SetBlendTexture,
    .SetBlendTextureParam = BackendD3D11_SetBlendTextureParam,
    .SetBlend = BackendD3D11_SetBlend,
    .SetAlphaTest = BackendD3D11_SetAlphaTest,
    .SetFilter = BackendD3D11_SetFilter,
    .SetMaxAnisotropy = BackendD3D11_SetMaxAnisotropy,
    .SetShaderSwitch = BackendD3D11_SetShaderSwitch,
    .SetKeepDestAlpha = BackendD3D11_SetKeepDestAlpha,
    .Apply = BackendD3D11_ApplyState,
    .ChooseShaders = BackendD3D11_ChooseShaders,
    .ForceReapply = BackendD3D11_ForceReapply,
    .LastAppliedFlags = BackendD3D11_LastAppliedFlags,
    .SetRenderTarget = BackendD3D11_SetRenderTarget,
    .RenderTargetCount = BackendD3D11_RenderTargetCount,
    .SetViewport = BackendD3D11_SetViewport,
    .ClearTarget = BackendD3D11_ClearTarget,
    .Present = BackendD3D11_Present,
    .ReadPixels = BackendD3D11_ReadPixels,
    .BeginScreenOverlay = BackendD3D11_BeginScreenOverlay,
    .EndScreenOverlay = BackendD3D11_EndScreenOverlay,
    .DrawCallCount = BackendD3D11_DrawCallCount,
    .ResetDrawCallCount = BackendD3D11_ResetDrawCallCount,
};

} // namespace Morva
