// Frame capture: see capture.h.
//
// The picture is rendered, scaled to the picture area, into a temporary
// 8-bit bitmap whose colour table is the palette; its rows and colour table
// are read back and either written as a bitmap file or handed, as a fresh
// bitmap, to the clipboard. On the memory-bitmap path the source is the
// display bitmap itself. On the DIVE path the display buffer holds planes,
// not pels: they are converted with the same gray map or colour dither the
// memory-bitmap path uses, so the file holds the picture in the same 8-bit
// form, and the clipboard gets the picture as DIVE shows it, in true colour,
// scaled by an off-screen DIVE instance.
//
// A capture runs only while no movie plays; a single step may still be
// filling the display buffer, so the buffer is read under its lock.
#include "shell/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "decoder/video_stream.h"
#include "display/dive_binding.h"
#include "display/screen_display_buffer.h"
#include "output/color_tables.h"
#include "output/convert.h"
#include "platform/clipboard.h"
#include "platform/file_dialog.h"
#include "platform/whole_file.h"
#include "player/movie_control.h"
#include "shell/client_window.h"
#include "shell/message_boxes.h"
#include "shell/settings.h"

namespace {

// The information buffer: the 64-byte information header and the colour
// table behind it, with room for 2^8 entries of 2^1 words of 4 bytes and 4
// spare bytes beyond the header.
constexpr size_t CAPTURE_INFO_BYTES = 256 * 2 * 4 + 68;  // 2116

void SuccessTone() { DosBeep(2000, 100); }

// The display lock for one read of the display buffer. A request made while
// this thread holds it already (inside a box an outer holder opened)
// answers ERROR_SEM_BUSY and must not release it.
class DisplayBufferRead {
  public:
    DisplayBufferRead() : fTaken(DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT) == NO_ERROR) {}
    ~DisplayBufferRead() {
        if (fTaken) DosReleaseMutexSem(hsemDisplay);
    }
    DisplayBufferRead(const DisplayBufferRead&) = delete;
    DisplayBufferRead& operator=(const DisplayBufferRead&) = delete;

  private:
    bool fTaken;
};

// The DIVE display buffer's picture, copied out: the luminance rows, and in
// colour the Cr and Cb planes behind them, each packed without gaps.
struct DivePicture {
    int iWidth = 0;
    int iHeight = 0;
    bool fColor = false;
    std::vector<uint8_t> abPlanes;

    const uint8_t* Y() const { return abPlanes.data(); }
    const uint8_t* Cr() const { return Y() + size_t(iWidth) * size_t(iHeight); }
    const uint8_t* Cb() const { return Cr() + size_t(iWidth / 2) * size_t(iHeight / 2); }
};

// Copies the planes of the DIVE image buffer. False (after its box) when the
// buffer cannot be reached.
bool CopyDivePicture(DivePicture* pPicture) {
    pPicture->iWidth = pMovieStream->iWidth;
    pPicture->iHeight = pMovieStream->iHeight;
    pPicture->fColor = iOutputMode != OUTPUT_GRAY;
    const int w = pPicture->iWidth, h = pPicture->iHeight;
    pPicture->abPlanes.assign(size_t(DiveImageBytes(w, h, pPicture->fColor ? OUTPUT_COLOR : OUTPUT_GRAY)), 0);
    ULONG ulResult;
    {
        DisplayBufferRead read;
        const uint32_t ulBuffer = pPicture->fColor ? ulColorBuffer : ulGrayBuffer;
        uint8_t* pbImage = nullptr;
        uint32_t cbLine = 0, cLines = 0;
        ulResult = pfnDiveBeginImageBufferAccess(hDive, ulBuffer, &pbImage, &cbLine, &cLines);
        if (ulResult == DIVE_SUCCESS) {
            if (pbImage != nullptr && cbLine >= uint32_t(w) && cLines >= uint32_t(h)) {
                // Lines as long as the picture, or longer (row by row).
                uint8_t* pbTo = pPicture->abPlanes.data();
                for (int y = 0; y < h; ++y, pbTo += w) std::memcpy(pbTo, pbImage + size_t(y) * cbLine, size_t(w));
                if (pPicture->fColor) {
                    const size_t cbChromaLine = cbLine / 2;
                    const uint8_t* pbPlane = pbImage + size_t(cbLine) * size_t(cLines);
                    for (int iPlane = 0; iPlane < 2; ++iPlane) {
                        for (int y = 0; y < h / 2; ++y, pbTo += w / 2)
                            std::memcpy(pbTo, pbPlane + size_t(y) * cbChromaLine, size_t(w / 2));
                        pbPlane += cbChromaLine * size_t(cLines / 2);
                    }
                }
            }
            pfnDiveEndImageBufferAccess(hDive, ulBuffer);
        }
    }
    if (ulResult != DIVE_SUCCESS) {
        DiveErrorBox("Error accessing DIVE buffer!", ulResult);
        return false;
    }
    return true;
}

