// Block layer: the coefficients of one 8x8 block, their dequantisation and
// the block's spatial values.
//
// The macroblock layer (macroblock.cpp) calls DecodeBlock for every coded
// block; it leaves the block's 64 spatial values in asBlock of the current
// stream, which prediction.cpp then writes into the picture (intra) or adds
// to a prediction. Blocks with a single nonzero coefficient, very common in
// predicted pictures, skip the inverse DCT: a DC-only block is one fill, a
// block with one other coefficient scales a precomputed basis block.
// SkipBlock reads the same bits and keeps nothing (chrominance in gray
// output). The loops over a whole block are the plain kernels below; the
// decoder runs their SSE2 twins where it can (block_kernels.h), and the SSE2
// inverse DCT likewise (idct_sse2.h).
#include "decoder/block.h"

#include <cstring>

#include "decoder/bit_reader.h"
#include "decoder/bit_reader_local.h"
#include "decoder/block_kernels.h"
#include "decoder/idct_sse2.h"
#include "decoder/video_stream.h"
#include "decoder/vlc_tables.h"

// Mismatch control: an even nonzero value moves one step toward zero, so
// every stored nonzero coefficient is odd. Written without a branch: about
// half of all values are even, and no predictor guesses which.
static inline int OddTowardZero(int x, int iLevel) {
    const int fEvenNonZero = ((x & 1) ^ 1) & int(x != 0);
    return x + fEvenNonZero * ((iLevel < 0) - (iLevel > 0));
}

// Intra AC: (s x level x W) >> 3, an arithmetic shift (toward minus infinity).
int DequantIntra(int iLevel, int iScaledWeight) {
    return OddTowardZero((iLevel * iScaledWeight) >> 3, iLevel);
}

// Non-intra: ((2 level +- 1) x W x s) >> 4, the sign term following the level.
int DequantNonIntra(int iLevel, int iScaledWeight) {
    const int iTwice = iLevel < 0 ? 2 * iLevel - 1 : 2 * iLevel + 1;
    return OddTowardZero((iTwice * iScaledWeight) >> 4, iLevel);
}

namespace {

// dct_dc_size_luminance / dct_dc_size_chrominance and dct_dc_differential,
// read from one 16-bit look-ahead: the size code (up to 8 bits) and the
// differential (up to 8 bits) follow each other. Returns the differential.
inline int DecodeDcDifferential(int iBlock) {
    const uint32_t v = ShowBits(16);
    const VlcEntry& e = iBlock < 4 ? aDcSizeLumTable[v >> 9] : aDcSizeChromTable[v >> 8];
    const int iSize = e.iValue;
    const int iLength = e.iLength;
    // ShowBits made the refill test; nothing has moved since.
    if (iSize <= 0) {
        // Size 0: no differential. The invalid pattern (all ones) has length
        // 0 and is read as size 0 without consuming anything.
        AdvanceBits(iLength);
        return 0;
    }
    const int b = int((v & (0xFFFFu >> iLength)) >> (16 - iLength - iSize));
    AdvanceBits(iLength + iSize);
    // A leading 1 bit means a positive differential; otherwise the value
    // counts up from -(2^size - 1).
    return (b >> (iSize - 1)) != 0 ? b : b + 1 - (1 << iSize);
}

// The end_of_block code, which DecodeRunLevel reports with the run RUN_EOB
// and does not consume. An escape code may carry the run 62 as well; that is
// a coefficient (its bits already consumed), not the end of the block.
inline bool IsEndOfBlock(const RunLevel& rl) { return rl.iRun == RUN_EOB && rl.iBits == 0; }

// The next dct_coeff_next of a block into *pRl. False at end_of_block (its
// two bits consumed) and when the reader has run past the end of the data,
// where zero bits would otherwise decode as invalid codes for ever; that test
// costs nothing while data is buffered, since it needs a refill first.
inline bool NextCoefficient(RunLevel* pRl) {
    if (iWordsLeft < REFILL_THRESHOLD) {
        RefillBuffer();
        if (ReaderPastEnd()) return false;
    }
    *pRl = DecodeRunLevel(0);
    if (IsEndOfBlock(*pRl)) {
        FlushBits(2);
        return false;
    }
    return true;
}

// Nonzero coefficients stored so far: their count and the natural index of
// the last one.
struct NonZeroCount {
    int iNonZero = 0;
    int iNzPos = 0;
};

// Stores one dequantised coefficient (low 16 bits) and counts it.
inline void StoreCoefficient(int16_t* psBlock, int n, int x, NonZeroCount* pCount) {
    psBlock[n] = int16_t(x);
    if (x != 0) {
        ++pCount->iNonZero;
        pCount->iNzPos = n;
    }
}

// The coefficients after the first one, up to end_of_block. The scan
// position saturates at 63, so excess coefficients overwrite the last one.
// This is the decoder's innermost loop: while enough words are buffered the
// reader's position stays in locals (bit_reader_local.h) and each code is one
// look-up on a 32-bit look-ahead; near the end of the buffer each code goes
// through NextCoefficient and the process-wide reader instead.
template <int (*Dequant)(int, int)>
inline void DecodeCoefficients(int16_t* psBlock, const uint8_t* pbMatrix, int iQuant,
                               int iScanPos, NonZeroCount* pCount) {
    LocalBitReader bits;
    bits.Take();
    int iNonZero = pCount->iNonZero;
    int iNzPos = pCount->iNzPos;
    for (;;) {
        RunLevel rl;
        if (bits.Ready()) [[likely]] {
            rl = LookUpRunLevel(bits.Peek32(), ausCoeffNext);
            if (IsEndOfBlock(rl)) {
                bits.Advance(2);  // end_of_block
                break;
            }
            bits.Advance(rl.iBits);
        } else {
            bits.Give();
            const bool fMore = NextCoefficient(&rl);
            bits.Take();
            if (!fMore) break;
        }
        iScanPos += rl.iRun + 1;
        if (iScanPos > 63) iScanPos = 63;
        const int n = aiZigzag[iScanPos];
        const int x = Dequant(rl.iLevel, iQuant * pbMatrix[n]);
        psBlock[n] = int16_t(x);
        if (x != 0) {
            ++iNonZero;
            iNzPos = n;
        }
    }
    bits.Give();
    pCount->iNonZero = iNonZero;
    pCount->iNzPos = iNzPos;
}

// Turns the dequantised coefficients into spatial values.
inline void SpatialValues(int16_t* psBlock, const NonZeroCount& count) {
    if (count.iNonZero == 0) return;  // all zero already, as the transform would leave it
    if (count.iNonZero == 1) {
        if (count.iNzPos == 0) {
            // DC only: the transform gives (v + 4) >> 3 everywhere.
            FillBlockFast(psBlock, int16_t((psBlock[0] + 4) >> 3));
        } else {
            // One coefficient c: its basis block is the transform of 2048.
            ScaleBasisFast(psBlock, psBlock[count.iNzPos], aasSparseIdct[count.iNzPos]);
        }
        return;
    }
    InverseDctFast(psBlock);
}

}  // namespace

