// Shader byte-code containers and the keep-output rewrite.
#include "mvdxbc.h"

#include <math.h>
#include <string.h>

namespace MvShader {

namespace {

// Takes a compiled shader container apart, turns one named pixel shader output into a discard test
// and puts the container together again. OutputToDiscard runs the sequence: ParseDxbc splits the
// blob into chunks, RemoveSignatureElement drops the output and reports its register,
// RewriteProgram moves that register to a new temporary and adds a discard before returns, and
// WriteDxbc lays out the result. The signature must come first, because the program rewrite needs
// its register number. DxbcChecksum, built on the Md5 block function, seals the new container. The
// work is done on copies, so a failure leaves the caller's blob unchanged.
bool SameIgnoringCase(const char *a, const char *b) {
    for (;; a++, b++) {
        const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 32) : *a;
        const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 32) : *b;
        if (x != y) return false;
        if (x == 0) return true;
    }
}

uint32_t Read32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Append32(std::vector<uint8_t> *out, uint32_t value) {
    for (int i = 0; i < 4; i++) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void Write32(uint8_t *p, uint32_t value) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// ---- MD5 block function --------------------------------------------------------------------------
struct Md5 {
    uint32_t State[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    uint32_t K[64];
    Md5() {
        // The constants are the integer parts of |sin(1)| to |sin(64)| times 2^32, computed rather
        // than listed; the first is 0xd76aa478.
        for (int i = 0; i < 64; i++) K[i] = static_cast<uint32_t>(floor(fabs(sin(i + 1.0)) * 4294967296.0));
    }
    // Mixes one 64-byte block into State, which carries the chain from call to call. Padding and
    // length are left to the caller.
    void Block(const uint8_t block[64]) {
        static const int Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
        uint32_t m[16];
        for (int i = 0; i < 16; i++) m[i] = Read32(block + 4 * i);
        uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
        for (int i = 0; i < 64; i++) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                // Each round reads the 16 words in a different order: step 17 takes word (5 * 17 +
                // 1) % 16 = 6.
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            const uint32_t sum = a + f + K[i] + m[g];
            // The rotation depends on the round and on the step within a group of four: step 17
            // uses Shift[1][1] = 9. No entry is 0, so the right shift by 32 - s stays below 32.
            const int s = Shift[i / 16][i % 4];
            a = d;
            d = c;
            c = b;
            b = b + (sum << s | sum >> (32 - s));
        }
        State[0] += a;
        State[1] += b;
        State[2] += c;
        State[3] += d;
    }
};

// ---- Tokens of the shader program ----------------------------------------------------------------
constexpr uint32_t OpDiscard = 13;
constexpr uint32_t OpCustomData = 53;
constexpr uint32_t OpRet = 62;
constexpr uint32_t OpRetc = 63;
constexpr uint32_t OpFirstDeclaration = 88;
constexpr uint32_t OpDclOutput = 101;
constexpr uint32_t OpDclTemps = 104;
constexpr uint32_t OpLastDeclaration = 106;
constexpr uint32_t OperandTemp = 0;
constexpr uint32_t OperandOutput = 2;
constexpr uint32_t OperandImmediate32 = 4;
constexpr uint32_t OperandImmediate64 = 5;

uint32_t OperandType(uint32_t token) { return token >> 12 & 0xFF; }
void SetOperandType(uint32_t *token, uint32_t type) { *token = (*token & ~(0xFFu << 12)) | type << 12; }

// Walks one operand at tokens[at]; calls visit(operand token index) for it and for every
// relative-index operand inside it. Returns the index after it, or 0 when it runs past end.
template <typename Visit>
size_t WalkOperand(std::vector<uint32_t> &tokens, size_t at, size_t end, Visit visit) {
    if (at >= end) return 0;
    const uint32_t token = tokens[at];
    const size_t operandAt = at++;
    uint32_t extended = token >> 31;
    // A set high bit says that one more extended token follows; these are stepped over without
    // being interpreted.
    while (extended) {
        if (at >= end) return 0;
        extended = tokens[at++] >> 31;
    }
    const uint32_t type = OperandType(token);
    const uint32_t components = token & 3;
    // Immediate values sit inside the operand. Component code 2 stands for four components, so 4
    // tokens follow, or 8 for 64-bit values; otherwise a single value takes 1 or 2.
    if (type == OperandImmediate32) at += components == 2 ? 4 : 1;
    if (type == OperandImmediate64) at += components == 2 ? 8 : 2;
    const uint32_t dimensions = token >> 20 & 3;
    for (uint32_t d = 0; d < dimensions; d++) {
        // Three bits per dimension tell how that index is stored. 0 and 3 hold a 32-bit constant,
        // 1 and 4 a 64-bit one, and from 2 up a nested operand follows. For 3 and 4 the constant
        // comes first, so it is skipped before the nested walk.
        const uint32_t representation = token >> (22 + 3 * d) & 7;
        if (representation == 0 || representation == 3) at += 1;
        if (representation == 1 || representation == 4) at += 2;
        if (representation >= 2) {
            at = WalkOperand(tokens, at, end, visit);
            if (at == 0) return 0;
        }
    }
    // Tested before visit runs, so a visitor can read the operand's own tokens. Nested operands
    // have already been visited by then.
    if (at > end) return 0;
    visit(operandAt);
    return at;
}

// An operand naming output register reg directly (one immediate index).
bool IsOutputRegister(const std::vector<uint32_t> &tokens, size_t at, uint32_t reg) {
    const uint32_t token = tokens[at];
    // The index token is compared last, once the checks have shown that it directly follows the
    // operand token. Extended tokens would push it further on, so such an operand does not match.
    return OperandType(token) == OperandOutput && (token >> 20 & 3) == 1 && (token >> 22 & 7) == 0 &&
           !(token >> 31) && tokens[at + 1] == reg;
}

// Needs two passes, because the number of the new temporary comes from a declaration that must be
// found before any operand is changed. The chunk is replaced only at the end, so an error leaves
// it as it was.
bool RewriteProgram(std::vector<uint8_t> *chunk, uint32_t keepRegister, std::string *error) {
    if (chunk->size() < 8 || chunk->size() % 4 != 0) {
        *error = "the program chunk is malformed";
        return false;
    }
    std::vector<uint32_t> tokens(chunk->size() / 4);
    for (size_t i = 0; i < tokens.size(); i++) tokens[i] = Read32(chunk->data() + 4 * i);
    // The second token holds the program's length in tokens, the two leading tokens included.
    if (tokens[1] != tokens.size()) {
        *error = "the program length does not match its chunk";
        return false;
    }
    if ((tokens[0] >> 16) != 0) {
        *error = "not a pixel shader";
        return false;
    }
    // First pass: the temporaries declared, and where instructions start.
    uint32_t temps = 0;
    size_t tempsAt = 0, firstInstruction = 0;
    for (size_t at = 2; at < tokens.size();) {
        const uint32_t opcode = tokens[at] & 0x7FF;
        // Lengths count tokens and include the opcode token. Custom data keeps its length in the
        // second token, the others in bits 24 to 30. A length of 0 is refused, since the walk
        // would never advance.
        const size_t length = opcode == OpCustomData ? (at + 1 < tokens.size() ? tokens[at + 1] : 0) : tokens[at] >> 24 & 0x7F;
        if (length == 0 || at + length > tokens.size()) {
            *error = "an instruction runs past the program";
            return false;
        }
        if (opcode == OpDclTemps) {
            temps = tokens[at + 1];
            tempsAt = at;
        }
        // Index 0 can mean "not found" because the walk starts at 2. Custom data is passed over,
        // as it may stand among the declarations.
        if (firstInstruction == 0 && opcode != OpCustomData && (opcode < OpFirstDeclaration || opcode > OpLastDeclaration))
            firstInstruction = at;
        if (opcode > OpLastDeclaration) {
            *error = "the program uses an instruction this rewrite does not know (" + std::to_string(opcode) + ")";
            return false;
        }
        at += length;
    }
    // Temporaries are numbered from 0, so the old count is the first free number: a program
    // declaring 3 uses r0 to r2, the output moves to r3, and 4 are declared.
    const uint32_t keepTemp = temps;
    std::vector<uint32_t> out(tokens.begin(), tokens.begin() + 2);
    int keepWrites = 0, returns = 0;
    for (size_t at = 2; at < tokens.size();) {
        const uint32_t opcode = tokens[at] & 0x7FF;
        const size_t length = opcode == OpCustomData ? tokens[at + 1] : tokens[at] >> 24 & 0x7F;
        const size_t end = at + length;
        // A program without temporaries gets a declaration of one, placed ahead of its first
        // instruction; keepTemp is then 0.
        if (tempsAt == 0 && at == firstInstruction) {
            out.push_back(OpDclTemps | 2u << 24);
            out.push_back(1);
        }
        // The output leaves the signature, so its declaration is dropped from the program as well.
        if (opcode == OpDclOutput && length == 3 && IsOutputRegister(tokens, at + 1, keepRegister)) {
            at = end;
            continue;
        }
        // A discard put ahead of a conditional return would run whether or not the return is
        // taken.
        if (opcode == OpRetc) {
            *error = "conditional returns are not handled";
            return false;
        }
        if (opcode == OpRet) {
            // discard_z r(keepTemp).x
            out.push_back(OpDiscard | 3u << 24);
            // A four-component operand with one component selected, x; the register type is 0, a
            // temporary, and its single index is the next token.
            out.push_back(2u | 2u << 2 | 1u << 20);
            out.push_back(keepTemp);
            returns++;
        }
        // Operands are edited in tokens itself, so the copy into out further down picks the
        // changes up. Declarations and custom data are copied without this walk.
        if (opcode < OpFirstDeclaration && opcode != OpCustomData) {
            size_t operand = at + 1;
            uint32_t extended = tokens[at] >> 31;
            while (extended) extended = tokens[operand++] >> 31;
            while (operand < end) {
                bool bad = false;
                operand = WalkOperand(tokens, operand, end, [&](size_t index) {
                    if (OperandType(tokens[index]) != OperandOutput || tokens[index] >> 31) return;
                    if (!IsOutputRegister(tokens, index, keepRegister)) {
                        // An output whose index is not a plain constant could reach the removed
                        // register at run time, so it is reported as an error instead of being
                        // passed over.
                        if ((tokens[index] >> 22 & 7) != 0) bad = true;
                        return;
                    }
                    // Only the register type and number change. The write mask stays, so with 3
                    // old temporaries a write to the output's x becomes a write to r3.x.
                    SetOperandType(&tokens[index], OperandTemp);
                    tokens[index + 1] = keepTemp;
                    keepWrites++;
                });
                if (operand == 0 || bad) {
                    *error = "an operand of instruction " + std::to_string(opcode) + " cannot be read";
                    return false;
                }
            }
        }
        // Without a declaration tempsAt is 0, which at never equals, since it starts at 2.
        if (at == tempsAt) {
            out.push_back(tokens[at]);
            out.push_back(temps + 1);
        } else {
            out.insert(out.end(), tokens.begin() + at, tokens.begin() + end);
        }
        at = end;
    }
    // Without a write the discard would test a temporary that was never set; without a return no
    // discard was emitted at all.
    if (keepWrites == 0 || returns == 0) {
        *error = "the keep output is never written or the program never returns";
        return false;
    }
    // The removed declaration and the added tokens change the length, so the header is set from
    // the final count.
    out[1] = static_cast<uint32_t>(out.size());
    chunk->clear();
    for (uint32_t token : out) Append32(chunk, token);
    return true;
}

// Removes the element of register reg from an output signature; false when it is not there.
bool RemoveSignatureElement(std::vector<uint8_t> *chunk, const char *semantic, uint32_t semanticIndex,
                            uint32_t *removedRegister, std::string *error) {
    const std::vector<uint8_t> &in = *chunk;
    if (in.size() < 8) {
        *error = "the output signature is malformed";
        return false;
    }
    const uint32_t count = Read32(in.data());
    const uint32_t first = Read32(in.data() + 4);
    // The sum is made in 64 bits, so a huge count cannot wrap around and pass. The element table
    // must start directly after the two leading words.
    if (first != 8 || first + uint64_t(count) * 24 > in.size()) {
        *error = "the output signature is malformed";
        return false;
    }
    // Names are held as strings because their offsets change when the table loses an entry. Fields
    // keeps the five words after the name offset unchanged.
    struct Element {
        std::string Name;
        uint32_t Fields[5];
    };
    std::vector<Element> kept;
    bool found = false;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *e = in.data() + 8 + 24 * i;
        const uint32_t nameAt = Read32(e);
        // The terminator must lie inside the chunk, because the name is read below as a C string.
        if (nameAt >= in.size() || memchr(in.data() + nameAt, 0, in.size() - nameAt) == nullptr) {
            *error = "a signature name lies outside its chunk";
            return false;
        }
        Element element;
        element.Name = reinterpret_cast<const char *>(in.data() + nameAt);
        for (int f = 0; f < 5; f++) element.Fields[f] = Read32(e + 4 + 4 * f);
        // Fields[0] is the semantic index and Fields[3] the register number that RewriteProgram
        // looks for.
        if (SameIgnoringCase(element.Name.c_str(), semantic) && element.Fields[0] == semanticIndex) {
            *removedRegister = element.Fields[3];
            found = true;
            continue;
        }
        kept.push_back(element);
    }
    if (!found) {
        *error = std::string("the shader has no output ") + semantic + std::to_string(semanticIndex);
        return false;
    }
    std::vector<uint8_t> out;
    Append32(&out, static_cast<uint32_t>(kept.size()));
    Append32(&out, 8);
    // Names follow the table: with 2 elements kept the first lies at 8 + 48 = 56, and if it is
    // "SV_Target", 10 bytes with its terminator, the second lies at 66. A name used by several
    // elements is written once for each.
    uint32_t nameAt = static_cast<uint32_t>(8 + 24 * kept.size());
    std::vector<uint8_t> names;
    for (const Element &element : kept) {
        Append32(&out, nameAt + static_cast<uint32_t>(names.size()));
        for (uint32_t field : element.Fields) Append32(&out, field);
        names.insert(names.end(), element.Name.begin(), element.Name.end());
        names.push_back(0);
    }
    // The chunk is then filled up to a multiple of 4 here, because WriteDxbc adds no padding
    // between chunks.
    out.insert(out.end(), names.begin(), names.end());
    while (out.size() % 4 != 0) out.push_back(0xAB);
    *chunk = out;
    return true;
}

} // namespace

