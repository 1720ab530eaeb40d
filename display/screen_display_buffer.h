// The player's display buffer, in the form the screen path needs: a DIVE
// image buffer ("GREY" or "Y2X2", which DIVE scales and converts on the way
// to the screen), or an 8-bit memory bitmap whose colour table is the
// palette, copied to the window by a stretching block transfer.
//
// Whoever reads or writes the display buffer, allocates it or releases it
// holds hsemDisplay for that time: the decoder thread updates it while the
// main thread paints it.
#pragma once

#include <cstdint>

#include "display/display_buffer.h"
#include "platform/pm.h"

// The display-buffer lock, created free with the client window.
extern HMTX hsemDisplay;

// DIVE image buffer numbers; 0 when none. At most one is non-zero.
extern uint32_t ulGrayBuffer;
extern uint32_t ulColorBuffer;

// The memory bitmap: its device context, presentation space and bitmap.
extern HDC hdcMemory;
extern HPS hpsMemory;
extern HBITMAP hbmDisplay;
// The memory bitmap's header, and the header followed by the palette as its
// colour table (allocated at the first allocation, kept for the process).
extern BITMAPINFOHEADER2 DisplayBitmapHeader;
extern BITMAPINFO2* pbmiDisplay;
// The bitmap's rows as the graphics engine takes them: BitmapRowBytes(width)
// bytes each, the bottom row of the picture first. Resized at every
// allocation of a memory bitmap and kept for the process.
extern BYTE* pbDisplayBits;

// A picture has been copied in since the display buffer was made. Read and
// written with hsemDisplay held: the paint tests it instead of the decoder's
// picture roles, which the decoder thread may be changing meanwhile.
extern int fBufferHoldsPicture;

// A failed update of the display buffer cannot be shown where it happens:
// the decoder thread never opens a window. UpdateDisplayBuffer keeps the
// failure (the last one, when several come before it is shown) and posts
// UM_DISPLAYERROR to the client; the main thread then shows its box with
// ReportDisplayError, which the client calls for UM_DISPLAYERROR and after
// every paint. Both parameters of the message are 0.
constexpr ULONG UM_DISPLAYERROR = 0x1012;
// Main thread: shows the box of the failure kept since the last call, if
// any, and of any that comes while that box is open, one after the other.
void ReportDisplayError();

// Bytes UpdateDisplayBuffer copies into a DIVE image buffer of a picture of
// the given size: the luminance, and in colour two chrominance planes of a
// quarter of it each.
uint64_t DiveImageBytes(int iWidth, int iHeight, int iMode);