void ClearBlockPlain(int16_t* psBlock) { std::memset(psBlock, 0, 64 * sizeof(int16_t)); }

void FillBlockPlain(int16_t* psBlock, int16_t sValue) {
    for (int k = 0; k < 64; ++k) psBlock[k] = sValue;
}

void ScaleBasisPlain(int16_t* psBlock, int c, const int16_t* psBasis) {
    for (int k = 0; k < 64; ++k) psBlock[k] = int16_t((c * psBasis[k]) >> 11);
}

void DecodeBlock(int iBlock) {
    VideoStream* const pStream = pCurrentStream;
    if (iWordsLeft < BLOCK_REFILL_WORDS) RefillBuffer();
    int16_t* const psBlock = pStream->asBlock;
    ClearBlockFast(psBlock);
    NonZeroCount count;
    const int iQuant = pStream->iQuantScale;
    const bool fAcFollows = pStream->iPictType != PICT_D;

    if (pStream->fMbIntra) {
        const int iDiff = DecodeDcDifferential(iBlock);
        // The predictors of blocks 0, 4 and 5 restart at 1024 unless the
        // previous macroblock was intra (and in the same slice).
        int16_t* psPred = iBlock < 4 ? &pStream->sDcPredY
                          : iBlock == 4 ? &pStream->sDcPredCb
                                        : &pStream->sDcPredCr;
        int iPred = *psPred;
        if ((iBlock == 0 || iBlock >= 4) && pStream->iMbAddress - pStream->iPastIntraAddress > 1)
            iPred = 1024;
        const int iDc = iDiff * 8 + iPred;
        *psPred = int16_t(iDc);
        psBlock[0] = int16_t(iDc);
        if (iDc != 0) count.iNonZero = 1;  // iNzPos is 0 already
        if (fAcFollows)
            DecodeCoefficients<DequantIntra>(psBlock, pStream->abIntraMatrix, iQuant, 0, &count);
    } else {
        // The first coefficient of a non-intra block never is end_of_block.
        const RunLevel rl = DecodeRunLevel(1);
        const int iScanPos = rl.iRun;
        const int n = aiZigzag[iScanPos];
        StoreCoefficient(psBlock, n,
                         DequantNonIntra(rl.iLevel, iQuant * pStream->abNonIntraMatrix[n]), &count);
        if (fAcFollows)
            DecodeCoefficients<DequantNonIntra>(psBlock, pStream->abNonIntraMatrix, iQuant,
                                                iScanPos, &count);
    }
    SpatialValues(psBlock, count);
}

void SkipBlock(int iBlock) {
    const VideoStream* const pStream = pCurrentStream;
    if (iWordsLeft < BLOCK_REFILL_WORDS) RefillBuffer();
    if (pStream->fMbIntra) {
        const VlcEntry& e =
            iBlock < 4 ? aDcSizeLumTable[ShowBits(7)] : aDcSizeChromTable[ShowBits(8)];
        FlushBits(e.iLength);
        // Size 0 and the invalid pattern (size -1, length 0) have no differential.
        if (e.iValue > 0) FlushBits(e.iValue);
    } else {
        DecodeRunLevel(1);
    }
    if (pStream->iPictType != PICT_D) {
        RunLevel rl;
        while (NextCoefficient(&rl)) {
        }
    }
}
