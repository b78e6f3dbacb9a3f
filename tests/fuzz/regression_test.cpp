// Inputs that once made a fuzz case fail, run again on every native test run.
#include <string>

#include <gtest/gtest.h>

#include "fuzz_cases.h"

namespace {

struct Input {
    const char *Name;
    std::string Bytes;
};

} // namespace

// There is nothing to assert here: a wrong result calls abort() inside the case and ends the whole
// test program.
TEST(FuzzRegressions, FormatCases) {
    const Input inputs[] = {
        {"format ending in a lone percent", std::string("\x08\x00\x04\x00\x10" "abc%", 9)},
        {"exponent form with the largest precision", std::string("\x08\x08\x04\x00\x96" "%10.333333333333333331e")},
    };
    for (const Input &input : inputs) {
        SCOPED_TRACE(input.Name);
        RunFormatCase(reinterpret_cast<const uint8_t *>(input.Bytes.data()), input.Bytes.size());
    }
}

TEST(FuzzRegressions, ConvertCases) {
    // The length is spelled out where the bytes contain zeros: 8 is 4 of header and 4 of text.
    // Header byte 0x40 gives 64 % 128 - 1 = 63 destination bytes, and the odd fourth byte makes
    // the source counted, so reading on for the second half of the character would leave the
    // buffer.
    const Input inputs[] = {
        {"counted UTF-16 ending in a high surrogate", std::string("\x04\x00\x40\x01" "a\0\x3d\xd8", 8)},
        {"counted UTF-8 copy ending in a lead byte", std::string("\x0b\x0b\x40\x01" "a\xe3")},
        {"counted UTF-16 copy ending in a high surrogate", std::string("\x04\x04\x40\x01" "a\0\x3d\xd8", 8)},
    };
    for (const Input &input : inputs) {
        SCOPED_TRACE(input.Name);
        RunConvertCase(reinterpret_cast<const uint8_t *>(input.Bytes.data()), input.Bytes.size());
    }
}
