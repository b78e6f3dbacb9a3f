#!/usr/bin/env python3
"""Makes the image fixtures of test_images in tests/images/fixtures.

Run from the repository root:  python3 tests/images/make-fixtures.py

Every fixture X comes with a reference decode made by a standard tool:
  X.rgba16  ImageMagick's decode of the file (/usr/bin/convert X -depth 16 rgba:X.rgba16), or
  X.rgba    the 8-bit RGBA pixels this script encoded, for files written here byte by byte.
Files are written with ImageMagick (/usr/bin/convert) where it can produce the variant, and by
this script (struct/zlib) for the variants it cannot: PNG colour types and bit depths, RLE4, the
old core BMP header, top-down BMPs, TGA corner orders and 16-bit TGA, DDS formats named by
number, premultiplied and cube-map DDS, and the raw BGRA format.
"""
import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'fixtures')
CONVERT = '/usr/bin/convert'
W, H = 13, 7


def base_rgba():
    """The picture most fixtures show: 13 x 7, varied colours and alpha."""
    px = []
    for y in range(H):
        for x in range(W):
            r = (x * 20 + y * 3) & 255
            g = (y * 37 + x * 5) & 255
            b = (x * y * 7 + 40) & 255
            a = [255, 0, 128, 64, 200][(x + y) % 5]
            px.append((r, g, b, a))
    return px


PALETTE16 = [(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255),
             (255, 0, 255), (128, 0, 0), (0, 128, 0), (0, 0, 128), (128, 128, 0), (0, 128, 128), (128, 0, 128),
             (192, 192, 192), (64, 64, 64)]


def index16(x, y):
    return (x + y * 3) % 16


def path(name):
    return os.path.join(OUT, name)


def write(name, data):
    with open(path(name), 'wb') as f:
        f.write(data)


def write_raw_rgba(name, pixels):
    write(name, bytes(v for p in pixels for v in p))


def im(args, out):
    """Runs ImageMagick; a trailing 'FORMAT:' argument names the output coder."""
    prefix = ''
    if args and args[-1].endswith(':'):
        prefix = args[-1]
        args = args[:-1]
    subprocess.run([CONVERT] + args + [prefix + path(out)], check=True)


def im_reference(name, extra=()):
    subprocess.run([CONVERT, path(name)] + list(extra) + ['-depth', '16', 'rgba:' + path(name + '.rgba16')], check=True)


def pam(pixels, alpha=True, w=W, h=H):
    """A PAM image ImageMagick reads as its source."""
    depth = 4 if alpha else 3
    tupl = 'RGB_ALPHA' if alpha else 'RGB'
    head = 'P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n' % (w, h, depth, tupl)
    body = bytes(v for p in pixels for v in (p if alpha else p[:3]))
    return head.encode() + body


# ---- PNG, written chunk by chunk ---------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(rows, color_type, depth, plte=None, trns=None, w=W, h=H):
    raw = b''.join(b'\x00' + r for r in rows)
    out = b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, color_type, 0, 0, 0))
    if plte is not None:
        out += png_chunk(b'PLTE', bytes(v for c in plte for v in c))
    if trns is not None:
        out += png_chunk(b'tRNS', trns)
    out += png_chunk(b'IDAT', zlib.compress(raw, 9)) + png_chunk(b'IEND', b'')
    return out


def pack_bits(values, bits):
    """Packs samples of fewer than 8 bits, most significant first, padding the last byte."""
    out, acc, n = bytearray(), 0, 0
    for v in values:
        acc = (acc << bits) | v
        n += bits
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return bytes(out)


