// The display buffer in plain memory, for programs without a window: the
// headless decoder tool, the fuzz target and the decoder tests take each
// picture from here as the window would.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "display/display_buffer.h"

extern std::mutex hsemDisplay;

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
// Set by a program that never looks at the pictures (a speed measurement):
// UpdateDisplayBuffer then only announces each picture, like a display
// that shows nothing, and the buffer keeps what it held.
extern bool fDisplayDiscardsPictures;
