// Sequence, group-of-pictures and picture headers, with the extension and
// user data that may follow each. The parsers read the standard's fields in
// order and store them; markers are stepped over unchecked. The sequence
// header creates the picture store; the picture header decides whether a
// picture can be decoded and picks the buffer it goes into.
#include "decoder/headers.h"

#include <cstdlib>
#include <cstring>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "decoder/vlc_tables.h"
#include "player/frame_stats.h"

// Largest padded picture dimension a 12-bit size field can ask for.
constexpr int MAX_PICTURE_SIDE = 4096;

// Replaces *ppb by a new data block read up to the next start code.
static void ReplaceDataBlock(uint8_t** ppb) {
    std::free(*ppb);
    *ppb = ReadDataBytes();
}

// The tail of every header: at most one extension block, then at most one
// user data block.
static void ReadDataBlocks(uint8_t** ppbExt, uint8_t** ppbUser) {
    NextStartCode();
    if (ShowBits32() == EXTENSION_START_CODE) {
        FlushBits(32);
        ReplaceDataBlock(ppbExt);
    }
    if (ShowBits32() == USER_DATA_START_CODE) {
        FlushBits(32);
        ReplaceDataBlock(ppbUser);
    }
}

// 64 matrix values arrive in zigzag scan order; value k goes to the natural
// position of scan position k.
static void LoadMatrix(uint8_t* abMatrix) {
    for (int k = 0; k < 64; ++k) abMatrix[aiZigzag[k]] = uint8_t(GetBits(8));
}

static bool CreatePictureStore(VideoStream* pStream) {
    const int iW = 16 * pStream->iMbWidth;
    const int iH = 16 * pStream->iMbHeight;
    if (iW <= 0 || iH <= 0 || iW > MAX_PICTURE_SIDE || iH > MAX_PICTURE_SIDE) return false;
    for (PictImage*& pPict : pStream->appictStore) {
        pPict = CreatePictImage(iW, iH);
        if (pPict == nullptr) {
            for (PictImage*& pFree : pStream->appictStore) {
                DestroyPictImage(pFree);
                pFree = nullptr;
            }
            return false;
        }
    }
    return true;
}

int ParseSequenceHeader(VideoStream* pStream) {
    FlushBits(32);
    const int iWidth = int(GetBits(12));
    const int iHeight = int(GetBits(12));
    if (pStream->appictStore[0] == nullptr) {
        pStream->iWidth = iWidth;
        pStream->iHeight = iHeight;
        pStream->iMbWidth = (iWidth + 15) / 16;
        pStream->iMbHeight = (iHeight + 15) / 16;
        if (!CreatePictureStore(pStream)) return -1;
    }
    // A later header of another size keeps the size of the store: every
    // picture of the movie is decoded and shown at the first size.

    pStream->bAspectCode = uint8_t(GetBits(4));
    pStream->bRateCode = uint8_t(GetBits(4));
    pStream->iBitRate = int(GetBits(18));
    FlushBits(1);
    pStream->iVbvBufferSize = int(GetBits(10));
    pStream->fConstrained = int(GetBit());

    if (GetBit())
        LoadMatrix(pStream->abIntraMatrix);
    else
        std::memcpy(pStream->abIntraMatrix, abDefaultIntraMatrix, 64);
    if (GetBit())
        LoadMatrix(pStream->abNonIntraMatrix);
    else
        std::memset(pStream->abNonIntraMatrix, 16, 64);

    ReadDataBlocks(&pStream->pbSeqExtData, &pStream->pbSeqUserData);
    return 1;
}

int ParseGroupHeader(VideoStream* pStream) {
    FlushBits(32);
    pStream->fDropFrame = int(GetBit());
    pStream->iTcHours = int(GetBits(5));
    pStream->iTcMinutes = int(GetBits(6));
    FlushBits(1);
    pStream->iTcSeconds = int(GetBits(6));
    pStream->iTcPictures = int(GetBits(6));
    pStream->fClosedGop = int(GetBit());
    pStream->fBrokenLink = int(GetBit());
    ReadDataBlocks(&pStream->pbGopExtData, &pStream->pbGopUserData);
    return 1;
}

// f_code 1..7 gives r_size 0..6 and f = 1 << r_size. The forbidden f_code 0
// gives r_size -1 and f 0, which the macroblock layer refuses to use.
static void SetMotionCode(int iFCode, int* piRSize, int* piF) {
    *piRSize = iFCode - 1;
    *piF = iFCode > 0 ? 1 << (iFCode - 1) : 0;
}

int ParsePictureHeader(VideoStream* pStream) {
    FlushBits(32);
    pStream->iTemporalRef = int(GetBits(10));
    pStream->iPictType = int(GetBits(3));
    const int iType = pStream->iPictType;

    // Pictures that lack their reference pictures are not decoded. Neither
    // are pictures of the forbidden or reserved coding types, nor any picture
    // of a stream that has no picture store.
    if ((iType == PICT_P && pStream->ppictFuture == nullptr) ||
        (iType == PICT_B && (pStream->ppictPast == nullptr || pStream->ppictFuture == nullptr)) ||
        iType < PICT_I || iType > PICT_D || pStream->appictStore[0] == nullptr)
        return PICTURE_SKIPPED;

    PictureTypeStats[0].iType = iType;
    PictureTypeStats[0].iCount = 1;

    pStream->iVbvDelay = int(GetBits(16));
    if (iType == PICT_P || iType == PICT_B) {
        pStream->fFullPelFwd = int(GetBit());
        SetMotionCode(int(GetBits(3)), &pStream->iFwdRSize, &pStream->iFwdF);
    }
    if (iType == PICT_B) {
        pStream->fFullPelBwd = int(GetBit());
        SetMotionCode(int(GetBits(3)), &pStream->iBwdRSize, &pStream->iBwdF);
    }
    std::free(pStream->pbPictExtraInfo);
    pStream->pbPictExtraInfo = ReadExtraInfo();
    ReadDataBlocks(&pStream->pbPictExtData, &pStream->pbPictUserData);

    PictImage* pFree = nullptr;
    for (PictImage* pPict : pStream->appictStore) {
        if (pPict->ulLock == 0) {
            pFree = pPict;
            break;
        }
    }
    if (pFree == nullptr) {
        WinPostMsg(hwndClient, UM_RINGFULL, 0, 0);
        return -1;
    }
    pStream->ppictCurrent = pFree;
    pStream->iPastMbAddress = -1;
    pStream->fPictureInProgress = 1;
    return 1;
}
