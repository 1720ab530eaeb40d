// Motion-compensated prediction: writes decoded blocks into ppictCurrent.
//
// Intra blocks are written as they are; predicted blocks take an 8 x 8 area
// of a reference picture displaced by the motion vector and add the residual
// the block layer left in asBlock. Half-pel positions are the truncating
// average of two samples (the right, lower or lower-right neighbour); coded
// bidirectional blocks use whole-pel positions only, while skipped macroblocks
// of B pictures keep the half-pel interpolation. Every written sum is clamped
// to 0..255.
//
// Vectors of a conforming stream keep the area read (with its extra half-pel
// sample) inside the reference plane, and such areas are read in place. Any
// other area is first copied into a small scratch buffer with each sample
// coordinate clamped to the plane (edge extension), so a broken stream can
// never make a read leave the plane; the arithmetic is the same either way.
//
// The loops over the samples are the plain kernels below; the decoder runs
// their SSE2 twins where it can (prediction_kernels.h).
#include "decoder/prediction.h"

#include <algorithm>
#include <cstring>

#include "decoder/prediction_kernels.h"
#include "decoder/video_stream.h"

namespace {

// Rows of the scratch buffer: an area of up to 16 samples plus the half-pel
// neighbour.
constexpr int SCRATCH_STRIDE = 17;

// Clamps a predicted-plus-residual sum through abClamp. The table covers
// -384..639; a residual can reach +-32767, so the index is limited first,
// which clamps those sums the same way.
inline uint8_t ClampSample(int s) { return abClamp[std::clamp(s, -384, 639)]; }

// Where block iBlock of the current macroblock lies: which plane, that
// plane's width (its stride) and height, and the block's top-left sample.
struct BlockArea {
    int iPlane;  // 0 Y, 1 Cb, 2 Cr
    int iStride;
    int iRows;
    int x;
    int y;
};

// Row and column of the macroblock at iMbAddress. The six blocks of a
// macroblock ask in turn, so the division is made once per macroblock.
struct MacroblockPlace {
    int iAddress = -1;
    int iMbWidth = 0;
    int iRow = 0;
    int iCol = 0;
};
MacroblockPlace lastPlace;  // one decoder at a time (video_stream.h)

BlockArea LocateBlock(const VideoStream* pStream, int iBlock) {
    if (pStream->iMbAddress != lastPlace.iAddress || pStream->iMbWidth != lastPlace.iMbWidth) {
        lastPlace.iAddress = pStream->iMbAddress;
        lastPlace.iMbWidth = pStream->iMbWidth;
        lastPlace.iRow = pStream->iMbAddress / pStream->iMbWidth;
        lastPlace.iCol = pStream->iMbAddress % pStream->iMbWidth;
    }
    const int iRow = lastPlace.iRow;
    const int iCol = lastPlace.iCol;
    if (iBlock < 4)
        return {0, 16 * pStream->iMbWidth, 16 * pStream->iMbHeight, 16 * iCol + 8 * (iBlock & 1),
                16 * iRow + 8 * (iBlock >> 1)};
    return {iBlock - 3, 8 * pStream->iMbWidth, 8 * pStream->iMbHeight, 8 * iCol, 8 * iRow};
}

inline uint8_t* PlaneOf(const PictImage* pPict, int iPlane) {
    return iPlane == 0 ? pPict->pbY : iPlane == 1 ? pPict->pbCb : pPict->pbCr;
}

// A vector in half-pel units split into whole samples and half flags.
struct VectorParts {
    int iWholeX;
    int iWholeY;
    int iHalfX;
    int iHalfY;
};

// Luminance: whole = v >> 1, half = v & 1. Chrominance has half the
// resolution: the vector is first halved with truncation toward zero.
VectorParts SplitVector(int iRight, int iDown, bool fChroma) {
    if (fChroma) {
        iRight /= 2;
        iDown /= 2;
    }
    return {iRight >> 1, iDown >> 1, iRight & 1, iDown & 1};
}

// The area of iWidth x iHeight samples at (x, y) of a plane: in place when
// it lies inside the plane, otherwise an edge-extended copy in pbScratch
// (SCRATCH_STRIDE x SCRATCH_STRIDE bytes). Returns its top-left sample and
// sets *piStride to its row distance.
[[gnu::noinline]] const uint8_t* EdgeExtendedArea(const uint8_t* pbPlane, int iStride, int iRows,
                                                 int x, int y, int iWidth, int iHeight,
                                                 uint8_t* pbScratch, int* piStride);

// The test is expanded where it is used; the copy, for broken streams only,
// is not.
inline const uint8_t* SourceArea(const uint8_t* pbPlane, int iStride, int iRows, int x, int y,
                                 int iWidth, int iHeight, uint8_t* pbScratch, int* piStride) {
    if (x >= 0 && y >= 0 && x + iWidth <= iStride && y + iHeight <= iRows) [[likely]] {
        *piStride = iStride;
        return pbPlane + y * iStride + x;
    }
    return EdgeExtendedArea(pbPlane, iStride, iRows, x, y, iWidth, iHeight, pbScratch, piStride);
}

const uint8_t* EdgeExtendedArea(const uint8_t* pbPlane, int iStride, int iRows, int x, int y,
                                int iWidth, int iHeight, uint8_t* pbScratch, int* piStride) {
    for (int r = 0; r < iHeight; ++r) {
        const uint8_t* pbRow = pbPlane + std::clamp(y + r, 0, iRows - 1) * iStride;
        for (int c = 0; c < iWidth; ++c)
            pbScratch[r * SCRATCH_STRIDE + c] = pbRow[std::clamp(x + c, 0, iStride - 1)];
    }
    *piStride = SCRATCH_STRIDE;
    return pbScratch;
}

}  // namespace

