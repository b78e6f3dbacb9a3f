# Known-answer archives written field by field from the format's layout (independent of the
# C++ packer); writes archivevectors.h beside this script.
import os, struct, zlib

def le16(v): return struct.pack('<H', v)
def le32(v): return struct.pack('<I', v)
def le64(v): return struct.pack('<Q', v)
ONES = 0xFFFFFFFFFFFFFFFF

def keybytes(data):
    if len(data) < 4:
        data = data.split(b'\0')[0] + b'MORVAPAK'
    c1 = zlib.crc32(data[0::2]) & 0xFFFFFFFF
    c2 = zlib.crc32(data[1::2]) & 0xFFFFFFFF
    return le32(c1) + bytes([c2 & 0xFF, (c2 >> 8) & 0xFF, (c2 >> 16) & 0xFF])

def scramble(b, pos, key):
    return bytes(x ^ key[(pos + i) % 7] for i, x in enumerate(b))

def name_entry(name):
    units = len(name) // 4 + 1
    upper = bytes((c - 32) if 97 <= c <= 122 else c for c in name)
    up = upper + b'\0' * (units * 4 - len(name))
    nm = name + b'\0' * (units * 4 - len(name))
    return le16(units) + le16(sum(up) & 0xFFFF) + up + nm

def file_entry(nameoff, attr, dataoff, datasize, lz=ONES, huf=ONES, t=0):
    return le64(nameoff) + le64(attr) + le64(t) + le64(t) + le64(t) + le64(dataoff) + le64(datasize) + le64(lz) + le64(huf)

def dir_entry(self_, parent, count, first):
    return le64(self_) + le64(parent) + le64(count) + le64(first)

def header(headsize, datastart, headstart, fto, dto, charset, flags, kb):
    h = b'MV' + le16(8) + le32(headsize) + le64(datastart) + le64(headstart) + le64(fto) + le64(dto) + le32(charset) + le32(flags) + bytes([kb])
    return h + b'\0' * 15

class Bits:
    def __init__(self): self.bits = []
    def put(self, value, count):  # most significant first
        for i in range(count - 1, -1, -1): self.bits.append((value >> i) & 1)
    def bytes_msb(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(b[i + j] << (7 - j) for j in range(8)) for i in range(0, len(b), 8))

def huffman_tree(weights):
    w = list(weights) + [0] * 255
    parent = [None] * 511
    child = {}
    for node in range(256, 511):
        free = [i for i in range(node) if parent[i] is None]
        a = min(free, key=lambda i: (w[i], i))
        rest = [i for i in free if i != a]
        b = min(rest, key=lambda i: (w[i], i))
        w[node] = w[a] + w[b]
        child[node] = (a, b)
        parent[a] = parent[b] = node
    codes = {}
    def walk(n, path):
        if n < 256: codes[n] = path; return
        walk(child[n][0], path + [0]); walk(child[n][1], path + [1])
    walk(510, [])
    return codes

def huffman_stream(data, weights):
    codes = huffman_tree(weights)
    bits = []
    for c in data: bits += codes[c]
    coded = bits + [0] * (-len(bits) % 8)
    coded = bytes(sum(coded[i + j] << j for j in range(8)) for i in range(0, len(coded), 8))
    for total in range(1, 4096):   # the header holds the stream size; find the fixed point
        h = Bits()
        n = max(len(bin(len(data))) - 2, 1); h.put(n - 1, 6); h.put(len(data), n)
        m = max(len(bin(total)) - 2, 1); h.put(m - 1, 6); h.put(total, m)
        prev = 0
        for v in range(256):
            d = weights[v] - prev if v else weights[0]
            sign = 1 if d < 0 else 0
            mag = abs(d)
            k = 0
            while mag >= (1 << (2 * k + 2)): k += 1
            h.put(k, 3); h.put(sign, 1); h.put(mag, 2 * k + 2)
            prev = weights[v]
        s = h.bytes_msb() + coded
        if len(s) == total: return s, codes
    raise Exception('no fixed point')

