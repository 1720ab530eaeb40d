// The commands: see commands.h.
#include "shell/commands.h"

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "display/display_buffer.h"
#include "display/dive_binding.h"
#include "display/paint.h"
#include "output/color_tables.h"
#include "player/decoder_thread.h"
#include "player/movie_control.h"
#include "shell/capture.h"
#include "shell/client_window.h"
#include "shell/help.h"
#include "shell/menus.h"
#include "shell/movie_list.h"
#include "shell/settings.h"
#include "shell/startup.h"

namespace {

bool MovieOpen() { return pMovieStream != nullptr; }

void Play() {
    if (!MovieOpen() || fPlaying || fAtEnd) {
        AlarmTone();
        return;
    }
    fPlaying = 1;
    SetToolbarButton(IDM_PLAY, FALSE);
    SetToolbarButton(IDM_STOP, TRUE);
    SetToolbarButton(IDM_STEP, FALSE);
    SetToolbarButton(IDM_REWIND, FALSE);
    SetToolbarButton(IDM_CLIPBOARD, FALSE);
    SetToolbarButton(IDM_SAVEBITMAP, FALSE);
    SetMenuEnabled(IDM_OPEN, FALSE);
    SetMenuEnabled(IDM_SAVE, FALSE);
    SetMenuEnabled(IDM_USEDIVE, FALSE);
    // In the Unlimited rate no timer runs, and the word left by the rate
    // command or the last stop keeps the thread from waiting. The schedule
    // starts before the release, so the first picture is due from now.
    if (ulFrameInterval != 0) StartPacing();
    ReleaseDecoderThread();
}

void Stop() {
    if (!MovieOpen() || !fPlaying) {
        AlarmTone();
        return;
    }
    WinStopTimer(hab, hwndClient, ID_PACE_TIMER);
    decoderThreadParams.ulTimerWord = TIMER_STOPPED;
    SetToolbarButton(IDM_PLAY, TRUE);
    SetToolbarButton(IDM_STOP, FALSE);
    SetToolbarButton(IDM_STEP, TRUE);
    SetToolbarButton(IDM_REWIND, TRUE);
    SetToolbarButton(IDM_CLIPBOARD, TRUE);
    SetToolbarButton(IDM_SAVEBITMAP, TRUE);
    SetMenuEnabled(IDM_OPEN, TRUE);
    SetMenuEnabled(IDM_SAVE, TRUE);
    if (fDiveAvailable) SetMenuEnabled(IDM_USEDIVE, TRUE);
    // The picture the thread is working on is still shown when it arrives;
    // the paint asks for no further one.
    fPlaying = 0;
}

void BackToStart() {
    if (!MovieOpen() || fPlaying || cPicturesShown <= 1) {
        AlarmTone();
        return;
    }
    RewindMovie();
}

void Step() {
    if (!MovieOpen() || fPlaying || fAtEnd) {
        AlarmTone();
        return;
    }
    if (cPicturesShown >= 1) SetToolbarButton(IDM_REWIND, TRUE);
    // A picture still waiting for its paint is shown first, so that the step
    // shows the one after it.
    if (fFramePending) WinUpdateWindow(hwndClient);
    // One wake-up: one picture and one UM_SHOWFRAME; the paint of a movie
    // that is not playing asks for no other. (Right after a stop the thread
    // may still be working on a picture: that one is the step's.)
    ReleaseDecoderThread();
}

// The picture on screen to the clipboard or a bitmap file: only with a
// movie open and stopped, so the decoder does not change the picture
// meanwhile.
void Capture(int fToFile) {
    if (!MovieOpen() || fPlaying) {
        AlarmTone();
        return;
    }
    CaptureFrame(fToFile);
}

// Colour or gray output. While playing, the paint between two pictures makes
// the change; so does the paint of a step's picture while the step is under
// way (the picture being decoded is not one to show in the new mode);
// otherwise it is made at once, with the thread held outside the decoder,
// or, when it cannot be held now, by the next paint.
void Color() {
    if (fPlaying) {
        fColorPending = 1;
        return;
    }
    if (DecoderThreadBusy()) {
        fColorPending = 1;
        WinInvalidateRect(hwndClient, nullptr, FALSE);
        return;
    }
    DecoderAccess access;
    if (access) {
        ChangeColorMode(hwndClient);
        // The picture shown again at once, in the new mode.
        WinInvalidateRect(hwndClient, nullptr, FALSE);
    } else {
        fColorPending = 1;
        WinInvalidateRect(hwndClient, nullptr, FALSE);
    }
}

// The Open dialog; its files replace the list, and the first opens, shown
// but not playing. The item is disabled while playing.
void Open() {
    if (fPlaying) {
        AlarmTone();
        return;
    }
    if (MovieFileDialog(TRUE) != 0) return;
    OpenNextMovie(FALSE, TRUE);
    SetMenuEnabled(IDM_SAVE, TRUE);
}

// A copy of the current movie file under a new name. The item is disabled
// while playing and until a movie was opened.
void Save() {
    if (fPlaying) {
        AlarmTone();
        return;
    }
    MovieFileDialog(FALSE);
}

void Loop() {
    fLoop = !fLoop;
    const int32_t lLoopFlag = fLoop;
    PrfWriteProfileData(hini, PROFILE_APP, "LoopFlag", &lLoopFlag, sizeof lLoopFlag);
    SetToolbarButton(IDM_LOOP, fLoop == 0);
}

void WriteProfileLong(const char* pszKey, int iValue) {
    const int32_t lValue = iValue;
    PrfWriteProfileData(hini, PROFILE_APP, pszKey, &lValue, sizeof lValue);
}

// After a part of the frame was shown or hidden: the picture gets back the
// size it had before (cx, cy), and the frame grows or shrinks by the part.
void ResizeFrameAroundPicture(LONG cx, LONG cy) {
    WinSendMsg(hwndFrame, WM_UPDATEFRAME, 0, 0);
    cxPicture = cx;
    cyPicture = cy;
    SizeFrameToClient(cx, cy);
}

void StatusBar() {
    const LONG cx = cxPicture, cy = cyPicture;
    fStatusBar = !fStatusBar;
    SetMenuCheck(IDM_STATUSBAR, fStatusBar);
    WinSetParent(hwndStatus, fStatusBar ? hwndFrame : HWND_OBJECT, TRUE);
    ResizeFrameAroundPicture(cx, cy);
    WriteProfileLong("StatusField", fStatusBar);
}

void Toolbar() {
    const LONG cx = cxPicture, cy = cyPicture;
    fToolbar = !fToolbar;
    SetMenuCheck(IDM_TOOLBAR, fToolbar);
    // Hidden, the menu bar goes to the object window; the popup menu still
    // offers every command.
    const HWND hwndNewParent = fToolbar ? hwndFrame : WinQueryObjectWindow(HWND_DESKTOP);
    WinSetOwner(hwndMenu, hwndNewParent);
    WinSetParent(hwndMenu, hwndNewParent, TRUE);
    ResizeFrameAroundPicture(cx, cy);
    WriteProfileLong("Toolbar", fToolbar);
}

void NoteBadEncodings() {
    fNoteBadEncodings = !fNoteBadEncodings;
    SetMenuCheck(IDM_BADENCODINGS, fNoteBadEncodings);
    WriteProfileLong("BadEncodings", fNoteBadEncodings);
}

// The rule applies from the next resizing on; the window stays as it is.
void AspectRatio() {
    fKeepAspect = !fKeepAspect;
    SetMenuCheck(IDM_ASPECT, fKeepAspect);
    WriteProfileLong("AspectRatio", fKeepAspect);
}

// DIVE or the memory bitmap. The item is disabled while playing; while a
// step is under way the change is not possible either (the picture being
// decoded is not one to show on the other path). It is made with the thread
// held outside the decoder, whose conversion reads the colour tables.
void UseDive() {
    if (fPlaying || !fDiveAvailable || DecoderThreadBusy()) {
        AlarmTone();
        return;
    }
    DecoderAccess access;
    if (!access) {
        AlarmTone();
        return;
    }
    fUseDive = !fUseDive;
    SetMenuCheck(IDM_USEDIVE, fUseDive);
    SetUpColorTables();
    if (MovieOpen()) {
        AllocateDisplayBuffer(pMovieStream->iWidth, pMovieStream->iHeight);
        RefillDisplayBuffer();
    }
    if (fUseDive) SetUpBlitter(hwndClient, FALSE);
    WinInvalidateRect(hwndClient, nullptr, FALSE);
    WriteProfileLong("DIVEAccess", fUseDive);
}

// Half, normal or double size: the open movie's window at once, the movies
// to come when they open.
void PictureSize(USHORT id) {
    static const struct {
        USHORT id;
        char chFlag;
        int iShift;  // < 0 halves, > 0 doubles
    } aSizes[] = {{IDM_HALF, 'H', -1}, {IDM_NORMAL, 'N', 0}, {IDM_DOUBLE, 'D', 1}};
    for (const auto& size : aSizes) {
        if (size.id != id) continue;
        if (MovieOpen()) {
            const unsigned uWidth = unsigned(pMovieStream->iWidth);
            const unsigned uHeight = unsigned(pMovieStream->iHeight);
            const unsigned cx = size.iShift < 0 ? uWidth >> 1 : uWidth << size.iShift;
            const unsigned cy = size.iShift < 0 ? uHeight >> 1 : uHeight << size.iShift;
            SizeFrameToClient(LONG(cx), LONG(cy));
        }
        PrfWriteProfileData(hini, PROFILE_APP, "SizeFlag", &size.chFlag, 1);
        for (const auto& other : aSizes) SetMenuCheck(other.id, other.id == id);
    }
}

// The screen's capabilities as DIVE reported them at start-up. The item is
// disabled where DIVE is unusable, and then there is nothing to show.
void DiveDetails() {
    if (!fDiveAvailable) {
        AlarmTone();
        return;
    }
    WinDlgBox(HWND_DESKTOP, hwndClient, DiveCapsDlgProc, nullptr, IDD_DIVECAPS, nullptr);
}

}  // namespace

