// Conversion of a finished picture into the form the display path needs.
#pragma once

#include <cstdint>

// Fills pbOutput (1.5 x W x H bytes) from the planes of one picture; H and W
// are the padded height and width, multiples of 16.
//   DIVE, gray:   the visible iWidth x iHeight luminance of pCurrentStream,
//                 rows packed.
//   DIVE, colour: that, then Cr and Cb, (iWidth/2) x (iHeight/2) each.
//   bitmap:       W x H palette indices, through abPixelMap (gray) or the
//                 4x4 ordered dither (colour).
// Any other output mode writes nothing.
void ConvertPicture(const uint8_t* pbY, const uint8_t* pbCb, const uint8_t* pbCr,
                    uint8_t* pbOutput, int H, int W);

// Whether ConvertPicture, for planes of the padded size H x W, would write
// just the planes as they are, one after another: Y, then Cr and Cb (colour)
// or Y alone (gray). That is the DIVE path when the visible size of
// pCurrentStream is the padded one; a picture whose planes lie that way in
// one block can then serve as its own output.
bool OutputIsPlanes(int H, int W);

// The 8-bit form of a picture kept as packed planes (the DIVE path's display
// buffer), as the memory-bitmap path would show it: iWidth x iHeight palette
// indices through the gray map (OUTPUT_GRAY: pbY alone) or the 4x4 ordered
// dither (OUTPUT_COLOR), written as bitmap rows of cbRow bytes, the bottom
// row of the picture first; the bytes that pad a row are left as they are.
// pbY has rows of iWidth bytes, pbCr and pbCb (iWidth/2) x (iHeight/2)
// samples in rows of iWidth/2; an odd last row or column takes the
// chrominance of the one before it. Any other output mode writes nothing.
void ConvertPlanesToBitmapRows(const uint8_t* pbY, const uint8_t* pbCr, const uint8_t* pbCb, int iWidth,
                               int iHeight, uint8_t* pbRows, int cbRow);
