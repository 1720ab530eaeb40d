// The per-movie decoder state and the one entry into the decoder.
//
// A VideoStream holds everything the decoder knows about one open movie: the
// fields of the last sequence, group-of-pictures, picture and slice headers,
// the macroblock-layer state, the bit buffer with the reader's saved position
// and a store of five pictures with their three roles. DecodeStep does one
// bounded piece of work per call (one header, or up to MB_PER_STEP
// macroblocks) and hands finished pictures to the display in display order.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of DecodeStep.
constexpr int DECODE_PROGRESS = 1;
constexpr int DECODE_NOSTREAM = 0;
constexpr int DECODE_END = -1;
constexpr int DECODE_NOTMPEG1 = -2;

constexpr int PICTURE_SKIPPED = -10;

constexpr int STORE_PICTURES = 5;
constexpr int MB_PER_STEP = 100;
constexpr int STREAM_BUFFER_BYTES = 80000;

constexpr uint32_t LOCK_PAST = 2;
constexpr uint32_t LOCK_FUTURE = 4;

// Picture coding types.
constexpr int PICT_I = 1;
constexpr int PICT_P = 2;
constexpr int PICT_B = 3;
constexpr int PICT_D = 4;

// Start codes as ShowBits32 sees them.
constexpr uint32_t PICTURE_START_CODE = 0x00000100;
constexpr uint32_t SLICE_START_MIN = 0x00000101;
constexpr uint32_t SLICE_START_MAX = 0x000001AF;
constexpr uint32_t USER_DATA_START_CODE = 0x000001B2;
constexpr uint32_t SEQUENCE_HEADER_CODE = 0x000001B3;
constexpr uint32_t EXTENSION_START_CODE = 0x000001B5;
constexpr uint32_t SEQUENCE_END_CODE = 0x000001B7;
constexpr uint32_t GROUP_START_CODE = 0x000001B8;
// extension_start_code_identifier of MPEG-2's sequence extension.
constexpr int SEQUENCE_EXTENSION_ID = 1;

// One picture buffer. The planes have the padded size W x H of the first
// sequence header (whole macroblocks); pbOutput holds the picture in the form
// the display path wants, written once when the picture is finished. The
// planes follow each other in one block (Y, Cr, Cb), and the output buffer
// follows them: where the wanted form is those planes as they are, pbOutput
// points at pbY instead, and the picture is not copied.
struct PictImage {
    uint8_t* pbY;       // W x H
    uint8_t* pbCb;      // W/2 x H/2
    uint8_t* pbCr;      // W/2 x H/2
    uint8_t* pbOutput;  // W x H + 2 x (W x H / 4)
    uint32_t ulLock;    // LOCK_PAST | LOCK_FUTURE, 0 when free
};

// The output buffer of a picture of CreatePictImage(iW, iH), behind its
// planes.
inline uint8_t* PictOutputStore(const PictImage* pPict, int iW, int iH) {
    const size_t size = size_t(iW) * size_t(iH);
    return pPict->pbY + size + 2 * (size / 4);
}

struct VideoStream {
    // Sequence header.
    int iWidth;
    int iHeight;
    int iMbHeight;
    int iMbWidth;
    uint8_t bAspectCode;
    uint8_t bRateCode;
    int iBitRate;
    int iVbvBufferSize;
    int fConstrained;
    uint8_t abIntraMatrix[64];     // natural order
    uint8_t abNonIntraMatrix[64];  // natural order
    uint8_t* pbSeqExtData;
    uint8_t* pbSeqUserData;

    // Group-of-pictures header.
    int fDropFrame;
    int iTcHours;
    int iTcMinutes;
    int iTcSeconds;
    int iTcPictures;
    int fClosedGop;
    int fBrokenLink;
    uint8_t* pbGopExtData;
    uint8_t* pbGopUserData;

    // Picture header.
    int iTemporalRef;
    int iPictType;
    int iVbvDelay;
    int fFullPelFwd;
    int iFwdRSize;
    int iFwdF;
    int fFullPelBwd;
    int iBwdRSize;
    int iBwdF;
    uint8_t* pbPictExtraInfo;
    uint8_t* pbPictExtData;
    uint8_t* pbPictUserData;

    // Slice header and macroblock layer.
    int iSliceVertPos;
    int iQuantScale;
    uint8_t* pbSliceExtraInfo;
    int iMbAddress;
    int iPastMbAddress;
    int iMotionHFwdCode;
    int iMotionHFwdR;
    int iMotionVFwdCode;
    int iMotionVFwdR;
    int iMotionHBwdCode;
    int iMotionHBwdR;
    int iMotionVBwdCode;
    int iMotionVBwdR;
    int iCodedBlockPattern;
    int fMbIntra;
    int fPrevMotionFwd;
    int fPrevMotionBwd;
    int iPastIntraAddress;
    int iReconRightFwdPrev;
    int iReconDownFwdPrev;
    int iReconRightBwdPrev;
    int iReconDownBwdPrev;
    alignas(16) int16_t asBlock[64];  // natural order
    int16_t sDcPredY;
    int16_t sDcPredCb;
    int16_t sDcPredCr;

    // Bit reader position between two steps.
    int iSavedBitOffset;
    uint32_t* pulSavedWord;
    int iSavedWordsLeft;
    uint32_t* pulBuffer;
    int iBufferWords;

    // Picture store and roles.
    PictImage* ppictPast;
    PictImage* ppictFuture;
    PictImage* ppictCurrent;
    PictImage* appictStore[STORE_PICTURES];

    // A picture header was accepted and its picture not yet completed. Lets
    // the end of the data finish that picture once, then end the movie.
    int fPictureInProgress;
};

// Process-wide decoder state.
extern VideoStream* pCurrentStream;
extern int fCheckSequenceStart;
// Clamp table for samples: index -384..639 through abClamp + 384.
extern uint8_t abClampTable[1024];
inline uint8_t* const abClamp = abClampTable + 384;
// The default intra quantiser matrix of ISO/IEC 11172-2, natural order.
extern const uint8_t abDefaultIntraMatrix[64];

VideoStream* CreateVideoStream(int iBufferBytes);
void DestroyVideoStream(VideoStream* pStream);
PictImage* CreatePictImage(int iW, int iH);
void DestroyPictImage(PictImage* pPict);

int DecodeStep(VideoStream* pStream);

// Slice layer (slice.cpp).
int ParseSliceHeader(VideoStream* pStream);
void CompletePicture(VideoStream* pStream);
// Runs the macroblock loop of one step. Returns 1 when the step ends normally
// (slice or picture ended, or MB_PER_STEP macroblocks done), -1 when a
// macroblock failed and the step must take its error path.
int DecodeMacroblocks(VideoStream* pStream);
