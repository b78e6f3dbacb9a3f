// Binding and releasing the operating-system function table.
#include "mvwin.h"
#include "../mvsound.h"

#include <stddef.h>

namespace Morva {

OsApiTable OsApi;

namespace {

// One entry per library (Slot = -1) or function (Slot = its offset in the table), in binding order.
struct OsApiEntry {
    int Library;
    const wchar_t *FileName;   // libraries
    const char *Name;          // functions
    size_t Slot;
};

constexpr size_t LibraryEntry = static_cast<size_t>(-1);

#define MV_OS_ENTRY_LIB(id, file) {OsLib_##id, file, nullptr, LibraryEntry},
#define MV_OS_ENTRY_FN(id, name) {OsLib_##id, nullptr, #name, offsetof(OsApiTable, name)},
#define MV_OS_ENTRY_FNT(id, name, type) MV_OS_ENTRY_FN(id, name)
const OsApiEntry OsApiEntries[] = {MV_OS_API_LIST(MV_OS_ENTRY_LIB, MV_OS_ENTRY_FN, MV_OS_ENTRY_FNT)};

#define MV_ACM_NAME(name) #name,
const char *const AcmFunctionNames[] = {MV_ACM_LIST(MV_ACM_NAME)};

void **SlotOf(size_t offset) {
    return reinterpret_cast<void **>(reinterpret_cast<char *>(&OsApi) + offset);
}

void **AcmSlots() {
    return reinterpret_cast<void **>(&OsApi.acmFormatSuggest);
}

} // namespace

int BindOsApiTable() {
    if (OsApi.Bound) return 0;
    int expected = 0;
    if (!OsApi.Binding.compare_exchange_strong(expected, 1)) {
        while (!OsApi.Bound) Sleep(0);
        return 0;
    }
    HMODULE current = nullptr;
    bool loadedNow = false;
    for (const OsApiEntry &entry : OsApiEntries) {
        if (entry.Slot == LibraryEntry) {
            // A library loaded earlier keeps its functions; only missing ones are loaded now.
            loadedNow = OsApi.Module[entry.Library] == nullptr;
            if (loadedNow) OsApi.Module[entry.Library] = LoadLibraryW(entry.FileName);
            current = OsApi.Module[entry.Library];
            continue;
        }
        if (loadedNow && current != nullptr)
            *SlotOf(entry.Slot) = reinterpret_cast<void *>(GetProcAddress(current, entry.Name));
    }
    OsApi.Bound = 1;
    OsApi.Binding = 0;
    return 0;
}

int ReleaseOsApiTable() {
    if (!OsApi.Bound) return 0;
    for (const OsApiEntry &entry : OsApiEntries) {
        if (entry.Slot == LibraryEntry) {
            if (OsApi.Module[entry.Library] != nullptr) FreeLibrary(OsApi.Module[entry.Library]);
            OsApi.Module[entry.Library] = nullptr;
        } else {
            *SlotOf(entry.Slot) = nullptr;
        }
    }
    OsApi.Bound = 0;
    return 0;
}

int IsOsApiTableBound() { return OsApi.Bound; }

// The audio compression manager: bound when the library loads and every look-up succeeds;
// the first missing function stops the look-ups. A library loaded earlier counts as bound.
int BindAudioCompressionManager() {
    if (OsApi.AcmModule != nullptr) return 0;
    OsApi.AcmModule = LoadLibraryW(L"msacm32.dll");
    if (OsApi.AcmModule == nullptr) return -1;
    void **slots = AcmSlots();
    for (size_t i = 0; i < sizeof(AcmFunctionNames) / sizeof(AcmFunctionNames[0]); i++) {
        slots[i] = reinterpret_cast<void *>(GetProcAddress(OsApi.AcmModule, AcmFunctionNames[i]));
        if (slots[i] == nullptr) return -1;
    }
    return 0;
}

int ReleaseAudioCompressionManager() {
    if (OsApi.AcmModule == nullptr) return 0;
    FreeLibrary(OsApi.AcmModule);
    OsApi.AcmModule = nullptr;
    void **slots = AcmSlots();
    for (size_t i = 0; i < sizeof(AcmFunctionNames) / sizeof(AcmFunctionNames[0]); i++) slots[i] = nullptr;
    return 0;
}

} // namespace Morva
