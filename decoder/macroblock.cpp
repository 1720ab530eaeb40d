// Macroblock layer: one coded macroblock of the current slice.
//
// The slice loop calls DecodeMacroblock with the reader at the macroblock's
// first bit. It reads the address increment (with stuffing and escapes),
// fills the macroblocks the increment skipped, reads the type, quantiser
// scale, motion codes and coded block pattern, rebuilds the motion vectors
// from their codes and the predictors, and hands each block to the block
// layer and then to prediction, which writes it into ppictCurrent.
//
// Code patterns that begin no valid code look up entries that consume no
// bits: -1 as value, or -1 in every flag of a macroblock type. A flag is
// read as syntax only when it is 1 and taken as a decision when it is not 0,
// so such an entry reads nothing and decodes as an intra macroblock.
#include "decoder/macroblock.h"

#include <cstring>

#include "decoder/bit_reader.h"
#include "decoder/bit_reader_local.h"
#include "decoder/block.h"
#include "decoder/block_kernels.h"
#include "decoder/prediction.h"
#include "decoder/video_stream.h"
#include "decoder/vlc_tables.h"
#include "output/color_tables.h"

namespace {

// The code tables of the macroblock header in compact copies: a value and
// a length in two bytes instead of eight (24 for a macroblock type), so the
// 2048-entry tables take 4 KB each and stay in the first-level cache next
// to the block layer's tables. The values fit a byte: at most 63, at least
// -16, and -1 with length 0 for patterns that begin no code, as in the
// tables they copy (vlc_tables.h).
struct ShortCode {
    int8_t sbValue;
    uint8_t bLength;
};
struct ShortTypeCode {
    int8_t fQuant, fMotionFwd, fMotionBwd, fPattern, fIntra;
    uint8_t bLength;
};
ShortCode aShortMbAddrInc[2048];
ShortCode aShortMotionCode[2048];
ShortCode aShortCbp[512];
ShortTypeCode aShortPMbType[64];
ShortTypeCode aShortBMbType[64];

void CopyCodes(const VlcEntry* pFrom, int cEntries, ShortCode* pTo) {
    for (int i = 0; i < cEntries; ++i)
        pTo[i] = {int8_t(pFrom[i].iValue), uint8_t(pFrom[i].iLength)};
}

void CopyTypeCodes(const MbTypeEntry* pFrom, ShortTypeCode* pTo) {
    for (int i = 0; i < 64; ++i)
        pTo[i] = {int8_t(pFrom[i].fQuant),    int8_t(pFrom[i].fMotionFwd),
                  int8_t(pFrom[i].fMotionBwd), int8_t(pFrom[i].fPattern),
                  int8_t(pFrom[i].fIntra),     uint8_t(pFrom[i].iLength)};
}

// Small helpers of the macroblock loop, always expanded in place: the
// cursor then stays in registers (bit_reader_local.h).
#define KAVIRO_INLINE inline __attribute__((always_inline))

// The reads of the macroblock header on the layer's cursor, with the
// refill tests of ShowBits, FlushBits and GetBits.
class HeaderReader {
public:
    explicit HeaderReader(BitCursor* pCursor) : cur(*pCursor) {}

    KAVIRO_INLINE uint32_t Show(int n) { return cur.Show(n); }
    KAVIRO_INLINE uint32_t Get(int n) { return cur.Get(n); }
    // FlushBits makes the refill test before it moves. After a look-ahead
    // the test has nothing to do while the cursor reads the buffer, but may
    // post again near the end of the data, so it is made there.
    KAVIRO_INLINE void Flush(int n) {
        if (!cur.Ready()) [[unlikely]] {
            cur.Give();
            RefillTest();
            cur.Take();
        }
        cur.Skip(n);
    }

    // One table lookup: look iBits ahead, consume the code's length.
    KAVIRO_INLINE int Vlc(const ShortCode* pTable, int iBits) {
        const ShortCode e = pTable[Show(iBits)];
        Flush(e.bLength);
        return e.sbValue;
    }

