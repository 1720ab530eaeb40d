// Painting, blitting and visible-region tracking: see paint.h.
#include "display/paint.h"

#include <cstdint>
#include <cstdio>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "display/dive_binding.h"
#include "display/screen_display_buffer.h"
#include "output/color_tables.h"
#include "player/decoder_thread.h"
#include "player/frame_stats.h"
#include "player/movie_control.h"
#include "shell/client_window.h"
#include "shell/menus.h"
#include "shell/message_boxes.h"
#include "shell/movie_list.h"
#include "shell/settings.h"

POINTL aptlBlit[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
int fBlitterReady = 0;
int fHavePicture = 0;

namespace {

// Room for the visible rectangles of one blitter set-up; DIVE reads them
// during the set-up call.
constexpr ULONG MAX_VISIBLE_RECTS = 50;
RECTL arclVisible[MAX_VISIBLE_RECTS];

// The announced picture is shown: it is counted, and timed unless it is the
// first of its movie. The first one starts the timer: the rate counts the
// pictures shown since it was, also when Play released the decoder before
// the first picture was painted.
void CountShownPicture() {
    fFramePending = 0;
    ++cPicturesShown;
    if (cPicturesShown != 1)
        AccumulateFrameStats(iAnnouncedType, StopFrameTimer());
    else
        StartFrameTimer();
    iAnnouncedType = 0;
}

// The picture to the window, under the display lock.
void BlitPicture(HPS hps) {
    if (fUseDive) {
        // Without a set-up blitter (the window is covered, or the set-up
        // failed) nothing is drawn, and nothing is reported. Whether the
        // movie has a picture yet is asked of the display buffer, under the
        // lock held here, not of the decoder's picture roles, which the
        // decoder thread may be changing meanwhile.
        if (pMovieStream != nullptr && fBufferHoldsPicture && fBlitterReady) {
            const ULONG ulResult =
                pfnDiveBlitImage(hDive, iOutputMode == OUTPUT_GRAY ? ulGrayBuffer : ulColorBuffer, 0);
            if (ulResult != DIVE_SUCCESS) DiveErrorBox("Error in DiveBlitImage", ulResult);
        }
    } else if (GpiBitBlt(hps, hpsMemory, 4, aptlBlit, ROP_SRCCOPY, BBO_IGNORE) == GPI_ERROR) {
        ErrorBox("Error in GpiBitBlt", TRUE);
    }
}

}  // namespace

// Flips between colour and gray output. Made with the decoder parked, as it
// rebuilds the tables that the conversion reads.
void ChangeColorMode(HWND hwnd) {
    fColor = !fColor;
    iOutputMode = fColor ? OUTPUT_COLOR : OUTPUT_GRAY;
    SetUpBlitter(hwnd, FALSE);
    SetUpColorTables();
    if (pMovieStream != nullptr) {
        AllocateDisplayBuffer(pMovieStream->iWidth, pMovieStream->iHeight);
        // The picture on the screen in the new mode, not the buffer as made.
        RefillDisplayBuffer();
    }
    const int32_t lColorFlag = fColor;
    if (hini != nullptr) PrfWriteProfileData(hini, PROFILE_APP, "ColorFlag", &lColorFlag, sizeof lColorFlag);
    SetToolbarButton(IDM_COLOR, fColor);
    fColorPending = 0;
}

namespace {

// The client's lower-left corner on the screen: its place in the frame,
// mapped from the frame to the desktop.
POINTL ClientScreenPosition() {
    SWP swp{};
    WinQueryWindowPos(hwndClient, &swp);
    POINTL ptl{swp.x, swp.y};
    WinMapWindowPoints(hwndFrame, HWND_DESKTOP, &ptl, 1);
    return ptl;
}

// The visible rectangles of the window, in window coordinates, from its
// visible region. Returns the count, or -1 when a step failed (after its
// message).
LONG QueryVisibleRects(HWND hwnd) {
    const HPS hps = WinGetPS(hwnd);
    if (hps == nullptr) {
        ErrorBox("Error getting PS in WM_VRNENABLED", TRUE);
        return -1;
    }
    const HRGN hrgn = GpiCreateRegion(hps, 0, nullptr);
    if (hrgn == nullptr) {
        ErrorBox("Error getting region in WM_VRNENABLED", TRUE);
        WinReleasePS(hps);
        return -1;
    }
    if (WinQueryVisibleRegion(hwnd, hrgn) == RGN_ERROR) {
        ErrorBox("Error getting vis region in WM_VRNENABLED", TRUE);
        GpiDestroyRegion(hps, hrgn);
        WinReleasePS(hps);
        return -1;
    }
    RGNRECT control{0, MAX_VISIBLE_RECTS, 0, RECTDIR_LFRT_TOPBOT};
    LONG cRects = 0;
    if (GpiQueryRegionRects(hps, hrgn, nullptr, &control, arclVisible))
        cRects = LONG(control.crcReturned < MAX_VISIBLE_RECTS ? control.crcReturned : MAX_VISIBLE_RECTS);
    GpiDestroyRegion(hps, hrgn);
    WinReleasePS(hps);
    return cRects;
}

}  // namespace

void PaintWindow(HWND hwnd) {
    RECTL rclPaint;
    const HPS hps = WinBeginPaint(hwnd, hpsClient, &rclPaint);

    // A paint inside a box that an outer holder of the lock opened finds the
    // lock taken by this thread (ERROR_SEM_BUSY) and must not release it.
    const bool fLocked = DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT) == NO_ERROR;
    if (!fHavePicture || (!fDiveAvailable && hbmDisplay == nullptr)) {
        // Nothing to show: the background, also where an earlier picture
        // was drawn; the status field stays.
        EraseBackground(hps, &rclPaint);
        if (fLocked) DosReleaseMutexSem(hsemDisplay);
        WinEndPaint(hps);
        ReportDisplayError();
        return;
    }

    // The paint of an announced picture during playback releases the
    // decoder thread before the blit, so the next picture is decoded while
    // this one is scaled and drawn. The display lock held here keeps the
    // picture in place until the blit is done: the thread's update of the
    // display buffer waits for it. The picture's time is taken first, since
    // the release starts the next one's. A paint that has a colour change
    // or a new movie list to make keeps the decoder parked until those are
    // made, and releases it at its end.
    bool fReleased = false;
    if (fFramePending && fPlaying && !fAtEnd && !fLastPictureAnnounced && !fColorPending && !fNewListPending) {
        CountShownPicture();
        ReleaseDecoderThread();
        fReleased = true;
    }
    BlitPicture(hps);
    if (fLocked) DosReleaseMutexSem(hsemDisplay);

    // The deferred colour change allocates a new display buffer, which
    // takes the lock itself, and rebuilds the colour tables, which the
    // decoder thread reads while it converts: it is made with the decoder
    // held, between two pictures. In the paint of an announced picture the
    // thread is parked already; a paint that comes while it decodes leaves
    // the change to the paint of its picture.
    if (fColorPending && !DecoderThreadBusy()) {
        DecoderAccess access;
        if (access) ChangeColorMode(hwnd);
    }

    if (iErrorFlash == 1) {
        iErrorFlash = 2;
    } else if (iErrorFlash == 2) {
        iErrorFlash = 0;
        WinSetPresParam(hwndStatus, PP_BACKGROUNDCOLOR, sizeof RGB_STATUS_GRAY, &RGB_STATUS_GRAY);
    }

    if (fFramePending) CountShownPicture();

    char szStatus[64];
    std::snprintf(szStatus, sizeof szStatus, "%dx%d %s %1.1f fps", int(cxPicture), int(cyPicture),
                  PictureTypeText(), FrameRate(cPicturesShown));
    WinSetWindowText(hwndStatus, szStatus);

    // Files dropped while playing wait for this paint, between two pictures.
    if (fNewListPending) {
        OpenNextMovie(FALSE, TRUE);
        fNewListPending = 0;
    }
    // During playback every paint releases the decoder for one more
    // picture, once; not after the movie's last picture.
    if (fPlaying && !fAtEnd && !fLastPictureAnnounced && !fReleased) ReleaseDecoderThread();

    WinEndPaint(hps);
    // A failed update of the picture just shown, reported once the paint is
    // over.
    ReportDisplayError();
}

