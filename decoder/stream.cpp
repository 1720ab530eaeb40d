// The VideoStream record, its picture store, and DecodeStep, the one entry
// into the decoder: each call parses one header or decodes up to
// MB_PER_STEP macroblocks, then saves the reader's position in the stream.
#include <cstdlib>
#include <cstring>
#include <new>

#include "decoder/bit_reader.h"
#include "decoder/headers.h"
#include "decoder/video_stream.h"
#include "display/display_buffer.h"

VideoStream* pCurrentStream;
int fCheckSequenceStart;
uint8_t abClampTable[1024];

const uint8_t abDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,
};

static void FillClampTable() {
    for (int i = 0; i < 1024; ++i) {
        const int v = i - 384;
        abClampTable[i] = uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : v);
    }
}

VideoStream* CreateVideoStream(int iBufferBytes) {
    if (iBufferBytes < 4) return nullptr;
    const int cWords = int((int64_t(iBufferBytes) + 3) / 4);
    VideoStream* pStream = static_cast<VideoStream*>(std::calloc(1, sizeof(VideoStream)));
    if (pStream == nullptr) return nullptr;
    std::memcpy(pStream->abIntraMatrix, abDefaultIntraMatrix, 64);
    std::memset(pStream->abNonIntraMatrix, 16, 64);
    FillClampTable();
    // Room behind the words a refill may fill for the end-of-data words.
    pStream->pulBuffer =
        static_cast<uint32_t*>(std::calloc(size_t(cWords) + END_GUARD_WORDS, sizeof(uint32_t)));
    if (pStream->pulBuffer == nullptr) {
        std::free(pStream);
        return nullptr;
    }
    pStream->iBufferWords = cWords - 1;
    pStream->iSavedBitOffset = 0;
    pStream->iSavedWordsLeft = 0;
    pStream->pulSavedWord = pStream->pulBuffer;
    return pStream;
}

void DestroyPictImage(PictImage* pPict) {
    if (pPict == nullptr) return;
    std::free(pPict->pbY);  // the one block of CreatePictImage
    std::free(pPict);
}

// One block holds the planes, in the order the DIVE path packs them (Y, Cr,
// Cb), and behind them the output buffer, where PictOutputStore finds it.
// Where the packed form is the planes themselves, CompletePicture then
// points pbOutput at them instead of copying them.
PictImage* CreatePictImage(int iW, int iH) {
    const size_t size = size_t(iW) * size_t(iH);
    const size_t cbPlanes = size + 2 * (size / 4);
    PictImage* pPict = static_cast<PictImage*>(std::calloc(1, sizeof(PictImage)));
    if (pPict == nullptr) return nullptr;
    uint8_t* const pbBlock = static_cast<uint8_t*>(std::malloc(2 * cbPlanes));
    if (pbBlock == nullptr) {
        std::free(pPict);
        return nullptr;
    }
    pPict->pbY = pbBlock;
    pPict->pbCr = pbBlock + size;
    pPict->pbCb = pPict->pbCr + size / 4;
    pPict->pbOutput = pbBlock + cbPlanes;
    // Gray output decodes no chrominance; a later change to colour predicts
    // from these planes until the next intra picture, so they start neutral
    // rather than as whatever the allocation held.
    std::memset(pPict->pbCr, 128, 2 * (size / 4));
    pPict->ulLock = 0;
    return pPict;
}

void DestroyVideoStream(VideoStream* pStream) {
    if (pStream == nullptr) return;
    std::free(pStream->pbSeqExtData);
    std::free(pStream->pbSeqUserData);
    std::free(pStream->pbGopExtData);
    std::free(pStream->pbGopUserData);
    std::free(pStream->pbPictExtraInfo);
    std::free(pStream->pbPictExtData);
    std::free(pStream->pbPictUserData);
    std::free(pStream->pbSliceExtraInfo);
    std::free(pStream->pulBuffer);
    for (PictImage* pPict : pStream->appictStore) DestroyPictImage(pPict);
    std::free(pStream);
}

// Shows the newest reference picture, which display order still holds back.
static int EndOfSequence(VideoStream* pStream) {
    if (pStream->ppictFuture != nullptr) {
        pStream->ppictCurrent = pStream->ppictFuture;
        UpdateDisplayBuffer(pStream);
    }
    return DECODE_END;
}