// The 8-bit form of the DIVE picture as a bitmap of its own size, selected
// into a presentation space of its own for the block transfer.
struct SourceBitmap {
    HPS hps = nullptr;
    HBITMAP hbm = nullptr;

    ~SourceBitmap() {
        if (hps != nullptr) {
            GpiSetBitmap(hps, nullptr);
            GpiDestroyPS(hps);
        }
        if (hbm != nullptr) GpiDeleteBitmap(hbm);
    }
};

bool MakeSourceBitmap(const DivePicture& picture, HDC hdc, const BITMAPINFO2* pbmiPalette, SourceBitmap* pSource) {
    const int w = picture.iWidth, h = picture.iHeight;
    const size_t cbRow = size_t(BitmapRowBytes(w));
    std::vector<BYTE> abRows(cbRow * size_t(h), 0);
    ConvertPlanesToBitmapRows(picture.Y(), picture.fColor ? picture.Cr() : nullptr,
                              picture.fColor ? picture.Cb() : nullptr, w, h, abRows.data(), int(cbRow));
    std::vector<uint8_t> abInfo(CAPTURE_INFO_BYTES, 0);
    std::memcpy(abInfo.data(), pbmiPalette, sizeof(BITMAPINFOHEADER2) + CAPTURE_COLOR_TABLE_BYTES);
    auto* pbmi = reinterpret_cast<BITMAPINFO2*>(abInfo.data());
    pbmi->cx = ULONG(w);
    pbmi->cy = ULONG(h);
    const SIZEL sizl{0, 0};
    pSource->hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    pSource->hbm = GpiCreateBitmap(pSource->hps, pbmi, CBM_INIT, abRows.data(), pbmi);
    return pSource->hps != nullptr && pSource->hbm != nullptr && GpiSetBitmap(pSource->hps, pSource->hbm) != HBM_ERROR;
}

// The stretching block transfer of the picture as shown (iWidth x iHeight
// to cx x cy) into the bitmap selected in hpsTarget: from the display
// bitmap, or on the DIVE path from its 8-bit form. False on failure, after
// its box.
bool CopyShownPicture(HDC hdc, HPS hpsTarget, const BITMAPINFO2* pbmiPalette, LONG cx, LONG cy,
                      const DivePicture* pDivePicture) {
    const POINTL aptl[4] = {{0, 0}, {cx, cy}, {0, 0}, {pMovieStream->iWidth, pMovieStream->iHeight}};
    LONG lResult = GPI_ERROR;
    if (pDivePicture == nullptr) {
        DisplayBufferRead read;
        if (hpsMemory != nullptr) lResult = GpiBitBlt(hpsTarget, hpsMemory, 4, aptl, ROP_SRCCOPY, BBO_AND);
    } else {
        SourceBitmap source;
        if (MakeSourceBitmap(*pDivePicture, hdc, pbmiPalette, &source))
            lResult = GpiBitBlt(hpsTarget, source.hps, 4, aptl, ROP_SRCCOPY, BBO_AND);
    }
    if (lResult == GPI_ERROR) {
        ErrorBox("Error in temporary GpiBitBlt", TRUE);
        return false;
    }
    return true;
}

