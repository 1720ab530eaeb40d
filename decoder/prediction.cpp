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
#include "decoder/prediction.h"

#include <algorithm>
#include <cstring>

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

BlockArea LocateBlock(const VideoStream* pStream, int iBlock) {
    int iRow = pStream->iMbAddress / pStream->iMbWidth;
    int iCol = pStream->iMbAddress % pStream->iMbWidth;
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
const uint8_t* SourceArea(const uint8_t* pbPlane, int iStride, int iRows, int x, int y,
                          int iWidth, int iHeight, uint8_t* pbScratch, int* piStride) {
    if (x >= 0 && y >= 0 && x + iWidth <= iStride && y + iHeight <= iRows) {
        *piStride = iStride;
        return pbPlane + y * iStride + x;
    }
    for (int r = 0; r < iHeight; ++r) {
        const uint8_t* pbRow = pbPlane + std::clamp(y + r, 0, iRows - 1) * iStride;
        for (int c = 0; c < iWidth; ++c)
            pbScratch[r * SCRATCH_STRIDE + c] = pbRow[std::clamp(x + c, 0, iStride - 1)];
    }
    *piStride = SCRATCH_STRIDE;
    return pbScratch;
}

// Writes the iSize x iSize prediction at pbSrc with half flags (iHalfX,
// iHalfY) to pbDest, plus the 8 x 8 residual psResidual when it is given.
void PredictArea(const uint8_t* pbSrc, int iSrcStride, int iHalfX, int iHalfY, int iSize,
                 const int16_t* psResidual, uint8_t* pbDest, int iDestStride) {
    if (iHalfX == 0 && iHalfY == 0) {
        if (!psResidual) {
            for (int y = 0; y < iSize; ++y)
                std::memcpy(pbDest + y * iDestStride, pbSrc + y * iSrcStride, iSize);
            return;
        }
        for (int y = 0; y < iSize; ++y) {
            const uint8_t* pbS = pbSrc + y * iSrcStride;
            const int16_t* psR = psResidual + 8 * y;
            uint8_t* pbD = pbDest + y * iDestStride;
            for (int x = 0; x < iSize; ++x) pbD[x] = ClampSample(pbS[x] + psR[x]);
        }
        return;
    }
    // The second sample: right, lower or lower-right neighbour. The average
    // truncates, and two flags still take only two samples.
    const int iOffset = iHalfX + iHalfY * iSrcStride;
    for (int y = 0; y < iSize; ++y) {
        const uint8_t* pbS = pbSrc + y * iSrcStride;
        uint8_t* pbD = pbDest + y * iDestStride;
        if (!psResidual) {
            for (int x = 0; x < iSize; ++x) pbD[x] = uint8_t((pbS[x] + pbS[x + iOffset]) >> 1);
        } else {
            const int16_t* psR = psResidual + 8 * y;
            for (int x = 0; x < iSize; ++x)
                pbD[x] = ClampSample(((pbS[x] + pbS[x + iOffset]) >> 1) + psR[x]);
        }
    }
}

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
    PredictArea(pbSrc, iSrcStride, v.iHalfX, v.iHalfY, 8, fNoResidual ? nullptr : pStream->asBlock,
                pbDest, area.iStride);
}

}  // namespace

void PutIntraBlock(VideoStream* pStream, int iBlock) {
    const BlockArea area = LocateBlock(pStream, iBlock);
    uint8_t* pbDest =
        PlaneOf(pStream->ppictCurrent, area.iPlane) + area.y * area.iStride + area.x;
    for (int y = 0; y < 8; ++y) {
        const int16_t* psR = pStream->asBlock + 8 * y;
        uint8_t* pbD = pbDest + y * area.iStride;
        for (int x = 0; x < 8; ++x) pbD[x] = ClampSample(psR[x]);
    }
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
    for (int y = 0; y < 8; ++y) {
        const uint8_t* pbFRow = pbF + y * iStrideF;
        const uint8_t* pbBRow = pbB + y * iStrideB;
        uint8_t* pbD = pbDest + y * area.iStride;
        if (fNoResidual) {
            for (int x = 0; x < 8; ++x) pbD[x] = uint8_t((pbFRow[x] + pbBRow[x]) >> 1);
        } else {
            const int16_t* psR = pStream->asBlock + 8 * y;
            for (int x = 0; x < 8; ++x)
                pbD[x] = ClampSample(((pbFRow[x] + pbBRow[x]) >> 1) + psR[x]);
        }
    }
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
    PredictArea(pbSrc, iSrcStride, iHalfX, iHalfY, iSize, nullptr, pbDest, iDestStride);
}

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
    for (int a = pStream->iPastMbAddress + 1; a < pStream->iMbAddress; ++a) {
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
            uint8_t* pbDest = PlaneOf(pStream->ppictCurrent, iPlane) + y * iStride + x;
            if (fFwd && fBwd) {
                uint8_t abF[16 * 16];
                uint8_t abB[16 * 16];
                FetchPrediction(PlaneOf(pStream->ppictPast, iPlane), iStride, iRows, y, x,
                                f.iWholeX, f.iWholeY, f.iHalfX, f.iHalfY, iSize, abF, iSize);
                FetchPrediction(PlaneOf(pStream->ppictFuture, iPlane), iStride, iRows, y, x,
                                b.iWholeX, b.iWholeY, b.iHalfX, b.iHalfY, iSize, abB, iSize);
                for (int r = 0; r < iSize; ++r)
                    for (int c = 0; c < iSize; ++c)
                        pbDest[r * iStride + c] =
                            uint8_t((abF[r * iSize + c] + abB[r * iSize + c]) >> 1);
            } else if (fFwd) {
                FetchPrediction(PlaneOf(pStream->ppictPast, iPlane), iStride, iRows, y, x,
                                f.iWholeX, f.iWholeY, f.iHalfX, f.iHalfY, iSize, pbDest, iStride);
            } else {
                FetchPrediction(PlaneOf(pStream->ppictFuture, iPlane), iStride, iRows, y, x,
                                b.iWholeX, b.iWholeY, b.iHalfX, b.iHalfY, iSize, pbDest, iStride);
            }
        }
    }
}
