// Shader byte-code containers: reading and writing the chunks of a compiled shader, its
// checksum, and the one rewrite the build needs: a pixel shader output that says whether to keep
// the pixel becomes a discard. Pure code, shared by mvshaderc and its host test.
#ifndef MVDXBC_H
#define MVDXBC_H

#include <stdint.h>

#include <string>
#include <vector>

namespace MvShader {

struct DxbcChunk {
    uint32_t FourCC;
    std::vector<uint8_t> Data;
};

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Splits a container into its chunks; false when it is malformed.
bool ParseDxbc(const std::vector<uint8_t> &blob, std::vector<DxbcChunk> *chunks);
// Builds a container of the chunks, checksum included.
std::vector<uint8_t> WriteDxbc(const std::vector<DxbcChunk> &chunks);
// The container checksum of the bytes after the checksum field (offset 20 to the end).
void DxbcChecksum(const uint8_t *data, size_t size, uint32_t checksum[4]);

// Turns the pixel shader output named semantic/index (a float that is 0 to drop the pixel) into
// a discard: its writes go to a new temporary, a discard-if-zero of it runs before every return,
// and the output leaves the declarations and the output signature. false (with *error) when the
// shader holds something this rewrite does not understand.
bool OutputToDiscard(std::vector<uint8_t> *blob, const char *semantic, uint32_t semanticIndex, std::string *error);

} // namespace MvShader

#endif
