// A SIMD twin of the picture scaler's row functions (SSSE3: byte shuffles
// and multiply-add of bytes). It computes exactly what the plain versions in
// picture_scaler.cpp compute, eight or sixteen samples at a time; only the
// functions marked with the target attribute use these instructions, and
// they run only when the processor reports them. picture_scaler_avx2.cpp is
// the same work twice as wide.
#include "platform/dive_module/picture_scaler.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Runs the picture scaler's row functions sixteen bytes at a time with SSSE3. ScaleLineSsse3 turns
// one source line into 16-bit samples, eight outputs per block. The four row functions then blend
// two scaled lines vertically, convert Y, Cb and Cr to levels, and store them either as packed
// three-byte RGB or as 32-bit pixels. Ssse3RowFunctions hands out all five only when the processor
// reports SSSE3. On other architectures it returns false.
#define KAVIRO_SSSE3 __attribute__((target("ssse3")))

namespace dive {

namespace {

KAVIRO_SSSE3 inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
KAVIRO_SSSE3 inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Outputs are made in blocks of eight, cOutputs / 8 of them. With a base of zero or more, sixteen
// source bytes from that base are shuffled into byte pairs. maddubs then multiplies each pair by
// its signed weight pair and sums them. With a negative base, each output is computed from its tap
// with weights 64 - f and f; f = 16 gives 48·a + 16·b.
KAVIRO_SSSE3 void ScaleLineSsse3(const uint8_t* pbLine, const HorizontalPlan& plan, int16_t* psOut) {
    const int cBlocks = plan.cOutputs / 8;
    const int32_t* aiBase = plan.aiBase.data();
    const uint8_t* pbShuffle = plan.abShuffle.data();
    const int8_t* pbWeight = plan.abWeight.data();
    const Tap* taps = plan.taps.data();
    for (int b = 0; b < cBlocks; ++b) {
        int16_t* ps = psOut + 8 * b;
        if (aiBase[b] >= 0) {
            const __m128i pairs = _mm_shuffle_epi8(Load(pbLine + aiBase[b]), Load(pbShuffle + 16 * b));
            Store(ps, _mm_maddubs_epi16(pairs, Load(pbWeight + 16 * b)));
        } else {
            for (int k = 0; k < 8; ++k) {
                const Tap& t = taps[8 * b + k];
                ps[k] = int16_t(pbLine[t.i0] * (64 - t.f) + pbLine[t.i1] * t.f);
            }
        }
    }
}

// a + (b - a) × w / 2^15 rounded: the plain Blend with w = f << 9.
KAVIRO_SSSE3 inline __m128i Blend(const int16_t* psA, const int16_t* psB, __m128i w) {
    const __m128i a = Load(psA);
    // mulhrs yields (d·w + 2^14) >> 15. With w = f·512 this is d·f/64 rounded, e.g. f = 32 and d =
    // 100 add 50.
    return _mm_add_epi16(a, _mm_mulhrs_epi16(_mm_sub_epi16(Load(psB), a), w));
}

// Eighths of a level to levels: (v + 4) >> 3, saturated later by the pack.
KAVIRO_SSSE3 inline __m128i Round(__m128i v) { return _mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(4)), 3); }

// Subtracts kLumaBlack64, then keeps only the high 16 bits of each 32-bit product with kCoefY,
// which is a shift right by 16.
KAVIRO_SSSE3 inline __m128i LumaTerm(__m128i y) {
    return _mm_mulhi_epi16(_mm_sub_epi16(y, _mm_set1_epi16(kLumaBlack64)), _mm_set1_epi16(kCoefY));
}

// Each 16-byte store ORs three shuffles of the kPack tables. pshufb writes zero wherever a mask
// byte has its top bit set, so the three tables must fill disjoint bytes.
KAVIRO_SSSE3 inline void StoreRgb(uint8_t* pb, __m128i r, __m128i g, __m128i b) {
    for (int c = 0; c < 3; ++c) {
        const __m128i v = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(r, Load(kPack.abColor[c][0])), _mm_shuffle_epi8(g, Load(kPack.abColor[c][1]))),
            _mm_shuffle_epi8(b, Load(kPack.abColor[c][2])));
        Store(pb + 16 * c, v);
    }
}

// The levels of sixteen pixels from position i: red, green and blue bytes.
struct Levels {
    __m128i r, g, b;
};

KAVIRO_SSSE3 inline Levels ColorLevels(const int16_t* psY0, const int16_t* psY1, __m128i wy, const int16_t* psCb0,
                                       const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, __m128i wc,
                                       int x) {
    const __m128i zero = _mm_set1_epi16(kChromaZero64);
    __m128i r[2], g[2], b[2];
    // Two halves of eight words each give the sixteen pixels.
    for (int h = 0; h < 2; ++h) {
        const int i = x + 8 * h;
        const __m128i y = LumaTerm(Blend(psY0 + i, psY1 + i, wy));
        const __m128i cb = _mm_sub_epi16(Blend(psCb0 + i, psCb1 + i, wc), zero);
        const __m128i cr = _mm_sub_epi16(Blend(psCr0 + i, psCr1 + i, wc), zero);
        r[h] = Round(_mm_add_epi16(y, _mm_mulhi_epi16(cr, _mm_set1_epi16(kCoefRCr))));
        g[h] = Round(_mm_add_epi16(_mm_add_epi16(y, _mm_mulhi_epi16(cb, _mm_set1_epi16(kCoefGCb))),
                                   _mm_mulhi_epi16(cr, _mm_set1_epi16(kCoefGCr))));
        b[h] = Round(_mm_add_epi16(y, _mm_mulhi_epi16(cb, _mm_set1_epi16(kCoefBCb))));
    }
    // packus saturates each word to 0…255, so negative levels become 0 and levels above 255 become
    // 255.
    return {_mm_packus_epi16(r[0], r[1]), _mm_packus_epi16(g[0], g[1]), _mm_packus_epi16(b[0], b[1])};
}