    // A motion code and, when f is not 1 and the code is not 0, its r field.
    // The r field keeps its old value when it is not read.
    // Whether the field is there follows the code, which no branch
    // predictor guesses, so while the cursor reads the buffer the field is
    // taken without a branch: 0 bits when it is absent (r is at most 6 bits).
    KAVIRO_INLINE void MotionCode(int iF, int iRSize, int* piCode, int* piR) {
        *piCode = Vlc(aShortMotionCode, 11);
        // A mask, not a conditional: GCC makes a branch of the two tests.
        const int n = iRSize & -int((iF != 1) & (*piCode != 0));
        if (cur.Ready() && unsigned(n) <= 31) [[likely]] {
            // (v >> 1) >> (31 - n) is v >> (32 - n), and 0 for n = 0.
            const int iField = int((cur.Peek32() >> 1) >> (31 - n));
            *piR = (*piR & -int(n == 0)) | iField;  // iField is 0 for n = 0
            cur.SkipReady(n);
        } else if (n != 0) {
            *piR = int(Get(n));
        }
    }

private:
    BitCursor& cur;
};

// One component of a motion vector from its code, r field and predictor.
// The result is kept in the range -16f..16f-1 by wrapping it around, and
// becomes the new predictor.
KAVIRO_INLINE int ReconComponent(int iCode, int iR, int iF, int* piPrev) {
    // The complement counts where f is not 1 (f is a power of two from 1)
    // and the code is not 0. The masks are sign bits rather than
    // comparisons: GCC kept a comparison's byte in memory here and read it
    // back as a word, which the processor cannot forward from the store.
    const int iComplement = (iF - 1 - iR) & ((1 - iF) >> 31) & ((iCode | -iCode) >> 31);
    // With s the sign of little: little -= s x complement, big = little -
    // s x 32f; for a little of 0 both are 0. Without a branch on the sign.
    int iLittle = iCode * iF;
    const int s = (iLittle > 0) - (iLittle < 0);
    iLittle -= s * iComplement;
    const int iBig = iLittle - s * 32 * iF;
    const int iNew = *piPrev + iLittle;
    const int iVector = (iNew >= -16 * iF && iNew <= 16 * iF - 1) ? iNew : *piPrev + iBig;
    *piPrev = iVector;
    return iVector;
}

// Copies one macroblock (16 x 16 luminance, two 8 x 8 chrominance areas)
// from pSrc to the same place in pDest.
void CopyMacroblock(const PictImage* pSrc, PictImage* pDest, int iMbWidth, int iAddress) {
    const int iRow = iAddress / iMbWidth;
    const int iCol = iAddress % iMbWidth;
    const int iStrideY = 16 * iMbWidth;
    const int iOffsetY = 16 * iRow * iStrideY + 16 * iCol;
    for (int y = 0; y < 16; ++y)
        std::memcpy(pDest->pbY + iOffsetY + y * iStrideY, pSrc->pbY + iOffsetY + y * iStrideY, 16);
    const int iStrideC = 8 * iMbWidth;
    const int iOffsetC = 8 * iRow * iStrideC + 8 * iCol;
    for (int y = 0; y < 8; ++y) {
        std::memcpy(pDest->pbCb + iOffsetC + y * iStrideC, pSrc->pbCb + iOffsetC + y * iStrideC, 8);
        std::memcpy(pDest->pbCr + iOffsetC + y * iStrideC, pSrc->pbCr + iOffsetC + y * iStrideC, 8);
    }
}

// The pictures the picture type needs are present. The picture header never
// lets a P or B picture start without its references, and never lets other
// types through; this keeps a broken sequence of calls from reaching memory.
bool PicturesReady(const VideoStream* pStream) {
    if (!pStream->ppictCurrent) return false;
    switch (pStream->iPictType) {
    case PICT_I:
    case PICT_D:
        return true;
    case PICT_P:
        return pStream->ppictFuture != nullptr;
    case PICT_B:
        return pStream->ppictPast != nullptr && pStream->ppictFuture != nullptr;
    default:
        return false;
    }
}

}  // namespace

