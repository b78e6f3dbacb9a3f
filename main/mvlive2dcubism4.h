// Live2D model support: the "Live2DModel" handle type, the binding of the vendor's Core library
// and the built-in shader archives. The library has no operation that loads or draws a model yet:
// the Core functions are bound but not called.
#ifndef MVLIVE2DCUBISM4_H
#define MVLIVE2DCUBISM4_H

#include "mvarchive.h"
#include "mvhandle.h"

namespace Morva {

class M_CubismUserModel;

struct Live2DModelRecord {
    HandleRecord Head;
    int OffsetX;
    int OffsetY;
    float ScaleX;
    float ScaleY;
    int Flags;
    M_CubismUserModel *ModelObject;   // owned: destroyed with the handle
};

// The Core functions, in binding order: X(plain name, bytes of arguments on 32-bit Windows),
// which gives the decorated name "_name@bytes".
#define MV_CORE_FUNCTION_LIST(X) \
    X(csmGetVersion, 0) X(csmGetLatestMocVersion, 0) X(csmGetMocVersion, 8) X(csmGetLogFunction, 0) \
    X(csmSetLogFunction, 4) X(csmReviveMocInPlace, 8) X(csmGetSizeofModel, 4) X(csmInitializeModelInPlace, 12) \
    X(csmUpdateModel, 4) X(csmReadCanvasInfo, 16) X(csmGetParameterCount, 4) X(csmGetParameterIds, 4) \
    X(csmGetParameterMinimumValues, 4) X(csmGetParameterMaximumValues, 4) X(csmGetParameterDefaultValues, 4) \
    X(csmGetParameterValues, 4) X(csmGetPartCount, 4) X(csmGetPartIds, 4) X(csmGetPartOpacities, 4) \
    X(csmGetPartParentPartIndices, 4) X(csmGetDrawableCount, 4) X(csmGetDrawableIds, 4) \
    X(csmGetDrawableConstantFlags, 4) X(csmGetDrawableDynamicFlags, 4) X(csmGetDrawableTextureIndices, 4) \
    X(csmGetDrawableDrawOrders, 4) X(csmGetDrawableRenderOrders, 4) X(csmGetDrawableOpacities, 4) \
    X(csmGetDrawableMaskCounts, 4) X(csmGetDrawableMasks, 4) X(csmGetDrawableVertexCounts, 4) \
    X(csmGetDrawableVertexPositions, 4) X(csmGetDrawableVertexUvs, 4) X(csmGetDrawableIndexCounts, 4) \
    X(csmGetDrawableIndices, 4) X(csmResetDrawableDynamicFlags, 4)

constexpr int CoreFunctionCount = 36;

// Addresses in the order of the list; empty where the library lacks the name.
struct CoreFunctionSet {
    void *Address[CoreFunctionCount];
};

struct Live2DState {
    int Started;                   // 1 after a complete start-up
    void *CoreLibrary;             // the loaded "Live2DCubismCore.dll", or null
    CoreFunctionSet Plain;         // looked up by the plain names
    CoreFunctionSet Decorated;     // looked up by the decorated names when the plain ones are missing
    Archive ShaderArchive;         // the built-in shader archive of the active graphics interface
    uint8_t *ShaderImage;          // its unpacked image, which the archive reads from
    int ShaderArchiveOpen;
};

extern Live2DState Live2D;

// Start-up (the handle type, the framework, the Core library and the shader archive; once per
// process run, and again after a start that found no Core) and end.
int StartLive2D();
int EndLive2D();

extern const char *const CoreFunctionPlainNames[CoreFunctionCount];
extern const char *const CoreFunctionDecoratedNames[CoreFunctionCount];

// Loads the Core library and looks its functions up; 0 when it is (or already was) loaded.
int BindCoreLibrary();
void UnbindCoreLibrary();

// The built-in shader archives, as text-packed LZ images (main/mvlive2dshaders.cpp).
extern const char Live2DShaderArchiveD3D11[];
extern const char Live2DShaderArchiveD3D9[];
// Unpacks a text-packed archive image into a buffer of its own and opens it; -1 (with nothing
// left allocated) when the text, the packing or the archive is damaged.
int OpenLive2DShaderArchive(const char *packedText);
void CloseLive2DShaderArchive();

} // namespace Morva

#endif