void SetUpBlitter(HWND hwnd, BOOL fromVisibleRegion) {
    if (!fUseDive || !fDiveAvailable) return;
    const ULONG cxSource = pMovieStream != nullptr ? ULONG(pMovieStream->iWidth) : 320;
    const ULONG cySource = pMovieStream != nullptr ? ULONG(pMovieStream->iHeight) : 160;

    LONG cRects;
    if (fromVisibleRegion) {
        cRects = QueryVisibleRects(hwnd);
        if (cRects < 0) return;
    } else {
        arclVisible[0] = RECTL{0, 0, cxPicture, cyPicture};
        cRects = 1;
    }

    if (cRects == 0) {
        fBlitterReady = 0;
        if (hDive != 0) {
            const ULONG ulResult = pfnDiveSetupBlitter(hDive, nullptr);
            if (ulResult != DIVE_SUCCESS) DiveErrorBox("Error in WM_VRNENABLED empty rects", ulResult);
        }
        return;
    }

    const POINTL ptlScreen = ClientScreenPosition();
    SETUP_BLITTER setup{};
    setup.ulStructLen = sizeof(SETUP_BLITTER);
    setup.fInvert = 0;
    setup.fccSrcColorFormat = iOutputMode == OUTPUT_GRAY ? FOURCC_GREY : FOURCC_Y2X2;
    setup.ulSrcWidth = cxSource;
    setup.ulSrcHeight = cySource;
    setup.ulSrcPosX = 0;
    setup.ulSrcPosY = 0;
    setup.ulDitherType = 1;
    setup.fccDstColorFormat = 0;  // the screen's own
    setup.ulDstWidth = ULONG(cxPicture);
    setup.ulDstHeight = ULONG(cyPicture);
    setup.lDstPosX = 0;
    setup.lDstPosY = 0;
    setup.lScreenPosX = ptlScreen.x;
    setup.lScreenPosY = ptlScreen.y;
    setup.ulNumDstRects = ULONG(cRects);
    setup.pVisDstRects = arclVisible;
    const ULONG ulResult = pfnDiveSetupBlitter(hDive, &setup);
    if (ulResult != DIVE_SUCCESS) {
        DiveErrorBox("Error in WM_VRNENABLED rects", ulResult);
        fBlitterReady = 0;
    } else {
        fBlitterReady = 1;
    }
}

void SizePictureArea(HWND hwnd, LONG cx, LONG cy) {
    // A minimised window (width 0) keeps the picture area's size.
    if (cx != 0) {
        cxPicture = cx;
        cyPicture = cy;
        aptlBlit[1] = POINTL{cx, cy};
    }
    if (fUseDive)
        PaintWindow(hwnd);
    else
        WinInvalidateRect(hwnd, nullptr, FALSE);
}

void DisableBlitter() {
    fBlitterReady = 0;
    if (fUseDive && fDiveAvailable) pfnDiveSetupBlitter(hDive, nullptr);
}

void RealizeDivePalette() {
    if (!fUseDive || !fDiveAvailable) return;
    const ULONG ulResult = pfnDiveSetDestinationPalette(hDive, 0, 256, nullptr);
    if (ulResult != DIVE_SUCCESS) DiveErrorBox("Error setting DIVE destination palette", ulResult);
}

void EraseBackground(HPS hps, const RECTL* prcl) {
    GpiCreateLogColorTable(hps, LCOL_RESET, LCOLF_RGB, 0, 0, nullptr);
    WinFillRect(hps, prcl, clrBackground);
}
