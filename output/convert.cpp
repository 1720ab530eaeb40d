// Frame conversion: each finished picture into its own output buffer.
//
// Picture completion calls this once per decoded picture, in decoding order,
// on whichever thread runs the decode step, unless OutputIsPlanes says the
// picture's planes already are the wanted form (then they serve as its
// output). The result stays in the picture's pbOutput until display order
// reaches it and the display buffer takes a copy. Through DIVE the visible planes are packed one after another;
// for the memory bitmap every pixel becomes a palette index, through the
// gray map or the 4x4 ordered dither. Nothing is allocated here.
#include "output/convert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "decoder/video_stream.h"
#include "output/color_tables.h"
#include "output/convert_kernels.h"

// Copies the top-left iWidth x iHeight of a plane with rows of iStride bytes
// into consecutive rows of iWidth bytes; returns the end of what it wrote.
// When the visible width is the padded one, the rows already follow each
// other and one block copy takes them all.
static uint8_t* PackPlane(const uint8_t* pbPlane, int iStride, int iWidth, int iHeight,
                          uint8_t* pbOut) {
    if (iWidth == iStride) {
        const size_t cb = static_cast<size_t>(iWidth) * static_cast<size_t>(iHeight);
        std::memcpy(pbOut, pbPlane, cb);
        return pbOut + cb;
    }
    for (int iRow = 0; iRow < iHeight; iRow++) {
        std::memcpy(pbOut, pbPlane + static_cast<std::ptrdiff_t>(iRow) * iStride, iWidth);
        pbOut += iWidth;
    }
    return pbOut;
}

// DIVE takes the visible picture only: luminance ("GREY"), or luminance, Cr
// and Cb ("Y2X2"). Odd visible sizes give the chrominance their integer
// halves.
static void PackForDive(const uint8_t* pbY, const uint8_t* pbCb, const uint8_t* pbCr,
                        uint8_t* pbOutput, int H, int W) {
    if (pCurrentStream == nullptr) return;
    // The sequence header promises the visible size fits the padded one; the
    // clamp keeps a broken promise inside the planes.
    const int iWidth = std::clamp(pCurrentStream->iWidth, 0, W);
    const int iHeight = std::clamp(pCurrentStream->iHeight, 0, H);

    uint8_t* pbOut = PackPlane(pbY, W, iWidth, iHeight, pbOutput);
    if (iOutputMode == OUTPUT_GRAY) return;
    pbOut = PackPlane(pbCr, W / 2, iWidth / 2, iHeight / 2, pbOut);
    PackPlane(pbCb, W / 2, iWidth / 2, iHeight / 2, pbOut);
}

static void MapGray(const uint8_t* pbY, uint8_t* pbOutput, int H, int W) {
    const std::size_t cPixels = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    for (std::size_t i = 0; i < cPixels; i++) pbOutput[i] = abPixelMap[pbY[i]];
}

// One 2x2 block sharing one chrominance pair: four pixels, four phases, each
// pixel three dependent look-ups (Cr, then Cb, then Y).
static inline void DitherBlock(const DitherPhaseTable* ptTopLeft,
                               const DitherPhaseTable* ptTopRight,
                               const DitherPhaseTable* ptBottomLeft,
                               const DitherPhaseTable* ptBottomRight, uint8_t bCr, uint8_t bCb,
                               const uint8_t* pbYTop, const uint8_t* pbYBottom,
                               uint8_t* pbOutTop, uint8_t* pbOutBottom) {
    pbOutTop[0] = ptTopLeft->apCb[bCr][bCb][pbYTop[0]];
    pbOutTop[1] = ptTopRight->apCb[bCr][bCb][pbYTop[1]];
    pbOutBottom[0] = ptBottomLeft->apCb[bCr][bCb][pbYBottom[0]];
    pbOutBottom[1] = ptBottomRight->apCb[bCr][bCb][pbYBottom[1]];
}

// Two luminance rows over one chrominance row. apTop and apBottom are the
// rows of the dither matrix these luminance rows use. Each step covers 8
// columns, two periods of the matrix, so the table of every pixel is fixed by
// its place in the step.
static void DitherRowPair(const DitherPhaseTable* const apTop[4],
                          const DitherPhaseTable* const apBottom[4], const uint8_t* pbYTop,
                          const uint8_t* pbCrRow, const uint8_t* pbCbRow, uint8_t* pbOutTop,
                          int iColumns, int W) {
    const uint8_t* const pbYBottom = pbYTop + W;
    uint8_t* const pbOutBottom = pbOutTop + W;
    const DitherPhaseTable* const pt00 = apTop[0];
    const DitherPhaseTable* const pt01 = apTop[1];
    const DitherPhaseTable* const pt02 = apTop[2];
    const DitherPhaseTable* const pt03 = apTop[3];
    const DitherPhaseTable* const pt10 = apBottom[0];
    const DitherPhaseTable* const pt11 = apBottom[1];
    const DitherPhaseTable* const pt12 = apBottom[2];
    const DitherPhaseTable* const pt13 = apBottom[3];

    for (int x = 0, c = 0; x < iColumns; x += 8, c += 4) {
        DitherBlock(pt00, pt01, pt10, pt11, pbCrRow[c], pbCbRow[c], pbYTop + x,
                    pbYBottom + x, pbOutTop + x, pbOutBottom + x);
        DitherBlock(pt02, pt03, pt12, pt13, pbCrRow[c + 1], pbCbRow[c + 1], pbYTop + x + 2,
                    pbYBottom + x + 2, pbOutTop + x + 2, pbOutBottom + x + 2);
        DitherBlock(pt00, pt01, pt10, pt11, pbCrRow[c + 2], pbCbRow[c + 2], pbYTop + x + 4,
                    pbYBottom + x + 4, pbOutTop + x + 4, pbOutBottom + x + 4);
        DitherBlock(pt02, pt03, pt12, pt13, pbCrRow[c + 3], pbCbRow[c + 3], pbYTop + x + 6,
                    pbYBottom + x + 6, pbOutTop + x + 6, pbOutBottom + x + 6);
    }
}