KAVIRO_SSSE3 inline __m128i GrayLevels(const int16_t* psY0, const int16_t* psY1, __m128i wy, int x) {
    const __m128i lo = Round(LumaTerm(Blend(psY0 + x, psY1 + x, wy)));
    const __m128i hi = Round(LumaTerm(Blend(psY0 + x + 8, psY1 + x + 8, wy)));
    return _mm_packus_epi16(lo, hi);
}

// Sixteen pixels as words 0x00RRGGBB: the bytes blue, green, red, 0.
KAVIRO_SSSE3 inline void StorePels(uint32_t* pul, __m128i r, __m128i g, __m128i b) {
    const __m128i zero = _mm_setzero_si128();
    // Pairing blue with green bytes and red with zero, then interleaving those words, gives blue,
    // green, red, 0 for each pixel.
    const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
    const __m128i r0Lo = _mm_unpacklo_epi8(r, zero), r0Hi = _mm_unpackhi_epi8(r, zero);
    Store(pul, _mm_unpacklo_epi16(bgLo, r0Lo));
    Store(pul + 4, _mm_unpackhi_epi16(bgLo, r0Lo));
    Store(pul + 8, _mm_unpacklo_epi16(bgHi, r0Hi));
    Store(pul + 12, _mm_unpackhi_epi16(bgHi, r0Hi));
}

KAVIRO_SSSE3 void ColorRowSsse3(const int16_t* psY0, const int16_t* psY1, int fy, const int16_t* psCb0,
                                const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, int fc, int n,
                                uint8_t* pbRgb) {
    // Shifting by 9 moves a fraction in 64ths onto the 2^15 scale mulhrs expects. fy must stay
    // below 64, since 64 << 9 does not fit an int16.
    const __m128i wy = _mm_set1_epi16(int16_t(fy << 9));
    const __m128i wc = _mm_set1_epi16(int16_t(fc << 9));
    // Each step reads and writes sixteen pixels, so every buffer must cover n rounded up to a
    // multiple of 16.
    for (int x = 0; x < n; x += 16) {
        const Levels v = ColorLevels(psY0, psY1, wy, psCb0, psCb1, psCr0, psCr1, wc, x);
        StoreRgb(pbRgb + 3 * x, v.r, v.g, v.b);
    }
}

KAVIRO_SSSE3 void GrayRowSsse3(const int16_t* psY0, const int16_t* psY1, int fy, int n, uint8_t* pbRgb) {
    const __m128i wy = _mm_set1_epi16(int16_t(fy << 9));
    for (int x = 0; x < n; x += 16) {
        const __m128i v = GrayLevels(psY0, psY1, wy, x);
        // The shuffles copy each gray level into the red, green and blue byte of its pixel.
        for (int c = 0; c < 3; ++c) Store(pbRgb + 3 * x + 16 * c, _mm_shuffle_epi8(v, Load(kPack.abGray[c])));
    }
}

KAVIRO_SSSE3 void ColorRow32Ssse3(const int16_t* psY0, const int16_t* psY1, int fy, const int16_t* psCb0,
                                  const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, int fc, int n,
                                  uint32_t* pulPels) {
    const __m128i wy = _mm_set1_epi16(int16_t(fy << 9));
    const __m128i wc = _mm_set1_epi16(int16_t(fc << 9));
    for (int x = 0; x < n; x += 16) {
        const Levels v = ColorLevels(psY0, psY1, wy, psCb0, psCb1, psCr0, psCr1, wc, x);
        StorePels(pulPels + x, v.r, v.g, v.b);
    }
}

KAVIRO_SSSE3 void GrayRow32Ssse3(const int16_t* psY0, const int16_t* psY1, int fy, int n, uint32_t* pulPels) {
    const __m128i wy = _mm_set1_epi16(int16_t(fy << 9));
    for (int x = 0; x < n; x += 16) {
        const __m128i v = GrayLevels(psY0, psY1, wy, x);
        StorePels(pulPels + x, v, v, v);
    }
}

}  // namespace

bool Ssse3RowFunctions(RowFunctions* pFunctions) {
    // __builtin_cpu_init fills the data __builtin_cpu_supports reads, so it comes first, even when
    // this runs before static constructors.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("ssse3")) return false;
    *pFunctions = {ScaleLineSsse3, ColorRowSsse3, GrayRowSsse3, ColorRow32Ssse3, GrayRow32Ssse3};
    return true;
}

}  // namespace dive

#else

namespace dive {
// Without an x86 target, callers keep the plain row functions.
bool Ssse3RowFunctions(RowFunctions*) { return false; }
}  // namespace dive

#endif
