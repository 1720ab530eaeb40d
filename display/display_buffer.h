// The display buffer: the one picture the window shows.
//
// UpdateDisplayBuffer copies the picture that display order has reached into
// it under hsemDisplay and sets fPictureReady. This build keeps the buffer in
// memory in the two forms the display paths use, so a headless program (or a
// test) can take each picture as the window would.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct VideoStream;

extern std::mutex hsemDisplay;
extern std::atomic<int> fPictureReady;

// The memory form of the display buffer. On the DIVE path it holds the
// packed planes (Y, then Cr, then Cb; Y alone in gray); on the bitmap path
// the 8-bit rows of the memory bitmap, bottom row first, R bytes each.
struct DisplayBuffer {
    int iWidth = 0;
    int iHeight = 0;
    int fDive = 0;
    int iMode = 0;
    int iRowBytes = 0;           // R of the bitmap path
    std::vector<uint8_t> abBits;
};
extern DisplayBuffer displayBuffer;

// Bytes of the rows of an 8-bit bitmap row of the given width (4-byte aligned).
inline int BitmapRowBytes(int iWidth) { return ((iWidth * 8 + 31) / 32) * 4; }

void AllocateDisplayBuffer(int iWidth, int iHeight);
void FreeDisplayBuffer();
void UpdateDisplayBuffer(VideoStream* pStream);
