// The contract between the program and the DIVE module, our stand-in for the
// platform's direct video blitter: a shared library loaded at run time from
// the program's own directory. It keeps image buffers in the colour spaces
// "GREY" and "Y2X2" and, on each blit, scales the picture to the destination
// size, converts it to the screen's colours and hands the result to the
// screen of the platform layer, clipped to the visible rectangles.
//
// Image buffers hold pictures in "GREY" or "Y2X2" to be blitted, or in
// "RGB3" (three bytes a pixel: red, green, blue; rows top row first) to
// receive a blit: DiveBlitImage to a buffer number instead of 0 (the
// screen) writes the whole scaled picture into it, the visible rectangles
// aside; the set-up's destination size must be the buffer's.
//
// Every entry point returns 0 for success or a DIVE_ERR_* code. Coordinates
// follow the platform's convention: the origin is the lower-left corner and
// y grows upwards.
#pragma once

#include <cstdint>

extern "C" {

using HDIVE = uint32_t;

// Four-character codes as the platform forms them: the first character in
// the lowest byte.
constexpr uint32_t MakeFourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t FOURCC_GREY = MakeFourcc('G', 'R', 'E', 'Y');  // 0x59455247
constexpr uint32_t FOURCC_Y2X2 = MakeFourcc('Y', '2', 'X', '2');  // 0x32583259
constexpr uint32_t FOURCC_LUT8 = MakeFourcc('L', 'U', 'T', '8');
constexpr uint32_t FOURCC_R565 = MakeFourcc('R', '5', '6', '5');
constexpr uint32_t FOURCC_R664 = MakeFourcc('R', '6', '6', '4');
constexpr uint32_t FOURCC_R555 = MakeFourcc('R', '5', '5', '5');
constexpr uint32_t FOURCC_RGB3 = MakeFourcc('R', 'G', 'B', '3');
constexpr uint32_t FOURCC_BGR3 = MakeFourcc('B', 'G', 'R', '3');
constexpr uint32_t FOURCC_RGB4 = MakeFourcc('R', 'G', 'B', '4');
constexpr uint32_t FOURCC_BGR4 = MakeFourcc('B', 'G', 'R', '4');

constexpr uint32_t DIVE_SUCCESS = 0;
constexpr uint32_t DIVE_ERR_INVALID_INSTANCE = 0x1001;
constexpr uint32_t DIVE_ERR_SOURCE_FORMAT = 0x1002;
constexpr uint32_t DIVE_ERR_INVALID_BUFFER_NUMBER = 0x1003;
constexpr uint32_t DIVE_ERR_TOO_MANY_INSTANCES = 0x1004;
constexpr uint32_t DIVE_ERR_INVALID_LINESIZE = 0x1005;
constexpr uint32_t DIVE_ERR_ALLOCATION_ERROR = 0x1006;
constexpr uint32_t DIVE_ERR_INVALID_CONVERSION = 0x1007;
constexpr uint32_t DIVE_ERR_NO_SCREEN = 0x1008;
constexpr uint32_t DIVE_ERR_SSMDD_NOT_INSTALLED = 0x1009;
constexpr uint32_t DIVE_ERR_INSUFFICIENT_LENGTH = 0x100A;

struct RECTL {
    int32_t xLeft;
    int32_t yBottom;
    int32_t xRight;  // exclusive
    int32_t yTop;    // exclusive
};

// Capabilities of the screen: fourteen fields. The format buffer's address
// is a native pointer, so the record is longer than on a 32-bit system; the
// length field holds sizeof(DIVE_CAPS).
struct DIVE_CAPS {
    uint32_t ulStructLen;
    uint32_t ulPlaneCount;
    uint32_t fScreenDirect;
    uint32_t fBankSwitched;
    uint32_t ulDepth;
    uint32_t ulHorizontalResolution;
    uint32_t ulVerticalResolution;
    uint32_t ulScanLineBytes;
    uint32_t fccColorEncoding;
    uint32_t ulApertureSize;
    uint32_t ulInputFormats;
    uint32_t ulOutputFormats;
    uint32_t ulFormatLength;
    uint8_t* pFormatData;
};

// Blitter set-up: seventeen fields; the address of the visible rectangles
// (client coordinates) is a native pointer, and the length field holds
// sizeof(SETUP_BLITTER).
struct SETUP_BLITTER {
    uint32_t ulStructLen;
    uint32_t fInvert;
    uint32_t fccSrcColorFormat;
    uint32_t ulSrcWidth;
    uint32_t ulSrcHeight;
    uint32_t ulSrcPosX;
    uint32_t ulSrcPosY;
    uint32_t ulDitherType;
    uint32_t fccDstColorFormat;
    uint32_t ulDstWidth;
    uint32_t ulDstHeight;
    int32_t lDstPosX;
    int32_t lDstPosY;
    int32_t lScreenPosX;
    int32_t lScreenPosY;
    uint32_t ulNumDstRects;
    RECTL* pVisDstRects;
};

using PFN_DiveQueryCaps = uint32_t (*)(DIVE_CAPS* pCaps, uint32_t ulBuffer);
using PFN_DiveOpen = uint32_t (*)(HDIVE* phDive, uint32_t fNonScreen, void** ppFrameBuffer);
using PFN_DiveClose = uint32_t (*)(HDIVE hDive);
using PFN_DiveSetupBlitter = uint32_t (*)(HDIVE hDive, SETUP_BLITTER* pSetup);
using PFN_DiveBlitImage = uint32_t (*)(HDIVE hDive, uint32_t ulSrcBuffer, uint32_t ulDstBuffer);
using PFN_DiveSetDestinationPalette = uint32_t (*)(HDIVE hDive, uint32_t ulStart, uint32_t ulCount,
                                                   uint8_t* pbRGB2Palette);
using PFN_DiveAllocImageBuffer = uint32_t (*)(HDIVE hDive, uint32_t* pulBuffer, uint32_t fccColorSpace,
                                              uint32_t ulWidth, uint32_t ulHeight, uint32_t ulLineSize,
                                              uint8_t* pbImageBuffer);
using PFN_DiveFreeImageBuffer = uint32_t (*)(HDIVE hDive, uint32_t ulBuffer);
using PFN_DiveBeginImageBufferAccess = uint32_t (*)(HDIVE hDive, uint32_t ulBuffer, uint8_t** ppbImageBuffer,
                                                    uint32_t* pulBufferScanLineBytes,
                                                    uint32_t* pulBufferScanLines);
using PFN_DiveEndImageBufferAccess = uint32_t (*)(HDIVE hDive, uint32_t ulBuffer);

// The screen the module draws on, supplied by the platform layer when it
// loads the module: an RGB picture of w x h pixels (3 bytes a pixel, rows of
// iStride bytes, top row first) whose lower-left corner lies at screen
// position (x, y), to be drawn only inside the given rectangles, which are
// relative to that corner.
//
// A screen may also lend the module the pels of a window, so that a picture
// wholly visible in one window is written there directly instead of being
// drawn from RGB: pfnBeginPels answers the place of the w x h picture at
// screen position (x, y) in the pels of the one window under all of it and
// under no other part of the screen, as 32-bit words 0x00RRGGBB, rows top
// row first and *piStride words apart, starting with the picture's top-left
// pixel; or null when no window holds the whole picture alone (then the
// module draws). After writing, the module calls pfnEndPels with the same
// place. Either may be null: the screen lends nothing.
struct DiveScreen {
    void* pContext;
    uint32_t ulDepth;   // bits per pixel the screen reports
    uint32_t ulWidth;   // screen size in pixels
    uint32_t ulHeight;
    void (*pfnDraw)(void* pContext, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pbRgb,
                    int32_t iStride, const RECTL* prclVisible, uint32_t cVisible);
    uint32_t* (*pfnBeginPels)(void* pContext, int32_t x, int32_t y, int32_t w, int32_t h, int32_t* piStride);
    void (*pfnEndPels)(void* pContext, int32_t x, int32_t y, int32_t w, int32_t h);
    // While it blits a large picture the module may offer the blit in
    // pieces to threads that wait for a lock meanwhile: pfnWork(pWork) does
    // one piece and answers whether there was one; a null pfnWork withdraws
    // the offer and returns once no waiter is inside pfnWork. May be null.
    void (*pfnOfferWaitWork)(void* pContext, bool (*pfnWork)(void* pWork), void* pWork);
};
// Exported by the module beside the ten entry points; the platform layer's
// module loader calls it once after loading. The module keeps the address
// and reads the record at every use, so the record must stay in place while
// the module is loaded (the platform layer may fill in the size later).
using PFN_DiveAttachScreen = void (*)(const DiveScreen* pScreen);
}
