// The SSE2 twins of the sample loops of prediction (prediction_kernels.h):
// a row of 8 or 16 samples at a time, with the results of the plain loops in
// prediction.cpp.
//
// The truncating average (a + b) >> 1 is pavgb, which rounds up, less 1
// where a + b is odd (where a XOR b has its low bit set). A prediction plus a
// residual is added with signed saturation and packed with unsigned
// saturation: saturating at -32768 or 32767 keeps every sum on the side of
// 0..255 it was on, and the pack clamps it as the clamp table does.
#include "decoder/prediction_kernels.h"

#if defined(KAVIRO_PREDICTION_SSE2)

#include <emmintrin.h>

// Each loop over the rows of an area is written out row by row: the rows'
// offsets into the residual become constants, and the loop's own count and
// branch go.
#define KAVIRO_UNROLL _Pragma("GCC unroll 16")

namespace {

inline __m128i Load8(const uint8_t* pb) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb));
}
inline void Store8(uint8_t* pb, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(pb), v); }
inline __m128i Load16(const uint8_t* pb) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb));
}
inline void Store16(uint8_t* pb, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(pb), v); }
inline __m128i LoadResidual(const int16_t* ps) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(ps));
}

inline __m128i AverageDown(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b),
                        _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Eight predicted samples (low half of pred) plus a row of the residual.
inline __m128i AddResidual(__m128i pred, const int16_t* psRow) {
    const __m128i s = _mm_adds_epi16(_mm_unpacklo_epi8(pred, _mm_setzero_si128()),
                                     LoadResidual(psRow));
    return _mm_packus_epi16(s, s);
}

template <bool fHalf, bool fResidual>
void Predict8(const uint8_t* pbSrc, int iSrcStride, int iOffset, const int16_t* psResidual,
              uint8_t* pbDest, int iDestStride) {
    KAVIRO_UNROLL for (int y = 0; y < 8; ++y) {
        const uint8_t* pbS = pbSrc + y * iSrcStride;
        __m128i v = Load8(pbS);
        if (fHalf) v = AverageDown(v, Load8(pbS + iOffset));
        if (fResidual) v = AddResidual(v, psResidual + 8 * y);
        Store8(pbDest + y * iDestStride, v);
    }
}

// Sixteen predicted samples plus a row of two residual blocks side by side.
inline __m128i AddResidual16(__m128i pred, const int16_t* psLeft, const int16_t* psRight) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_adds_epi16(_mm_unpacklo_epi8(pred, zero), LoadResidual(psLeft));
    const __m128i hi = _mm_adds_epi16(_mm_unpackhi_epi8(pred, zero), LoadResidual(psRight));
    return _mm_packus_epi16(lo, hi);
}

// Row y of a 16 x 16 area: its residual comes from blocks 0 and 1 (rows 0
// to 7) or 2 and 3, each 64 values.
inline const int16_t* ResidualRow16(const int16_t* psResidual, int y) {
    return psResidual + 128 * (y >> 3) + 8 * (y & 7);
}

template <bool fHalf, bool fResidual>
void Predict16(const uint8_t* pbSrc, int iSrcStride, int iOffset, const int16_t* psResidual,
               uint8_t* pbDest, int iDestStride) {
    KAVIRO_UNROLL for (int y = 0; y < 16; ++y) {
        const uint8_t* pbS = pbSrc + y * iSrcStride;
        __m128i v = Load16(pbS);
        if (fHalf) v = AverageDown(v, Load16(pbS + iOffset));
        if (fResidual) {
            const int16_t* psRow = ResidualRow16(psResidual, y);
            v = AddResidual16(v, psRow, psRow + 64);
        }
        Store16(pbDest + y * iDestStride, v);
    }
}

}  // namespace

void PredictAreaSse2(const uint8_t* pbSrc, int iSrcStride, int iHalfX, int iHalfY, int iSize,
                     const int16_t* psResidual, uint8_t* pbDest, int iDestStride) {
    const bool fHalf = (iHalfX | iHalfY) != 0;
    const int iOffset = iHalfX + iHalfY * iSrcStride;
    if (iSize == 16) {
        if (psResidual == nullptr) {
            if (fHalf)
                Predict16<true, false>(pbSrc, iSrcStride, iOffset, nullptr, pbDest, iDestStride);
            else
                Predict16<false, false>(pbSrc, iSrcStride, iOffset, nullptr, pbDest, iDestStride);
        } else if (fHalf) {
            Predict16<true, true>(pbSrc, iSrcStride, iOffset, psResidual, pbDest, iDestStride);
        } else {
            Predict16<false, true>(pbSrc, iSrcStride, iOffset, psResidual, pbDest, iDestStride);
        }
        return;
    }
    if (psResidual == nullptr) {
        if (fHalf)
            Predict8<true, false>(pbSrc, iSrcStride, iOffset, nullptr, pbDest, iDestStride);
        else
            Predict8<false, false>(pbSrc, iSrcStride, iOffset, nullptr, pbDest, iDestStride);
    } else if (fHalf) {
        Predict8<true, true>(pbSrc, iSrcStride, iOffset, psResidual, pbDest, iDestStride);
    } else {
        Predict8<false, true>(pbSrc, iSrcStride, iOffset, psResidual, pbDest, iDestStride);
    }
}

