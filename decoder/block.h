// Block layer: coefficients, dequantisation and the spatial values of a block.
#pragma once

void DecodeBlock(int iBlock);
void SkipBlock(int iBlock);

// Dequantisation of one coefficient with its mismatch control; iScaledWeight
// is the quantiser scale times the matrix weight. Used by DecodeBlock, and
// open to tests because the transform hides single coefficient values.
int DequantIntra(int iLevel, int iScaledWeight);
int DequantNonIntra(int iLevel, int iScaledWeight);
