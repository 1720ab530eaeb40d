// The AVX2 twin of the integer inverse DCT (idct.cpp, idct_sse2.cpp): the
// same constants, the same rounding, the same low 16 bits of every output,
// with 256-bit vectors. The program runs on any x86-64 processor, so this
// one is compiled for AVX2 function by function and chosen at start-up only
// where the processor has it (InverseDctFast in idct_sse2.h).
//
// Rows: two rows per vector, one in each 128-bit half, each transformed
// with its own constants exactly as the SSE2 version transforms one.
// Columns: the SSE2 version transforms columns 0-3 and 4-7 one after the
// other; here both halves go through the same instructions at once.
#include "decoder/idct_sse2.h"

#if defined(KAVIRO_IDCT_AVX2)

#include <immintrin.h>

#include "decoder/idct_simd.h"

#define KAVIRO_AVX2 __attribute__((target("avx2")))

namespace {

using namespace idct_simd;

KAVIRO_AVX2 inline __m256i Halves(__m128i lo, __m128i hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

KAVIRO_AVX2 inline __m256i Load2(const int16_t* psLo, const int16_t* psHi) {
    return Halves(_mm_load_si128(reinterpret_cast<const __m128i*>(psLo)),
                  _mm_load_si128(reinterpret_cast<const __m128i*>(psHi)));
}

// First pass of rows a (low half) and b (high half).
KAVIRO_AVX2 inline __m256i TransformRows(__m256i r, const RowConstants& ka,
                                         const RowConstants& kb) {
    __m256i s = _mm256_shufflelo_epi16(r, _MM_SHUFFLE(3, 1, 2, 0));
    s = _mm256_shufflehi_epi16(s, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i p02 = _mm256_shuffle_epi32(s, 0x00);
    const __m256i p13 = _mm256_shuffle_epi32(s, 0x55);
    const __m256i p46 = _mm256_shuffle_epi32(s, 0xAA);
    const __m256i p57 = _mm256_shuffle_epi32(s, 0xFF);
    const __m256i evenA = Load2(asEvenA, asEvenA);
    __m256i e = _mm256_add_epi32(_mm256_madd_epi16(p02, evenA),
                                 _mm256_madd_epi16(p46, Load2(ka.asEvenB, kb.asEvenB)));
    e = _mm256_add_epi32(e, _mm256_set1_epi32(2048));
    const __m256i o = _mm256_add_epi32(_mm256_madd_epi16(p13, Load2(ka.asOddA, kb.asOddA)),
                                       _mm256_madd_epi16(p57, Load2(ka.asOddB, kb.asOddB)));
    __m256i lo = _mm256_add_epi32(e, o);
    __m256i hi = _mm256_sub_epi32(e, o);
    lo = _mm256_srai_epi32(_mm256_slli_epi32(lo, 4), 16);
    hi = _mm256_srai_epi32(_mm256_slli_epi32(hi, 4), 16);
    return _mm256_shufflehi_epi16(_mm256_packs_epi32(lo, hi), _MM_SHUFFLE(0, 1, 2, 3));
}

// The (a, b) pairs of all eight columns: columns 0-3 in the low half,
// 4-7 in the high half.
KAVIRO_AVX2 inline __m256i Mix(__m128i a, __m128i b) {
    return Halves(_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b));
}

KAVIRO_AVX2 inline __m256i Pair256(int16_t a, int16_t b) {
    return _mm256_set1_epi32(int32_t(uint16_t(a)) | int32_t(uint32_t(uint16_t(b)) << 16));
}

// Outputs y_i (columns 0-3 | 4-7, 32 bits each) of rows i and i + 1 shifted
// down by 17 and stored as two rows.
KAVIRO_AVX2 inline void StoreRows(int16_t* psRow, __m256i y0, __m256i y1) {
    const __m256i v = _mm256_packs_epi32(_mm256_srai_epi32(y0, 17), _mm256_srai_epi32(y1, 17));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(psRow),
                        _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)));
}

// The last step of the second pass: outputs i and 7 - i are the even part
// e[i] plus and minus the odd part o[i]; then stored.
KAVIRO_AVX2 inline void StoreButterfly(int16_t* pBlock, const __m256i (&e)[4], const __m256i (&o)[4]) {
    StoreRows(pBlock, _mm256_add_epi32(e[0], o[0]), _mm256_add_epi32(e[1], o[1]));
    StoreRows(pBlock + 16, _mm256_add_epi32(e[2], o[2]), _mm256_add_epi32(e[3], o[3]));
    StoreRows(pBlock + 32, _mm256_sub_epi32(e[3], o[3]), _mm256_sub_epi32(e[2], o[2]));
    StoreRows(pBlock + 48, _mm256_sub_epi32(e[1], o[1]), _mm256_sub_epi32(e[0], o[0]));
}

