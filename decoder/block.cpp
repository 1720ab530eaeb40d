// Block layer: the coefficients of one 8x8 block, their dequantisation and
// the block's spatial values.
//
// The macroblock layer (macroblock.cpp) has every coded block decoded here;
// the block's 64 spatial values then go to prediction.cpp, which writes them
// into the picture (intra) or adds them to a prediction. Blocks with a single
// nonzero coefficient, very common in predicted pictures, skip the inverse
// DCT: a DC-only block is one fill, a block with one other coefficient scales
// a precomputed basis block. SkipBlock reads the same bits and keeps nothing
// (chrominance in gray output).
//
// Two decoders give the same results. DecodeBlockPlain follows the steps of
// the layer one by one: one code, one table look-up, one multiplication by
// the scale and the weight. DecodeBlockAt is the one the decoder runs: its
// coefficient loop looks up a code, its sign, its run and its level -- already
// in the form the dequantisation multiplies -- with one look-up on 11 bits,
// which gives two codes at once where the bits hold both, and multiplies by
// the product of scale and weight kept per scan position. The
// loops over a whole block are the plain kernels of block_kernels.h, which
// the decoder runs as their SSE2 twins where it can, and the SSE2 or AVX2
// inverse DCT likewise (idct_sse2.h).
#include "decoder/block.h"

#include <cstddef>
#include <cstring>

#include "decoder/bit_reader.h"
#include "decoder/bit_reader_local.h"
#include "decoder/block_kernels.h"
#include "decoder/idct_sse2.h"
#include "decoder/video_stream.h"
#include "decoder/vlc_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void ClearBlockPlain(int16_t* psBlock) { std::memset(psBlock, 0, 64 * sizeof(int16_t)); }

void FillBlockPlain(int16_t* psBlock, int16_t sValue) {
    for (int k = 0; k < 64; ++k) psBlock[k] = sValue;
}

void ScaleBasisPlain(int16_t* psBlock, int c, const int16_t* psBasis) {
    for (int k = 0; k < 64; ++k) psBlock[k] = int16_t((c * psBasis[k]) >> 11);
}

uint64_t NonZeroMaskPlain(const int16_t* psBlock) {
    uint64_t ulMask = 0;
    for (int k = 0; k < 64; ++k)
        if (psBlock[k] != 0) ulMask |= uint64_t(1) << k;
    return ulMask;
}

