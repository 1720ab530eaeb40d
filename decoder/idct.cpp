// Integer 8x8 inverse DCT: the last step of the block layer (block.cpp), which
// turns the dequantised coefficients of a block into the residual or intra
// samples that prediction.cpp writes into the picture.
//
// A separable transform: an 8-point one-dimensional transform over the rows,
// then over the columns. The 8-point transform is the Loeffler-Ligtenberg-
// Moschytz factorisation with constants of 13 fractional bits, in the form of
// the integer inverse DCTs of the JPEG family. Those evaluate sums of factors
// in different groupings depending on which inputs are zero, which rounds the
// effective constant of an input differently; the tables below hold the
// constants for each pattern of zero inputs, so this version gives the same
// bits. It is the plain reference: faster versions must match it exactly.
#include "decoder/idct.h"

#include <cstring>

#include "decoder/vlc_tables.h"

namespace {

// Constants of the odd inputs x1, x3, x5, x7 in the four odd sums, by which
// of them are nonzero (bit 0 x1, bit 1 x3, bit 2 x5, bit 3 x7). A constant
// of a zero input is never used and is 0 here.
struct OddConstants {
    int32_t iA1, iB1, iC1;  // x1 in O0, O2, O3
    int32_t iC3;            // x3 in O1
    int32_t iB5, iC5;       // x5 in O0, O2
    int32_t iC7, iA7;       // x7 in O0, O3
};

constexpr OddConstants aOddConstants[16] = {
    //  A1     B1    C1    C3    B5    C5    C7    A7
    {    0,    0,    0,    0,    0,    0,    0,     0},  // none
    {11363, 6437, 2261,    0,    0,    0,    0,     0},  // x1
    {    0,    0,    0, 2261,    0,    0,    0,     0},  // x3
    {11363, 6437, 2260, 2260,    0,    0,    0,     0},  // x1 x3
    {    0,    0,    0,    0, 6437, 2261,    0,     0},  // x5
    {11364, 6437, 2260,    0, 6437, 2260,    0,     0},  // x1 x5
    {    0,    0,    0, 2260, 6436, 2260,    0,     0},  // x3 x5
    {11362, 6436, 2260, 2261, 6436, 2260,    0,     0},  // x1 x3 x5
    {    0,    0,    0,    0,    0,    0, 2261, 11363},  // x7
    {11364, 6436, 2261,    0,    0,    0, 2261, 11362},  // x1 x7
    {    0,    0,    0, 2260,    0,    0, 2260, 11364},  // x3 x7
    {11362, 6436, 2260, 2261,    0,    0, 2260, 11363},  // x1 x3 x7
    {    0,    0,    0,    0, 6436, 2259, 2260, 11364},  // x5 x7
    {11362, 6436, 2260,    0, 6436, 2260, 2260, 11363},  // x1 x5 x7
    {    0,    0,    0, 2261, 6436, 2260, 2260, 11363},  // x3 x5 x7
    {11362, 6436, 2260, 2261, 6436, 2260, 2260, 11363},  // all four
};

// The 8-point transform of x[0], x[s], ..., x[7s] in place; every output is
// (y + 2^(iShift-1)) >> iShift of the 13-fractional-bit sum y, low 16 bits.
inline void Transform8(int16_t* p, int s, int iShift) {
    const int32_t x0 = p[0], x1 = p[s], x2 = p[2 * s], x3 = p[3 * s];
    const int32_t x4 = p[4 * s], x5 = p[5 * s], x6 = p[6 * s], x7 = p[7 * s];

    // Even part. x6 weighs 10704 in E1/E2 when x2 is zero, else 10703.
    const int32_t k6 = x2 != 0 ? 10703 : 10704;
    const int32_t iSum04 = 8192 * (x0 + x4);
    const int32_t iDiff04 = 8192 * (x0 - x4);
    const int32_t e0 = iSum04 + 10704 * x2 + 4434 * x6;
    const int32_t e3 = iSum04 - 10704 * x2 - 4434 * x6;
    const int32_t e1 = iDiff04 + 4434 * x2 - k6 * x6;
    const int32_t e2 = iDiff04 - 4434 * x2 + k6 * x6;

    // Odd part.
    const OddConstants& k =
        aOddConstants[(x1 != 0) | (x3 != 0) << 1 | (x5 != 0) << 2 | (x7 != 0) << 3];
    const int32_t o0 = k.iA1 * x1 + 9633 * x3 + k.iB5 * x5 + k.iC7 * x7;
    const int32_t o1 = 9633 * x1 - k.iC3 * x3 - 11363 * x5 - 6437 * x7;
    const int32_t o2 = k.iB1 * x1 - 11363 * x3 + k.iC5 * x5 + 9633 * x7;
    const int32_t o3 = k.iC1 * x1 - 6437 * x3 + 9633 * x5 - k.iA7 * x7;

    const int32_t iRound = 1 << (iShift - 1);
    p[0] = int16_t((e0 + o0 + iRound) >> iShift);
    p[7 * s] = int16_t((e0 - o0 + iRound) >> iShift);
    p[1 * s] = int16_t((e1 + o1 + iRound) >> iShift);
    p[6 * s] = int16_t((e1 - o1 + iRound) >> iShift);
    p[2 * s] = int16_t((e2 + o2 + iRound) >> iShift);
    p[5 * s] = int16_t((e2 - o2 + iRound) >> iShift);
    p[3 * s] = int16_t((e3 + o3 + iRound) >> iShift);
    p[4 * s] = int16_t((e3 - o3 + iRound) >> iShift);
}

}  // namespace

// Rows keep one fractional bit for the columns: 13 fractional bits of the
// constants minus the 12 shifted out here.
void InverseDctRowPass(int16_t* pRow) {
    if ((pRow[1] | pRow[2] | pRow[3] | pRow[4] | pRow[5] | pRow[6] | pRow[7]) == 0) {
        // (8192 x0 + 2048) >> 12 is 2 x0; a row of zeros stays as it is.
        pRow[0] = int16_t(2 * pRow[0]);
        for (int i = 1; i < 8; ++i) pRow[i] = pRow[0];
        return;
    }
    Transform8(pRow, 1, 12);
}

// Columns drop the 13 fractional bits of the constants, the bit kept by the
// rows and 3 bits of the transform's scale of 1/8.
void InverseDctColumnPass(int16_t* pColumn) {
    Transform8(pColumn, 8, 17);
}

void InverseDct(int16_t* pBlock) {
    for (int r = 0; r < 8; ++r) InverseDctRowPass(pBlock + 8 * r);
    for (int c = 0; c < 8; ++c) InverseDctColumnPass(pBlock + c);
}

void BuildSparseIdctTable() {
    for (int p = 0; p < 64; ++p) {
        int16_t* psBasis = aasSparseIdct[p];
        std::memset(psBasis, 0, 64 * sizeof(int16_t));
        psBasis[p] = 2048;
        InverseDct(psBasis);
    }
}