void DxbcChecksum(const uint8_t *data, size_t size, uint32_t checksum[4]) {
    Md5 md5;
    const size_t full = size / 64 * 64;
    for (size_t at = 0; at < full; at += 64) md5.Block(data + at);
    // The container's own padding: the bit count leads the last block, a second form of it ends it.
    const uint32_t bits = static_cast<uint32_t>(size * 8);
    const size_t left = size - full;
    uint8_t block[64] = {};
    // The closing block holds 4 bytes of bit count, the data left over, the 0x80 mark and 4 final
    // bytes. At most 55 bytes of data fit, as 4 + 55 + 1 = 60; from 56 on the data gets a block of
    // its own and the counts go into another.
    if (left >= 56) {
        memcpy(block, data + full, left);
        block[left] = 0x80;
        md5.Block(block);
        memset(block, 0, sizeof(block));
        Write32(block, bits);
        Write32(block + 60, bits >> 2 | 1);
    } else {
        Write32(block, bits);
        memcpy(block + 4, data + full, left);
        block[4 + left] = 0x80;
        // For 100 bytes, 36 are left after one full block: bits is 800, so the block begins with
        // 800 and ends with 200 | 1 = 201.
        Write32(block + 60, bits >> 2 | 1);
    }
    md5.Block(block);
    for (int i = 0; i < 4; i++) checksum[i] = md5.State[i];
}

