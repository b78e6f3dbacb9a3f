// ConvertPixels against a small model of its rules, over random formats, pictures and options.
// The converter has faster forms of many rules (row copies, direct conversions of named layouts,
// tables per palette entry or channel value, shift-and-mask forms of the general rule, SIMD rows);
// the model states each rule for one pixel at a time, so any difference is a fault of a fast form
// (or of the model). Both write into copies of the same random destination, which are compared
// whole: a pixel written outside the rectangle shows too.
#include "imagetest.h"

#include <algorithm>
#include <functional>
#include <sstream>

using namespace Morva;
using namespace ImageTest;

namespace {

// A 64-bit linear congruential generator that hands out the top 31 bits of its state, so values
// run from 0 to 2^31 - 1. The whole run follows from the first State. Each draw moves the state
// on, so adding, removing or reordering a draw changes every format and picture that comes after
// it.
struct Rng {
    uint64_t State;
    uint32_t Next() {
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(State >> 33);
    }
    // Gives 0 to n - 1. n must be at least 1, since 0 would divide by zero; callers with a
    // shrinking range add 1 or subtract a smaller value to keep it so.
    int Below(int n) { return int(Next() % uint32_t(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
};

// ---- The model ----------------------------------------------------------------------------------

uint32_t Load(const uint8_t *p, int bytes) {
    // Little-endian, whatever the host's byte order: the bytes 34 12 give 0x1234. At most 4 bytes
    // fit, because a fifth would shift a 32-bit value by 32.
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The reverse of Load. Bits of v above the stored bytes are dropped, so callers may pass a value
// with more bits than the pixel has.
void Store(uint8_t *p, int bytes, uint32_t v) {
    for (int i = 0; i < bytes; i++) p[i] = uint8_t(v >> (8 * i));
}

// Palette entries hold blue, green, red and a fourth byte in that order, so the little-endian load
// yields 0xAARRGGBB. The index is cut to 8 bits and cannot leave the table.
uint32_t Entry(const ColorFormat &f, uint32_t index) { return Load(f.Palette[index & 255], 4); }

// Channel formats with more than 8 bits per channel. The model handles them before all its other
// rules, so the later rules meet channel formats of 8 bits only.
bool IsWide(const ColorFormat &f) { return f.ChannelCount > 0 && (f.IsFloat || f.ChannelBits == 16); }
// Pixels of these formats are treated as palette indices, even where the masks would fit in a
// byte, as in 0xE0/0x1C/0x3.
bool IsMaskOf8Bits(const ColorFormat &f) { return f.ChannelCount == 0 && f.BitsPerPixel == 8; }

// The named layouts of the direct conversions.
enum class Named { Other, R8, R8G8, Palette8, R5G6B5, X1R5G5B5, A1R5G5B5, R5G5B5X1, R5G5B5A1, A4R4G4B4, RGB8, XRGB8,
                   ARGB8, XBGR8, ABGR8, RGBAny, BGRAny };

// Maps a format to the name the direct conversions know it by. A name needs the exact depth and
// all four masks, so a palette format with an alpha mask is Other, not Palette8.
Named NameOf(const ColorFormat &f) {
    if (f.ChannelCount > 0) {
        if (f.IsFloat || f.ChannelBits != 8) return Named::Other;
        return f.ChannelCount == 1 ? Named::R8 : f.ChannelCount == 2 ? Named::R8G8 : Named::Other;
    }
    struct Row {
        int Bits;
        uint32_t R, G, B, A;
        Named Name;
    };
    static const Row Rows[] = {
        {8, 0xFF0000, 0xFF00, 0xFF, 0, Named::Palette8},         {16, 0xF800, 0x7E0, 0x1F, 0, Named::R5G6B5},
        {16, 0x7C00, 0x3E0, 0x1F, 0, Named::X1R5G5B5},           {16, 0x7C00, 0x3E0, 0x1F, 0x8000, Named::A1R5G5B5},
        {16, 0xF800, 0x7C0, 0x3E, 0, Named::R5G5B5X1},           {16, 0xF800, 0x7C0, 0x3E, 1, Named::R5G5B5A1},
        {16, 0xF00, 0xF0, 0xF, 0xF000, Named::A4R4G4B4},         {24, 0xFF0000, 0xFF00, 0xFF, 0, Named::RGB8},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, Named::XRGB8},           {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, Named::ARGB8},
        {32, 0xFF, 0xFF00, 0xFF0000, 0, Named::XBGR8},           {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, Named::ABGR8},
    };
    for (const Row &r : Rows)
        if (f.BitsPerPixel == r.Bits && f.RedMask == r.R && f.GreenMask == r.G && f.BlueMask == r.B && f.AlphaMask == r.A)
            return r.Name;
    // Reached only when no row above matched, so RGBAny and BGRAny stand for 32-bit colours whose
    // alpha mask is neither 0 nor 0xFF000000. Testing them before the table would hide XRGB8,
    // ARGB8, XBGR8 and ABGR8.
    if (f.BitsPerPixel == 32 && f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF) return Named::RGBAny;
    if (f.BitsPerPixel == 32 && f.RedMask == 0xFF && f.GreenMask == 0xFF00 && f.BlueMask == 0xFF0000) return Named::BGRAny;
    return Named::Other;
}

bool RgbColours32(Named n) { return n == Named::XRGB8 || n == Named::ARGB8 || n == Named::RGBAny; }
bool BgrColours32(Named n) { return n == Named::XBGR8 || n == Named::ABGR8 || n == Named::BGRAny; }

// Red, green and blue of a pixel of a named layout, with their widths.
struct Rgb {
    uint32_t C[3];
    int W[3];
};

// Channels come out right-aligned: 0xFFE0 as R5G6B5 gives 31, 63, 0. Only Palette8 reads f, to
// turn the index into its entry. R8 and R8G8 land in the default case, where the result means
// nothing; DirectPlain uses the raw value for them instead.
Rgb ColourOf(Named n, const ColorFormat &f, uint32_t v) {
    switch (n) {
    case Named::R5G6B5: return {{v >> 11 & 31, v >> 5 & 63, v & 31}, {5, 6, 5}};
    case Named::X1R5G5B5:
    case Named::A1R5G5B5: return {{v >> 10 & 31, v >> 5 & 31, v & 31}, {5, 5, 5}};
    case Named::R5G5B5X1:
    case Named::R5G5B5A1: return {{v >> 11 & 31, v >> 6 & 31, v >> 1 & 31}, {5, 5, 5}};
    case Named::A4R4G4B4: return {{v >> 8 & 15, v >> 4 & 15, v & 15}, {4, 4, 4}};
    case Named::XBGR8:
    case Named::ABGR8:
    case Named::BGRAny: return {{v & 255, v >> 8 & 255, v >> 16 & 255}, {8, 8, 8}};
    case Named::Palette8: return ColourOf(Named::RGB8, f, Entry(f, v));
    default: return {{v >> 16 & 255, v >> 8 & 255, v & 255}, {8, 8, 8}};
    }
}

// A channel moved to another width by shifting: the top bits kept, or new low bits 0.
uint32_t Shifted(uint32_t v, int from, int to) { return to >= from ? v << (to - from) : v >> (from - to); }

// Red, green and blue placed in a named layout by shifting; every other bit 0.
uint32_t Place(Named n, const Rgb &c) {
    // Takes channel i from its own width to the wanted one. The colour 0xFF8040 placed as R5G6B5
    // becomes 31, 32 and 8, which pack to 0xFC08.
    auto ch = [&c](int i, int width) { return Shifted(c.C[i], c.W[i], width); };
    switch (n) {
    case Named::R5G6B5: return ch(0, 5) << 11 | ch(1, 6) << 5 | ch(2, 5);
    case Named::X1R5G5B5:
    case Named::A1R5G5B5: return ch(0, 5) << 10 | ch(1, 5) << 5 | ch(2, 5);
    case Named::R5G5B5X1:
    case Named::R5G5B5A1: return ch(0, 5) << 11 | ch(1, 5) << 6 | ch(2, 5) << 1;
    case Named::A4R4G4B4: return ch(0, 4) << 8 | ch(1, 4) << 4 | ch(2, 4);
    case Named::XBGR8:
    case Named::ABGR8:
    case Named::BGRAny: return ch(0, 8) | ch(1, 8) << 8 | ch(2, 8) << 16;
    default: return ch(0, 8) << 16 | ch(1, 8) << 8 | ch(2, 8);
    }
}

// The direct conversions without transparent colour; false when the pair has none.
bool DirectPlain(Named s, Named d, const ColorFormat &sf, uint32_t v, uint32_t *out) {
    // Colour and placement are worked out before the pair is known to exist; they have no side
    // effects, so this costs nothing but time. A supported pair assigns *out and then returns true
    // through the comma operator, and on false *out is left unwritten.
    const Rgb c = ColourOf(s, sf, v);
    const uint32_t placed = Place(d, c);
    const uint32_t FF = 0xFF000000u;
    switch (s) {
    case Named::R8:
        if (d == Named::R8) return *out = v, true;
        if (d == Named::R8G8) return *out = v | v << 8, true;
        // The single channel fills all four bytes, alpha or spare byte included: 0x5A becomes
        // 0x5A5A5A5A.
        if (RgbColours32(d) || BgrColours32(d)) return *out = v | v << 8 | v << 16 | v << 24, true;
        return false;
    case Named::R8G8:
        if (d == Named::R8G8) return *out = v, true;
        // The first channel goes to bytes 0 and 2 and the second to bytes 1 and 3, which is the
        // same spread ChannelPixelAsArgb8 uses for two channels.
        if (RgbColours32(d) || BgrColours32(d)) return *out = v | v << 16, true;
        return false;
    case Named::Palette8:
        if (d == Named::R5G6B5) return *out = placed, true;
        // The unused top bit is set here, while the XRGB8 source further down leaves it 0 for the
        // same destination. Such differences between pairs are part of what is compared, so they
        // must not be evened out.
        if (d == Named::X1R5G5B5) return *out = placed | 0x8000, true;
        if (d == Named::XRGB8) return *out = placed | FF, true;
        return false;
    case Named::ARGB8:
        if (d == Named::ABGR8) return *out = placed | (v & FF), true;
        // The whole pixel is copied, so the source's alpha stays behind in the destination's
        // unused byte.
        if (d == Named::XRGB8) return *out = v, true;
        return false;
    case Named::A1R5G5B5:
        // One alpha bit widens to all or nothing: 0 or 255.
        if (d == Named::ABGR8) return *out = placed | (v & 0x8000 ? FF : 0), true;
        return false;
    case Named::R5G6B5:
        // Unused bits stay 0 for these three destinations, unlike the alpha bits of the two below.
        if (d == Named::RGB8 || d == Named::XRGB8 || d == Named::X1R5G5B5) return *out = placed, true;
        if (d == Named::ABGR8) return *out = placed | FF, true;
        if (d == Named::A1R5G5B5) return *out = placed | 0x8000, true;
        return false;
    case Named::R5G5B5X1:
        if (d == Named::R5G6B5) return *out = placed, true;
        if (d == Named::X1R5G5B5 || d == Named::A1R5G5B5) return *out = placed | 0x8000, true;
        if (d == Named::A4R4G4B4) return *out = placed | 0xF000, true;
        if (d == Named::ARGB8 || d == Named::ABGR8) return *out = placed | FF, true;
        return false;
    // For example, green 1 becomes 3 and green 31 becomes 63, where Place would give 2 and 62. Red
    // and blue keep their 5 bits.
    case Named::X1R5G5B5:
        // Into 5:6:5 green's lowest source bit is repeated.
        if (d == Named::R5G6B5) return *out = c.C[0] << 11 | (c.C[1] << 1 | (c.C[1] & 1)) << 5 | c.C[2], true;
        if (d == Named::A1R5G5B5) return *out = placed | 0x8000, true;
        if (d == Named::A4R4G4B4) return *out = placed | 0xF000, true;
        if (d == Named::ARGB8 || d == Named::ABGR8) return *out = placed | FF, true;
        return false;
    case Named::XRGB8:
        if (d == Named::R5G6B5 || d == Named::X1R5G5B5) return *out = placed, true;
        if (d == Named::ABGR8) return *out = placed | FF, true;
        return false;
    case Named::XBGR8:
        if (d == Named::XRGB8 || d == Named::ARGB8) return *out = placed | FF, true;
        if (d == Named::R5G6B5 || d == Named::X1R5G5B5) return *out = placed, true;
        return false;
    case Named::RGB8:
        if (d == Named::R5G6B5) return *out = placed, true;
        if (d == Named::X1R5G5B5) return *out = placed | 0x8000, true;
        if (RgbColours32(d) || BgrColours32(d)) return *out = placed | FF, true;
        return false;
    // Names without a case have no direct conversion as a source; the caller then goes on to the
    // general rule.
    default: return false;
    }
}

// The direct conversions with transparent colour: alpha 0 where the pixel matches the key.
bool DirectTrans(Named s, Named d, const ColorFormat &sf, uint32_t v, uint32_t trans, uint32_t *out) {
    // The comparisons below are against 24-bit colours, so anything above them in the key would
    // prevent every match.
    trans &= 0xFFFFFF;
    const Rgb c = ColourOf(s, sf, v);
    const Rgb key = ColourOf(Named::RGB8, sf, trans);
    // The key is cut to the source's precision by dropping low bits, so a range of keys matches
    // one 16-bit colour. 0xFF8040 gives 0x7E08 in 5:5:5 and 0xFC08 in 5:6:5.
    const uint32_t key555 = Place(Named::X1R5G5B5, key), key565 = Place(Named::R5G6B5, key);
    const uint32_t placed = Place(d, c);
    bool match;
    switch (s) {
    // Compares colours, not indices: every entry that holds the key's colour is transparent,
    // whatever its fourth byte.
    case Named::Palette8: match = (Entry(sf, v) & 0xFFFFFF) == trans; break;
    case Named::RGB8: match = v == trans; break;
    case Named::R5G6B5:
        // Into 32 bits all six bits of green must match. Into the layouts with one alpha bit the
        // comparison is made at 5:5:5, so with a key green of 128 the source greens 32 and 33 both
        // match, as both shorten to 16.
        match = d == Named::ARGB8 || d == Named::ABGR8 ? v == key565 : Place(Named::X1R5G5B5, c) == key555;
        break;
    // The unused top bit of the source must not keep a pixel from matching.
    case Named::X1R5G5B5: match = (v & 0x7FFF) == key555; break;
    case Named::XRGB8: match = (v & 0xFFFFFF) == trans; break;
    default: return false;
    }
    const bool toArgb = d == Named::ARGB8 || d == Named::ABGR8;
    // Tells whether the pair exists at all. It depends on the two names and not on the pixel,
    // which lets Model ask once for the whole picture.
    bool row;
    switch (s) {
    case Named::Palette8:
    case Named::RGB8: row = d == Named::A1R5G5B5 || toArgb; break;
    case Named::R5G6B5:
    case Named::X1R5G5B5: row = d == Named::A1R5G5B5 || d == Named::R5G5B5A1 || toArgb; break;
    default: row = d == Named::ABGR8; break;
    }
    if (!row) return false;
    // The opaque alpha of the destination layout. A matching pixel gets alpha 0 but keeps its
    // colour bits.
    const uint32_t alpha = d == Named::A1R5G5B5 ? 0x8000 : d == Named::R5G5B5A1 ? 1 : 0xFF000000u;
    *out = placed | (match ? 0 : alpha);
    return true;
}

// Moves v from s bits to d bits so that the source maximum m becomes the destination maximum.
uint32_t Rescale(uint32_t v, int s, int d, uint32_t m) {
    if (d == s) return v;
    // Narrowing drops the low bits without rounding. The test for 32 avoids a shift by the full
    // width of the type, which is undefined.
    if (d < s) return s - d >= 32 ? 0 : v >> (s - d);
    // A channel without a mask has maximum 0 and would divide by zero below.
    if (m == 0) return 0;
    const int k = d - s;
    // From 5 to 8 bits, k is 3 and m is 31: 31 gives 248 + 217 / 31 = 255, and 16 gives 128 + 112
    // / 31 = 131. The sum is done in 64 bits so that wide channels do not overflow before the
    // division.
    return uint32_t((uint64_t(v) << k) + uint64_t(v) * ((uint64_t(1) << k) - 1) / m);
}

float FloatChannel(const ColorFormat &f, const uint8_t *p, int c) {
    // Channels the format lacks read as 1, colours as well as alpha: a one-channel pixel has full
    // green, blue and alpha.
    if (c >= f.ChannelCount) return 1.0f;
    if (f.ChannelBits == 16) return HalfToFloat(uint16_t(Load(p + 2 * c, 2)));
    float v;
    // Copied rather than read through a pointer, because row lengths are arbitrary and a pixel may
    // start at any address.
    memcpy(&v, p + 4 * c, 4);
    return v;
}
// The integer counterpart of FloatChannel: an absent channel reads as full, 65535.
uint32_t Int16Channel(const ColorFormat &f, const uint8_t *p, int c) { return c >= f.ChannelCount ? 65535 : Load(p + 2 * c, 2); }
// Clamps to 0 and 255 and truncates in between, so 0.5 gives 127. A NaN fails both comparisons and
// gives 0, which keeps it away from the undefined conversion to an integer.
uint32_t FloatTo8(float v) { return v > 1.0f ? 255 : v > 0.0f ? uint32_t(v * 255.0f) : 0; }
uint32_t FloatTo16(float v) { return v > 1.0f ? 65535 : v > 0.0f ? uint32_t(v * 65535.0f) : 0; }

// A per-channel pixel as 0xAARRGGBB.
uint32_t ChannelPixelAsArgb8(const ColorFormat &f, const uint8_t *p) {
    // Absent channels are filled in by FloatChannel and Int16Channel as full, whereas the 8-bit
    // formats at the end repeat the channels they have.
    if (f.IsFloat)
        return FloatTo8(FloatChannel(f, p, 3)) << 24 | FloatTo8(FloatChannel(f, p, 0)) << 16 |
               FloatTo8(FloatChannel(f, p, 1)) << 8 | FloatTo8(FloatChannel(f, p, 2));
    // The top byte of each 16-bit channel is kept, without rounding.
    if (f.ChannelBits == 16)
        return (Int16Channel(f, p, 3) >> 8) << 24 | (Int16Channel(f, p, 0) >> 8) << 16 | (Int16Channel(f, p, 1) >> 8) << 8 |
               (Int16Channel(f, p, 2) >> 8);
    // With one channel the value goes to all four places. With two, the first goes to red and blue
    // and the second to green and alpha.
    const uint32_t c0 = p[0], c1 = f.ChannelCount == 2 ? p[1] : p[0];
    return c1 << 24 | c0 << 16 | c1 << 8 | c0;
}

struct Channels {
    uint32_t R, G, B, A;
};

// Each value is moved down to bit 0. A channel with no mask yields 0, so callers that need a full
// value for a missing alpha must test for it themselves.
Channels Split(const ColorFormat &f, uint32_t v) {
    return {(v & f.RedMask) >> f.RedShift, (v & f.GreenMask) >> f.GreenShift, (v & f.BlueMask) >> f.BlueShift,
            (v & f.AlphaMask) >> f.AlphaShift};
}

// The arguments of one conversion. All pointers are borrowed and must outlive the call. The
// pitches are in bytes, DX and DY in pixels, and the rectangle excludes its right and bottom
// edges. A null Alpha means there is no alpha image. D is the model's own destination; the
// converter is given another buffer.
struct Call {
    const ColorFormat *Dst, *Src, *Alpha;
    const uint8_t *S, *A;
    uint8_t *D;
    int SP, AP, DP;
    PixelRect Rect;
    int Trans;
    uint32_t TransColor;
    int Zero, RedIsAlpha, Remap, DX, DY;
};

// One pixel by the general rule.
void GeneralPixel(const Call &c, bool trans, bool alphaFromImage, const uint8_t *sp, const uint8_t *ap, uint8_t *dp) {
    // Every source is first brought to a mask layout S with pixel value v: channel formats by way
    // of ARGB8, 8-bit pixels by way of their palette entry, others as they stand. The rest can
    // then work with masks alone.
    const ColorFormat &src = *c.Src, &dst = *c.Dst;
    ColorFormat argb;
    SetupARGB8Format(&argb);
    const bool channelSource = src.ChannelCount > 0;
    const ColorFormat &S = channelSource ? argb : src;
    const uint32_t v = channelSource ? ChannelPixelAsArgb8(src, sp) : IsMaskOf8Bits(src) ? Entry(src, sp[0])
                                                                                        : Load(sp, src.BytesPerPixel);
    // Wide destinations return from this block, so the transparent colour, the alpha image, Zero
    // and RedIsAlpha have no effect on them.
    if (IsWide(dst)) {
        float f[4];
        uint32_t u[4];
        const uint32_t masks[4] = {S.RedMask, S.GreenMask, S.BlueMask, S.AlphaMask};
        const int shifts[4] = {S.RedShift, S.GreenShift, S.BlueShift, S.AlphaShift};
        for (int k = 0; k < 4; k++) {
            // Wide sources are read again from their own bytes, since v holds just 8 bits of each
            // channel. Both a float and a 16-bit form are prepared, and the destination picks one.
            if (src.ChannelCount > 0 && src.IsFloat) {
                f[k] = FloatChannel(src, sp, k);
                u[k] = FloatTo16(f[k]);
            } else if (src.ChannelCount > 0 && src.ChannelBits == 16) {
                u[k] = Int16Channel(src, sp, k);
                f[k] = float(u[k]) / 65535.0f;
            } else if (masks[k] == 0) {
                // A channel the source layout lacks becomes full, as it does for absent channels
                // of wide sources.
                f[k] = 1.0f;
                u[k] = 65535;
            } else {
                // Scaled by the channel's own maximum: 16 out of 31 gives 16 * 65535 / 31 = 33824
                // as an integer. The product needs 64 bits when the channel is wider than 16.
                const uint32_t value = (v & masks[k]) >> shifts[k], max = masks[k] >> shifts[k];
                f[k] = float(value) / float(max);
                u[k] = uint32_t(uint64_t(value) * 65535 / max);
            }
        }
        // Channels are written in the order red, green, blue, alpha, and a format with fewer
        // channels takes the first ones.
        for (int k = 0; k < dst.ChannelCount; k++) {
            if (dst.IsFloat && dst.ChannelBits == 32)
                memcpy(dp + 4 * k, &f[k], 4);
            else if (dst.IsFloat)
                Store(dp + 2 * k, 2, FloatToHalf(f[k]));
            else
                Store(dp + 2 * k, 2, u[k]);
        }
        return;
    }
    // A destination of 8-bit channels is computed as ARGB8, and its bytes are picked out at the
    // end.
    const ColorFormat &D = dst.ChannelCount > 0 ? argb : dst;
    // This is 0 for a destination without alpha, so masking with it below removes whatever alpha
    // was chosen.
    const uint32_t alphaMax = D.AlphaMask >> D.AlphaShift;
    Channels ch = Split(S, v);
    uint32_t a;
    if (trans) {
        // The key is packed into the source's layout so that it loses the same low bits as the
        // source pixels did; compared at full precision, it could miss them.
        uint32_t key = PackColor(&S, int(c.TransColor >> 16 & 255), int(c.TransColor >> 8 & 255), int(c.TransColor & 255), 255);
        // For 8-bit sources PackColor yields a palette index. Its entry is compared, so other
        // indices with the same colour match too.
        if (IsMaskOf8Bits(src)) key = Entry(src, key);
        const Channels k = Split(S, key);
        // Alpha takes no part in the comparison.
        a = ch.R == k.R && ch.G == k.G && ch.B == k.B ? 0 : alphaMax;
    } else {
        if (alphaFromImage) {
            const ColorFormat &af = *c.Alpha;
            const bool channelAlpha = af.ChannelCount > 0;
            const ColorFormat &AF = channelAlpha ? argb : af;
            const uint32_t av = channelAlpha ? ChannelPixelAsArgb8(af, ap) : IsMaskOf8Bits(af) ? Entry(af, ap[0])
                                                                                             : Load(ap, af.BytesPerPixel);
            // The alpha image supplies its red channel, rescaled to the destination's alpha width.
            // An image format with no red mask gives 0 here.
            a = Rescale(Split(AF, av).R, AF.RedBits, D.AlphaBits, AF.RedMask >> AF.RedShift);
        } else if (S.AlphaBits == 0) {
            // A source without alpha counts as opaque.
            a = alphaMax;
        } else if (D.AlphaMask == 0) {
            a = 0;
        } else {
            a = Rescale(ch.A, S.AlphaBits, D.AlphaBits, S.AlphaMask >> S.AlphaShift);
        }
        // Must come before the colours are zeroed or rescaled: this is the red of the source at
        // its own width, and it overrides the alpha chosen above. It stays unscaled, so an 8-bit
        // red going into one bit of alpha leaves only its lowest bit.
        if (c.RedIsAlpha) a = ch.R;
    }
    if (c.Zero) {
        // Only the colours are cleared; the alpha worked out above is kept.
        ch.R = ch.G = ch.B = 0;
    } else {
        ch.R = Rescale(ch.R, S.RedBits, D.RedBits, S.RedMask >> S.RedShift);
        ch.G = Rescale(ch.G, S.GreenBits, D.GreenBits, S.GreenMask >> S.GreenShift);
        ch.B = Rescale(ch.B, S.BlueBits, D.BlueBits, S.BlueMask >> S.BlueShift);
    }
    // A value wider than its destination channel keeps its low bits.
    const uint32_t value = (ch.R & (D.RedMask >> D.RedShift)) << D.RedShift |
                           (ch.G & (D.GreenMask >> D.GreenShift)) << D.GreenShift |
                           (ch.B & (D.BlueMask >> D.BlueShift)) << D.BlueShift | (a & alphaMax) << D.AlphaShift;
    if (dst.ChannelCount > 0) {
        // Red is the first channel and green the second, matching the spread in
        // ChannelPixelAsArgb8, where the second channel is in green as well as alpha.
        dp[0] = uint8_t(value >> 16);
        if (dst.ChannelCount == 2) dp[1] = uint8_t(value >> 8);
    } else if (dst.BitsPerPixel == 8 && (dst.RedMask | dst.GreenMask | dst.BlueMask | dst.AlphaMask) > 0xFF) {
        // These masks reach beyond the byte that is stored, so the value is a colour and not yet a
        // pixel. PackColor turns it into an index. An 8-bit format whose masks fit in the byte
        // takes the branch below and stores the value itself.
        const Channels e = Split(dst, value);
        dp[0] = uint8_t(PackColor(&dst, int(e.R), int(e.G), int(e.B), int(e.A)));
    } else {
        // The general rule sets the destination's spare bits, but only for pixels of 2 or 4 bytes;
        // at 1 and 3 bytes they are left out.
        const uint32_t spare = dst.BytesPerPixel == 2 || dst.BytesPerPixel == 4 ? dst.SpareMask : 0;
        Store(dp, dst.BytesPerPixel, value | spare);
    }
}

// Tries the rules in a fixed order, and the first that applies decides the whole picture. The
// order matters because several rules can fit one call and leave different alpha or spare bits.
// Returns -1 for an empty rectangle, the largest index for a plain copy of 8-bit pixels, and 0
// otherwise.
int32_t Model(const Call &c) {
    const ColorFormat &src = *c.Src, &dst = *c.Dst;
    const bool destAlpha = dst.AlphaBits > 0, sourceAlpha = src.AlphaBits > 0;
    const uint8_t *alphaPixels = c.Alpha != nullptr ? c.A : nullptr;
    // The alpha image counts only when the destination can store alpha and the source has none of
    // its own.
    bool alphaFromImage = destAlpha && alphaPixels != nullptr && !sourceAlpha;
    // In effect the transparent colour needs a destination with alpha, a source without it, no
    // alpha image and no RedIsAlpha; any other alpha takes precedence.
    bool trans = c.Trans && !(destAlpha && (alphaPixels != nullptr || sourceAlpha)) && destAlpha && !c.RedIsAlpha;
    const int w = c.Rect.Right - c.Rect.Left, h = c.Rect.Bottom - c.Rect.Top;
    // Decided before a pixel is touched, which also means there is a first pixel for the direct
    // conversions to probe.
    if (w <= 0 || h <= 0) return -1;
    const int sb = src.BytesPerPixel, db = dst.BytesPerPixel, ab = c.Alpha != nullptr ? c.Alpha->BytesPerPixel : 0;
    // The rectangle applies to the source and the alpha image alike, while the destination starts
    // at DX, DY.
    auto sourceAt = [&](int x, int y) { return c.S + (c.Rect.Top + y) * c.SP + (c.Rect.Left + x) * sb; };
    auto alphaAt = [&](int x, int y) { return alphaPixels + (c.Rect.Top + y) * c.AP + (c.Rect.Left + x) * ab; };
    auto destAt = [&](int x, int y) { return c.D + (c.DY + y) * c.DP + (c.DX + x) * db; };
    auto each = [&](const std::function<void(const uint8_t *, uint8_t *, int, int)> &f) {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) f(sourceAt(x, y), destAt(x, y), x, y);
    };
    // Any of these changes pixel values and so rules out a plain copy. Remap is not among them, as
    // it concerns pairs of palettes only.
    const bool options = trans || alphaFromImage || c.Zero || c.RedIsAlpha;

    if (IsWide(src) || IsWide(dst)) {
        if (!options && src.IsFloat == dst.IsFloat && src.ChannelBits == dst.ChannelBits &&
            src.ChannelCount == dst.ChannelCount && sb == db) {
            // Equal wide formats are copied bit for bit, so floats outside 0 to 1 and NaNs pass
            // unchanged.
            each([&](const uint8_t *s, uint8_t *d, int, int) { memcpy(d, s, size_t(sb)); });
            return 0;
        }
        // The transparent colour and the alpha image are switched off for wide formats, which is
        // why a null alpha pointer is fine. Zero and RedIsAlpha still act through c when the
        // source is wide and the destination is not.
        each([&](const uint8_t *s, uint8_t *d, int, int) { GeneralPixel(c, false, false, s, nullptr, d); });
        return 0;
    }
    // Palette to a different palette: the nearest colour.
    if (c.Remap && IsMaskOf8Bits(src) && IsMaskOf8Bits(dst) && memcmp(src.Palette, dst.Palette, sizeof(src.Palette)) != 0) {
        each([&](const uint8_t *s, uint8_t *d, int, int) {
            // The entry is in blue, green, red order, hence the reversed arguments. Equal palettes
            // do not come here; their indices are copied by the 8-bit rule below.
            const uint8_t *e = src.Palette[s[0]];
            d[0] = uint8_t(PackColor(&dst, e[2], e[1], e[0], 0));
        });
        return 0;
    }
    // 8-bit destinations.
    if (IsMaskOf8Bits(dst)) {
        // Channel formats count as 0 bits here, so they match none of the depths tested below.
        const int sbits = src.ChannelCount == 0 ? src.BitsPerPixel : 0;
        if ((sbits == 16 || sbits == 24 || sbits == 32) && !c.RedIsAlpha) {
            each([&](const uint8_t *s, uint8_t *d, int, int) {
                int r, g, b, a;
                // The colour passes through 8 bits per channel on its way to an index. Zero is not
                // consulted, so it has no effect on this path.
                UnpackColor(&src, Load(s, sb), &r, &g, &b, &a);
                d[0] = uint8_t(PackColor(&dst, r, g, b, a));
            });
            return 0;
        }
        if (sbits == 8 && !c.Zero && !c.RedIsAlpha) {
            int32_t largest = 0;
            each([&](const uint8_t *s, uint8_t *d, int, int) {
                // Indices are copied even if the palettes differ, as long as Remap is off. The
                // result is the largest index inside the rectangle; for the indices 3, 17 and 5 it
                // is 17.
                d[0] = s[0];
                largest = std::max<int32_t>(largest, s[0]);
            });
            return largest;
        }
        // A source of 8-bit channels leaves the destination untouched. What goes on from here is
        // an 8-bit source with Zero or RedIsAlpha, or a deeper one with RedIsAlpha, and those end
        // at the general rule.
        if (sbits != 8 && sbits != 16 && sbits != 24 && sbits != 32) return 0;
    }
    const bool sameColours = src.ChannelCount == 0 && dst.ChannelCount == 0 && src.BitsPerPixel == dst.BitsPerPixel &&
                             src.RedMask == dst.RedMask && src.GreenMask == dst.GreenMask && src.BlueMask == dst.BlueMask;
    // The same layout: copied.
    if (!options && sameColours && src.AlphaMask == dst.AlphaMask) {
        // Spare bits are copied as they are, whereas the general rule would set them.
        each([&](const uint8_t *s, uint8_t *d, int, int) { memcpy(d, s, size_t(sb)); });
        return 0;
    }
    // The transparent colour on the same colour layout: only the alpha bits change.
    if (trans && !c.Zero && !c.RedIsAlpha && sameColours) {
        // The key is limited to the colour bits because PackColor may also fill in alpha, which
        // must not affect the match.
        const uint32_t colours = dst.RedMask | dst.GreenMask | dst.BlueMask;
        const uint32_t key = PackColor(&dst, int(c.TransColor >> 16 & 255), int(c.TransColor >> 8 & 255),
                                       int(c.TransColor & 255), 255) & colours;
        each([&](const uint8_t *s, uint8_t *d, int, int) {
            uint32_t p = Load(s, sb);
            // At 32 bits every bit outside the colours is set first.
            if (sb == 4) p |= ~colours;
            // With the masks of RGBAny, 0x00123456 first becomes 0xFF123456. If it matches, only
            // its alpha bits 0x0F000000 are cleared, leaving 0xF0123456. At 16 bits the spare bits
            // keep their source values instead.
            p = (p & colours) == key ? p & ~dst.AlphaMask : p | dst.AlphaMask;
            Store(d, db, p);
        });
        return 0;
    }
    // The direct conversions.
    if (!c.Zero && !c.RedIsAlpha && alphaPixels == nullptr) {
        // An alpha image rules out these conversions even when it would not be used, so such a
        // call falls to the general rule and can end with other spare bits.
        const Named sn = NameOf(src), dn = NameOf(dst);
        uint32_t probe;
        // Whether a pair has a conversion depends on the names alone, so the first pixel answers
        // for all of them and its result is thrown away.
        const uint32_t first = Load(sourceAt(0, 0), sb);
        if (trans ? DirectTrans(sn, dn, src, first, c.TransColor, &probe) : DirectPlain(sn, dn, src, first, &probe)) {
            each([&](const uint8_t *s, uint8_t *d, int, int) {
                uint32_t out = 0;
                const uint32_t v = Load(s, sb);
                if (trans)
                    DirectTrans(sn, dn, src, v, c.TransColor, &out);
                else
                    DirectPlain(sn, dn, src, v, &out);
                Store(d, db, out);
            });
            return 0;
        }
    }
    // The general rule.
    each([&](const uint8_t *s, uint8_t *d, int x, int y) {
        // The address in the alpha image is formed only when the image is used, since its pixels
        // may be null.
        GeneralPixel(c, trans, alphaFromImage, s, alphaFromImage ? alphaAt(x, y) : nullptr, d);
    });
    return 0;
}

// ---- Random formats and pictures -----------------------------------------------------------------

void RandomPalette(Rng &rng, ColorFormat *f, int colours) {
    for (int i = 0; i < 256; i++) {
        const int k = i % colours;   // few distinct colours: the transparent colour finds them
        // The colour depends on k and the depth and not on rng, so palettes made here agree on
        // colour k. They differ in how many colours they have before repeating, and in their
        // fourth bytes. With 5 colours, entries 3, 8 and 13 are alike.
        uint32_t seed = uint32_t(k) * 2654435761u + uint32_t(f->BitsPerPixel);
        for (int b = 0; b < 3; b++) f->Palette[i][b] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        // A fourth byte that is not 0 checks that colour comparisons ignore it, and gives formats
        // with alpha in their entries something to read.
        f->Palette[i][3] = uint8_t(rng.Chance(70) ? 0 : rng.Next());
    }
}

// A mask format of 16, 24 or 32 bits with channels of random widths at random places.
ColorFormat RandomMasks(Rng &rng) {
    static const int Bits[3] = {16, 24, 32};
    const int bits = Bits[rng.Below(3)];
    int widths[4];
    // Widths run from 1 to 8, and at 32 bits now and then up to 10, so that channels wider than 8
    // bits are tried as well. A width of 0 leaves the channel out.
    for (int &w : widths) w = rng.Chance(15) ? 0 : 1 + rng.Below(bits == 32 && rng.Chance(20) ? 10 : 8);
    if (rng.Chance(40)) widths[3] = 0;
    int total = 0;
    for (int w : widths) total += w;
    // Takes single bits from random channels until they fit. It ends because a total above bits
    // means at least one width is still positive.
    while (total > bits) {
        const int k = rng.Below(4);
        if (widths[k] > 0) widths[k]--, total--;
    }
    int order[4] = {0, 1, 2, 3};
    // Shuffles the order in which the channels are laid out from bit 0 upwards.
    for (int i = 3; i > 0; i--) std::swap(order[i], order[rng.Below(i + 1)]);
    uint32_t masks[4] = {};
    // The bits no channel uses are dealt out as gaps below the channels, and what remains lies
    // above the last one. Since each gap is taken from free, no channel can pass the top of the
    // pixel.
    int at = 0, free = bits - total;
    for (int i : order) {
        const int gap = rng.Below(free + 1);
        at += gap;
        free -= gap;
        // Each mask is one unbroken run: width 5 at bit 11 gives 0xF800.
        masks[i] = widths[i] == 0 ? 0 : uint32_t(((uint64_t(1) << widths[i]) - 1) << at);
        at += widths[i];
    }
    return MaskFormat(bits, masks[0], masks[1], masks[2], masks[3]);
}

ColorFormat RandomFormat(Rng &rng) {
    static const struct {
        int Bits;
        uint32_t R, G, B, A;
    } Named16To32[] = {
        {16, 0xF800, 0x7E0, 0x1F, 0},    {16, 0x7C00, 0x3E0, 0x1F, 0},       {16, 0x7C00, 0x3E0, 0x1F, 0x8000},
        {16, 0xF800, 0x7C0, 0x3E, 0},    {16, 0xF800, 0x7C0, 0x3E, 1},       {16, 0xF00, 0xF0, 0xF, 0xF000},
        {24, 0xFF0000, 0xFF00, 0xFF, 0}, {32, 0xFF0000, 0xFF00, 0xFF, 0},    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
        {32, 0xFF, 0xFF00, 0xFF0000, 0}, {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u}, {32, 0xFF0000, 0xFF00, 0xFF, 0x0F000000},
        {32, 0xFF, 0xFF00, 0xFF0000, 0xF0000000u},
    };
    ColorFormat f;
    // Out of 100 draws about 40 are listed layouts, 22 random masks, 18 formats of 8 bits, 10 of
    // 8-bit channels and 10 wide ones.
    const int kind = rng.Below(100);
    if (kind < 40) {
        const auto &n = Named16To32[rng.Below(int(sizeof(Named16To32) / sizeof(Named16To32[0])))];
        f = MaskFormat(n.Bits, n.R, n.G, n.B, n.A);
    } else if (kind < 62) {
        f = RandomMasks(rng);
    } else if (kind < 80) {
        const int which = rng.Below(5);
        switch (which) {
        case 0: SetupPalette8Format(&f); break;
        // Masks that fit in the byte, so the general rule stores the packed value directly instead
        // of searching for an index.
        case 1: f = MaskFormat(8, 0xE0, 0x1C, 0x3, 0); break;
        case 2: f = MaskFormat(8, 0, 0, 0, rng.Chance(50) ? 0xFF : 0xF0); break;
        case 3:   // a palette with alpha in its entries
            SetupPalette8Format(&f);
            // Mask, shift and width have to agree, because the model uses all three. SpareMask is
            // cleared since alpha now occupies those bits.
            f.AlphaMask = 0xFF000000u, f.AlphaShift = 24, f.AlphaBits = 8, f.SpareMask = 0;
            break;
        default: SetupGreyPalette8Format(&f); break;
        }
        // Every 8-bit format is searched through its palette when it is a destination.
        if (which != 4) RandomPalette(rng, &f, 2 + rng.Below(12));
    } else if (kind < 90) {
        f = ChannelFormat(1 + rng.Below(2), 8, 0);
    } else {
        const int form = rng.Below(3);
        // Form 0 is a 16-bit float, form 1 a 32-bit float and form 2 a 16-bit integer.
        f = ChannelFormat(1 + rng.Below(4), form == 2 ? 16 : form == 1 ? 32 : 16, form != 2);
    }
    return f;
}

// The reverse of NameOf: each name except Other must yield a format that NameOf maps back to it,
// or a listed pair would not reach its conversion.
ColorFormat FormatNamed(Named n, Rng &rng) {
    ColorFormat f;
    switch (n) {
    case Named::R8: return ChannelFormat(1, 8, 0);
    case Named::R8G8: return ChannelFormat(2, 8, 0);
    case Named::Palette8:
        SetupPalette8Format(&f);
        RandomPalette(rng, &f, 2 + rng.Below(12));
        return f;
    case Named::R5G6B5: return MaskFormat(16, 0xF800, 0x7E0, 0x1F, 0);
    case Named::X1R5G5B5: return MaskFormat(16, 0x7C00, 0x3E0, 0x1F, 0);
    case Named::A1R5G5B5: return MaskFormat(16, 0x7C00, 0x3E0, 0x1F, 0x8000);
    case Named::R5G5B5X1: return MaskFormat(16, 0xF800, 0x7C0, 0x3E, 0);
    case Named::R5G5B5A1: return MaskFormat(16, 0xF800, 0x7C0, 0x3E, 1);
    case Named::A4R4G4B4: return MaskFormat(16, 0xF00, 0xF0, 0xF, 0xF000);
    case Named::RGB8: return MaskFormat(24, 0xFF0000, 0xFF00, 0xFF, 0);
    case Named::XRGB8: return MaskFormat(32, 0xFF0000, 0xFF00, 0xFF, 0);
    case Named::ARGB8: return MaskFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
    case Named::XBGR8: return MaskFormat(32, 0xFF, 0xFF00, 0xFF0000, 0);
    case Named::ABGR8: return MaskFormat(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u);
    // Any alpha mask other than 0 and 0xFF000000 would do here; those two would make the format
    // XRGB8 or ARGB8.
    case Named::RGBAny: return MaskFormat(32, 0xFF0000, 0xFF00, 0xFF, 0x0F000000);
    case Named::BGRAny: return MaskFormat(32, 0xFF, 0xFF00, 0xFF0000, 0xF0000000u);
    default: return MaskFormat(16, 0xF00, 0xF0, 0xF, 0);   // 4:4:4 without alpha
    }
}

// Pairs that have a direct conversion (with the transparent colour when Trans is set), that take
// the transparent colour on their unchanged colour layout, or that the general path handles with
// one of its fast forms; the random formats alone would seldom meet them.
struct Pair {
    Named From, To;
    bool Trans;
};
const Pair Pairs[] = {
    {Named::R8, Named::R8, false}, {Named::R8, Named::R8G8, false}, {Named::R8, Named::XRGB8, false},
    {Named::R8, Named::ABGR8, false}, {Named::R8, Named::RGBAny, false}, {Named::R8G8, Named::R8G8, false},
    {Named::R8G8, Named::ARGB8, false}, {Named::R8G8, Named::XBGR8, false}, {Named::R8G8, Named::BGRAny, false},
    {Named::Palette8, Named::R5G6B5, false}, {Named::Palette8, Named::X1R5G5B5, false}, {Named::Palette8, Named::XRGB8, false},
    {Named::ARGB8, Named::ABGR8, false}, {Named::ARGB8, Named::XRGB8, false}, {Named::A1R5G5B5, Named::ABGR8, false},
    {Named::R5G6B5, Named::RGB8, false}, {Named::R5G6B5, Named::XRGB8, false}, {Named::R5G6B5, Named::ABGR8, false},
    {Named::R5G6B5, Named::X1R5G5B5, false}, {Named::R5G6B5, Named::A1R5G5B5, false}, {Named::R5G5B5X1, Named::R5G6B5, false},
    {Named::R5G5B5X1, Named::X1R5G5B5, false}, {Named::R5G5B5X1, Named::A1R5G5B5, false},
    {Named::R5G5B5X1, Named::A4R4G4B4, false}, {Named::R5G5B5X1, Named::ARGB8, false}, {Named::R5G5B5X1, Named::ABGR8, false},
    {Named::X1R5G5B5, Named::R5G6B5, false}, {Named::X1R5G5B5, Named::A1R5G5B5, false},
    {Named::X1R5G5B5, Named::A4R4G4B4, false}, {Named::X1R5G5B5, Named::ARGB8, false}, {Named::X1R5G5B5, Named::ABGR8, false},
    {Named::XRGB8, Named::R5G6B5, false}, {Named::XRGB8, Named::X1R5G5B5, false}, {Named::XRGB8, Named::ABGR8, false},
    {Named::XBGR8, Named::XRGB8, false}, {Named::XBGR8, Named::ARGB8, false}, {Named::XBGR8, Named::R5G6B5, false},
    {Named::XBGR8, Named::X1R5G5B5, false}, {Named::RGB8, Named::R5G6B5, false}, {Named::RGB8, Named::X1R5G5B5, false},
    {Named::RGB8, Named::XRGB8, false}, {Named::RGB8, Named::ARGB8, false}, {Named::RGB8, Named::RGBAny, false},
    {Named::RGB8, Named::XBGR8, false}, {Named::RGB8, Named::ABGR8, false}, {Named::RGB8, Named::BGRAny, false},
    // With the transparent colour.
    {Named::Palette8, Named::A1R5G5B5, true}, {Named::Palette8, Named::ARGB8, true}, {Named::Palette8, Named::ABGR8, true},
    {Named::RGB8, Named::A1R5G5B5, true}, {Named::RGB8, Named::ARGB8, true}, {Named::RGB8, Named::ABGR8, true},
    {Named::R5G6B5, Named::R5G5B5A1, true}, {Named::R5G6B5, Named::A1R5G5B5, true}, {Named::R5G6B5, Named::ARGB8, true},
    {Named::R5G6B5, Named::ABGR8, true}, {Named::X1R5G5B5, Named::R5G5B5A1, true}, {Named::X1R5G5B5, Named::A1R5G5B5, true},
    {Named::X1R5G5B5, Named::ARGB8, true}, {Named::X1R5G5B5, Named::ABGR8, true}, {Named::XRGB8, Named::ABGR8, true},
    // The transparent colour on an unchanged colour layout.
    {Named::XRGB8, Named::ARGB8, true}, {Named::XBGR8, Named::ABGR8, true}, {Named::R5G5B5X1, Named::R5G5B5A1, true},
    {Named::XRGB8, Named::RGBAny, true}, {Named::Other, Named::A4R4G4B4, true},
    // General fast forms: 8-bit colours into the 16-bit layouts, and palettes.
    {Named::ARGB8, Named::R5G6B5, false}, {Named::ARGB8, Named::A1R5G5B5, false}, {Named::ARGB8, Named::A4R4G4B4, false},
    {Named::XRGB8, Named::A4R4G4B4, false}, {Named::RGB8, Named::A4R4G4B4, false}, {Named::XRGB8, Named::A1R5G5B5, false},
    {Named::RGB8, Named::A1R5G5B5, false}, {Named::Palette8, Named::A4R4G4B4, false}, {Named::Palette8, Named::ABGR8, false},
    {Named::RGB8, Named::A4R4G4B4, true}, {Named::Palette8, Named::R5G5B5A1, true},
};

// The layout of a mask format without alpha, with alpha in a run of its free bits added; false
// when it has alpha or no free bit.
bool WithAlphaAdded(const ColorFormat &f, Rng &rng, ColorFormat *out) {
    if (f.ChannelCount != 0 || f.AlphaMask != 0) return false;
    // A depth of 32 is handled apart because shifting a 32-bit 1 by 32 is undefined.
    const uint32_t all = f.BitsPerPixel == 32 ? 0xFFFFFFFFu : (1u << f.BitsPerPixel) - 1;
    const uint32_t free = all & ~(f.RedMask | f.GreenMask | f.BlueMask);
    if (free == 0) return false;
    // Finds the lowest free bit; the check above guarantees there is one.
    int low = 0;
    while (!(free >> low & 1)) low++;
    int width = 0;
    while (low + width < 32 && (free >> (low + width) & 1)) width++;
    // Alpha takes the low end of that run, from one bit to all of it. XRGB8 has a run of 8 from
    // bit 24, so a width of 3 gives the mask 0x07000000; X1R5G5B5 can only get 0x8000.
    width = 1 + rng.Below(width);
    *out = MaskFormat(f.BitsPerPixel, f.RedMask, f.GreenMask, f.BlueMask, uint32_t(((uint64_t(1) << width) - 1) << low));
    return true;
}

std::string Describe(const ColorFormat &f) {
    std::ostringstream s;
    if (f.ChannelCount > 0)
        s << int(f.ChannelCount) << "x" << int(f.ChannelBits) << (f.IsFloat ? "F" : "");
    else
        s << int(f.BitsPerPixel) << " bits " << std::hex << f.RedMask << "/" << f.GreenMask << "/" << f.BlueMask << "/"
          << f.AlphaMask;
    return s.str();
}

} // namespace

// Each round draws formats, a picture and options, lets Model and ConvertPixels write into equal
// copies of a random destination, and compares the results and every byte. The fixed seed makes a
// reported round repeatable, and the run stops after five mismatches so that one fault does not
// flood the output.
TEST(ConvertPixels, FastFormsAgreeWithTheRuleForEachPixel) {
    Rng rng{20240611};
    int mismatches = 0;
    for (int round = 0; round < 30000 && mismatches < 5; round++) {
        ColorFormat src = RandomFormat(rng), dst = RandomFormat(rng), alpha = RandomFormat(rng);
        const Pair *pair = nullptr;
        // Only its Trans flag and the fact that it is not null are used later; the two names are
        // placeholders.
        static const Pair AlphaAdded = {Named::Other, Named::Other, true};
        if (rng.Chance(40)) {
            pair = &Pairs[rng.Below(int(sizeof(Pairs) / sizeof(Pairs[0])))];
            src = FormatNamed(pair->From, rng);
            dst = FormatNamed(pair->To, rng);
        } else if (rng.Chance(15) && WithAlphaAdded(src, rng, &dst)) {
            // The transparent colour on any unchanged colour layout.
            pair = &AlphaAdded;
        }
        // Some palette pairs share their palette, so that remapping falls through to a copy.
        if (IsMaskOf8Bits(src) && IsMaskOf8Bits(dst) && rng.Chance(30)) memcpy(dst.Palette, src.Palette, sizeof(src.Palette));
        const int w = 1 + rng.Below(20), h = 1 + rng.Below(4);
        // Up to 2 bytes of padding make row lengths that are no multiple of the pixel size, so
        // later rows can start unaligned.
        const int sp = w * src.BytesPerPixel + rng.Below(3), ap = w * alpha.BytesPerPixel + rng.Below(3);
        std::vector<uint8_t> source(size_t(sp) * h), alphaPixels(size_t(ap) * h);
        // Palette indices stay small so that the few colours of the palette recur.
        for (uint8_t &b : source) b = uint8_t(IsMaskOf8Bits(src) ? rng.Below(24) : rng.Next());
        for (uint8_t &b : alphaPixels) b = uint8_t(rng.Next());
        if (src.IsFloat && src.ChannelBits == 32)
            for (size_t i = 0; i + 4 <= source.size(); i += 4) {
                // Values from -0.2 to just under 1.2 fall on both sides of the clamps at 0 and 1;
                // random bits would seldom give a float in that range.
                const float v = float(rng.Below(1400)) / 1000.0f - 0.2f;
                memcpy(&source[i], &v, 4);
            }

        // Zeroed, so Alpha and its pixels stay null unless the alpha image is chosen next.
        Call c = {};
        c.Src = &src;
        c.Dst = &dst;
        c.S = source.data();
        c.SP = sp;
        if (rng.Chance(pair != nullptr ? 10 : 30)) {
            c.Alpha = &alpha;
            c.A = alphaPixels.data();
            c.AP = ap;
        }
        // The rectangle lies inside the picture and holds at least one pixel: with w 10 and Left
        // 7, Right is 8 to 10. The result of -1 for an empty rectangle is therefore not exercised
        // here.
        c.Rect.Left = rng.Below(w);
        c.Rect.Top = rng.Below(h);
        c.Rect.Right = c.Rect.Left + 1 + rng.Below(w - c.Rect.Left);
        c.Rect.Bottom = c.Rect.Top + 1 + rng.Below(h - c.Rect.Top);
        if (rng.Chance(40)) c.Rect = PixelRect{0, 0, w, h};
        // A pair listed with the transparent colour always has it on; other pairs have it in a
        // fifth of the rounds.
        c.Trans = pair != nullptr ? pair->Trans || rng.Chance(20) : rng.Chance(50);
        // The transparent colour is mostly the colour of a source pixel, so that some pixels match.
        const uint8_t *probe = source.data() + rng.Below(h) * sp + rng.Below(w) * src.BytesPerPixel;
        // Channel formats have no masks to unpack a colour with, so they get a random key. The
        // probed pixel may lie outside the rectangle, in which case a match is not certain.
        if (rng.Chance(70) && src.ChannelCount == 0) {
            int r, g, b;
            if (IsMaskOf8Bits(src)) {
                const uint32_t e = Entry(src, probe[0]);
                r = int(e >> 16 & 255), g = int(e >> 8 & 255), b = int(e & 255);
            } else {
                UnpackColor(&src, Load(probe, src.BytesPerPixel), &r, &g, &b, nullptr);
            }
            c.TransColor = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        } else {
            c.TransColor = rng.Next() & 0xFFFFFF;
        }
        // Kept rare for chosen pairs, because Zero or RedIsAlpha would turn the round away from
        // the direct conversion it was chosen for.
        c.Zero = rng.Chance(pair != nullptr ? 4 : 12);
        c.RedIsAlpha = rng.Chance(pair != nullptr ? 4 : 12);
        c.Remap = rng.Chance(40);
        c.DX = rng.Below(3);
        c.DY = rng.Below(2);
        const int rw = c.Rect.Right - c.Rect.Left, rh = c.Rect.Bottom - c.Rect.Top;
        // The row is just wide enough for the offset and the rectangle, plus up to 2 bytes of
        // padding.
        c.DP = (c.DX + rw) * dst.BytesPerPixel + rng.Below(3);
        // Three more bytes follow the last row, so that a write slightly past the end shows up in
        // the comparison.
        std::vector<uint8_t> fill(size_t(c.DP) * (c.DY + rh) + 3);
        for (uint8_t &b : fill) b = uint8_t(rng.Next());
        std::vector<uint8_t> expected = fill, actual = fill;
        // The model writes to expected through c, while the converter gets actual as a separate
        // argument; both start with the same contents.
        c.D = expected.data();
        const int32_t want = Model(c);
        const int32_t got = ConvertPixels(actual.data(), c.DP, &dst, source.data(), sp, &src, c.A, c.AP, c.Alpha, c.Rect,
                                          c.Trans, c.TransColor, c.Zero, c.RedIsAlpha, c.Remap, c.DX, c.DY);
        // Comparing whole buffers also covers the padding, the columns left of DX and the rows
        // above DY, all of which must keep their fill.
        if (got != want || actual != expected) {
            // If only the results differ, this ends up equal to the buffer's size, and the message
            // shows the two numbers as equal.
            size_t at = 0;
            while (at < actual.size() && actual[at] == expected[at]) at++;
            ADD_FAILURE() << "round " << round << ": " << Describe(src) << " to " << Describe(dst)
                          << (c.Alpha != nullptr ? " alpha image " + Describe(alpha) : std::string())
                          << " trans " << c.Trans << " " << std::hex << c.TransColor << std::dec << " zero " << c.Zero
                          << " red-is-alpha " << c.RedIsAlpha << " remap " << c.Remap << " rect " << c.Rect.Left << ","
                          << c.Rect.Top << "-" << c.Rect.Right << "," << c.Rect.Bottom << ": result " << got << " instead of "
                          << want << ", first different byte " << at << " of " << actual.size();
            mismatches++;
        }
    }
}