void AverageAreasSse2(const uint8_t* pbA, int iStrideA, const uint8_t* pbB, int iStrideB,
                      int iSize, const int16_t* psResidual, uint8_t* pbDest, int iDestStride) {
    if (iSize == 16) {
        KAVIRO_UNROLL for (int y = 0; y < 16; ++y) {
            __m128i v = AverageDown(Load16(pbA + y * iStrideA), Load16(pbB + y * iStrideB));
            if (psResidual != nullptr) {
                const int16_t* psRow = ResidualRow16(psResidual, y);
                v = AddResidual16(v, psRow, psRow + 64);
            }
            Store16(pbDest + y * iDestStride, v);
        }
        return;
    }
    KAVIRO_UNROLL for (int y = 0; y < 8; ++y) {
        __m128i v = AverageDown(Load8(pbA + y * iStrideA), Load8(pbB + y * iStrideB));
        if (psResidual != nullptr) v = AddResidual(v, psResidual + 8 * y);
        Store8(pbDest + y * iDestStride, v);
    }
}

void PutBlockSse2(const int16_t* psBlock, uint8_t* pbDest, int iDestStride) {
    KAVIRO_UNROLL for (int y = 0; y < 8; y += 2) {
        const __m128i v = _mm_packus_epi16(LoadResidual(psBlock + 8 * y),
                                           LoadResidual(psBlock + 8 * y + 8));
        Store8(pbDest + y * iDestStride, v);
        Store8(pbDest + (y + 1) * iDestStride, _mm_srli_si128(v, 8));
    }
}

namespace {

// The chrominance pairs: a row of the Cb area in the low half of a vector
// and the same row of the Cr area in the high half, so each instruction
// serves both. A block without residual adds zeros, which changes nothing.
alignas(16) const int16_t asNoResidual[64] = {};

inline __m128i LoadPair(const uint8_t* pbCb, const uint8_t* pbCr) {
    return _mm_unpacklo_epi64(Load8(pbCb), Load8(pbCr));
}
inline void StorePair(uint8_t* pbCb, uint8_t* pbCr, __m128i v) {
    Store8(pbCb, v);
    Store8(pbCr, _mm_unpackhi_epi64(v, v));
}

template <bool fHalf, bool fResidual>
void PredictPair(const uint8_t* pbSrcCb, const uint8_t* pbSrcCr, int iSrcStride, int iOffset,
                 const int16_t* psResidualCb, const int16_t* psResidualCr, uint8_t* pbDestCb,
                 uint8_t* pbDestCr, int iDestStride) {
    KAVIRO_UNROLL for (int y = 0; y < 8; ++y) {
        const int iSrc = y * iSrcStride;
        __m128i v = LoadPair(pbSrcCb + iSrc, pbSrcCr + iSrc);
        if (fHalf) v = AverageDown(v, LoadPair(pbSrcCb + iSrc + iOffset, pbSrcCr + iSrc + iOffset));
        if (fResidual) v = AddResidual16(v, psResidualCb + 8 * y, psResidualCr + 8 * y);
        StorePair(pbDestCb + y * iDestStride, pbDestCr + y * iDestStride, v);
    }
}

}  // namespace

void PredictChromaSse2(const uint8_t* pbSrcCb, const uint8_t* pbSrcCr, int iSrcStride,
                       int iHalfX, int iHalfY, const int16_t* psResidualCb,
                       const int16_t* psResidualCr, uint8_t* pbDestCb, uint8_t* pbDestCr,
                       int iDestStride) {
    const bool fHalf = (iHalfX | iHalfY) != 0;
    const int iOffset = iHalfX + iHalfY * iSrcStride;
    if (psResidualCb == nullptr && psResidualCr == nullptr) {
        if (fHalf)
            PredictPair<true, false>(pbSrcCb, pbSrcCr, iSrcStride, iOffset, nullptr, nullptr,
                                     pbDestCb, pbDestCr, iDestStride);
        else
            PredictPair<false, false>(pbSrcCb, pbSrcCr, iSrcStride, iOffset, nullptr, nullptr,
                                      pbDestCb, pbDestCr, iDestStride);
        return;
    }
    if (psResidualCb == nullptr) psResidualCb = asNoResidual;
    if (psResidualCr == nullptr) psResidualCr = asNoResidual;
    if (fHalf)
        PredictPair<true, true>(pbSrcCb, pbSrcCr, iSrcStride, iOffset, psResidualCb,
                                psResidualCr, pbDestCb, pbDestCr, iDestStride);
    else
        PredictPair<false, true>(pbSrcCb, pbSrcCr, iSrcStride, iOffset, psResidualCb,
                                 psResidualCr, pbDestCb, pbDestCr, iDestStride);
}

void AverageChromaSse2(const uint8_t* pbCbA, const uint8_t* pbCrA, int iStrideA,
                       const uint8_t* pbCbB, const uint8_t* pbCrB, int iStrideB,
                       const int16_t* psResidualCb, const int16_t* psResidualCr,
                       uint8_t* pbDestCb, uint8_t* pbDestCr, int iDestStride) {
    const bool fResidual = psResidualCb != nullptr || psResidualCr != nullptr;
    if (psResidualCb == nullptr) psResidualCb = asNoResidual;
    if (psResidualCr == nullptr) psResidualCr = asNoResidual;
    KAVIRO_UNROLL for (int y = 0; y < 8; ++y) {
        const int iA = y * iStrideA, iB = y * iStrideB;
        __m128i v = AverageDown(LoadPair(pbCbA + iA, pbCrA + iA), LoadPair(pbCbB + iB, pbCrB + iB));
        if (fResidual) v = AddResidual16(v, psResidualCb + 8 * y, psResidualCr + 8 * y);
        StorePair(pbDestCb + y * iDestStride, pbDestCr + y * iDestStride, v);
    }
}

#endif  // KAVIRO_PREDICTION_SSE2
