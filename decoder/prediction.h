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
// Writes the two-sample prediction of the iSize x iSize area at (x, y) of a
// plane of iStride x iRows samples (iSize at most 16) to pbDest, whose rows
// are iDestStride bytes apart. Reads stay inside the plane whatever the
// vector.
void FetchPrediction(const uint8_t* pbPlane, int iStride, int iRows, int y, int x, int iWholeX,
                     int iWholeY, int iHalfX, int iHalfY, int iSize, uint8_t* pbDest,
                     int iDestStride);
