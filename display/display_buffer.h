// The display buffer: the one picture the window shows.
//
// The decoder hands every picture that display order reaches to
// UpdateDisplayBuffer, which copies it into the display buffer under the
// display lock and sets fPictureReady. Two implementations stand behind
// these declarations, and a program links exactly one of them:
//   display_buffer.cpp         the player's: a DIVE image buffer or an 8-bit
//                              memory bitmap, shown by the paint handler;
//   memory_display_buffer.cpp  the headless tools' and tests': the same two
//                              forms kept in plain memory.
// Each declares its lock, hsemDisplay, in its own header.
#pragma once

#include <atomic>

struct VideoStream;

// Set each time a picture has been copied into the display buffer; the
// thread that runs the decode step clears it before a step and tests it after.
extern std::atomic<int> fPictureReady;

// Bytes of one row of an 8-bit bitmap of the given width (4-byte aligned).
inline int BitmapRowBytes(int iWidth) { return ((iWidth * 8 + 31) / 32) * 4; }

// A display buffer of the given size for the current fUseDive and
// iOutputMode, after releasing the previous one. Main thread.
void AllocateDisplayBuffer(int iWidth, int iHeight);
// Releases whatever display buffer exists. Main thread.
void FreeDisplayBuffer();
// Copies the pbOutput of pStream->ppictCurrent into the display buffer and
// sets fPictureReady. The thread that runs the decode step.
void UpdateDisplayBuffer(VideoStream* pStream);