namespace {

// The forward and backward vectors of the macroblock of p, in half-pels
// (ReconMotionFwd, ReconMotionBwd), expanded in the macroblock loop.
KAVIRO_INLINE void ReconForward(VideoStream* p, int* piRight, int* piDown) {
    const int iScale = p->fFullPelFwd ? 2 : 1;  // callers always get half-pels
    *piRight = iScale * ReconComponent(p->iMotionHFwdCode, p->iMotionHFwdR, p->iFwdF,
                                       &p->iReconRightFwdPrev);
    *piDown = iScale * ReconComponent(p->iMotionVFwdCode, p->iMotionVFwdR, p->iFwdF,
                                      &p->iReconDownFwdPrev);
}

KAVIRO_INLINE void ReconBackward(VideoStream* p, int* piRight, int* piDown) {
    const int iScale = p->fFullPelBwd ? 2 : 1;
    *piRight = iScale * ReconComponent(p->iMotionHBwdCode, p->iMotionHBwdR, p->iBwdF,
                                       &p->iReconRightBwdPrev);
    *piDown = iScale * ReconComponent(p->iMotionVBwdCode, p->iMotionVBwdR, p->iBwdF,
                                      &p->iReconDownBwdPrev);
}

}  // namespace

void ReconMotionFwd(int* piRight, int* piDown) { ReconForward(pCurrentStream, piRight, piDown); }

void ReconMotionBwd(int* piRight, int* piDown) { ReconBackward(pCurrentStream, piRight, piDown); }

void SkipMacroblocksP(VideoStream* pStream) {
    // A skipped P macroblock is the co-located one of the newest reference:
    // vector (0, 0), no residual. Chrominance is copied in gray output too,
    // so the picture stays whole as a reference.
    for (int a = pStream->iPastMbAddress + 1; a < pStream->iMbAddress; ++a)
        CopyMacroblock(pStream->ppictFuture, pStream->ppictCurrent, pStream->iMbWidth, a);
    pStream->iReconRightFwdPrev = 0;
    pStream->iReconDownFwdPrev = 0;
}

