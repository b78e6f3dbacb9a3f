// The formatter's floating-point conversions (e E f g G a A): exact digits of a double, rounded
// at the requested digit only when the rest is more than half of it. Platform-free.
#ifndef MVFORMATFLOAT_H
#define MVFORMATFLOAT_H

#include <stddef.h>
#include <stdint.h>

namespace Morva {

// The text of one conversion before padding: sign, prefix, body, then Zeros '0' characters and
// the suffix (exponent). The body never holds more than the digits a double can have; longer
// precisions become the zero count.
struct FloatText {
    static constexpr int BodyCapacity = 1600;
    char Sign;               // 0, '-', '+' or ' '
    const char *Prefix;      // "" or "0x"
    int BodyLength;
    char Body[BodyCapacity];
    int64_t Zeros;
    int SuffixLength;
    char Suffix[16];
};

// conversion is one of e E f g G a A; precision -1 when none was given.
void FormatDouble(double value, char conversion, int precision, bool alternate, bool plus, bool space,
                  FloatText *text);

} // namespace Morva

#endif
