// Slice layer and picture completion: the slice header, the macroblock loop
// of a decode step, the end-of-slice test, and CompletePicture, which
// converts a finished picture and hands pictures to the display in display
// order.
#include <cstdlib>

#include "decoder/bit_reader.h"
#include "decoder/macroblock.h"
#include "decoder/video_stream.h"
#include "display/display_buffer.h"
#include "output/convert.h"

int ParseSliceHeader(VideoStream* pStream) {
    FlushBits(24);
    pStream->iSliceVertPos = int(GetBits(8));
    pStream->iQuantScale = int(GetBits(5));
    std::free(pStream->pbSliceExtraInfo);
    pStream->pbSliceExtraInfo = ReadExtraInfo();
    pStream->iMbAddress = (pStream->iSliceVertPos - 1) * pStream->iMbWidth - 1;
    pStream->iPastIntraAddress = -2;
    pStream->iReconRightFwdPrev = 0;
    pStream->iReconDownFwdPrev = 0;
    pStream->iReconRightBwdPrev = 0;
    pStream->iReconDownBwdPrev = 0;
    pStream->sDcPredY = 1024;
    pStream->sDcPredCb = 1024;
    pStream->sDcPredCr = 1024;
    return 1;
}

// A slice ends where 23 zero bits follow (the next start code, after any
// zero stuffing). Returns true when it has ended; then either the next slice
// waits for the next step, or the picture is complete.
static bool EndOfSlice(VideoStream* pStream) {
    if (!NextBitsAre(23, 0)) return false;
    NextStartCode();
    const uint32_t code = ShowBits32();
    if (code < SLICE_START_MIN || code > SLICE_START_MAX) CompletePicture(pStream);
    return true;
}

int DecodeMacroblocks(VideoStream* pStream) {
    // Most macroblocks of a step go in one run, which stops where the slice
    // ends; the rest, near the end of the buffered words, one at a time.
    int cDecoded = 0;
    if (DecodeSliceMacroblocks(pStream, MB_PER_STEP, &cDecoded) != 0) return -1;
    for (; cDecoded < MB_PER_STEP; ++cDecoded) {
        if (EndOfSlice(pStream)) return 1;
        if (DecodeMacroblock(pStream) != 1) return -1;
    }
    // A slice that ends with the last macroblock of the step is finished in
    // this step, so the picture is completed without another call.
    EndOfSlice(pStream);
    return 1;
}

void CompletePicture(VideoStream* pStream) {
    PictImage* pPict = pStream->ppictCurrent;
    pStream->fPictureInProgress = 0;
    // Where the display path wants the planes as they lie, they are the
    // output; they stay as they are until the picture is shown (a reference
    // picture is only read from meanwhile).
    const int H = 16 * pStream->iMbHeight, W = 16 * pStream->iMbWidth;
    if (OutputIsPlanes(H, W)) {
        pPict->pbOutput = pPict->pbY;
    } else {
        pPict->pbOutput = PictOutputStore(pPict, W, H);
        ConvertPicture(pPict->pbY, pPict->pbCb, pPict->pbCr, pPict->pbOutput, H, W);
    }

    if (pStream->iPictType == 1 || pStream->iPictType == 2) {
        if (pStream->ppictFuture == nullptr) {
            // The first reference picture: held back until the next one.
            pStream->ppictFuture = pPict;
            pPict->ulLock |= LOCK_FUTURE;
            return;
        }
        if (pStream->ppictPast != nullptr) pStream->ppictPast->ulLock &= ~LOCK_PAST;
        pStream->ppictPast = pStream->ppictFuture;
        pStream->ppictPast->ulLock &= ~LOCK_FUTURE;
        pStream->ppictPast->ulLock |= LOCK_PAST;
        pStream->ppictFuture = pPict;
        pPict->ulLock |= LOCK_FUTURE;
        pStream->ppictCurrent = pStream->ppictPast;
    }
    UpdateDisplayBuffer(pStream);
}
