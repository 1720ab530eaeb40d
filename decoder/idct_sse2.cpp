// The SSE2 twin of the integer inverse DCT in idct.cpp: the same constants,
// the same rounding, the same low 16 bits of every output, eight values at a
// time. idct.cpp is the reference and explains the arithmetic; this file only
// says how the vectors are arranged.
//
// Rows: each row is one vector, transformed on its own with four pmaddwd,
// whose constants come from a table chosen by the row's pattern of zero
// inputs (the same choice idct.cpp makes).
//
// Columns: the eight columns are transformed side by side, one row of the
// block per vector, so each lane is one column. A column's constants depend
// on its own zero pattern, so they are built per lane from compare masks.
//
// With the block's mask of nonzero values, rows below the last nonzero one
// are left as the zeros they are, and when only the first one, two or four
// rows hold values the column pass drops the terms of the zero rows.
#include "decoder/idct_sse2.h"

#if defined(KAVIRO_IDCT_SSE2)

#include <emmintrin.h>

#include <array>

#include "decoder/idct_simd.h"

namespace {

using namespace idct_simd;

inline __m128i Load(const int16_t* ps) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(ps));
}

// First pass of one row: y_i = (sum + 2048) >> 12, low 16 bits.
inline __m128i TransformRow(__m128i r, const RowConstants& k) {
    // x0 x2 x1 x3 | x4 x6 x5 x7
    __m128i s = _mm_shufflelo_epi16(r, _MM_SHUFFLE(3, 1, 2, 0));
    s = _mm_shufflehi_epi16(s, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i p02 = _mm_shuffle_epi32(s, 0x00);
    const __m128i p13 = _mm_shuffle_epi32(s, 0x55);
    const __m128i p46 = _mm_shuffle_epi32(s, 0xAA);
    const __m128i p57 = _mm_shuffle_epi32(s, 0xFF);
    __m128i e = _mm_add_epi32(_mm_madd_epi16(p02, Load(asEvenA)),
                              _mm_madd_epi16(p46, Load(k.asEvenB)));
    e = _mm_add_epi32(e, _mm_set1_epi32(2048));
    const __m128i o = _mm_add_epi32(_mm_madd_epi16(p13, Load(k.asOddA)),
                                    _mm_madd_epi16(p57, Load(k.asOddB)));
    // (v << 4) >> 16 is v >> 12 cut to its low 16 bits, sign-extended, so the
    // pack below cannot saturate.
    __m128i lo = _mm_add_epi32(e, o);  // y0 y1 y2 y3
    __m128i hi = _mm_sub_epi32(e, o);  // y7 y6 y5 y4
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 4), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 4), 16);
    return _mm_shufflehi_epi16(_mm_packs_epi32(lo, hi), _MM_SHUFFLE(0, 1, 2, 3));
}

// Eight dword results of the second pass, (v + 65536) >> 17, packed; the
// shift leaves at most 15 bits, so the pack is exact.
inline __m128i Pack17(__m128i lo, __m128i hi) {
    return _mm_packs_epi32(_mm_srai_epi32(lo, 17), _mm_srai_epi32(hi, 17));
}

// The last step of the second pass for half h of the columns: outputs i
// and 7 - i are the even part e[i] plus and minus the odd part o[i].
inline void Butterfly(__m128i (*out)[2], int h, const __m128i (&e)[4], const __m128i (&o)[4]) {
    _Pragma("GCC unroll 4") for (int i = 0; i < 4; ++i) {
        out[i][h] = _mm_add_epi32(e[i], o[i]);
        out[7 - i][h] = _mm_sub_epi32(e[i], o[i]);
    }
}

