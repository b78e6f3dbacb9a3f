// The Live2D framework's value classes: their type information, the place of every virtual
// operation in the shared table, the answers of the type tests and the shared values.
#include <string.h>

#include <typeinfo>

#include "testing.h"

#include "mvframework.h"
#include "mvmemory.h"

using namespace Morva;

namespace {

// The table entry a virtual operation occupies, from the member pointer's representation under
// the Itanium C++ ABI that MinGW uses: 1 + the entry's byte offset. The destructor takes two
// entries there (complete and deleting), so operation slot s >= 1 is entry s + 1.
template <class F> int VtableEntry(F member) {
    // A plain function stores its even code address in Pointer and a virtual one an odd number, so
    // the lowest bit tells the two apart.
    struct Representation {
        uintptr_t Pointer;
        ptrdiff_t Adjust;
    } r;
    // The copy below takes sizeof(r) bytes out of the member pointer, so a layout of another size
    // has to stop the build rather than yield garbage.
    static_assert(sizeof(member) == sizeof(r), "member pointer layout");
    memcpy(&r, &member, sizeof(r));
    // EntryOfSlot gives at least 2 for the slots used here, so -1 matches no expectation and an
    // operation that stops being virtual fails its row.
    if ((r.Pointer & 1) == 0) return -1;   // not virtual
    // With 8-byte pointers, IsError in slot 14 is entry 15 at byte offset 120: Pointer holds 121,
    // and (121 - 1) / 8 gives 15.
    return static_cast<int>((r.Pointer - 1) / sizeof(void *));
}

int EntryOfSlot(int slot) { return slot + 1; }

TEST(JsonValues, EveryOperationKeepsItsSlot) {
    typedef M_JsonValue V;
    struct Slot {
        int Entry;
        int Expected;
        const char *Name;
    };
    // Entries follow the order in which the class declares its virtual functions, so inserting or
    // moving one shifts those after it and their rows fail. The casts pick one overload each,
    // because the address of operator[] or Equals alone is ambiguous.
    const Slot slots[] = {
        {VtableEntry(&V::GetString), M_JsonSlot_GetString, "GetString"},
        {VtableEntry(&V::GetRawString), M_JsonSlot_GetRawString, "GetRawString"},
        {VtableEntry(&V::ToInt), M_JsonSlot_ToInt, "ToInt"},
        {VtableEntry(&V::ToFloat), M_JsonSlot_ToFloat, "ToFloat"},
        {VtableEntry(&V::ToBoolean), M_JsonSlot_ToBoolean, "ToBoolean"},
        {VtableEntry(&V::GetSize), M_JsonSlot_GetSize, "GetSize"},
        {VtableEntry(&V::GetVector), M_JsonSlot_GetVector, "GetVector"},
        {VtableEntry(&V::GetKeys), M_JsonSlot_GetKeys, "GetKeys"},
        {VtableEntry(&V::GetKeyAt), M_JsonSlot_GetKeyAt, "GetKeyAt"},
        {VtableEntry(&V::FindKey), M_JsonSlot_FindKey, "FindKey"},
        {VtableEntry(static_cast<V &(V::*)(int)>(&V::operator[])), 11, "operator[](int)"},
        {VtableEntry(static_cast<V &(V::*)(const M_csmString &)>(&V::operator[])), 12, "operator[](string)"},
        {VtableEntry(static_cast<V &(V::*)(const char *)>(&V::operator[])), 13, "operator[](text)"},
        {VtableEntry(&V::IsError), 14, "IsError"},
        {VtableEntry(&V::IsNull), 15, "IsNull"},
        {VtableEntry(&V::IsBool), 16, "IsBool"},
        {VtableEntry(&V::IsFloat), 17, "IsFloat"},
        {VtableEntry(&V::IsString), 18, "IsString"},
        {VtableEntry(&V::IsArray), 19, "IsArray"},
        {VtableEntry(&V::IsMap), 20, "IsMap"},
        {VtableEntry(static_cast<bool (V::*)(const M_csmString &) const>(&V::Equals)), 21, "Equals(string)"},
        {VtableEntry(static_cast<bool (V::*)(const char *) const>(&V::Equals)), 22, "Equals(text)"},
        {VtableEntry(static_cast<bool (V::*)(int) const>(&V::Equals)), 23, "Equals(int)"},
        {VtableEntry(static_cast<bool (V::*)(float) const>(&V::Equals)), 24, "Equals(float)"},
        {VtableEntry(static_cast<bool (V::*)(bool) const>(&V::Equals)), 25, "Equals(bool)"},
        {VtableEntry(&V::IsStatic), 26, "IsStatic"},
        {VtableEntry(&V::SetErrorNotForClientCall), 27, "SetErrorNotForClientCall"},
    };
    for (const Slot &s : slots) EXPECT_EQ(s.Entry, EntryOfSlot(s.Expected)) << s.Name;
    // The derived classes' overrides take the base's entries.
    EXPECT_EQ(VtableEntry(&M_JsonError::IsError), EntryOfSlot(14));
    // An override whose signature drifted from the base's would no longer share this entry: it
    // would get a new one behind the base's, or none if it is not virtual.
    EXPECT_EQ(VtableEntry(&M_JsonNullValue::IsNull), EntryOfSlot(15));
    EXPECT_EQ(VtableEntry(&M_JsonString::IsString), EntryOfSlot(18));
    EXPECT_EQ(VtableEntry(&M_JsonError::SetErrorNotForClientCall), EntryOfSlot(27));
}

// Starts the framework around each test, which creates the shared JSON values, and checks that
// ending it brings the block count back to where it was.
class JsonShared_ : public ::testing::Test {
protected:
    void SetUp() override {
        // Counted before the start, so the blocks of the shared values have to be freed as well.
        Blocks = MemoryAllocCount();
        ASSERT_EQ(StartFramework(), 0);
    }
    void TearDown() override {
        EndFramework();
        // The test body's locals are already destroyed here, so a string that a test builds does
        // not upset the balance.
        EXPECT_EQ(MemoryAllocCount(), Blocks);
    }
    int Blocks = 0;
};

#if defined(__x86_64__)
// The type tests answered through the raw table entries 14 to 20, as a caller that knows only the
// slot numbers reaches them (x64 passes `this` like a first argument).
int TypeTest(const M_JsonValue *value, int slot) {
    typedef bool (*TypeTestFn)(const M_JsonValue *);
    // The first word of a polymorphic object points to its virtual table.
    void *const *table = *reinterpret_cast<void *const *const *>(value);
    return reinterpret_cast<TypeTestFn>(table[EntryOfSlot(slot)])(value) ? 1 : 0;
}

TEST_F(JsonShared_, TypeTestsAnswerThroughTheirSlots) {
    M_JsonString text("abc");
    struct Case {
        const M_JsonValue *Value;
        const char *Name;
        // Indexed by slot - 14, in the order IsError, IsNull, IsBool, IsFloat, IsString, IsArray,
        // IsMap; slot 18 is therefore Answers[4].
        int Answers[7];   // slots 14 to 20
    };
    // The error value answers yes to IsString as well as IsError, since its class derives from the
    // string class. Code that accepts strings has to ask IsError too if it wants to tell them
    // apart.
    const Case cases[] = {
        {&text, "string", {0, 0, 0, 0, 1, 0, 0}},
        {JsonShared.ErrorValue, "error", {1, 0, 0, 0, 1, 0, 0}},
        {JsonShared.NullValue, "null", {0, 1, 0, 0, 0, 0, 0}},
        {JsonShared.TrueValue, "true", {0, 0, 1, 0, 0, 0, 0}},
        {JsonShared.FalseValue, "false", {0, 0, 1, 0, 0, 0, 0}},
    };
    for (const Case &c : cases)
        for (int slot = 14; slot <= 20; slot++) EXPECT_EQ(TypeTest(c.Value, slot), c.Answers[slot - 14]) << c.Name << " slot " << slot;
}
#endif

TEST_F(JsonShared_, ClassesCarryTheirNamesAndBases) {
    // The ABI's type names are mangled, with length digits around the class name, hence a search
    // instead of a comparison.
    EXPECT_NE(strstr(typeid(M_JsonValue).name(), "M_JsonValue"), nullptr);
    EXPECT_NE(strstr(typeid(*JsonShared.ErrorValue).name(), "M_JsonError"), nullptr);
    EXPECT_NE(strstr(typeid(*JsonShared.NullValue).name(), "M_JsonNullValue"), nullptr);
    EXPECT_NE(strstr(typeid(*JsonShared.TrueValue).name(), "M_JsonBoolean"), nullptr);
    EXPECT_NE(strstr(typeid(M_csmString).name(), "M_csmString"), nullptr);
    // Held as base pointers, the values make the casts below real run-time checks that depend on
    // the type information of each class.
    M_JsonValue *error = JsonShared.ErrorValue;
    M_JsonValue *null = JsonShared.NullValue;
    M_JsonValue *boolean = JsonShared.TrueValue;
    EXPECT_NE(dynamic_cast<M_JsonString *>(error), nullptr);
    EXPECT_EQ(dynamic_cast<M_JsonString *>(null), nullptr);
    EXPECT_EQ(dynamic_cast<M_JsonString *>(boolean), nullptr);
}

TEST_F(JsonShared_, SharedValuesAndElementAccess) {
    // This has to come before any access by index, because text[3] below changes the text of this
    // one shared object from "ERROR" to the type mismatch.
    EXPECT_STREQ(JsonShared.ErrorValue->GetRawString(), "ERROR");
    EXPECT_STREQ(JsonShared.NullValue->GetRawString(), "M_JsonNullValue");
    EXPECT_TRUE(JsonShared.TrueValue->ToBoolean());
    // Passing true does not sway a value that is itself a boolean.
    EXPECT_FALSE(JsonShared.FalseValue->ToBoolean(true));
    EXPECT_TRUE(JsonShared.TrueValue->Equals(true));
    EXPECT_TRUE(JsonShared.ErrorValue->IsStatic());
    EXPECT_EQ(JsonShared.EmptyStrings->GetSize(), 0);

    M_JsonString text("abc");
    EXPECT_FALSE(text.IsStatic());
    EXPECT_TRUE(text.Equals("abc"));
    EXPECT_FALSE(text.Equals("abd"));
    // Addresses are compared, here and for the element results below: the answer must be the
    // shared object itself, not an equal one.
    EXPECT_EQ(&text.GetKeys(), JsonShared.EmptyStrings);
    // A value without elements answers with the shared error (by index) or null (by key) value,
    // which reads the type mismatch.
    M_JsonValue &byIndex = text[3];
    EXPECT_EQ(&byIndex, JsonShared.ErrorValue);
    EXPECT_STREQ(byIndex.GetRawString(), "M_JsonError:type mismatch");
    EXPECT_EQ(&text["key"], JsonShared.NullValue);
    EXPECT_EQ(&text[M_csmString("key")], JsonShared.NullValue);
    // Access by key hands out the null value without changing its text, unlike the error value.
    EXPECT_STREQ(JsonShared.NullValue->GetRawString(), "M_JsonNullValue");
    EXPECT_EQ(&(*JsonShared.TrueValue)[0], JsonShared.ErrorValue);
}

// Runs without the fixture, so strings and vectors have to work before the framework is started.
TEST(FrameworkTypes, StringsAndVectorsOwnTheirMemory) {
    const int blocks = MemoryAllocCount();
    {
        // The inner scope destroys the vector and the strings before the blocks are counted again.
        M_csmVector<M_csmString> strings;
        // Each temporary string dies at the end of its push, so the vector has to hold its own
        // copy. Index 39 is odd and index 0 even, which gives the texts expected below.
        for (int i = 0; i < 40; i++) ASSERT_TRUE(strings.PushBack(M_csmString(i % 2 ? "odd" : "even")));
        EXPECT_EQ(strings.GetSize(), 40);
        EXPECT_STREQ(strings[39].GetRawString(), "odd");
        M_csmString copy = strings[0];
        // Self-assignment must not free the text before copying it, nor leak a block.
        copy = copy;
        EXPECT_STREQ(copy.GetRawString(), "even");
        EXPECT_EQ(copy.GetLength(), 4);
        M_csmString empty;
        // EXPECT_STREQ tells a null pointer from "", so a default string has to hand out real,
        // empty text.
        EXPECT_STREQ(empty.GetRawString(), "");
    }
    EXPECT_EQ(MemoryAllocCount(), blocks);
}

} // namespace