// The 4x4 ordered dither, in bands of four luminance rows (two chrominance
// rows): rows 0-1 of a band, then rows 2-3. The decoder runs its SSE2 twin
// where it can (convert_kernels.h).
void DitherColorPlain(const uint8_t* pbY, const uint8_t* pbCb, const uint8_t* pbCr,
                      uint8_t* pbOutput, int H, int W) {
    if (apDitherAt[0][0] == nullptr) return;
    // Whole steps and bands only; with the padded sizes (multiples of 16)
    // that is the whole picture.
    const int iColumns = W - W % 8;
    const int iRows = H - H % 4;
    const std::ptrdiff_t cbRow = W;
    const std::ptrdiff_t cbChromaRow = W / 2;

    for (int y = 0; y < iRows; y += 4) {
        const std::ptrdiff_t iChromaRow = y / 2;
        DitherRowPair(apDitherAt[0], apDitherAt[1], pbY + y * cbRow,
                      pbCr + iChromaRow * cbChromaRow, pbCb + iChromaRow * cbChromaRow,
                      pbOutput + y * cbRow, iColumns, W);
        DitherRowPair(apDitherAt[2], apDitherAt[3], pbY + (y + 2) * cbRow,
                      pbCr + (iChromaRow + 1) * cbChromaRow,
                      pbCb + (iChromaRow + 1) * cbChromaRow, pbOutput + (y + 2) * cbRow,
                      iColumns, W);
    }
}

bool OutputIsPlanes(int H, int W) {
    if (!fUseDive || (iOutputMode != OUTPUT_GRAY && iOutputMode != OUTPUT_COLOR)) return false;
    return pCurrentStream != nullptr && pCurrentStream->iWidth == W && pCurrentStream->iHeight == H;
}

void ConvertPicture(const uint8_t* pbY, const uint8_t* pbCb, const uint8_t* pbCr,
                    uint8_t* pbOutput, int H, int W) {
    if (iOutputMode != OUTPUT_GRAY && iOutputMode != OUTPUT_COLOR) return;
    if (H <= 0 || W <= 0) return;

    if (fUseDive) {
        PackForDive(pbY, pbCb, pbCr, pbOutput, H, W);
    } else if (iOutputMode == OUTPUT_GRAY) {
        MapGray(pbY, pbOutput, H, W);
    } else {
#if defined(KAVIRO_CONVERT_AVX2)
        if (fDitherAvx2 && DitherColorAvx2(pbY, pbCb, pbCr, pbOutput, H, W)) return;
#endif
#if defined(KAVIRO_CONVERT_SSE2)
        if (DitherColorSse2(pbY, pbCb, pbCr, pbOutput, H, W)) return;
#endif
        DitherColorPlain(pbY, pbCb, pbCr, pbOutput, H, W);
    }
}

// Not on the frame-rate path: a capture converts one picture, pixel by
// pixel, with the tables the conversion above uses.
void ConvertPlanesToBitmapRows(const uint8_t* pbY, const uint8_t* pbCr, const uint8_t* pbCb, int iWidth,
                               int iHeight, uint8_t* pbRows, int cbRow) {
    if (iWidth <= 0 || iHeight <= 0 || cbRow < iWidth) return;
    const std::ptrdiff_t cbLumaRow = iWidth;
    if (iOutputMode == OUTPUT_GRAY) {
        for (int y = 0; y < iHeight; y++) {
            const uint8_t* pbIn = pbY + y * cbLumaRow;
            uint8_t* pbOut = pbRows + static_cast<std::ptrdiff_t>(iHeight - 1 - y) * cbRow;
            for (int x = 0; x < iWidth; x++) pbOut[x] = abPixelMap[pbIn[x]];
        }
        return;
    }
    if (iOutputMode != OUTPUT_COLOR || apDitherAt[0][0] == nullptr) return;
    const int cChromaColumns = iWidth / 2;
    const int cChromaRows = iHeight / 2;
    for (int y = 0; y < iHeight; y++) {
        const uint8_t* pbIn = pbY + y * cbLumaRow;
        uint8_t* pbOut = pbRows + static_cast<std::ptrdiff_t>(iHeight - 1 - y) * cbRow;
        const DitherPhaseTable* const* apPhase = apDitherAt[y % 4];
        const std::ptrdiff_t iChromaRow = std::min(y / 2, cChromaRows - 1);
        for (int x = 0; x < iWidth; x++) {
            // A picture one sample wide or high has no chrominance: neutral.
            uint8_t bCr = 128, bCb = 128;
            if (cChromaColumns > 0 && cChromaRows > 0) {
                const std::ptrdiff_t i = iChromaRow * cChromaColumns + std::min(x / 2, cChromaColumns - 1);
                bCr = pbCr[i];
                bCb = pbCb[i];
            }
            pbOut[x] = apPhase[x % 4]->apCb[bCr][bCb][pbIn[x]];
        }
    }
}
