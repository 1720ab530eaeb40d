// Motion-compensated prediction into the picture being decoded.
#pragma once

#include <cstdint>

struct VideoStream;

void PutIntraBlock(VideoStream* pStream, int iBlock);
void PredictForward(VideoStream* pStream, int iBlock, int iRight, int iDown, int fNoResidual);
void PredictBackward(VideoStream* pStream, int iBlock, int iRight, int iDown, int fNoResidual);
void PredictBidirectional(VideoStream* pStream, int iBlock, int iRightFwd, int iDownFwd,
                          int iRightBwd, int iDownBwd, int fNoResidual);
void SkipMacroblocksB(VideoStream* pStream);

// The prediction of a whole non-intra macroblock, in one pass per plane:
// luminance as one 16 x 16 area (its four blocks share the vector),
// chrominance as two 8 x 8 areas unless fLuminanceOnly. These are the
// samples PredictForward, PredictBackward and PredictBidirectional write for
// the macroblock's blocks without a residual; AddResidual then turns a coded
// block's prediction into clamp(prediction + residual), as they do with one.
// The macroblock layer decodes this way, in fewer and wider passes.
enum MacroblockPrediction { PREDICT_FORWARD, PREDICT_BACKWARD, PREDICT_BIDIRECTIONAL };
void PredictMacroblock(VideoStream* pStream, MacroblockPrediction prediction, int iRightFwd,
                       int iDownFwd, int iRightBwd, int iDownBwd, bool fLuminanceOnly);
// Adds asBlock to block iBlock of ppictCurrent, clamped.
void AddResidual(VideoStream* pStream, int iBlock);
// PredictMacroblock and AddResidual of each coded block in one pass per
// plane, which is how the macroblock layer writes predicted macroblocks:
// each sample is written once, as clamp(prediction + residual) where its
// block is coded. aasResidual holds the residuals of blocks 0 to 5; bit
// 32 >> i of iPattern marks block i coded. The luminance blocks are read as
// one 16 x 16 area, so an uncoded luminance block must be all zero when
// another one is coded.
void ReconstructMacroblock(VideoStream* pStream, MacroblockPrediction prediction, int iRightFwd,
                           int iDownFwd, int iRightBwd, int iDownBwd, bool fLuminanceOnly,
                           const int16_t (*aasResidual)[64], int iPattern);
// PutIntraBlock of blocks 0 to 5 (0 to 3 with fLuminanceOnly) from aasBlock.
void PutIntraMacroblock(VideoStream* pStream, const int16_t (*aasBlock)[64], bool fLuminanceOnly);
// Writes the two-sample prediction of the iSize x iSize area at (x, y) of a
// plane of iStride x iRows samples (iSize at most 16) to pbDest, whose rows
// are iDestStride bytes apart. Reads stay inside the plane whatever the
// vector.
void FetchPrediction(const uint8_t* pbPlane, int iStride, int iRows, int y, int x, int iWholeX,
                     int iWholeY, int iHalfX, int iHalfY, int iSize, uint8_t* pbDest,
                     int iDestStride);
