// The framework's string and its shared state.
#include "mvframework.h"

namespace Morva {

// Static storage starts every pointer at null, so StartFramework can run EndFramework before
// anything has been created.
FrameworkState Framework;

M_csmString::M_csmString() : Buffer(nullptr), Length(0) {}

M_csmString::M_csmString(const char *text) : Buffer(nullptr), Length(0) { Assign(text); }

M_csmString::M_csmString(const M_csmString &other) : Buffer(nullptr), Length(0) { Assign(other.Buffer); }

M_csmString &M_csmString::operator=(const M_csmString &other) {
    if (this != &other) Assign(other.Buffer);
    return *this;
}

M_csmString::~M_csmString() {
    if (Buffer != nullptr) MV_FREE(Buffer);
}

bool M_csmString::operator==(const char *text) const { return text != nullptr && strcmp(GetRawString(), text) == 0; }

// The copy is made before the old buffer is freed, so text may point into this string's own
// buffer. Null, empty or oversized text, or a failed allocation, leaves Buffer null and Length 0;
// "ab" takes 3 bytes and gives Length 2.
void M_csmString::Assign(const char *text) {
    char *copy = nullptr;
    const size_t length = text != nullptr ? strlen(text) : 0;
    if (length > 0 && length < 0x7FFFFFFF) {
        copy = static_cast<char *>(MV_ALLOC(length + 1));
        if (copy != nullptr) memcpy(copy, text, length + 1);
    }
    if (Buffer != nullptr) MV_FREE(Buffer);
    Buffer = copy;
    Length = copy != nullptr ? static_cast<int>(length) : 0;
}

int StartFramework() {
    EndFramework();
    if (CreateJsonSharedValues() < 0) return -1;
    Framework.Ids = M_NEW(M_csmVector<M_CubismId *>);
    return Framework.Ids != nullptr ? 0 : -1;
}

void EndFramework() {
    DestroyJsonSharedValues();
    if (Framework.Ids != nullptr) {
        // The vector's destructor does not free what its pointers refer to, so the identifiers
        // have to go first.
        for (int i = 0; i < Framework.Ids->GetSize(); i++) FrameworkDelete((*Framework.Ids)[i]);
        FrameworkDelete(Framework.Ids);
    }
    FrameworkDelete(Framework.RenderStates);
    FrameworkDelete(Framework.Renderer);
    Framework = FrameworkState{};
}

// The list holds pointers, so an identifier stays at its address when the list grows, until
// EndFramework.
M_CubismId *FrameworkGetId(const char *name) {
    if (Framework.Ids == nullptr || name == nullptr) return nullptr;
    M_csmVector<M_CubismId *> &ids = *Framework.Ids;
    for (int i = 0; i < ids.GetSize(); i++)
        if (ids[i]->Id == name) return ids[i];
    M_CubismId *id = M_NEW(M_CubismId);
    if (id == nullptr) return nullptr;
    id->Id = M_csmString(name);
    // Length 0 from a non-empty name means the copy failed; the empty name itself is a valid
    // identifier.
    if (id->Id.GetLength() == 0 && name[0] != 0) {
        FrameworkDelete(id);
        return nullptr;
    }
    if (!ids.PushBack(id)) {
        FrameworkDelete(id);
        return nullptr;
    }
    return id;
}

} // namespace Morva
