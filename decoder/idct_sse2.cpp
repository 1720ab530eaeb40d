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
#include "decoder/idct_sse2.h"

#if defined(KAVIRO_IDCT_SSE2)

#include <emmintrin.h>

#include <array>

namespace {

// The odd constants by zero pattern of x1, x3, x5, x7 (bit 0 x1 ... bit 3
// x7), as in idct.cpp: A1 B1 C1 C3 B5 C5 C7 A7.
constexpr int16_t aasOdd[16][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {11363, 6437, 2261, 0, 0, 0, 0, 0},
    {0, 0, 0, 2261, 0, 0, 0, 0},
    {11363, 6437, 2260, 2260, 0, 0, 0, 0},
    {0, 0, 0, 0, 6437, 2261, 0, 0},
    {11364, 6437, 2260, 0, 6437, 2260, 0, 0},
    {0, 0, 0, 2260, 6436, 2260, 0, 0},
    {11362, 6436, 2260, 2261, 6436, 2260, 0, 0},
    {0, 0, 0, 0, 0, 0, 2261, 11363},
    {11364, 6436, 2261, 0, 0, 0, 2261, 11362},
    {0, 0, 0, 2260, 0, 0, 2260, 11364},
    {11362, 6436, 2260, 2261, 0, 0, 2260, 11363},
    {0, 0, 0, 0, 6436, 2259, 2260, 11364},
    {11362, 6436, 2260, 0, 6436, 2260, 2260, 11363},
    {0, 0, 0, 2261, 6436, 2260, 2260, 11363},
    {11362, 6436, 2260, 2261, 6436, 2260, 2260, 11363},
};

// Constants of one row pattern, laid out for the row vector shuffled into
// the pairs (x0 x2), (x1 x3), (x4 x6), (x5 x7): pmaddwd of a pair repeated
// four times with one of these gives that pair's share of the four sums.
struct alignas(16) RowConstants {
    int16_t asEvenB[8];  // (x4, x6) in E0..E3: depends on K6
    int16_t asOddA[8];   // (x1, x3) in O0..O3
    int16_t asOddB[8];   // (x5, x7) in O0..O3
};

// Index: odd pattern + 16 when x2 is nonzero (K6 10703).
constexpr std::array<RowConstants, 32> BuildRowConstants() {
    std::array<RowConstants, 32> a{};
    for (int i = 0; i < 32; ++i) {
        const int16_t* k = aasOdd[i & 15];
        const int16_t A1 = k[0], B1 = k[1], C1 = k[2], C3 = k[3];
        const int16_t B5 = k[4], C5 = k[5], C7 = k[6], A7 = k[7];
        const int16_t K6 = (i & 16) ? 10703 : 10704;
        const int16_t asEvenB[8] = {8192, 4434, -8192, int16_t(-K6), -8192, K6, 8192, -4434};
        const int16_t asOddA[8] = {A1, 9633, 9633, int16_t(-C3), B1, -11363, C1, -6437};
        const int16_t asOddB[8] = {B5, C7, -11363, -6437, C5, 9633, 9633, int16_t(-A7)};
        for (int j = 0; j < 8; ++j) {
            a[i].asEvenB[j] = asEvenB[j];
            a[i].asOddA[j] = asOddA[j];
            a[i].asOddB[j] = asOddB[j];
        }
    }
    return a;
}
constexpr std::array<RowConstants, 32> aRowConstants = BuildRowConstants();

// Row constant set by the row's zero mask (bit i set when x_i is zero).
constexpr std::array<uint8_t, 256> BuildRowSetIndex() {
    std::array<uint8_t, 256> a{};
    for (int z = 0; z < 256; ++z) {
        const int n = ~z & 0xFF;
        a[z] = uint8_t(((n >> 1) & 1) | ((n >> 3) & 1) << 1 | ((n >> 5) & 1) << 2 |
                       ((n >> 7) & 1) << 3 | ((n >> 2) & 1) << 4);
    }
    return a;
}
constexpr std::array<uint8_t, 256> abRowSetIndex = BuildRowSetIndex();

alignas(16) constexpr int16_t asEvenA[8] = {8192, 10704, 8192, 4434, 8192, -4434, 8192, -10704};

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

inline __m128i Const16(int16_t s) { return _mm_set1_epi16(s); }
inline __m128i Pair(int16_t a, int16_t b) {
    return _mm_set1_epi32(int32_t(uint16_t(a)) | int32_t(uint32_t(uint16_t(b)) << 16));
}

// Second pass over all eight columns. r[i] holds x_i of every column.
void TransformColumns(__m128i* r) {
    const __m128i zero = _mm_setzero_si128();
    // Zero masks per column: all ones where the input is 0.
    const __m128i z1 = _mm_cmpeq_epi16(r[1], zero);
    const __m128i z2 = _mm_cmpeq_epi16(r[2], zero);
    const __m128i z3 = _mm_cmpeq_epi16(r[3], zero);
    const __m128i z5 = _mm_cmpeq_epi16(r[5], zero);
    const __m128i z7 = _mm_cmpeq_epi16(r[7], zero);
    const __m128i minus2 = Const16(-2);
    // A mask is -1 where its condition holds, so subtracting it adds 1.
    // "One of a, b, c nonzero" is "exactly two zero masks set".
    const __m128i one357 = _mm_cmpeq_epi16(_mm_add_epi16(_mm_add_epi16(z3, z5), z7), minus2);
    const __m128i none357 = _mm_and_si128(_mm_and_si128(z3, z5), z7);
    const __m128i one157 = _mm_cmpeq_epi16(_mm_add_epi16(_mm_add_epi16(z1, z5), z7), minus2);
    const __m128i one135 = _mm_cmpeq_epi16(_mm_add_epi16(_mm_add_epi16(z1, z3), z5), minus2);
    const __m128i z35 = _mm_and_si128(z3, z5);
    const __m128i z13 = _mm_and_si128(z1, z3);

    // A1: 11363 alone or with x3 only, 11364 with x5 or x7 only, else 11362.
    const __m128i A1 = _mm_sub_epi16(
        _mm_sub_epi16(_mm_sub_epi16(Const16(11362), none357), one357), _mm_and_si128(one357, z3));
    // B1: 6437 unless x7 or both x3 and x5 are nonzero.
    const __m128i B1 = _mm_sub_epi16(Const16(6436), _mm_and_si128(z7, _mm_or_si128(z3, z5)));
    // C1 and C7: 2261 when x3 and x5 are zero, else 2260.
    const __m128i C1 = _mm_sub_epi16(Const16(2260), z35);
    // C3: 2260 with exactly one of x1, x5, x7 nonzero, else 2261.
    const __m128i negC3 = _mm_sub_epi16(Const16(-2261), one157);
    // B5: 6437 when x3 and x7 are zero, else 6436.
    const __m128i B5 = _mm_sub_epi16(Const16(6436), _mm_and_si128(z3, z7));
    // C5: 2261 alone, 2259 with x7 only, else 2260.
    const __m128i C5 = _mm_add_epi16(_mm_sub_epi16(Const16(2260), _mm_and_si128(z13, z7)),
                                     _mm_andnot_si128(z7, z13));
    // A7: 11362 with x1 only, 11364 with x3 or x5 only, else 11363.
    const __m128i negA7 = _mm_sub_epi16(_mm_add_epi16(Const16(-11363), _mm_and_si128(one135, z1)),
                                        _mm_andnot_si128(z1, one135));
    // K6: 10704 when x2 is zero, else 10703.
    const __m128i negK6 = _mm_add_epi16(Const16(-10703), z2);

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
        out[0][h] = _mm_add_epi32(e0, o0);
        out[7][h] = _mm_sub_epi32(e0, o0);
        out[1][h] = _mm_add_epi32(e1, o1);
        out[6][h] = _mm_sub_epi32(e1, o1);
        out[2][h] = _mm_add_epi32(e2, o2);
        out[5][h] = _mm_sub_epi32(e2, o2);
        out[3][h] = _mm_add_epi32(e3, o3);
        out[4][h] = _mm_sub_epi32(e3, o3);
    }
    for (int i = 0; i < 8; ++i) r[i] = Pack17(out[i][0], out[i][1]);
}

}  // namespace

void InverseDctSse2(int16_t* pBlock) {
    __m128i* const pv = reinterpret_cast<__m128i*>(pBlock);
    __m128i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(pv + i);

    // Zero masks of all rows, 8 bits a row (bit i: x_i is zero).
    const __m128i zero = _mm_setzero_si128();
    uint64_t ulZero = 0;
    for (int i = 0; i < 8; i += 2) {
        const __m128i z = _mm_packs_epi16(_mm_cmpeq_epi16(r[i], zero),
                                          _mm_cmpeq_epi16(r[i + 1], zero));
        ulZero |= uint64_t(uint32_t(_mm_movemask_epi8(z))) << (8 * i);
    }

    // Every row takes the same path: a row of zeros gives zeros and a row
    // with its DC alone gives 2 x0, as in idct.cpp, and a branch per row
    // would cost more than the row.
    for (int i = 0; i < 8; ++i)
        r[i] = TransformRow(r[i], aRowConstants[abRowSetIndex[(ulZero >> (8 * i)) & 0xFF]]);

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