def make_png(px):
    grey8 = [[(x * 19 + y * 11) & 255 for x in range(W)] for y in range(H)]
    for bits in (1, 2, 4, 8):
        rows = [pack_bits([v >> (8 - bits) for v in row], bits) for row in grey8]
        write('grey%d.png' % bits, png(rows, 0, bits))
    grey16 = [[(x * 5003 + y * 977) & 0xFFFF for x in range(W)] for y in range(H)]
    write('grey16.png', png([b''.join(struct.pack('>H', v) for v in row) for row in grey16], 0, 16))
    # Grey with a transparent level (tRNS): level 2 of a 2-bit image.
    rows = [pack_bits([(x + y) % 4 for x in range(W)], 2) for y in range(H)]
    write('grey2_trns.png', png(rows, 0, 2, trns=struct.pack('>H', 2)))
    # Grey + alpha, 8 and 16 bits.
    write('greyalpha8.png', png([bytes(v for x in range(W) for v in (grey8[y][x], (x * 40) & 255)) for y in range(H)], 4, 8))
    write('greyalpha16.png', png([b''.join(struct.pack('>HH', grey16[y][x], (x * 7000 + 5) & 0xFFFF) for x in range(W))
                                  for y in range(H)], 4, 16))
    # RGB and RGBA, 8 and 16 bits.
    rgb = [[px[y * W + x] for x in range(W)] for y in range(H)]
    write('rgb8.png', png([bytes(v for p in row for v in p[:3]) for row in rgb], 2, 8))
    write('rgba8.png', png([bytes(v for p in row for v in p) for row in rgb], 6, 8))
    write('rgb16.png', png([b''.join(struct.pack('>HHH', p[0] * 256 + x * 17, p[1] * 256 + y * 31, p[2] * 257)
                                     for x, p in enumerate(row)) for y, row in enumerate(rgb)], 2, 16))
    write('rgba16.png', png([b''.join(struct.pack('>HHHH', p[0] * 257, p[1] * 256 + 99, p[2] * 257, p[3] * 256 + x)
                                      for x, p in enumerate(row)) for row in rgb], 6, 16))
    # RGB with a transparent colour: the colour of pixel (3, 2).
    t = rgb[2][3]
    write('rgb8_trns.png', png([bytes(v for p in row for v in p[:3]) for row in rgb], 2, 8,
                               trns=struct.pack('>HHH', t[0], t[1], t[2])))
    # Palettes: 1, 2, 4 and 8 bits; a tRNS list of 3 entries.
    for bits in (1, 2, 4, 8):
        count = 1 << bits
        plte = [PALETTE16[i % 16] if i < 16 else ((i * 7) & 255, (i * 13) & 255, (i * 29) & 255) for i in range(count)]
        rows = [pack_bits([(x * 5 + y * 3) % count for x in range(W)], bits) if bits < 8 else
                bytes((x * 5 + y * 3) % count for x in range(W)) for y in range(H)]
        write('pal%d.png' % bits, png(rows, 3, bits, plte=plte))
    plte = PALETTE16
    rows = [bytes(index16(x, y) for x in range(W)) for y in range(H)]
    write('pal8_trns3.png', png(rows, 3, 8, plte=plte, trns=bytes([0, 100, 200])))
    # Interlaced (Adam7), made by ImageMagick from the RGBA picture.
    write('source_rgba.pam', pam(px))
    im([path('source_rgba.pam'), '-interlace', 'PNG', 'PNG32:'], 'interlaced.png')
    im([path('pal8_trns3.png'), '-interlace', 'PNG', 'PNG8:'], 'interlaced_pal.png')
    os.remove(path('source_rgba.pam'))
    for name in ('grey1.png', 'grey2.png', 'grey4.png', 'grey8.png', 'grey16.png', 'grey2_trns.png', 'greyalpha8.png',
                 'greyalpha16.png', 'rgb8.png', 'rgba8.png', 'rgb16.png', 'rgba16.png', 'rgb8_trns.png', 'pal1.png',
                 'pal2.png', 'pal4.png', 'pal8.png', 'pal8_trns3.png', 'interlaced.png', 'interlaced_pal.png'):
        im_reference(name)


# ---- JPEG, by ImageMagick ---------------------------------------------------------------------------