// The DIVE picture as DIVE shows it, scaled to cx x cy and converted to
// true colour by an off-screen instance: a 24-bit bitmap, or null when DIVE
// could not make it.
HBITMAP TrueColorPicture(const DivePicture& picture, LONG cx, LONG cy) {
    HDIVE hDiveCapture = 0;
    if (pfnDiveOpen(&hDiveCapture, TRUE, nullptr) != DIVE_SUCCESS) return nullptr;
    const uint32_t fccSource = picture.fColor ? FOURCC_Y2X2 : FOURCC_GREY;
    uint32_t ulSource = 0, ulTarget = 0;
    HBITMAP hbm = nullptr;
    uint8_t* pbImage = nullptr;
    uint32_t cbLine = 0, cLines = 0;
    bool fOk = pfnDiveAllocImageBuffer(hDiveCapture, &ulSource, fccSource, uint32_t(picture.iWidth),
                                       uint32_t(picture.iHeight), 0, nullptr) == DIVE_SUCCESS &&
               pfnDiveAllocImageBuffer(hDiveCapture, &ulTarget, FOURCC_RGB3, uint32_t(cx), uint32_t(cy), 0,
                                       nullptr) == DIVE_SUCCESS;
    // The planes into the instance's own image, laid out as the display
    // buffer's.
    if (fOk && pfnDiveBeginImageBufferAccess(hDiveCapture, ulSource, &pbImage, &cbLine, &cLines) == DIVE_SUCCESS) {
        fOk = pbImage != nullptr && cbLine == uint32_t(picture.iWidth);
        if (fOk) std::memcpy(pbImage, picture.abPlanes.data(), picture.abPlanes.size());
        pfnDiveEndImageBufferAccess(hDiveCapture, ulSource);
    } else {
        fOk = false;
    }
    if (fOk) {
        RECTL rclWhole{0, 0, cx, cy};
        SETUP_BLITTER setup{};
        setup.ulStructLen = sizeof(SETUP_BLITTER);
        setup.fccSrcColorFormat = fccSource;
        setup.ulSrcWidth = uint32_t(picture.iWidth);
        setup.ulSrcHeight = uint32_t(picture.iHeight);
        setup.ulDitherType = 1;
        setup.fccDstColorFormat = FOURCC_RGB3;
        setup.ulDstWidth = uint32_t(cx);
        setup.ulDstHeight = uint32_t(cy);
        setup.ulNumDstRects = 1;
        setup.pVisDstRects = &rclWhole;
        fOk = pfnDiveSetupBlitter(hDiveCapture, &setup) == DIVE_SUCCESS &&
              pfnDiveBlitImage(hDiveCapture, ulSource, ulTarget) == DIVE_SUCCESS;
    }
    if (fOk && pfnDiveBeginImageBufferAccess(hDiveCapture, ulTarget, &pbImage, &cbLine, &cLines) == DIVE_SUCCESS) {
        if (pbImage != nullptr && cbLine >= uint32_t(cx) * 3 && cLines >= uint32_t(cy)) {
            // Red, green, blue, top row first, into blue, green, red rows
            // from the bottom up.
            const size_t cbRow = size_t(((int64_t(cx) * 24 + 31) / 32) * 4);
            std::vector<BYTE> abRows(cbRow * size_t(cy), 0);
            for (LONG y = 0; y < cy; ++y) {
                const uint8_t* pbFrom = pbImage + size_t(y) * cbLine;
                BYTE* pbTo = &abRows[size_t(cy - 1 - y) * cbRow];
                for (LONG x = 0; x < cx; ++x, pbFrom += 3, pbTo += 3) {
                    pbTo[0] = pbFrom[2];
                    pbTo[1] = pbFrom[1];
                    pbTo[2] = pbFrom[0];
                }
            }
            BITMAPINFO2 bmi{};
            bmi.cbFix = sizeof(BITMAPINFOHEADER2);
            bmi.cx = ULONG(cx);
            bmi.cy = ULONG(cy);
            bmi.cPlanes = 1;
            bmi.cBitCount = 24;
            hbm = GpiCreateBitmap(nullptr, &bmi, CBM_INIT, abRows.data(), &bmi);
        }
        pfnDiveEndImageBufferAccess(hDiveCapture, ulTarget);
    }
    if (ulTarget != 0) pfnDiveFreeImageBuffer(hDiveCapture, ulTarget);
    if (ulSource != 0) pfnDiveFreeImageBuffer(hDiveCapture, ulSource);
    pfnDiveClose(hDiveCapture);
    return hbm;
}

void ToClipboard(HBITMAP hbm) {
    if (hbm == nullptr) return;
    // The clipboard owns the bitmap once it has taken it; one it refused
    // is still ours.
    bool fTaken = false;
    if (WinOpenClipbrd(hab)) {
        fTaken = WinSetClipbrdData(hab, reinterpret_cast<uintptr_t>(hbm), CF_BITMAP, CFI_HANDLE) != FALSE;
        WinCloseClipbrd(hab);
    }
    if (fTaken) {
        SuccessTone();
    } else {
        GpiDeleteBitmap(hbm);
    }
}