namespace {

// The predictor of block iBlock's component. Blocks 0, 4 and 5 restart at
// 1024 unless the previous macroblock was intra (and in the same slice).
inline int16_t* DcPredictor(VideoStream* pStream, int iBlock, int* piPred) {
    int16_t* psPred = iBlock < 4 ? &pStream->sDcPredY
                      : iBlock == 4 ? &pStream->sDcPredCb
                                    : &pStream->sDcPredCr;
    *piPred = *psPred;
    if ((iBlock == 0 || iBlock >= 4) && pStream->iMbAddress - pStream->iPastIntraAddress > 1)
        *piPred = 1024;
    return psPred;
}

// The differential of dct_dc_size_luminance / dct_dc_size_chrominance and
// dct_dc_differential from one 16-bit look-ahead v: the size code (up to 8
// bits) and the differential (up to 8 bits) follow each other. Sets *piBits
// to the bits they take.
inline int DcDifferential(uint32_t v, int iBlock, int* piBits) {
    const VlcEntry& e = iBlock < 4 ? aDcSizeLumTable[v >> 9] : aDcSizeChromTable[v >> 8];
    const int iSize = e.iValue;
    const int iLength = e.iLength;
    if (iSize <= 0) {
        // Size 0: no differential. The invalid pattern (all ones) has length
        // 0 and is read as size 0 without consuming anything.
        *piBits = iLength;
        return 0;
    }
    const int b = int((v & (0xFFFFu >> iLength)) >> (16 - iLength - iSize));
    *piBits = iLength + iSize;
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

// Turns the dequantised coefficients into spatial values, by the count of
// nonzero values stored (cNonZero) and the natural position of the last one
// (iNzPos): nothing for none, a fill for the DC alone, a scaled basis block
// for one other coefficient, and the inverse DCT for two or more (which
// leaves a block of zeros as it is).
inline void SpatialValues(int16_t* psBlock, int cNonZero, int iNzPos) {
    if (cNonZero == 1) {
        if (iNzPos == 0) {
            // DC only: the transform gives (v + 4) >> 3 everywhere.
            FillBlockFast(psBlock, int16_t((psBlock[0] + 4) >> 3));
        } else {
            // One coefficient c: its basis block is the transform of 2048.
            ScaleBasisFast(psBlock, psBlock[iNzPos], aasSparseIdct[iNzPos]);
        }
        return;
    }
    const uint64_t ulNonZero = NonZeroMaskFast(psBlock);
    if (ulNonZero != 0) InverseDctFast(psBlock, ulNonZero);
}

}  // namespace

// ---------------------------------------------------------------------------
// The plain decoder.

void DecodeBlockPlain(int iBlock, int16_t* psBlock) {
    VideoStream* const pStream = pCurrentStream;
    if (iWordsLeft < BLOCK_REFILL_WORDS) RefillBuffer();
    ClearBlockPlain(psBlock);
    const int iQuant = pStream->iQuantScale;
    const bool fAcFollows = pStream->iPictType != PICT_D;
    int iScanPos;
    const uint8_t* pbMatrix;
    int (*Dequant)(int, int);
    // Nonzero values stored: their count and the natural position of the last.
    int cNonZero = 0, iNzPos = 0;
    auto Store = [&](int n, int x) {
        psBlock[n] = int16_t(x);
        if (x != 0) {
            ++cNonZero;
            iNzPos = n;
        }
    };

    if (pStream->fMbIntra) {
        int iBits;
        const int iDiff = DcDifferential(ShowBits(16), iBlock, &iBits);
        AdvanceBits(iBits);  // ShowBits made the refill test; nothing has moved since
        int iPred;
        int16_t* const psPred = DcPredictor(pStream, iBlock, &iPred);
        const int iDc = iDiff * 8 + iPred;
        *psPred = int16_t(iDc);
        Store(0, iDc);
        iScanPos = 0;
        pbMatrix = pStream->abIntraMatrix;
        Dequant = DequantIntra;
    } else {
        // The first coefficient of a non-intra block never is end_of_block.
        const RunLevel rl = DecodeRunLevel(1);
        iScanPos = rl.iRun;
        pbMatrix = pStream->abNonIntraMatrix;
        Dequant = DequantNonIntra;
        const int n = aiZigzag[iScanPos];
        Store(n, Dequant(rl.iLevel, iQuant * pbMatrix[n]));
    }
    // The coefficients after the first one, up to end_of_block. The scan
    // position saturates at 63, so excess coefficients overwrite the last one.
    RunLevel rl;
    while (fAcFollows && NextCoefficient(&rl)) {
        iScanPos += rl.iRun + 1;
        if (iScanPos > 63) iScanPos = 63;
        const int n = aiZigzag[iScanPos];
        Store(n, Dequant(rl.iLevel, iQuant * pbMatrix[n]));
    }
    SpatialValues(psBlock, cNonZero, iNzPos);
}

// ---------------------------------------------------------------------------
// The table-driven decoder.

namespace {

// One coefficient code as the first 11 bits of a look-ahead show it. For the
// codes of up to 10 bits plus sign, the code's sign is among those bits, so
// an entry gives:
//   sValue:  the signed level in the form the dequantisation multiplies:
//            the level for intra blocks, 2 level + sign(level) otherwise;
//   bRun1:   run + 1, the step of the scan position;
//   bLength: the bits of the code with its sign.
// end_of_block (which the pair tables below turn into an entry of its own)
// and every other code (escape, the long codes, patterns that begin no
// code) step the scan position past 63, which sends them to the slow
// branch of the loop together with the rare steps that saturate.
struct CoeffCode {
    int16_t sValue;
    uint8_t bRun1;
    uint8_t bLength;
};
constexpr uint8_t RUN1_END = 0xC0;   // end_of_block, 2 bits
constexpr uint8_t RUN1_OTHER = 0x80;  // any code decoded the plain way
// The bits a look-up sees: every code but the escape and the ones of 12 to
// 16 bits, with its sign. 2048 entries of 4 bytes a table: the codes of 10
// bits, common at high rates, then need no second look-up.
constexpr int COEFF_LOOKUP_BITS = 11;

// The long codes (first six bits zero, 10 to 16 bits plus sign) by the
// number of leading zeros (6 to 11) and the five bits after the leading 1,
// which hold the rest of each code and its sign. They are the same for the
// first and the following coefficients.
constexpr int LONG_ZEROS_MIN = 6;
constexpr int LONG_ZEROS_MAX = 11;

// The codes after the first coefficient, two at a time: most codes are
// short, so the same 11 bits often hold a second whole code, and often
// end_of_block after them. An entry gives the first code as a CoeffCode
// does and, when a second one lies wholly within the bits, that one too,
// so one look-up steps over both:
//   sValue1, bRun1, bLength1: the first code (bRun1 RUN1_OTHER as in
//            CoeffCode; then nothing else counts). end_of_block first
//            is no code: bLength1 0 and fEnd;
//   sValue2: the second code's value, 0 without one;
//   sBias1, sBias2: the rounding term of each value (StoreBias);
//   bRuns:   the step of the scan position over the codes taken: bRun1
//            plus the second code's run + 1. Past 63 for the entries the
//            loop takes the careful way: RUN1_OTHER, and end_of_block
//            first, which stores nothing;
//   bLength: the bits of the codes taken, end_of_block included;
//   bFlags:  bLength1, and PAIR_END when end_of_block follows the codes.
struct CoeffPair {
    int8_t sValue1, sValue2, sBias1, sBias2;
    uint8_t bRun1, bRuns, bLength, bFlags;
};
constexpr uint8_t PAIR_END = 0x80;
constexpr uint8_t PAIR_LENGTH1 = 0x1F;

// The term that turns (value x weight) >> 4 into the stored value with its
// mismatch control, for products of 16 and more or below 0: with x the
// product shifted, a positive even x moves to x - 1 and a negative even x
// to x + 1, an odd one stays. ((product - 16) >> 4) | 1 does the first for
// positive values, (product >> 4) | 1 the second for negative ones.
constexpr int StoreBias(int iValue) { return iValue < 0 ? 0 : -16; }

struct CoeffCodeTables {
    CoeffPair aFirstNonIntra[1 << COEFF_LOOKUP_BITS];  // from the first coefficient, non-intra block
    CoeffPair aNextIntra[1 << COEFF_LOOKUP_BITS];
    CoeffPair aNextNonIntra[1 << COEFF_LOOKUP_BITS];
    CoeffCode aLongIntra[6 * 32];
    CoeffCode aLongNonIntra[6 * 32];
};

// The entry of a run/level pair, in the form of the 11-bit entries.
CoeffCode EntryOf(const RunLevel& rl, bool fIntra) {
    return {int16_t(fIntra ? rl.iLevel : 2 * rl.iLevel + (rl.iLevel < 0 ? -1 : 1)),
            uint8_t(rl.iRun + 1), uint8_t(rl.iBits)};
}

void FillLongCodes(CoeffCode* pCodes, bool fIntra) {
    for (int z = LONG_ZEROS_MIN; z <= LONG_ZEROS_MAX; ++z) {
        for (int b = 0; b < 32; ++b) {
            const uint32_t w = (0x80000000u >> z) | (uint32_t(b) << (26 - z));
            const RunLevel rl = LookUpRunLevel(w, ausCoeffNext);
            CoeffCode& c = pCodes[(z - LONG_ZEROS_MIN) * 32 + b];
            // Every valid long code ends within the bits looked at; anything
            // else is decoded the plain way.
            const bool fFits = rl.iBits > 0 && rl.iBits <= z + 6 && rl.iLevel != 0 &&
                               rl.iRun < RUN_ESCAPE;
            c = fFits ? EntryOf(rl, fIntra) : CoeffCode{0, RUN1_OTHER, 0};
        }
    }
}

// The entry of the code that begins the top bits of the iBits-bit pattern
// i, with the codes of pusFirstByte; RUN1_OTHER unless it ends within them.
CoeffCode CodeAt(uint32_t i, int iBits, const uint16_t* pusFirstByte, bool fIntra) {
    const RunLevel rl = LookUpRunLevel(i << (32 - iBits), pusFirstByte);
    if (IsEndOfBlock(rl)) return iBits >= 2 ? CoeffCode{0, RUN1_END, 2} : CoeffCode{0, RUN1_OTHER, 0};
    // Only codes that end within the bits looked at; the escape takes 20
    // or 28 bits.
    if (rl.iBits > 0 && rl.iBits <= iBits && rl.iLevel != 0 && rl.iRun < RUN_ESCAPE) return EntryOf(rl, fIntra);
    return {0, RUN1_OTHER, 0};
}

bool FitsByte(int v) { return v >= -128 && v <= 127; }

// The pairs whose first code is one of pusFirstByte (ausCoeffFirst for the
// first coefficient of a non-intra block); what follows it is of the codes
// after the first.
void FillCoeffPairs(CoeffPair* pPairs, const uint16_t* pusFirstByte, bool fIntra) {
    for (uint32_t i = 0; i < (1u << COEFF_LOOKUP_BITS); ++i) {
        CoeffCode first = CodeAt(i, COEFF_LOOKUP_BITS, pusFirstByte, fIntra);
        // The table's levels are small; one that is not goes the plain way.
        if (!FitsByte(first.sValue)) first = {0, RUN1_OTHER, 0};
        CoeffPair& p = pPairs[i];
        if (first.bRun1 == RUN1_END) {
            p = {0, 0, 0, 0, 1, RUN1_OTHER, first.bLength, PAIR_END};
            continue;
        }
        p = {int8_t(first.sValue), 0, int8_t(StoreBias(first.sValue)), 0, first.bRun1, first.bRun1, first.bLength,
             first.bLength};
        if (first.bRun1 == RUN1_OTHER) continue;
        // What follows the first code within the bits.
        int iLeft = COEFF_LOOKUP_BITS - first.bLength;
        uint32_t rest = i & ((1u << iLeft) - 1);
        CoeffCode second = iLeft > 0 ? CodeAt(rest, iLeft, ausCoeffNext, fIntra) : CoeffCode{0, RUN1_OTHER, 0};
        if (second.bRun1 != RUN1_END && second.bRun1 != RUN1_OTHER && FitsByte(second.sValue)) {
            p.sValue2 = int8_t(second.sValue);
            p.sBias2 = int8_t(StoreBias(second.sValue));
            p.bRuns = uint8_t(first.bRun1 + second.bRun1);
            p.bLength = uint8_t(first.bLength + second.bLength);
            iLeft -= second.bLength;
            rest &= (1u << iLeft) - 1;
            second = iLeft > 0 ? CodeAt(rest, iLeft, ausCoeffNext, fIntra) : CoeffCode{0, RUN1_OTHER, 0};
        }
        if (second.bRun1 == RUN1_END) {
            p.bFlags |= PAIR_END;
            p.bLength = uint8_t(p.bLength + 2);
        }
    }
}

// Built from the code tables, which are constant data, before main.
const CoeffCodeTables coeffCodes = [] {
    CoeffCodeTables t;
    FillCoeffPairs(t.aFirstNonIntra, ausCoeffFirst, false);
    FillCoeffPairs(t.aNextIntra, ausCoeffNext, true);
    FillCoeffPairs(t.aNextNonIntra, ausCoeffNext, false);
    FillLongCodes(t.aLongIntra, true);
    FillLongCodes(t.aLongNonIntra, false);
    return t;
}();

// The natural position of each scan position, as bytes.
const auto abZigzag = [] {
    struct {
        uint8_t ab[64];
    } z;
    for (int i = 0; i < 64; ++i) z.ab[i] = uint8_t(aiZigzag[i]);
    return z;
}();

// Per scan position, the quantiser scale times the matrix weight of its
// natural position, doubled for intra blocks: then both kinds of block
// dequantise as (sValue x weight) >> 4. The natural positions follow the 64
// weights (SCAN_POSITIONS), so the loop finds both through one pointer.
// Kept for every scale of one matrix and built when first needed; a matrix
// that differs from the one they were built for (a new sequence header)
// starts them afresh. One decoder runs at a time (video_stream.h).
struct ScanWeights {
    uint8_t abMatrix[64];
    uint32_t ulBuilt = 0;  // bit s: aasWeight[s] is built
    uint32_t ulSmall = 0;  // bit s: aasWeight[s] is built and too small for the loop
    int16_t aasWeight[32][128];
};
constexpr int SCAN_POSITIONS = 64;  // offset of the natural positions
ScanWeights aScanWeights[2];  // intra, non-intra

inline bool SameMatrix(const uint8_t* pbA, const uint8_t* pbB) {
#if defined(__SSE2__)
    __m128i vEq = _mm_set1_epi8(-1);
    for (int i = 0; i < 64; i += 16)
        vEq = _mm_and_si128(vEq, _mm_cmpeq_epi8(
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbA + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(pbB + i))));
    return _mm_movemask_epi8(vEq) == 0xFFFF;
#else
    return std::memcmp(pbA, pbB, 64) == 0;
#endif
}

// iScale is 0 to 31. Null where a weight is so small that a product of a
// value and the weight can lie between 0 and 16, where the coefficient
// loop's store would not give 0 (DecodeCoefficients): a value is at least 1
// in intra blocks and at least 3 (2 level + 1) in the others, and the intra
// DC is not stored through the weights. Conforming matrices with a scale of
// 1 or more never come near; such blocks take the plain decoder.
inline const int16_t* WeightsFor(const uint8_t* pbMatrix, int iScale, bool fIntra) {
    ScanWeights& w = aScanWeights[fIntra ? 0 : 1];
    if (!SameMatrix(pbMatrix, w.abMatrix)) {
        std::memcpy(w.abMatrix, pbMatrix, 64);
        w.ulBuilt = 0;
        w.ulSmall = 0;
    }
    int16_t* const psWeight = w.aasWeight[iScale];
    if (!(w.ulBuilt & (1u << iScale))) [[unlikely]] {
        bool fSmall = false;
        for (int i = 0; i < 64; ++i) {
            psWeight[i] = int16_t((fIntra ? 2 : 1) * iScale * pbMatrix[aiZigzag[i]]);
            psWeight[SCAN_POSITIONS + i] = int16_t(aiZigzag[i]);
            if (!(fIntra && i == 0) && (fIntra ? 1 : 3) * psWeight[i] < 16) fSmall = true;
        }
        w.ulBuilt |= 1u << iScale;
        if (fSmall) w.ulSmall |= 1u << iScale;
    }
    return (w.ulSmall & (1u << iScale)) ? nullptr : psWeight;
}

// The coefficients of a block after its DC (intra, iScanPos 0) or all of
// them (non-intra, iScanPos -1, the first one with the first-coefficient
// codes), up to end_of_block. This is the decoder's innermost loop, expanded
// in its callers so the cursor stays in registers. Sets the bit of the
// natural position of each nonzero value stored in *pulNonZero: the block's
// mask of nonzero values, built as the values go in so the block need not
// be read back. Returns whether a nonzero value was overwritten: the scan
// position saturates at 63, and a zero stored over a nonzero value there
// leaves a bit set that the block no longer shows.
template <bool fIntra>
[[gnu::always_inline]] inline bool DecodeCoefficients(uint64_t* pulNonZero, BitCursor& cur, int16_t* psBlock,
                                                      int iFirstPos, const int16_t* psWeight,
                                                      const uint8_t* pbMatrix, int iQuant) {
    const CoeffPair* const pNext = fIntra ? coeffCodes.aNextIntra : coeffCodes.aNextNonIntra;
    constexpr auto Dequant = fIntra ? DequantIntra : DequantNonIntra;
    bool fOverwrote = false;
    uint64_t ulNonZero = *pulNonZero;
    // Pointer-sized, so it indexes the weights and positions as it is.
    std::ptrdiff_t iScanPos = iFirstPos;
    // Steps the scan position, saturating at 63; a coefficient stored there
    // before is overwritten then.
    auto Step = [&](int iStep) {
        if (iScanPos + iStep > 63) {
            if (iScanPos == 63 && psBlock[abZigzag.ab[63]] != 0) fOverwrote = true;
            iScanPos = 63;
        } else {
            iScanPos += iStep;
        }
    };
    // A coefficient decoded the plain way.
    auto StorePlain = [&](const RunLevel& rl) {
        Step(rl.iRun + 1);
        const int n = aiZigzag[iScanPos];
        const int x = Dequant(rl.iLevel, iQuant * pbMatrix[n]);
        psBlock[n] = int16_t(x);
        if (x != 0) ulNonZero |= uint64_t(1) << n;
    };
    // Stores value iValue at scan position iPos: (value x weight) >> 4
    // rounds toward minus infinity as both dequantisations do; then the
    // mismatch control, through iBias (StoreBias). The weights are large
    // enough that no product lies between 0 and 16 (ScanWeightsFor), so
    // every value stored is odd and nonzero.
    auto Store = [&](int iValue, int iBias, std::ptrdiff_t iPos) __attribute__((always_inline)) {
        const int n = psWeight[SCAN_POSITIONS + iPos];
        psBlock[n] = int16_t(((iValue * psWeight[iPos] + iBias) >> 4) | 1);
        ulNonZero |= uint64_t(1) << n;
    };
    // The code c that begins w the careful way: the long codes, escapes,
    // and scan positions that saturate. fFirst: the first-coefficient codes
    // of a non-intra block.
    auto Careful = [&](uint32_t w, CoeffCode c, bool fFirst) __attribute__((always_inline)) {
        if (c.bRun1 == RUN1_OTHER) {
            // The long codes from their own entries; escapes, patterns that
            // begin no code and a level of 0 from an escape (whose parity the
            // mismatch control keeps) the plain way.
            const int iZeros = __builtin_clz(w | 1);
            if (iZeros >= LONG_ZEROS_MIN && iZeros <= LONG_ZEROS_MAX)
                c = (fIntra ? coeffCodes.aLongIntra : coeffCodes.aLongNonIntra)
                    [(iZeros - LONG_ZEROS_MIN) * 32 + ((w << (iZeros + 1)) >> 27)];
            if (c.bRun1 == RUN1_OTHER) [[unlikely]] {
                const RunLevel rl = LookUpRunLevel(w, fFirst ? ausCoeffFirst : ausCoeffNext);
                cur.SkipReady(rl.iBits);
                if (rl.iLevel == 0) {
                    StorePlain(rl);
                    return true;
                }
                c = EntryOf(rl, fIntra);
                c.bLength = 0;
            }
        }
        Step(c.bRun1);
        cur.SkipReady(c.bLength);
        Store(c.sValue, StoreBias(c.sValue), iScanPos);
        return true;
    };
    // Near the end of the buffered words: the process-wide reader with its
    // refills, one code. False at end_of_block.
    auto NearEnd = [&](bool fFirst) __attribute__((always_inline)) {
        RunLevel rl;
        cur.Give();
        const bool fMore = fFirst ? (rl = DecodeRunLevel(1), true) : NextCoefficient(&rl);
        cur.Take();
        if (fMore) StorePlain(rl);
        return fMore;
    };

    // The codes of table pPairs from the cursor, two at a time where the
    // look-up holds two. False at end_of_block.
    auto Codes = [&](const CoeffPair* pPairs, bool fFirst) __attribute__((always_inline)) {
        if (!cur.Ready()) [[unlikely]]
            return NearEnd(fFirst);
        const uint32_t w = cur.Peek32();
        const CoeffPair p = pPairs[w >> (32 - COEFF_LOOKUP_BITS)];
        const std::ptrdiff_t iPos2 = iScanPos + p.bRuns;
        if (iPos2 > 63) [[unlikely]] {
            // end_of_block alone, or the first code alone the careful way;
            // a second one comes with the next look-up.
            if (p.bFlags == PAIR_END) {
                cur.SkipReady(p.bLength);
                return false;
            }
            return Careful(w, CoeffCode{p.sValue1, p.bRun1, uint8_t(p.bFlags & PAIR_LENGTH1)}, fFirst);
        }
        const std::ptrdiff_t iPos1 = iScanPos + p.bRun1;
        iScanPos = iPos2;
        cur.SkipReady(p.bLength);
        // Without a second code its position is the first one's: stored
        // first, it is overwritten by the first, which is nonzero.
        Store(p.sValue2, p.sBias2, iPos2);
        Store(p.sValue1, p.sBias1, iPos1);
        return !(p.bFlags & PAIR_END);
    };
    // A non-intra block begins with the first-coefficient codes, whose
    // first code is never end_of_block.
    if (fIntra || Codes(coeffCodes.aFirstNonIntra, true)) {
        while (Codes(pNext, false)) {
        }
    }
    *pulNonZero = ulNonZero;
    return fOverwrote;
}

// SpatialValues from the mask of nonzero values the coefficient loop built.
// The stored values count as SpatialValues counts them: one per nonzero
// value stored, so a nonzero value overwritten means two or more, and the
// inverse DCT whatever the block shows (it leaves a block of zeros as it
// is); the mask is then read from the block, since the overwriting value
// may be zero.
inline void SpatialValuesOfStored(int16_t* psBlock, uint64_t ulNonZero, bool fOverwrote) {
    if (fOverwrote) [[unlikely]] {
        InverseDctFast(psBlock, NonZeroMaskFast(psBlock));
        return;
    }
    if (ulNonZero == 0) return;
    if ((ulNonZero & (ulNonZero - 1)) != 0) {
        InverseDctFast(psBlock, ulNonZero);
        return;
    }
    const int p = __builtin_ctzll(ulNonZero);
    if (p == 0)
        FillBlockFast(psBlock, int16_t((psBlock[0] + 4) >> 3));
    else
        ScaleBasisFast(psBlock, psBlock[p], aasSparseIdct[p]);
}

}  // namespace

