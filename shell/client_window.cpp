// The client window and the frame subclass: see client_window.h.
#include "shell/client_window.h"

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "display/paint.h"
#include "display/screen_display_buffer.h"
#include "player/decoder_thread.h"
#include "player/movie_control.h"
#include "shell/commands.h"
#include "shell/keys.h"
#include "shell/menus.h"
#include "shell/message_boxes.h"
#include "shell/movie_list.h"
#include "shell/resources/resources.h"
#include "shell/settings.h"

HAB hab = 0;
HWND hwndFrame = nullptr;
HWND hwndMenu = nullptr;
HWND hwndPopup = nullptr;
HWND hwndStatus = nullptr;
HPS hpsClient = nullptr;
LONG clrBackground = CLR_WHITE;
LONG cxPicture = 160;
LONG cyPicture = 120;
LONG cxSizeBorder = 0;
LONG cySizeBorder = 0;
LONG cxLastAspect = 0;

int fPlaying = 0;
int fAtEnd = 0;
int cPicturesShown = 0;
int fFramePending = 0;
int fColorPending = 0;
int fNewListPending = 0;
int iErrorFlash = 0;

const char* const CLIENT_CLASS = "KAVIROClass";

BOOL RegisterClientClass(HAB habAnchor) {
    return WinRegisterClass(habAnchor, CLIENT_CLASS, ClientWindowProc, CS_MOVENOTIFY | CS_SIZEREDRAW | CS_SYNCPAINT,
                            0);
}

void CreateClientPresentationSpace(HWND hwnd) {
    hwndClient = hwnd;
    const HDC hdc = WinOpenWindowDC(hwnd);
    const SIZEL sizl{0, 0};
    hpsClient = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
}

void CreatePlayerSemaphores(HWND hwnd) {
    // Made once for the process: the decoder thread keeps waiting on the
    // same semaphores whatever window it reports to.
    if (decoderThreadParams.hevGo == nullptr) DosCreateEventSem(&decoderThreadParams.hevGo, FALSE);
    if (decoderThreadParams.hevPace == nullptr) DosCreateEventSem(&decoderThreadParams.hevPace, FALSE);
    if (hsemDisplay == nullptr) DosCreateMutexSem(&hsemDisplay, FALSE);
    decoderThreadParams.ulTimerWord = TIMER_STOPPED;
    decoderThreadParams.hwndClient = hwnd;
}

MRESULT InitClientWindow(HWND hwnd) {
    CreateClientPresentationSpace(hwnd);
    LoadButtonPictures(hpsClient);
    cxSizeBorder = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    cySizeBorder = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    hwndPopup = WinLoadMenu(hwnd, nullptr, ID_POPUP_MENU);
    if (hwndPopup == nullptr) ErrorBox("Failed to load popup menu\n", TRUE);
    CreatePlayerSemaphores(hwnd);
    // Without the thread the window stays, but no picture will ever come.
    if (!StartDecoderThread()) ErrorBox("Couldn't start decoder thread\n", FALSE);
    return 0;
}

namespace {

// Mouse button 2: the popup menu at the pointer. Its commands reach the
// client through the frame.
void ShowPopupMenu(MPARAM mp1) {
    if (hwndPopup == nullptr) return;
    POINTL ptl{SHORT(Short1FromMp(mp1)), SHORT(Short2FromMp(mp1))};
    WinMapWindowPoints(hwndClient, hwndFrame, &ptl, 1);
    WinPopupMenu(hwndFrame, hwndFrame, hwndPopup, ptl.x, ptl.y, IDM_STOP,
                 PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_MOUSEBUTTON3 | PU_KEYBOARD);
}

// Shift+F10 or the Menu key: the popup menu at the picture's centre, for
// the keyboard.
void ShowPopupMenuFromKeyboard() {
    if (hwndPopup == nullptr) return;
    SWP swp{};
    WinQueryWindowPos(hwndClient, &swp);
    POINTL ptl{swp.cx / 2, swp.cy / 2};
    WinMapWindowPoints(hwndClient, hwndFrame, &ptl, 1);
    WinPopupMenu(hwndFrame, hwndFrame, hwndPopup, ptl.x, ptl.y, IDM_STOP, PU_HCONSTRAIN | PU_VCONSTRAIN | PU_KEYBOARD);
}

// A decoding error in the open movie, or its data ending without a sequence
// end code: the status field turns red until two paints have passed (the
// paint handler turns it back). Most files written today lack the end code;
// the pictures still to come are shown and the movie ends as at the code.
void FlashStatusField() {
    if (!DecoderMessageIsCurrent() || !fNoteBadEncodings) return;
    iErrorFlash = 1;
    WinSetPresParam(hwndStatus, PP_BACKGROUNDCOLOR, sizeof RGB_STATUS_ERROR, &RGB_STATUS_ERROR);
}

}  // namespace

