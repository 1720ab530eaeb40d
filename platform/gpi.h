// Graphics services: device contexts, presentation spaces, 8-bit bitmaps
// with colour tables, the stretching block transfer, logical colour tables
// and regions.
//
// Coordinates are in pels with the origin at the lower-left corner, y
// growing upwards; rectangles include their lower-left edge and exclude
// their upper-right edge. A memory presentation space draws into the bitmap
// selected into it; a window presentation space (pm.h: WinGetPS,
// WinBeginPaint, or GpiCreatePS on a window device context) draws into the
// window. Memory bitmaps and their transfers need no window system.
#pragma once

#include "platform/dive.h"  // RECTL, shared with the DIVE module
#include "platform/messages.h"

struct POINTL {
    LONG x;
    LONG y;
};
struct SIZEL {
    LONG cx;
    LONG cy;
};

using HAB = ULONG;  // the anchor of the calling thread (pm.h: WinInitialize)
using HDC = struct DeviceContext*;
using HPS = struct PresentationSpace*;
using HBITMAP = struct Bitmap*;
using HRGN = struct Region*;

constexpr LONG GPI_ERROR = 0;
constexpr LONG GPI_OK = 1;
constexpr LONG GPI_ALTERROR = -1;
inline const HBITMAP HBM_ERROR = reinterpret_cast<HBITMAP>(-1);

// ---- Device contexts and presentation spaces ------------------------------
constexpr LONG OD_MEMORY = 8;
constexpr LONG DEV_OK = 1;
constexpr LONG DEV_ERROR = 0;
// Opens a memory device context (type OD_MEMORY, token "*"; the data and the
// compatible context are not used). Null on failure.
HDC DevOpenDC(HAB hab, LONG lType, const char* pszToken, LONG lCount, void* pdopData, HDC hdcCompatible);
// DEV_OK, or DEV_ERROR for a null context. A presentation space still
// associated with it may be destroyed afterwards.
LONG DevCloseDC(HDC hdc);

// GpiCreatePS options.
constexpr ULONG PU_PELS = 0x0008;
constexpr ULONG GPIT_MICRO = 0x1000;
constexpr ULONG GPIA_ASSOC = 0x4000;
// A presentation space on a memory or window device context; the size is
// not used (0 x 0: the size of the device). Null on failure.
HPS GpiCreatePS(HAB hab, HDC hdc, const SIZEL* psizlPage, ULONG flOptions);
BOOL GpiDestroyPS(HPS hps);

// ---- Bitmaps -----------------------------------------------------------------
// The 64-byte bitmap information header, and the same header followed by a
// colour table of cclrUsed entries (2^cBitCount when cclrUsed is 0). The
// colour table begins cbFix bytes after the start of the record.
struct BITMAPINFOHEADER2 {
    ULONG cbFix;
    ULONG cx;
    ULONG cy;
    USHORT cPlanes;
    USHORT cBitCount;
    ULONG ulCompression;
    ULONG cbImage;
    ULONG cxResolution;
    ULONG cyResolution;
    ULONG cclrUsed;
    ULONG cclrImportant;
    USHORT usUnits;
    USHORT usReserved;
    USHORT usRecording;
    USHORT usRendering;
    ULONG cSize1;
    ULONG cSize2;
    ULONG ulColorEncoding;
    ULONG ulIdentifier;
};
static_assert(sizeof(BITMAPINFOHEADER2) == 64);

struct RGB2 {
    BYTE bBlue;
    BYTE bGreen;
    BYTE bRed;
    BYTE fcOptions;
};

struct BITMAPINFO2 : BITMAPINFOHEADER2 {
    RGB2 argbColor[1];
};
static_assert(sizeof(BITMAPINFO2) == 68);

// Bitmap rows: each row is padded to a multiple of 4 bytes, and the rows run
// from the bottom row up.
constexpr ULONG CBM_INIT = 0x0004;
// Creates a bitmap of cx x cy pels, uninitialised (flOptions 0) or, with
// CBM_INIT, filled from pbInitData laid out as pbmi describes. Two depths
// are kept: cBitCount 8, pels that index the colour table taken from pbmi;
// and 24, true colour, three bytes a pel (blue, green, red) and no colour
// table. Only 8-bit bitmaps take part in the bit transfers, the block
// transfer and filling; a 24-bit bitmap can be handed on (the clipboard).
// Other depths fail. hps may be null. Null on failure.
HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2* pbmih, ULONG flOptions, const BYTE* pbInitData,
                        const BITMAPINFO2* pbmi);