// Second pass over all eight columns. r[i] holds x_i of every column.
void TransformColumns(__m128i* r) {
    const idct_simd::ColumnConstants k = idct_simd::ColumnConstantsOf(r);
    const __m128i A1 = k.A1, B1 = k.B1, C1 = k.C1, negC3 = k.negC3;
    const __m128i B5 = k.B5, C5 = k.C5, negA7 = k.negA7, negK6 = k.negK6;
    const __m128i c9633 = Const16(9633);
    const __m128i cRound = _mm_set1_epi32(65536);
    __m128i out[8][2];
    for (int h = 0; h < 2; ++h) {
        // h 0: columns 0-3, h 1: columns 4-7, as (a, b) pairs per column.
        auto Mix = [h](__m128i a, __m128i b) {
            return h == 0 ? _mm_unpacklo_epi16(a, b) : _mm_unpackhi_epi16(a, b);
        };
        const __m128i x04 = Mix(r[0], r[4]);
        const __m128i x26 = Mix(r[2], r[6]);
        const __m128i x13 = Mix(r[1], r[3]);
        const __m128i x57 = Mix(r[5], r[7]);

        const __m128i S = _mm_add_epi32(_mm_madd_epi16(x04, Pair(8192, 8192)), cRound);
        const __m128i D = _mm_add_epi32(_mm_madd_epi16(x04, Pair(8192, -8192)), cRound);
        const __m128i P = _mm_madd_epi16(x26, Pair(10704, 4434));
        const __m128i Q = _mm_madd_epi16(x26, Mix(Const16(4434), negK6));
        const __m128i e0 = _mm_add_epi32(S, P), e3 = _mm_sub_epi32(S, P);
        const __m128i e1 = _mm_add_epi32(D, Q), e2 = _mm_sub_epi32(D, Q);

        const __m128i o0 = _mm_add_epi32(_mm_madd_epi16(x13, Mix(A1, c9633)),
                                         _mm_madd_epi16(x57, Mix(B5, C1)));
        const __m128i o1 = _mm_add_epi32(_mm_madd_epi16(x13, Mix(c9633, negC3)),
                                         _mm_madd_epi16(x57, Pair(-11363, -6437)));
        const __m128i o2 = _mm_add_epi32(_mm_madd_epi16(x13, Mix(B1, Const16(-11363))),
                                         _mm_madd_epi16(x57, Mix(C5, c9633)));
        const __m128i o3 = _mm_add_epi32(_mm_madd_epi16(x13, Mix(C1, Const16(-6437))),
                                         _mm_madd_epi16(x57, Mix(c9633, negA7)));
        Butterfly(out, h, {e0, e1, e2, e3}, {o0, o1, o2, o3});
    }
    for (int i = 0; i < 8; ++i) r[i] = Pack17(out[i][0], out[i][1]);
}

// Second pass when rows 4 to 7 are zero: x4 ... x7 are zero in every
// column, so K6 and the constants of x5 and x7 do not matter, A1 and B1 are
// those of x1 with x3 or alone, and C1 and C3 drop by one when x3 and x1
// are both nonzero.
void TransformColumns4(__m128i* r) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i z1 = _mm_cmpeq_epi16(r[1], zero);
    const __m128i z3 = _mm_cmpeq_epi16(r[3], zero);
    const __m128i negC3 = _mm_add_epi16(Const16(-2260), z1);
    const __m128i C1 = _mm_sub_epi16(Const16(2260), z3);  // z3 is -1 where x3 is 0
    const __m128i cRound = _mm_set1_epi32(65536);
    __m128i out[8][2];
    for (int h = 0; h < 2; ++h) {
        auto Mix = [h](__m128i a, __m128i b) {
            return h == 0 ? _mm_unpacklo_epi16(a, b) : _mm_unpackhi_epi16(a, b);
        };
        const __m128i x02 = Mix(r[0], r[2]);
        const __m128i x13 = Mix(r[1], r[3]);
        const __m128i e0 = _mm_add_epi32(_mm_madd_epi16(x02, Pair(8192, 10704)), cRound);
        const __m128i e1 = _mm_add_epi32(_mm_madd_epi16(x02, Pair(8192, 4434)), cRound);
        const __m128i e2 = _mm_add_epi32(_mm_madd_epi16(x02, Pair(8192, -4434)), cRound);
        const __m128i e3 = _mm_add_epi32(_mm_madd_epi16(x02, Pair(8192, -10704)), cRound);
        const __m128i o0 = _mm_madd_epi16(x13, Pair(11363, 9633));
        const __m128i o1 = _mm_madd_epi16(x13, Mix(Const16(9633), negC3));
        const __m128i o2 = _mm_madd_epi16(x13, Pair(6437, -11363));
        const __m128i o3 = _mm_madd_epi16(x13, Mix(C1, Const16(-6437)));
        Butterfly(out, h, {e0, e1, e2, e3}, {o0, o1, o2, o3});
    }
    for (int i = 0; i < 8; ++i) r[i] = Pack17(out[i][0], out[i][1]);
}

