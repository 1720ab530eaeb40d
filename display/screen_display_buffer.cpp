// The player's display buffer: see screen_display_buffer.h.
#include "display/screen_display_buffer.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "display/dive_binding.h"
#include "output/color_tables.h"
#include "shell/client_window.h"
#include "shell/message_boxes.h"

std::atomic<int> fPictureReady{0};
HMTX hsemDisplay = nullptr;
uint32_t ulGrayBuffer = 0;
uint32_t ulColorBuffer = 0;
HDC hdcMemory = nullptr;
HPS hpsMemory = nullptr;
HBITMAP hbmDisplay = nullptr;
BITMAPINFOHEADER2 DisplayBitmapHeader;
BITMAPINFO2* pbmiDisplay = nullptr;
BYTE* pbDisplayBits = nullptr;
int fBufferHoldsPicture = 0;

namespace {

// The storage behind pbmiDisplay and pbDisplayBits.
std::vector<uint8_t> abBitmapInfo;
std::vector<BYTE> abDisplayBits;
// The picture size the display buffer was made for; an update copies no
// more than that.
int cxDisplay = 0;
int cyDisplay = 0;

// The lock is held for the whole of each operation below; with a message
// box open the other thread waits. A request made while this thread holds
// the lock already (a box of the outer holder is open) answers
// ERROR_SEM_BUSY: then the outer holder's lock is not released here.
class DisplayLock {
  public:
    DisplayLock() : fTaken(DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT) == NO_ERROR) {}
    ~DisplayLock() {
        if (fTaken) DosReleaseMutexSem(hsemDisplay);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

  private:
    bool fTaken;
};

// The failure of an update, kept for the main thread to show: its text,
// whether it is DIVE's (a DIVE result) or the graphics engine's (the last
// error code), and the code.
struct DisplayFailure {
    const char* pszText = nullptr;
    bool fDive = false;
    ULONG ulCode = 0;
};
std::mutex mutexFailure;
DisplayFailure failureKept;
bool fShowingFailure = false;  // main thread

void KeepFailure(const char* pszText, bool fDive, ULONG ulCode) {
    bool fFirst;
    {
        std::lock_guard<std::mutex> lock(mutexFailure);
        fFirst = failureKept.pszText == nullptr;
        failureKept = DisplayFailure{pszText, fDive, ulCode};
    }
    // One message wakes the window; later failures wait in the slot.
    if (fFirst) WinPostMsg(hwndClient, UM_DISPLAYERROR, 0, 0);
}

void AllocateDiveBuffer(int iWidth, int iHeight) {
    const bool fGray = iOutputMode == OUTPUT_GRAY;
    uint32_t* pulBuffer = fGray ? &ulGrayBuffer : &ulColorBuffer;
    const ULONG ulResult = pfnDiveAllocImageBuffer(hDive, pulBuffer, fGray ? FOURCC_GREY : FOURCC_Y2X2,
                                                   uint32_t(iWidth), uint32_t(iHeight), 0, nullptr);
    if (ulResult != DIVE_SUCCESS) {
        *pulBuffer = 0;
        DiveErrorBox(fGray ? "Error allocating gray DIVE buffer!" : "Error allocating color DIVE buffer!",
                     ulResult);
    }
}

// Each step runs even when an earlier one failed, and reports its own
// failure.
void AllocateMemoryBitmap(int iWidth, int iHeight) {
    hdcMemory = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, nullptr);
    if (hdcMemory == nullptr) ErrorBox("Error creating memory DC !", TRUE);
    const SIZEL sizl{0, 0};
    hpsMemory = GpiCreatePS(hab, hdcMemory, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    if (hpsMemory == nullptr) ErrorBox("Error creating memory PS !", TRUE);

    DisplayBitmapHeader = BITMAPINFOHEADER2{};
    DisplayBitmapHeader.cbFix = sizeof(BITMAPINFOHEADER2);
    DisplayBitmapHeader.cx = ULONG(iWidth);
    DisplayBitmapHeader.cy = ULONG(iHeight);
    DisplayBitmapHeader.cPlanes = 1;
    DisplayBitmapHeader.cBitCount = 8;
    DisplayBitmapHeader.cclrUsed = ULONG(iPaletteSize);
    if (pbmiDisplay == nullptr) {
        // The header, the palette's entries and 3 spare bytes.
        abBitmapInfo.assign(sizeof(BITMAPINFOHEADER2) + sizeof(RGB2) * size_t(iPaletteSize) + 3, 0);
        pbmiDisplay = reinterpret_cast<BITMAPINFO2*>(abBitmapInfo.data());
    }
    std::memcpy(pbmiDisplay, &DisplayBitmapHeader, sizeof DisplayBitmapHeader);
    const size_t cbPalette = sizeof(RGB2) * size_t(iPaletteSize);
    if (aulPalette != nullptr && sizeof(BITMAPINFOHEADER2) + cbPalette <= abBitmapInfo.size())
        std::memcpy(abBitmapInfo.data() + sizeof(BITMAPINFOHEADER2), aulPalette, cbPalette);

    abDisplayBits.assign(size_t(BitmapRowBytes(iWidth)) * size_t(iHeight), 0);
    pbDisplayBits = abDisplayBits.data();

    hbmDisplay = GpiCreateBitmap(hpsMemory, &DisplayBitmapHeader, 0, nullptr, pbmiDisplay);
    if (hbmDisplay == nullptr) ErrorBox("Error creating bitmap !", TRUE);
    if (GpiSetBitmap(hpsMemory, hbmDisplay) == HBM_ERROR) ErrorBox("Error setting bitmap !", TRUE);
}

// Copies the packed planes into the DIVE image buffer. False when the
// buffer could not be reached.
bool UpdateDiveBuffer(const VideoStream* pStream, const uint8_t* pbOutput) {
    const bool fGray = iOutputMode == OUTPUT_GRAY;
    const uint32_t ulBuffer = fGray ? ulGrayBuffer : ulColorBuffer;
    uint8_t* pbImage = nullptr;
    uint32_t cbLine = 0, cLines = 0;
    ULONG ulResult = pfnDiveBeginImageBufferAccess(hDive, ulBuffer, &pbImage, &cbLine, &cLines);
    if (ulResult != DIVE_SUCCESS) {
        KeepFailure("Error accessing DIVE buffer!", true, ulResult);
        return false;
    }
    const int w = pStream->iWidth, h = pStream->iHeight;
    // The image buffer was made for this size; a picture of another size
    // is not copied into it.
    if (pbImage != nullptr && w == cxDisplay && h == cyDisplay) {
        if (cbLine <= uint32_t(w)) {
            std::memcpy(pbImage, pbOutput, size_t(DiveImageBytes(w, h, iOutputMode)));
        } else {
            // Longer lines than the picture: row by row, the chrominance
            // planes in lines of half the length behind the luminance lines.
            const uint8_t* pbFrom = pbOutput;
            for (int y = 0; y < h; ++y, pbFrom += w) std::memcpy(pbImage + size_t(y) * cbLine, pbFrom, size_t(w));
            if (!fGray) {
                const size_t cbChromaLine = cbLine / 2;
                uint8_t* pbPlane = pbImage + size_t(cbLine) * size_t(cLines);
                for (int iPlane = 0; iPlane < 2; ++iPlane) {
                    for (int y = 0; y < h / 2; ++y, pbFrom += w / 2)
                        std::memcpy(pbPlane + size_t(y) * cbChromaLine, pbFrom, size_t(w / 2));
                    pbPlane += cbChromaLine * size_t(cLines / 2);
                }
            }
        }
    }
    ulResult = pfnDiveEndImageBufferAccess(hDive, ulBuffer);
    if (ulResult != DIVE_SUCCESS) KeepFailure("Error ending access to DIVE buffer!", true, ulResult);
    return true;
}

// Copies the visible rows into the bitmap's bottom-up rows and hands them
// to the bitmap.
void UpdateMemoryBitmap(const VideoStream* pStream, const uint8_t* pbOutput) {
    const int cbRow = BitmapRowBytes(cxDisplay);
    const int w = pStream->iWidth < cxDisplay ? pStream->iWidth : cxDisplay;
    const int h = pStream->iHeight < cyDisplay ? pStream->iHeight : cyDisplay;
    const size_t cbStride = size_t(16) * size_t(pStream->iMbWidth);
    if (pbDisplayBits != nullptr && w > 0)
        for (int i = 0; i < h; ++i)
            std::memcpy(pbDisplayBits + size_t(cyDisplay - 1 - i) * size_t(cbRow), pbOutput + size_t(i) * cbStride,
                        size_t(w));
    if (GpiSetBitmapBits(hpsMemory, 0, cyDisplay, pbDisplayBits, pbmiDisplay) == GPI_ALTERROR)
        KeepFailure("Error setting bitmap bits!", false, WinGetLastError(hab));
}

}  // namespace

