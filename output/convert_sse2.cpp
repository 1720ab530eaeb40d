// The SSE2 twin of the colour dither of convert.cpp (convert_kernels.h).
//
// The table walk finds a pixel's palette index through three tables; the
// tables hold, for the dither phase p of the pixel's matrix position, the
// index cr + 4 cb + 16 y of the pixel's three levels, and a level counts the
// thresholds the sample lies above. With the levels of the colour mode
// (Y 16, 48, ... 240; Cr and Cb 32, 96, 160, 224) the thresholds of phase p
// lie at every level but the last plus 2p (Y) or 4p (Cr, Cb), so
//   Y level     = (min(v + 15, 255) - 2p) >> 5, 0 below 0,
//   Cr/Cb level = (min(v + 31, 255) - 4p) >> 6, 0 below 0,
// which saturating byte arithmetic computes for sixteen pixels at once. The
// twin does not trust this: before its first picture it checks every entry
// the table walk can reach against these formulas, and declines when one
// differs.
#include "output/convert_kernels.h"

#if defined(KAVIRO_CONVERT_SSE2)

#include <emmintrin.h>

#include "output/color_tables.h"

namespace {

inline int YLevel(int v, int iPhase) {
    const int d = (v + 15 < 255 ? v + 15 : 255) - 2 * iPhase;
    return d < 0 ? 0 : d >> 5;
}
inline int ChromaLevel(int v, int iPhase) {
    const int d = (v + 31 < 255 ? v + 31 : 255) - 4 * iPhase;
    return d < 0 ? 0 : d >> 6;
}

// Whether every path through the tables of matrix position (r, c) ends in
// the index the formulas give: each Cr value reaches the Cb table of its
// level, each Cb value there the Y table of its level, and each Y table
// holds the indices of its two levels and of the Y level of each value.
bool PositionFollowsFormulas(int r, int c) {
    const DitherPhaseTable* pt = apDitherAt[r][c];
    if (pt == nullptr) return false;
    const int iPhase = DITHER_MATRIX[r][c];
    const uint8_t* const* appCb[4] = {};
    for (int v = 0; v < 256; ++v) {
        const int iCr = ChromaLevel(v, iPhase);
        if (appCb[iCr] == nullptr) appCb[iCr] = pt->apCb[v];
        if (pt->apCb[v] != appCb[iCr] || appCb[iCr] == nullptr) return false;
    }
    for (int iCr = 0; iCr < 4; ++iCr) {
        if (appCb[iCr] == nullptr) return false;
        const uint8_t* apbY[4] = {};
        for (int v = 0; v < 256; ++v) {
            const int iCb = ChromaLevel(v, iPhase);
            if (apbY[iCb] == nullptr) apbY[iCb] = appCb[iCr][v];
            if (appCb[iCr][v] != apbY[iCb] || apbY[iCb] == nullptr) return false;
        }
        for (int iCb = 0; iCb < 4; ++iCb) {
            if (apbY[iCb] == nullptr) return false;
            for (int v = 0; v < 256; ++v)
                if (apbY[iCb][v] != iCr + 4 * iCb + 16 * YLevel(v, iPhase)) return false;
        }
    }
    return true;
}

// The tables are built once and never change, so they are checked once:
// the answer is kept with the sixteen tables it was given for. One thread
// converts at a time.
bool TablesFollowFormulas() {
    static const DitherPhaseTable* apCheckedFor[4][4] = {};
    static bool fFollow = false;
    bool fSame = true;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) fSame = fSame && apDitherAt[r][c] == apCheckedFor[r][c];
    if (!fSame) {
        fFollow = true;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                apCheckedFor[r][c] = apDitherAt[r][c];
                fFollow = fFollow && PositionFollowsFormulas(r, c);
            }
    }
    return fFollow;
}

// Per row of the dither matrix, the phase offsets of sixteen pixels in a
// row: 2p for Y and 4p for the chrominance, repeating every four pixels.
struct PhaseOffsets {
    alignas(16) uint8_t abY[4][16];
    alignas(16) uint8_t abChroma[4][16];
    PhaseOffsets() {
        for (int r = 0; r < 4; ++r)
            for (int x = 0; x < 16; ++x) {
                abY[r][x] = uint8_t(2 * DITHER_MATRIX[r][x % 4]);
                abChroma[r][x] = uint8_t(4 * DITHER_MATRIX[r][x % 4]);
            }
    }
};

inline __m128i Load16(const uint8_t* pb) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
}

// Eight chrominance samples, each twice: the sixteen pixels they cover.
inline __m128i LoadChroma(const uint8_t* pb) {
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb));
    return _mm_unpacklo_epi8(v, v);
}

// (min(v + iBias, 255) - offset, at least 0) >> iShift, per byte.
inline __m128i Level(__m128i v, __m128i vBias, __m128i vOffset, int iShift, __m128i vMask) {
    const __m128i d = _mm_subs_epu8(_mm_adds_epu8(v, vBias), vOffset);
    return _mm_and_si128(_mm_srli_epi16(d, iShift), vMask);
}

}  // namespace

bool DitherColorSse2(const uint8_t* pbY, const uint8_t* pbCb, const uint8_t* pbCr,
                     uint8_t* pbOutput, int H, int W) {
    if (W % 16 != 0 || H % 4 != 0 || !TablesFollowFormulas()) return false;
    static const PhaseOffsets offsets;
    const __m128i vBiasY = _mm_set1_epi8(15), vBiasC = _mm_set1_epi8(31);
    const __m128i vMaskY = _mm_set1_epi8(7), vMaskC = _mm_set1_epi8(3);
    const int iChromaStride = W / 2;
    for (int y = 0; y < H; ++y) {
        const uint8_t* pbYRow = pbY + y * W;
        const uint8_t* pbCrRow = pbCr + (y / 2) * iChromaStride;
        const uint8_t* pbCbRow = pbCb + (y / 2) * iChromaStride;
        uint8_t* pbOut = pbOutput + y * W;
        const __m128i vOffY = Load16(offsets.abY[y % 4]);
        const __m128i vOffC = Load16(offsets.abChroma[y % 4]);
        for (int x = 0; x < W; x += 16) {
            const __m128i lY = Level(Load16(pbYRow + x), vBiasY, vOffY, 5, vMaskY);
            const __m128i lCr = Level(LoadChroma(pbCrRow + x / 2), vBiasC, vOffC, 6, vMaskC);
            const __m128i lCb = Level(LoadChroma(pbCbRow + x / 2), vBiasC, vOffC, 6, vMaskC);
            // Levels below 8 shifted within 16-bit lanes stay in their byte.
            const __m128i vIndex = _mm_add_epi8(
                _mm_add_epi8(lCr, _mm_slli_epi16(lCb, 2)), _mm_slli_epi16(lY, 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(pbOut + x), vIndex);
        }
    }
    return true;
}

#endif  // KAVIRO_CONVERT_SSE2
