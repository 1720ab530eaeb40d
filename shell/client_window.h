// The main window: the client window of class "KAVIROClass" (the picture
// area), the window state the display and the commands share, and the frame
// subclass that puts the status field under the picture and keeps the
// picture's aspect ratio while the user resizes the frame.
//
// The decoder thread and the decoder post their private messages (UM_...)
// here; the window procedure decides what follows. Everything here runs on
// the main thread.
#pragma once

#include "platform/pm.h"

// The anchor of the main thread and the windows of the main frame. Start-up
// sets hab, hwndFrame and hwndMenu; hwndClient (decoder/bit_reader.h) is
// this window, hwndPopup its popup menu.
extern HAB hab;
extern HWND hwndFrame;
extern HWND hwndMenu;
extern HWND hwndPopup;
// The status field under the picture.
extern HWND hwndStatus;
constexpr ULONG ID_STATUSFIELD = 42;
// The status field's colours: black text on light gray, red for a moment
// after a decoding error.
constexpr ULONG RGB_STATUS_TEXT = 0x000000;
constexpr ULONG RGB_STATUS_GRAY = 0xCCCCCC;
constexpr ULONG RGB_STATUS_ERROR = 0xFF0000;

// A presentation space on the client's window device context; the paint
// handler draws with it.
extern HPS hpsClient;
// The colour the background is filled with: RGB from a presentation
// parameter, else CLR_WHITE.
extern LONG clrBackground;
// The picture area's size, updated on every WM_SIZE with a non-zero width.
extern LONG cxPicture;
extern LONG cyPicture;
// The frame's sizing border, read once at creation; the status field sits
// on it.
extern LONG cxSizeBorder;
extern LONG cySizeBorder;
// The client width that the last aspect-ratio adjustment produced or
// accepted; 0 at first.
extern LONG cxLastAspect;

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
// The WM_CREATE work, in order: the presentation space, the button
// pictures, the sizing border, the popup menu, the semaphores and the
// decoder thread's parameters, the decoder thread. Answers 0, so creation
// goes on even when a step failed.
MRESULT InitClientWindow(HWND hwnd);
// Two of its steps, which a window showing pictures without the rest of the
// player needs as well: hwndClient and the presentation space on the
// window's device context; and hevGo, hevPace, hsemDisplay (made once per
// process) with the decoder thread's parameter record for this window.
void CreateClientPresentationSpace(HWND hwnd);
void CreatePlayerSemaphores(HWND hwnd);

// The frame's procedure, installed by start-up with the previous one in the
// frame's window word QWL_USER: the status field's place in the frame
// layout, and the aspect-ratio rule on WM_ADJUSTWINDOWPOS.
MRESULT FrameSubclassProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The aspect-ratio rule for a proposed client size *pcw x *pch of a picture
// of iWidth x iHeight: when the width differs from cxLast the user changed
// the width and the height follows; otherwise the width follows the height.
// Both are adjusted in place.
void KeepAspectRatio(int iWidth, int iHeight, LONG cxLast, LONG* pcw, LONG* pch);
