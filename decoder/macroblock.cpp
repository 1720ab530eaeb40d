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
#include "decoder/block.h"
#include "decoder/prediction.h"
#include "decoder/video_stream.h"
#include "decoder/vlc_tables.h"
#include "output/color_tables.h"

namespace {

// One table lookup: look iBits ahead, consume the code's length.
inline int DecodeVlc(const VlcEntry* pTable, int iBits) {
    const VlcEntry& e = pTable[ShowBits(iBits)];
    FlushBits(e.iLength);
    return e.iValue;
}

// A motion code and, when f is not 1 and the code is not 0, its r field.
// The r field keeps its old value when it is not read.
inline void ReadMotionCode(int iF, int iRSize, int* piCode, int* piR) {
    *piCode = DecodeVlc(aMotionCodeTable, 11);
    if (iF != 1 && *piCode != 0) *piR = int(GetBits(iRSize));
}

// One component of a motion vector from its code, r field and predictor.
// The result is kept in the range -16f..16f-1 by wrapping it around, and
// becomes the new predictor.
int ReconComponent(int iCode, int iR, int iF, int* piPrev) {
    const int iComplement = (iF == 1 || iCode == 0) ? 0 : iF - 1 - iR;
    int iLittle = iCode * iF;
    int iBig = 0;
    if (iLittle > 0) {
        iLittle -= iComplement;
        iBig = iLittle - 32 * iF;
    } else if (iLittle < 0) {
        iLittle += iComplement;
        iBig = iLittle + 32 * iF;
    }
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

void ReconMotionFwd(int* piRight, int* piDown) {
    VideoStream* p = pCurrentStream;
    const int iScale = p->fFullPelFwd ? 2 : 1;  // callers always get half-pels
    *piRight = iScale * ReconComponent(p->iMotionHFwdCode, p->iMotionHFwdR, p->iFwdF,
                                       &p->iReconRightFwdPrev);
    *piDown = iScale * ReconComponent(p->iMotionVFwdCode, p->iMotionVFwdR, p->iFwdF,
                                      &p->iReconDownFwdPrev);
}

void ReconMotionBwd(int* piRight, int* piDown) {
    VideoStream* p = pCurrentStream;
    const int iScale = p->fFullPelBwd ? 2 : 1;
    *piRight = iScale * ReconComponent(p->iMotionHBwdCode, p->iMotionHBwdR, p->iBwdF,
                                       &p->iReconRightBwdPrev);
    *piDown = iScale * ReconComponent(p->iMotionVBwdCode, p->iMotionVBwdR, p->iBwdF,
                                      &p->iReconDownBwdPrev);
}

void SkipMacroblocksP(VideoStream* pStream) {
    // A skipped P macroblock is the co-located one of the newest reference:
    // vector (0, 0), no residual. Chrominance is copied in gray output too,
    // so the picture stays whole as a reference.
    for (int a = pStream->iPastMbAddress + 1; a < pStream->iMbAddress; ++a)
        CopyMacroblock(pStream->ppictFuture, pStream->ppictCurrent, pStream->iMbWidth, a);
    pStream->iReconRightFwdPrev = 0;
    pStream->iReconDownFwdPrev = 0;
}

int DecodeMacroblock(VideoStream* pStream) {
    if (!PicturesReady(pStream)) return -1;

    // Address increment. Each escape adds 33; stuffing changes nothing. Once
    // the address has left the picture it stops growing, so a long run of
    // escapes cannot overflow it; it is refused below either way.
    const int iMbCount = pStream->iMbWidth * pStream->iMbHeight;
    int iIncrement;
    for (;;) {
        const int iValue = DecodeVlc(aMbAddrIncTable, 11);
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
        const uint32_t v = ShowBits(2);
        fQuant = aiIMbTypeTable[v];  // -1 for 00: no quantiser
        if (v != 0) FlushBits(fQuant + 1);
        pStream->fMbIntra = 1;
        break;
    }
    case PICT_P:
    case PICT_B: {
        const MbTypeEntry& e =
            (pStream->iPictType == PICT_P ? aPMbTypeTable : aBMbTypeTable)[ShowBits(6)];
        FlushBits(e.iLength);
        fQuant = e.fQuant;
        fMotionFwd = e.fMotionFwd;
        fMotionBwd = e.fMotionBwd;
        fPattern = e.fPattern;
        pStream->fMbIntra = e.fIntra != 0;
        break;
    }
    default:  // D: the one-bit type, always intra
        FlushBits(1);
        pStream->fMbIntra = 1;
        break;
    }
    const int fIntra = pStream->fMbIntra;

    // A vector in a direction whose f_code was 0 cannot be formed.
    const bool fNeedFwd = fMotionFwd != 0 && (pStream->iPictType == PICT_P || !fIntra);
    const bool fNeedBwd = fMotionBwd != 0 && !fIntra;
    if ((fNeedFwd && pStream->iFwdRSize < 0) || (fNeedBwd && pStream->iBwdRSize < 0)) return -1;

    if (fQuant == 1) pStream->iQuantScale = int(GetBits(5));
    if (fMotionFwd == 1) {
        ReadMotionCode(pStream->iFwdF, pStream->iFwdRSize, &pStream->iMotionHFwdCode,
                       &pStream->iMotionHFwdR);
        ReadMotionCode(pStream->iFwdF, pStream->iFwdRSize, &pStream->iMotionVFwdCode,
                       &pStream->iMotionVFwdR);
    }
    if (fMotionBwd == 1) {
        ReadMotionCode(pStream->iBwdF, pStream->iBwdRSize, &pStream->iMotionHBwdCode,
                       &pStream->iMotionHBwdR);
        ReadMotionCode(pStream->iBwdF, pStream->iBwdRSize, &pStream->iMotionVBwdCode,
                       &pStream->iMotionVBwdR);
    }
    // -1 from an invalid code makes all six blocks coded.
    pStream->iCodedBlockPattern = fPattern == 1 ? DecodeVlc(aCbpTable, 9) : 0;

    // Motion vectors, in half-pel units.
    int iRightFwd = 0, iDownFwd = 0, iRightBwd = 0, iDownBwd = 0;
    if (pStream->iPictType == PICT_P) {
        // Intra macroblocks and coded macroblocks without motion compensation
        // predict from (0, 0) and reset the predictors.
        if (fMotionFwd == 0) {
            pStream->iReconRightFwdPrev = 0;
            pStream->iReconDownFwdPrev = 0;
        } else {
            ReconMotionFwd(&iRightFwd, &iDownFwd);
        }
    } else if (pStream->iPictType == PICT_B) {
        if (fIntra) {
            pStream->iReconRightFwdPrev = 0;
            pStream->iReconDownFwdPrev = 0;
            pStream->iReconRightBwdPrev = 0;
            pStream->iReconDownBwdPrev = 0;
        } else {
            if (fMotionFwd) ReconMotionFwd(&iRightFwd, &iDownFwd);
            if (fMotionBwd) ReconMotionBwd(&iRightBwd, &iDownBwd);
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
    // residual when it is coded. The same samples come from predicting the
    // whole macroblock first, in one pass per plane, and adding each coded
    // block's residual afterwards, which is what is done here.
    const bool fGray = iOutputMode == OUTPUT_GRAY;
    const int iPattern = pStream->iCodedBlockPattern;
    const int cBlocks = fGray ? 4 : 6;
    bool fPredicted = false;
    if (!fIntra) {
        fPredicted = true;
        if (fMotionFwd && fMotionBwd)
            PredictMacroblock(pStream, PREDICT_BIDIRECTIONAL, iRightFwd, iDownFwd, iRightBwd,
                              iDownBwd, fGray);
        else if (fMotionFwd || pStream->iPictType == PICT_P)
            PredictMacroblock(pStream, PREDICT_FORWARD, iRightFwd, iDownFwd, 0, 0, fGray);
        else if (fMotionBwd)
            PredictMacroblock(pStream, PREDICT_BACKWARD, 0, 0, iRightBwd, iDownBwd, fGray);
        else
            fPredicted = false;
    }
    for (int i = 0; i < cBlocks; ++i) {
        if (!fIntra && !(iPattern & (32 >> i))) continue;
        DecodeBlock(i);
        if (fIntra)
            PutIntraBlock(pStream, i);
        else if (fPredicted)
            AddResidual(pStream, i);
    }
    if (fGray) {
        if (fIntra || (iPattern & 2)) SkipBlock(4);
        if (fIntra || (iPattern & 1)) SkipBlock(5);
    }

    if (pStream->iPictType == PICT_D) FlushBits(1);  // end_of_macroblock
    if (fIntra) pStream->iPastIntraAddress = pStream->iMbAddress;
    return 1;
}