def carray(name, data, comment):
    out = '// %s\n' % comment
    out += 'const uint8_t %s[%d] = {\n' % (name, len(data))
    for i in range(0, len(data), 16):
        out += '    ' + ', '.join('0x%02X' % b for b in data[i:i + 16]) + ',\n'
    return out + '};\n'

# ---- (a) a Huffman-coded member, nothing scrambled, table raw ------------------------------------
content_a = b'AABA'
weights = [0] * 256; weights[ord('A')] = 3; weights[ord('B')] = 1
stream_a, codes = huffman_stream(content_a, weights)
print('// codes', {chr(k): v for k, v in codes.items() if k in (65, 66)}, 'stream', stream_a.hex(), len(stream_a))
names = name_entry(b'') + name_entry(b'h.txt')
files = file_entry(0, 0x10, 0, 0) + file_entry(12, 0x20, 0, len(content_a), ONES, len(stream_a))
dirs = dir_entry(0, ONES, 1, 72)
block = names + files + dirs
img_a = header(len(block), 64, 64 + len(stream_a), len(names), len(names) + len(files), 932, 3, 255) + stream_a + block

# ---- (c) member keys from nested folders: scrambled, table raw ------------------------------------
key_string = b'KEYS'
akey = keybytes(key_string)
inner = b'nested data'
top = b'top'
names = b''
offs = []
for n in (b'', b'Sub', b'Inner', b'f.bin', b'top.txt'):
    offs.append(len(names))
    names += name_entry(n)
# file table: 0 root, 1 Sub (root), 2 top.txt (root), 3 Inner (in Sub), 4 f.bin (in Inner)
mkey_inner = keybytes(key_string + b'F.BIN' + b'INNER' + b'SUB')
mkey_top = keybytes(key_string + b'TOP.TXT')
data = scramble(inner, len(inner), mkey_inner) + scramble(top, len(top), mkey_top)
files = (file_entry(offs[0], 0x10, 0, 0) + file_entry(offs[1], 0x10, 32, 0) + file_entry(offs[4], 0x20, len(inner), len(top)) +
         file_entry(offs[2], 0x10, 64, 0) + file_entry(offs[3], 0x20, 0, len(inner)))
dirs = dir_entry(0, ONES, 2, 72) + dir_entry(72, 0, 1, 216) + dir_entry(216, 32, 1, 288)
block = names + files + dirs
img_c = header(len(block), 64, 64 + len(data), len(names), len(names) + len(files), 65001, 2, 255) + data + scramble(block, 0, akey)
print('// archive key', akey.hex(), 'inner key', mkey_inner.hex(), 'top key', mkey_top.hex())

# ---- (b) a text-packed image: an archive image, LZ-packed by hand, packed 7 bits a character ----
shader = b'float4 main() : SV_Target { return 1; }'
names = name_entry(b'') + name_entry(b'ps.bin')
files = file_entry(0, 0x10, 0, 0) + file_entry(12, 0x20, 0, len(shader))
dirs = dir_entry(0, ONES, 1, 72)
block = names + files + dirs
image = header(len(block), 64, 64 + len(shader), len(names), len(names) + len(files), 932, 3, 0) + shader + block
E = 0xE5
tokens = b''
i = 0
matches = 0
while i < len(image):
    # a match for runs of one byte (distance 1) of at least 4 bytes after the first
    run = 1
    while i + run < len(image) and image[i + run] == image[i] and run < 8196: run += 1
    tokens += bytes([image[i]]) if image[i] != E else bytes([E, E])
    if run - 1 >= 4:
        L = run - 1 - 4
        if L < 32:
            c = (L << 3) | 0
        else:
            c = ((L & 31) << 3) | 4
        cc = c + 1 if c >= E else c
        tokens += bytes([E, cc]) + (bytes([L >> 5]) if L >= 32 else b'') + bytes([0])
        matches += 1
        i += run
    else:
        i += 1
