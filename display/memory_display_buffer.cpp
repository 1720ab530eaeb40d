// Display buffer in memory: see memory_display_buffer.h.
#include "display/memory_display_buffer.h"

#include <cstring>

#include "decoder/video_stream.h"
#include "output/color_tables.h"

// Keeps the display buffer as a plain byte vector guarded by hsemDisplay. AllocateDisplayBuffer
// sizes it for fUseDive and iOutputMode, and UpdateDisplayBuffer copies the current picture into
// it, clipped to the allocated size. Free and Allocate each take the lock separately. An update
// that falls between the two finds an empty buffer and returns without setting fPictureReady.
std::mutex hsemDisplay;
std::atomic<int> fPictureReady{0};
DisplayBuffer displayBuffer;
bool fDisplayDiscardsPictures = false;

void FreeDisplayBuffer() {
    std::lock_guard<std::mutex> lock(hsemDisplay);
    displayBuffer = DisplayBuffer{};
}

void AllocateDisplayBuffer(int iWidth, int iHeight) {
    FreeDisplayBuffer();
    std::lock_guard<std::mutex> lock(hsemDisplay);
    displayBuffer.iWidth = iWidth;
    displayBuffer.iHeight = iHeight;
    displayBuffer.fDive = fUseDive;
    displayBuffer.iMode = iOutputMode;
    size_t cb;
    if (fUseDive) {
        const size_t luma = size_t(iWidth) * iHeight;
        // The packed chroma planes use the integer halves of the size.
        cb = iOutputMode == OUTPUT_COLOR ? luma + 2 * size_t(iWidth / 2) * (iHeight / 2) : luma;
    } else {
        displayBuffer.iRowBytes = BitmapRowBytes(iWidth);
        cb = size_t(displayBuffer.iRowBytes) * iHeight;
    }
    displayBuffer.abBits.assign(cb, 0);
}

void UpdateDisplayBuffer(VideoStream* pStream) {
    if (fDisplayDiscardsPictures) {
        fPictureReady = 1;
        return;
    }
    std::lock_guard<std::mutex> lock(hsemDisplay);
    const PictImage* pict = pStream->ppictCurrent;
    DisplayBuffer& d = displayBuffer;
    // With no picture or no buffer, fPictureReady stays as it was.
    if (pict == nullptr || d.abBits.empty()) return;
    // The buffer was made for the open movie; never copy more than it holds.
    const int w = d.iWidth < pStream->iWidth ? d.iWidth : pStream->iWidth;
    const int h = d.iHeight < pStream->iHeight ? d.iHeight : pStream->iHeight;
    if (d.fDive) {
        // pbOutput holds 1.5 x W x H bytes.
        const size_t cbOutput = size_t(384) * pStream->iMbWidth * pStream->iMbHeight;
        std::memcpy(d.abBits.data(), pict->pbOutput,
                    d.abBits.size() < cbOutput ? d.abBits.size() : cbOutput);
    } else {
        // Source rows are 16*iMbWidth bytes apart. Picture row 0 goes to the buffer's last row.
        const int stride = 16 * pStream->iMbWidth;
        for (int i = 0; i < h; ++i)
            std::memcpy(&d.abBits[size_t(d.iHeight - 1 - i) * d.iRowBytes],
                        pict->pbOutput + size_t(i) * stride, w);
    }
    fPictureReady = 1;
}
