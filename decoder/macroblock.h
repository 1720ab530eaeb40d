// Macroblock layer: address increment, type, motion vectors, coded block
// pattern, and the blocks of one coded macroblock.
#pragma once

struct VideoStream;

int DecodeMacroblock(VideoStream* pStream);
void ReconMotionFwd(int* piRight, int* piDown);
void ReconMotionBwd(int* piRight, int* piDown);
void SkipMacroblocksP(VideoStream* pStream);