namespace {

// The weights of the block layer (ScanWeightsFor) for the macroblocks of
// one run of the macroblock loop. Only a sequence header changes the
// matrices, and none is read within a run, so the weights of each kind of
// macroblock are asked for again only when the quantiser scale changes.
class RunWeights {
public:
    KAVIRO_INLINE const int16_t* For(const VideoStream* pStream) {
        const int k = pStream->fMbIntra ? 0 : 1;
        if (aiScale[k] != pStream->iQuantScale) [[unlikely]] {
            apsWeight[k] = ScanWeightsFor(pStream);
            aiScale[k] = pStream->iQuantScale;
        }
        return apsWeight[k];
    }

private:
    const int16_t* apsWeight[2] = {nullptr, nullptr};  // intra, non-intra
    int aiScale[2] = {-1, -1};                          // the scale each was asked for
};

KAVIRO_INLINE int DecodeMacroblockAt(VideoStream* pStream, BitCursor* pCursor,
                                     RunWeights* pWeights) {
    HeaderReader bits(pCursor);

    // Address increment. Each escape adds 33; stuffing changes nothing. Once
    // the address has left the picture it stops growing, so a long run of
    // escapes cannot overflow it; it is refused below either way.
    const int iMbCount = pStream->iMbWidth * pStream->iMbHeight;
    int iIncrement;
    for (;;) {
        const int iValue = bits.Vlc(aShortMbAddrInc, 11);
        if (iValue == MB_ESCAPE) {
            if (pStream->iMbAddress <= iMbCount) pStream->iMbAddress += 33;
        } else if (iValue != MB_STUFFING) {
            iIncrement = iValue;  // -1 for an invalid code: one address back
            break;
        }
    }
    pStream->iMbAddress += iIncrement;
    // Unsigned, so a negative address fails too; an empty picture refuses all.
    if (unsigned(pStream->iMbAddress) >= unsigned(iMbCount)) return -1;

    // Macroblocks between the last decoded one and this one were skipped,
    // also across slice boundaries.
    if (pStream->iMbAddress - pStream->iPastMbAddress > 1) {
        if (pStream->iPictType == PICT_P)
            SkipMacroblocksP(pStream);
        else if (pStream->iPictType == PICT_B)
            SkipMacroblocksB(pStream);
    }
    pStream->iPastMbAddress = pStream->iMbAddress;

    // Macroblock type.
    int fQuant = 0, fMotionFwd = 0, fMotionBwd = 0, fPattern = 0;
    switch (pStream->iPictType) {
    case PICT_I: {
        const uint32_t v = bits.Show(2);
        fQuant = aiIMbTypeTable[v];  // -1 for 00: no quantiser
        if (v != 0) bits.Flush(fQuant + 1);
        pStream->fMbIntra = 1;
        break;
    }
    case PICT_P:
    case PICT_B: {
        const ShortTypeCode e =
            (pStream->iPictType == PICT_P ? aShortPMbType : aShortBMbType)[bits.Show(6)];
        bits.Flush(e.bLength);
        fQuant = e.fQuant;
        fMotionFwd = e.fMotionFwd;
        fMotionBwd = e.fMotionBwd;
        fPattern = e.fPattern;
        pStream->fMbIntra = e.fIntra != 0;
        break;
    }
    default:  // D: the one-bit type, always intra
        bits.Flush(1);
        pStream->fMbIntra = 1;
        break;
    }
    const int fIntra = pStream->fMbIntra;

    // A vector in a direction whose f_code was 0 cannot be formed.
    const bool fNeedFwd = fMotionFwd != 0 && (pStream->iPictType == PICT_P || !fIntra);
    const bool fNeedBwd = fMotionBwd != 0 && !fIntra;
    if ((fNeedFwd && pStream->iFwdRSize < 0) || (fNeedBwd && pStream->iBwdRSize < 0)) return -1;

    if (fQuant == 1) pStream->iQuantScale = int(bits.Get(5));
    if (fMotionFwd == 1) {
        bits.MotionCode(pStream->iFwdF, pStream->iFwdRSize, &pStream->iMotionHFwdCode,
                        &pStream->iMotionHFwdR);
        bits.MotionCode(pStream->iFwdF, pStream->iFwdRSize, &pStream->iMotionVFwdCode,
                        &pStream->iMotionVFwdR);
    }
    if (fMotionBwd == 1) {
        bits.MotionCode(pStream->iBwdF, pStream->iBwdRSize, &pStream->iMotionHBwdCode,
                        &pStream->iMotionHBwdR);
        bits.MotionCode(pStream->iBwdF, pStream->iBwdRSize, &pStream->iMotionVBwdCode,
                        &pStream->iMotionVBwdR);
    }
    // -1 from an invalid code makes all six blocks coded.
    pStream->iCodedBlockPattern = fPattern == 1 ? bits.Vlc(aShortCbp, 9) : 0;

    // Motion vectors, in half-pel units.
    int iRightFwd = 0, iDownFwd = 0, iRightBwd = 0, iDownBwd = 0;
    if (pStream->iPictType == PICT_P) {
        // Intra macroblocks and coded macroblocks without motion compensation
        // predict from (0, 0) and reset the predictors.
        if (fMotionFwd == 0) {
            pStream->iReconRightFwdPrev = 0;
            pStream->iReconDownFwdPrev = 0;
        } else {
            ReconForward(pStream, &iRightFwd, &iDownFwd);
        }
    } else if (pStream->iPictType == PICT_B) {
        if (fIntra) {
            pStream->iReconRightFwdPrev = 0;
            pStream->iReconDownFwdPrev = 0;
            pStream->iReconRightBwdPrev = 0;
            pStream->iReconDownBwdPrev = 0;
        } else {
            if (fMotionFwd) ReconForward(pStream, &iRightFwd, &iDownFwd);
            if (fMotionBwd) ReconBackward(pStream, &iRightBwd, &iDownBwd);
            // Skipped macroblocks that follow repeat these directions.
            pStream->fPrevMotionFwd = fMotionFwd != 0;
            pStream->fPrevMotionBwd = fMotionBwd != 0;
        }
    }

    // Blocks. In gray output only the luminance blocks are reconstructed;
    // the chrominance blocks are parsed to stay in step with the stream.
    // Block by block, each is written bidirectionally when both directions
    // are set, else forward when the forward flag is set or the picture is a
    // P picture (vector (0, 0) without motion compensation), else backward
    // (PredictBidirectional, PredictForward, PredictBackward), with its
    // residual when it is coded. The same samples come from decoding all
    // coded blocks first and then writing each plane of the macroblock in
    // one pass, prediction and residual together, which is what is done
    // here (ReconstructMacroblock).
    const bool fGray = iOutputMode == OUTPUT_GRAY;
    const int iPattern = fIntra ? 0x3F : pStream->iCodedBlockPattern & 0x3F;
    alignas(16) int16_t aasBlock[6][64];
    const int16_t* const psWeight = pWeights->For(pStream);
    // The luminance blocks are read as one 16 x 16 residual, so uncoded ones
    // among coded ones are cleared.
    if (!fIntra && (iPattern & 0x3C))
        for (int iUncoded = ~iPattern & 0x3C; iUncoded != 0; iUncoded &= iUncoded - 1)
            ClearBlockFast(aasBlock[5 - __builtin_ctz(iUncoded)]);
    {
        // A copy goes to the block layer, so the cursor itself never leaves
        // this function's registers.
        BitCursor blocks = *pCursor;
        DecodeBlocks(&blocks, iPattern & (fGray ? 0x3C : 0x3F), aasBlock, psWeight);
        *pCursor = blocks;
    }
    if (fGray && (iPattern & 3)) {
        pCursor->Give();  // SkipBlock reads through the process-wide reader
        if (iPattern & 2) SkipBlock(4);
        if (iPattern & 1) SkipBlock(5);
        pCursor->Take();
    }

    if (fIntra) {
        PutIntraMacroblock(pStream, aasBlock, fGray);
    } else if (fMotionFwd && fMotionBwd) {
        ReconstructMacroblock(pStream, PREDICT_BIDIRECTIONAL, iRightFwd, iDownFwd, iRightBwd,
                              iDownBwd, fGray, aasBlock, iPattern);
    } else if (fMotionFwd || pStream->iPictType == PICT_P) {
        ReconstructMacroblock(pStream, PREDICT_FORWARD, iRightFwd, iDownFwd, 0, 0, fGray,
                              aasBlock, iPattern);
    } else if (fMotionBwd) {
        ReconstructMacroblock(pStream, PREDICT_BACKWARD, 0, 0, iRightBwd, iDownBwd, fGray,
                              aasBlock, iPattern);
    }

    if (pStream->iPictType == PICT_D) bits.Flush(1);  // end_of_macroblock
    if (fIntra) pStream->iPastIntraAddress = pStream->iMbAddress;
    return 1;
}

}  // namespace