MRESULT ClientWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // UM_SHOWFRAME, the end of the movie, the stream errors with their tones
    // and boxes, and the player's own messages.
    if (HandlePlayerMessage(msg, mp1, mp2)) return 0;

    switch (msg) {
        case WM_CREATE:
            return InitClientWindow(hwnd);

        case WM_SIZE:
            SizePictureArea(hwnd, Short1FromMp(mp2), Short2FromMp(mp2));
            return 0;

        case WM_PAINT:
            PaintWindow(hwnd);
            return 0;

        case WM_ERASEBACKGROUND:
            // Answering 0 keeps the frame from erasing it again.
            EraseBackground(reinterpret_cast<HPS>(mp1), PointerFromMp<const RECTL>(mp2));
            return 0;

        case WM_PRESPARAMCHANGED:
            // A colour dropped on the client becomes its background.
            WinQueryPresParam(hwnd, ULONG(mp1), 0, nullptr, sizeof clrBackground, &clrBackground, QPF_NOINHERIT);
            WinInvalidateRect(hwnd, nullptr, FALSE);
            return 0;

        case WM_REALIZEPALETTE:
            RealizeDivePalette();
            return 0;

        case WM_VRNDISABLED:
            DisableBlitter();
            return 0;

        case WM_VRNENABLED:
            SetUpBlitter(hwnd, TRUE);
            return 0;

        case WM_TIMER:
            // Every tick, whichever timer it is, releases a pacing wait.
            DosPostEventSem(decoderThreadParams.hevPace);
            return 0;

        case WM_BUTTON2DOWN:
            ShowPopupMenu(mp1);
            return 0;

        case WM_CONTEXTMENU:
            if (Short2FromMp(mp2)) return FALSE;  // the pointer's: mouse button 2 does it
            ShowPopupMenuFromKeyboard();
            return TRUE;

        case WM_CHAR:
            return HandleKey(mp1, mp2);

        case WM_COMMAND:
            HandleCommand(Short1FromMp(mp1), mp2);
            return 0;

        case DM_DRAGOVER:
            return DragOverMovies(PointerFromMp<DRAGINFO>(mp1));

        case DM_DROP:
            return DropMovies(PointerFromMp<DRAGINFO>(mp1));

        case UM_BADENCODING:
        case UM_NOSEQEND:
            FlashStatusField();
            return 0;

        case UM_DISPLAYERROR:
            ReportDisplayError();
            return 0;
    }
    // WM_CLOSE included: the default ends the message loop.
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- The frame ---------------------------------------------------------------------------

void KeepAspectRatio(int iWidth, int iHeight, LONG cxLast, LONG* pcw, LONG* pch) {
    if (iWidth <= 0 || iHeight <= 0) return;
    // The ratio is kept as a 32-bit float; the arithmetic around it is done
    // in double precision, so a quotient such as 351.99999 stays below 352.
    const float aspect = float(iHeight) / float(iWidth);
    if (*pcw != cxLast)
        *pch = iHeight + LONG(double(*pcw - iWidth) * double(aspect));
    else
        *pcw = LONG(double(*pch - iHeight) / double(aspect) + double(iWidth));
}

