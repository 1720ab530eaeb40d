// The user's persisted choices and the private profile that keeps them.
//
// Each choice is a process-wide variable that only the main thread changes;
// start-up gives it its value from the command line, the profile or its
// default. (The loop flag lives with the movie list, fUseDive with the
// colour tables.)
#pragma once

#include "platform/profile.h"

// The private profile KAVIRO.INI, opened by start-up for the whole run;
// null until then (writes then fail harmlessly).
extern HINI hini;
// The application name of every key in the profile.
extern const char* const PROFILE_APP;

// 1 colour output, 0 gray output; iOutputMode follows it. Key "ColorFlag".
extern int fColor;
// 1 the status field is shown under the picture. Key "StatusField".
extern int fStatusBar;
// 1 the menu bar (which carries the toolbar buttons) is shown. Key "Toolbar".
extern int fToolbar;
// 1 resizing the window keeps the picture's width-to-height ratio. Key
// "AspectRatio".
extern int fKeepAspect;
// 1 a decoding error turns the status field red for a moment. Key
// "BadEncodings".
extern int fNoteBadEncodings;
// The pace: 'R' the movie's own rate, 'U' unlimited, 'F' fast, 'M' medium,
// 'S' slow. Key "FrameRate".
extern char chFrameRate;

// Menu items of the pace.
constexpr USHORT IDM_UNLIMITED = 125;
constexpr USHORT IDM_FAST = 126;
constexpr USHORT IDM_MEDIUM = 127;
constexpr USHORT IDM_SLOW = 128;
constexpr USHORT IDM_MOVIERATE = 129;

// The pacing interval of a pace in milliseconds (0, 66, 100, 200), or
// INTERVAL_MOVIE_RATE for 'R'; any other letter counts as 'U'.
ULONG PaceInterval(char chRate);
// Chooses the pace: the interval of the decoder thread, the check mark of
// its item, chFrameRate and the key "FrameRate". The pacing timer stops in
// the Unlimited pace and, while a movie plays, pacing starts afresh in the
// others (StartPacing).
void SetFrameRate(char chRate);
// While playing in a paced pace: the pictures' schedule starts now, and the
// pacing timer runs with the interval (its ticks make the decoder thread
// look at the clock), except at the movie's own rate, where no timer runs.
void StartPacing();