void BuildMacroblockCodeTables() {
    CopyCodes(aMbAddrIncTable, 2048, aShortMbAddrInc);
    CopyCodes(aMotionCodeTable, 2048, aShortMotionCode);
    CopyCodes(aCbpTable, 512, aShortCbp);
    CopyTypeCodes(aPMbTypeTable, aShortPMbType);
    CopyTypeCodes(aBMbTypeTable, aShortBMbType);
}

int DecodeMacroblock(VideoStream* pStream) {
    if (!PicturesReady(pStream)) return -1;
    BitCursor cursor;
    cursor.Take();
    RunWeights weights;
    const int iResult = DecodeMacroblockAt(pStream, &cursor, &weights);
    cursor.Give();
    return iResult;
}

int DecodeSliceMacroblocks(VideoStream* pStream, int cMax, int* pcDecoded) {
    // One cursor for all of them: handing the position over through the
    // process-wide reader between two macroblocks would put a store, a load
    // and a reload of the buffer words on the chain of codes.
    BitCursor cursor;
    cursor.Take();
    // Neither the pictures nor the matrices change within the run.
    const bool fReady = PicturesReady(pStream);
    RunWeights weights;
    int iResult = 0;
    // Near the end of the buffered words the test for the end of the slice
    // is left to the caller, whose reads refill.
    while (*pcDecoded < cMax && cursor.Ready()) {
        // The slice ends where 23 zero bits follow (NextBitsAre(23, 0)).
        if (cursor.Peek32() >> 9 == 0) break;
        if (!fReady || DecodeMacroblockAt(pStream, &cursor, &weights) != 1) {
            iResult = -1;
            break;
        }
        ++*pcDecoded;
    }
    cursor.Give();
    return iResult;
}