const int16_t* ScanWeightsFor(const VideoStream* pStream) {
    const int iQuant = pStream->iQuantScale;
    if (unsigned(iQuant) > 31) return nullptr;
    return pStream->fMbIntra ? WeightsFor(pStream->abIntraMatrix, iQuant, true)
                             : WeightsFor(pStream->abNonIntraMatrix, iQuant, false);
}

namespace {

// What the coefficient loop leaves for the spatial step of a block.
struct StoredCoefficients {
    uint64_t ulNonZero;  // bit k: a nonzero value was stored at natural position k
    bool fOverwrote;     // a nonzero one was overwritten at the last position
};

// The coefficients of block iBlock into psBlock, read with the cursor cur.
// Returns false when the block was decoded the plain way, spatial values
// included; otherwise *pStored tells SpatialValuesOfStored what to do.
// Expanded where it is used, so the cursor stays in registers from block to
// block: handing the position over through the process-wide reader puts a
// store, a load and a reload of the buffer words on the chain of codes.
[[gnu::always_inline]] inline bool ReadCoefficients(BitCursor& cur, int iBlock,
                                                    int16_t* psBlock, const int16_t* psWeight,
                                                    StoredCoefficients* pStored) {
    VideoStream* const pStream = pCurrentStream;
    if (pStream->iPictType == PICT_D || psWeight == nullptr) [[unlikely]] {
        // D pictures have no AC coefficients, and scales beyond 5 bits and
        // weights too small for the loop (ScanWeightsFor) come from nowhere
        // but tests and broken streams: the plain way, spatial values
        // included.
        cur.Give();
        DecodeBlockPlain(iBlock, psBlock);
        cur.Take();
        return false;
    }
    cur.RefillBelow(BLOCK_REFILL_WORDS);
    ClearBlockFast(psBlock);
    const int iQuant = pStream->iQuantScale;
    uint64_t ulNonZero = 0;
    bool fOverwrote;
    if (pStream->fMbIntra) {
        int iBits;
        const int iDiff = DcDifferential(cur.Show(16), iBlock, &iBits);
        cur.Skip(iBits);
        int iPred;
        int16_t* const psPred = DcPredictor(pStream, iBlock, &iPred);
        const int iDc = iDiff * 8 + iPred;
        *psPred = int16_t(iDc);
        psBlock[0] = int16_t(iDc);
        ulNonZero = iDc != 0;
        fOverwrote = DecodeCoefficients<true>(&ulNonZero, cur, psBlock, 0, psWeight, pStream->abIntraMatrix,
                                              iQuant);
    } else {
        fOverwrote = DecodeCoefficients<false>(&ulNonZero, cur, psBlock, -1, psWeight,
                                               pStream->abNonIntraMatrix, iQuant);
    }
    *pStored = {ulNonZero, fOverwrote};
    return true;
}

}  // namespace