namespace {

// The residual of sample (x, y) of an area: one 8 x 8 block, or four of
// them in the order top left, top right, bottom left, bottom right.
inline int ResidualAt(const int16_t* psResidual, int x, int y) {
    return psResidual[64 * (2 * (y >> 3) + (x >> 3)) + 8 * (y & 7) + (x & 7)];
}

}  // namespace

// Writes the iSize x iSize prediction at pbSrc with half flags (iHalfX,
// iHalfY) to pbDest, plus the residual psResidual when it is given.
void PredictAreaPlain(const uint8_t* pbSrc, int iSrcStride, int iHalfX, int iHalfY, int iSize,
                      const int16_t* psResidual, uint8_t* pbDest, int iDestStride) {
    // The second sample: right, lower or lower-right neighbour. The average
    // truncates, and two flags still take only two samples.
    const bool fHalf = iHalfX != 0 || iHalfY != 0;
    const int iOffset = iHalfX + iHalfY * iSrcStride;
    for (int y = 0; y < iSize; ++y) {
        const uint8_t* pbS = pbSrc + y * iSrcStride;
        uint8_t* pbD = pbDest + y * iDestStride;
        for (int x = 0; x < iSize; ++x) {
            const int iPred = fHalf ? (pbS[x] + pbS[x + iOffset]) >> 1 : pbS[x];
            pbD[x] = psResidual ? ClampSample(iPred + ResidualAt(psResidual, x, y))
                                : uint8_t(iPred);
        }
    }
}

// The average of two areas (the two directions of a bidirectional block, or
// of a skipped macroblock), plus the residual when it is given.
void AverageAreasPlain(const uint8_t* pbA, int iStrideA, const uint8_t* pbB, int iStrideB,
                       int iSize, const int16_t* psResidual, uint8_t* pbDest, int iDestStride) {
    for (int y = 0; y < iSize; ++y) {
        const uint8_t* pbARow = pbA + y * iStrideA;
        const uint8_t* pbBRow = pbB + y * iStrideB;
        uint8_t* pbD = pbDest + y * iDestStride;
        for (int x = 0; x < iSize; ++x) {
            const int iPred = (pbARow[x] + pbBRow[x]) >> 1;
            pbD[x] = psResidual ? ClampSample(iPred + ResidualAt(psResidual, x, y))
                                : uint8_t(iPred);
        }
    }
}

void PredictChromaPlain(const uint8_t* pbSrcCb, const uint8_t* pbSrcCr, int iSrcStride,
                        int iHalfX, int iHalfY, const int16_t* psResidualCb,
                        const int16_t* psResidualCr, uint8_t* pbDestCb, uint8_t* pbDestCr,
                        int iDestStride) {
    PredictAreaPlain(pbSrcCb, iSrcStride, iHalfX, iHalfY, 8, psResidualCb, pbDestCb, iDestStride);
    PredictAreaPlain(pbSrcCr, iSrcStride, iHalfX, iHalfY, 8, psResidualCr, pbDestCr, iDestStride);
}

