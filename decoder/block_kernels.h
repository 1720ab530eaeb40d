// The loops over a whole block of the block layer (block.cpp): the plain
// versions, which block.cpp defines, their SSE2 twins (block_sse2.h), and
// the choice between them, made when the program is built (SSE2 is part of
// every x86-64 processor): the ...Fast names are the twins where the
// compiler targets SSE2 and the plain loops everywhere else.
#pragma once

#include <cstdint>

// Sets the 64 values of the block to 0.
void ClearBlockPlain(int16_t* psBlock);
// Sets the 64 values of the block to sValue.
void FillBlockPlain(int16_t* psBlock, int16_t sValue);
// The block of a single coefficient c: value k is (c x psBasis[k]) >> 11,
// the 32-bit product shifted arithmetically, low 16 bits.
void ScaleBasisPlain(int16_t* psBlock, int c, const int16_t* psBasis);
// Bit k set where value k of the block is not 0.
uint64_t NonZeroMaskPlain(const int16_t* psBlock);

#if defined(__SSE2__)
#define KAVIRO_BLOCK_SSE2 1
#include "decoder/block_sse2.h"
#endif

inline void ClearBlockFast(int16_t* psBlock) {
#if defined(KAVIRO_BLOCK_SSE2)
    ClearBlockSse2(psBlock);
#else
    ClearBlockPlain(psBlock);
#endif
}

inline void FillBlockFast(int16_t* psBlock, int16_t sValue) {
#if defined(KAVIRO_BLOCK_SSE2)
    FillBlockSse2(psBlock, sValue);
#else
    FillBlockPlain(psBlock, sValue);
#endif
}

inline void ScaleBasisFast(int16_t* psBlock, int c, const int16_t* psBasis) {
#if defined(KAVIRO_BLOCK_SSE2)
    ScaleBasisSse2(psBlock, c, psBasis);
#else
    ScaleBasisPlain(psBlock, c, psBasis);
#endif
}

inline uint64_t NonZeroMaskFast(const int16_t* psBlock) {
#if defined(KAVIRO_BLOCK_SSE2)
    return NonZeroMaskSse2(psBlock);
#else
    return NonZeroMaskPlain(psBlock);
#endif
}