// chunks is emptied first; after a failure it may hold the chunks read up to that point.
bool ParseDxbc(const std::vector<uint8_t> &blob, std::vector<DxbcChunk> *chunks) {
    chunks->clear();
    // The header takes 32 bytes: the total size stands at 24 and must equal the blob's, the chunk
    // count at 28, and the offset table starts at 32.
    if (blob.size() < 32 || Read32(blob.data()) != FourCC('D', 'X', 'B', 'C') || Read32(blob.data() + 24) != blob.size())
        return false;
    const uint32_t count = Read32(blob.data() + 28);
    if (32 + uint64_t(count) * 4 > blob.size()) return false;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t at = Read32(blob.data() + 32 + 4 * i);
        // Each chunk needs 8 bytes for its code and size before the size can be read. The 64-bit
        // sums keep large offsets from wrapping.
        if (uint64_t(at) + 8 > blob.size()) return false;
        const uint32_t size = Read32(blob.data() + at + 4);
        if (uint64_t(at) + 8 + size > blob.size()) return false;
        chunks->push_back(DxbcChunk{Read32(blob.data() + at), std::vector<uint8_t>(blob.begin() + at + 8,
                                                                                     blob.begin() + at + 8 + size)});
    }
    return true;
}

std::vector<uint8_t> WriteDxbc(const std::vector<DxbcChunk> &chunks) {
    std::vector<uint8_t> out;
    Append32(&out, FourCC('D', 'X', 'B', 'C'));
    // Room for the checksum, which can be computed only when everything after it is final.
    for (int i = 0; i < 4; i++) Append32(&out, 0);
    Append32(&out, 1);
    Append32(&out, 0);   // total size, below
    Append32(&out, static_cast<uint32_t>(chunks.size()));
    // Offsets count from the container's start. With two chunks the first lies at 32 + 8 = 40, and
    // if it holds 12 bytes, the second lies at 40 + 8 + 12 = 60.
    size_t at = out.size() + 4 * chunks.size();
    for (const DxbcChunk &chunk : chunks) {
        Append32(&out, static_cast<uint32_t>(at));
        at += 8 + chunk.Data.size();
    }
    for (const DxbcChunk &chunk : chunks) {
        Append32(&out, chunk.FourCC);
        Append32(&out, static_cast<uint32_t>(chunk.Data.size()));
        out.insert(out.end(), chunk.Data.begin(), chunk.Data.end());
    }
    Write32(out.data() + 24, static_cast<uint32_t>(out.size()));
    uint32_t checksum[4];
    // The hash covers everything after the checksum field, the total size included, so it must run
    // after that size is set.
    DxbcChecksum(out.data() + 20, out.size() - 20, checksum);
    for (int i = 0; i < 4; i++) Write32(out.data() + 4 + 4 * i, checksum[i]);
    return out;
}