// The save dialog, the file and "LastBitmap".
void ToFile(const CaptureHeader& header, const uint8_t* pbColorTable, const std::vector<BYTE>& abPixels) {
    char szLast[CCHMAXPATH] = {};
    std::string strProposed = "*.BMP";
    if (PrfQueryProfileString(hini, PROFILE_APP, "LastBitmap", "", szLast, sizeof szLast) > 1)
        strProposed = ProposeBitmapName(szLast, cPicturesShown);

    FILEDLG fdg{};
    fdg.cbSize = sizeof fdg;
    fdg.fl = FDS_CENTER | FDS_SAVEAS_DIALOG;
    fdg.pszTitle = "Save file as:";
    fdg.pszOKButton = "~Save";
    std::snprintf(fdg.szFullFile, sizeof fdg.szFullFile, "%s", strProposed.c_str());
    if (WinFileDlg(HWND_DESKTOP, nullptr, &fdg) == nullptr || fdg.lReturn != DID_OK) return;

    uint8_t abHeader[CAPTURE_HEADER_BYTES];
    CaptureHeaderBytes(header, abHeader);
    const FILEPIECE aPieces[] = {{abHeader, sizeof abHeader},
                                 {pbColorTable, CAPTURE_COLOR_TABLE_BYTES},
                                 {abPixels.data(), abPixels.size()}};
    const APIRET rc = WriteWholeFile(fdg.szFullFile, aPieces, sizeof aPieces / sizeof aPieces[0]);
    if (rc != NO_ERROR) {
        // Nothing is left under the chosen name, and the box says so.
        char szText[CCHMAXPATH + 64];
        std::snprintf(szText, sizeof szText,
                      rc == ERROR_OPEN_FAILED ? "Couldn't open bitmap file %s" : "Couldn't write bitmap file %s",
                      fdg.szFullFile);
        ErrorBox(szText, FALSE);
        return;
    }
    if (!PrfWriteProfileString(hini, PROFILE_APP, "LastBitmap", fdg.szFullFile))
        ErrorBox("Couldn't write bitmap filename to INI file.", TRUE);
    SuccessTone();
}

void PutLittleEndian(uint8_t* pb, uint32_t ul, int cb) {
    for (int i = 0; i < cb; ++i) pb[i] = uint8_t(ul >> (8 * i));
}

}  // namespace

CaptureHeader MakeCaptureHeader(LONG cx, LONG cy) {
    CaptureHeader header{};
    header.usType = 0x4D42;
    header.cbSize = CAPTURE_BITS_OFFSET + ULONG(cy) * ULONG(BitmapRowBytes(int(cx)));
    header.xHotspot = 0;
    header.yHotspot = 0;
    header.offBits = CAPTURE_BITS_OFFSET;
    header.bmp2.cbFix = sizeof(BITMAPINFOHEADER2);
    header.bmp2.cx = ULONG(cx);
    header.bmp2.cy = ULONG(cy);
    header.bmp2.cPlanes = 1;
    header.bmp2.cBitCount = 8;
    header.bmp2.cclrUsed = 256;
    header.bmp2.cclrImportant = 256;
    header.bmp2.ulIdentifier = 0x12345678;
    return header;
}

void CaptureHeaderBytes(const CaptureHeader& header, uint8_t abOut[CAPTURE_HEADER_BYTES]) {
    const BITMAPINFOHEADER2& b = header.bmp2;
    const struct {
        int iOffset;
        int cb;
        uint32_t ul;
    } aFields[] = {
        {0, 2, header.usType},     {2, 4, header.cbSize},          {6, 2, header.xHotspot},
        {8, 2, header.yHotspot},   {10, 4, header.offBits},        {14, 4, b.cbFix},
        {18, 4, b.cx},             {22, 4, b.cy},                  {26, 2, b.cPlanes},
        {28, 2, b.cBitCount},      {30, 4, b.ulCompression},       {34, 4, b.cbImage},
        {38, 4, b.cxResolution},   {42, 4, b.cyResolution},        {46, 4, b.cclrUsed},
        {50, 4, b.cclrImportant},  {54, 2, b.usUnits},             {56, 2, b.usReserved},
        {58, 2, b.usRecording},    {60, 2, b.usRendering},         {62, 4, b.cSize1},
        {66, 4, b.cSize2},         {70, 4, b.ulColorEncoding},     {74, 4, b.ulIdentifier},
    };
    for (const auto& field : aFields) PutLittleEndian(abOut + field.iOffset, field.ul, field.cb);
}

std::string ProposeBitmapName(const std::string& strLastBitmap, int cPictures) {
    if (strLastBitmap.empty()) return "*.BMP";
    const size_t iSlash = strLastBitmap.rfind('/');
    const size_t iNameStart = iSlash == std::string::npos ? 0 : iSlash + 1;
    const std::string strFolder = strLastBitmap.substr(0, iNameStart);
    std::string strName = strLastBitmap.substr(iNameStart);
    const size_t iDot = strName.rfind('.');
    if (iDot != std::string::npos) strName.erase(iDot);
    const bool fAllDigits = !strName.empty() && std::all_of(strName.begin(), strName.end(), [](char ch) {
        return ch >= '0' && ch <= '9';
    });
    if (!fAllDigits)
        while (!strName.empty() && strName.back() >= '0' && strName.back() <= '9') strName.pop_back();
    return strFolder + strName + std::to_string(cPictures) + ".BMP";
}

