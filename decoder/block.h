// Block layer: coefficients, dequantisation and the spatial values of a block.
#pragma once

#include <cstdint>

class BitCursor;
struct VideoStream;

void DecodeBlock(int iBlock);
void SkipBlock(int iBlock);

// The products of quantiser scale and matrix weight that the table-driven
// block decoder multiplies by, for the current macroblock's kind (intra or
// not) and iQuantScale, by scan position, followed by the natural position
// of each scan position (128 values); null for a scale beyond 5 bits or
// weights too small for the table-driven loop (a product of a value and a
// weight that could lie between 0 and 16), which the plain decoder takes. Valid
// until the scale or the matrices change, so the macroblock layer asks once
// per kind and scale within a run of macroblocks.
const int16_t* ScanWeightsFor(const VideoStream* pStream);

// DecodeBlock with the weights of ScanWeightsFor, into psBlock (64 values)
// instead of asBlock: the same bits read, the same values and DC
// predictors.
void DecodeBlockAt(int iBlock, int16_t* psBlock, const int16_t* psWeight);

// The blocks of one macroblock: DecodeBlockAt of each block i whose bit
// 32 >> i is set in iCoded, in stream order, into aasBlock[i], read with
// the macroblock layer's cursor (bit_reader_local.h), which it leaves after
// the last block. The macroblock layer decodes all blocks of a macroblock
// this way before it writes any of them; taking its cursor as it stands
// spares handing the position over through the process-wide reader twice
// a macroblock.
void DecodeBlocks(BitCursor* pCursor, int iCoded, int16_t (*aasBlock)[64], const int16_t* psWeight);

// The builds of the table-driven decoder: the same code compiled for any
// x86-64 processor, and for those with AVX2 and BMI2 where the processor
// has them (false where not). DecodeBlocks and DecodeBlockAt run
// blockDecoders, the fastest the processor has unless a test chose another.
struct BlockDecoders {
    void (*pfnDecodeBlocks)(BitCursor* pCursor, int iCoded, int16_t (*aasBlock)[64], const int16_t* psWeight);
    void (*pfnDecodeBlockAt)(int iBlock, int16_t* psBlock, const int16_t* psWeight);
};
BlockDecoders PortableBlockDecoders();
bool Bmi2BlockDecoders(BlockDecoders* pDecoders);
extern BlockDecoders blockDecoders;

// The plain block decoder: the steps of the block layer one by one, through
// the process-wide reader, into psBlock. The table-driven decoder of
// DecodeBlock, DecodeBlockAt and DecodeBlocks is its twin and must give the
// same results; D-picture blocks take this one.
void DecodeBlockPlain(int iBlock, int16_t* psBlock);

// Dequantisation of one coefficient with its mismatch control; iScaledWeight
// is the quantiser scale times the matrix weight. Used by DecodeBlock, and
// open to tests because the transform hides single coefficient values.
int DequantIntra(int iLevel, int iScaledWeight);
int DequantNonIntra(int iLevel, int iScaledWeight);
