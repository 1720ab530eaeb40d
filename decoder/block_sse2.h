// The SSE2 twins of the whole-block loops of block.cpp (block_kernels.h):
// eight values a store. Defined here, in the header, so they are expanded
// where the block layer uses them: each runs once or twice a block, and a
// call would cost as much as the work. For block_kernels.h only.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace block_sse2 {

// Eight stores written out: as a loop, the compiler turns them back into a
// memset, which becomes a string instruction that is slow to start.
inline void StoreAll(int16_t* psBlock, __m128i v) {
    __m128i* const p = reinterpret_cast<__m128i*>(psBlock);
    _mm_storeu_si128(p + 0, v);
    _mm_storeu_si128(p + 1, v);
    _mm_storeu_si128(p + 2, v);
    _mm_storeu_si128(p + 3, v);
    _mm_storeu_si128(p + 4, v);
    _mm_storeu_si128(p + 5, v);
    _mm_storeu_si128(p + 6, v);
    _mm_storeu_si128(p + 7, v);
}

}  // namespace block_sse2

inline void ClearBlockSse2(int16_t* psBlock) {
    block_sse2::StoreAll(psBlock, _mm_setzero_si128());
}

inline void FillBlockSse2(int16_t* psBlock, int16_t sValue) {
    block_sse2::StoreAll(psBlock, _mm_set1_epi16(sValue));
}

// Bits 11 to 26 of each 32-bit product: the low half of the product shifted
// down by 11, joined with the high half shifted up by 5.
inline void ScaleBasisSse2(int16_t* psBlock, int c, const int16_t* psBasis) {
    const __m128i vc = _mm_set1_epi16(int16_t(c));
#pragma GCC unroll 8
    for (int i = 0; i < 64; i += 8) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(psBasis + i));
        const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(vc, b), 11);
        const __m128i hi = _mm_slli_epi16(_mm_mulhi_epi16(vc, b), 5);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(psBlock + i), _mm_or_si128(lo, hi));
    }
}

// Two rows at a time: their zero compares packed to bytes, one bit each.
inline uint64_t NonZeroMaskSse2(const int16_t* psBlock) {
    const __m128i* const p = reinterpret_cast<const __m128i*>(psBlock);
    const __m128i zero = _mm_setzero_si128();
    uint64_t ulZero = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i z = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(p + 2 * i), zero),
                                          _mm_cmpeq_epi16(_mm_loadu_si128(p + 2 * i + 1), zero));
        ulZero |= uint64_t(uint32_t(_mm_movemask_epi8(z))) << (16 * i);
    }
    return ~ulZero;
}
