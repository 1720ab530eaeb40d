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
char chFrameRate = 'U';

unsigned PaceInterval(char chRate) {
    switch (chRate) {
        case 'F': return 66;
        case 'M': return 100;
        case 'S': return 200;
        default: return 0;
    }
}

void SetFrameRate(char chRate) {
    const unsigned ulInterval = PaceInterval(chRate);
    if (ulInterval == 0) chRate = 'U';
    ulFrameInterval = ulInterval;
    const struct {
        USHORT id;
        char ch;
    } aItems[] = {{IDM_UNLIMITED, 'U'}, {IDM_FAST, 'F'}, {IDM_MEDIUM, 'M'}, {IDM_SLOW, 'S'}};
    for (const auto& item : aItems) SetMenuCheck(item.id, item.ch == chRate);
    chFrameRate = chRate;
    PrfWriteProfileData(hini, PROFILE_APP, "FrameRate", &chFrameRate, 1);
    if (ulInterval == 0) {
        WinStopTimer(hab, hwndClient, ID_PACE_TIMER);
        decoderThreadParams.ulTimerWord = TIMER_UNLIMITED;
    } else if (fPlaying) {
        decoderThreadParams.ulTimerWord = WinStartTimer(hab, hwndClient, ID_PACE_TIMER, ulInterval);
    }
}
