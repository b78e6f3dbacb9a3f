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

TEST(FuzzRegressions, FormatCases) {
    const Input inputs[] = {
        {"format ending in a lone percent", std::string("\x08\x00\x04\x00\x10" "abc%", 9)},
    };
    for (const Input &input : inputs) {
        SCOPED_TRACE(input.Name);
        RunFormatCase(reinterpret_cast<const uint8_t *>(input.Bytes.data()), input.Bytes.size());
    }
}

TEST(FuzzRegressions, ConvertCases) {
    const Input inputs[] = {
        {"counted UTF-16 ending in a high surrogate", std::string("\x04\x00\x40\x01" "a\0\x3d\xd8", 8)},
    };
    for (const Input &input : inputs) {
        SCOPED_TRACE(input.Name);
        RunConvertCase(reinterpret_cast<const uint8_t *>(input.Bytes.data()), input.Bytes.size());
    }
}