void AverageChromaPlain(const uint8_t* pbCbA, const uint8_t* pbCrA, int iStrideA,
                        const uint8_t* pbCbB, const uint8_t* pbCrB, int iStrideB,
                        const int16_t* psResidualCb, const int16_t* psResidualCr,
                        uint8_t* pbDestCb, uint8_t* pbDestCr, int iDestStride) {
    AverageAreasPlain(pbCbA, iStrideA, pbCbB, iStrideB, 8, psResidualCb, pbDestCb, iDestStride);
    AverageAreasPlain(pbCrA, iStrideA, pbCrB, iStrideB, 8, psResidualCr, pbDestCr, iDestStride);
}

void PutBlockPlain(const int16_t* psBlock, uint8_t* pbDest, int iDestStride) {
    for (int y = 0; y < 8; ++y) {
        const int16_t* psR = psBlock + 8 * y;
        uint8_t* pbD = pbDest + y * iDestStride;
        for (int x = 0; x < 8; ++x) pbD[x] = ClampSample(psR[x]);
    }
}

namespace {

// One-directional prediction of block iBlock from pRef.
void PredictFrom(VideoStream* pStream, const PictImage* pRef, int iBlock, int iRight, int iDown,
                 int fNoResidual) {
    const BlockArea area = LocateBlock(pStream, iBlock);
    const VectorParts v = SplitVector(iRight, iDown, iBlock >= 4);
    uint8_t abScratch[SCRATCH_STRIDE * SCRATCH_STRIDE];
    int iSrcStride;
    const uint8_t* pbSrc =
        SourceArea(PlaneOf(pRef, area.iPlane), area.iStride, area.iRows, area.x + v.iWholeX,
                   area.y + v.iWholeY, 8 + v.iHalfX, 8 + v.iHalfY, abScratch, &iSrcStride);
    uint8_t* pbDest =
        PlaneOf(pStream->ppictCurrent, area.iPlane) + area.y * area.iStride + area.x;
    PredictAreaFast(pbSrc, iSrcStride, v.iHalfX, v.iHalfY, 8,
                    fNoResidual ? nullptr : pStream->asBlock, pbDest, area.iStride);
}

}  // namespace

void PutIntraBlock(VideoStream* pStream, int iBlock) {
    const BlockArea area = LocateBlock(pStream, iBlock);
    uint8_t* pbDest =
        PlaneOf(pStream->ppictCurrent, area.iPlane) + area.y * area.iStride + area.x;
    PutBlockFast(pStream->asBlock, pbDest, area.iStride);
}

void PredictForward(VideoStream* pStream, int iBlock, int iRight, int iDown, int fNoResidual) {
    // B pictures predict forward from the older reference, P pictures from
    // the newest one.
    const PictImage* pRef =
        pStream->iPictType == PICT_B ? pStream->ppictPast : pStream->ppictFuture;
    PredictFrom(pStream, pRef, iBlock, iRight, iDown, fNoResidual);
}

void PredictBackward(VideoStream* pStream, int iBlock, int iRight, int iDown, int fNoResidual) {
    PredictFrom(pStream, pStream->ppictFuture, iBlock, iRight, iDown, fNoResidual);
}

