// Pixel rows shared by the pixel converter's parts: loading and storing pixels of 1 to 4 bytes,
// walking a rectangle pixel by pixel, the named layouts of the direct conversions and the channel
// moves they use. Pure code: no platform headers.
#ifndef MVPIXELROWS_H
#define MVPIXELROWS_H

#include "mvbaseimage.h"

namespace Morva {
namespace PixelRows {

template <int B> inline uint32_t Load(const uint8_t *p) {
    if (B == 1) return p[0];
    if (B == 2) {
        uint16_t v;
        memcpy(&v, p, 2);
        return v;
    }
    if (B == 3) return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

template <int B> inline void Store(uint8_t *p, uint32_t v) {
    if (B == 1) {
        p[0] = uint8_t(v);
    } else if (B == 2) {
        const uint16_t w = uint16_t(v);
        memcpy(p, &w, 2);
    } else if (B == 3) {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    } else {
        memcpy(p, &v, 4);
    }
}

inline uint32_t LoadAny(const uint8_t *p, int bytes) {
    switch (bytes) {
    case 1: return Load<1>(p);
    case 2: return Load<2>(p);
    case 3: return Load<3>(p);
    default: return Load<4>(p);
    }
}

inline uint32_t PaletteEntryValue(const ColorFormat &format, uint32_t index) {
    const uint8_t *e = format.Palette[index & 255];
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
}

// ---- Named layouts for the direct conversions ----------------------------------------------------

enum Layout {
    LayoutOther,
    LayoutR8,
    LayoutR8G8,
    LayoutPalette8,
    LayoutR5G6B5,
    LayoutX1R5G5B5,
    LayoutA1R5G5B5,
    LayoutR5G5B5X1,
    LayoutR5G5B5A1,
    LayoutA4R4G4B4,
    LayoutRGB8,
    LayoutXRGB8,
    LayoutARGB8,
    LayoutXBGR8,
    LayoutABGR8,
    LayoutRGBAny,   // 32 bits, colour masks of XRGB8, another alpha mask
    LayoutBGRAny,   // 32 bits, colour masks of XBGR8, another alpha mask
};

Layout Identify(const ColorFormat &f);

// Row walker: every pixel of the rectangle goes through f (source value -> destination value).
// Three-byte sources are read four pixels (three words) at a time.
template <int SB, int DB, typename F>
void MapRows(uint8_t *d, int32_t dp, const uint8_t *s, int32_t sp, int w, int h, F f) {
    for (int y = 0; y < h; y++, d += dp, s += sp) {
        const uint8_t *__restrict sr = s;
        uint8_t *__restrict dr = d;
        int x = 0;
        if (SB == 3) {
            for (; x + 4 <= w; x += 4, sr += 12, dr += 4 * DB) {
                uint32_t w0, w1, w2;
                memcpy(&w0, sr, 4);
                memcpy(&w1, sr + 4, 4);
                memcpy(&w2, sr + 8, 4);
                Store<DB>(dr, f(w0 & 0xFFFFFF));
                Store<DB>(dr + DB, f(w0 >> 24 | (w1 & 0xFFFF) << 8));
                Store<DB>(dr + 2 * DB, f(w1 >> 16 | (w2 & 0xFF) << 16));
                Store<DB>(dr + 3 * DB, f(w2 >> 8));
            }
        }
        for (; x < w; x++, sr += SB, dr += DB) Store<DB>(dr, f(Load<SB>(sr)));
    }
}

// Channel helpers on packed values.
inline uint32_t SwapRB(uint32_t p) { return (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16; }
inline uint32_t To565(uint32_t p) { return (p >> 8 & 0xF800) | (p >> 5 & 0x7E0) | (p >> 3 & 0x1F); }
inline uint32_t To555(uint32_t p) { return (p >> 9 & 0x7C00) | (p >> 6 & 0x3E0) | (p >> 3 & 0x1F); }
inline uint32_t Bgr32To565(uint32_t p) { return To565(SwapRB(p)); }
inline uint32_t Bgr32To555(uint32_t p) { return To555(SwapRB(p)); }
// 5:6:5 and 5:5:5 widened by shifting, as 0x00RRGGBB.
inline uint32_t Up565(uint32_t p) { return (p & 0xF800) << 8 | (p & 0x7E0) << 5 | (p & 0x1F) << 3; }
inline uint32_t Up555(uint32_t p) { return (p & 0x7C00) << 9 | (p & 0x3E0) << 6 | (p & 0x1F) << 3; }
inline uint32_t EntryBgr(const ColorFormat &f, uint32_t i) { return PaletteEntryValue(f, i); }

struct Call {
    uint8_t *D;
    int32_t DP;
    const uint8_t *S;
    int32_t SP;
    int W, H;
    const ColorFormat *SF;
};

// The direct conversions of common pairs, without and with transparent colour; false when the
// pair has none.
bool DirectPlain(Layout sl, Layout dl, const Call &c);
bool DirectTrans(Layout sl, Layout dl, const Call &c, uint32_t trans);

} // namespace PixelRows
} // namespace Morva

#endif