def make_jpeg(px):
    # A smooth picture at 32 x 24 so that the codec's output is meaningful.
    jw, jh = 32, 24
    smooth = [((x * 8) & 255, (y * 10) & 255, ((x + y) * 4) & 255, 255) for y in range(jh) for x in range(jw)]
    write('source.pam', pam(smooth, alpha=False, w=jw, h=jh))
    src = path('source.pam')
    im([src, '-quality', '90', '-sampling-factor', '2x2'], 'jpeg420.jpg')
    im([src, '-quality', '95', '-sampling-factor', '1x1'], 'jpeg444.jpg')
    im([src, '-quality', '90', '-interlace', 'JPEG'], 'progressive.jpg')
    im([src, '-colorspace', 'Gray', '-quality', '90'], 'grey.jpg')
    im([src, '-colorspace', 'CMYK', '-quality', '95'], 'cmyk.jpg')
    os.remove(src)
    for name in ('jpeg420.jpg', 'jpeg444.jpg', 'progressive.jpg', 'grey.jpg', 'cmyk.jpg'):
        im_reference(name)
    # A complete progressive file without its end marker: every scan is there.
    with open(path('progressive.jpg'), 'rb') as f:
        data = f.read()
    assert data[-2:] == b'\xff\xd9'
    write('progressive_noeoi.jpg', data[:-2])
    with open(path('progressive.jpg.rgba16'), 'rb') as f:
        write('progressive_noeoi.jpg.rgba16', f.read())


# ---- BMP ----------------------------------------------------------------------------------------------

def bmp_file(info_header, palette, pixel_data):
    offset = 14 + len(info_header) + len(palette)
    return b'BM' + struct.pack('<IHHI', offset + len(pixel_data), 0, 0, offset) + info_header + palette + pixel_data


def info40(w, h, bits, compression, image_size, colours=0):
    return struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, compression, image_size, 2835, 2835, colours, 0)


def rle4_encode(row):
    """RLE4 for one row of 4-bit indices: runs of equal pairs, literal runs elsewhere."""
    out, i, n = bytearray(), 0, len(row)
    while i < n:
        # A run of repeating two-colour patterns.
        j = i + 2
        while j < n and j - i < 255 and row[j] == row[j - 2]:
            j += 1
        if j - i >= 4 or n - i < 3:
            length = min(j, n) - i
            a = row[i]
            b = row[i + 1] if i + 1 < n else 0
            out += bytes([length, (a << 4) | b])
            i += length
        else:
            length = min(n - i, 6)
            nib = row[i:i + length]
            data = pack_bits(nib, 4)
            if len(data) % 2:
                data += b'\x00'
            out += bytes([0, length]) + data
            i += length
    return bytes(out)