lz = le32(len(image)) + le32(9 + len(tokens)) + bytes([E]) + tokens
print('// image', len(image), 'lz', len(lz), 'matches', matches)
alphabet = (b" !#$%&'()*+,-./0123456789:;<=>@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~" + bytes(range(0xA1, 0xC5)))
assert len(alphabet) == 128
bits = Bits()
bits.put(int.from_bytes(le32(len(lz)), 'big'), 32)
bits.put(0, 3)
for b in lz: bits.put(b, 8)
while len(bits.bits) % 7: bits.bits.append(0)
text = bytes(alphabet[sum(bits.bits[i + j] << (6 - j) for j in range(7))] for i in range(0, len(bits.bits), 7))
# the last group holds only the characters its bytes need
groups = len(lz) // 7; last = len(lz) % 7
chars = 5 + groups * 8 + ((last * 8 + 6) // 7 if last else 0)
text = text[:chars]
print('// text', len(text))

# ---- the C++ header ---------------------------------------------------------------------------
h = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'archivevectors.h'), 'w')
h.write('''// Known-answer archives, written field by field from the format's layout (by
// tests/testing/archivevectors.py, an implementation of the layout of its own, not by the packer),
// shared by the library's tests under Wine and the native host tests.
#ifndef MORVA_ARCHIVEVECTORS_H
#define MORVA_ARCHIVEVECTORS_H

#include <stdint.h>

namespace MorvaVectors {

''')
h.write(carray('HuffmanArchive', img_a, '''An archive with one Huffman-coded member, "h.txt" = "AABA" (nothing scrambled, the table raw:
// flags 3, HuffmanKB 255, code page 932). Header: HeadSize 208, DataStart 64, HeadStart 260,
// FileTableOffset 32, DirTableOffset 176. At 64 the member's Huffman stream (196 bytes): 6 bits
// n = 2 and 3 bits size 4; 6 bits m = 7 and 8 bits stream size 196; then per byte value 3 bits k,
// a sign bit and 2k + 2 bits of difference: weights 0 but 'A' 3 and 'B' 1, so the tree gives 'A'
// the code 1 and 'B' the code 0 1 (root first); the coded data is the byte 0x1B (1 1 01 1, least
// significant bit first). Table: names "" (offset 0) and "h.txt" (offset 12, upper "H.TXT"); file
// entries: the root folder, then h.txt (DataSize 4, LzSize all ones, HuffmanSize 196); the root's
// folder entry (parent all ones, 1 entry from 72).'''))
h.write('\n')
h.write(carray('NestedKeyArchive', img_c, '''An archive whose members are scrambled with keys from their folders: key string "KEYS", table
// raw and scrambled with the archive key 61 6D E3 40 F1 A9 B5 (CRC-32 of "KY" and of "ES").
// Tree: Sub/Inner/f.bin = "nested data" (member key 9B 22 F1 76 64 93 B3, from
// "KEYS" "F.BIN" "INNER" "SUB") and top.txt = "top" (key 4E 4D 5C 7B 7F 9A F8, from "KEYS" "TOP.TXT");
// each is scrambled from position DataSize. Names in UTF-8 (65001), flags 2, HuffmanKB 255.'''))
h.write('\n')
h.write('const char NestedKeyString[] = "KEYS";\n\n')
h.write('// The text-packed form (7 bits a character, the library\'s own alphabet) of an LZ stream, written\n// token by token with the escape byte E5 and distance-1 matches over runs, of the image below.\n')
h.write('const char TextPackedImage[] =\n')
for i in range(0, len(text), 48):
    h.write('    "' + ''.join(chr(c) if c < 0x80 else '\\%03o' % c for c in text[i:i + 48]) + '"\n')
h.write('    ;\n\n')
h.write(carray('TextPackedArchive', image, '''The archive image inside: one member "ps.bin" stored as it is, nothing scrambled, table raw
// (flags 3, HuffmanKB 0).'''))
h.write('\n')
h.write('const char TextPackedMember[] = "%s";\n\n' % shader.decode())
h.write('''} // namespace MorvaVectors

#endif
''')
h.close()
