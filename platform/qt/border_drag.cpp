// A border the user drags with the window manager: see border_drag.h.
#include "platform/qt/border_drag.h"

#include <QGuiApplication>
#include <algorithm>

#ifdef KAVIRO_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

// A drag of thousands of steps must not make the lists grow without end;
// the window manager repeats only recent lengths and the drag's start.
constexpr size_t MAX_KNOWN = 64;

void Remember(std::vector<int>* pa, int i) {
    if (std::find(pa->begin(), pa->end(), i) != pa->end()) return;
    if (pa->size() >= MAX_KNOWN) pa->erase(pa->begin());
    pa->push_back(i);
}

bool Known(const std::vector<int>& a, int i) { return std::find(a.begin(), a.end(), i) != a.end(); }

bool (*pfnButtonQuery)() = nullptr;

}  // namespace

QSize BorderDrag::Proposal(QSize sizeNow, QSize sizeProposed, bool fButtonDown) {
    const bool fFirst = !fDragging;
    if (fFirst) {
        // The side an ended drag did not move: the window manager may still
        // propose its old length once more (its proposal on release, when
        // the drag's last step already came after the button went up).
        cxCarried = fEverDragged && !fWidthMoved ? sizeStart.width() : -1;
        cyCarried = fEverDragged && !fHeightMoved ? sizeStart.height() : -1;
        fDragging = fEverDragged = true;
        fWidthMoved = fHeightMoved = false;
        sizeStart = sizeLastProposed = sizeNow;
        acxKnown.clear();
        acyKnown.clear();
    }
    if (!fButtonDown) fDragging = false;
    if (sizeProposed == sizeLastProposed) return sizeNow;
    sizeLastProposed = sizeProposed;
    // Once a side has moved it is the user's for the rest of the drag, even
    // where it passes a length seen before.
    const int cx = sizeProposed.width(), cy = sizeProposed.height();
    if (cx != sizeStart.width() && cx != cxCarried && !Known(acxKnown, cx)) fWidthMoved = true;
    if (cy != sizeStart.height() && cy != cyCarried && !Known(acyKnown, cy)) fHeightMoved = true;
    // On release from a corner the window manager may pair the width the
    // program gave with a height of its own: the width leads, as in the
    // drag, and where it did not move nothing did.
    if (!fButtonDown && !fFirst && fWidthMoved && fHeightMoved && cx == sizeNow.width()) return sizeNow;
    return QSize(fWidthMoved ? cx : sizeNow.width(), fHeightMoved ? cy : sizeNow.height());
}

void BorderDrag::NotePlaced(QSize size) {
    if (!fDragging) return;
    Remember(&acxKnown, size.width());
    Remember(&acyKnown, size.height());
}

void BorderDrag::Forget() {
    fDragging = fEverDragged = false;
}

bool PointerButtonDown() {
    if (pfnButtonQuery) return pfnButtonQuery();
#ifdef KAVIRO_HAVE_XCB
    auto* pX11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* pConnection = pX11 ? pX11->connection() : nullptr;
    if (pConnection == nullptr) return false;
    const xcb_screen_t* pScreen = xcb_setup_roots_iterator(xcb_get_setup(pConnection)).data;
    if (pScreen == nullptr) return false;
    // The core protocol gives the buttons' state also while another client
    // (the window manager) has grabbed the pointer.
    xcb_query_pointer_reply_t* pReply =
        xcb_query_pointer_reply(pConnection, xcb_query_pointer(pConnection, pScreen->root), nullptr);
    if (pReply == nullptr) return false;
    const bool fDown = (pReply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
    std::free(pReply);
    return fDown;
#else
    return false;
#endif
}

void SetPointerButtonQuery(bool (*pfnQuery)()) { pfnButtonQuery = pfnQuery; }
