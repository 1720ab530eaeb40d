// The user's persisted choices: see settings.h.
#include "shell/settings.h"

#include "decoder/bit_reader.h"
#include "player/decoder_thread.h"
#include "shell/client_window.h"
#include "shell/menus.h"

HINI hini = nullptr;
const char* const PROFILE_APP = "KAVIRO";
int fColor = 1;
int fStatusBar = 1;
int fToolbar = 1;
int fKeepAspect = 1;
int fNoteBadEncodings = 1;
char chFrameRate = 'R';

// A letter outside the table gives 0, which SetFrameRate treats as the unlimited pace.
ULONG PaceInterval(char chRate) {
    switch (chRate) {
        case 'R': return INTERVAL_MOVIE_RATE;
        case 'F': return 66;
        case 'M': return 100;
        case 'S': return 200;
        default: return 0;
    }
}

void StartPacing() {
    RestartPictureSchedule();
    if (ulFrameInterval == INTERVAL_MOVIE_RATE) {
        // The clock alone paces the movie's own rate; no timer is needed.
        WinStopTimer(hab, hwndClient, ID_PACE_TIMER);
        decoderThreadParams.ulTimerWord = TIMER_SCHEDULED;
    } else {
        // The timer's result goes into the decoder thread's parameters, in place of
        // TIMER_SCHEDULED or TIMER_UNLIMITED.
        decoderThreadParams.ulTimerWord = WinStartTimer(hab, hwndClient, ID_PACE_TIMER, ulFrameInterval);
    }
}

void SetFrameRate(char chRate) {
    const ULONG ulInterval = PaceInterval(chRate);
    // An unknown letter, say 'X', gets interval 0 and is recorded as 'U', so the check mark and
    // the stored byte name the pace actually used.
    if (ulInterval == 0) chRate = 'U';
    ulFrameInterval = ulInterval;
    const struct {
        USHORT id;
        char ch;
    } aItems[] = {{IDM_MOVIERATE, 'R'}, {IDM_UNLIMITED, 'U'}, {IDM_FAST, 'F'}, {IDM_MEDIUM, 'M'}, {IDM_SLOW, 'S'}};
    for (const auto& item : aItems) SetMenuCheck(item.id, item.ch == chRate);
    chFrameRate = chRate;
    // The single byte is written after chFrameRate is corrected, so this write never stores an
    // unknown letter.
    PrfWriteProfileData(hini, PROFILE_APP, "FrameRate", &chFrameRate, 1);
    if (ulInterval == 0) {
        WinStopTimer(hab, hwndClient, ID_PACE_TIMER);
        decoderThreadParams.ulTimerWord = TIMER_UNLIMITED;
    } else if (fPlaying) {
        StartPacing();
    }
}