// Selects a bitmap (or none) into a memory presentation space; the previous
// one, or HBM_ERROR (a window space, or a bitmap selected elsewhere).
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
BOOL GpiDeleteBitmap(HBITMAP hbm);
// Copies lScans rows from lScanStart (bottom row 0) into the bitmap selected
// in hps, and takes pbmi's colour table as the bitmap's. pbmi gives the
// layout of pbBuffer (width and 8 bits a pel). Returns the rows copied, or
// GPI_ALTERROR.
LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, const BYTE* pbBuffer, const BITMAPINFO2* pbmi);
// The reverse: rows of the selected bitmap into pbBuffer, and (when pbmi's
// cbFix leaves room, i.e. pbmi is followed by the room of cclrUsed or 256
// entries) its colour table behind pbmi's header. pbmi->cbFix must be 64;
// cx, cy, cBitCount and cclrUsed are filled in.
LONG GpiQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, BYTE* pbBuffer, BITMAPINFO2* pbmi);
// Size and depth of a bitmap (pbmih->cbFix must be 64).
BOOL GpiQueryBitmapInfoHeader(HBITMAP hbm, BITMAPINFOHEADER2* pbmih);

// ---- Block transfer -------------------------------------------------------------
constexpr LONG ROP_SRCCOPY = 0xCC;
// Compression modes: how rows and columns are dropped when shrinking. This
// layer always samples the nearest source pel, so every mode drops.
constexpr ULONG BBO_OR = 0;
constexpr ULONG BBO_AND = 1;
constexpr ULONG BBO_IGNORE = 2;
// Copies from the source space to the target space. lCount 4: aptl holds
// the target's lower-left and upper-right corners, then the source's; the
// source rectangle is stretched or shrunk to the target's size by nearest
// neighbour: target pel t of n (counted from the lower-left corner) takes
// source pel floor((2t + 1) x m / 2n) of m. lCount 3: target lower-left,
// target upper-right, source lower-left, no scaling. Only ROP_SRCCOPY is
// kept. Returns GPI_OK, or GPI_ERROR (no bitmap in the source, bad points).
LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL* aptlPoints, LONG lRop,
               ULONG flOptions);

// ---- Colours --------------------------------------------------------------------
// A presentation space starts in index mode: colours 1..15 are the classic
// sixteen-colour table, 0 is the background (white). After
// GpiCreateLogColorTable(LCOL_RESET, LCOLF_RGB) colours are 0xRRGGBB. The
// negative colours mean the same in both modes.
constexpr LONG CLR_BACKGROUND = 0;
constexpr LONG CLR_BLACK = -1;
constexpr LONG CLR_WHITE = -2;
constexpr LONG CLR_DEFAULT = -3;
constexpr LONG CLR_BLUE = 1;
constexpr LONG CLR_RED = 2;
constexpr LONG CLR_PINK = 3;
constexpr LONG CLR_GREEN = 4;
constexpr LONG CLR_CYAN = 5;
constexpr LONG CLR_YELLOW = 6;
constexpr LONG CLR_NEUTRAL = 7;
constexpr LONG CLR_DARKGRAY = 8;
constexpr LONG CLR_PALEGRAY = 15;

constexpr ULONG LCOL_RESET = 0x0001;
constexpr LONG LCOLF_INDRGB = 1;
constexpr LONG LCOLF_RGB = 2;
// Only the reset to RGB mode (or back to index mode with LCOLF_INDRGB and no
// entries) is kept.
BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG lStart, LONG lCount,
                            const LONG* alTable);
// The 0xRRGGBB value that colour lColor of hps's mode stands for.
ULONG GpiQueryRGBColor(HPS hps, LONG lColor);

// ---- Regions --------------------------------------------------------------------
constexpr LONG RGN_ERROR = 0;
constexpr LONG RGN_NULL = 1;
constexpr LONG RGN_RECT = 2;
constexpr LONG RGN_COMPLEX = 3;
constexpr ULONG RECTDIR_LFRT_TOPBOT = 1;
constexpr ULONG RECTDIR_LFRT_BOTTOP = 2;

struct RGNRECT {
    ULONG ircStart;     // first rectangle to return, counted from 1 (0 counts as 1)
    ULONG crc;          // room in the array
    ULONG crcReturned;  // filled in: rectangles returned
    ULONG ulDirection;  // RECTDIR_*
};

// A region of the given rectangles (none: an empty region). hps may be null.
HRGN GpiCreateRegion(HPS hps, LONG lCount, const RECTL* arclRectangles);
BOOL GpiDestroyRegion(HPS hps, HRGN hrgn);
// The region's rectangles (disjoint), in the order the direction asks for:
// RECTDIR_LFRT_TOPBOT the top band first, left to right within a band.
// prclBound, when given, clips them.
BOOL GpiQueryRegionRects(HPS hps, HRGN hrgn, const RECTL* prclBound, RGNRECT* prgnrc, RECTL* arclRect);
// RGN_NULL, RGN_RECT or RGN_COMPLEX.
LONG GpiQueryRegionKind(HRGN hrgn);
