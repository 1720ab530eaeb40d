// The AVX2 twin of the picture scaler's row functions: the SSSE3 version's
// work (picture_scaler_ssse3.cpp) on 32-byte registers, two blocks of a
// scaled line or 32 pixels of a row at a time, with results identical to
// the plain versions in picture_scaler.cpp. AVX2 shuffles and packs work
// within each 16-byte half, so the rows are regrouped as pixels 0..15 in the
// low half and 16..31 in the high half before they are interleaved.
#include "platform/dive_module/picture_scaler.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define KAVIRO_AVX2 __attribute__((target("avx2")))

namespace dive {

namespace {

KAVIRO_AVX2 inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
KAVIRO_AVX2 inline __m256i Load32(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
KAVIRO_AVX2 inline void Store32(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

KAVIRO_AVX2 void ScaleLineAvx2(const uint8_t* pbLine, const HorizontalPlan& plan, int16_t* psOut) {
    const int cBlocks = plan.cOutputs / 8;  // even
    const int32_t* aiBase = plan.aiBase.data();
    const uint8_t* pbShuffle = plan.abShuffle.data();
    const int8_t* pbWeight = plan.abWeight.data();
    const Tap* taps = plan.taps.data();
    for (int b = 0; b < cBlocks; b += 2) {
        int16_t* ps = psOut + 8 * b;
        if (aiBase[b] >= 0 && aiBase[b + 1] >= 0) {
            const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(pbLine + aiBase[b])),
                                                          Load16(pbLine + aiBase[b + 1]), 1);
            const __m256i pairs = _mm256_shuffle_epi8(bytes, Load32(pbShuffle + 16 * b));
            Store32(ps, _mm256_maddubs_epi16(pairs, Load32(pbWeight + 16 * b)));
        } else {
            for (int k = 0; k < 16; ++k) {
                const Tap& t = taps[8 * b + k];
                ps[k] = int16_t(pbLine[t.i0] * (64 - t.f) + pbLine[t.i1] * t.f);
            }
        }
    }
}

KAVIRO_AVX2 inline __m256i Blend(const int16_t* psA, const int16_t* psB, __m256i w) {
    const __m256i a = Load32(psA);
    return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_sub_epi16(Load32(psB), a), w));
}

KAVIRO_AVX2 inline __m256i Round(__m256i v) {
    return _mm256_srai_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(4)), 3);
}

KAVIRO_AVX2 inline __m256i LumaTerm(__m256i y) {
    return _mm256_mulhi_epi16(_mm256_sub_epi16(y, _mm256_set1_epi16(kLumaBlack64)), _mm256_set1_epi16(kCoefY));
}

// Saturates two registers of 16 values to 32 bytes, pixels in order.
KAVIRO_AVX2 inline __m256i PackInOrder(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
}

KAVIRO_AVX2 inline __m256i Shuffle(__m256i v, const uint8_t* pbMask) {
    return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(Load16(pbMask)));
}

// Writes 96 bytes from three chunks that hold, in their low halves, bytes
// 0..47 of pixels 0..15 and, in their high halves, those of pixels 16..31.
KAVIRO_AVX2 inline void StoreChunks(uint8_t* pb, __m256i c0, __m256i c1, __m256i c2) {
    Store32(pb, _mm256_permute2x128_si256(c0, c1, 0x20));
    Store32(pb + 32, _mm256_permute2x128_si256(c2, c0, 0x30));
    Store32(pb + 64, _mm256_permute2x128_si256(c1, c2, 0x31));
}

// The levels of 32 pixels from position x, saturated to bytes, as the
// packs leave them: each 16-byte half holds pixels 0..7 and 16..23 (low
// half), 8..15 and 24..31 (high half).
struct Levels {
    __m256i r, g, b;
};

KAVIRO_AVX2 inline Levels ColorLevels(const int16_t* psY0, const int16_t* psY1, __m256i wy, const int16_t* psCb0,
                                      const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, __m256i wc,
                                      int x) {
    const __m256i zero = _mm256_set1_epi16(kChromaZero64);
    __m256i r[2], g[2], b[2];
    for (int h = 0; h < 2; ++h) {
        const int i = x + 16 * h;
        const __m256i y = LumaTerm(Blend(psY0 + i, psY1 + i, wy));
        const __m256i cb = _mm256_sub_epi16(Blend(psCb0 + i, psCb1 + i, wc), zero);
        const __m256i cr = _mm256_sub_epi16(Blend(psCr0 + i, psCr1 + i, wc), zero);
        r[h] = Round(_mm256_add_epi16(y, _mm256_mulhi_epi16(cr, _mm256_set1_epi16(kCoefRCr))));
        g[h] = Round(_mm256_add_epi16(_mm256_add_epi16(y, _mm256_mulhi_epi16(cb, _mm256_set1_epi16(kCoefGCb))),
                                      _mm256_mulhi_epi16(cr, _mm256_set1_epi16(kCoefGCr))));
        b[h] = Round(_mm256_add_epi16(y, _mm256_mulhi_epi16(cb, _mm256_set1_epi16(kCoefBCb))));
    }
    return {_mm256_packus_epi16(r[0], r[1]), _mm256_packus_epi16(g[0], g[1]), _mm256_packus_epi16(b[0], b[1])};
}