namespace {

// The two entry points of the table-driven decoder, expanded into each
// build of them below.
[[gnu::always_inline]] inline void DecodeBlocksIn(BitCursor* pCursor, int iCoded, int16_t (*aasBlock)[64],
                                                  const int16_t* psWeight) {
    BitCursor cur = *pCursor;
    // Stream order: block 0 (bit 32) first.
    while (iCoded != 0) {
        const int iTop = 31 - __builtin_clz(unsigned(iCoded));
        iCoded ^= 1 << iTop;
        const int iBlock = 5 - iTop;
        StoredCoefficients stored;
        if (ReadCoefficients(cur, iBlock, aasBlock[iBlock], psWeight, &stored))
            SpatialValuesOfStored(aasBlock[iBlock], stored.ulNonZero, stored.fOverwrote);
    }
    *pCursor = cur;
}

[[gnu::always_inline]] inline void DecodeBlockAtIn(int iBlock, int16_t* psBlock, const int16_t* psWeight) {
    BitCursor cur;
    cur.Take();
    StoredCoefficients stored;
    if (ReadCoefficients(cur, iBlock, psBlock, psWeight, &stored))
        SpatialValuesOfStored(psBlock, stored.ulNonZero, stored.fOverwrote);
    cur.Give();
}

void DecodeBlocksPortable(BitCursor* pCursor, int iCoded, int16_t (*aasBlock)[64], const int16_t* psWeight) {
    DecodeBlocksIn(pCursor, iCoded, aasBlock, psWeight);
}
void DecodeBlockAtPortable(int iBlock, int16_t* psBlock, const int16_t* psWeight) {
    DecodeBlockAtIn(iBlock, psBlock, psWeight);
}

#if defined(__x86_64__)
// The same code for processors with AVX2 and BMI2: the coefficient loop's
// many variable shifts and its mask take one instruction each instead of
// going through CL.
#define KAVIRO_BLOCKS_BMI2 __attribute__((target("avx2,bmi,bmi2,popcnt")))
KAVIRO_BLOCKS_BMI2 void DecodeBlocksBmi2(BitCursor* pCursor, int iCoded, int16_t (*aasBlock)[64],
                                         const int16_t* psWeight) {
    DecodeBlocksIn(pCursor, iCoded, aasBlock, psWeight);
}
KAVIRO_BLOCKS_BMI2 void DecodeBlockAtBmi2(int iBlock, int16_t* psBlock, const int16_t* psWeight) {
    DecodeBlockAtIn(iBlock, psBlock, psWeight);
}
#endif

}  // namespace