void PredictBidirectional(VideoStream* pStream, int iBlock, int iRightFwd, int iDownFwd,
                          int iRightBwd, int iDownBwd, int fNoResidual) {
    const BlockArea area = LocateBlock(pStream, iBlock);
    const bool fChroma = iBlock >= 4;
    // Whole parts only: the half flags are dropped for coded bidirectional
    // blocks, so each sample is the average of just two reads.
    const VectorParts f = SplitVector(iRightFwd, iDownFwd, fChroma);
    const VectorParts b = SplitVector(iRightBwd, iDownBwd, fChroma);
    uint8_t abScratchF[SCRATCH_STRIDE * SCRATCH_STRIDE];
    uint8_t abScratchB[SCRATCH_STRIDE * SCRATCH_STRIDE];
    int iStrideF, iStrideB;
    const uint8_t* pbF =
        SourceArea(PlaneOf(pStream->ppictPast, area.iPlane), area.iStride, area.iRows,
                   area.x + f.iWholeX, area.y + f.iWholeY, 8, 8, abScratchF, &iStrideF);
    const uint8_t* pbB =
        SourceArea(PlaneOf(pStream->ppictFuture, area.iPlane), area.iStride, area.iRows,
                   area.x + b.iWholeX, area.y + b.iWholeY, 8, 8, abScratchB, &iStrideB);
    uint8_t* pbDest =
        PlaneOf(pStream->ppictCurrent, area.iPlane) + area.y * area.iStride + area.x;
    AverageAreasFast(pbF, iStrideF, pbB, iStrideB, 8, fNoResidual ? nullptr : pStream->asBlock,
                     pbDest, area.iStride);
}

void FetchPrediction(const uint8_t* pbPlane, int iStride, int iRows, int y, int x, int iWholeX,
                     int iWholeY, int iHalfX, int iHalfY, int iSize, uint8_t* pbDest,
                     int iDestStride) {
    iHalfX = iHalfX != 0;
    iHalfY = iHalfY != 0;
    uint8_t abScratch[SCRATCH_STRIDE * SCRATCH_STRIDE];
    int iSrcStride;
    const uint8_t* pbSrc = SourceArea(pbPlane, iStride, iRows, x + iWholeX, y + iWholeY,
                                      iSize + iHalfX, iSize + iHalfY, abScratch, &iSrcStride);
    PredictAreaFast(pbSrc, iSrcStride, iHalfX, iHalfY, iSize, nullptr, pbDest, iDestStride);
}