void CaptureFrame(int fToFile) {
    if (pMovieStream == nullptr) return;
    const LONG cx = cxPicture, cy = cyPicture;

    // The temporary device context and presentation space.
    const HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, nullptr);
    if (hdc == nullptr) ErrorBox("Error creating temporary DC !", TRUE);
    const SIZEL sizl{0, 0};
    HPS hps = nullptr;
    if (hdc != nullptr) {
        hps = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        if (hps == nullptr) ErrorBox("Error creating memory PS !", TRUE);
    }

    // The header, the zero-filled rows and the information buffer: the
    // header, then the palette as colour table (128 colours or shades and
    // 128 entries no pel uses).
    const CaptureHeader header = MakeCaptureHeader(cx, cy);
    std::vector<BYTE> abPixels(size_t(BitmapRowBytes(cx)) * size_t(cy), 0);
    std::vector<uint8_t> abInfo(CAPTURE_INFO_BYTES, 0);
    std::memcpy(abInfo.data(), &header.bmp2, sizeof header.bmp2);
    if (aulPalette != nullptr)
        std::memcpy(abInfo.data() + sizeof header.bmp2, aulPalette,
                    sizeof(uint32_t) * size_t(std::clamp(iPaletteSize, 0, 256)));
    auto* pbmi = reinterpret_cast<BITMAPINFO2*>(abInfo.data());
    // The palette as it was, for the DIVE picture's own bitmap.
    const std::vector<uint8_t> abPaletteInfo = abInfo;

    // On the DIVE path the picture is first taken out of the image buffer.
    DivePicture divePicture;
    const bool fDive = fUseDive != 0;
    const bool fHaveDivePicture = fDive && fDiveAvailable && CopyDivePicture(&divePicture);

    // The first bitmap, the picture as shown copied into it, its rows and
    // colour table read back.
    HBITMAP hbmTemp = GpiCreateBitmap(hps, &header.bmp2, CBM_INIT, abPixels.data(), pbmi);
    if (hbmTemp == nullptr) ErrorBox("Error creating temporary bitmap !", TRUE);
    bool fSelected = false;
    if (hps != nullptr && hbmTemp != nullptr) {
        fSelected = GpiSetBitmap(hps, hbmTemp) != HBM_ERROR;
        if (!fSelected) ErrorBox("Error setting temporary bitmap !", TRUE);
    }
    if (fSelected && (!fDive || fHaveDivePicture)) {
        const auto* pbmiPalette = reinterpret_cast<const BITMAPINFO2*>(abPaletteInfo.data());
        if (CopyShownPicture(hdc, hps, pbmiPalette, cx, cy, fDive ? &divePicture : nullptr) &&
            GpiQueryBitmapBits(hps, 0, cy, abPixels.data(), pbmi) == GPI_ALTERROR)
            ErrorBox("Error getting temporary bitmap bits!", TRUE);
    }

    // The second bitmap, from the rows and colour table read back; the
    // first one is done with.
    HBITMAP hbmCopy = GpiCreateBitmap(hps, &header.bmp2, CBM_INIT, abPixels.data(), pbmi);
    if (hbmCopy == nullptr) ErrorBox("Error creating temporary bitmap 2nd time!", TRUE);
    if (fSelected) GpiSetBitmap(hps, nullptr);
    if (hbmTemp != nullptr) GpiDeleteBitmap(hbmTemp);

    if (!fToFile) {
        // Through DIVE the picture on screen is true colour: the clipboard
        // gets that, when DIVE can render it off screen.
        HBITMAP hbmTrue = fHaveDivePicture ? TrueColorPicture(divePicture, cx, cy) : nullptr;
        if (hbmTrue != nullptr) {
            if (hbmCopy != nullptr) GpiDeleteBitmap(hbmCopy);
            hbmCopy = hbmTrue;
        }
        ToClipboard(hbmCopy);
    } else {
        ToFile(header, abInfo.data() + sizeof(BITMAPINFOHEADER2), abPixels);
        if (hbmCopy != nullptr) GpiDeleteBitmap(hbmCopy);
    }

    if (hps != nullptr) GpiDestroyPS(hps);
    if (hdc != nullptr) DevCloseDC(hdc);
}
