// One movie held in memory, decoded from start to end as the player would:
// shared by the libFuzzer target and the test that replays the inputs that
// once failed.
//
// An input is one byte of output settings followed by the movie's bytes.
// Bit 0 of the settings byte selects gray (set) or colour, bit 1 the bitmap
// path (set) or DIVE. Bit 2 puts the movie into packs before it is served,
// so that a video stream reaches the decoder through the system layer (see
// HarnessPacks); a movie that is a system stream already goes through it
// anyway. The movie is served through fmemopen as the movie
// file; the stream is opened as movie control opens one (reader reset, the
// sequence start check, a first step that reads the sequence header), the
// display buffer is made for the stream's size, and DecodeStep runs until
// it returns anything but DECODE_PROGRESS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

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

// The movie as a system stream: each piece of 2^(5 + 2 x bits 3-4) bytes
// (32 to 16384) in a video packet of its own behind a pack header, MPEG-1
// packs and packets, or program stream ones when bit 5 is set; bit 6 puts a
// sound packet between the video packets.
inline std::vector<uint8_t> HarnessPacks(const uint8_t* pbMovie, size_t cbMovie, uint8_t bSettings) {
    const size_t cbPiece = size_t(32) << (2 * ((bSettings >> 3) & 3));
    const bool fProgram = (bSettings & 0x20) != 0, fSound = (bSettings & 0x40) != 0;
    std::vector<uint8_t> packs;
    auto put = [&packs](std::initializer_list<uint8_t> bytes) { packs.insert(packs.end(), bytes); };
    for (size_t i = 0; i < cbMovie; i += cbPiece) {
        const size_t cb = cbMovie - i < cbPiece ? cbMovie - i : cbPiece;
        if (fProgram) put({0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8});
        else put({0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x1B, 0x91});
        if (fSound) put({0x00, 0x00, 0x01, 0xC0, 0x00, 0x05, 0x0F, 0xFF, 0xFD, 0x80, 0x00});
        // Video packet: length, then the header (program stream: no
        // optional fields; MPEG-1: no time stamps), then the piece.
        const size_t cbHeader = fProgram ? 3 : 1;
        const size_t cbPacket = cbHeader + cb;
        put({0x00, 0x00, 0x01, 0xE0, uint8_t(cbPacket >> 8), uint8_t(cbPacket)});
        if (fProgram) put({0x81, 0x00, 0x00});
        else put({0x0F});
        packs.insert(packs.end(), pbMovie + i, pbMovie + i + cb);
    }
    put({0x00, 0x00, 0x01, 0xB9});
    return packs;
}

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
    size_t cbMovie = cbInput - 1;
    std::vector<uint8_t> packs;
    if (pbInput[0] & 4) {
        packs = HarnessPacks(pbMovie, cbMovie, pbInput[0]);
        pbMovie = packs.data();
        cbMovie = packs.size();
    }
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
