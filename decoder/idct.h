// Integer 8x8 inverse DCT, bit-exact, with constants that depend on which
// inputs of a row or column are zero.
#pragma once

#include <cstdint>

void InverseDct(int16_t* pBlock);
void BuildSparseIdctTable();

// The two passes of InverseDct, for tests and for checking faster versions:
// the row pass transforms the 8 values at pRow; the column pass the 8 values
// at pColumn[0], pColumn[8], ..., pColumn[56].
void InverseDctRowPass(int16_t* pRow);
void InverseDctColumnPass(int16_t* pColumn);
