// The client window of class "KAVIROClass": the picture area of the main
// frame, and the window state the display and the commands share.
//
// The decoder thread and the decoder post their private messages (UM_...)
// here; the window procedure decides what follows. Everything here runs on
// the main thread.
#pragma once

#include "platform/pm.h"

// The anchor of the main thread and the windows of the main frame. Start-up
// sets hab, hwndFrame and hwndMenu; hwndClient (decoder/bit_reader.h) is
// this window.
extern HAB hab;
extern HWND hwndFrame;
extern HWND hwndMenu;
extern HWND hwndPopup;
// The status field under the picture.
extern HWND hwndStatus;
constexpr ULONG ID_STATUSFIELD = 42;

// A presentation space on the client's window device context; the paint
// handler draws with it.
extern HPS hpsClient;
// The colour the background is filled with: RGB from a presentation
// parameter, else CLR_WHITE.
extern LONG clrBackground;
// The picture area's size, updated on every WM_SIZE with a non-zero width.
extern LONG cxPicture;
extern LONG cyPicture;

// Playback state.
extern int fPlaying;         // a movie is playing
extern int fAtEnd;           // the current movie has reached its end
extern int cPicturesShown;   // pictures shown since the movie was opened
extern int fFramePending;    // a UM_SHOWFRAME arrived: the next paint shows a new picture
extern int fColorPending;    // the colour command came while playing: the next paint makes it
extern int fNewListPending;  // files were dropped while playing: the next paint opens them
extern int iErrorFlash;      // 0; 1 the status field just turned red; 2 one paint since

extern const char* const CLIENT_CLASS;  // "KAVIROClass"

// Registers the client class with ClientWindowProc.
BOOL RegisterClientClass(HAB habAnchor);
MRESULT ClientWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The WM_CREATE work. Answers 0, so creation goes on even when a step failed.
MRESULT InitClientWindow(HWND hwnd);