// The inputs of the second pass: r[i] holds x_i of every column. Passed by
// value into passes expanded in place, so the rows stay in registers: a
// round trip through memory would store them in halves and load them whole,
// which the processor cannot forward from store to load.
struct Rows {
    __m128i r[8];
};

// Second pass over all eight columns.
[[gnu::always_inline]] KAVIRO_AVX2 inline void TransformColumns(const Rows& rows,
                                                                int16_t* pBlock) {
    const __m128i* const r = rows.r;
    const ColumnConstants k = ColumnConstantsOf(r);
    const __m128i c9633 = Const16(9633);
    const __m256i cRound = _mm256_set1_epi32(65536);
    const __m256i x04 = Mix(r[0], r[4]);
    const __m256i x26 = Mix(r[2], r[6]);
    const __m256i x13 = Mix(r[1], r[3]);
    const __m256i x57 = Mix(r[5], r[7]);

    const __m256i S = _mm256_add_epi32(_mm256_madd_epi16(x04, Pair256(8192, 8192)), cRound);
    const __m256i D = _mm256_add_epi32(_mm256_madd_epi16(x04, Pair256(8192, -8192)), cRound);
    const __m256i P = _mm256_madd_epi16(x26, Pair256(10704, 4434));
    const __m256i Q = _mm256_madd_epi16(x26, Mix(Const16(4434), k.negK6));
    const __m256i e0 = _mm256_add_epi32(S, P), e3 = _mm256_sub_epi32(S, P);
    const __m256i e1 = _mm256_add_epi32(D, Q), e2 = _mm256_sub_epi32(D, Q);

    const __m256i o0 = _mm256_add_epi32(_mm256_madd_epi16(x13, Mix(k.A1, c9633)),
                                        _mm256_madd_epi16(x57, Mix(k.B5, k.C1)));
    const __m256i o1 = _mm256_add_epi32(_mm256_madd_epi16(x13, Mix(c9633, k.negC3)),
                                        _mm256_madd_epi16(x57, Pair256(-11363, -6437)));
    const __m256i o2 = _mm256_add_epi32(_mm256_madd_epi16(x13, Mix(k.B1, Const16(-11363))),
                                        _mm256_madd_epi16(x57, Mix(k.C5, c9633)));
    const __m256i o3 = _mm256_add_epi32(_mm256_madd_epi16(x13, Mix(k.C1, Const16(-6437))),
                                        _mm256_madd_epi16(x57, Mix(c9633, k.negA7)));
    StoreButterfly(pBlock, {e0, e1, e2, e3}, {o0, o1, o2, o3});
}

// Second pass when rows 4 to 7 are zero (as TransformColumns4 of the SSE2
// version).
[[gnu::always_inline]] KAVIRO_AVX2 inline void TransformColumns4(const Rows& rows,
                                                                 int16_t* pBlock) {
    const __m128i* const r = rows.r;
    const __m128i zero = _mm_setzero_si128();
    const __m128i z1 = _mm_cmpeq_epi16(r[1], zero);
    const __m128i z3 = _mm_cmpeq_epi16(r[3], zero);
    const __m128i negC3 = _mm_add_epi16(Const16(-2260), z1);
    const __m128i C1 = _mm_sub_epi16(Const16(2260), z3);
    const __m256i cRound = _mm256_set1_epi32(65536);
    const __m256i x02 = Mix(r[0], r[2]);
    const __m256i x13 = Mix(r[1], r[3]);
    const __m256i e0 = _mm256_add_epi32(_mm256_madd_epi16(x02, Pair256(8192, 10704)), cRound);
    const __m256i e1 = _mm256_add_epi32(_mm256_madd_epi16(x02, Pair256(8192, 4434)), cRound);
    const __m256i e2 = _mm256_add_epi32(_mm256_madd_epi16(x02, Pair256(8192, -4434)), cRound);
    const __m256i e3 = _mm256_add_epi32(_mm256_madd_epi16(x02, Pair256(8192, -10704)), cRound);
    const __m256i o0 = _mm256_madd_epi16(x13, Pair256(11363, 9633));
    const __m256i o1 = _mm256_madd_epi16(x13, Mix(Const16(9633), negC3));
    const __m256i o2 = _mm256_madd_epi16(x13, Pair256(6437, -11363));
    const __m256i o3 = _mm256_madd_epi16(x13, Mix(C1, Const16(-6437)));
    StoreButterfly(pBlock, {e0, e1, e2, e3}, {o0, o1, o2, o3});
}

