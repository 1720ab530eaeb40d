// A border the user drags with the window manager. While the drag lasts the
// window manager proposes one size after another, and it keeps its own idea
// of the side the user does not move: dragging the bottom border, it goes on
// proposing the width the window had when the drag began, or some width the
// program gave it since. A frame that keeps its picture's aspect ratio
// changes that width itself at each step; taken as a change of the user's,
// the stale width would drive the size back to where the drag began.
//
// BorderDrag tells the sides the user moves from those the window manager
// only repeats, and turns each proposal into one the frame procedure can
// judge (WM_ADJUSTWINDOWPOS): a side the user moves takes the proposed
// length, a side the user does not move keeps the window's present length.
#pragma once

#include <QSize>
#include <vector>

class BorderDrag {
  public:
    // sizeNow: the frame's present size (as the program placed it last);
    // sizeProposed: the window manager's proposal; fButtonDown: a mouse
    // button is still held, so the drag goes on after this proposal. The
    // first proposal after a drag ended begins a new one from sizeNow.
    // A side counts as moved once its proposed length is neither the one
    // the drag began with nor one the program gave the window during the
    // drag; it stays the user's to the drag's end. A proposal repeated
    // moves nothing: the answer is sizeNow.
    QSize Proposal(QSize sizeNow, QSize sizeProposed, bool fButtonDown);

    // The program gives the frame this size during a drag (its answer to a
    // proposal): a length the window manager may repeat later.
    void NotePlaced(QSize size);

    // The program placed the frame by its own choice: any drag is over and
    // forgotten.
    void Forget();

  private:
    bool fDragging = false;
    bool fEverDragged = false;
    bool fWidthMoved = false;
    bool fHeightMoved = false;
    QSize sizeStart, sizeLastProposed;
    // The lengths the program gave the window during the drag, and the
    // unmoved side's length of the drag before (-1: none).
    std::vector<int> acxKnown, acyKnown;
    int cxCarried = -1, cyCarried = -1;
};

// A mouse button is held down now, wherever the pointer is (also while the
// window manager has the pointer grabbed for a drag). False where the window
// system cannot tell.
bool PointerButtonDown();

// For tests: answers PointerButtonDown instead of the window system
// (nullptr: the window system again).
void SetPointerButtonQuery(bool (*pfnQuery)());