namespace {

// Plane iPlane of the current macroblock (an iSize x iSize area at (x, y)
// of a plane of iStride x iRows) predicted from pRef with vector v.
struct MacroblockPlane {
    int iPlane;
    int iSize;
    int iStride;
    int iRows;
    int x;
    int y;
};

[[gnu::always_inline]] inline void PredictPlane(const PictImage* pRef, PictImage* pCurrent,
                                                const MacroblockPlane& plane, const VectorParts& v,
                                                const int16_t* psResidual = nullptr) {
    uint8_t abScratch[SCRATCH_STRIDE * SCRATCH_STRIDE];
    int iSrcStride;
    const uint8_t* pbSrc = SourceArea(PlaneOf(pRef, plane.iPlane), plane.iStride, plane.iRows,
                                      plane.x + v.iWholeX, plane.y + v.iWholeY,
                                      plane.iSize + v.iHalfX, plane.iSize + v.iHalfY, abScratch,
                                      &iSrcStride);
    PredictAreaFast(pbSrc, iSrcStride, v.iHalfX, v.iHalfY, plane.iSize, psResidual,
                    PlaneOf(pCurrent, plane.iPlane) + plane.y * plane.iStride + plane.x,
                    plane.iStride);
}

// The average of the two directions at whole-pel positions.
void AveragePlane(const PictImage* pPast, const PictImage* pFuture, PictImage* pCurrent,
                  const MacroblockPlane& plane, const VectorParts& f, const VectorParts& b,
                  const int16_t* psResidual = nullptr) {
    uint8_t abScratchF[SCRATCH_STRIDE * SCRATCH_STRIDE];
    uint8_t abScratchB[SCRATCH_STRIDE * SCRATCH_STRIDE];
    int iStrideF, iStrideB;
    const uint8_t* pbF = SourceArea(PlaneOf(pPast, plane.iPlane), plane.iStride, plane.iRows,
                                    plane.x + f.iWholeX, plane.y + f.iWholeY, plane.iSize,
                                    plane.iSize, abScratchF, &iStrideF);
    const uint8_t* pbB = SourceArea(PlaneOf(pFuture, plane.iPlane), plane.iStride, plane.iRows,
                                    plane.x + b.iWholeX, plane.y + b.iWholeY, plane.iSize,
                                    plane.iSize, abScratchB, &iStrideB);
    AverageAreasFast(pbF, iStrideF, pbB, iStrideB, plane.iSize, psResidual,
                     PlaneOf(pCurrent, plane.iPlane) + plane.y * plane.iStride + plane.x,
                     plane.iStride);
}

// Whether the area of iWidth x iHeight samples at (x, y) lies inside the
// plane of a MacroblockPlane, so it is read in place.
inline bool InsidePlane(const MacroblockPlane& plane, int x, int y, int iWidth, int iHeight) {
    return x >= 0 && y >= 0 && x + iWidth <= plane.iStride && y + iHeight <= plane.iRows;
}

// Both chrominance planes of the current macroblock (chroma describes the Cb
// plane; Cr has the same geometry) predicted from pRef with vector v. The
// two are read in place together; an area that needs edge extension goes
// plane by plane.
[[gnu::always_inline]] inline void PredictChroma(const PictImage* pRef, PictImage* pCurrent,
                                                 const MacroblockPlane& chroma,
                                                 const VectorParts& v,
                                                 const int16_t* psResidualCb,
                                                 const int16_t* psResidualCr) {
    const int x = chroma.x + v.iWholeX, y = chroma.y + v.iWholeY;
    if (!InsidePlane(chroma, x, y, 8 + v.iHalfX, 8 + v.iHalfY)) [[unlikely]] {
        MacroblockPlane plane = chroma;
        PredictPlane(pRef, pCurrent, plane, v, psResidualCb);
        plane.iPlane = 2;
        PredictPlane(pRef, pCurrent, plane, v, psResidualCr);
        return;
    }
    const int iSrc = y * chroma.iStride + x;
    const int iDest = chroma.y * chroma.iStride + chroma.x;
    PredictChromaFast(pRef->pbCb + iSrc, pRef->pbCr + iSrc, chroma.iStride, v.iHalfX, v.iHalfY,
                      psResidualCb, psResidualCr, pCurrent->pbCb + iDest, pCurrent->pbCr + iDest,
                      chroma.iStride);
}

// Both chrominance planes averaged from the two directions, likewise.
void AverageChroma(const PictImage* pPast, const PictImage* pFuture, PictImage* pCurrent,
                   const MacroblockPlane& chroma, const VectorParts& f, const VectorParts& b,
                   const int16_t* psResidualCb, const int16_t* psResidualCr) {
    const int xF = chroma.x + f.iWholeX, yF = chroma.y + f.iWholeY;
    const int xB = chroma.x + b.iWholeX, yB = chroma.y + b.iWholeY;
    if (!InsidePlane(chroma, xF, yF, 8, 8) || !InsidePlane(chroma, xB, yB, 8, 8)) [[unlikely]] {
        MacroblockPlane plane = chroma;
        AveragePlane(pPast, pFuture, pCurrent, plane, f, b, psResidualCb);
        plane.iPlane = 2;
        AveragePlane(pPast, pFuture, pCurrent, plane, f, b, psResidualCr);
        return;
    }
    const int iF = yF * chroma.iStride + xF, iB = yB * chroma.iStride + xB;
    const int iDest = chroma.y * chroma.iStride + chroma.x;
    AverageChromaFast(pPast->pbCb + iF, pPast->pbCr + iF, chroma.iStride, pFuture->pbCb + iB,
                      pFuture->pbCr + iB, chroma.iStride, psResidualCb, psResidualCr,
                      pCurrent->pbCb + iDest, pCurrent->pbCr + iDest, chroma.iStride);
}

// The three planes of the macroblock at iMbAddress.
struct MacroblockPlanes {
    MacroblockPlane a[3];
};

MacroblockPlanes PlanesAt(const VideoStream* pStream, int iAddress) {
    const int iRow = iAddress / pStream->iMbWidth;
    const int iCol = iAddress % pStream->iMbWidth;
    const int iStrideY = 16 * pStream->iMbWidth, iRowsY = 16 * pStream->iMbHeight;
    const int iStrideC = 8 * pStream->iMbWidth, iRowsC = 8 * pStream->iMbHeight;
    return {{{0, 16, iStrideY, iRowsY, 16 * iCol, 16 * iRow},
             {1, 8, iStrideC, iRowsC, 8 * iCol, 8 * iRow},
             {2, 8, iStrideC, iRowsC, 8 * iCol, 8 * iRow}}};
}

MacroblockPlanes PlanesOf(const VideoStream* pStream) {
    return PlanesAt(pStream, pStream->iMbAddress);
}

// The reference and vector of a prediction in one direction: forward takes
// the older reference in B pictures and the newest in P pictures, backward
// the newest.
struct OneWay {
    const PictImage* pRef;
    int iRight, iDown;
};
OneWay OneWayPrediction(const VideoStream* pStream, MacroblockPrediction prediction, int iRightFwd, int iDownFwd,
                        int iRightBwd, int iDownBwd) {
    const bool fForward = prediction == PREDICT_FORWARD;
    return {fForward && pStream->iPictType == PICT_B ? pStream->ppictPast : pStream->ppictFuture,
            fForward ? iRightFwd : iRightBwd, fForward ? iDownFwd : iDownBwd};
}

}  // namespace

