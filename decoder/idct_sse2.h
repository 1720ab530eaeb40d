// The SSE2 twin of the integer inverse DCT (idct.cpp), and the choice
// between the two. SSE2 is part of every x86-64 processor, so the choice is
// made when the program is built: InverseDctFast is the twin where the
// compiler targets SSE2 and the plain transform everywhere else.
#pragma once

#include <cstdint>

#include "decoder/idct.h"

#if defined(__SSE2__)
#define KAVIRO_IDCT_SSE2 1
// Same results as InverseDct for every input, in place, any alignment.
void InverseDctSse2(int16_t* pBlock);
// The second pass alone over all eight columns, for tests: the same as
// InverseDctColumnPass on each column.
void InverseDctSse2ColumnPass(int16_t* pBlock);
#endif

inline void InverseDctFast(int16_t* pBlock) {
#if defined(KAVIRO_IDCT_SSE2)
    InverseDctSse2(pBlock);
#else
    InverseDct(pBlock);
#endif
}
