// Placing top-level windows on this desktop: sizes that grow and shrink from
// the top-left corner, places that keep the window on the screen's work
// area, and the window manager's late answers to sizes the program asked
// for, told apart from sizes the user drags.
#pragma once

#include <QSize>

#include "platform/pm.h"

struct Window;

// A top-level window placed by the program (WinSetWindowPos): with SWP_SIZE
// and without SWP_MOVE the window keeps its top-left corner on the screen
// (y of the proposed record is changed to match). A frame is then fitted to
// the work area with its decorations: a size larger than the area is cut
// to it and, unless fNoAdjust, handed to the frame's WM_ADJUSTWINDOWPOS
// again, so that the frame procedure's rules (such as a kept aspect ratio)
// shape the smaller size too; the place is then moved so that the whole
// window lies in the area, its title bar below the area's top. swpNow is
// where the window is now, pswp the proposed place (lower-left origin).
void PlaceOnScreen(Window* pwnd, const SWP& swpNow, SWP* pswp, bool fNoAdjust);

// The program asks the window system for this size of a top-level window.
void NoteSizeAsked(Window* pwnd, const QSize& size);
// The window system has given the window this size: true when it is its
// answer to a size the program asked for (the answer and those asked
// before it are then forgotten), false when it came from elsewhere (the
// user dragging a border).
bool TakeSizeAnswer(Window* pwnd, const QSize& size);