void SkipMacroblocksB(VideoStream* pStream) {
    const bool fFwd = pStream->fPrevMotionFwd != 0;
    const bool fBwd = pStream->fPrevMotionBwd != 0;
    // Without a direction the skipped macroblocks have no defined content;
    // they keep what the picture buffer holds.
    if (!fFwd && !fBwd) return;

    // The predictors hold whole-pel values when the picture uses full-pel
    // vectors; predictions want half-pels.
    const int iFwdScale = pStream->fFullPelFwd ? 2 : 1;
    const int iBwdScale = pStream->fFullPelBwd ? 2 : 1;
    const int iRightFwd = pStream->iReconRightFwdPrev * iFwdScale;
    const int iDownFwd = pStream->iReconDownFwdPrev * iFwdScale;
    const int iRightBwd = pStream->iReconRightBwdPrev * iBwdScale;
    const int iDownBwd = pStream->iReconDownBwdPrev * iBwdScale;
    const VectorParts aFwd[2] = {SplitVector(iRightFwd, iDownFwd, false),
                                 SplitVector(iRightFwd, iDownFwd, true)};
    const VectorParts aBwd[2] = {SplitVector(iRightBwd, iDownBwd, false),
                                 SplitVector(iRightBwd, iDownBwd, true)};

    const int iMbWidth = pStream->iMbWidth;
    PictImage* const pCurrent = pStream->ppictCurrent;
    for (int a = pStream->iPastMbAddress + 1; a < pStream->iMbAddress; ++a) {
        if (fFwd != fBwd) {
            // One direction: the prediction written in place, as a coded
            // macroblock's without residual.
            const PictImage* pRef = fFwd ? pStream->ppictPast : pStream->ppictFuture;
            const VectorParts* pv = fFwd ? aFwd : aBwd;
            const MacroblockPlanes planes = PlanesAt(pStream, a);
            PredictPlane(pRef, pCurrent, planes.a[0], pv[0]);
            PredictChroma(pRef, pCurrent, planes.a[1], pv[1], nullptr, nullptr);
            continue;
        }
        const int iRow = a / iMbWidth;
        const int iCol = a % iMbWidth;
        for (int iPlane = 0; iPlane < 3; ++iPlane) {
            const int iSize = iPlane == 0 ? 16 : 8;
            const int iStride = iSize * iMbWidth;
            const int iRows = iSize * pStream->iMbHeight;
            const int x = iSize * iCol;
            const int y = iSize * iRow;
            const VectorParts& f = aFwd[iPlane != 0];
            const VectorParts& b = aBwd[iPlane != 0];
            uint8_t* pbDest = PlaneOf(pCurrent, iPlane) + y * iStride + x;
            uint8_t abF[16 * 16];
            uint8_t abB[16 * 16];
            FetchPrediction(PlaneOf(pStream->ppictPast, iPlane), iStride, iRows, y, x, f.iWholeX,
                            f.iWholeY, f.iHalfX, f.iHalfY, iSize, abF, iSize);
            FetchPrediction(PlaneOf(pStream->ppictFuture, iPlane), iStride, iRows, y, x,
                            b.iWholeX, b.iWholeY, b.iHalfX, b.iHalfY, iSize, abB, iSize);
            AverageAreasFast(abF, iSize, abB, iSize, iSize, nullptr, pbDest, iStride);
        }
    }
}

