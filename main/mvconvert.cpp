// Pixel conversion between colour formats (ConvertPixels), mip halving and half floats.
//
// ConvertPixels tries, in order: copies between equal per-channel formats, the 4-bit destination,
// palette remapping, 8-bit destinations, copies between equal mask layouts, the transparent colour
// on an unchanged colour layout, the direct conversions of common pairs, and the general path.
// The direct conversions widen channels by shifting, the general path by scaling. The general
// path has faster forms for common cases (tables per palette entry or per channel value, and a
// plain mask-and-or when every channel stays where it is); they give the same pixels as the
// pixel-by-pixel rule. On the general path an 8-bit destination whose masks describe palette
// entries receives the index of the nearest entry; other 8-bit layouts (alpha-only ones) receive
// the packed value's low byte.
#include "mvpixelrows.h"

namespace Morva {

using namespace PixelRows;

// ---- Half floats -------------------------------------------------------------------------------------

float HalfToFloat(uint16_t half) {
    // The sign moves from bit 15 to bit 31 and is joined to the result in all four cases, so
    // negative zero survives.
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    uint32_t exponent = half >> 10 & 31;
    uint32_t mantissa = half & 0x3FF;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            // Subnormal: normalise the mantissa.
            exponent = 113;
            while (!(mantissa & 0x400)) {
                mantissa <<= 1;
                exponent--;
            }
            bits = sign | exponent << 23 | (mantissa & 0x3FF) << 13;
        }
    } else if (exponent == 31) {
        // Exponent 31 is infinity with a zero mantissa and NaN otherwise; the shifted mantissa
        // keeps the two apart.
        bits = sign | 0x7F800000u | mantissa << 13;
    } else {
        // 112 is the difference between the exponent biases, 127 and 15. For 0x3C00 the exponent
        // 15 becomes 127, giving 1.0.
        bits = sign | (exponent + 112) << 23 | mantissa << 13;
    }
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

// Rebuilds the number from its bit fields. The mantissa loses its low 13 bits without rounding, so
// 65535.0 becomes 0x7BFF, which is 65504. Magnitudes below 2^-14 become a zero of the same sign.
uint16_t FloatToHalf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t(bits >> 16 & 0x8000);
    const uint32_t exponent = bits >> 23 & 255;
    const uint32_t mantissa = bits & 0x7FFFFF;
    // A NaN may have its mantissa bits set just in the 13 that are cut off, which would turn it
    // into infinity. Setting one fixed mantissa bit keeps it a NaN.
    if (exponent == 255) return uint16_t(sign | 0x7C00 | (mantissa != 0 ? 0x200 : 0));   // infinity, NaN
    if (exponent < 113) return sign;                                                       // below the half range
    if (exponent > 142) return uint16_t(sign | 0x7C00);                                    // above it: infinity
    return uint16_t(sign | (exponent - 112) << 10 | mantissa >> 13);
}

