// The Live2D framework's value types: the string, the growable array, identifiers, and the records
// a model renderer keeps. Every block comes from the library's memory manager.
#ifndef MVFRAMEWORKTYPES_H
#define MVFRAMEWORKTYPES_H

#include <new>
#include <utility>

#include "mvlib.h"

namespace Morva {

// Objects of the framework are made and destroyed through the memory manager, with the call site.
template <class T, class... Args> T *FrameworkNew(const char *file, int line, Args &&...args) {
    void *memory = AllocMemory(sizeof(T), file, line);
    return memory != nullptr ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <class T> void FrameworkDelete(T *object) {
    if (object == nullptr) return;
    object->~T();
    FreeMemory(object);
}

#define M_NEW(T, ...) ::Morva::FrameworkNew<T>(__FILE__, __LINE__, ##__VA_ARGS__)

// A zero-terminated byte string that owns its buffer; a failed allocation leaves it empty.
class M_csmString {
public:
    M_csmString();
    M_csmString(const char *text);
    M_csmString(const M_csmString &other);
    M_csmString(M_csmString &&other) noexcept : Buffer(other.Buffer), Length(other.Length) {
        other.Buffer = nullptr;
        other.Length = 0;
    }
    M_csmString &operator=(const M_csmString &other);
    ~M_csmString();

    const char *GetRawString() const { return Buffer != nullptr ? Buffer : ""; }
    int GetLength() const { return Length; }
    bool operator==(const char *text) const;

private:
    void Assign(const char *text);
    char *Buffer;
    int Length;
};

// A growable array of T. Elements are copied in; PushBack answers false when memory runs out.
template <class T> class M_csmVector {
public:
    M_csmVector() : Items(nullptr), Size(0), Capacity(0) {}
    M_csmVector(const M_csmVector &) = delete;
    M_csmVector &operator=(const M_csmVector &) = delete;
    ~M_csmVector() {
        Clear();
        if (Items != nullptr) MV_FREE(Items);
    }

    int GetSize() const { return Size; }
    T &operator[](int index) { return Items[index]; }
    const T &operator[](int index) const { return Items[index]; }

    bool PushBack(const T &value) {
        if (Size == Capacity && !Grow(Capacity == 0 ? 8 : Capacity * 2)) return false;
        new (&Items[Size]) T(value);
        Size++;
        return true;
    }

    void Clear() {
        for (int i = 0; i < Size; i++) Items[i].~T();
        Size = 0;
    }

private:
    bool Grow(int capacity) {
        T *items = static_cast<T *>(MV_ALLOC(sizeof(T) * static_cast<size_t>(capacity)));
        if (items == nullptr) return false;
        for (int i = 0; i < Size; i++) {
            new (&items[i]) T(std::move(Items[i]));
            Items[i].~T();
        }
        if (Items != nullptr) MV_FREE(Items);
        Items = items;
        Capacity = capacity;
        return true;
    }

    T *Items;
    int Size;
    int Capacity;
};

// A model identifier (parameter, part or drawable name); the framework keeps one per distinct name.
struct M_CubismId {
    M_csmString Id;
};

// What a renderer saves of the device's state around drawing a model and puts back afterwards.
struct M_CubismRenderState_Morva {
    int BlendMode;
    int ViewportX, ViewportY, ViewportWidth, ViewportHeight;
    int ZEnable;
    int CullMode;
};

// A loaded model and a renderer: the model handles and the framework own them through these bases.
class M_CubismUserModel {
public:
    virtual ~M_CubismUserModel() {}
};

class M_CubismRenderer {
public:
    virtual ~M_CubismRenderer() {}
};

} // namespace Morva

#endif