void AlarmTone() { DosBeep(100, 250); }

namespace {

// A command the user chose (an item or its key) whose item is disabled now:
// the item is greyed but can still be chosen, and the request is not
// possible. Start-up and the drag handling call commands directly, free of
// the menus' state.
bool ChosenWhileDisabled(USHORT id, MPARAM mp2) {
    const USHORT usSource = Short1FromMp(mp2);
    if ((usSource != CMDSRC_MENU && usSource != CMDSRC_ACCELERATOR) || hwndMenu == nullptr) return false;
    return (USHORT(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MpFrom2Short(id, TRUE), MIA_DISABLED)) & MIA_DISABLED) != 0;
}

}  // namespace

void HandleCommand(USHORT id, MPARAM mp2) {
    if (ChosenWhileDisabled(id, mp2)) {
        AlarmTone();
        return;
    }
    switch (id) {
        case IDM_OPEN:
            Open();
            break;
        case IDM_SAVE:
            Save();
            break;
        case IDM_PLAY:
            Play();
            break;
        case IDM_STOP:
            Stop();
            break;
        case IDM_REWIND:
            BackToStart();
            break;
        case IDM_STEP:
            Step();
            break;
        case IDM_STATUSBAR:
            StatusBar();
            break;
        case IDM_BADENCODINGS:
            NoteBadEncodings();
            break;
        case IDM_USEDIVE:
            UseDive();
            break;
        case IDM_DIVEDETAILS:
            DiveDetails();
            break;
        case IDM_ASPECT:
            AspectRatio();
            break;
        case IDM_TOOLBAR:
            Toolbar();
            break;
        case IDM_HALF:
        case IDM_NORMAL:
        case IDM_DOUBLE:
            PictureSize(id);
            break;
        case IDM_MOVIERATE:
            SetFrameRate('R');
            break;
        case IDM_UNLIMITED:
            SetFrameRate('U');
            break;
        case IDM_FAST:
            SetFrameRate('F');
            break;
        case IDM_MEDIUM:
            SetFrameRate('M');
            break;
        case IDM_SLOW:
            SetFrameRate('S');
            break;
        case IDM_COLOR:
            Color();
            break;
        case IDM_LOOP:
            Loop();
            break;
        case IDM_HELPUSING:
            ShowUsingHelp();
            break;
        case IDM_HELPGENERAL:
            ShowGeneralHelp();
            break;
        case IDM_HELPINDEX:
            ShowHelpIndex();
            break;
        case IDM_PRODUCTINFO:
            ShowProductInfo();
            break;
        case IDM_CLIPBOARD:
            Capture(FALSE);
            break;
        case IDM_SAVEBITMAP:
            Capture(TRUE);
            break;
        default:
            break;
    }
}
