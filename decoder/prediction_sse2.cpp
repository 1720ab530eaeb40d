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
    for (int y = 0; y < 8; ++y) {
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
    for (int y = 0; y < 16; ++y) {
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
        for (int y = 0; y < 16; ++y) {
            __m128i v = AverageDown(Load16(pbA + y * iStrideA), Load16(pbB + y * iStrideB));
            if (psResidual != nullptr) {
                const int16_t* psRow = ResidualRow16(psResidual, y);
                v = AddResidual16(v, psRow, psRow + 64);
            }
            Store16(pbDest + y * iDestStride, v);
        }
        return;
    }
    for (int y = 0; y < 8; ++y) {
        __m128i v = AverageDown(Load8(pbA + y * iStrideA), Load8(pbB + y * iStrideB));
        if (psResidual != nullptr) v = AddResidual(v, psResidual + 8 * y);
        Store8(pbDest + y * iDestStride, v);
    }
}

void PutBlockSse2(const int16_t* psBlock, uint8_t* pbDest, int iDestStride) {
    for (int y = 0; y < 8; y += 2) {
        const __m128i v = _mm_packus_epi16(LoadResidual(psBlock + 8 * y),
                                           LoadResidual(psBlock + 8 * y + 8));
        Store8(pbDest + y * iDestStride, v);
        Store8(pbDest + (y + 1) * iDestStride, _mm_srli_si128(v, 8));
    }
}

#endif  // KAVIRO_PREDICTION_SSE2
