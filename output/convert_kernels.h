// The colour dither of the frame conversion (convert.cpp): the plain table
// walk, which convert.cpp defines, and its SSE2 and AVX2 twins
// (convert_sse2.cpp). SSE2 is part of every x86-64 processor, so that choice
// is made when the program is built; ConvertPicture takes the AVX2 twin
// where the processor has it, else the SSE2 twin where the compiler targets
// SSE2, when the twin accepts the tables, and the table walk otherwise.
#pragma once

#include <cstdint>

// The 4x4 ordered dither of the W x H planes into W x H palette indices,
// three table look-ups a pixel through apDitherAt.
void DitherColorPlain(const uint8_t* pbY, const uint8_t* pbCb, const uint8_t* pbCr,
                      uint8_t* pbOutput, int H, int W);

#if defined(__SSE2__)
#define KAVIRO_CONVERT_SSE2 1
// The same dither computed sixteen pixels at a time: each pixel's palette
// index follows from its three levels, and each level from comparing the
// sample with its phase's threshold. That gives the table walk's results
// only while the tables hold what BuildDitherTables builds from the levels
// of the colour mode; the twin checks that once (the tables never change
// after they are built) and returns false without writing anything when they
// do not, or when W is not a multiple of 16 or H of 4.
bool DitherColorSse2(const uint8_t* pbY, const uint8_t* pbCb, const uint8_t* pbCr,
                     uint8_t* pbOutput, int H, int W);
#endif

#if defined(KAVIRO_CONVERT_SSE2) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVIRO_CONVERT_AVX2 1
// The same with 32 pixels a step, with the same conditions and results as
// the SSE2 twin; only where the processor has AVX2, which fDitherAvx2 says
// (set once before main).
bool DitherColorAvx2(const uint8_t* pbY, const uint8_t* pbCb, const uint8_t* pbCr,
                     uint8_t* pbOutput, int H, int W);
extern const bool fDitherAvx2;
#endif
