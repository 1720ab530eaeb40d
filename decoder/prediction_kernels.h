// The sample loops of motion-compensated prediction (prediction.cpp): the
// plain versions, which prediction.cpp defines and which say exactly what is
// computed, their SSE2 twins (prediction_sse2.cpp), and the choice between
// them. SSE2 is part of every x86-64 processor, so the choice is made when
// the program is built: the ...Fast names are the twins where the compiler
// targets SSE2 and the plain loops everywhere else.
//
// Every average here truncates, (a + b) >> 1, and every sum of a prediction
// and a residual is clamped to 0..255.
#pragma once

#include <cstdint>

// The iSize x iSize prediction (iSize 8 or 16) read at pbSrc, rows iSrcStride
// apart, with the half flags iHalfX and iHalfY (0 or 1): with a flag set,
// each sample is averaged with its right, lower or (both set) lower-right
// neighbour. With psResidual the residual is added and the sum clamped: one
// 8 x 8 block for an 8 x 8 area, four consecutive ones (top left, top right,
// bottom left, bottom right) for a 16 x 16 area. Written to pbDest, rows
// iDestStride apart.
void PredictAreaPlain(const uint8_t* pbSrc, int iSrcStride, int iHalfX, int iHalfY, int iSize,
                      const int16_t* psResidual, uint8_t* pbDest, int iDestStride);
// The average of two iSize x iSize areas, plus the residual when given (as
// for PredictAreaPlain).
void AverageAreasPlain(const uint8_t* pbA, int iStrideA, const uint8_t* pbB, int iStrideB,
                       int iSize, const int16_t* psResidual, uint8_t* pbDest, int iDestStride);
// An 8 x 8 block of samples, clamped, into pbDest.
void PutBlockPlain(const int16_t* psBlock, uint8_t* pbDest, int iDestStride);
// The two 8 x 8 chrominance areas of a macroblock together: they share the
// vector, so the half flags and the row distances, and lie at the same place
// of their planes. PredictAreaPlain of the Cb area and of the Cr area; either
// residual may be null.
void PredictChromaPlain(const uint8_t* pbSrcCb, const uint8_t* pbSrcCr, int iSrcStride,
                        int iHalfX, int iHalfY, const int16_t* psResidualCb,
                        const int16_t* psResidualCr, uint8_t* pbDestCb, uint8_t* pbDestCr,
                        int iDestStride);
// AverageAreasPlain of both chrominance areas, likewise.
void AverageChromaPlain(const uint8_t* pbCbA, const uint8_t* pbCrA, int iStrideA,
                        const uint8_t* pbCbB, const uint8_t* pbCrB, int iStrideB,
                        const int16_t* psResidualCb, const int16_t* psResidualCr,
                        uint8_t* pbDestCb, uint8_t* pbDestCr, int iDestStride);

#if defined(__SSE2__)
#define KAVIRO_PREDICTION_SSE2 1
void PredictAreaSse2(const uint8_t* pbSrc, int iSrcStride, int iHalfX, int iHalfY, int iSize,
                     const int16_t* psResidual, uint8_t* pbDest, int iDestStride);
void AverageAreasSse2(const uint8_t* pbA, int iStrideA, const uint8_t* pbB, int iStrideB,
                      int iSize, const int16_t* psResidual, uint8_t* pbDest, int iDestStride);
void PutBlockSse2(const int16_t* psBlock, uint8_t* pbDest, int iDestStride);
void PredictChromaSse2(const uint8_t* pbSrcCb, const uint8_t* pbSrcCr, int iSrcStride,
                       int iHalfX, int iHalfY, const int16_t* psResidualCb,
                       const int16_t* psResidualCr, uint8_t* pbDestCb, uint8_t* pbDestCr,
                       int iDestStride);
void AverageChromaSse2(const uint8_t* pbCbA, const uint8_t* pbCrA, int iStrideA,
                       const uint8_t* pbCbB, const uint8_t* pbCrB, int iStrideB,
                       const int16_t* psResidualCb, const int16_t* psResidualCr,
                       uint8_t* pbDestCb, uint8_t* pbDestCr, int iDestStride);
#endif

inline void PredictAreaFast(const uint8_t* pbSrc, int iSrcStride, int iHalfX, int iHalfY,
                            int iSize, const int16_t* psResidual, uint8_t* pbDest,
                            int iDestStride) {
#if defined(KAVIRO_PREDICTION_SSE2)
    PredictAreaSse2(pbSrc, iSrcStride, iHalfX, iHalfY, iSize, psResidual, pbDest, iDestStride);
#else
    PredictAreaPlain(pbSrc, iSrcStride, iHalfX, iHalfY, iSize, psResidual, pbDest, iDestStride);
#endif
}

inline void AverageAreasFast(const uint8_t* pbA, int iStrideA, const uint8_t* pbB, int iStrideB,
                             int iSize, const int16_t* psResidual, uint8_t* pbDest,
                             int iDestStride) {
#if defined(KAVIRO_PREDICTION_SSE2)
    AverageAreasSse2(pbA, iStrideA, pbB, iStrideB, iSize, psResidual, pbDest, iDestStride);
#else
    AverageAreasPlain(pbA, iStrideA, pbB, iStrideB, iSize, psResidual, pbDest, iDestStride);
#endif
}

inline void PutBlockFast(const int16_t* psBlock, uint8_t* pbDest, int iDestStride) {
#if defined(KAVIRO_PREDICTION_SSE2)
    PutBlockSse2(psBlock, pbDest, iDestStride);
#else
    PutBlockPlain(psBlock, pbDest, iDestStride);
#endif
}

inline void PredictChromaFast(const uint8_t* pbSrcCb, const uint8_t* pbSrcCr, int iSrcStride,
                              int iHalfX, int iHalfY, const int16_t* psResidualCb,
                              const int16_t* psResidualCr, uint8_t* pbDestCb, uint8_t* pbDestCr,
                              int iDestStride) {
#if defined(KAVIRO_PREDICTION_SSE2)
    PredictChromaSse2(pbSrcCb, pbSrcCr, iSrcStride, iHalfX, iHalfY, psResidualCb, psResidualCr,
                      pbDestCb, pbDestCr, iDestStride);
#else
    PredictChromaPlain(pbSrcCb, pbSrcCr, iSrcStride, iHalfX, iHalfY, psResidualCb, psResidualCr,
                       pbDestCb, pbDestCr, iDestStride);
#endif
}

inline void AverageChromaFast(const uint8_t* pbCbA, const uint8_t* pbCrA, int iStrideA,
                              const uint8_t* pbCbB, const uint8_t* pbCrB, int iStrideB,
                              const int16_t* psResidualCb, const int16_t* psResidualCr,
                              uint8_t* pbDestCb, uint8_t* pbDestCr, int iDestStride) {
#if defined(KAVIRO_PREDICTION_SSE2)
    AverageChromaSse2(pbCbA, pbCrA, iStrideA, pbCbB, pbCrB, iStrideB, psResidualCb, psResidualCr,
                      pbDestCb, pbDestCr, iDestStride);
#else
    AverageChromaPlain(pbCbA, pbCrA, iStrideA, pbCbB, pbCrB, iStrideB, psResidualCb,
                       psResidualCr, pbDestCb, pbDestCr, iDestStride);
#endif
}