void PredictMacroblock(VideoStream* pStream, MacroblockPrediction prediction, int iRightFwd,
                       int iDownFwd, int iRightBwd, int iDownBwd, bool fLuminanceOnly) {
    const MacroblockPlanes planes = PlanesOf(pStream);
    const int cPlanes = fLuminanceOnly ? 1 : 3;
    PictImage* pCurrent = pStream->ppictCurrent;
    if (prediction == PREDICT_BIDIRECTIONAL) {
        for (int i = 0; i < cPlanes; ++i)
            AveragePlane(pStream->ppictPast, pStream->ppictFuture, pCurrent, planes.a[i],
                         SplitVector(iRightFwd, iDownFwd, i != 0),
                         SplitVector(iRightBwd, iDownBwd, i != 0));
        return;
    }
    const OneWay way = OneWayPrediction(pStream, prediction, iRightFwd, iDownFwd, iRightBwd, iDownBwd);
    for (int i = 0; i < cPlanes; ++i)
        PredictPlane(way.pRef, pCurrent, planes.a[i], SplitVector(way.iRight, way.iDown, i != 0));
}

void AddResidual(VideoStream* pStream, int iBlock) {
    const BlockArea area = LocateBlock(pStream, iBlock);
    uint8_t* pbBlock =
        PlaneOf(pStream->ppictCurrent, area.iPlane) + area.y * area.iStride + area.x;
    PredictAreaFast(pbBlock, area.iStride, 0, 0, 8, pStream->asBlock, pbBlock, area.iStride);
}

void ReconstructMacroblock(VideoStream* pStream, MacroblockPrediction prediction, int iRightFwd,
                           int iDownFwd, int iRightBwd, int iDownBwd, bool fLuminanceOnly,
                           const int16_t (*aasResidual)[64], int iPattern) {
    const MacroblockPlanes planes = PlanesOf(pStream);
    // The residual of each plane: the four luminance blocks together when
    // any of them is coded (the others are zero), each chrominance block
    // when it is coded.
    const int16_t* apsResidual[3] = {(iPattern & 0x3C) ? aasResidual[0] : nullptr,
                                     (iPattern & 2) ? aasResidual[4] : nullptr,
                                     (iPattern & 1) ? aasResidual[5] : nullptr};
    PictImage* pCurrent = pStream->ppictCurrent;
    if (prediction == PREDICT_BIDIRECTIONAL) {
        AveragePlane(pStream->ppictPast, pStream->ppictFuture, pCurrent, planes.a[0],
                     SplitVector(iRightFwd, iDownFwd, false),
                     SplitVector(iRightBwd, iDownBwd, false), apsResidual[0]);
        if (!fLuminanceOnly)
            AverageChroma(pStream->ppictPast, pStream->ppictFuture, pCurrent, planes.a[1],
                          SplitVector(iRightFwd, iDownFwd, true),
                          SplitVector(iRightBwd, iDownBwd, true), apsResidual[1], apsResidual[2]);
        return;
    }
    const OneWay way = OneWayPrediction(pStream, prediction, iRightFwd, iDownFwd, iRightBwd, iDownBwd);
    PredictPlane(way.pRef, pCurrent, planes.a[0], SplitVector(way.iRight, way.iDown, false), apsResidual[0]);
    if (!fLuminanceOnly)
        PredictChroma(way.pRef, pCurrent, planes.a[1], SplitVector(way.iRight, way.iDown, true),
                      apsResidual[1], apsResidual[2]);
}

void PutIntraMacroblock(VideoStream* pStream, const int16_t (*aasBlock)[64],
                        bool fLuminanceOnly) {
    const MacroblockPlanes planes = PlanesOf(pStream);
    PictImage* pCurrent = pStream->ppictCurrent;
    const MacroblockPlane& luma = planes.a[0];
    uint8_t* const pbY = pCurrent->pbY + luma.y * luma.iStride + luma.x;
    for (int i = 0; i < 4; ++i)
        PutBlockFast(aasBlock[i], pbY + 8 * (i >> 1) * luma.iStride + 8 * (i & 1), luma.iStride);
    if (fLuminanceOnly) return;
    const MacroblockPlane& chroma = planes.a[1];
    const int iOffset = chroma.y * chroma.iStride + chroma.x;
    PutBlockFast(aasBlock[4], pCurrent->pbCb + iOffset, chroma.iStride);
    PutBlockFast(aasBlock[5], pCurrent->pbCr + iOffset, chroma.iStride);
}
