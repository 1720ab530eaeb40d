// The SSE2 and AVX2 twins of the integer inverse DCT (idct.cpp), and the
// choice between them. SSE2 is part of every x86-64 processor, so that
// choice is made when the program is built; AVX2 is not, so the AVX2 twin
// is chosen at start-up where the processor has it. InverseDctFast runs the
// best of them, and the plain transform where the compiler targets no SSE2.
#pragma once

#include <cstdint>

#include "decoder/idct.h"

#if defined(__SSE2__)
#define KAVIRO_IDCT_SSE2 1
// Same results as InverseDct for every input, in place, any alignment.
void InverseDctSse2(int16_t* pBlock);
// The same with the block's mask of nonzero values (bit k: value k is not
// 0), which the block layer has at hand: rows below the last nonzero one
// are skipped, and the second pass is cheaper when only the first one, two
// or four rows are nonzero.
void InverseDctSse2(int16_t* pBlock, uint64_t ulNonZero);
// The second pass alone over all eight columns, for tests: the same as
// InverseDctColumnPass on each column.
void InverseDctSse2ColumnPass(int16_t* pBlock);
#endif

#if defined(KAVIRO_IDCT_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The AVX2 twin (idct_avx2.cpp), compiled for AVX2 function by function and
// run only where the processor has it: fInverseDctAvx2 says so, set once
// before main. Same interface and results as the SSE2 version.
#define KAVIRO_IDCT_AVX2 1
void InverseDctAvx2(int16_t* pBlock, uint64_t ulNonZero);
void InverseDctAvx2ColumnPass(int16_t* pBlock);
bool CpuHasAvx2();
extern const bool fInverseDctAvx2;
#endif

inline void InverseDctFast(int16_t* pBlock, uint64_t ulNonZero) {
#if defined(KAVIRO_IDCT_AVX2)
    if (fInverseDctAvx2)
        InverseDctAvx2(pBlock, ulNonZero);
    else
        InverseDctSse2(pBlock, ulNonZero);
#elif defined(KAVIRO_IDCT_SSE2)
    InverseDctSse2(pBlock, ulNonZero);
#else
    (void)ulNonZero;
    InverseDct(pBlock);
#endif
}

inline void InverseDctFast(int16_t* pBlock) {
#if defined(KAVIRO_IDCT_SSE2)
    InverseDctSse2(pBlock);
#else
    InverseDct(pBlock);
#endif
}
