// One movie held in memory, decoded from start to end as the player would:
// shared by the libFuzzer target and the test that replays the inputs that
// once failed.
//
// An input is one byte of output settings followed by the movie's bytes.
// Bit 0 of the settings byte selects gray (set) or colour, bit 1 the bitmap
// path (set) or DIVE. The movie is served through fmemopen as the movie
// file; the stream is opened as movie control opens one (reader reset, the
// sequence start check, a first step that reads the sequence header), the
// display buffer is made for the stream's size, and DecodeStep runs until
// it returns anything but DECODE_PROGRESS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "display/display_buffer.h"
#include "output/color_tables.h"
#include "platform/messages.h"

// Pictures larger than this are opened (the store is allocated) but not
// decoded: converting a 4095x4095 picture takes long enough that an input of
// many empty pictures would time out without finding anything.
constexpr long HARNESS_MAX_PIXELS = 1L << 20;

// Every step consumes at least a start code or a few macroblocks' bits, so a
// stream ends long before this many steps; reaching it means the decoder
// stopped moving through the data.
inline long HarnessStepCap(size_t cbMovie) { return 20000 + 4 * long(cbMovie); }

struct HarnessRun {
    int iLastResult = DECODE_NOSTREAM;  // the last DecodeStep result
    long cSteps = 0;
    long cStepCap = 0;
    bool fStepCapHit = false;  // still DECODE_PROGRESS after cStepCap steps
    bool fTooLarge = false;    // opened, but larger than HARNESS_MAX_PIXELS
    int iWidth = 0;
    int iHeight = 0;
    int cPictures = 0;  // pictures that reached the display buffer
    int cBadEncoding = 0;
    int cMessages = 0;  // all messages posted to the client
};

inline void HarnessSetOutput(int iMode, int fDive) {
    if (iOutputMode != iMode) {
        iOutputMode = iMode;
        SetUpColorTables();
    }
    fUseDive = fDive;
}

// Decodes one input (settings byte and movie). The process-wide output
// settings are put back as they were afterwards.
inline HarnessRun RunDecodeHarness(const uint8_t* pbInput, size_t cbInput) {
    HarnessRun run;
    if (cbInput == 0) return run;

    const int iSavedMode = iOutputMode, fSavedDive = fUseDive;
    HarnessSetOutput((pbInput[0] & 1) ? OUTPUT_GRAY : OUTPUT_COLOR, (pbInput[0] & 2) ? 0 : 1);

    // fmemopen refuses a size of 0; an empty movie is a file at its end.
    const uint8_t* pbMovie = pbInput + 1;
    const size_t cbMovie = cbInput - 1;
    FILE* pf = cbMovie == 0 ? std::fopen("/dev/null", "rb")
                            : fmemopen(const_cast<uint8_t*>(pbMovie), cbMovie, "rb");
    MessageReceiver client;
    if (pf != nullptr) {
        pfileMovie = pf;
        hwndClient = &client;
        ResetBitReader();
        fCheckSequenceStart = 1;
        VideoStream* pStream = CreateVideoStream(STREAM_BUFFER_BYTES);
        if (pStream != nullptr) {
            run.cStepCap = HarnessStepCap(cbMovie);
            run.iLastResult = DecodeStep(pStream);
            run.cSteps = 1;
            if (run.iLastResult != DECODE_NOTMPEG1) {
                run.iWidth = pStream->iWidth;
                run.iHeight = pStream->iHeight;
                run.fTooLarge = long(run.iWidth) * run.iHeight > HARNESS_MAX_PIXELS;
            }
            if (run.iLastResult == DECODE_PROGRESS && !run.fTooLarge) {
                AllocateDisplayBuffer(run.iWidth, run.iHeight);
                fPictureReady = 0;
                while (run.iLastResult == DECODE_PROGRESS && run.cSteps < run.cStepCap) {
                    run.iLastResult = DecodeStep(pStream);
                    ++run.cSteps;
                    if (fPictureReady) {
                        fPictureReady = 0;
                        ++run.cPictures;
                    }
                }
                run.fStepCapHit = run.iLastResult == DECODE_PROGRESS;
                FreeDisplayBuffer();
            }
            DestroyVideoStream(pStream);
        }
        std::fclose(pf);
        pfileMovie = nullptr;
        hwndClient = nullptr;
        pCurrentStream = nullptr;
    }

    QMSG q;
    while (client.Take(&q)) {
        ++run.cMessages;
        if (q.msg == UM_BADENCODING) ++run.cBadEncoding;
    }
    HarnessSetOutput(iSavedMode, fSavedDive);
    return run;
}
