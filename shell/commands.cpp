// The commands: see commands.h.
#include "shell/commands.h"

#include "decoder/bit_reader.h"
#include "display/dive_binding.h"
#include "display/paint.h"
#include "player/decoder_thread.h"
#include "player/movie_control.h"
#include "shell/client_window.h"
#include "shell/menus.h"
#include "shell/movie_list.h"
#include "shell/settings.h"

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
    DosPostEventSem(decoderThreadParams.hevGo);
    // In the Unlimited rate no timer runs, and the word left by the rate
    // command or the last stop keeps the thread from waiting.
    if (ulFrameInterval != 0)
        decoderThreadParams.ulTimerWord = WinStartTimer(hab, hwndClient, ID_PACE_TIMER, ulFrameInterval);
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
    // One wake-up: one picture and one UM_SHOWFRAME; the paint of a movie
    // that is not playing asks for no other.
    DosPostEventSem(decoderThreadParams.hevGo);
}

// Colour or gray output. While playing, the paint between two pictures makes
// the change; otherwise it is made at once, with the thread held outside the
// decoder (a step may be under way), or, when it cannot be held now, by the
// next paint.
void Color() {
    if (fPlaying) {
        fColorPending = 1;
        return;
    }
    DecoderAccess access;
    if (access) {
        ChangeColorMode(hwndClient);
    } else {
        fColorPending = 1;
        WinInvalidateRect(hwndClient, nullptr, FALSE);
    }
}

void Loop() {
    fLoop = !fLoop;
    const int32_t lLoopFlag = fLoop;
    PrfWriteProfileData(hini, PROFILE_APP, "LoopFlag", &lLoopFlag, sizeof lLoopFlag);
    SetToolbarButton(IDM_LOOP, fLoop == 0);
}

}  // namespace

void AlarmTone() { DosBeep(100, 250); }

void HandleCommand(USHORT id, MPARAM) {
    switch (id) {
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
        case IDM_COLOR:
            Color();
            break;
        case IDM_LOOP:
            Loop();
            break;
        default:
            break;
    }
}
