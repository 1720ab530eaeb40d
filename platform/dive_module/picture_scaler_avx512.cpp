// The AVX-512 twin of the picture scaler's row functions for 32-bit pels
// and scaled lines: the work of picture_scaler_avx2.cpp on 64-byte
// registers, 32 samples at a time (with VBMI, a line's source bytes for 32
// outputs in one load), with results identical to the plain versions in
// picture_scaler.cpp. Rows of three-byte RGB keep the AVX2
// versions.
#include "platform/dive_module/picture_scaler.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define KAVIRO_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace dive {

namespace {

KAVIRO_AVX512 inline __m128i Load16(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
KAVIRO_AVX512 inline __m512i Load64(const void* p) { return _mm512_loadu_si512(p); }
KAVIRO_AVX512 inline void Store64(void* p, __m512i v) { _mm512_storeu_si512(p, v); }

// Four blocks of eight outputs (from block b): each block's sixteen source
// bytes in one 16-byte quarter, shuffled into pairs and weighted; blocks
// too near the end of the line tap by tap.
KAVIRO_AVX512 inline void ScaleFourBlocks(const uint8_t* pbLine, const HorizontalPlan& plan, int b, int16_t* ps) {
    const int32_t* aiBase = plan.aiBase.data();
    if (aiBase[b] >= 0 && aiBase[b + 1] >= 0 && aiBase[b + 2] >= 0 && aiBase[b + 3] >= 0) {
        __m512i bytes = _mm512_castsi128_si512(Load16(pbLine + aiBase[b]));
        bytes = _mm512_inserti32x4(bytes, Load16(pbLine + aiBase[b + 1]), 1);
        bytes = _mm512_inserti32x4(bytes, Load16(pbLine + aiBase[b + 2]), 2);
        bytes = _mm512_inserti32x4(bytes, Load16(pbLine + aiBase[b + 3]), 3);
        const __m512i pairs = _mm512_shuffle_epi8(bytes, Load64(plan.abShuffle.data() + 16 * b));
        Store64(ps, _mm512_maddubs_epi16(pairs, Load64(plan.abWeight.data() + 16 * b)));
    } else {
        for (int k = 0; k < 32; ++k) {
            const Tap& t = plan.taps[size_t(8 * b + k)];
            ps[k] = int16_t(pbLine[t.i0] * (64 - t.f) + pbLine[t.i1] * t.f);
        }
    }
}

KAVIRO_AVX512 void ScaleLineAvx512(const uint8_t* pbLine, const HorizontalPlan& plan, int16_t* psOut) {
    const int cBlocks = plan.cOutputs / 8;  // a multiple of four
    for (int b = 0; b < cBlocks; b += 4) ScaleFourBlocks(pbLine, plan, b, psOut + 8 * b);
}

// The same with one 64-byte window and a byte permute across it for four
// blocks whose taps lie within 64 samples (AVX-512 VBMI). A window that
// reaches past the line is loaded with the bytes beyond it masked off,
// which reads nothing there.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ScaleLineVbmi(const uint8_t* pbLine,
                                                                          const HorizontalPlan& plan,
                                                                          int16_t* psOut) {
    const int cGroups = plan.cOutputs / 32;
    const int32_t* aiBase64 = plan.aiBase64.data();
    const uint8_t* pbPermute = plan.abPermute64.data();
    const int8_t* pbWeight = plan.abWeight.data();
    for (int g = 0; g < cGroups; ++g) {
        const int base = aiBase64[g];
        if (base < 0) {
            ScaleFourBlocks(pbLine, plan, 4 * g, psOut + 32 * g);
            continue;
        }
        const int cValid = plan.cColumns - base;
        const __m512i window = cValid >= 64
                                   ? Load64(pbLine + base)
                                   : _mm512_maskz_loadu_epi8((__mmask64(1) << cValid) - 1, pbLine + base);
        // All lanes kept: the masked form, whose header code GCC 12 does
        // not misread as using an undefined value.
        const __m512i pairs = _mm512_maskz_permutexvar_epi8(~__mmask64(0), Load64(pbPermute + 64 * g), window);
        Store64(psOut + 32 * g, _mm512_maddubs_epi16(pairs, Load64(pbWeight + 64 * g)));
    }
}

KAVIRO_AVX512 inline __m512i Blend(const int16_t* psA, const int16_t* psB, __m512i w) {
    const __m512i a = Load64(psA);
    return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_sub_epi16(Load64(psB), a), w));
}

