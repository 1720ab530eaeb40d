// The AVX2 and AVX-512 twins of the rows of a picture at twice its width
// (stretch_rows.h): the pairs of pels of 8 (AVX2) or 16 (AVX-512) source
// pels gathered from the table of pairs in one instruction each half, and
// stored to both rows. The first row's stores are aligned to the register
// width, after the pairs before that boundary are written one by one, since
// a window's rows need not start on one; the plain version's pels come out.
#include "platform/stretch_rows.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

namespace platform {

namespace {

inline void PutPair(const uint8_t* pbSource, int32_t k, const uint64_t* aullPairs, uint32_t* pulRow,
                    uint32_t* pulRowToo) {
    std::memcpy(pulRow + 2 * k, &aullPairs[pbSource[k]], sizeof(uint64_t));
    if (pulRowToo != nullptr) std::memcpy(pulRowToo + 2 * k, &aullPairs[pbSource[k]], sizeof(uint64_t));
}

// The pairs before pulRow + 2 × k reaches a multiple of cbAlign bytes; none
// when the row's pels are not on 8 bytes (then no pair store is aligned).
inline int32_t PairsBeforeAlignment(const uint32_t* pulRow, uintptr_t cbAlign, int32_t cPairs) {
    const uintptr_t ul = reinterpret_cast<uintptr_t>(pulRow);
    if (ul % 8 != 0) return 0;
    const int32_t c = int32_t(((cbAlign - ul % cbAlign) % cbAlign) / 8);
    return c < cPairs ? c : cPairs;
}

inline void PutLastPel(const uint8_t* pbSource, int32_t cx, const uint64_t* aullPairs, uint32_t* pulRow,
                       uint32_t* pulRowToo) {
    if (cx % 2 == 0) return;
    const uint32_t ul = uint32_t(aullPairs[pbSource[cx / 2]]);
    pulRow[cx - 1] = ul;
    if (pulRowToo != nullptr) pulRowToo[cx - 1] = ul;
}

__attribute__((target("avx2"))) void StretchRowAvx2(const uint8_t* pbSource, int32_t cx, const uint64_t* aullPairs,
                                                    uint32_t* pulRow, uint32_t* pulRowToo) {
    const int32_t cPairs = cx / 2;
    const auto* pllPairs = reinterpret_cast<const long long*>(aullPairs);
    int32_t k = 0;
    for (const int32_t cHead = PairsBeforeAlignment(pulRow, 32, cPairs); k < cHead; ++k)
        PutPair(pbSource, k, aullPairs, pulRow, pulRowToo);
    for (; k + 8 <= cPairs; k += 8) {
        const __m256i indices = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pbSource + k)));
        const __m256i lo = _mm256_i32gather_epi64(pllPairs, _mm256_castsi256_si128(indices), 8);
        const __m256i hi = _mm256_i32gather_epi64(pllPairs, _mm256_extracti128_si256(indices, 1), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pulRow + 2 * k), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pulRow + 2 * k + 8), hi);
        if (pulRowToo != nullptr) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pulRowToo + 2 * k), lo);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pulRowToo + 2 * k + 8), hi);
        }
    }
    for (; k < cPairs; ++k) PutPair(pbSource, k, aullPairs, pulRow, pulRowToo);
    PutLastPel(pbSource, cx, aullPairs, pulRow, pulRowToo);
}

__attribute__((target("avx512f"))) void StretchRowAvx512(const uint8_t* pbSource, int32_t cx,
                                                         const uint64_t* aullPairs, uint32_t* pulRow,
                                                         uint32_t* pulRowToo) {
    const int32_t cPairs = cx / 2;
    int32_t k = 0;
    for (const int32_t cHead = PairsBeforeAlignment(pulRow, 64, cPairs); k < cHead; ++k)
        PutPair(pbSource, k, aullPairs, pulRow, pulRowToo);
    for (; k + 16 <= cPairs; k += 16) {
        const __m256i loIndices = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pbSource + k)));
        const __m256i hiIndices =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pbSource + k + 8)));
        // All lanes kept: the masked form, whose header code GCC 12 does not
        // misread as using an undefined value.
        const __m512i lo = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, loIndices, aullPairs, 8);
        const __m512i hi = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), 0xFF, hiIndices, aullPairs, 8);
        _mm512_storeu_si512(pulRow + 2 * k, lo);
        _mm512_storeu_si512(pulRow + 2 * k + 16, hi);
        if (pulRowToo != nullptr) {
            _mm512_storeu_si512(pulRowToo + 2 * k, lo);
            _mm512_storeu_si512(pulRowToo + 2 * k + 16, hi);
        }
    }
    for (; k < cPairs; ++k) PutPair(pbSource, k, aullPairs, pulRow, pulRowToo);
    PutLastPel(pbSource, cx, aullPairs, pulRow, pulRowToo);
}

}  // namespace

StretchRowFunction StretchRowTwiceWideAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? StretchRowAvx2 : nullptr;
}

StretchRowFunction StretchRowTwiceWideAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") ? StretchRowAvx512 : nullptr;
}

}  // namespace platform

#else

namespace platform {
StretchRowFunction StretchRowTwiceWideAvx2() { return nullptr; }
StretchRowFunction StretchRowTwiceWideAvx512() { return nullptr; }
}  // namespace platform

#endif
