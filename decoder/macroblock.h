// Macroblock layer: address increment, type, motion vectors, coded block
// pattern, and the blocks of one coded macroblock.
#pragma once

struct VideoStream;

int DecodeMacroblock(VideoStream* pStream);
// DecodeMacroblock repeatedly while *pcDecoded is below cMax, counting each
// one in *pcDecoded. Stops before a macroblock where the slice ends (23 zero
// bits follow), and near the end of the buffered words, where the caller
// goes on one macroblock at a time. 0, or -1 as soon as a macroblock fails.
// The slice loop's way.
int DecodeSliceMacroblocks(VideoStream* pStream, int cMax, int* pcDecoded);
void ReconMotionFwd(int* piRight, int* piDown);
void ReconMotionBwd(int* piRight, int* piDown);
void SkipMacroblocksP(VideoStream* pStream);
// Builds the macroblock layer's compact copies of the address increment,
// motion code, coded block pattern and macroblock type tables. Called by
// InitDecoderTables once those are filled.
void BuildMacroblockCodeTables();