bool OutputToDiscard(std::vector<uint8_t> *blob, const char *semantic, uint32_t semanticIndex, std::string *error) {
    std::vector<DxbcChunk> chunks;
    if (!ParseDxbc(*blob, &chunks)) {
        *error = "the byte code is not a shader container";
        return false;
    }
    uint32_t keepRegister = 0;
    bool signature = false, program = false;
    // The signature gets a loop of its own, since it may stand after the program in the container
    // and its register is needed first.
    for (DxbcChunk &chunk : chunks) {
        if (chunk.FourCC == FourCC('O', 'S', 'G', 'N')) {
            if (!RemoveSignatureElement(&chunk.Data, semantic, semanticIndex, &keepRegister, error)) return false;
            signature = true;
        }
    }
    for (DxbcChunk &chunk : chunks) {
        if (chunk.FourCC == FourCC('S', 'H', 'D', 'R') || chunk.FourCC == FourCC('S', 'H', 'E', 'X')) {
            if (!signature || !RewriteProgram(&chunk.Data, keepRegister, error)) {
                if (!signature) *error = "the shader has no output signature";
                return false;
            }
            program = true;
        }
    }
    if (!program) {
        *error = "the shader has no program";
        return false;
    }
    *blob = WriteDxbc(chunks);
    return true;
}

} // namespace MvShader