// Second pass when rows 2 to 7 are zero.
[[gnu::always_inline]] KAVIRO_AVX2 inline void TransformColumns2(const Rows& rows,
                                                                 int16_t* pBlock) {
    const __m128i* const r = rows.r;
    const __m256i x01 = Mix(r[0], r[1]);
    const __m256i e = _mm256_add_epi32(_mm256_madd_epi16(x01, Pair256(8192, 0)),
                                       _mm256_set1_epi32(65536));
    const __m256i o0 = _mm256_madd_epi16(x01, Pair256(0, 11363));
    const __m256i o1 = _mm256_madd_epi16(x01, Pair256(0, 9633));
    const __m256i o2 = _mm256_madd_epi16(x01, Pair256(0, 6437));
    const __m256i o3 = _mm256_madd_epi16(x01, Pair256(0, 2261));
    StoreButterfly(pBlock, {e, e, e, e}, {o0, o1, o2, o3});
}

KAVIRO_AVX2 inline const RowConstants& RowConstantsOf(uint64_t ulNonZero, int iRow) {
    return aRowConstants[abRowSetIndex[~(ulNonZero >> (8 * iRow)) & 0xFF]];
}

// Rows 2i and 2i + 1 with the constants of their zero patterns.
KAVIRO_AVX2 inline __m256i TransformRowPair(__m256i r, uint64_t ulNonZero, int i) {
    return TransformRows(r, RowConstantsOf(ulNonZero, 2 * i), RowConstantsOf(ulNonZero, 2 * i + 1));
}

}  // namespace

KAVIRO_AVX2 void InverseDctAvx2(int16_t* pBlock, uint64_t ulNonZero) {
    if (ulNonZero == 0) return;  // zeros stay zeros
    // Rows 2i and 2i + 1 in R[i], each loaded as two halves (a 256-bit
    // unaligned load is split in two anyway where the compiler tunes for
    // any x86-64).
    const __m128i* const pv = reinterpret_cast<const __m128i*>(pBlock);
    auto LoadPair = [&](int i) KAVIRO_AVX2 {
        return Halves(_mm_loadu_si128(pv + 2 * i), _mm_loadu_si128(pv + 2 * i + 1));
    };
    __m256i R0 = LoadPair(0), R1 = LoadPair(1), R2 = LoadPair(2), R3 = LoadPair(3);

    // Row pairs below the last nonzero row are zero and stay so.
    const int iLastRow = (63 - __builtin_clzll(ulNonZero)) >> 3;
    switch (iLastRow >> 1) {
    case 3: R3 = TransformRowPair(R3, ulNonZero, 3); [[fallthrough]];
    case 2: R2 = TransformRowPair(R2, ulNonZero, 2); [[fallthrough]];
    case 1: R1 = TransformRowPair(R1, ulNonZero, 1); [[fallthrough]];
    default: R0 = TransformRowPair(R0, ulNonZero, 0);
    }

    if (iLastRow == 0) {
        // Only row 0: every output of a column is (x0 + 8) >> 4.
        const __m128i x0 = _mm256_castsi256_si128(R0);
        const __m128i v = _mm_add_epi16(
            _mm_srai_epi16(x0, 4),
            _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(x0, Const16(15)), Const16(8)), 4));
        __m128i* const pOut = reinterpret_cast<__m128i*>(pBlock);
        for (int i = 0; i < 8; ++i) _mm_storeu_si128(pOut + i, v);
        return;
    }
    const Rows rows = {{_mm256_castsi256_si128(R0), _mm256_extracti128_si256(R0, 1),
                        _mm256_castsi256_si128(R1), _mm256_extracti128_si256(R1, 1),
                        _mm256_castsi256_si128(R2), _mm256_extracti128_si256(R2, 1),
                        _mm256_castsi256_si128(R3), _mm256_extracti128_si256(R3, 1)}};
    if (iLastRow == 1)
        TransformColumns2(rows, pBlock);
    else if (iLastRow <= 3)
        TransformColumns4(rows, pBlock);
    else
        TransformColumns(rows, pBlock);
}

KAVIRO_AVX2 void InverseDctAvx2ColumnPass(int16_t* pBlock) {
    Rows rows;
    for (int i = 0; i < 8; ++i)
        rows.r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBlock) + i);
    TransformColumns(rows, pBlock);
}

bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool fInverseDctAvx2 = CpuHasAvx2();

#endif  // KAVIRO_IDCT_AVX2