namespace {

LONG StatusFieldHeight() {
    SWP swp{};
    return WinQueryWindowPos(hwndStatus, &swp) ? swp.cy : 0;
}

// WM_FORMATFRAME: the previous procedure places the menu bar and the client;
// the status field takes the bottom of the client's place, as wide as the
// client.
MRESULT FormatFrameWithStatusField(HWND hwnd, PFNWP pfnPrevious, MPARAM mp1, MPARAM mp2) {
    const ULONG n = ULONG(pfnPrevious(hwnd, WM_FORMATFRAME, mp1, mp2));
    SWP* aswp = PointerFromMp<SWP>(mp1);
    SWP* pswpClient = nullptr;
    for (ULONG i = 0; aswp != nullptr && i < n; ++i)
        if (aswp[i].hwnd == hwndClient) pswpClient = &aswp[i];
    if (!WinIsWindow(hab, hwndStatus)) {
        ErrorBox("Couldn't create Status Field", TRUE);
        return n;
    }
    if (pswpClient == nullptr) return n;
    const LONG cyStatus = StatusFieldHeight();
    SWP& swpStatus = aswp[n];
    swpStatus.fl = SWP_SIZE | SWP_MOVE | SWP_SHOW;
    swpStatus.x = cxSizeBorder;
    swpStatus.y = cySizeBorder;
    swpStatus.cx = pswpClient->cx;
    swpStatus.cy = cyStatus;
    swpStatus.hwndInsertBehind = HWND_TOP;
    swpStatus.hwnd = hwndStatus;
    WinSendMsg(hwndStatus, WM_ADJUSTWINDOWPOS, MpFromPointer(&swpStatus), 0);
    // The field lies between the bottom border and the picture.
    pswpClient->cy -= cyStatus;
    pswpClient->y += cyStatus;
    if (RECTL* prclClient = PointerFromMp<RECTL>(mp2)) prclClient->yTop = prclClient->yBottom + pswpClient->cy;
    return n + 1;
}

// WM_CALCFRAMERECT: the previous procedure's rectangle, less (frame to
// client) or plus (client to frame) the status field's height.
MRESULT CalcFrameRectWithStatusField(HWND hwnd, PFNWP pfnPrevious, MPARAM mp1, MPARAM mp2) {
    if (pfnPrevious(hwnd, WM_CALCFRAMERECT, mp1, mp2) == 0) return 0;
    RECTL* prcl = PointerFromMp<RECTL>(mp1);
    const LONG cyStatus = StatusFieldHeight();
    if (mp2)
        prcl->yTop -= cyStatus;
    else
        prcl->yTop += cyStatus;
    return 1;
}

// WM_ADJUSTWINDOWPOS with a new size, while a movie is open and its aspect
// ratio is kept: the frame size whose client keeps the picture's ratio.
void AdjustFrameToAspectRatio(HWND hwnd, SWP* pswp) {
    if (pMovieStream == nullptr || !fKeepAspect || pswp == nullptr || !(pswp->fl & SWP_SIZE)) return;
    RECTL rcl{0, 0, pswp->cx, pswp->cy};
    WinCalcFrameRect(hwnd, &rcl, TRUE);
    LONG cw = rcl.xRight - rcl.xLeft;
    LONG ch = rcl.yTop - rcl.yBottom;
    KeepAspectRatio(pMovieStream->iWidth, pMovieStream->iHeight, cxLastAspect, &cw, &ch);
    cxLastAspect = cw;
    RECTL rclFrame{0, 0, cw, ch};
    WinCalcFrameRect(hwnd, &rclFrame, FALSE);
    pswp->cx = rclFrame.xRight - rclFrame.xLeft;
    pswp->cy = rclFrame.yTop - rclFrame.yBottom;
}

}  // namespace

MRESULT FrameSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    const auto pfnPrevious = reinterpret_cast<PFNWP>(WinQueryWindowULong(hwnd, QWL_USER));
    if (pfnPrevious == nullptr) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    if (fStatusBar) {
        switch (msg) {
            case WM_QUERYFRAMECTLCOUNT:
                return pfnPrevious(hwnd, msg, mp1, mp2) + 1;
            case WM_FORMATFRAME:
                return FormatFrameWithStatusField(hwnd, pfnPrevious, mp1, mp2);
            case WM_CALCFRAMERECT:
                return CalcFrameRectWithStatusField(hwnd, pfnPrevious, mp1, mp2);
        }
    }
    if (msg == WM_ADJUSTWINDOWPOS) AdjustFrameToAspectRatio(hwnd, PointerFromMp<SWP>(mp1));
    return pfnPrevious(hwnd, msg, mp1, mp2);
}