namespace {

// ---- Pixel access ----------------------------------------------------------------------------------

float LoadFloatChannel(const ColorFormat &format, const uint8_t *p, int channel) {
    if (channel >= format.ChannelCount) return 1.0f;
    if (format.ChannelBits == 16) {
        uint16_t h;
        memcpy(&h, p + 2 * channel, 2);
        return HalfToFloat(h);
    }
    float f;
    memcpy(&f, p + 4 * channel, 4);
    return f;
}

uint32_t LoadInt16Channel(const ColorFormat &format, const uint8_t *p, int channel) {
    // Full scale for a missing channel, matching the 1.0 that LoadFloatChannel gives.
    if (channel >= format.ChannelCount) return 65535;
    uint16_t v;
    memcpy(&v, p + 2 * channel, 2);
    return v;
}

// Clamps to 0..1 and truncates, so 0.5 gives 127. A NaN fails both comparisons and becomes 0,
// which keeps it away from the integer cast, where it would be undefined.
uint32_t FloatTo8(float f) { return f > 1.0f ? 255 : f > 0.0f ? uint32_t(f * 255.0f) : 0; }
uint32_t FloatTo16(float f) { return f > 1.0f ? 65535 : f > 0.0f ? uint32_t(f * 65535.0f) : 0; }

bool Is8BitChannelFormat(const ColorFormat &f) { return f.ChannelCount > 0 && !f.IsFloat && f.ChannelBits == 8; }
bool IsWideFormat(const ColorFormat &f) { return IsFloatFormat(f) || IsInt16ChannelFormat(f); }
// Accepts whole-byte pixels of one to four bytes described by masks. The byte count has to agree
// with the bit count, because the loops step by BytesPerPixel while the masks assume BitsPerPixel.
bool IsReadableMask(const ColorFormat &f) {
    return f.ChannelCount == 0 && (f.BitsPerPixel == 8 || f.BitsPerPixel == 16 || f.BitsPerPixel == 24 || f.BitsPerPixel == 32) &&
           f.BytesPerPixel * 8 == f.BitsPerPixel;
}
// Keeps out layouts that the channel readers do not handle: 8-bit channels are read for one or two
// channels, 16-bit and float ones for up to four.
bool IsChannelFormatReadable(const ColorFormat &f) {
    if (f.ChannelCount < 1 || f.ChannelCount > 4) return false;
    if (f.IsFloat) return f.ChannelBits == 16 || f.ChannelBits == 32;
    return f.ChannelBits == 16 || (f.ChannelBits == 8 && f.ChannelCount <= 2);
}

// Moves v from s bits to d bits so that the source maximum m maps to the destination maximum.
uint32_t Rescale(uint32_t v, int s, int d, uint32_t m) {
    if (d == s) return v;
    // Shifting a 32-bit value by 32 or more is undefined, so that case is answered with 0
    // directly.
    if (d < s) return s - d >= 32 ? 0 : v >> (s - d);
    // An empty mask has a maximum of 0 and would divide by zero below.
    if (m == 0) return 0;
    const int k = d - s;
    return uint32_t((uint64_t(v) << k) + uint64_t(v) * ((uint64_t(1) << k) - 1) / m);
}

uint32_t MaxOf(uint32_t mask, int shift) { return mask >> shift; }
// A 32-bit channel is handled apart because 1u << 32 is undefined.
uint32_t AllOnes(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// ---- The general path -------------------------------------------------------------------------------

enum SourceKind { SourceMask, SourcePalette, SourceFloat, SourceInt16, SourceChannel8 };
enum DestKind { DestMask, DestWide, DestChannel8 };

// The settled choices for one conversion, filled in by ConvertPixels and then read by the helpers
// below. The pointers own nothing. S and D may point at Argb8 inside this same object, so a copy
// of the struct would still refer to the original's Argb8. For mask and palette formats S and D
// are simply Src and Dst.
struct General {
    const ColorFormat *Src;
    const ColorFormat *Dst;
    const ColorFormat *Alpha;
    const ColorFormat *S;   // the layout source values are read through (ARGB8 for per-channel sources)
    const ColorFormat *D;   // the layout destination values are packed in (ARGB8 for 8-bit channel formats)
    ColorFormat Argb8;
    SourceKind Source;
    DestKind Dest;
    bool DestPalette;       // an 8-bit destination whose masks describe palette entries
    bool UseTrans, AlphaFromImage, Zero, RedIsAlpha;
    uint32_t KeyR, KeyG, KeyB;
    uint32_t DestAlphaMax;
};

// A source pixel as a value of the layout S.
uint32_t SourceValue(const General &g, const uint8_t *p) {
    switch (g.Source) {
    case SourceMask: return LoadAny(p, g.Src->BytesPerPixel);
    case SourcePalette: return PaletteEntryValue(*g.Src, p[0]);
    default: return ReadChannelPixelAsArgb8(*g.Src, p);
    }
}

// The alpha image supplies its red channel, scaled to the destination's alpha width. With 8-bit
// red and 4-bit alpha, 200 becomes 200 >> 4 = 12.
uint32_t AlphaImageRed(const General &g, const uint8_t *p) {
    const ColorFormat &a = *g.Alpha;
    uint32_t value;
    const ColorFormat *layout = &a;
    if (a.ChannelCount > 0) {
        value = ReadChannelPixelAsArgb8(a, p);
        // The pixel has just been converted to ARGB8, so the image's own masks no longer describe
        // the value.
        layout = &g.Argb8;
    } else if (IsPaletteFormat(a)) {
        value = PaletteEntryValue(a, p[0]);
    } else {
        value = LoadAny(p, a.BytesPerPixel);
    }
    const uint32_t red = (value & layout->RedMask) >> layout->RedShift;
    return Rescale(red, layout->RedBits, g.D->AlphaBits, MaxOf(layout->RedMask, layout->RedShift));
}

// Steps 3 to 5 of the general rule: the packed destination value (spare bits not yet added).
uint32_t PackGeneral(const General &g, uint32_t v, const uint8_t *alphaPixel) {
    const ColorFormat &S = *g.S, &D = *g.D;
    uint32_t r = (v & S.RedMask) >> S.RedShift;
    uint32_t gr = (v & S.GreenMask) >> S.GreenShift;
    uint32_t b = (v & S.BlueMask) >> S.BlueShift;
    uint32_t a;
    if (g.UseTrans) {
        // The comparison uses source-width values, before any scaling. KeyR, KeyG and KeyB were
        // split with the masks of S for this reason; after narrowing, neighbouring colours would
        // match the key too.
        a = (r == g.KeyR && gr == g.KeyG && b == g.KeyB) ? 0 : g.DestAlphaMax;
    } else {
        if (g.AlphaFromImage)
            a = AlphaImageRed(g, alphaPixel);
        else if (S.AlphaBits == 0)
            a = g.DestAlphaMax;
        else if (D.AlphaMask == 0)
            a = 0;
        else
            a = Rescale((v & S.AlphaMask) >> S.AlphaShift, S.AlphaBits, D.AlphaBits, MaxOf(S.AlphaMask, S.AlphaShift));
        // Red replaces whatever alpha was chosen above. It is taken as read, without Rescale, and
        // the packing step cuts it to the alpha width.
        if (g.RedIsAlpha) a = r;
    }
    // Clearing comes after alpha is settled, so red can still serve as alpha and the key can still
    // be compared when the colour channels are to be zero.
    if (g.Zero) {
        r = gr = b = 0;
    } else {
        if (S.RedBits != D.RedBits) r = Rescale(r, S.RedBits, D.RedBits, MaxOf(S.RedMask, S.RedShift));
        if (S.GreenBits != D.GreenBits) gr = Rescale(gr, S.GreenBits, D.GreenBits, MaxOf(S.GreenMask, S.GreenShift));
        if (S.BlueBits != D.BlueBits) b = Rescale(b, S.BlueBits, D.BlueBits, MaxOf(S.BlueMask, S.BlueShift));
    }
    // A value wider than its destination channel keeps its low bits rather than spilling over.
    return (b & MaxOf(D.BlueMask, D.BlueShift)) << D.BlueShift | (gr & MaxOf(D.GreenMask, D.GreenShift)) << D.GreenShift |
           (r & MaxOf(D.RedMask, D.RedShift)) << D.RedShift | (a & g.DestAlphaMax) << D.AlphaShift;
}

// A packed value of a palette destination's entry layout becomes the nearest entry's index.
uint32_t NearestEntry(const General &g, uint32_t value) {
    const ColorFormat &D = *g.Dst;
    return PackColor(&D, int((value & D.RedMask) >> D.RedShift), int((value & D.GreenMask) >> D.GreenShift),
                     int((value & D.BlueMask) >> D.BlueShift), int((value & D.AlphaMask) >> D.AlphaShift));
}

// Step 6 for mask and 8-bit channel destinations.
void WritePacked(const General &g, uint8_t *p, uint32_t value) {
    // The palette case has to come first: its packed value follows the entry layout, wider than
    // the one byte stored here.
    if (g.DestPalette) {
        p[0] = uint8_t(NearestEntry(g, value));
        return;
    }
    if (g.Dest == DestChannel8) {
        // The value is in ARGB8, so the first byte is red and the second green.
        // ReadChannelPixelAsArgb8 places the two bytes of such a pixel in the same positions,
        // which makes the two functions agree.
        p[0] = uint8_t(value >> 16);
        if (g.Dst->ChannelCount == 2) p[1] = uint8_t(value >> 8);
        return;
    }
    switch (g.Dst->BytesPerPixel) {
    case 1: p[0] = uint8_t(value); break;
    // Spare bits are set for 2-byte and 4-byte pixels and left alone for the other sizes.
    // GeneralMaskFast and RunGeneral compute their spare value by the same rule and must stay in
    // step with this switch.
    case 2: Store<2>(p, value | g.Dst->SpareMask); break;
    case 3: Store<3>(p, value); break;
    default: Store<4>(p, value | g.Dst->SpareMask); break;
    }
}

// Float and 16-bit integer destinations: channels produced directly.
void WriteWide(const General &g, const uint8_t *sp, uint8_t *dp) {
    const ColorFormat &dst = *g.Dst;
    const bool destFloat = dst.IsFloat != 0;
    float f[4];
    uint32_t u[4];
    if (g.Source == SourceFloat) {
        for (int c = 0; c < 4; c++) {
            f[c] = LoadFloatChannel(*g.Src, sp, c);
            u[c] = FloatTo16(f[c]);
        }
    } else if (g.Source == SourceInt16) {
        for (int c = 0; c < 4; c++) {
            u[c] = LoadInt16Channel(*g.Src, sp, c);
            f[c] = float(u[c]) / 65535.0f;
        }
    } else {
        const uint32_t v = SourceValue(g, sp);
        const ColorFormat &S = *g.S;
        const uint32_t masks[4] = {S.RedMask, S.GreenMask, S.BlueMask, S.AlphaMask};
        const uint8_t shifts[4] = {S.RedShift, S.GreenShift, S.BlueShift, S.AlphaShift};
        for (int c = 0; c < 4; c++) {
            // A channel the source lacks counts as full scale. The test also keeps the divisions
            // below from a zero maximum.
            if (masks[c] == 0) {
                f[c] = 1.0f;
                u[c] = 65535;
            } else {
                const uint32_t value = (v & masks[c]) >> shifts[c], max = masks[c] >> shifts[c];
                f[c] = float(value) / float(max);
                // Scales by the channel's own maximum: 5-bit 31 becomes 65535 and 16 becomes 16 *
                // 65535 / 31 = 33824. The product needs 64 bits once a channel is wider than 16
                // bits.
                u[c] = uint32_t(uint64_t(value) * 65535 / max);
            }
        }
    }
    // The order is red, green, blue, alpha, so a one-channel destination receives red and a
    // two-channel one red and green.
    for (int c = 0; c < dst.ChannelCount && c < 4; c++) {
        if (destFloat && dst.ChannelBits == 32) {
            memcpy(dp + 4 * c, &f[c], 4);
        } else if (destFloat) {
            const uint16_t h = FloatToHalf(f[c]);
            memcpy(dp + 2 * c, &h, 2);
        } else {
            const uint16_t v = uint16_t(u[c]);
            memcpy(dp + 2 * c, &v, 2);
        }
    }
}

// Per-pixel form of the general rule.
void GeneralPixelByPixel(const General &g, uint8_t *d, int32_t dp, const uint8_t *s, int32_t sp, const uint8_t *a,
                         int32_t ap, int w, int h) {
    // Without an alpha image ab is 0, so the null row pointer stays null as x advances, and
    // PackGeneral does not read it.
    const int sb = g.Src->BytesPerPixel, db = g.Dst->BytesPerPixel, ab = g.AlphaFromImage ? g.Alpha->BytesPerPixel : 0;
    for (int y = 0; y < h; y++) {
        const uint8_t *sr = s + size_t(y) * sp;
        const uint8_t *ar = g.AlphaFromImage ? a + size_t(y) * ap : nullptr;
        uint8_t *dr = d + size_t(y) * dp;
        for (int x = 0; x < w; x++, sr += sb, dr += db, ar += ab) {
            if (g.Dest == DestWide)
                WriteWide(g, sr, dr);
            else
                WritePacked(g, dr, PackGeneral(g, SourceValue(g, sr), ar));
        }
    }
}

template <int SB, int DB>
void LookupRows(uint8_t *d, int32_t dp, const uint8_t *s, int32_t sp, int w, int h, const uint32_t *table) {
    MapRows<SB, DB>(d, dp, s, sp, w, h, [table](uint32_t i) { return table[i]; });
}

// Dispatches a per-pixel value function over the source and destination byte counts.
template <typename F> bool MapByBytes(int sb, int db, const Call &c, F f) {
#define MV_MAP_CASE(SBYTES, DBYTES)                                 \
    if (sb == SBYTES && db == DBYTES) {                             \
        MapRows<SBYTES, DBYTES>(c.D, c.DP, c.S, c.SP, c.W, c.H, f); \
        return true;                                                \
    }
    MV_MAP_CASE(2, 1) MV_MAP_CASE(2, 2) MV_MAP_CASE(2, 3) MV_MAP_CASE(2, 4)
    MV_MAP_CASE(3, 1) MV_MAP_CASE(3, 2) MV_MAP_CASE(3, 3) MV_MAP_CASE(3, 4)
    MV_MAP_CASE(4, 1) MV_MAP_CASE(4, 2) MV_MAP_CASE(4, 3) MV_MAP_CASE(4, 4)
#undef MV_MAP_CASE
    return false;
}

// Mask source to mask destination without transparent colour or alpha image. Returns false when
// a channel is too wide for the per-value tables.
bool GeneralMaskFast(const General &g, const Call &c) {
    const ColorFormat &S = *g.S, &D = *g.D;
    const int sb = g.Src->BytesPerPixel, db = g.Dst->BytesPerPixel;
    const uint32_t spare = (db == 2 || db == 4) ? g.Dst->SpareMask : 0;

    // Every channel stays where it is: one mask and one or.
    bool inPlace = !g.RedIsAlpha;
    uint32_t keep = 0, add = spare;
    auto colour = [&](uint32_t sm, int ss, int sw, uint32_t dm, int ds, int dw) {
        // A channel that is missing on one side or zeroed needs no bits kept; it comes out as 0,
        // as in PackGeneral.
        if (dw == 0 || g.Zero || sw == 0) return;
        if (sw == dw && ss == ds && sm == dm)
            keep |= dm;
        else
            inPlace = false;
    };
    colour(S.RedMask, S.RedShift, S.RedBits, D.RedMask, D.RedShift, D.RedBits);
    colour(S.GreenMask, S.GreenShift, S.GreenBits, D.GreenMask, D.GreenShift, D.GreenBits);
    colour(S.BlueMask, S.BlueShift, S.BlueBits, D.BlueMask, D.BlueShift, D.BlueBits);
    if (S.AlphaBits == 0)
        add |= g.DestAlphaMax << D.AlphaShift;
    else if (D.AlphaMask != 0) {
        if (S.AlphaMask == D.AlphaMask)
            keep |= D.AlphaMask;
        else
            inPlace = false;
    }
    if (inPlace) return MapByBytes(sb, db, c, [keep, add](uint32_t p) { return (p & keep) | add; });

    // The 16-bit texture layouts from 8-bit red, green and blue (the usual ways of making 16-bit
    // textures), with constant shifts.
    const Layout dl = Identify(*g.Dst);
    // The constant shifts below hold for 8-bit channels at exactly these positions. A source with
    // alpha elsewhere, zeroed colour or red used as alpha goes on to the later forms.
    const bool rgb8 = S.RedMask == 0xFF0000 && S.GreenMask == 0xFF00 && S.BlueMask == 0xFF &&
                      (S.AlphaMask == 0 || S.AlphaMask == 0xFF000000u) && !g.Zero && !g.RedIsAlpha;
    if (rgb8 && db == 2) {
        const bool alpha = S.AlphaMask != 0;
        switch (dl) {
        case LayoutR5G6B5: return MapByBytes(sb, 2, c, [](uint32_t p) { return To565(p); });
        case LayoutX1R5G5B5: return MapByBytes(sb, 2, c, [](uint32_t p) { return To555(p) | 0x8000; });
        case LayoutA1R5G5B5:
            // Bit 31, the top bit of the 8-bit alpha, lands in bit 15: alpha of 128 and above is
            // opaque, the same as Rescale from 8 bits to 1.
            if (alpha) return MapByBytes(sb, 2, c, [](uint32_t p) { return To555(p) | (p >> 16 & 0x8000); });
            return MapByBytes(sb, 2, c, [](uint32_t p) { return To555(p) | 0x8000; });
        case LayoutA4R4G4B4:
            if (alpha)
                return MapByBytes(sb, 2, c, [](uint32_t p) {
                    // Keeps the top four bits of each channel. 0x80FF4020 becomes 0x8000 | 0xF00 |
                    // 0x40 | 0x2 = 0x8F42.
                    return (p >> 16 & 0xF000) | (p >> 12 & 0xF00) | (p >> 8 & 0xF0) | (p >> 4 & 0xF);
                });
            return MapByBytes(sb, 2, c, [](uint32_t p) { return 0xF000 | (p >> 12 & 0xF00) | (p >> 8 & 0xF0) | (p >> 4 & 0xF); });
        default: break;
        }
    }

    // Every channel keeps its top bits (or is constant): four shift-and-mask terms.
    uint32_t shiftDown[4] = {}, keepBits[4] = {}, shiftUp[4] = {};
    bool narrowing = true;
    int term = 0;
    auto narrow = [&](uint32_t sm, int ss, int sw, uint32_t dm, int ds, int dw) {
        if (dw == 0 || sw == 0) return;
        // Widening needs the proportional fill of Rescale, and a mask with gaps has no plain top
        // bits to take, so either sends the whole conversion on to the tables.
        if (dw > sw || (sm >> ss) != AllOnes(sw)) {
            narrowing = false;
            return;
        }
        // Brings the top dw bits of the channel down to bit 0. Red of 8 bits at bit 16 going to 5
        // bits gives 16 + 8 - 5 = 19; the mask is then 31 and the value moves up to the
        // destination's shift.
        shiftDown[term] = uint32_t(ss + sw - dw);
        keepBits[term] = dm >> ds;
        shiftUp[term++] = uint32_t(ds);
    };
    if (!g.Zero) {
        narrow(S.RedMask, S.RedShift, S.RedBits, D.RedMask, D.RedShift, D.RedBits);
        narrow(S.GreenMask, S.GreenShift, S.GreenBits, D.GreenMask, D.GreenShift, D.GreenBits);
        narrow(S.BlueMask, S.BlueShift, S.BlueBits, D.BlueMask, D.BlueShift, D.BlueBits);
    }
    if (g.RedIsAlpha) {
        // The source red as read, cut to the destination's alpha width.
        if (D.AlphaMask != 0 && S.RedBits != 0) {
            // The shift is RedShift alone, unlike in narrow, because PackGeneral does not rescale
            // red used as alpha.
            shiftDown[term] = S.RedShift;
            keepBits[term] = MaxOf(S.RedMask, S.RedShift) & g.DestAlphaMax;
            shiftUp[term++] = D.AlphaShift;
        }
    } else if (S.AlphaBits != 0 && D.AlphaMask != 0) {
        narrow(S.AlphaMask, S.AlphaShift, S.AlphaBits, D.AlphaMask, D.AlphaShift, D.AlphaBits);
    }
    if (narrowing) {
        // Full alpha is a constant just when the source layout has no alpha and red does not stand
        // in for it.
        const uint32_t constant = S.AlphaBits == 0 && !g.RedIsAlpha ? spare | g.DestAlphaMax << D.AlphaShift : spare;
        const uint32_t d0 = shiftDown[0], d1 = shiftDown[1], d2 = shiftDown[2], d3 = shiftDown[3];
        const uint32_t k0 = keepBits[0], k1 = keepBits[1], k2 = keepBits[2], k3 = keepBits[3];
        const uint32_t u0 = shiftUp[0], u1 = shiftUp[1], u2 = shiftUp[2], u3 = shiftUp[3];
        // The terms are copied into plain locals and captured by value, so the loop does not
        // reload them from arrays for each pixel.
        return MapByBytes(sb, db, c, [=](uint32_t p) {
            return constant | (p >> d0 & k0) << u0 | (p >> d1 & k1) << u1 | (p >> d2 & k2) << u2 | (p >> d3 & k3) << u3;
        });
    }

    // Tables per channel value.
    const bool alphaFromSource = S.AlphaBits != 0 && D.AlphaMask != 0 && !g.RedIsAlpha;
    // Each table is indexed by a channel value, so every channel must be a run of at most 8 bits.
    auto fits = [](uint32_t mask, int shift, int bits) { return bits <= 8 && (mask >> shift) == (1u << bits) - 1; };
    if (!fits(S.RedMask, S.RedShift, S.RedBits) || !fits(S.GreenMask, S.GreenShift, S.GreenBits) ||
        !fits(S.BlueMask, S.BlueShift, S.BlueBits) || (alphaFromSource && !fits(S.AlphaMask, S.AlphaShift, S.AlphaBits)))
        return false;
    // Each entry holds a channel value already scaled and shifted into its destination place, so a
    // pixel is the or of four lookups and a constant. Scaling costs 256 rounds per table, whatever
    // the image size.
    uint32_t tr[256], tg[256], tb[256], ta[256];
    uint32_t constant = spare;
    if (S.AlphaBits == 0 && !g.RedIsAlpha) constant |= g.DestAlphaMax << D.AlphaShift;
    const uint32_t rMax = MaxOf(D.RedMask, D.RedShift), gMax = MaxOf(D.GreenMask, D.GreenShift), bMax = MaxOf(D.BlueMask, D.BlueShift);
    // Narrow channels fill more entries than they use: a 5-bit channel is looked up at 0..31, and
    // fits has made sure no index passes 255.
    for (uint32_t v = 0; v < 256; v++) {
        tr[v] = g.Zero ? 0 : (Rescale(v, S.RedBits, D.RedBits, MaxOf(S.RedMask, S.RedShift)) & rMax) << D.RedShift;
        // Red used as alpha depends on the same index as red, so its alpha bits ride along in the
        // red table, and ta stays zero.
        if (g.RedIsAlpha) tr[v] |= (v & g.DestAlphaMax) << D.AlphaShift;
        tg[v] = g.Zero ? 0 : (Rescale(v, S.GreenBits, D.GreenBits, MaxOf(S.GreenMask, S.GreenShift)) & gMax) << D.GreenShift;
        tb[v] = g.Zero ? 0 : (Rescale(v, S.BlueBits, D.BlueBits, MaxOf(S.BlueMask, S.BlueShift)) & bMax) << D.BlueShift;
        ta[v] = alphaFromSource
                    ? (Rescale(v, S.AlphaBits, D.AlphaBits, MaxOf(S.AlphaMask, S.AlphaShift)) & g.DestAlphaMax) << D.AlphaShift
                    : 0;
    }
    // With alpha not taken from the source the mask is 0, so the lookup lands on ta[0], which is
    // 0.
    const uint32_t rm = S.RedMask, gm = S.GreenMask, bm = S.BlueMask, am = alphaFromSource ? S.AlphaMask : 0;
    const int rs = S.RedShift, gs = S.GreenShift, bs = S.BlueShift, as = S.AlphaShift;
    // The tables are captured by reference, which holds because MapByBytes finishes the rows
    // before this function returns.
    return MapByBytes(sb, db, c, [&, constant](uint32_t p) {
        return constant | tr[(p & rm) >> rs] | tg[(p & gm) >> gs] | tb[(p & bm) >> bs] | ta[(p & am) >> as];
    });
}

// Picks the quickest form that fits the settings and ends with the pixel-by-pixel loop, which
// handles the remaining combinations.
int32_t RunGeneral(General &g, const Call &c, const uint8_t *alphaPixels, int32_t alphaPitch) {
    const ColorFormat &src = *g.Src;
    // Palette sources without an alpha image: one destination value per palette entry.
    if (g.Source == SourcePalette && g.Dest != DestWide && !g.AlphaFromImage) {
        uint32_t table[256];
        for (uint32_t i = 0; i < 256; i++) table[i] = PackGeneral(g, PaletteEntryValue(src, i), nullptr);
        if (g.DestPalette) {
            // The nearest-entry search is done once per source entry instead of once per pixel.
            for (uint32_t i = 0; i < 256; i++) table[i] = NearestEntry(g, table[i]);
            LookupRows<1, 1>(c.D, c.DP, c.S, c.SP, c.W, c.H, table);
            return 0;
        }
        if (g.Dest == DestMask) {
            const int db = g.Dst->BytesPerPixel;
            const uint32_t spare = (db == 2 || db == 4) ? g.Dst->SpareMask : 0;
            // PackGeneral leaves spare bits out and these rows bypass WritePacked, so they are
            // added to the table here.
            for (uint32_t i = 0; i < 256; i++) table[i] |= spare;
            switch (db) {
            case 1: LookupRows<1, 1>(c.D, c.DP, c.S, c.SP, c.W, c.H, table); return 0;
            case 2: LookupRows<1, 2>(c.D, c.DP, c.S, c.SP, c.W, c.H, table); return 0;
            case 3: LookupRows<1, 3>(c.D, c.DP, c.S, c.SP, c.W, c.H, table); return 0;
            default: LookupRows<1, 4>(c.D, c.DP, c.S, c.SP, c.W, c.H, table); return 0;
            }
        }
    }
    // GeneralMaskFast knows nothing of the transparent colour, the alpha image or palette indices,
    // so these are excluded before it is called.
    if (g.Source == SourceMask && g.Dest == DestMask && !g.DestPalette && !g.UseTrans && !g.AlphaFromImage &&
        GeneralMaskFast(g, c))
        return 0;
    GeneralPixelByPixel(g, c.D, c.DP, c.S, c.SP, alphaPixels, alphaPitch, c.W, c.H);
    return 0;
}

// Rows are copied one at a time because the pitches may differ, and bytes beyond rowBytes are left
// as they were. Since memcpy is used, source and destination rows must not overlap.
void CopyRows(uint8_t *d, int32_t dp, const uint8_t *s, int32_t sp, size_t rowBytes, int h) {
    for (int y = 0; y < h; y++) memcpy(d + size_t(y) * dp, s + size_t(y) * sp, rowBytes);
}

bool SamePalette(const ColorFormat &a, const ColorFormat &b) { return memcmp(a.Palette, b.Palette, sizeof(a.Palette)) == 0; }

} // namespace

// Channels the format lacks come back as 255 from the loaders for float and 16-bit formats. 16-bit
// values keep their high byte, so 0x80FF becomes 0x80.
uint32_t ReadChannelPixelAsArgb8(const ColorFormat &format, const uint8_t *p) {
    if (format.IsFloat) {
        return FloatTo8(LoadFloatChannel(format, p, 3)) << 24 | FloatTo8(LoadFloatChannel(format, p, 0)) << 16 |
               FloatTo8(LoadFloatChannel(format, p, 1)) << 8 | FloatTo8(LoadFloatChannel(format, p, 2));
    }
    if (format.ChannelBits == 16) {
        return (LoadInt16Channel(format, p, 3) >> 8) << 24 | (LoadInt16Channel(format, p, 0) >> 8) << 16 |
               (LoadInt16Channel(format, p, 1) >> 8) << 8 | (LoadInt16Channel(format, p, 2) >> 8);
    }
    if (format.ChannelBits == 8) {
        // The single byte is repeated in alpha, red, green and blue: 0x40 becomes 0x40404040.
        if (format.ChannelCount == 1) return uint32_t(p[0]) * 0x01010101u;
        // The first byte goes to red and blue, the second to alpha and green. Bytes 0x12 and 0x34
        // give 0x34123412.
        return (uint32_t(p[0]) | uint32_t(p[1]) << 8) * 0x10001u;
    }
    return 0;
}

// Returns -1 when the conversion is refused and otherwise 0 or more; an 8-bit to 8-bit copy
// returns the largest index it saw, so a positive result is not an error. The rectangle excludes
// Right and Bottom and is applied to the source and the alpha image alike. It is not clipped here,
// so it has to lie inside the images, and the result has to fit at destX, destY.
int32_t ConvertPixels(void *destPixels, int32_t destPitch, const ColorFormat *destFormat, const void *sourcePixels,
                      int32_t sourcePitch, const ColorFormat *sourceFormat, const void *alphaPixels, int32_t alphaPitch,
                      const ColorFormat *alphaFormat, PixelRect rect, int useTransColor, uint32_t transColor,
                      int zeroColorChannels, int redIsAlpha, int remapPalette, int32_t destX, int32_t destY) {
    static const ColorFormat NoFormat = {};
    const ColorFormat &dst = *destFormat;
    const ColorFormat &src = *sourceFormat;
    const ColorFormat &alf = alphaFormat != nullptr ? *alphaFormat : NoFormat;
    // Alpha pixels cannot be read without their format, so they count as absent from here on.
    if (alphaFormat == nullptr) alphaPixels = nullptr;

    // Preparation.
    const bool destAlpha = dst.AlphaBits > 0, sourceAlpha = src.AlphaBits > 0;
    // Settles where destination alpha comes from. The source's own alpha wins over the alpha
    // image, and the transparent colour applies when neither is present and red is not used as
    // alpha.
    const bool alphaNeeded = destAlpha && (alphaPixels != nullptr || sourceAlpha);
    bool alphaFromImage = destAlpha && alphaPixels != nullptr && !sourceAlpha;
    bool trans = useTransColor != 0 && !alphaNeeded && destAlpha && !redIsAlpha;
    const bool zero = zeroColorChannels != 0, redAlpha = redIsAlpha != 0;
    const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    if (w <= 0 || h <= 0) return -1;
    if (src.Kind != 0 || dst.Kind != 0) return -1;

    // The offsets are computed in 64 bits, as Top times the pitch can pass the int range for large
    // images.
    const uint8_t *s = static_cast<const uint8_t *>(sourcePixels) + int64_t(rect.Top) * sourcePitch +
                       int64_t(rect.Left) * src.BytesPerPixel;
    const uint8_t *a = alphaPixels != nullptr ? static_cast<const uint8_t *>(alphaPixels) + int64_t(rect.Top) * alphaPitch +
                                                    int64_t(rect.Left) * alf.BytesPerPixel
                                              : nullptr;
    // A 4-bit destination holds two pixels per byte: its x counts half bytes.
    uint8_t *d = static_cast<uint8_t *>(destPixels) + int64_t(destY) * destPitch +
                 (dst.BitsPerPixel == 4 ? destX / 2 : int64_t(destX) * dst.BytesPerPixel);
    const Call call = {d, destPitch, s, sourcePitch, w, h, &src};

    // 1. Float and 16-bit integer formats.
    const bool wide = IsWideFormat(src) || IsWideFormat(dst);
    if (wide) {
        const bool options = trans || alphaFromImage || zero || redAlpha;
        // Equal layouts with no option in force need no decoding, so rows are copied and float
        // values keep their exact bits.
        if (!options && src.IsFloat == dst.IsFloat && src.ChannelBits == dst.ChannelBits &&
            src.ChannelCount == dst.ChannelCount && src.BytesPerPixel == dst.BytesPerPixel) {
            CopyRows(d, destPitch, s, sourcePitch, size_t(w) * src.BytesPerPixel, h);
            return 0;
        }
        // The transparent colour and the alpha image do not apply to these formats.
        trans = false;
        alphaFromImage = false;
    }

    if (!wide) {
        // 2. 4-bit destination: two indices per byte, the first in the low half.
        if (dst.BitsPerPixel == 4) {
            // An odd destX would start in the high half of a byte, which the loop below cannot do,
            // so it is refused.
            if (src.BitsPerPixel != 8 || src.ChannelCount != 0 || (destX & 1)) return -1;
            for (int y = 0; y < h; y++) {
                const uint8_t *sr = s + int64_t(y) * sourcePitch;
                uint8_t *dr = d + int64_t(y) * destPitch;
                int x = 0;
                // Each index is cut to 4 bits. Indices 3 and 10 become the byte 0xA3.
                for (; x + 1 < w; x += 2) *dr++ = uint8_t((sr[x] & 15) | (sr[x + 1] & 15) << 4);
                // With an odd width the last byte gets its pixel in the low half, and its high
                // half is set to 0.
                if (x < w) *dr = uint8_t(sr[x] & 15);
            }
            return 0;
        }

        // 3. Palette to a different palette: the nearest colour of the destination palette.
        if (remapPalette && IsPaletteFormat(src) && IsPaletteFormat(dst) && !SamePalette(src, dst)) {
            uint8_t map[256];
            for (int i = 0; i < 256; i++)
                map[i] = uint8_t(PackColor(&dst, src.Palette[i][2], src.Palette[i][1], src.Palette[i][0], 0));
            MapRows<1, 1>(d, destPitch, s, sourcePitch, w, h, [&map](uint32_t i) { return map[i]; });
            return 0;
        }

        // 4. 8-bit destinations.
        if (dst.BitsPerPixel == 8 && dst.ChannelCount == 0) {
            // Per-channel sources count as 0 bits here, which keeps them out of the mask and
            // palette branches below.
            const int sbits = src.ChannelCount == 0 ? src.BitsPerPixel : 0;
            if ((sbits == 16 || sbits == 24 || sbits == 32) && !redAlpha) {
                const int sb = src.BytesPerPixel;
                for (int y = 0; y < h; y++) {
                    const uint8_t *sr = s + int64_t(y) * sourcePitch;
                    uint8_t *dr = d + int64_t(y) * destPitch;
                    for (int x = 0; x < w; x++, sr += sb) {
                        int r, g, b, al;
                        UnpackColor(&src, LoadAny(sr, sb), &r, &g, &b, &al);
                        dr[x] = uint8_t(PackColor(&dst, r, g, b, al));
                    }
                }
                return 0;
            }
            // Indices are copied without looking at the palettes. The largest one is collected
            // along the way and becomes the return value.
            if (sbits == 8 && !zero && !redAlpha) {
                uint32_t largest = 0;
                for (int y = 0; y < h; y++) {
                    const uint8_t *sr = s + int64_t(y) * sourcePitch;
                    uint8_t *dr = d + int64_t(y) * destPitch;
                    memcpy(dr, sr, size_t(w));
                    for (int x = 0; x < w; x++)
                        if (sr[x] > largest) largest = sr[x];
                }
                return int32_t(largest);
            }
            if (sbits != 8 && sbits != 16 && sbits != 24 && sbits != 32) return 0;
        }

        // 5. The same mask layout: plain row copies.
        const bool options = trans || alphaFromImage || zero || redAlpha;
        // The byte count test keeps out formats smaller than a byte per pixel, for which
        // zero-length rows would be reported as a finished copy.
        if (!options && src.ChannelCount == 0 && dst.ChannelCount == 0 && src.BitsPerPixel == dst.BitsPerPixel &&
            src.RedMask == dst.RedMask && src.GreenMask == dst.GreenMask && src.BlueMask == dst.BlueMask &&
            src.AlphaMask == dst.AlphaMask && src.BytesPerPixel > 0) {
            CopyRows(d, destPitch, s, sourcePitch, size_t(w) * src.BytesPerPixel, h);
            return 0;
        }

        // 6. Transparent colour on an unchanged colour layout: only the alpha bits change.
        if (trans && !zero && !redAlpha && src.ChannelCount == 0 && dst.ChannelCount == 0 &&
            src.RedMask == dst.RedMask && src.GreenMask == dst.GreenMask && src.BlueMask == dst.BlueMask &&
            src.BitsPerPixel == dst.BitsPerPixel) {
            const int bits = dst.BitsPerPixel;
            if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
            const uint32_t colourMask = dst.RedMask | dst.GreenMask | dst.BlueMask;
            // The key is packed in the destination's layout, which equals the source's for colour,
            // so pixels can be compared without unpacking. Masking removes the alpha that packing
            // may have added.
            const uint32_t key = PackColor(&dst, int(transColor >> 16 & 0xFF), int(transColor >> 8 & 0xFF),
                                           int(transColor & 0xFF), 255) & colourMask;
            const uint32_t alphaMask = dst.AlphaMask;
            switch (bits) {
            case 32:
                MapRows<4, 4>(d, destPitch, s, sourcePitch, w, h, [=](uint32_t p) {
                    // At 32 bits all bits outside the colour are set first, spare ones included,
                    // and a match then clears the alpha. With alpha mask 0xFF000000 and key
                    // 0xFF00FF, 0x00123456 becomes 0xFF123456 and 0x00FF00FF keeps alpha 0. The
                    // narrower cases below change the alpha bits alone.
                    const uint32_t out = p | ~colourMask;
                    return (p & colourMask) == key ? out & ~alphaMask : out;
                });
                break;
            case 24:
                MapRows<3, 3>(d, destPitch, s, sourcePitch, w, h,
                              [=](uint32_t p) { return (p & colourMask) == key ? p & ~alphaMask : p | alphaMask; });
                break;
            case 16:
                MapRows<2, 2>(d, destPitch, s, sourcePitch, w, h,
                              [=](uint32_t p) { return (p & colourMask) == key ? p & ~alphaMask : p | alphaMask; });
                break;
            default:
                MapRows<1, 1>(d, destPitch, s, sourcePitch, w, h,
                              [=](uint32_t p) { return (p & colourMask) == key ? p & ~alphaMask : p | alphaMask; });
                break;
            }
            return 0;
        }

        // 7. Direct conversions of common pairs.
        if (!zero && !redAlpha && alphaPixels == nullptr) {
            const Layout sl = Identify(src), dl = Identify(dst);
            if (trans ? DirectTrans(sl, dl, call, transColor) : DirectPlain(sl, dl, call)) return 0;
        }
    }

    // 8. The general path.
    General g = {};
    g.Src = &src;
    g.Dst = &dst;
    g.Alpha = &alf;
    SetupARGB8Format(&g.Argb8);
    // Float and 16-bit integer sources are tested first because they have channels too and would
    // otherwise be taken for 8-bit ones.
    if (IsFloatFormat(src))
        g.Source = SourceFloat;
    else if (IsInt16ChannelFormat(src))
        g.Source = SourceInt16;
    else if (src.ChannelCount > 0)
        g.Source = SourceChannel8;
    else if (IsPaletteFormat(src))
        g.Source = SourcePalette;
    else
        g.Source = SourceMask;
    if (g.Source == SourceChannel8 || g.Source == SourceFloat || g.Source == SourceInt16) {
        if (!IsChannelFormatReadable(src)) return -1;
        g.S = &g.Argb8;
    } else {
        // Palette sources pass this test as well, being one byte per pixel, and their entries are
        // then read through the source's own masks.
        if (!IsReadableMask(src)) return -1;
        g.S = &src;
    }
    if (IsWideFormat(dst)) {
        if (!IsChannelFormatReadable(dst)) return -1;
        g.Dest = DestWide;
        g.D = &dst;
    } else if (dst.ChannelCount > 0) {
        // WritePacked stores at most two bytes for these formats, so more channels are refused.
        if (!Is8BitChannelFormat(dst) || dst.ChannelCount > 2) return -1;
        g.Dest = DestChannel8;
        g.D = &g.Argb8;
    } else {
        if (!IsReadableMask(dst)) return -1;
        g.Dest = DestMask;
        g.D = &dst;
    }
    // An alpha image in an unreadable mask layout is ignored, and the conversion goes on without
    // it.
    if (alphaFromImage && alf.ChannelCount == 0 && !IsReadableMask(alf)) alphaFromImage = false;
    // Masks that reach beyond 0xFF cannot describe a one-byte pixel, so they must describe palette
    // entries. A red mask of 0xFF0000 makes this true; an alpha-only layout with mask 0xFF does
    // not.
    g.DestPalette = g.Dest == DestMask && dst.BitsPerPixel == 8 &&
                    (dst.RedMask | dst.GreenMask | dst.BlueMask | dst.AlphaMask) > 0xFF;
    g.UseTrans = trans;
    g.AlphaFromImage = alphaFromImage;
    g.Zero = zero;
    g.RedIsAlpha = redAlpha;
    // This reads g.D, so it has to follow the choice of destination above.
    g.DestAlphaMax = MaxOf(g.D->AlphaMask, g.D->AlphaShift);
    if (trans) {
        const ColorFormat &S = *g.S;
        uint32_t key = PackColor(&S, int(transColor >> 16 & 0xFF), int(transColor >> 8 & 0xFF), int(transColor & 0xFF), 255);
        // For a palette source PackColor yields an index. Its entry's value becomes the key, so
        // the comparison is with a colour the palette really holds, and entries of the same colour
        // turn transparent together.
        if (g.Source == SourcePalette) key = PaletteEntryValue(src, key);
        g.KeyR = (key & S.RedMask) >> S.RedShift;
        g.KeyG = (key & S.GreenMask) >> S.GreenShift;
        g.KeyB = (key & S.BlueMask) >> S.BlueShift;
    }
    return RunGeneral(g, call, a, alphaPitch);
}

// ---- Halving -------------------------------------------------------------------------------------------

int HalveImage(const ColorFormat *format, void *destPixels, int32_t destPitch, const void *sourcePixels,
               int32_t sourcePitch, int32_t sourceWidth, int32_t sourceHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0) return -1;
    if ((sourceWidth != 1 && (sourceWidth & 1)) || (sourceHeight != 1 && (sourceHeight & 1))) return -1;
    const int bits = format->ChannelCount == 0 && format->Kind == 0 ? format->BitsPerPixel : 0;
    if (bits != 16 && bits != 32) return sourceWidth == 1 && sourceHeight == 1 ? 0 : -1;
    const int bpp = bits / 8;
    const uint8_t *s = static_cast<const uint8_t *>(sourcePixels);
    uint8_t *d = static_cast<uint8_t *>(destPixels);
    if (sourceWidth == 1 && sourceHeight == 1) {
        memcpy(d, s, size_t(bpp));
        return 0;
    }
    const uint32_t masks[4] = {format->RedMask, format->GreenMask, format->BlueMask, format->AlphaMask};
    const uint8_t shifts[4] = {format->RedShift, format->GreenShift, format->BlueShift, format->AlphaShift};
    // A side of length 1 gets step 0: it is not halved, and the second sample in that direction is
    // not read.
    const int stepX = sourceWidth == 1 ? 0 : 1, stepY = sourceHeight == 1 ? 0 : 1;
    const int count = (stepX + 1) * (stepY + 1);
    // This is a shift count: four samples are divided by 4, two by 2. An 8 by 1 image has two
    // samples per result and gives 4 by 1. A single sample cannot occur, since 1 by 1 has returned
    // above.
    const int divide = count == 4 ? 2 : 1;
    const int dw = sourceWidth == 1 ? 1 : sourceWidth / 2, dh = sourceHeight == 1 ? 1 : sourceHeight / 2;
    for (int y = 0; y < dh; y++) {
        // With both rows in use, result row y reads source rows 2y and 2y + 1; for height 1, row1
        // equals row0.
        const uint8_t *row0 = s + int64_t(y * (stepY + 1)) * sourcePitch;
        const uint8_t *row1 = row0 + stepY * int64_t(sourcePitch);
        uint8_t *out = d + int64_t(y) * destPitch;
        for (int x = 0; x < dw; x++) {
            const int x0 = x * (stepX + 1), x1 = x0 + stepX;
            uint32_t p[4];
            int n = 0;
            p[n++] = LoadAny(row0 + x0 * bpp, bpp);
            if (stepX) p[n++] = LoadAny(row0 + x1 * bpp, bpp);
            if (stepY) p[n++] = LoadAny(row1 + x0 * bpp, bpp);
            if (stepX && stepY) p[n++] = LoadAny(row1 + x1 * bpp, bpp);
            uint32_t value = 0;
            for (int c = 0; c < 4; c++) {
                if (masks[c] == 0) continue;
                uint64_t sum = 0;
                // Channels are summed apart so that no carry runs into a neighbour, and in 64 bits
                // so that four wide values fit. The average rounds down: 1, 2, 2 and 2 give 7 >> 2
                // = 1.
                for (int i = 0; i < n; i++) sum += (p[i] & masks[c]) >> shifts[c];
                // Bits that belong to none of the four masks are not carried over and come out as
                // 0.
                value |= (uint32_t(sum >> divide) << shifts[c]) & masks[c];
            }
            if (bpp == 2)
                Store<2>(out + x * 2, value);
            else
                Store<4>(out + x * 4, value);
        }
    }
    return 0;
}

} // namespace Morva
