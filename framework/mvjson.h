// The Live2D framework's JSON values. Model settings files are read into trees of these; the
// classes share one table of 28 virtual operations, declared in slot order from the list below so
// that the slot numbers stay fixed (slot 0 is the destructor).
#ifndef MVJSON_H
#define MVJSON_H

#include "mvframeworktypes.h"

namespace Morva {

class M_JsonValue;

// X(slot name, result, operation, parameters, qualifier), slots 1 to 27 in order.
#define M_JSON_VALUE_SLOTS(X) \
    X(GetString, M_csmString, GetString, (const char *defaultValue = "", const char *indent = ""), const) \
    X(GetRawString, const char *, GetRawString, (const char *defaultValue = "", const char *indent = ""), const) \
    X(ToInt, int, ToInt, (int defaultValue = 0), const) \
    X(ToFloat, float, ToFloat, (float defaultValue = 0.0f), const) \
    X(ToBoolean, bool, ToBoolean, (bool defaultValue = false), const) \
    X(GetSize, int, GetSize, (), const) \
    X(GetVector, M_csmVector<M_JsonValue *> *, GetVector, (), ) \
    X(GetKeys, const M_csmVector<M_csmString> &, GetKeys, (), ) \
    X(GetKeyAt, const char *, GetKeyAt, (int index), const) \
    X(FindKey, int, FindKey, (const char *key), const) \
    X(ElementAtIndex, M_JsonValue &, operator[], (int index), ) \
    X(ElementAtKey, M_JsonValue &, operator[], (const M_csmString &key), ) \
    X(ElementAtName, M_JsonValue &, operator[], (const char *key), ) \
    X(IsError, bool, IsError, (), const) \
    X(IsNull, bool, IsNull, (), const) \
    X(IsBool, bool, IsBool, (), const) \
    X(IsFloat, bool, IsFloat, (), const) \
    X(IsString, bool, IsString, (), const) \
    X(IsArray, bool, IsArray, (), const) \
    X(IsMap, bool, IsMap, (), const) \
    X(EqualsString, bool, Equals, (const M_csmString &value), const) \
    X(EqualsText, bool, Equals, (const char *value), const) \
    X(EqualsInt, bool, Equals, (int value), const) \
    X(EqualsFloat, bool, Equals, (float value), const) \
    X(EqualsBool, bool, Equals, (bool value), const) \
    X(IsStatic, bool, IsStatic, (), const) \
    X(SetErrorNotForClientCall, M_JsonValue *, SetErrorNotForClientCall, (const char *text), )

enum M_JsonSlot {
    M_JsonSlot_Destructor,
#define M_JSON_SLOT_ENUM(slot, result, operation, parameters, qualifier) M_JsonSlot_##slot,
    M_JSON_VALUE_SLOTS(M_JSON_SLOT_ENUM)
#undef M_JSON_SLOT_ENUM
    M_JsonSlotCount
};

static_assert(M_JsonSlotCount == 28, "the JSON values have 28 virtual operations");
static_assert(M_JsonSlot_ElementAtIndex == 11 && M_JsonSlot_ElementAtKey == 12 && M_JsonSlot_ElementAtName == 13,
              "element accessors");
static_assert(M_JsonSlot_IsError == 14 && M_JsonSlot_IsNull == 15 && M_JsonSlot_IsBool == 16 && M_JsonSlot_IsFloat == 17 &&
                  M_JsonSlot_IsString == 18 && M_JsonSlot_IsArray == 19 && M_JsonSlot_IsMap == 20,
              "type tests");
static_assert(M_JsonSlot_SetErrorNotForClientCall == 27, "last slot");

class M_JsonValue {
public:
    M_JsonValue() : StringBuffer(), StaticValue(false) {}
    virtual ~M_JsonValue();
#define M_JSON_DECLARE(slot, result, operation, parameters, qualifier) virtual result operation parameters qualifier;
    M_JSON_VALUE_SLOTS(M_JSON_DECLARE)
#undef M_JSON_DECLARE

protected:
    M_csmString StringBuffer;   // the value as text
    bool StaticValue;           // one of the framework's shared values, never freed by a tree
};

class M_JsonString : public M_JsonValue {
public:
    explicit M_JsonString(const char *text, bool isStatic = false);
    M_csmString GetString(const char *defaultValue = "", const char *indent = "") const override;
    const char *GetRawString(const char *defaultValue = "", const char *indent = "") const override;
    bool IsString() const override { return true; }
    using M_JsonValue::Equals;
    bool Equals(const M_csmString &value) const override;
    bool Equals(const char *value) const override;
};

class M_JsonError : public M_JsonString {
public:
    explicit M_JsonError(const char *text, bool isStatic = false) : M_JsonString(text, isStatic) {}
    bool IsError() const override { return true; }
    M_JsonValue *SetErrorNotForClientCall(const char *text) override;
};

class M_JsonBoolean : public M_JsonValue {
public:
    explicit M_JsonBoolean(bool value, bool isStatic = false);
    bool ToBoolean(bool defaultValue = false) const override;
    bool IsBool() const override { return true; }
    using M_JsonValue::Equals;
    bool Equals(bool value) const override { return value == Value; }

private:
    bool Value;
};

class M_JsonNullValue : public M_JsonValue {
public:
    explicit M_JsonNullValue(bool isStatic = false);
    bool IsNull() const override { return true; }
    M_JsonValue *SetErrorNotForClientCall(const char *) override { return this; }
};

// The values every tree shares: true, false, the error answer, the null answer and an empty list
// of keys. They exist between CreateJsonSharedValues and DestroyJsonSharedValues.
struct JsonSharedValues {
    M_JsonBoolean *TrueValue;
    M_JsonBoolean *FalseValue;
    M_JsonError *ErrorValue;
    M_JsonNullValue *NullValue;
    M_csmVector<M_csmString> *EmptyStrings;
};

extern JsonSharedValues JsonShared;

int CreateJsonSharedValues();
void DestroyJsonSharedValues();

} // namespace Morva

#endif