void ReportDisplayError() {
    // A failure that comes while a box is open is shown after it, by the
    // call that opened it.
    if (fShowingFailure) return;
    fShowingFailure = true;
    for (;;) {
        DisplayFailure failure;
        {
            std::lock_guard<std::mutex> lock(mutexFailure);
            failure = failureKept;
            failureKept = DisplayFailure{};
        }
        if (failure.pszText == nullptr) break;
        if (failure.fDive) {
            DiveErrorBox(failure.pszText, failure.ulCode);
        } else {
            SetLastPlatformError(failure.ulCode);
            ErrorBox(failure.pszText, TRUE);
        }
    }
    fShowingFailure = false;
}

uint64_t DiveImageBytes(int iWidth, int iHeight, int iMode) {
    const uint64_t cbLuma = uint64_t(iWidth) * uint64_t(iHeight);
    return iMode == OUTPUT_GRAY ? cbLuma : cbLuma + 2 * (cbLuma / 4);
}

void FreeDisplayBuffer() {
    DisplayLock lock;
    // Whatever fUseDive says now: a buffer allocated before the DIVE
    // command switched DIVE off is released too.
    uint32_t* pulBuffer = ulColorBuffer != 0 ? &ulColorBuffer : ulGrayBuffer != 0 ? &ulGrayBuffer : nullptr;
    if (pulBuffer != nullptr) {
        const ULONG ulResult =
            pfnDiveFreeImageBuffer != nullptr ? pfnDiveFreeImageBuffer(hDive, *pulBuffer) : DIVE_SUCCESS;
        *pulBuffer = 0;
        if (ulResult != DIVE_SUCCESS) DiveErrorBox("Failed to free image buffer", ulResult);
    }
    if (hdcMemory != nullptr) DevCloseDC(hdcMemory);
    hdcMemory = nullptr;
    if (hpsMemory != nullptr) GpiDestroyPS(hpsMemory);
    hpsMemory = nullptr;
    if (hbmDisplay != nullptr) GpiDeleteBitmap(hbmDisplay);
    hbmDisplay = nullptr;
    cxDisplay = cyDisplay = 0;
    fBufferHoldsPicture = 0;
}

void AllocateDisplayBuffer(int iWidth, int iHeight) {
    FreeDisplayBuffer();
    DisplayLock lock;
    cxDisplay = iWidth;
    cyDisplay = iHeight;
    if (fUseDive && pfnDiveAllocImageBuffer != nullptr)
        AllocateDiveBuffer(iWidth, iHeight);
    else if (!fUseDive)
        AllocateMemoryBitmap(iWidth, iHeight);
}

void UpdateDisplayBuffer(VideoStream* pStream) {
    DisplayLock lock;
    const PictImage* pPict = pStream->ppictCurrent;
    if (pPict == nullptr) return;
    if (fUseDive) {
        if (pfnDiveBeginImageBufferAccess == nullptr || !UpdateDiveBuffer(pStream, pPict->pbOutput)) return;
    } else {
        UpdateMemoryBitmap(pStream, pPict->pbOutput);
    }
    fBufferHoldsPicture = 1;
    fPictureReady = 1;
}