BlockDecoders PortableBlockDecoders() { return {DecodeBlocksPortable, DecodeBlockAtPortable}; }

bool Bmi2BlockDecoders(BlockDecoders* pDecoders) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi") || !__builtin_cpu_supports("bmi2") ||
        !__builtin_cpu_supports("popcnt"))
        return false;
    *pDecoders = {DecodeBlocksBmi2, DecodeBlockAtBmi2};
    return true;
#else
    (void)pDecoders;
    return false;
#endif
}

BlockDecoders blockDecoders = [] {
    BlockDecoders decoders = PortableBlockDecoders();
    Bmi2BlockDecoders(&decoders);
    return decoders;
}();

void DecodeBlocks(BitCursor* pCursor, int iCoded, int16_t (*aasBlock)[64], const int16_t* psWeight) {
    blockDecoders.pfnDecodeBlocks(pCursor, iCoded, aasBlock, psWeight);
}

void DecodeBlockAt(int iBlock, int16_t* psBlock, const int16_t* psWeight) {
    blockDecoders.pfnDecodeBlockAt(iBlock, psBlock, psWeight);
}

void DecodeBlock(int iBlock) {
    DecodeBlockAt(iBlock, pCurrentStream->asBlock, ScanWeightsFor(pCurrentStream));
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