KAVIRO_AVX512 inline __m512i LumaTerm(__m512i y) {
    return _mm512_mulhi_epi16(_mm512_sub_epi16(y, _mm512_set1_epi16(kLumaBlack64)), _mm512_set1_epi16(kCoefY));
}

// Writes 32 pixels as words 0x00RRGGBB from their levels in eighths with
// the rounding 4 already added: >> 3 gives the level, and the saturating
// packs clamp it to 0..255 as the narrower versions do. Within each 16-byte
// quarter the packs and unpacks leave pixels 0..3, 8..11, 16..19, 24..27
// in the low words and the four after each in the high words; the final
// permutes put the quarters in order.
KAVIRO_AVX512 inline void StorePels(uint32_t* pul, __m512i r, __m512i g, __m512i b) {
    r = _mm512_srai_epi16(r, 3);
    g = _mm512_srai_epi16(g, 3);
    b = _mm512_srai_epi16(b, 3);
    const __m512i br = _mm512_packus_epi16(b, r), g0 = _mm512_packus_epi16(g, _mm512_setzero_si512());
    const __m512i bg = _mm512_unpacklo_epi8(br, g0), r0 = _mm512_unpackhi_epi8(br, g0);
    const __m512i lo = _mm512_unpacklo_epi16(bg, r0), hi = _mm512_unpackhi_epi16(bg, r0);
    const __m512i first = _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0);
    const __m512i second = _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4);
    Store64(pul, _mm512_permutex2var_epi64(lo, first, hi));
    Store64(pul + 16, _mm512_permutex2var_epi64(lo, second, hi));
}

KAVIRO_AVX512 void ColorRow32Avx512(const int16_t* psY0, const int16_t* psY1, int fy, const int16_t* psCb0,
                                    const int16_t* psCb1, const int16_t* psCr0, const int16_t* psCr1, int fc,
                                    int n, uint32_t* pulPels) {
    const __m512i wy = _mm512_set1_epi16(int16_t(fy << 9));
    const __m512i wc = _mm512_set1_epi16(int16_t(fc << 9));
    const __m512i zero = _mm512_set1_epi16(kChromaZero64);
    const __m512i round = _mm512_set1_epi16(4);
    for (int x = 0; x < n; x += 32) {
        // The rounding is added once, to the luminance term all three share.
        const __m512i y = _mm512_add_epi16(LumaTerm(Blend(psY0 + x, psY1 + x, wy)), round);
        const __m512i cb = _mm512_sub_epi16(Blend(psCb0 + x, psCb1 + x, wc), zero);
        const __m512i cr = _mm512_sub_epi16(Blend(psCr0 + x, psCr1 + x, wc), zero);
        const __m512i r = _mm512_add_epi16(y, _mm512_mulhi_epi16(cr, _mm512_set1_epi16(kCoefRCr)));
        const __m512i g = _mm512_add_epi16(_mm512_add_epi16(y, _mm512_mulhi_epi16(cb, _mm512_set1_epi16(kCoefGCb))),
                                           _mm512_mulhi_epi16(cr, _mm512_set1_epi16(kCoefGCr)));
        const __m512i b = _mm512_add_epi16(y, _mm512_mulhi_epi16(cb, _mm512_set1_epi16(kCoefBCb)));
        StorePels(pulPels + x, r, g, b);
    }
}

KAVIRO_AVX512 void GrayRow32Avx512(const int16_t* psY0, const int16_t* psY1, int fy, int n, uint32_t* pulPels) {
    const __m512i wy = _mm512_set1_epi16(int16_t(fy << 9));
    for (int x = 0; x < n; x += 32) {
        const __m512i v = _mm512_add_epi16(LumaTerm(Blend(psY0 + x, psY1 + x, wy)), _mm512_set1_epi16(4));
        StorePels(pulPels + x, v, v, v);
    }
}

}  // namespace

bool Avx512RowFunctions(RowFunctions* pFunctions) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw")) return false;
    // Rows of three-byte RGB: the AVX2 versions, which this processor has.
    if (!Avx2RowFunctions(pFunctions)) return false;
    pFunctions->pfnScaleLine = __builtin_cpu_supports("avx512vbmi") ? ScaleLineVbmi : ScaleLineAvx512;
    pFunctions->pfnColorRow32 = ColorRow32Avx512;
    pFunctions->pfnGrayRow32 = GrayRow32Avx512;
    return true;
}

}  // namespace dive

#else

namespace dive {
bool Avx512RowFunctions(RowFunctions*) { return false; }
}  // namespace dive

#endif
