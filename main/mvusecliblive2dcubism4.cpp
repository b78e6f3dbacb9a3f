// Binding the vendor's Live2D Cubism Core library: loaded by name from the program's folder or the
// system's (never from the current directory), its functions looked up by their plain names, or
// by their 32-bit stdcall names when a build of the library exports only those.
#include "mvlive2dcubism4.h"
#include "mvsystem.h"

namespace Morva {

#define MV_CORE_PLAIN_NAME(name, bytes) #name,
#define MV_CORE_DECORATED_NAME(name, bytes) "_" #name "@" #bytes,
const char *const CoreFunctionPlainNames[CoreFunctionCount] = {MV_CORE_FUNCTION_LIST(MV_CORE_PLAIN_NAME)};
const char *const CoreFunctionDecoratedNames[CoreFunctionCount] = {MV_CORE_FUNCTION_LIST(MV_CORE_DECORATED_NAME)};

namespace {

void LookUp(const char *const names[CoreFunctionCount], CoreFunctionSet *set) {
    for (int i = 0; i < CoreFunctionCount; i++) set->Address[i] = FindOptionalFunction(Live2D.CoreLibrary, names[i]);
}

} // namespace

// Missing functions stay empty: binding succeeds as long as the library loads.
int BindCoreLibrary() {
    if (Live2D.CoreLibrary != nullptr) return 0;
    wchar_t found[FilePathChars];
    Live2D.CoreLibrary = LoadOptionalLibrary(L"Live2DCubismCore.dll", found, FilePathChars);
    if (Live2D.CoreLibrary == nullptr) return -1;
    LogFormat(L"Live2D Cubism Core ライブラリ %s を読み込みました", found);
    LookUp(CoreFunctionPlainNames, &Live2D.Plain);
    if (Live2D.Plain.Address[0] == nullptr) LookUp(CoreFunctionDecoratedNames, &Live2D.Decorated);
    return 0;
}

void UnbindCoreLibrary() {
    if (Live2D.CoreLibrary != nullptr) FreeOptionalLibrary(Live2D.CoreLibrary);
    Live2D.CoreLibrary = nullptr;
    Live2D.Plain = CoreFunctionSet{};
    Live2D.Decorated = CoreFunctionSet{};
}

} // namespace Morva
