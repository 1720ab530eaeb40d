// Rows of the stretching block transfer (gpi.cpp) for a picture drawn at
// twice its width: each source pel of an 8-bit bitmap gives two equal pels
// of its colour in a window's 32-bit pels, and a row pair that takes the
// same source row is written in one pass. The plain version is the
// reference; the AVX2 and AVX-512 twins give the same pels faster.
#pragma once

#include <cstdint>

namespace platform {

// One drawn row of cx pels from the (cx + 1) / 2 source pels at pbSource:
// aullPairs[i] is colour i twice (a pair of pels, low word first), for all
// 256 indices. The pels go to pulRow and, unless it is null, to pulRowToo.
using StretchRowFunction = void (*)(const uint8_t* pbSource, int32_t cx, const uint64_t* aullPairs,
                                    uint32_t* pulRow, uint32_t* pulRowToo);

void StretchRowTwiceWidePlain(const uint8_t* pbSource, int32_t cx, const uint64_t* aullPairs, uint32_t* pulRow,
                              uint32_t* pulRowToo);

// The twins: null where the processor lacks the instructions (or the
// compiler cannot build them).
StretchRowFunction StretchRowTwiceWideAvx2();
StretchRowFunction StretchRowTwiceWideAvx512();

// The widest version the processor has.
StretchRowFunction WidestStretchRowTwiceWide();

}  // namespace platform
