// Live2D start-up and end: the model handle type, the framework's shared values, the Core binding
// and the built-in shader archive of the active graphics interface.
#include "mvlive2dcubism4.h"
#include "mvgraph.h"
#include "../framework/mvframework.h"

namespace Morva {

Live2DState Live2D;

namespace {

int InitModelRecord(HandleRecord *record) {
    Live2DModelRecord *model = reinterpret_cast<Live2DModelRecord *>(record);
    model->OffsetX = 0;
    model->OffsetY = 0;
    model->ScaleX = 1.0f;
    model->ScaleY = 1.0f;
    model->Flags = 0;
    model->ModelObject = nullptr;
    return 0;
}

int TermModelRecord(HandleRecord *record) {
    Live2DModelRecord *model = reinterpret_cast<Live2DModelRecord *>(record);
    FrameworkDelete(model->ModelObject);
    model->ModelObject = nullptr;
    return 0;
}

const char *ShaderArchiveForBackend(int backend) {
    if (backend == Backend_D3D11) return Live2DShaderArchiveD3D11;
    if (backend == Backend_D3D9) return Live2DShaderArchiveD3D9;
    return nullptr;
}

} // namespace

int OpenLive2DShaderArchive(const char *packedText) {
    CloseLive2DShaderArchive();
    if (packedText == nullptr) return -1;
    // The stored text stays as it is: it is unpacked into a block of its own, so the constant can
    // live in read-only memory and a later start-up finds it unchanged.
    const int64_t packedBytes = DecodeTextPackedImage(packedText, nullptr);
    if (packedBytes <= 0 || static_cast<uint64_t>(packedBytes) > SIZE_MAX) return -1;
    uint8_t *packed = static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(packedBytes)));
    if (packed == nullptr) return -1;
    int result = -1;
    if (DecodeTextPackedImage(packedText, packed) == packedBytes) {
        const int64_t imageBytes = LzDecode(packed, static_cast<size_t>(packedBytes), nullptr, 0);
        if (imageBytes > 0 && static_cast<uint64_t>(imageBytes) <= SIZE_MAX) {
            Live2D.ShaderImage = static_cast<uint8_t *>(MV_ALLOC(static_cast<size_t>(imageBytes)));
            if (Live2D.ShaderImage != nullptr &&
                LzDecode(packed, static_cast<size_t>(packedBytes), Live2D.ShaderImage, static_cast<size_t>(imageBytes)) ==
                    imageBytes &&
                OpenArchiveFromMemory(&Live2D.ShaderArchive, Live2D.ShaderImage, static_cast<size_t>(imageBytes), nullptr,
                                      nullptr) == 0) {
                Live2D.ShaderArchiveOpen = 1;
                result = 0;
            }
        }
    }
    MV_FREE(packed);
    if (result < 0) CloseLive2DShaderArchive();
    return result;
}

void CloseLive2DShaderArchive() {
    if (Live2D.ShaderArchiveOpen) CloseArchive(&Live2D.ShaderArchive);
    Live2D.ShaderArchiveOpen = 0;
    memset(&Live2D.ShaderArchive, 0, sizeof(Live2D.ShaderArchive));
    if (Live2D.ShaderImage != nullptr) MV_FREE(Live2D.ShaderImage);
    Live2D.ShaderImage = nullptr;
}

// Any failure ends Live2D again; the library runs on without model support.
int StartLive2D() {
    if (Live2D.Started) return 0;
    if (RegisterHandleType(HandleType_Live2DModel, sizeof(Live2DModelRecord), 32768, InitModelRecord, TermModelRecord,
                           L"Live2DModel") < 0 ||
        StartFramework() < 0 || BindCoreLibrary() < 0 ||
        OpenLive2DShaderArchive(ShaderArchiveForBackend(GraphicsState.BackendKind)) < 0) {
        EndLive2D();
        return -1;
    }
    Live2D.Started = 1;
    return 0;
}

int EndLive2D() {
    if (HandleTables[HandleType_Live2DModel].Registered) {
        DeleteAllHandles(HandleType_Live2DModel, nullptr);
        TerminateHandleType(HandleType_Live2DModel);
    }
    UnbindCoreLibrary();
    EndFramework();
    CloseLive2DShaderArchive();
    Live2D.Started = 0;
    return 0;
}

} // namespace Morva
