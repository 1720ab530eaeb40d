// Painting the client window's picture area, and keeping the DIVE blitter in
// step with the window.
//
// The picture area always shows the display buffer stretched to the whole
// area: through DIVE by a blit of the image buffer with a blitter that knows
// the source format and size, the area's size, its position on the screen
// and its visible rectangles; otherwise by a stretching block transfer from
// the memory bitmap. The paint also writes the status field with the frame
// rate and, while playing, releases the decoder thread for the next
// picture. Everything here runs on the main thread, from the client window
// procedure.
#pragma once

#include "platform/pm.h"

// The graphics-engine transfer: target lower-left and upper-right, source
// lower-left and upper-right.
extern POINTL aptlBlit[4];
// The DIVE blitter is set up for the current visible region.
extern int fBlitterReady;
// The open movie has a picture to show.
extern int fHavePicture;

// WM_PAINT.
void PaintWindow(HWND hwnd);
// Tells the DIVE blitter the source, the picture area and its visible
// rectangles: from the window's visible region, or (fromVisibleRegion
// false) the whole picture area as one rectangle. Nothing without DIVE.
void SetUpBlitter(HWND hwnd, BOOL fromVisibleRegion);

// Flips between colour and gray output: fColor, iOutputMode, the blitter,
// the colour tables, the display buffer of an open movie, "ColorFlag" and
// button 155. The caller holds the decoder (the thread is parked).
void ChangeColorMode(HWND hwnd);

// The other handlers of the client window procedure.
// WM_SIZE: the picture area takes the new size (unless minimised).
void SizePictureArea(HWND hwnd, LONG cx, LONG cy);
// WM_VRNDISABLED: the blitter stops drawing.
void DisableBlitter();
// WM_REALIZEPALETTE: DIVE takes the screen's palette.
void RealizeDivePalette();
// WM_ERASEBACKGROUND: fills the rectangle with the background colour.
void EraseBackground(HPS hps, const RECTL* prcl);