// Passes over a picture that cannot be decoded: stops in front of the next
// picture, group-of-pictures or sequence end code, or at the end of the data.
static void SkipPicture() {
    if (NextStartCode() < 0) return;
    uint32_t code = ShowBits32();
    if (code == PICTURE_START_CODE) return;
    for (;;) {
        if (code == GROUP_START_CODE || code == SEQUENCE_END_CODE) return;
        FlushBits(24);
        if (NextStartCode() < 0) return;
        code = ShowBits32();
        if (code == PICTURE_START_CODE) return;
    }
}

// Picture header, then at once its first slice and macroblocks.
static int DecodePicture(VideoStream* pStream) {
    const int iResult = ParsePictureHeader(pStream);
    if (iResult == PICTURE_SKIPPED) {
        SkipPicture();
        return 1;
    }
    if (iResult != 1) return -1;
    ParseSliceHeader(pStream);
    return DecodeMacroblocks(pStream);
}

// An MPEG-2 video stream begins like an MPEG-1 one, but its first sequence
// header is followed by a sequence extension: an extension start code whose
// first four bits (extension_start_code_identifier) are 1. An MPEG-1 stream
// has no such extension.
static bool CarriesSequenceExtension(const VideoStream* pStream) {
    return pStream->pbSeqExtData != nullptr && (pStream->pbSeqExtData[0] >> 4) == SEQUENCE_EXTENSION_ID;
}

int DecodeStep(VideoStream* pStream) {
    if (pStream == nullptr) return DECODE_NOSTREAM;
    pCurrentStream = pStream;
    RestoreBitReader(pStream);

    if (fCheckSequenceStart) {
        NextStartCode();
        if (ShowBits32() != SEQUENCE_HEADER_CODE) return DECODE_NOTMPEG1;
        // Only the first sequence header can fail: it refuses the stream
        // when it leaves no usable picture store, or when it is MPEG-2's.
        if (ParseSequenceHeader(pStream) != 1 || CarriesSequenceExtension(pStream))
            return DECODE_NOTMPEG1;
        fCheckSequenceStart = 0;
        SaveBitReader(pStream);
        return DECODE_PROGRESS;
    }

    // The data is used up: finish the picture in progress, if any, then end
    // the movie as a sequence end code would, showing the held-back
    // reference picture. Without this a stream that lacks its end code would
    // complete the same picture again at every step.
    RefillTest();
    if (fEndOfData && iWordsLeft <= 0) {
        if (!pStream->fPictureInProgress) return EndOfSequence(pStream);
        CompletePicture(pStream);
        SaveBitReader(pStream);
        return DECODE_PROGRESS;
    }

    int iResult = 1;
    const uint32_t code = ShowBits32();
    if (code == PICTURE_START_CODE) {
        iResult = DecodePicture(pStream);
    } else if (code == SEQUENCE_HEADER_CODE) {
        if (ParseSequenceHeader(pStream) != 1) return DECODE_NOTMPEG1;
    } else if (code == SEQUENCE_END_CODE) {
        return EndOfSequence(pStream);
    } else if (code == GROUP_START_CODE) {
        ParseGroupHeader(pStream);
        iResult = DecodePicture(pStream);
    } else if (!pStream->fPictureInProgress && (code >> 8) == 1) {
        // A slice outside any picture, or a start code that has no place at
        // this level: pass over it rather than decode into a picture that is
        // not being built.
        FlushBits(24);
        NextStartCode();
    } else if (code >= SLICE_START_MIN && code <= SLICE_START_MAX) {
        ParseSliceHeader(pStream);
        iResult = DecodeMacroblocks(pStream);
    } else if (pStream->fPictureInProgress) {
        iResult = DecodeMacroblocks(pStream);
    } else {
        // Stray data between pictures: resynchronise at the next start code.
        FlushBits(8);
        NextStartCode();
    }

    if (iResult != 1) {
        WinPostMsg(hwndClient, UM_BADENCODING, 0, 0);
        NextStartCode();
    }
    SaveBitReader(pStream);
    return DECODE_PROGRESS;
}
