// The direct conversions of ConvertPixels: fixed rules for common pairs of layouts, which widen
// channels by shifting (the general path scales).
#include "mvpixelrows.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <tmmintrin.h>
#endif

namespace Morva {
namespace PixelRows {

// Recognises pixel layouts by channel count or exact colour masks and converts chosen pairs of
// them row by row with shifts, masks and ors. Identify turns a ColorFormat into a Layout;
// DirectPlain and DirectTrans pick a case by source layout, then by destination layout, and hand
// MapRows a small function that maps one pixel value to another. True means the whole area was
// converted; false means the pair has no case here and the destination has not been touched. RGB8
// into 32 bits first tries a shuffle of four pixels at a time and falls back to MapRows.
Layout Identify(const ColorFormat &f) {
    if (f.Kind != 0) return LayoutOther;
    // Formats described by channels are judged by count, depth and float flag alone; their colour
    // masks are not looked at.
    if (f.ChannelCount > 0) {
        if (f.IsFloat || f.ChannelBits != 8) return LayoutOther;
        return f.ChannelCount == 1 ? LayoutR8 : f.ChannelCount == 2 ? LayoutR8G8 : LayoutOther;
    }
    const uint32_t r = f.RedMask, g = f.GreenMask, b = f.BlueMask, a = f.AlphaMask;
    // All four masks must match exactly. The alpha mask is what tells X1R5G5B5 (0) from A1R5G5B5
    // (0x8000), whose colour masks are the same.
    auto is = [&](uint32_t R, uint32_t G, uint32_t B, uint32_t A) { return r == R && g == G && b == B && a == A; };
    switch (f.BitsPerPixel) {
    case 8: return is(0xFF0000, 0xFF00, 0xFF, 0) ? LayoutPalette8 : LayoutOther;
    case 16:
        if (is(0xF800, 0x7E0, 0x1F, 0)) return LayoutR5G6B5;
        if (is(0x7C00, 0x3E0, 0x1F, 0)) return LayoutX1R5G5B5;
        if (is(0x7C00, 0x3E0, 0x1F, 0x8000)) return LayoutA1R5G5B5;
        if (is(0xF800, 0x7C0, 0x3E, 0)) return LayoutR5G5B5X1;
        if (is(0xF800, 0x7C0, 0x3E, 1)) return LayoutR5G5B5A1;
        if (is(0xF00, 0xF0, 0xF, 0xF000)) return LayoutA4R4G4B4;
        return LayoutOther;
    case 24: return is(0xFF0000, 0xFF00, 0xFF, 0) ? LayoutRGB8 : LayoutOther;
    case 32:
        // With these colour masks the alpha mask picks the layout: 0 is X, the full top byte is A,
        // and another value, such as 0x7F000000, gives the Any layout.
        if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
            return a == 0 ? LayoutXRGB8 : a == 0xFF000000u ? LayoutARGB8 : LayoutRGBAny;
        if (r == 0xFF && g == 0xFF00 && b == 0xFF0000)
            return a == 0 ? LayoutXBGR8 : a == 0xFF000000u ? LayoutABGR8 : LayoutBGRAny;
        return LayoutOther;
    default: return LayoutOther;
    }
}

namespace {

// Groups the layouts with red in bits 16 to 23, for conversions that fill the top byte the same
// way whatever the alpha mask says.
bool IsRGBColour32(Layout l) { return l == LayoutXRGB8 || l == LayoutARGB8 || l == LayoutRGBAny; }
bool IsBGRColour32(Layout l) { return l == LayoutXBGR8 || l == LayoutABGR8 || l == LayoutBGRAny; }

// RGB8 into a 32-bit layout with top byte 0xFF (red and blue exchanged when swap is set), four
// pixels per shuffle on processors with SSSE3. False when the processor lacks it.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
__attribute__((target("ssse3"))) void ExpandRgb8RowsSsse3(uint8_t *d, int32_t dp, const uint8_t *s, int32_t sp, int w,
                                                           int h, bool swap) {
    // Each index names the source byte for one output byte. An index of -1 has its high bit set,
    // which makes the shuffle write 0, so the later or with top leaves exactly 0xFF there.
    const __m128i order = swap ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                               : _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i top = _mm_set1_epi32(int(0xFF000000u));
    for (int y = 0; y < h; y++) {
        // The product is taken in 64 bits, so a large pitch times y cannot overflow, and a
        // negative pitch steps backwards through memory.
        const uint8_t *sr = s + int64_t(y) * sp;
        uint8_t *dr = d + int64_t(y) * dp;
        int x = 0;
        // A 16-byte load uses 12 bytes: stop while the row still holds the other 4.
        for (; x + 6 <= w; x += 4, sr += 12, dr += 16) {
            // The unaligned load and store are needed because sr moves by 12 bytes and rows may
            // start at any address.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(sr));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dr), _mm_or_si128(_mm_shuffle_epi8(v, order), top));
        }
        // Finishes the row from where the vector loop left sr and dr. With w = 10 that loop runs
        // at x = 0 and x = 4, leaving 2 pixels here; with w = 5 the row has only 15 bytes, so all
        // 5 are done here.
        for (; x < w; x++, sr += 3, dr += 4) {
            dr[0] = sr[swap ? 2 : 0];
            dr[1] = sr[1];
            dr[2] = sr[swap ? 0 : 2];
            dr[3] = 0xFF;
        }
    }
}
bool ExpandRgb8Rows(uint8_t *d, int32_t dp, const uint8_t *s, int32_t sp, int w, int h, bool swap) {
    // Asked once, on the first call, and remembered. The check must come before the call below,
    // since that function contains SSSE3 instructions whatever the rest of the program is built
    // for.
    static const bool Ssse3 = __builtin_cpu_supports("ssse3");
    if (!Ssse3) return false;
    ExpandRgb8RowsSsse3(d, dp, s, sp, w, h, swap);
    return true;
}
#else
// Other compilers and processors get a constant false, which sends the caller to its MapRows
// fallback.
bool ExpandRgb8Rows(uint8_t *, int32_t, const uint8_t *, int32_t, int, int, bool) { return false; }
#endif

} // namespace

// The direct conversions without transparent colour. False when the pair has none.
bool DirectPlain(Layout sl, Layout dl, const Call &c) {
    uint8_t *d = c.D;
    const uint8_t *s = c.S;
    const int32_t dp = c.DP, sp = c.SP;
    const int w = c.W, h = c.H;
    const ColorFormat &sf = *c.SF;
    // MapRows takes the bytes per source and destination pixel as template arguments. The comma
    // after each call discards its result and makes the return value true.
    switch (sl) {
    case LayoutR8:
        if (dl == LayoutR8) return MapRows<1, 1>(d, dp, s, sp, w, h, [](uint32_t p) { return p; }), true;
        // The multiplication copies the byte into both channels: 0x40 becomes 0x4040.
        if (dl == LayoutR8G8) return MapRows<1, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return p * 0x101u; }), true;
        // The byte goes into all four positions, alpha included: 0x40 becomes 0x40404040. Red and
        // blue are equal, so one rule serves both channel orders.
        if (IsRGBColour32(dl) || IsBGRColour32(dl))
            return MapRows<1, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return p * 0x01010101u; }), true;
        return false;
    case LayoutR8G8:
        if (dl == LayoutR8G8) return MapRows<2, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return p; }), true;
        // Repeats the 16-bit pair in the upper half: 0x2010 becomes 0x20102010. Bytes 0 and 2 are
        // the same, so red and blue need no exchange.
        if (IsRGBColour32(dl) || IsBGRColour32(dl))
            return MapRows<2, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return p * 0x10001u; }), true;
        return false;
    case LayoutPalette8:
        if (dl == LayoutR5G6B5) return MapRows<1, 2>(d, dp, s, sp, w, h, [&sf](uint32_t i) { return To565(EntryBgr(sf, i)); }), true;
        // The unused top bit is written as 1 here, as it is for an RGB8 source, while XRGB8 to
        // X1R5G5B5 does not set it.
        if (dl == LayoutX1R5G5B5)
            return MapRows<1, 2>(d, dp, s, sp, w, h, [&sf](uint32_t i) { return To555(EntryBgr(sf, i)) | 0x8000; }), true;
        if (dl == LayoutXRGB8)
            return MapRows<1, 4>(d, dp, s, sp, w, h, [&sf](uint32_t i) { return EntryBgr(sf, i) | 0xFF000000u; }), true;
        return false;
    case LayoutARGB8:
        // No opaque byte is ored in, unlike the conversions from layouts without alpha: the
        // destination's top byte is whatever SwapRB returns for p.
        if (dl == LayoutABGR8) return MapRows<4, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return SwapRB(p); }), true;
        if (dl == LayoutXRGB8) return MapRows<4, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return p; }), true;
        return false;
    case LayoutA1R5G5B5:
        // The single alpha bit becomes a full byte, 0xFF when bit 15 is set and 0 when it is
        // clear.
        if (dl == LayoutABGR8)
            return MapRows<2, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return SwapRB(Up555(p)) | (p & 0x8000 ? 0xFF000000u : 0); }), true;
        return false;
    case LayoutR5G6B5:
        if (dl == LayoutRGB8) return MapRows<2, 3>(d, dp, s, sp, w, h, [](uint32_t p) { return Up565(p); }), true;
        if (dl == LayoutXRGB8) return MapRows<2, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return Up565(p); }), true;
        if (dl == LayoutABGR8)
            return MapRows<2, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return SwapRB(Up565(p)) | 0xFF000000u; }), true;
        // The shift moves red and the upper 5 green bits down one place, and the mask drops the
        // sixth green bit. Full green 0x07E0 becomes 0x03E0; blue stays in the low 5 bits.
        if (dl == LayoutX1R5G5B5)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return (p >> 1 & 0x7FE0) | (p & 0x1F); }), true;
        if (dl == LayoutA1R5G5B5)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return (p >> 1 & 0x7FE0) | (p & 0x1F) | 0x8000; }), true;
        return false;
    case LayoutR5G5B5X1:
        // Red and green already sit where 5:6:5 has its red and upper green bits; only blue moves.
        // The lowest green bit stays 0, so 0xFFFE becomes 0xFFDF.
        if (dl == LayoutR5G6B5)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return (p & 0xF800) | (p & 0x7C0) << 0 | (p & 0x3E) >> 1 | 0; }), true;
        // The shift drops the unused low bit and lines the channels up as 5:5:5. Bit 15 is then
        // set, which means opaque for A1R5G5B5 and nothing for X1R5G5B5.
        if (dl == LayoutX1R5G5B5 || dl == LayoutA1R5G5B5)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return p >> 1 | 0x8000; }), true;
        // Keeps the top 4 bits of each 5-bit channel and sets alpha to 15: pure red 0xF800 becomes
        // 0xFF00.
        if (dl == LayoutA4R4G4B4)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return (p >> 4 & 0xF00) | (p >> 3 & 0xF0) | (p >> 2 & 0xF) | 0xF000; }), true;
        if (dl == LayoutARGB8)
            return MapRows<2, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return Up555(p >> 1) | 0xFF000000u; }), true;
        if (dl == LayoutABGR8)
            return MapRows<2, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return SwapRB(Up555(p >> 1)) | 0xFF000000u; }), true;
        return false;
    case LayoutX1R5G5B5:
        // Green grows to 6 bits by repeating its lowest bit: bit 5 is copied to bit 6 by the shift
        // and also kept in place. So 0x7FFF becomes 0xFFFF, and black stays 0.
        if (dl == LayoutR5G6B5)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return (p << 1 & 0xF800) | (p << 1 & 0x7C0) | (p & 0x20) | (p & 0x1F); }), true;
        if (dl == LayoutA1R5G5B5) return MapRows<2, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return p | 0x8000; }), true;
        // Like the R5G5B5X1 case, but the channels lie one bit lower, so each shift is one less:
        // 0x7C00 becomes 0xFF00.
        if (dl == LayoutA4R4G4B4)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return (p >> 3 & 0xF00) | (p >> 2 & 0xF0) | (p >> 1 & 0xF) | 0xF000; }), true;
        if (dl == LayoutARGB8) return MapRows<2, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return Up555(p) | 0xFF000000u; }), true;
        if (dl == LayoutABGR8)
            return MapRows<2, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return SwapRB(Up555(p)) | 0xFF000000u; }), true;
        return false;
    case LayoutXRGB8:
        if (dl == LayoutR5G6B5) return MapRows<4, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return To565(p); }), true;
        if (dl == LayoutX1R5G5B5) return MapRows<4, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return To555(p); }), true;
        if (dl == LayoutABGR8) return MapRows<4, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return SwapRB(p) | 0xFF000000u; }), true;
        return false;
    case LayoutXBGR8:
        if (dl == LayoutXRGB8 || dl == LayoutARGB8)
            return MapRows<4, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return SwapRB(p) | 0xFF000000u; }), true;
        if (dl == LayoutR5G6B5) return MapRows<4, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return Bgr32To565(p); }), true;
        if (dl == LayoutX1R5G5B5) return MapRows<4, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return Bgr32To555(p); }), true;
        return false;
    case LayoutRGB8:
        if (dl == LayoutR5G6B5) return MapRows<3, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return To565(p); }), true;
        if (dl == LayoutX1R5G5B5) return MapRows<3, 2>(d, dp, s, sp, w, h, [](uint32_t p) { return To555(p) | 0x8000; }), true;
        if (IsRGBColour32(dl)) {
            // The fallback runs only when the shuffle did nothing. Both ways write 0xFF in the top
            // byte, so the result does not depend on the processor.
            if (!ExpandRgb8Rows(d, dp, s, sp, w, h, false))
                MapRows<3, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return p | 0xFF000000u; });
            return true;
        }
        if (IsBGRColour32(dl)) {
            if (!ExpandRgb8Rows(d, dp, s, sp, w, h, true))
                MapRows<3, 4>(d, dp, s, sp, w, h, [](uint32_t p) { return SwapRB(p) | 0xFF000000u; });
            return true;
        }
        return false;
    default: return false;
    }
}

