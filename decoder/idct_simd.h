// The constants of the SIMD inverse DCTs (idct_sse2.cpp, idct_avx2.cpp):
// the tables of the first pass and the per-column constants of the second,
// which follow the zero pattern of each row or column as idct.cpp explains.
// For those two files only.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

namespace idct_simd {

// The odd constants by zero pattern of x1, x3, x5, x7 (bit 0 x1 ... bit 3
// x7), as in idct.cpp: A1 B1 C1 C3 B5 C5 C7 A7.
inline constexpr int16_t aasOdd[16][8] = {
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
inline constexpr std::array<RowConstants, 32> aRowConstants = BuildRowConstants();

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
inline constexpr std::array<uint8_t, 256> abRowSetIndex = BuildRowSetIndex();

alignas(16) inline constexpr int16_t asEvenA[8] = {8192, 10704, 8192, 4434, 8192, -4434, 8192, -10704};

inline __m128i Const16(int16_t s) { return _mm_set1_epi16(s); }
inline __m128i Pair(int16_t a, int16_t b) {
    return _mm_set1_epi32(int32_t(uint16_t(a)) | int32_t(uint32_t(uint16_t(b)) << 16));
}

// The constants of the second pass, one lane per column, from the column
// inputs r[0] ... r[7].
struct ColumnConstants {
    __m128i A1, B1, C1, negC3, B5, C5, negA7, negK6;
};

inline ColumnConstants ColumnConstantsOf(const __m128i* r) {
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

    return {A1, B1, C1, negC3, B5, C5, negA7, negK6};
}

}  // namespace idct_simd
