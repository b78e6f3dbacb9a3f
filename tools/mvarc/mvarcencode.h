// Encoders of the archive format: the LZ encoder with its match finder, the Huffman encoder (its
// weights and tree are exactly those the decoder rebuilds) and the text packing of embedded images.
#ifndef MVARCENCODE_H
#define MVARCENCODE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace MvArc {

struct LzEncodeOptions {
    uint32_t Window = 1u << 17;   // farthest distance searched (the format allows 16 MiB)
    int ChainLimit = 32;          // candidates looked at per position
    int NiceLength = 1024;        // a match this long ends the search
};

// LZ stream of the data (header included). Data above 4 GiB cannot be coded: the result is empty.
std::vector<uint8_t> LzEncode(const uint8_t *data, size_t size, const LzEncodeOptions &options = LzEncodeOptions());

// Huffman stream of the data (header included); false when the data cannot be coded (above 4 GiB,
// or a code would be longer than 64 bits, which the weights used here never produce).
bool HuffmanEncode(const uint8_t *data, size_t size, std::vector<uint8_t> *out);
// The same with weights chosen by the caller (any 16-bit values; every byte value has a code).
bool HuffmanEncodeWithWeights(const uint8_t *data, size_t size, const uint16_t weights[256], std::vector<uint8_t> *out);

// Packs bytes as text, 7 bits per character, as the library's DecodeTextPackedImage reads it.
std::string EncodeTextPackedImage(const uint8_t *data, size_t size);
// C++ source defining `extern const char NAME[]` as the text (packed text is 7-bit safe; any byte
// above 0x7F is written as an octal escape), in lines of 96 characters.
std::string CppStringDefinition(const std::string &name, const std::string &text);

} // namespace MvArc

#endif
