// Pieces shared between the window-system-free services (semaphores,
// graphics into memory, modules, message-box dispatch) and the window layer
// built on Qt. Not for the player's own code: it includes platform/pm.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pm.h"

// The kept picture of a window: pels 0x00RRGGBB, rows top row first. The
// window layer owns one per window it paints for; graphics calls draw into
// it and then report the changed rectangle (window coordinates).
struct DrawSurface {
    LONG cx = 0;
    LONG cy = 0;
    std::vector<uint32_t> aulPels;
    void (*pfnChanged)(void* pContext, const RECTL& rcl) = nullptr;
    void* pContext = nullptr;

    void Resize(LONG cxNew, LONG cyNew, uint32_t ulFill);
};

// A device context on a window's surface, and a presentation space drawing
// into a surface (clipped to the rectangle of a paint while one runs).
HDC CreateWindowDC(DrawSurface* pSurface);
HPS CreateSurfacePS(DrawSurface* pSurface);
// The surface a space draws into; null for memory spaces.
DrawSurface* SurfaceOfPS(HPS hps);
void SetPSClip(HPS hps, const RECTL* prclClip);
// Forgets every space and context of a surface that is going away; they
// then fail as invalid handles.
void DetachSurface(DrawSurface* pSurface);
// The colour table of a bitmap as 0x00RRGGBB, and its 8-bit pels; for
// turning a bitmap into an image (menu pictures, captures).
bool QueryBitmapPels(HBITMAP hbm, LONG* pcx, LONG* pcy, std::vector<uint32_t>* paulRgbTopFirst);

// Regions are lists of disjoint rectangles.
void SetRegionRects(HRGN hrgn, const std::vector<RECTL>& arcl);

// Message boxes: the window layer installs the presenter that shows a box.
using MessageBoxPresenter = ULONG (*)(const MessageBoxRecord& box);
void SetMessageBoxPresenter(MessageBoxPresenter pfn);

// The screen the DIVE module draws on: the window layer installs the sink
// that puts pictures into windows, and the screen's size.
using ScreenDrawSink = void (*)(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pbRgb, int32_t iStride,
                                const RECTL* prclVisible, uint32_t cVisible);
void SetScreenDrawSink(ScreenDrawSink pfn, uint32_t ulWidth, uint32_t ulHeight);
// And the functions that lend the module a window's pels for a picture
// wholly visible in it (pfnBeginPels and pfnEndPels of DiveScreen, dive.h).
using ScreenPelsBegin = uint32_t* (*)(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* piStride);
using ScreenPelsEnd = void (*)(int32_t x, int32_t y, int32_t w, int32_t h);
void SetScreenPelsLender(ScreenPelsBegin pfnBegin, ScreenPelsEnd pfnEnd);

// Sets the calling thread's last error and answers the given value, for
// one-line failure returns.
template <typename T>
T FailWith(ULONG ulError, T result) {
    SetLastPlatformError(ulError);
    return result;
}

// The registered resources, or null.
const MenuTemplate* FindMenuResource(ULONG id);
const DialogTemplate* FindDialogResource(ULONG id);
const IconTemplate* FindIconResource(ULONG id);
const BitmapTemplate* FindBitmapResource(ULONG id);
const HelpTable* FindHelpTableResource(ULONG id);
const HelpSubtable* FindHelpSubtableResource(ULONG id);

struct FILEPIECE;
struct stat;
// Writes a file whole as WriteWholeFile does and, when it succeeds, gives
// the new file's status as it stood before the rename (the profile tells its
// own writes from other programs' by it).
APIRET WriteWholeFileStat(const char* pszPath, const FILEPIECE* aPieces, size_t cPieces, struct stat* pstWritten);