// Writes 32 pixels as words 0x00RRGGBB (bytes blue, green, red, 0) from
// levels in the order the packs leave them (see Levels).
KAVIRO_AVX2 inline void StorePels(uint32_t* pul, __m256i r, __m256i g, __m256i b) {
    const __m256i zero = _mm256_setzero_si256();
    // Halves: pixels 0..7 | 8..15, and 16..23 | 24..31.
    const __m256i bgLo = _mm256_unpacklo_epi8(b, g), bgHi = _mm256_unpackhi_epi8(b, g);
    const __m256i r0Lo = _mm256_unpacklo_epi8(r, zero), r0Hi = _mm256_unpackhi_epi8(r, zero);
    // Halves: 0..3 | 8..11, 4..7 | 12..15, 16..19 | 24..27, 20..23 | 28..31.
    const __m256i p0 = _mm256_unpacklo_epi16(bgLo, r0Lo), p1 = _mm256_unpackhi_epi16(bgLo, r0Lo);
    const __m256i p2 = _mm256_unpacklo_epi16(bgHi, r0Hi), p3 = _mm256_unpackhi_epi16(bgHi, r0Hi);
    Store32(pul, _mm256_permute2x128_si256(p0, p1, 0x20));
    Store32(pul + 8, _mm256_permute2x128_si256(p0, p1, 0x31));
    Store32(pul + 16, _mm256_permute2x128_si256(p2, p3, 0x20));
    Store32(pul + 24, _mm256_permute2x128_si256(p2, p3, 0x31));
}

KAVIRO_AVX2 void ColorRow32Avx2(const int16_t* psY0, const int16_t* psY1, int fy, const int16_t* psCb0,
                                const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, int fc, int n,
                                uint32_t* pulPels) {
    const __m256i wy = _mm256_set1_epi16(int16_t(fy << 9));
    const __m256i wc = _mm256_set1_epi16(int16_t(fc << 9));
    for (int x = 0; x < n; x += 32) {
        const Levels v = ColorLevels(psY0, psY1, wy, psCb0, psCb1, psCr0, psCr1, wc, x);
        StorePels(pulPels + x, v.r, v.g, v.b);
    }
}

KAVIRO_AVX2 void GrayRow32Avx2(const int16_t* psY0, const int16_t* psY1, int fy, int n, uint32_t* pulPels) {
    const __m256i wy = _mm256_set1_epi16(int16_t(fy << 9));
    for (int x = 0; x < n; x += 32) {
        const __m256i v = _mm256_packus_epi16(Round(LumaTerm(Blend(psY0 + x, psY1 + x, wy))),
                                              Round(LumaTerm(Blend(psY0 + x + 16, psY1 + x + 16, wy))));
        StorePels(pulPels + x, v, v, v);
    }
}

KAVIRO_AVX2 void ColorRowAvx2(const int16_t* psY0, const int16_t* psY1, int fy, const int16_t* psCb0,
                              const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, int fc, int n,
                              uint8_t* pbRgb) {
    const __m256i wy = _mm256_set1_epi16(int16_t(fy << 9));
    const __m256i wc = _mm256_set1_epi16(int16_t(fc << 9));
    for (int x = 0; x < n; x += 32) {
        // The levels in pixel order.
        const Levels v = ColorLevels(psY0, psY1, wy, psCb0, psCb1, psCr0, psCr1, wc, x);
        const __m256i r8 = _mm256_permute4x64_epi64(v.r, 0xD8), g8 = _mm256_permute4x64_epi64(v.g, 0xD8),
                      b8 = _mm256_permute4x64_epi64(v.b, 0xD8);
        __m256i chunk[3];
        for (int c = 0; c < 3; ++c) {
            chunk[c] = _mm256_or_si256(
                _mm256_or_si256(Shuffle(r8, kPack.abColor[c][0]), Shuffle(g8, kPack.abColor[c][1])),
                Shuffle(b8, kPack.abColor[c][2]));
        }
        StoreChunks(pbRgb + 3 * x, chunk[0], chunk[1], chunk[2]);
    }
}

KAVIRO_AVX2 void GrayRowAvx2(const int16_t* psY0, const int16_t* psY1, int fy, int n, uint8_t* pbRgb) {
    const __m256i wy = _mm256_set1_epi16(int16_t(fy << 9));
    for (int x = 0; x < n; x += 32) {
        const __m256i lo = Round(LumaTerm(Blend(psY0 + x, psY1 + x, wy)));
        const __m256i hi = Round(LumaTerm(Blend(psY0 + x + 16, psY1 + x + 16, wy)));
        const __m256i v = PackInOrder(lo, hi);
        StoreChunks(pbRgb + 3 * x, Shuffle(v, kPack.abGray[0]), Shuffle(v, kPack.abGray[1]),
                    Shuffle(v, kPack.abGray[2]));
    }
}

}  // namespace

bool Avx2RowFunctions(RowFunctions* pFunctions) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2")) return false;
    *pFunctions = {ScaleLineAvx2, ColorRowAvx2, GrayRowAvx2, ColorRow32Avx2, GrayRow32Avx2};
    return true;
}

}  // namespace dive

#else

namespace dive {
bool Avx2RowFunctions(RowFunctions*) { return false; }
}  // namespace dive

#endif