// Second pass when rows 2 to 7 are zero: x1 alone has its single constants.
void TransformColumns2(__m128i* r) {
    const __m128i cRound = _mm_set1_epi32(65536);
    __m128i out[8][2];
    for (int h = 0; h < 2; ++h) {
        const __m128i x01 = h == 0 ? _mm_unpacklo_epi16(r[0], r[1]) : _mm_unpackhi_epi16(r[0], r[1]);
        const __m128i e = _mm_add_epi32(_mm_madd_epi16(x01, Pair(8192, 0)), cRound);
        const __m128i o0 = _mm_madd_epi16(x01, Pair(0, 11363));
        const __m128i o1 = _mm_madd_epi16(x01, Pair(0, 9633));
        const __m128i o2 = _mm_madd_epi16(x01, Pair(0, 6437));
        const __m128i o3 = _mm_madd_epi16(x01, Pair(0, 2261));
        Butterfly(out, h, {e, e, e, e}, {o0, o1, o2, o3});
    }
    for (int i = 0; i < 8; ++i) r[i] = Pack17(out[i][0], out[i][1]);
}

// Second pass when only row 0 is nonzero: every output of a column is
// (8192 x0 + 65536) >> 17, which is (x0 + 8) >> 4, computed without the
// 16-bit overflow of x0 + 8.
inline __m128i ColumnsOfRow0(__m128i x0) {
    return _mm_add_epi16(_mm_srai_epi16(x0, 4),
                         _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(x0, Const16(15)), Const16(8)), 4));
}

}  // namespace

void InverseDctSse2(int16_t* pBlock) {
    // Zero masks of all rows, 8 bits a row (bit i: x_i is zero).
    const __m128i* const pv = reinterpret_cast<const __m128i*>(pBlock);
    const __m128i zero = _mm_setzero_si128();
    uint64_t ulZero = 0;
    for (int i = 0; i < 8; i += 2) {
        const __m128i z = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(pv + i), zero),
                                          _mm_cmpeq_epi16(_mm_loadu_si128(pv + i + 1), zero));
        ulZero |= uint64_t(uint32_t(_mm_movemask_epi8(z))) << (8 * i);
    }
    InverseDctSse2(pBlock, ~ulZero);
}

void InverseDctSse2(int16_t* pBlock, uint64_t ulNonZero) {
    if (ulNonZero == 0) return;  // zeros stay zeros
    __m128i* const pv = reinterpret_cast<__m128i*>(pBlock);
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(pv + i);

    // Rows below the last nonzero one are zero and stay so. The others all
    // take the same path: a row of zeros gives zeros and a row with its DC
    // alone gives 2 x0, as in idct.cpp, and a branch per row would cost
    // more than the row.
    const int iLastRow = (63 - __builtin_clzll(ulNonZero)) >> 3;
    auto Row = [&](int i) {
        r[i] = TransformRow(r[i], aRowConstants[abRowSetIndex[~(ulNonZero >> (8 * i)) & 0xFF]]);
    };
    switch (iLastRow) {
    case 7: Row(7); [[fallthrough]];
    case 6: Row(6); [[fallthrough]];
    case 5: Row(5); [[fallthrough]];
    case 4: Row(4); [[fallthrough]];
    case 3: Row(3); [[fallthrough]];
    case 2: Row(2); [[fallthrough]];
    case 1: Row(1); [[fallthrough]];
    default: Row(0);
    }

    if (iLastRow == 0) {
        const __m128i v = ColumnsOfRow0(r[0]);
        for (int i = 0; i < 8; ++i) _mm_storeu_si128(pv + i, v);
        return;
    }
    if (iLastRow == 1)
        TransformColumns2(r);
    else if (iLastRow <= 3)
        TransformColumns4(r);
    else
        TransformColumns(r);
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(pv + i, r[i]);
}

void InverseDctSse2ColumnPass(int16_t* pBlock) {
    __m128i* const pv = reinterpret_cast<__m128i*>(pBlock);
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(pv + i);
    TransformColumns(r);
    for (int i = 0; i < 8; ++i) _mm_storeu_si128(pv + i, r[i]);
}

#endif  // KAVIRO_IDCT_SSE2
