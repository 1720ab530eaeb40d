// Frame capture: the picture on screen, at the size it is shown, to a
// bitmap file (an OS/2 2.0 bitmap of 8 bits a pel with a 256-entry colour
// table) or onto the clipboard. The toolbar's clipboard and diskette
// buttons start it while a movie is open and not playing. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gpi.h"

// The bitmap file header and the bitmap information header as one record,
// the first 78 bytes of a saved picture. On disk every field is
// little-endian and the record has no gaps (CaptureHeaderBytes).
struct CaptureHeader {
    USHORT usType;    // "BM"
    ULONG cbSize;     // the length of the whole file
    USHORT xHotspot;
    USHORT yHotspot;
    ULONG offBits;    // where the pixel rows begin
    BITMAPINFOHEADER2 bmp2;
};
constexpr ULONG CAPTURE_HEADER_BYTES = 78;
constexpr ULONG CAPTURE_COLOR_TABLE_BYTES = 256 * 4;
constexpr ULONG CAPTURE_BITS_OFFSET = CAPTURE_HEADER_BYTES + CAPTURE_COLOR_TABLE_BYTES;  // 1102

// The header of a picture of cx x cy pels. cbSize is the file's length,
// CAPTURE_BITS_OFFSET + cy x the bytes of a row: bitmap readers take it for
// that and call a file whose length differs from it corrupt.
CaptureHeader MakeCaptureHeader(LONG cx, LONG cy);
// The record as it lies in the file.
void CaptureHeaderBytes(const CaptureHeader& header, uint8_t abOut[CAPTURE_HEADER_BYTES]);

// The name the save dialog proposes after cPictures pictures were shown,
// from the stored "LastBitmap": its folder, its name without the digits
// that end it (a name of digits only is kept whole), the count, and the
// extension "BMP": /pics/CLIP12.BMP gives /pics/CLIP57.BMP after 57
// pictures, /pics/42.BMP gives /pics/4257.BMP. Nothing stored: "*.BMP".
std::string ProposeBitmapName(const std::string& strLastBitmap, int cPictures);

// Captures the picture as shown: fToFile false puts it on the clipboard,
// true saves it to a file chosen in the save dialog. Nothing of the display
// buffer, the movie or the playback state changes.
void CaptureFrame(int fToFile);
