// Placing top-level windows on this desktop: see frame_placement.h.
#include "platform/qt/frame_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "platform/qt/window_system.h"

namespace {

// Sizes asked for and not yet answered; a window manager that never answers
// some must not make the list grow without end.
constexpr size_t MAX_SIZES_ASKED = 8;

// The work area of the screen the window is on, and the widths of the
// decorations the desktop puts around it (0 before it has put any).
QRect WorkArea(QWidget* pWidget) {
    QScreen* pScreen = pWidget->screen();
    if (pScreen == nullptr) pScreen = QGuiApplication::primaryScreen();
    return pScreen ? pScreen->availableGeometry() : QRect(0, 0, ScreenWidth(), ScreenHeight());
}

QMargins Decorations(QWidget* pWidget) {
    const QRect rOuter = pWidget->frameGeometry();
    const QRect rInner = pWidget->geometry();
    return QMargins(std::max(rInner.left() - rOuter.left(), 0), std::max(rInner.top() - rOuter.top(), 0),
                    std::max(rOuter.right() - rInner.right(), 0), std::max(rOuter.bottom() - rInner.bottom(), 0));
}

}  // namespace

void PlaceOnScreen(Window* pwnd, const SWP& swpNow, SWP* pswp, bool fNoAdjust) {
    QWidget* pWidget = pwnd->widget;
    if (pWidget == nullptr || !pWidget->isWindow()) return;
    // Growing and shrinking from the top-left corner: the top edge stays.
    if ((pswp->fl & SWP_SIZE) && !(pswp->fl & SWP_MOVE)) pswp->y = swpNow.y + swpNow.cy - pswp->cy;
    if (pwnd->kind != WindowKind::Frame || !(pswp->fl & (SWP_SIZE | SWP_MOVE))) return;
    if (pWidget->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;

    const QRect rArea = WorkArea(pWidget).marginsRemoved(Decorations(pWidget));
    if (rArea.width() <= 0 || rArea.height() <= 0) return;
    const int cyScreen = ScreenHeight();
    const LONG yTop = pswp->y + pswp->cy;
    if (pswp->fl & SWP_SIZE) {
        // Too large: cut to the area, and let the frame procedure shape the
        // cut size by its rules; a rule that makes it too large again once
        // more is cut without it.
        for (int i = 0; i < 3 && (pswp->cx > rArea.width() || pswp->cy > rArea.height()); ++i) {
            pswp->cx = std::min<LONG>(pswp->cx, rArea.width());
            pswp->cy = std::min<LONG>(pswp->cy, rArea.height());
            if (!fNoAdjust) CallProc(pwnd, WM_ADJUSTWINDOWPOS, MpFromPointer(pswp), 0);
        }
        pswp->cx = std::clamp<LONG>(pswp->cx, 0, rArea.width());
        pswp->cy = std::clamp<LONG>(pswp->cy, 0, rArea.height());
        pswp->y = yTop - pswp->cy;
    }
    // Wholly in the area: from the right and bottom edges first, then from
    // the left and top ones, so the title bar stays reachable.
    LONG xLeft = pswp->x;
    LONG yQtTop = cyScreen - (pswp->y + pswp->cy);
    xLeft = std::max<LONG>(std::min<LONG>(xLeft, rArea.left() + rArea.width() - pswp->cx), rArea.left());
    yQtTop = std::max<LONG>(std::min<LONG>(yQtTop, rArea.top() + rArea.height() - pswp->cy), rArea.top());
    pswp->x = xLeft;
    pswp->y = cyScreen - (yQtTop + pswp->cy);
}

void NoteSizeAsked(Window* pwnd, const QSize& size) {
    auto& aSizes = pwnd->aSizesAsked;
    aSizes.push_back(size);
    if (aSizes.size() > MAX_SIZES_ASKED) aSizes.erase(aSizes.begin());
}

bool TakeSizeAnswer(Window* pwnd, const QSize& size) {
    auto& aSizes = pwnd->aSizesAsked;
    // The window system answers in the order it was asked; an answer also
    // stands for the questions before it that it skipped.
    const auto it = std::find(aSizes.begin(), aSizes.end(), size);
    if (it == aSizes.end()) return false;
    aSizes.erase(aSizes.begin(), it + 1);
    return true;
}