def make_bmp(px):
    write('source_rgba.pam', pam(px))
    write('source_rgb.pam', pam(px, alpha=False))
    src, srcrgb = path('source_rgba.pam'), path('source_rgb.pam')
    im([srcrgb, 'BMP3:'], 'rgb24.bmp')
    im([src, '-define', 'bmp3:alpha=true', 'BMP3:'], 'bgra32.bmp')   # 40-byte header, 32 bits with alpha
    im([src, 'BMP:'], 'bitfields32.bmp')       # 124-byte header, bit fields with alpha
    im([srcrgb, '-define', 'bmp:subtype=RGB565'], 'rgb565.bmp')
    im([srcrgb, '-define', 'bmp:subtype=RGB555'], 'rgb555.bmp')
    im([srcrgb, '-colors', '200', '-type', 'Palette', '-compress', 'None', 'BMP3:'], 'pal8.bmp')
    im([srcrgb, '-colors', '200', '-type', 'Palette', '-compress', 'RLE', 'BMP3:'], 'rle8.bmp')
    im([srcrgb, '-colors', '16', '-type', 'Palette', 'BMP3:'], 'pal4.bmp')
    im([srcrgb, '-threshold', '50%', '-type', 'Bilevel', 'BMP3:'], 'pal1.bmp')
    os.remove(src)
    os.remove(srcrgb)

    # Written here: top-down 24-bit, RLE4, the core header, 16 bits plain.
    rows = []
    for y in range(H):
        row = bytes(v for x in range(W) for v in (px[y * W + x][2], px[y * W + x][1], px[y * W + x][0]))
        rows.append(row + b'\x00' * ((4 - len(row) % 4) % 4))
    write('topdown24.bmp', bmp_file(info40(W, -H, 24, 0, len(rows) * len(rows[0])), b'', b''.join(rows)))
    write_raw_rgba('topdown24.bmp.rgba', [(p[0], p[1], p[2], 255) for p in px])

    pal = b''.join(bytes([c[2], c[1], c[0], 0]) for c in PALETTE16)
    data = b''
    for y in range(H - 1, -1, -1):
        data += rle4_encode([index16(x, y) for x in range(W)]) + b'\x00\x00'
    data += b'\x00\x01'
    write('rle4.bmp', bmp_file(info40(W, H, 4, 2, len(data), 16), pal, data))
    write_raw_rgba('rle4.bmp.rgba', [PALETTE16[index16(x, y)] + (255,) for y in range(H) for x in range(W)])

    core = struct.pack('<IHHHH', 12, W, H, 1, 8)
    pal3 = b''.join(bytes([c[2], c[1], c[0]]) for c in PALETTE16)
    rows = []
    for y in range(H - 1, -1, -1):
        row = bytes(index16(x, y) for x in range(W))
        rows.append(row + b'\x00' * ((4 - len(row) % 4) % 4))
    write('core8.bmp', bmp_file(core, pal3, b''.join(rows)))
    write_raw_rgba('core8.bmp.rgba', [PALETTE16[index16(x, y)] + (255,) for y in range(H) for x in range(W)])

    # Bit fields in version 5 (32 bits) and version 4 (16 bits) headers, whose masks are inside the
    # header, with alpha masks whose bits are 0 in every pixel: the alpha is unused.
    v5tail = b'\x00' * (124 - 56)
    rows = []
    for y in range(H - 1, -1, -1):
        rows.append(bytes(v for x in range(W) for v in (px[y * W + x][2], px[y * W + x][1], px[y * W + x][0], 0)))
    data = b''.join(rows)
    head = struct.pack('<IiiHHIIiiIIIIII', 124, W, H, 1, 32, 3, len(data), 2835, 2835, 0, 0,
                       0xFF0000, 0xFF00, 0xFF, 0xFF000000) + v5tail
    write('bitfields32_noalpha.bmp', bmp_file(head, b'', data))
    write_raw_rgba('bitfields32_noalpha.bmp.rgba', [(p[0], p[1], p[2], 255) for p in px])
    rows, expect = [], []
    for y in range(H - 1, -1, -1):
        row = b''.join(struct.pack('<H', (px[y * W + x][0] >> 3) << 10 | (px[y * W + x][1] >> 3) << 5 |
                                   (px[y * W + x][2] >> 3)) for x in range(W))
        rows.append(row + b'\x00' * ((4 - len(row) % 4) % 4))
    data = b''.join(rows)
    head = struct.pack('<IiiHHIIiiIIIIII', 108, W, H, 1, 16, 3, len(data), 2835, 2835, 0, 0,
                       0x7C00, 0x3E0, 0x1F, 0x8000) + b'\x00' * (108 - 56)
    write('bitfields16_noalpha.bmp', bmp_file(head, b'', data))
    write_raw_rgba('bitfields16_noalpha.bmp.rgba', [((p[0] >> 3) * 255 // 31, (p[1] >> 3) * 255 // 31,
                                                     (p[2] >> 3) * 255 // 31, 255) for p in px])

    for name in ('rgb24.bmp', 'bgra32.bmp', 'bitfields32.bmp', 'rgb565.bmp', 'rgb555.bmp', 'pal8.bmp', 'rle8.bmp',
                 'pal4.bmp', 'pal1.bmp'):
        im_reference(name)


# ---- TGA ------------------------------------------------------------------------------------------------

def tga_header(image_type, map_type, map_first, map_length, map_bits, w, h, bits, descriptor, id_field=b'', origin=(0, 0)):
    return struct.pack('<BBBHHBHHHHBB', len(id_field), map_type, image_type, map_first, map_length, map_bits, origin[0],
                       origin[1], w, h, bits, descriptor) + id_field


def tga_rle(pixels, size):
    """Run-length packets over the whole picture (packets cross rows)."""
    out, i, n = bytearray(), 0, len(pixels)
    while i < n:
        j = i + 1
        while j < n and j - i < 128 and pixels[j] == pixels[i]:
            j += 1
        if j - i >= 2:
            out.append(0x80 | (j - i - 1))
            out += pixels[i]
            i = j
        else:
            k = i + 1
            while k < n and k - i < 128 and (k + 1 >= n or pixels[k] != pixels[k + 1]):
                k += 1
            out.append(k - i - 1)
            for p in pixels[i:k]:
                out += p
            i = k
    return bytes(out)


def make_tga(px):
    write('source_rgba.pam', pam(px))
    write('source_rgb.pam', pam(px, alpha=False))
    src, srcrgb = path('source_rgba.pam'), path('source_rgb.pam')
    im([srcrgb, 'TGA:'], 'rgb24.tga')
    im([src, 'TGA:'], 'rgba32.tga')
    im([src, '-compress', 'RLE', 'TGA:'], 'rle32.tga')
    im([srcrgb, '-colors', '50', '-type', 'Palette', 'TGA:'], 'mapped.tga')
    im([srcrgb, '-colors', '50', '-type', 'Palette', '-compress', 'RLE', 'TGA:'], 'mapped_rle.tga')
    os.remove(src)
    os.remove(srcrgb)
    # ImageMagick keeps a TGA's corner as orientation data: -auto-orient applies it.
    for name in ('rgb24.tga', 'rgba32.tga', 'rle32.tga', 'mapped.tga', 'mapped_rle.tga'):
        im_reference(name, ['-auto-orient'])

    # Written here, with the picture's pixels as reference.
    bgra = [bytes([p[2], p[1], p[0], p[3]]) for p in px]
    ref = [p for p in px]
    # Top-left origin (bit 5), 8 alpha bits, with an ID field and a version-2 footer.
    footer = struct.pack('<II', 0, 0) + b'TRUEVISION-XFILE.\x00'
    write('topleft32.tga', tga_header(2, 0, 0, 0, 0, W, H, 32, 0x28, b'morva') + b''.join(bgra) + footer)
    write_raw_rgba('topleft32.tga.rgba', ref)
    # Bottom-up rows (bit 5 clear), the usual order.
    rows = [bgra[y * W:(y + 1) * W] for y in range(H)][::-1]
    write('bottomleft32.tga', tga_header(2, 0, 0, 0, 0, W, H, 32, 0x08) + b''.join(p for r in rows for p in r))
    write_raw_rgba('bottomleft32.tga.rgba', ref)
    # Right-to-left rows, bottom-up (bit 4 set, bit 5 clear).
    rows = [bgra[y * W:(y + 1) * W][::-1] for y in range(H)][::-1]
    write('righttoleft32.tga', tga_header(2, 0, 0, 0, 0, W, H, 32, 0x18) + b''.join(p for r in rows for p in r))
    write_raw_rgba('righttoleft32.tga.rgba', ref)
    # 16 bits 5:5:5, top-left, run-length packets crossing rows.
    p16 = [struct.pack('<H', (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)) for p in px]
    flat = [p16[y * W + x] if (x + y) % 3 else p16[0] for y in range(H) for x in range(W)]
    write('rle16.tga', tga_header(10, 0, 0, 0, 0, W, H, 16, 0x20) + tga_rle(flat, 2) + footer)
    expect = []
    for v in flat:
        q = struct.unpack('<H', v)[0]
        expect.append(((q >> 10 & 31) * 255 // 31, (q >> 5 & 31) * 255 // 31, (q & 31) * 255 // 31, 255))
    write_raw_rgba('rle16.tga.rgba', expect)
    # Colour-mapped with the map starting at index 10 (24-bit entries), bottom-up.
    cmap = b''.join(bytes([c[2], c[1], c[0]]) for c in PALETTE16)
    idx = bytes(10 + index16(x, y) for y in range(H - 1, -1, -1) for x in range(W))
    write('mapfirst10.tga', tga_header(1, 1, 10, 16, 24, W, H, 8, 0x00) + cmap + idx)
    write_raw_rgba('mapfirst10.tga.rgba', [PALETTE16[index16(x, y)] + (255,) for y in range(H) for x in range(W)])
    # Top-left with the screen position that paint programs write (the height as y origin).
    rgb = [bytes([p[2], p[1], p[0]]) for p in px]
    write('origin_topleft24.tga', tga_header(2, 0, 0, 0, 0, W, H, 24, 0x20, origin=(3, H)) + b''.join(rgb))
    write_raw_rgba('origin_topleft24.tga.rgba', [(p[0], p[1], p[2], 255) for p in px])
    # True colour with a colour map that has to be skipped.
    write('rgbwithmap.tga', tga_header(2, 1, 0, 16, 24, W, H, 32, 0x28) + cmap + b''.join(bgra))
    write_raw_rgba('rgbwithmap.tga.rgba', ref)


# ---- DDS --------------------------------------------------------------------------------------------------

def dds_header(w, h, flags, pitch, mips, pf_flags, fourcc, bits, masks, caps, caps2=0):
    pf = struct.pack('<II4sI4I', 32, pf_flags, fourcc, bits, *masks)
    return b'DDS ' + struct.pack('<7I', 124, flags, h, w, pitch, 0, mips) + b'\x00' * 44 + pf + \
        struct.pack('<5I', caps, caps2, 0, 0, 0)


def widen565(c):
    return ((c >> 11 & 31) * 255 // 31, (c >> 5 & 63) * 255 // 63, (c & 31) * 255 // 31)


def bc_colour_block(c0, c1, indices):
    return struct.pack('<HHI', c0, c1, sum(i << (2 * n) for n, i in enumerate(indices)))


def decode_colour(c0, c1, bc1):
    a, b = widen565(c0), widen565(c1)
    if not bc1 or c0 > c1:
        return [a + (255,), b + (255,), tuple((2 * x + y) // 3 for x, y in zip(a, b)) + (255,),
                tuple((x + 2 * y) // 3 for x, y in zip(a, b)) + (255,)]
    return [a + (255,), b + (255,), tuple((x + y) // 2 for x, y in zip(a, b)) + (255,), (0, 0, 0, 0)]


def make_dds(px):
    write('source_rgba.pam', pam(px))
    src = path('source_rgba.pam')
    # Block images at 16 x 8 (whole blocks) made from a smooth picture.
    bw, bh = 16, 8
    smooth = [((x * 16) & 255, (y * 32) & 255, 128, (x * 16 + y * 8) & 255) for y in range(bh) for x in range(bw)]
    write('smooth.pam', pam(smooth, w=bw, h=bh))
    im([path('smooth.pam'), '-define', 'dds:compression=dxt1', '-define', 'dds:mipmaps=0', 'DDS:'], 'dxt1.dds')
    im([path('smooth.pam'), '-define', 'dds:compression=dxt5', '-define', 'dds:mipmaps=0', 'DDS:'], 'dxt5.dds')
    im([path('smooth.pam'), '-define', 'dds:compression=dxt3', '-define', 'dds:mipmaps=0', 'DDS:'], 'dxt3.dds')
    im([src, '-define', 'dds:compression=none', '-define', 'dds:mipmaps=0', 'DDS:'], 'argb.dds')
    im([path('smooth.pam'), '-define', 'dds:compression=dxt1', '-define', 'dds:mipmaps=2', 'DDS:'], 'dxt1mips.dds')
    os.remove(src)
    os.remove(path('smooth.pam'))
    for name in ('dxt1.dds', 'dxt5.dds', 'dxt3.dds', 'argb.dds'):
        im_reference(name)

    # Direct3D 9 format numbers: 23 (5:6:5) and 113 (4 half floats), 36 (4 x 16-bit), 27 (3:3:2).
    p565 = [(p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3) for p in px]
    write('d3d23.dds', dds_header(W, H, 0x1007, 0, 0, 4, struct.pack('<I', 23), 0, (0, 0, 0, 0), 0x1000) +
          b''.join(struct.pack('<H', v) for v in p565))
    write_raw_rgba('d3d23.dds.rgba', [((v >> 11) * 255 // 31, (v >> 5 & 63) * 255 // 63, (v & 31) * 255 // 31, 255)
                                      for v in p565])
    half = {0: 0x0000, 64: 0x3400, 128: 0x3800, 255: 0x3C00, 200: 0x3A40}
    halves = []
    ref = []
    for i, p in enumerate(px):
        levels = [0, 64, 128, 255, 200]
        chans = [levels[(i + c) % 5] for c in range(4)]
        halves.append(struct.pack('<4H', *[half[c] for c in chans]))
        # 0x3400 = 0.25, 0x3800 = 0.5, 0x3C00 = 1.0, 0x3A40 = 0.78125: channel x 255 truncated.
        value = {0: 0, 64: 63, 128: 127, 255: 255, 200: 199}
        ref.append(tuple(value[c] for c in chans))
    write('d3d113.dds', dds_header(W, H, 0x1007, 0, 0, 4, struct.pack('<I', 113), 0, (0, 0, 0, 0), 0x1000) + b''.join(halves))
    write_raw_rgba('d3d113.dds.rgba', [(r[0], r[1], r[2], r[3]) for r in ref])
    words = [struct.pack('<4H', p[0] * 257, p[1] * 256 + 7, p[2] * 257, p[3] * 257) for p in px]
    write('d3d36.dds', dds_header(W, H, 0x1007, 0, 0, 4, struct.pack('<I', 36), 0, (0, 0, 0, 0), 0x1000) + b''.join(words))
    write_raw_rgba('d3d36.dds.rgba', px)
    v332 = [(p[0] >> 5) << 5 | (p[1] >> 5) << 2 | (p[2] >> 6) for p in px]
    write('d3d27.dds', dds_header(W, H, 0x1007, 0, 0, 4, struct.pack('<I', 27), 0, (0, 0, 0, 0), 0x1000) + bytes(v332))
    write_raw_rgba('d3d27.dds.rgba', [((v >> 5) * 255 // 7, (v >> 2 & 7) * 255 // 7, (v & 3) * 255 // 3, 255) for v in v332])

    # Premultiplied BC2 (DXT2) and BC3 (DXT4), one 4 x 4 block each, decoded here as reference.
    c0, c1 = 0xF81F, 0x07E0          # magenta, green
    idx = [(i * 3) % 4 for i in range(16)]
    alpha4 = [(i * 5) % 16 for i in range(16)]
    block2 = struct.pack('<Q', sum(a << (4 * i) for i, a in enumerate(alpha4))) + bc_colour_block(c0, c1, idx)
    colours = decode_colour(c0, c1, False)

    def unpremultiply(c, a, keep_when_zero):
        if a == 0:
            return c if keep_when_zero else (0, 0, 0)
        return tuple(min(255, v * 255 // a) for v in c)

    ref2 = []
    for i in range(16):
        a = alpha4[i] * 17
        ref2.append(unpremultiply(colours[idx[i]][:3], a, False) + (a,))
    write('dxt2.dds', dds_header(4, 4, 0x81007, 16, 0, 4, b'DXT2', 0, (0, 0, 0, 0), 0x1000) + block2)
    write_raw_rgba('dxt2.dds.rgba', ref2)
    a0, a1 = 40, 220                   # a0 <= a1: six values, then 0 and 255
    aidx = [i % 8 for i in range(16)]
    bits = sum(v << (3 * i) for i, v in enumerate(aidx))
    block4 = bytes([a0, a1]) + bits.to_bytes(6, 'little') + bc_colour_block(c0, c1, idx)
    avals = [a0, a1] + [((6 - i) * a0 + (i - 1) * a1) // 5 for i in range(2, 6)] + [0, 255]
    ref4 = [unpremultiply(colours[idx[i]][:3], avals[aidx[i]], True) + (avals[aidx[i]],) for i in range(16)]
    write('dxt4.dds', dds_header(4, 4, 0x81007, 16, 0, 4, b'DXT4', 0, (0, 0, 0, 0), 0x1000) + block4)
    write_raw_rgba('dxt4.dds.rgba', ref4)
    # BC3 with a0 > a1: eight interpolated values.
    a0, a1 = 230, 10
    block5 = bytes([a0, a1]) + bits.to_bytes(6, 'little') + bc_colour_block(c0, c1, idx)
    avals = [a0, a1] + [((8 - i) * a0 + (i - 1) * a1) // 7 for i in range(2, 8)]
    write('dxt5_interp.dds', dds_header(4, 4, 0x81007, 16, 0, 4, b'DXT5', 0, (0, 0, 0, 0), 0x1000) + block5)
    write_raw_rgba('dxt5_interp.dds.rgba', [colours[idx[i]][:3] + (avals[aidx[i]],) for i in range(16)])
    # BC1 with c0 <= c1: index 3 is transparent black.
    block1 = bc_colour_block(0x001F, 0x001F, [3, 2, 1, 0] * 4)
    col1 = decode_colour(0x001F, 0x001F, True)
    write('dxt1_transparent.dds', dds_header(4, 4, 0x81007, 8, 0, 4, b'DXT1', 0, (0, 0, 0, 0), 0x1000) + block1)
    write_raw_rgba('dxt1_transparent.dds.rgba', [col1[i] for i in [3, 2, 1, 0] * 4])

    # A cube map of six 2 x 2 XRGB faces with two levels each, and one with only some faces.
    faces = b''
    for f in range(6):
        faces += b''.join(struct.pack('<I', 0xFF000000 | f << 16 | i << 8 | 0x40) for i in range(4))
        faces += struct.pack('<I', 0xFF000000 | f << 16 | 0x9900)
    caps = 0x1000 | 0x8 | 0x400000
    write('cube.dds', dds_header(2, 2, 0x21007, 0, 2, 0x40, b'\x00' * 4, 32, (0xFF0000, 0xFF00, 0xFF, 0), caps, 0x200 | 0xFC00) + faces)
    write('cube_partial.dds', dds_header(2, 2, 0x1007, 0, 0, 0x40, b'\x00' * 4, 32, (0xFF0000, 0xFF00, 0xFF, 0), 0x1008,
                                         0x200 | 0x400 | 0x800) + faces[:16])


# ---- BGRA raw ----------------------------------------------------------------------------------------------

def make_bgra(px):
    data = b'BGRA' + struct.pack('<III', 0x08080808, W, H) + bytes(v for p in px for v in (p[2], p[1], p[0], p[3]))
    write('raw8.bgra', data)
    write_raw_rgba('raw8.bgra.rgba', px)
    data = b'BGRA' + struct.pack('<III', 0x10101010, W, H) + b''.join(
        struct.pack('<4H', p[2] * 256 + 1, p[1] * 256 + 2, p[0] * 256 + 3, p[3] * 256 + 4) for p in px)
    write('raw16.bgra', data)
    write_raw_rgba('raw16.bgra.rgba', px)


def main():
    os.makedirs(OUT, exist_ok=True)
    px = base_rgba()
    make_png(px)
    make_jpeg(px)
    make_bmp(px)
    make_tga(px)
    make_dds(px)
    make_bgra(px)


if __name__ == '__main__':
    main()