// The direct conversions with transparent colour: alpha 0 where the colour matches.
bool DirectTrans(Layout sl, Layout dl, const Call &c, uint32_t trans) {
    uint8_t *d = c.D;
    const uint8_t *s = c.S;
    const int32_t dp = c.DP, sp = c.SP;
    const int w = c.W, h = c.H;
    const ColorFormat &sf = *c.SF;
    // The comparisons below are against values of 24 bits, so a top byte left in trans would keep
    // any pixel from matching.
    trans &= 0xFFFFFF;
    // The key is reduced to the depth of the 16-bit sources, so keys that differ only in the bits
    // lost there select the same pixels.
    const uint32_t t555 = To555(trans), t565 = To565(trans);
    switch (sl) {
    case LayoutPalette8:
        if (dl == LayoutA1R5G5B5)
            return MapRows<1, 2>(d, dp, s, sp, w, h, [&sf, trans](uint32_t i) {
                // The key is compared with the full palette colour before it is narrowed. Two
                // entries that give the same 5:5:5 value can therefore still differ in alpha. A
                // matching pixel keeps its colour and loses only the alpha bit.
                const uint32_t e = EntryBgr(sf, i);
                return To555(e) | ((e & 0xFFFFFF) == trans ? 0 : 0x8000);
            }), true;
        if (dl == LayoutARGB8)
            return MapRows<1, 4>(d, dp, s, sp, w, h, [&sf, trans](uint32_t i) {
                // The entry's top byte is cleared first; otherwise it would be ored into the alpha
                // of a transparent pixel.
                const uint32_t e = EntryBgr(sf, i) & 0xFFFFFF;
                return e | (e == trans ? 0 : 0xFF000000u);
            }), true;
        if (dl == LayoutABGR8)
            return MapRows<1, 4>(d, dp, s, sp, w, h, [&sf, trans](uint32_t i) {
                const uint32_t e = EntryBgr(sf, i) & 0xFFFFFF;
                return SwapRB(e) | (e == trans ? 0 : 0xFF000000u);
            }), true;
        return false;
    case LayoutRGB8:
        if (dl == LayoutA1R5G5B5)
            return MapRows<3, 2>(d, dp, s, sp, w, h, [trans](uint32_t p) { return To555(p) | (p == trans ? 0 : 0x8000); }), true;
        if (dl == LayoutARGB8)
            return MapRows<3, 4>(d, dp, s, sp, w, h, [trans](uint32_t p) { return p | (p == trans ? 0 : 0xFF000000u); }), true;
        if (dl == LayoutABGR8)
            return MapRows<3, 4>(d, dp, s, sp, w, h, [trans](uint32_t p) { return SwapRB(p) | (p == trans ? 0 : 0xFF000000u); }), true;
        return false;
    case LayoutR5G6B5: {
        // Green cut to its top 5 bits for the 5:5:5 comparison.
        auto cut = [](uint32_t p) { return (p >> 1 & 0x7FE0) | (p & 0x1F); };
        if (dl == LayoutA1R5G5B5)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [cut, t555](uint32_t p) {
                // The comparison ignores the lowest green bit: 0x07E0 and 0x07C0 both cut to
                // 0x03E0, so both turn transparent for that key. The 32-bit destinations below
                // compare all 16 bits and separate the two.
                const uint32_t v = cut(p);
                return v | (v == t555 ? 0 : 0x8000);
            }), true;
        if (dl == LayoutR5G5B5A1)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [cut, t555](uint32_t p) {
                const uint32_t v = cut(p);
                // Moving the colour up one place frees bit 0 for alpha, which this layout keeps at
                // the bottom.
                return v << 1 | (v == t555 ? 0 : 1);
            }), true;
        if (dl == LayoutARGB8)
            return MapRows<2, 4>(d, dp, s, sp, w, h, [t565](uint32_t p) { return Up565(p) | (p == t565 ? 0 : 0xFF000000u); }), true;
        if (dl == LayoutABGR8)
            return MapRows<2, 4>(d, dp, s, sp, w, h, [t565](uint32_t p) { return SwapRB(Up565(p)) | (p == t565 ? 0 : 0xFF000000u); }), true;
        return false;
    }
    case LayoutX1R5G5B5:
        if (dl == LayoutA1R5G5B5)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [t555](uint32_t p) {
                // Bit 15 is unused in the source and may hold anything. Left in, it would stop the
                // match with t555 and show up as alpha in the result.
                const uint32_t v = p & 0x7FFF;
                return v | (v == t555 ? 0 : 0x8000);
            }), true;
        if (dl == LayoutR5G5B5A1)
            return MapRows<2, 2>(d, dp, s, sp, w, h, [t555](uint32_t p) {
                const uint32_t v = p & 0x7FFF;
                return v << 1 | (v == t555 ? 0 : 1);
            }), true;
        if (dl == LayoutARGB8)
            return MapRows<2, 4>(d, dp, s, sp, w, h, [t555](uint32_t p) {
                const uint32_t v = p & 0x7FFF;
                return Up555(v) | (v == t555 ? 0 : 0xFF000000u);
            }), true;
        if (dl == LayoutABGR8)
            return MapRows<2, 4>(d, dp, s, sp, w, h, [t555](uint32_t p) {
                const uint32_t v = p & 0x7FFF;
                return SwapRB(Up555(v)) | (v == t555 ? 0 : 0xFF000000u);
            }), true;
        return false;
    case LayoutXRGB8:
        if (dl == LayoutABGR8)
            return MapRows<4, 4>(d, dp, s, sp, w, h, [trans](uint32_t p) {
                // The unused source byte is masked off twice: once so it cannot reach the
                // destination alpha, once so it cannot spoil the comparison with trans.
                return SwapRB(p & 0xFFFFFF) | ((p & 0xFFFFFF) == trans ? 0 : 0xFF000000u);
            }), true;
        return false;
    default: return false;
    }
}

} // namespace PixelRows
} // namespace Morva
