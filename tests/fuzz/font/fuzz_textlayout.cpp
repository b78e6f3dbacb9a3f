// Fuzz target: text layout without a font. The first byte is the wrap width, the rest is text as
// UTF-8 (any bytes): decoded from a block of exactly its size (and once more up to a terminator,
// which must give the same codes up to its first zero byte), then broken into lines with advances
// and kernings made from the codes. The lines must follow one another over every code, and each
// with more than one character other than a space fit the width.
#include "mvfontlayout.h"

#include <stdlib.h>

#include <vector>

using namespace Morva;

namespace {

std::vector<uint32_t> Decode(const uint8_t *text, size_t size, bool terminated) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < size && (!terminated || text[i] != 0);) {
        int bytes = 0;
        const uint32_t code = DecodeUtf8Char(text + i, terminated ? SIZE_MAX : size - i, &bytes);
        if (bytes < 1 || size_t(bytes) > size - i || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) abort();
        codes.push_back(code);
        i += size_t(bytes);
    }
    return codes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const int wrapWidth = int(data[0]) - 16;   // from -16 (no wrapping) to 239
    std::vector<uint8_t> text(data + 1, data + size);
    const std::vector<uint32_t> codes = Decode(text.data(), text.size(), false);
    size_t zero = 0;
    while (zero < text.size() && text[zero] != 0) zero++;
    std::vector<uint8_t> terminated(text.begin(), text.begin() + long(zero));
    terminated.push_back(0);
    const std::vector<uint32_t> before = Decode(text.data(), zero, false);
    if (Decode(terminated.data(), terminated.size(), true) != before) abort();

    const int count = int(codes.size());
    std::vector<int32_t> advances(codes.size()), kernings(codes.size());
    for (size_t i = 0; i < codes.size(); i++) {
        advances[i] = int32_t(codes[i] % 23);
        kernings[i] = i + 1 < codes.size() ? int32_t((codes[i] ^ codes[i + 1]) % 3) : 0;
    }
    std::vector<TextLineSpan> lines(codes.size() + 1);
    const int n = BreakTextLines(codes.data(), advances.data(), kernings.data(), count, wrapWidth, lines.data());
    if (n < 1 || n > count + 1) abort();
    int next = 0;
    for (int k = 0; k < n; k++) {
        const TextLineSpan &line = lines[size_t(k)];
        if (line.Start != next || line.End < line.Start || line.Next < line.End || line.Next > count) abort();
        if (k + 1 < n && line.Next == line.Start) abort();   // every line but the last takes a code
        int width = 0;
        for (int i = line.Start; i < line.End; i++) width += advances[size_t(i)] + (i + 1 < line.End ? kernings[size_t(i)] : 0);
        if (width != line.Width) abort();
        int inked = 0;
        for (int i = line.Start; i < line.End; i++) inked += !IsTextSpace(codes[size_t(i)]);
        if (wrapWidth > 0 && inked > 1 && width > wrapWidth) abort();
        next = line.Next;
    }
    if (next != count) abort();
    return 0;
}
