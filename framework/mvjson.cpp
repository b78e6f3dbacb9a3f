// The JSON values' operations and the shared values.
#include "mvjson.h"

#include <stdlib.h>

namespace Morva {

// The records are the table pointer followed by the text (and the boolean's value): 32-bit and
// 64-bit builds each have their own sizes.
constexpr bool Wide = sizeof(void *) == 8;
static_assert(sizeof(M_csmString) == (Wide ? 16 : 8), "string: buffer and length");
// With 64-bit pointers the table takes 8 bytes, the string 16 and the mark 1: 25, rounded up to
// 32. With 32-bit pointers it is 4 + 8 + 1 = 13, rounded up to 16.
static_assert(sizeof(M_JsonValue) == (Wide ? 32 : 16), "value: table, text, static mark");
static_assert(sizeof(M_JsonString) == sizeof(M_JsonValue) && sizeof(M_JsonError) == sizeof(M_JsonValue) &&
                  sizeof(M_JsonNullValue) == sizeof(M_JsonValue),
              "string, error and null add no fields");
// Holds only where a derived class's field may use its base's tail padding: Value then sits at
// byte 25 of 32, or 13 of 16.
static_assert(sizeof(M_JsonBoolean) == (Wide ? 32 : 16), "the boolean's value fits beside the static mark");
static_assert(sizeof(M_csmVector<M_CubismId *>) == (Wide ? 16 : 12), "vector: items, size, capacity");

JsonSharedValues JsonShared;

namespace {

const char TypeMismatch[] = "M_JsonError:type mismatch";

// A value without elements answers element access with a shared value that reads as an error
// (by index) or as null (by key); a tree used after the framework ended gets the value itself.
M_JsonValue &Mismatch(M_JsonValue *self, M_JsonValue *shared) {
    if (shared == nullptr) return *self;
    // The call is virtual: the error value takes this message as its text, the null value ignores
    // it, and both return themselves. Callers get a reference to the one shared object, not a
    // fresh value.
    return *shared->SetErrorNotForClientCall(TypeMismatch);
}

} // namespace

M_JsonValue::~M_JsonValue() {}

// These base versions answer for what a type does not support: conversions give back the caller's
// default, sizes are 0 and tests are false. The text getters ignore their defaults and use
// StringBuffer. GetVector gives null, so its result needs a test before use.
M_csmString M_JsonValue::GetString(const char *, const char *) const { return StringBuffer; }
const char *M_JsonValue::GetRawString(const char *, const char *) const { return StringBuffer.GetRawString(); }
int M_JsonValue::ToInt(int defaultValue) const { return defaultValue; }
float M_JsonValue::ToFloat(float defaultValue) const { return defaultValue; }
bool M_JsonValue::ToBoolean(bool defaultValue) const { return defaultValue; }
int M_JsonValue::GetSize() const { return 0; }
M_csmVector<M_JsonValue *> *M_JsonValue::GetVector() { return nullptr; }

// A reference must refer to something even when the shared list does not exist, hence the local
// empty list. A reference to the shared list is valid only until DestroyJsonSharedValues.
const M_csmVector<M_csmString> &M_JsonValue::GetKeys() {
    static const M_csmVector<M_csmString> NoKeys;
    return JsonShared.EmptyStrings != nullptr ? *JsonShared.EmptyStrings : NoKeys;
}

const char *M_JsonValue::GetKeyAt(int) const { return ""; }
int M_JsonValue::FindKey(const char *) const { return -1; }
M_JsonValue &M_JsonValue::operator[](int) { return Mismatch(this, JsonShared.ErrorValue); }
M_JsonValue &M_JsonValue::operator[](const M_csmString &) { return Mismatch(this, JsonShared.NullValue); }
M_JsonValue &M_JsonValue::operator[](const char *) { return Mismatch(this, JsonShared.NullValue); }
bool M_JsonValue::IsError() const { return false; }
bool M_JsonValue::IsNull() const { return false; }
bool M_JsonValue::IsBool() const { return false; }
bool M_JsonValue::IsFloat() const { return false; }
bool M_JsonValue::IsString() const { return false; }
bool M_JsonValue::IsArray() const { return false; }
bool M_JsonValue::IsMap() const { return false; }
bool M_JsonValue::Equals(const M_csmString &) const { return false; }
bool M_JsonValue::Equals(const char *) const { return false; }
bool M_JsonValue::Equals(int) const { return false; }
bool M_JsonValue::Equals(float) const { return false; }
bool M_JsonValue::Equals(bool) const { return false; }
bool M_JsonValue::IsStatic() const { return StaticValue; }
M_JsonValue *M_JsonValue::SetErrorNotForClientCall(const char *) { return this; }

M_JsonString::M_JsonString(const char *text, bool isStatic) {
    StringBuffer = M_csmString(text);
    StaticValue = isStatic;
}

M_csmString M_JsonString::GetString(const char *, const char *) const { return StringBuffer; }
const char *M_JsonString::GetRawString(const char *, const char *) const { return StringBuffer.GetRawString(); }
// GetRawString turns a null buffer into "", so two empty strings compare equal.
bool M_JsonString::Equals(const M_csmString &value) const { return StringBuffer == value.GetRawString(); }
bool M_JsonString::Equals(const char *value) const { return value != nullptr && StringBuffer == value; }

// Frees the previous text, so a pointer taken earlier with GetRawString is no longer valid after
// this call.
M_JsonValue *M_JsonError::SetErrorNotForClientCall(const char *text) {
    StringBuffer = M_csmString(text);
    return this;
}

// The text is stored beside the value so that the inherited GetString and GetRawString answer
// "true" or "false" without overrides.
M_JsonBoolean::M_JsonBoolean(bool value, bool isStatic) : Value(value) {
    StringBuffer = M_csmString(value ? "true" : "false");
    StaticValue = isStatic;
}

bool M_JsonBoolean::ToBoolean(bool) const { return Value; }

M_JsonNullValue::M_JsonNullValue(bool isStatic) {
    StringBuffer = M_csmString("M_JsonNullValue");
    StaticValue = isStatic;
}

// Destroying any earlier set first keeps a repeated call from leaking it. After -1 the values that
// could be made remain, and DestroyJsonSharedValues frees them.
int CreateJsonSharedValues() {
    DestroyJsonSharedValues();
    JsonShared.TrueValue = M_NEW(M_JsonBoolean, true, true);
    JsonShared.FalseValue = M_NEW(M_JsonBoolean, false, true);
    JsonShared.ErrorValue = M_NEW(M_JsonError, "ERROR", true);
    JsonShared.NullValue = M_NEW(M_JsonNullValue, true);
    JsonShared.EmptyStrings = M_NEW(M_csmVector<M_csmString>);
    if (JsonShared.TrueValue == nullptr || JsonShared.FalseValue == nullptr || JsonShared.ErrorValue == nullptr ||
        JsonShared.NullValue == nullptr || JsonShared.EmptyStrings == nullptr)
        return -1;
    return 0;
}

// Deletes the values regardless of their static mark, and copes with a partly made set because
// FrameworkDelete skips null. Clearing the pointers allows a second call and switches Mismatch and
// GetKeys to their fallbacks.
void DestroyJsonSharedValues() {
    FrameworkDelete(JsonShared.TrueValue);
    FrameworkDelete(JsonShared.FalseValue);
    FrameworkDelete(JsonShared.ErrorValue);
    FrameworkDelete(JsonShared.NullValue);
    FrameworkDelete(JsonShared.EmptyStrings);
    JsonShared = JsonSharedValues{};
}

} // namespace Morva
