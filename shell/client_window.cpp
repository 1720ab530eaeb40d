// The client window: see client_window.h.
#include "shell/client_window.h"

#include "decoder/bit_reader.h"
#include "display/paint.h"
#include "display/screen_display_buffer.h"
#include "player/decoder_thread.h"

HAB hab = 0;
HWND hwndFrame = nullptr;
HWND hwndMenu = nullptr;
HWND hwndPopup = nullptr;
HWND hwndStatus = nullptr;
HPS hpsClient = nullptr;
LONG clrBackground = CLR_WHITE;
LONG cxPicture = 160;
LONG cyPicture = 120;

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

MRESULT InitClientWindow(HWND hwnd) {
    hwndClient = hwnd;
    const HDC hdc = WinOpenWindowDC(hwnd);
    const SIZEL sizl{0, 0};
    hpsClient = GpiCreatePS(hab, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);

    // The semaphores of the decoder thread and the display lock, made once
    // for the process.
    if (decoderThreadParams.hevGo == nullptr) DosCreateEventSem(&decoderThreadParams.hevGo, FALSE);
    if (decoderThreadParams.hevPace == nullptr) DosCreateEventSem(&decoderThreadParams.hevPace, FALSE);
    if (hsemDisplay == nullptr) DosCreateMutexSem(&hsemDisplay, FALSE);
    decoderThreadParams.ulTimerWord = TIMER_STOPPED;
    decoderThreadParams.hwndClient = hwnd;
    return 0;
}

MRESULT ClientWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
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

        case UM_SHOWFRAME:
            fFramePending = 1;
            WinInvalidateRect(hwnd, nullptr, FALSE);
            return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
