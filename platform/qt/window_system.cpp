// Windows, messages, the main loop, frames, positions, presentation
// parameters, painting, the visible region and timers, on Qt 6 Widgets.
//
// Posted messages: a window's receiver wakes the main thread through a Qt
// event per post (thread-safe, never blocking); the event takes the oldest
// message of that receiver and calls its window procedure, so messages keep
// their order. Painting: each window that paints keeps its picture in a
// DrawSurface; graphics calls and the DIVE module draw into it and the
// widget only shows it, at most once per refresh of the screen. WM_PAINT is
// generated from a low-priority event after invalidation.
#include "platform/qt/window_system.h"

#include "platform/profile.h"
#include "platform/qt/frame_placement.h"
#include "platform/spin_wait.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace {

// ---- The records -------------------------------------------------------------------

// Every window ever made, kept for the life of the process (also through the
// destruction of static objects at exit): the decoder thread may still post
// to a handle then.
std::vector<std::unique_ptr<Window>>& aWindows = *new std::vector<std::unique_ptr<Window>>;
std::unordered_set<Window*>& setLiveWindows = *new std::unordered_set<Window*>;

struct WindowClass {
    PFNWP pfnProc;
    ULONG flStyle;
};
std::map<std::string, WindowClass> mapClasses;

// Top-level widgets from the bottom to the top of the stacking order, as
// they were shown and activated.
std::vector<QPointer<QWidget>> aZOrder;

bool fQuitAsked = false;
// WinInitialize made the application object (rather than the program).
bool fOwnApplication = false;
// The name of the desktop entry the install puts in share/applications.
constexpr const char* DESKTOP_ENTRY_NAME = "kaviro";
QEventLoop* pMainLoop = nullptr;
int iArgc = 1;
char achAppName[] = "kaviro";
char* apszArgv[] = {achAppName, nullptr};

// ---- Waking the main thread ----------------------------------------------------------

const QEvent::Type POSTED_MESSAGE = QEvent::Type(QEvent::User + 1);
const QEvent::Type PAINT_WINDOW = QEvent::Type(QEvent::User + 2);
const QEvent::Type CHECK_REGIONS = QEvent::Type(QEvent::User + 3);

// Our own events in Qt's queue (made and not yet delivered and deleted),
// from any thread.
std::atomic<int> cOwnEventsQueued{0};
struct OwnEvent : QEvent {
    explicit OwnEvent(Type type) : QEvent(type) { cOwnEventsQueued.fetch_add(1, std::memory_order_release); }
    ~OwnEvent() override { cOwnEventsQueued.fetch_sub(1, std::memory_order_relaxed); }
};
struct PostedMessageEvent : OwnEvent {
    explicit PostedMessageEvent(MessageReceiver* p) : OwnEvent(POSTED_MESSAGE), pReceiver(p) {}
    MessageReceiver* pReceiver;
};
struct PaintWindowEvent : OwnEvent {
    explicit PaintWindowEvent(Window* p) : OwnEvent(PAINT_WINDOW), pwnd(p) {}
    Window* pwnd;
};

// Before the main thread sleeps for want of events it watches a short while
// for a message posted by another thread (a decoded picture announced), so
// that it takes it without the delay of being woken.
void WatchForPostsBeforeSleep() {
    static platform::SpinAdvisor spin;
    if (!spin.ShouldSpin()) return;
    spin.Tell(platform::SpinUntil([] { return cOwnEventsQueued.load(std::memory_order_acquire) != 0; },
                                  platform::kSpinBeforeSleep));
}

void CheckVisibleRegions();
void RaiseInZOrder(QWidget* pTop);
void ForgetInZOrder(QWidget* pTop);

class Dispatcher : public QObject {
  public:
    bool fRegionCheckQueued = false;

    bool event(QEvent* e) override {
        if (e->type() == POSTED_MESSAGE) {
            QMSG q;
            if (static_cast<PostedMessageEvent*>(e)->pReceiver->Take(&q)) {
                if (q.msg == WM_QUIT) {
                    WinPostQuitMsg(0);
                } else if (Window* pwnd = AsWindow(q.hwnd)) {
                    CallProc(pwnd, q.msg, q.mp1, q.mp2);
                }
            }
            return true;
        }
        if (e->type() == PAINT_WINDOW) {
            Window* pwnd = static_cast<PaintWindowEvent*>(e)->pwnd;
            pwnd->fPaintQueued = false;
            if (setLiveWindows.count(pwnd)) PaintNow(pwnd);
            return true;
        }
        if (e->type() == CHECK_REGIONS) {
            fRegionCheckQueued = false;
            CheckVisibleRegions();
            return true;
        }
        return QObject::event(e);
    }

    // Keeps the stacking order and notices every change of a top-level
    // window that may change what of a window can be seen.
    bool eventFilter(QObject* pObject, QEvent* e) override {
        if (pObject->isWidgetType()) {
            auto* pWidget = static_cast<QWidget*>(pObject);
            if (pWidget->isWindow()) {
                switch (e->type()) {
                    case QEvent::Show:
                    case QEvent::WindowActivate:
                        RaiseInZOrder(pWidget);
                        ScheduleVisibleRegionCheck();
                        break;
                    case QEvent::Hide:
                    case QEvent::Move:
                    case QEvent::Resize:
                    case QEvent::WindowStateChange:
                        ScheduleVisibleRegionCheck();
                        break;
                    case QEvent::Destroy:
                        ForgetInZOrder(pWidget);
                        break;
                    default:
                        break;
                }
            }
        }
        return false;
    }
};

Dispatcher* pDispatcher = nullptr;
std::atomic<Dispatcher*> pDispatcherForPosts{nullptr};

void WakeMainThread(MessageReceiver* pReceiver) {
    if (Dispatcher* p = pDispatcherForPosts.load(std::memory_order_acquire))
        QCoreApplication::postEvent(p, new PostedMessageEvent(pReceiver));
}

void RaiseInZOrder(QWidget* pTop) {
    ForgetInZOrder(pTop);
    aZOrder.emplace_back(pTop);
}

void ForgetInZOrder(QWidget* pTop) {
    for (auto it = aZOrder.begin(); it != aZOrder.end();)
        it = (it->isNull() || it->data() == pTop) ? aZOrder.erase(it) : it + 1;
}

// ---- Widgets ----------------------------------------------------------------------------

Window* WindowOfWidget(QWidget* pWidget);

// Brings a top-level window to the front; the offscreen platform has no
// stacking of its own, only the order kept here.
void RaiseWindow(QWidget* pTop) {
    if (QGuiApplication::platformName() != "offscreen") pTop->raise();
    RaiseInZOrder(pTop);
}

// A window that keeps a picture: clients and windows of registered classes.
class PictureWidget : public QWidget {
  public:
    PictureWidget(Window* pwnd, QWidget* pParent) : QWidget(pParent), pwnd(pwnd) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAcceptDrops(true);
        setFocusPolicy(Qt::ClickFocus);
    }
    Window* pwnd;

  protected:
    void paintEvent(QPaintEvent* e) override {
        DrawSurface* pSurface = pwnd->surface.get();
        QPainter painter(this);
        if (pSurface == nullptr || pSurface->cx == 0 || pSurface->cy == 0) {
            painter.fillRect(e->rect(), Qt::white);
            return;
        }
        const QImage image(reinterpret_cast<const uchar*>(pSurface->aulPels.data()), pSurface->cx, pSurface->cy,
                           pSurface->cx * 4, QImage::Format_RGB32);
        painter.drawImage(e->rect(), image, e->rect());
    }
    void resizeEvent(QResizeEvent* e) override {
        const QSize sizeOld = e->oldSize().isValid() ? e->oldSize() : QSize(0, 0);
        pwnd->surface->Resize(width(), height(), 0xFFFFFF);
        // The region that follows a size change is announced after WM_SIZE,
        // so the window sets itself up for its new size first.
        pwnd->sizeTold = size();
        pwnd->fVrnResend = true;
        SendSizeToClient(pwnd, sizeOld.width(), sizeOld.height(), width(), height());
        CheckVisibleRegions();
        // The window is invalid after both: a paint it made at once on
        // WM_SIZE, before it knew its new region, is made again with it.
        if (setLiveWindows.count(pwnd) && pwnd->surface) InvalidateAll(pwnd, true);
    }
    void moveEvent(QMoveEvent*) override { CheckVisibleRegions(); }
    void showEvent(QShowEvent*) override {
        if (!pwnd->fEverShown) {
            pwnd->fEverShown = true;
            InvalidateAll(pwnd, true);
        } else if (!pwnd->rgnInvalid.isEmpty()) {
            InvalidateAll(pwnd, false);
        }
        ScheduleVisibleRegionCheck();
    }
    void hideEvent(QHideEvent*) override { ScheduleVisibleRegionCheck(); }
    void mousePressEvent(QMouseEvent* e) override { Mouse(e, true); }
    void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, false); }
    void keyPressEvent(QKeyEvent* e) override {
        if (!DeliverKey(FrameOf(pwnd), e)) QWidget::keyPressEvent(e);
    }
    void dragEnterEvent(QDragEnterEvent* e) override { Drag(e, e->mimeData(), false); }
    void dragMoveEvent(QDragMoveEvent* e) override { Drag(e, e->mimeData(), false); }
    void dropEvent(QDropEvent* e) override { Drag(e, e->mimeData(), true); }

  private:
    void Mouse(QMouseEvent* e, bool fDown) {
        const QPoint pt = e->position().toPoint();
        const MPARAM mp1 = MpFrom2Short(uint16_t(pt.x()), uint16_t(height() - 1 - pt.y()));
        ULONG msg = 0;
        if (e->button() == Qt::LeftButton) msg = fDown ? WM_BUTTON1DOWN : WM_BUTTON1UP;
        if (e->button() == Qt::RightButton) msg = fDown ? WM_BUTTON2DOWN : WM_BUTTON2UP;
        if (msg) CallProc(pwnd, msg, mp1, 0);
    }
    // Files only: each URL must name a local file.
    void Drag(QDropEvent* e, const QMimeData* pData, bool fDrop) {
        std::vector<std::string> astrPaths;
        if (pData && pData->hasUrls())
            for (const QUrl& url : pData->urls()) {
                if (!url.isLocalFile()) return e->ignore();
                astrPaths.push_back(url.toLocalFile().toStdString());
            }
        if (astrPaths.empty()) return e->ignore();
        std::vector<const char*> apsz;
        for (const std::string& s : astrPaths) apsz.push_back(s.c_str());
        DRAGINFO* pdinfo = CreateFileDraginfo(ULONG(apsz.size()), apsz.data());
        const MRESULT mr = CallProc(pwnd, fDrop ? DM_DROP : DM_DRAGOVER, MpFromPointer(pdinfo), 0);
        DeleteFileDraginfo(pdinfo);
        if (fDrop || Short1FromMp(mr) == DOR_DROP) {
            e->setDropAction(Qt::CopyAction);
            e->accept();
        } else {
            e->ignore();
        }
    }
};

class FrameWidget : public QWidget {
  public:
    explicit FrameWidget(Window* pwnd) : QWidget(nullptr), pwnd(pwnd) {}
    Window* pwnd;

  protected:
    void resizeEvent(QResizeEvent*) override {
        if (!pwnd->fInLayout && !pwnd->fMinimized) FormatFrame(pwnd);
        // A late answer of the window manager to a size the program asked
        // for is no size of the user's.
        if (!pwnd->fPlacing && !TakeSizeAnswer(pwnd, size()) && windowState() == Qt::WindowNoState &&
            size() != pwnd->sizePlaced)
            AdjustUserSize();
    }
    void closeEvent(QCloseEvent* e) override {
        // The frame decides: WM_CLOSE reaches the client, whose default ends
        // the message loop.
        e->ignore();
        WinPostMsg(pwnd, WM_CLOSE, 0, 0);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!DeliverKey(pwnd, e)) QWidget::keyPressEvent(e);
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange) {
            const bool fMinimized = isMinimized();
            if (fMinimized != pwnd->fMinimized) {
                pwnd->fMinimized = fMinimized;
                Window* pClient = AsWindow(pwnd->hwndClient);
                if (pClient && pClient->widget) {
                    const QSize size = pClient->widget->size();
                    // A minimised frame's client counts as having no size.
                    if (fMinimized)
                        SendSizeToClient(pClient, size.width(), size.height(), 0, 0);
                    else
                        SendSizeToClient(pClient, 0, 0, size.width(), size.height());
                }
                if (!fMinimized) FormatFrame(pwnd);
                CheckVisibleRegions();
            }
        }
        QWidget::changeEvent(e);
    }

  private:
    // The user resized the frame: its procedure may change the new size
    // (WM_ADJUSTWINDOWPOS), which the frame then takes, after this event.
    // Only the sides the user moves count as changed (border_drag.h).
    void AdjustUserSize() {
        const QSize sizeNow = pwnd->sizePlaced;
        const QSize sizeUser = pwnd->drag.Proposal(sizeNow, size(), PointerButtonDown());
        pwnd->sizePlaced = size();
        SWP swp;
        WinQueryWindowPos(pwnd, &swp);
        swp.fl = SWP_SIZE;
        swp.cx = sizeUser.width();
        swp.cy = sizeUser.height();
        // Nothing moved (the window manager repeats itself, as on release):
        // the size stands as it is; the frame's rules, run again, could
        // round it by a pel.
        if (sizeUser != sizeNow) CallProc(pwnd, WM_ADJUSTWINDOWPOS, MpFromPointer(&swp), 0);
        if (swp.cx == width() && swp.cy == height()) return;
        const LONG cx = swp.cx, cy = swp.cy;
        pwnd->drag.NotePlaced(QSize(cx, cy));
        QTimer::singleShot(0, this, [this, cx, cy] {
            if (AsWindow(pwnd)) WinSetWindowPos(pwnd, nullptr, 0, 0, cx, cy, SWP_SIZE | SWP_NOADJUST);
        });
    }
};

Window* WindowOfWidget(QWidget* pWidget) {
    for (Window* pwnd : setLiveWindows)
        if (pwnd->widget == pWidget) return pwnd;
    return nullptr;
}

// ---- Frames ----------------------------------------------------------------------------

int MenuHeight(Window* pFrame, int cxWidth) {
    Window* pMenu = AsWindow(pFrame->hwndMenu);
    if (pMenu == nullptr || pMenu->aBarRows.empty() || pMenu->hwndParent != pFrame) return 0;
    return MenuBarHeight(pMenu, cxWidth);
}

// The frame's own procedure: the frame controls (menu bar and client) and
// the messages a frame hands on to its client.
MRESULT FrameWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* pFrame = AsWindow(hwnd);
    if (pFrame == nullptr) return 0;
    switch (msg) {
        case WM_QUERYFRAMECTLCOUNT:
            return (AsWindow(pFrame->hwndClient) ? 1 : 0) + (MenuHeight(pFrame, pFrame->widget->width()) ? 1 : 0);
        case WM_FORMATFRAME: {
            SWP* aswp = PointerFromMp<SWP>(mp1);
            const int cx = pFrame->widget->width();
            const int cy = pFrame->widget->height();
            const int cyMenu = MenuHeight(pFrame, cx);
            ULONG n = 0;
            if (cyMenu) aswp[n++] = SWP{SWP_SIZE | SWP_MOVE | SWP_SHOW, cyMenu, cx, cy - cyMenu, 0, HWND_TOP, pFrame->hwndMenu};
            if (AsWindow(pFrame->hwndClient))
                aswp[n++] = SWP{SWP_SIZE | SWP_MOVE | SWP_SHOW, std::max(cy - cyMenu, 0), cx, 0, 0, HWND_TOP,
                                pFrame->hwndClient};
            if (RECTL* prcl = PointerFromMp<RECTL>(mp2)) *prcl = RECTL{0, 0, cx, std::max(cy - cyMenu, 0)};
            return n;
        }
        case WM_CALCFRAMERECT: {
            RECTL* prcl = PointerFromMp<RECTL>(mp1);
            if (prcl == nullptr) return FALSE;
            const int cyMenu = MenuHeight(pFrame, prcl->xRight - prcl->xLeft);
            prcl->yTop += mp2 ? -cyMenu : cyMenu;
            return TRUE;
        }
        case WM_ADJUSTWINDOWPOS:
            return 0;
        case WM_UPDATEFRAME:
            FormatFrame(pFrame);
            return TRUE;
        case WM_CHAR:
            // F10 alone: to the menu bar.
            if (Short2FromMp(mp2) == VK_F10 && (Short1FromMp(mp1) & (KC_SHIFT | KC_CTRL | KC_ALT)) == 0)
                return OpenMenuBar(pFrame);
            return FALSE;
        case WM_COMMAND:
        case WM_HELP:
        case WM_CLOSE:
            if (Window* pClient = AsWindow(pFrame->hwndClient)) return CallProc(pClient, msg, mp1, mp2);
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

const char* const CLASS_FRAME = WC_FRAME;

// ---- Positions ----------------------------------------------------------------------------

// The height of the area a window's position is measured in.
int ParentHeight(Window* pwnd) {
    QWidget* pWidget = pwnd->widget;
    if (pWidget == nullptr || pWidget->isWindow()) return ScreenHeight();
    return pWidget->parentWidget() ? pWidget->parentWidget()->height() : ScreenHeight();
}

bool IsShownOnScreen(Window* pwnd) {
    QWidget* pWidget = pwnd->widget;
    if (pWidget == nullptr || !pWidget->isVisible()) return false;
    if (pWidget->window()->isMinimized()) return false;
    for (Window* p = pwnd; p; p = AsWindow(p->hwndParent))
        if (p->hwndParent == HWND_OBJECT) return false;
    return true;
}

// ---- The visible region ----------------------------------------------------------------------

QRegion VisibleRegionOf(Window* pwnd, QPoint* pptGlobal) {
    QWidget* pWidget = pwnd->widget;
    const QPoint ptGlobal = pWidget->mapToGlobal(QPoint(0, 0));
    *pptGlobal = ptGlobal;
    QRegion rgn(QRect(ptGlobal, pWidget->size()));
    for (QWidget* p = pWidget->parentWidget(); p; p = p->parentWidget())
        rgn &= QRect(p->mapToGlobal(QPoint(0, 0)), p->size());
    rgn &= QRect(0, 0, ScreenWidth(), ScreenHeight());
    // Less our own windows that lie above this one's top-level window.
    QWidget* pTop = pWidget->window();
    bool fAbove = false;
    for (const QPointer<QWidget>& p : aZOrder) {
        if (p.isNull()) continue;
        if (p == pTop) {
            fAbove = true;
            continue;
        }
        if (fAbove && p->isVisible() && !p->isMinimized()) rgn -= p->frameGeometry();
    }
    return rgn.translated(-ptGlobal);
}

void CheckVisibleRegions() {
    std::vector<Window*> apwnd;
    for (Window* pwnd : setLiveWindows)
        if (pwnd->fVrnNotify && pwnd->widget) apwnd.push_back(pwnd);
    for (Window* pwnd : apwnd) {
        if (!setLiveWindows.count(pwnd) || !pwnd->widget) continue;
        if (!IsShownOnScreen(pwnd)) {
            if (pwnd->fVrnEnabled) {
                pwnd->fVrnEnabled = false;
                pwnd->rgnLastVisible = QRegion();
                CallProc(pwnd, WM_VRNDISABLED, 0, 0);
            }
            continue;
        }
        // A size the window has not been told yet: its WM_SIZE comes first.
        if (pwnd->surface && pwnd->widget->size() != pwnd->sizeTold) continue;
        QPoint ptGlobal;
        const QRegion rgn = VisibleRegionOf(pwnd, &ptGlobal);
        if (pwnd->fVrnEnabled && !pwnd->fVrnResend && rgn == pwnd->rgnLastVisible && ptGlobal == pwnd->ptLastScreen)
            continue;
        pwnd->fVrnResend = false;
        pwnd->fVrnEnabled = true;
        pwnd->rgnLastVisible = rgn;
        pwnd->ptLastScreen = ptGlobal;
        CallProc(pwnd, WM_VRNENABLED, TRUE, 0);
    }
}

// ---- The screen: showing pels, and the DIVE module's draws ---------------------------------

// A window's pels are its part of the screen: what the graphics calls and
// the DIVE module put there is on the screen at once, as it would be in
// video memory. Qt shows them as a monitor scans video memory out, at most
// once per refresh of the screen: a change is shown through Qt at once
// (while the decoder works on the next picture), unless the last showing
// is less than a refresh ago; then the next refresh shows whatever is
// there by then. Pictures coming faster than the screen refreshes are all
// drawn, and each refresh shows the latest.
QElapsedTimer& PresentClock() {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer;
}

int64_t RefreshIntervalMs(QWidget* pWidget) {
    const QScreen* pScreen = pWidget->screen();
    const double rate = pScreen != nullptr ? pScreen->refreshRate() : 60.0;
    return rate >= 1.0 ? int64_t(1000.0 / rate) : 16;
}

// Shows the window's current state of one kind (pfnShow) at once when the
// last showing is a refresh ago, else once at the next refresh, whatever
// the state is by then. pfnShow answers whether there was anything to
// show; fLater: it runs from the timer of the next refresh.
using ShowNow = bool (*)(Window* pwnd, bool fLater);
void ShowAtMostOncePerRefresh(Window* pwnd, RefreshThrottle Window::*pThrottle, ShowNow pfnShow) {
    RefreshThrottle& throttle = pwnd->*pThrottle;
    const int64_t msInterval = RefreshIntervalMs(pwnd->widget);
    const int64_t msSince = PresentClock().elapsed() - throttle.msLastShown;
    if (msSince >= msInterval) {
        throttle.msLastShown = PresentClock().elapsed();
        pfnShow(pwnd, false);
        return;
    }
    if (throttle.fQueued || pDispatcher == nullptr) return;
    throttle.fQueued = true;
    QTimer::singleShot(int(msInterval - msSince), Qt::PreciseTimer, pDispatcher, [pwnd, pThrottle, pfnShow] {
        if (!setLiveWindows.count(pwnd)) return;
        RefreshThrottle& queued = pwnd->*pThrottle;
        queued.fQueued = false;
        if (pwnd->widget == nullptr) return;
        const int64_t msNow = PresentClock().elapsed();
        if (pfnShow(pwnd, true)) queued.msLastShown = msNow;
    });
}

void PresentPels(Window* pwnd, const QRect& rect) {
    if (pwnd->widget == nullptr) return;
    pwnd->rgnToPresent += rect;
    ShowAtMostOncePerRefresh(pwnd, &Window::pelsShown, [](Window* p, bool fLater) {
        if (p->rgnToPresent.isEmpty()) return false;
        const QRegion rgn = p->rgnToPresent;
        p->rgnToPresent = QRegion();
        // At once the pels go out before the caller goes on; from the
        // timer, with the next paint of the window.
        if (fLater)
            p->widget->update(rgn);
        else
            p->widget->repaint(rgn);
        return true;
    });
}

// Puts a picture drawn at a screen position into the windows under it that
// keep pictures, inside the given rectangles (relative to the picture's
// lower-left corner).
void DrawIntoWindows(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pbRgb, int32_t iStride,
                     const RECTL* prclVisible, uint32_t cVisible) {
    std::vector<Window*> apwnd;
    for (Window* pwnd : setLiveWindows)
        if (pwnd->surface && pwnd->widget && IsShownOnScreen(pwnd)) apwnd.push_back(pwnd);
    for (Window* pwnd : apwnd) {
        DrawSurface* pSurface = pwnd->surface.get();
        const QPoint ptTopLeft = pwnd->widget->mapToGlobal(QPoint(0, 0));
        const LONG xWindow = ptTopLeft.x();
        const LONG yWindow = ScreenHeight() - (ptTopLeft.y() + pSurface->cy);  // its lower-left on the screen
        RECTL rclChanged{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (uint32_t k = 0; k < cVisible; ++k) {
            // The rectangle on the screen, clipped to the picture, then in
            // window coordinates clipped to the window.
            const LONG xl = std::max<LONG>(x + std::max<LONG>(prclVisible[k].xLeft, 0), xWindow);
            const LONG xr = std::min<LONG>(x + std::min<LONG>(prclVisible[k].xRight, w), xWindow + pSurface->cx);
            const LONG yb = std::max<LONG>(y + std::max<LONG>(prclVisible[k].yBottom, 0), yWindow);
            const LONG yt = std::min<LONG>(y + std::min<LONG>(prclVisible[k].yTop, h), yWindow + pSurface->cy);
            if (xl >= xr || yb >= yt) continue;
            for (LONG ys = yb; ys < yt; ++ys) {
                const uint8_t* pbRow = pbRgb + size_t(h - 1 - (ys - y)) * size_t(iStride);
                uint32_t* pulRow =
                    &pSurface->aulPels[size_t(pSurface->cy - 1 - (ys - yWindow)) * size_t(pSurface->cx)];
                for (LONG xs = xl; xs < xr; ++xs) {
                    const uint8_t* pb = pbRow + 3 * size_t(xs - x);
                    pulRow[xs - xWindow] = uint32_t(pb[0]) << 16 | uint32_t(pb[1]) << 8 | pb[2];
                }
            }
            rclChanged = RECTL{std::min(rclChanged.xLeft, xl - xWindow), std::min(rclChanged.yBottom, yb - yWindow),
                               std::max(rclChanged.xRight, xr - xWindow), std::max(rclChanged.yTop, yt - yWindow)};
        }
        if (rclChanged.xLeft < rclChanged.xRight) PresentPels(pwnd, ToQRect(rclChanged, pSurface->cy));
    }
}

// The window whose pels hold the picture at a screen position, and the
// place of the picture in its surface, while the DIVE module writes them.
struct LentPels {
    Window* pwnd = nullptr;
    RECTL rcl{};  // window coordinates
};
LentPels lentPels;

// Lends the pels of the window that shows the whole w x h picture at screen
// position (x, y), when no other window that keeps a picture lies under any
// part of it; DrawIntoWindows would draw into exactly that window then.
uint32_t* LendWindowPels(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* piStride) {
    lentPels = LentPels{};
    Window* pwndFound = nullptr;
    LONG xWindowFound = 0, yWindowFound = 0;
    for (Window* pwnd : setLiveWindows) {
        if (!pwnd->surface || !pwnd->widget || !IsShownOnScreen(pwnd)) continue;
        DrawSurface* pSurface = pwnd->surface.get();
        const QPoint ptTopLeft = pwnd->widget->mapToGlobal(QPoint(0, 0));
        const LONG xWindow = ptTopLeft.x();
        const LONG yWindow = ScreenHeight() - (ptTopLeft.y() + pSurface->cy);
        const bool fMeets = x < xWindow + pSurface->cx && xWindow < x + w && y < yWindow + pSurface->cy &&
                            yWindow < y + h;
        if (!fMeets) continue;
        const bool fHolds = xWindow <= x && x + w <= xWindow + pSurface->cx && yWindow <= y &&
                            y + h <= yWindow + pSurface->cy;
        if (!fHolds || pwndFound != nullptr) return nullptr;
        pwndFound = pwnd;
        xWindowFound = xWindow;
        yWindowFound = yWindow;
    }
    if (pwndFound == nullptr) return nullptr;
    DrawSurface* pSurface = pwndFound->surface.get();
    lentPels.pwnd = pwndFound;
    lentPels.rcl = RECTL{x - xWindowFound, y - yWindowFound, x - xWindowFound + w, y - yWindowFound + h};
    *piStride = pSurface->cx;
    // The picture's top row is the surface's row cy - yTop (rows run top
    // first there).
    return &pSurface->aulPels[size_t(pSurface->cy - lentPels.rcl.yTop) * size_t(pSurface->cx) +
                              size_t(lentPels.rcl.xLeft)];
}

// The module has written the lent pels: the window shows them.
void ReturnWindowPels(int32_t, int32_t, int32_t, int32_t) {
    const LentPels lent = lentPels;
    lentPels = LentPels{};
    Window* pwnd = lent.pwnd;
    if (pwnd && setLiveWindows.count(pwnd) && pwnd->surface) PresentPels(pwnd, ToQRect(lent.rcl, pwnd->surface->cy));
}

void SurfaceChanged(void* pContext, const RECTL& rcl) {
    auto* pwnd = static_cast<Window*>(pContext);
    PresentPels(pwnd, ToQRect(rcl, pwnd->surface->cy));
}

// ---- Paint spaces ------------------------------------------------------------------------

struct PaintSpace {
    Window* pwnd;
    bool fOwned;  // made by WinBeginPaint or WinGetPS, destroyed at the end
};
std::map<HPS, PaintSpace> mapPaintSpaces;

void BeepOnDesktop() { QApplication::beep(); }

}  // namespace

// ---- Shared helpers ------------------------------------------------------------------------

Window* AsWindow(HWND hwnd) {
    auto* pwnd = static_cast<Window*>(hwnd);
    if (hwnd == nullptr || !setLiveWindows.count(pwnd)) return nullptr;
    return pwnd;
}

Window* NewWindow(WindowKind kind) {
    aWindows.push_back(std::make_unique<Window>());
    Window* pwnd = aWindows.back().get();
    pwnd->kind = kind;
    pwnd->SetPostedHook(WakeMainThread);
    setLiveWindows.insert(pwnd);
    return pwnd;
}

MRESULT CallProc(Window* pwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (pwnd == nullptr || pwnd->fDestroyed) return 0;
    if (pwnd->pfnProc) return pwnd->pfnProc(pwnd, msg, mp1, mp2);
    return WinDefWindowProc(pwnd, msg, mp1, mp2);
}

int ScreenHeight() {
    QScreen* pScreen = QGuiApplication::primaryScreen();
    return pScreen ? pScreen->geometry().height() : 768;
}

int ScreenWidth() {
    QScreen* pScreen = QGuiApplication::primaryScreen();
    return pScreen ? pScreen->geometry().width() : 1024;
}

RECTL ToRectl(const QRect& r, int cyWindow) {
    return RECTL{r.x(), cyWindow - (r.y() + r.height()), r.x() + r.width(), cyWindow - r.y()};
}

QRect ToQRect(const RECTL& r, int cyWindow) {
    return QRect(r.xLeft, cyWindow - r.yTop, r.xRight - r.xLeft, r.yTop - r.yBottom);
}

Window* FrameOf(Window* pwnd) {
    for (int i = 0; pwnd && i < 64; ++i) {
        if (pwnd->kind == WindowKind::Frame) return pwnd;
        Window* pNext = AsWindow(pwnd->hwndParent);
        pwnd = pNext ? pNext : AsWindow(pwnd->hwndOwner);
    }
    return nullptr;
}

void InitSurface(Window* pwnd) {
    pwnd->surface = std::make_unique<DrawSurface>();
    pwnd->surface->pfnChanged = SurfaceChanged;
    pwnd->surface->pContext = pwnd;
    pwnd->surface->Resize(pwnd->widget->width(), pwnd->widget->height(), 0xFFFFFF);
}

void InvalidateAll(Window* pwnd, bool fErase) {
    if (pwnd->widget == nullptr || pwnd->surface == nullptr) return;
    pwnd->rgnInvalid += QRect(QPoint(0, 0), pwnd->widget->size());
    if (fErase) pwnd->fEraseFirst = true;
    if (!pwnd->fPaintQueued && pDispatcher) {
        pwnd->fPaintQueued = true;
        QCoreApplication::postEvent(pDispatcher, new PaintWindowEvent(pwnd), Qt::LowEventPriority);
    }
}

void ScheduleVisibleRegionCheck() {
    if (pDispatcher && !pDispatcher->fRegionCheckQueued) {
        pDispatcher->fRegionCheckQueued = true;
        QCoreApplication::postEvent(pDispatcher, new OwnEvent(CHECK_REGIONS));
    }
}

void SendSizeToClient(Window* pwnd, int cxOld, int cyOld, int cxNew, int cyNew) {
    CallProc(pwnd, WM_SIZE, MpFrom2Short(uint16_t(cxOld), uint16_t(cyOld)),
             MpFrom2Short(uint16_t(cxNew), uint16_t(cyNew)));
}

void PaintNow(Window* pwnd) {
    if (pwnd->widget == nullptr || pwnd->surface == nullptr || pwnd->rgnInvalid.isEmpty()) return;
    if (!IsShownOnScreen(pwnd)) return;  // stays invalid until shown
    if (pwnd->fEraseFirst) {
        pwnd->fEraseFirst = false;
        HPS hps = CreateSurfacePS(pwnd->surface.get());
        RECTL rcl = ToRectl(pwnd->rgnInvalid.boundingRect(), pwnd->surface->cy);
        SetPSClip(hps, &rcl);
        if (CallProc(pwnd, WM_ERASEBACKGROUND, MpFromPointer(hps), MpFromPointer(&rcl))) WinFillRect(hps, &rcl, CLR_WHITE);
        GpiDestroyPS(hps);
    }
    if (pwnd->rgnInvalid.isEmpty()) return;
    const unsigned long cBegun = pwnd->cPaintsBegun;
    CallProc(pwnd, WM_PAINT, 0, 0);
    // A procedure that did not paint must not be asked forever. One that
    // painted has validated at WinBeginPaint; what it invalidated since (a
    // new picture to show) is painted next.
    if (setLiveWindows.count(pwnd) && pwnd->cPaintsBegun == cBegun) pwnd->rgnInvalid = QRegion();
}

void FormatFrame(Window* pFrame) {
    if (pFrame->widget == nullptr || pFrame->fInLayout) return;
    pFrame->fInLayout = true;
    const ULONG cControls = ULONG(CallProc(pFrame, WM_QUERYFRAMECTLCOUNT, 0, 0));
    std::vector<SWP> aswp(cControls + 8);
    RECTL rclClient{};
    const ULONG n = std::min<ULONG>(ULONG(CallProc(pFrame, WM_FORMATFRAME, MpFromPointer(aswp.data()),
                                                   MpFromPointer(&rclClient))),
                                    ULONG(aswp.size()));
    const int cyFrame = pFrame->widget->height();
    for (ULONG i = 0; i < n; ++i) {
        Window* pControl = AsWindow(aswp[i].hwnd);
        if (pControl == nullptr || pControl->widget == nullptr || pControl->hwndParent != pFrame) continue;
        QWidget* pWidget = pControl->widget;
        if (aswp[i].fl & (SWP_SIZE | SWP_MOVE))
            pWidget->setGeometry(aswp[i].x, cyFrame - (aswp[i].y + aswp[i].cy), std::max<LONG>(aswp[i].cx, 0),
                                 std::max<LONG>(aswp[i].cy, 0));
        if (aswp[i].fl & SWP_SHOW) pWidget->show();
        if (aswp[i].fl & SWP_HIDE) pWidget->hide();
    }
    pFrame->fInLayout = false;
}

// ---- Message queue, loop and messages -------------------------------------------------------

HAB WinInitialize(ULONG) {
    if (QCoreApplication::instance() == nullptr) {
        // Qt ends the process when it finds no display to connect to; without
        // one named (and no platform chosen) the connection fails here.
        auto fSet = [](const char* pszName) {
            const char* psz = std::getenv(pszName);
            return psz != nullptr && *psz != '\0';
        };
        if (!fSet("QT_QPA_PLATFORM") && !fSet("DISPLAY") && !fSet("WAYLAND_DISPLAY"))
            return FailWith(PMERR_NO_WINDOW_SYSTEM, HAB(0));
        new QApplication(iArgc, apszArgv);
        fOwnApplication = true;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return FailWith(PMERR_NO_WINDOW_SYSTEM, HAB(0));
    // The windows' class (WM_CLASS on X, the application id on Wayland) and
    // the desktop entry share one name, so the desktop shows the windows
    // under the launcher's icon.
    QCoreApplication::setApplicationName(DESKTOP_ENTRY_NAME);
    QGuiApplication::setDesktopFileName(DESKTOP_ENTRY_NAME);
    if (pDispatcher == nullptr) {
        pDispatcher = new Dispatcher;
        qApp->installEventFilter(pDispatcher);
        pDispatcherForPosts.store(pDispatcher, std::memory_order_release);
        if (QAbstractEventDispatcher* pEvents = QAbstractEventDispatcher::instance())
            QObject::connect(pEvents, &QAbstractEventDispatcher::aboutToBlock, pDispatcher, WatchForPostsBeforeSleep,
                             Qt::DirectConnection);
        SetMessageBoxPresenter(PresentMessageBox);
        SetBellHook(BeepOnDesktop);
        SetScreenDrawSink(DrawIntoWindows, uint32_t(ScreenWidth()), uint32_t(ScreenHeight()));
        SetScreenPelsLender(LendWindowPels, ReturnWindowPels);
    }
    fQuitAsked = false;
    return 1;
}

BOOL WinTerminate(HAB) {
    // The application object that WinInitialize made goes, and with it what
    // the window system holds (fonts, the connection). Posts made after this
    // wake nobody; window records stay, so old handles remain harmless.
    if (!fOwnApplication || QCoreApplication::instance() == nullptr) return TRUE;
    pDispatcherForPosts.store(nullptr, std::memory_order_release);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete pDispatcher;
    pDispatcher = nullptr;
    delete QCoreApplication::instance();
    fOwnApplication = false;
    return TRUE;
}
HMQ WinCreateMsgQueue(HAB hab, LONG) { return hab ? 1 : 0; }
BOOL WinDestroyMsgQueue(HMQ) { return TRUE; }

BOOL WinGetMsg(HAB, QMSG* pqmsg, HWND, ULONG, ULONG) {
    if (!fQuitAsked && pDispatcher) {
        QEventLoop loop;
        pMainLoop = &loop;
        loop.exec();
        pMainLoop = nullptr;
    }
    fQuitAsked = false;
    if (pqmsg) *pqmsg = QMSG{nullptr, WM_QUIT, 0, 0};
    return FALSE;
}

MRESULT WinDispatchMsg(HAB, const QMSG* pqmsg) {
    if (pqmsg == nullptr) return 0;
    Window* pwnd = AsWindow(pqmsg->hwnd);
    return pwnd ? CallProc(pwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2) : 0;
}

BOOL WinPostQuitMsg(HAB) {
    fQuitAsked = true;
    if (pMainLoop) pMainLoop->exit(0);
    return TRUE;
}

void WinProcessPendingMessages(HAB) {
    // Each pass may queue more (a posted message that invalidates queues a
    // paint); a few passes settle what is due without waiting.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, MRESULT(0));
    return CallProc(pwnd, msg, mp1, mp2);
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM, MPARAM) {
    switch (msg) {
        case WM_CLOSE:
            WinPostQuitMsg(0);
            return 0;
        case WM_ERASEBACKGROUND:
            return TRUE;
        case WM_HELP:
            if (Window* pFrame = FrameOf(AsWindow(hwnd))) HelpForMenuItem(pFrame, 0);
            return 0;
        default:
            return 0;
    }
}

// ---- Windows ---------------------------------------------------------------------------------

BOOL WinRegisterClass(HAB, const char* pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG) {
    if (pszClassName == nullptr || *pszClassName == '\0' || pfnWndProc == nullptr)
        return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    auto it = mapClasses.find(pszClassName);
    if (it != mapClasses.end() && it->second.pfnProc != pfnWndProc) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    mapClasses[pszClassName] = WindowClass{pfnWndProc, flStyle};
    return TRUE;
}

namespace {

QWidget* ParentWidgetOf(HWND hwndParent) {
    Window* pParent = AsWindow(hwndParent);
    return pParent ? pParent->widget.data() : nullptr;
}

// A window of a registered class: it keeps a picture and gets WM_CREATE.
Window* CreatePictureWindow(const WindowClass& cls, const char* pszClass, HWND hwndParent, HWND hwndOwner,
                            ULONG id, ULONG flStyle, void* pCtlData) {
    Window* pwnd = NewWindow(WindowKind::Client);
    pwnd->strClass = pszClass;
    pwnd->pfnProc = cls.pfnProc;
    pwnd->id = id;
    pwnd->flStyle = flStyle;
    pwnd->hwndParent = hwndParent;
    pwnd->hwndOwner = hwndOwner;
    pwnd->widget = new PictureWidget(pwnd, ParentWidgetOf(hwndParent));
    pwnd->widget->hide();
    // No size until it is laid out or placed, so the first size it gets
    // arrives as WM_SIZE.
    pwnd->widget->setGeometry(0, 0, 0, 0);
    InitSurface(pwnd);
    pwnd->hdcWindow = CreateWindowDC(pwnd->surface.get());
    if (CallProc(pwnd, WM_CREATE, MpFromPointer(pCtlData), 0) != 0) {
        WinDestroyWindow(pwnd);
        return nullptr;
    }
    return pwnd;
}

}  // namespace

HWND WinCreateWindow(HWND hwndParent, const char* pszClass, const char* pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND, ULONG id, void* pCtlData, void* pPresParams) {
    (void)pPresParams;
    if (pDispatcher == nullptr) return FailWith(PMERR_NO_WINDOW_SYSTEM, HWND(nullptr));
    if (pszClass == nullptr) return FailWith(PMERR_INVALID_PARAMETER, HWND(nullptr));
    if (hwndParent != HWND_DESKTOP && hwndParent != HWND_OBJECT && AsWindow(hwndParent) == nullptr)
        return FailWith(PMERR_INVALID_HWND, HWND(nullptr));
    Window* pwnd = nullptr;
    auto it = mapClasses.find(pszClass);
    if (it != mapClasses.end()) {
        pwnd = CreatePictureWindow(it->second, pszClass, hwndParent, hwndOwner, id, flStyle, pCtlData);
        if (pwnd == nullptr) return nullptr;
    } else {
        WindowKind kind;
        if (std::strcmp(pszClass, WC_STATIC) == 0)
            kind = WindowKind::Static;
        else if (std::strcmp(pszClass, WC_ENTRYFIELD) == 0)
            kind = WindowKind::EntryField;
        else if (std::strcmp(pszClass, WC_BUTTON) == 0)
            kind = WindowKind::Button;
        else
            return FailWith(PMERR_CLASS_NOT_FOUND, HWND(nullptr));
        pwnd = NewWindow(kind);
        pwnd->strClass = pszClass;
        pwnd->id = id;
        pwnd->flStyle = flStyle;
        pwnd->hwndParent = hwndParent;
        pwnd->hwndOwner = hwndOwner;
        pwnd->strText = pszName ? pszName : "";
        pwnd->widget = CreateControlWidget(pwnd, pszClass, ParentWidgetOf(hwndParent));
        pwnd->widget->hide();
    }
    if (pszName && pwnd->kind == WindowKind::Client) pwnd->strText = pszName;
    WinSetWindowPos(pwnd, nullptr, x, y, cx, cy, SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
    if (flStyle & WS_VISIBLE) WinShowWindow(pwnd, TRUE);
    return pwnd;
}

HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, ULONG* pflCreateFlags, const char* pszClientClass,
                        const char* pszTitle, ULONG, HMODULE, ULONG idResources, HWND* phwndClient) {
    if (phwndClient) *phwndClient = nullptr;
    if (pDispatcher == nullptr) return FailWith(PMERR_NO_WINDOW_SYSTEM, HWND(nullptr));
    if (hwndParent != HWND_DESKTOP) return FailWith(PMERR_INVALID_HWND, HWND(nullptr));
    const ULONG flCreate = pflCreateFlags ? *pflCreateFlags : 0;
    WindowClass clsClient{nullptr, 0};
    const bool fClient = pszClientClass && *pszClientClass;
    if (fClient) {
        auto it = mapClasses.find(pszClientClass);
        if (it == mapClasses.end()) return FailWith(PMERR_CLASS_NOT_FOUND, HWND(nullptr));
        clsClient = it->second;
    }
    Window* pFrame = NewWindow(WindowKind::Frame);
    pFrame->strClass = CLASS_FRAME;
    pFrame->pfnProc = FrameWindowProc;
    pFrame->flStyle = flStyle;
    pFrame->id = idResources;  // the help tables know the frame by it
    pFrame->hwndParent = HWND_DESKTOP;
    pFrame->strText = pszTitle ? pszTitle : "";
    pFrame->fInLayout = true;  // nothing to lay out until the controls exist
    auto* pWidget = new FrameWidget(pFrame);
    pFrame->widget = pWidget;
    pWidget->setWindowTitle(QString::fromUtf8(pFrame->strText.c_str()));
    if (flCreate & FCF_ICON) {
        if (const IconTemplate* pIcon = FindIconResource(idResources)) {
            QImage image(reinterpret_cast<const uchar*>(pIcon->pulPixels), pIcon->cx, pIcon->cy, pIcon->cx * 4,
                         QImage::Format_ARGB32);
            pWidget->setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
        }
    }
    // A size to start from; the program sizes the frame itself.
    pWidget->setGeometry(ScreenWidth() / 10, ScreenHeight() / 10, 320, 240);
    pFrame->sizePlaced = pWidget->size();
    if (flCreate & FCF_MENU) {
        HWND hwndMenu = WinLoadMenu(pFrame, nullptr, idResources);
        if (Window* pMenu = AsWindow(hwndMenu)) {
            pMenu->id = FID_MENU;
            pMenu->hwndParent = pFrame;
            pFrame->hwndMenu = pMenu;
            pMenu->widget->setParent(pWidget);
        }
    }
    if (fClient) {
        Window* pClient = CreatePictureWindow(clsClient, pszClientClass, pFrame, pFrame, FID_CLIENT, 0, nullptr);
        if (pClient == nullptr) {
            WinDestroyWindow(pFrame);
            return nullptr;
        }
        pFrame->hwndClient = pClient;
        if (phwndClient) *phwndClient = pClient;
    }
    pFrame->fInLayout = false;
    FormatFrame(pFrame);
    if (flStyle & WS_VISIBLE) WinShowWindow(pFrame, TRUE);
    return pFrame;
}

void ReleaseWindow(Window* pwnd) {
    for (auto& [id, pTimer] : pwnd->mapTimers) delete pTimer;
    pwnd->mapTimers.clear();
    if (pwnd->surface) DetachSurface(pwnd->surface.get());
    if (pwnd->hdcWindow) DevCloseDC(pwnd->hdcWindow);
    pwnd->hdcWindow = nullptr;
    if (pwnd->widget) {
        QWidget* pWidget = pwnd->widget;
        pwnd->widget = nullptr;
        pWidget->hide();
        pWidget->deleteLater();
    }
}

BOOL WinDestroyWindow(HWND hwnd) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    // Children and owned frame controls go first.
    std::vector<Window*> apChildren;
    for (Window* p : setLiveWindows)
        if (p->hwndParent == pwnd || (pwnd->kind == WindowKind::Frame && p->hwndOwner == pwnd && p->kind == WindowKind::Menu))
            apChildren.push_back(p);
    for (Window* p : apChildren) WinDestroyWindow(p);
    CallProc(pwnd, WM_DESTROY, 0, 0);
    pwnd->fDestroyed = true;
    ReleaseWindow(pwnd);
    setLiveWindows.erase(pwnd);
    ScheduleVisibleRegionCheck();
    return TRUE;
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnNew) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pfnNew == nullptr) return FailWith(PMERR_INVALID_HWND, PFNWP(nullptr));
    PFNWP pfnOld = pwnd->pfnProc ? pwnd->pfnProc : WinDefWindowProc;
    pwnd->pfnProc = pfnNew;
    return pfnOld;
}

uintptr_t WinQueryWindowULong(HWND hwnd, LONG index) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, uintptr_t(0));
    if (index == QWL_USER) return pwnd->ulUser;
    if (index == QWL_ID) return pwnd->id;
    return FailWith(PMERR_INVALID_PARAMETER, uintptr_t(0));
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, uintptr_t ulValue) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    if (index == QWL_USER) {
        pwnd->ulUser = ulValue;
        return TRUE;
    }
    if (index == QWL_ID) {
        pwnd->id = ULONG(ulValue);
        return TRUE;
    }
    return FailWith(PMERR_INVALID_PARAMETER, FALSE);
}

HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    Window* pParent = AsWindow(hwndParent);
    if (pParent == nullptr) return FailWith(PMERR_INVALID_HWND, HWND(nullptr));
    if (pParent->kind == WindowKind::Frame) {
        if (id == FID_CLIENT && AsWindow(pParent->hwndClient)) return pParent->hwndClient;
        if (id == FID_MENU && AsWindow(pParent->hwndMenu)) return pParent->hwndMenu;
    }
    for (Window* p : setLiveWindows)
        if (p->hwndParent == pParent && p->id == id) return p;
    return nullptr;
}

HWND WinQueryWindow(HWND hwnd, LONG lCode) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, HWND(nullptr));
    switch (lCode) {
        case QW_PARENT:
            return pwnd->hwndParent;
        case QW_OWNER:
            return pwnd->hwndOwner;
        case QW_FRAMEOWNER:
            return FrameOf(pwnd);
        default:
            return FailWith(PMERR_INVALID_PARAMETER, HWND(nullptr));
    }
}

BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->widget == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    Window* pParent = AsWindow(hwndNewParent);
    if (hwndNewParent != HWND_OBJECT && hwndNewParent != HWND_DESKTOP && pParent == nullptr)
        return FailWith(PMERR_INVALID_HWND, FALSE);
    Window* pOldFrame = AsWindow(pwnd->hwndParent);
    const bool fWasVisible = pwnd->widget->isVisible();
    pwnd->hwndParent = hwndNewParent;
    if (pParent) {
        pwnd->widget->setParent(pParent->widget);
        if (fWasVisible) pwnd->widget->show();
    } else {
        // The object window keeps it, hidden; the desktop makes it top-level.
        pwnd->widget->hide();
        pwnd->widget->setParent(nullptr);
    }
    if (pOldFrame && pOldFrame->kind == WindowKind::Frame) FormatFrame(pOldFrame);
    ScheduleVisibleRegionCheck();
    return TRUE;
}

BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    pwnd->hwndOwner = hwndNewOwner;
    return TRUE;
}

HWND WinQueryObjectWindow(HWND) { return HWND_OBJECT; }

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->widget == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    if (!fShow) {
        pwnd->widget->hide();
    } else if (pwnd->hwndParent != HWND_OBJECT) {
        pwnd->widget->show();
        if (pwnd->widget->isWindow()) RaiseWindow(pwnd->widget);
    }
    return TRUE;
}

BOOL WinIsWindowVisible(HWND hwnd) {
    Window* pwnd = AsWindow(hwnd);
    return pwnd && pwnd->widget && pwnd->widget->isVisible() ? TRUE : FALSE;
}

BOOL WinIsWindow(HAB, HWND hwnd) { return AsWindow(hwnd) ? TRUE : FALSE; }

BOOL WinSetActiveWindow(HWND, HWND hwnd) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->widget == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    QWidget* pTop = pwnd->widget->window();
    RaiseWindow(pTop);
    pTop->activateWindow();
    ScheduleVisibleRegionCheck();
    return TRUE;
}

HWND WinQueryActiveWindow(HWND) {
    QWidget* pActive = QApplication::activeWindow();
    return pActive ? WindowOfWidget(pActive) : nullptr;
}

BOOL WinSetWindowText(HWND hwnd, const char* pszText) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    pwnd->strText = pszText ? pszText : "";
    if (pwnd->kind == WindowKind::Menu) return TRUE;
    QWidget* pWidget = pwnd->widget;
    if (pWidget == nullptr) return TRUE;
    if (pwnd->kind == WindowKind::Static) {
        // The text is the window's at once (WinQueryWindowText), and reaches
        // the screen at most once per refresh, as the pels do: a status
        // field rewritten with every picture of a fast movie would otherwise
        // have Qt lay out and paint its text hundreds of times a second on
        // the main thread, for a screen that shows sixty. The newest text
        // is the one shown.
        ShowAtMostOncePerRefresh(pwnd, &Window::textShown, [](Window* p, bool) {
            p->widget->setProperty("text", QString::fromUtf8(p->strText.c_str()));
            return true;
        });
        return TRUE;
    }
    const QString str = QString::fromUtf8(pwnd->strText.c_str());
    if (pwnd->kind == WindowKind::Frame || pwnd->kind == WindowKind::Dialog)
        pWidget->setWindowTitle(str);
    else
        pWidget->setProperty("text", pwnd->kind == WindowKind::Button ? MenuTextToQt(pwnd->strText.c_str()) : str);
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchMax, char* pszBuffer) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, LONG(0));
    std::string str = pwnd->strText;
    if (pwnd->kind == WindowKind::EntryField && pwnd->widget)
        str = pwnd->widget->property("text").toString().toStdString();
    if (pszBuffer == nullptr || cchMax <= 0) return 0;
    const size_t cch = std::min<size_t>(str.size(), size_t(cchMax - 1));
    std::memcpy(pszBuffer, str.data(), cch);
    pszBuffer[cch] = '\0';
    return LONG(cch);
}

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->widget == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    QWidget* pWidget = pwnd->widget;
    SWP swpNow;
    WinQueryWindowPos(pwnd, &swpNow);
    SWP swp{fl, (fl & SWP_SIZE) ? cy : swpNow.cy, (fl & SWP_SIZE) ? cx : swpNow.cx, (fl & SWP_MOVE) ? y : swpNow.y,
            (fl & SWP_MOVE) ? x : swpNow.x, hwndInsertBehind, pwnd};
    // Size changes made here are the program's, not the user's.
    const bool fWasPlacing = pwnd->fPlacing;
    pwnd->fPlacing = true;
    struct PlacingEnd {
        Window* pwnd;
        bool fWas;
        ~PlacingEnd() {
            if (setLiveWindows.count(pwnd)) pwnd->fPlacing = fWas;
        }
    } placingEnd{pwnd, fWasPlacing};
    if ((fl & (SWP_SIZE | SWP_MOVE)) && !(fl & SWP_NOADJUST)) {
        // A place of the program's own choice ends the user's drag of a border.
        pwnd->drag.Forget();
        CallProc(pwnd, WM_ADJUSTWINDOWPOS, MpFromPointer(&swp), 0);
    }
    if (setLiveWindows.count(pwnd) == 0 || pwnd->widget == nullptr) return FALSE;
    PlaceOnScreen(pwnd, swpNow, &swp, (fl & SWP_NOADJUST) != 0);
    if (fl & SWP_MINIMIZE) pWidget->showMinimized();
    if (fl & SWP_RESTORE) pWidget->showNormal();
    if (fl & (SWP_SIZE | SWP_MOVE)) {
        const int cyArea = ParentHeight(pwnd);
        const LONG cxNew = std::max<LONG>(swp.cx, 0);
        const LONG cyNew = std::max<LONG>(swp.cy, 0);
        if (pWidget->isWindow() && pWidget->size() != QSize(cxNew, cyNew)) NoteSizeAsked(pwnd, QSize(cxNew, cyNew));
        pWidget->setGeometry(swp.x, cyArea - (swp.y + cyNew), cxNew, cyNew);
        pwnd->sizePlaced = QSize(cxNew, cyNew);
    }
    if ((fl & SWP_SHOW) && pwnd->hwndParent != HWND_OBJECT) pWidget->show();
    if (fl & SWP_HIDE) pWidget->hide();
    if ((fl & SWP_ZORDER) && pWidget->isWindow()) {
        if (hwndInsertBehind == HWND_BOTTOM) {
            if (QGuiApplication::platformName() != "offscreen") pWidget->lower();
            ForgetInZOrder(pWidget);
            aZOrder.insert(aZOrder.begin(), QPointer<QWidget>(pWidget));
        } else {
            RaiseWindow(pWidget);
        }
    }
    if (fl & SWP_ACTIVATE) WinSetActiveWindow(HWND_DESKTOP, pwnd);
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, SWP* pswp) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->widget == nullptr || pswp == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    const QRect r = pwnd->widget->geometry();
    pswp->fl = 0;
    pswp->cx = r.width();
    pswp->cy = r.height();
    pswp->x = r.x();
    pswp->y = ParentHeight(pwnd) - (r.y() + r.height());
    pswp->hwndInsertBehind = nullptr;
    pswp->hwnd = pwnd;
    if (pwnd->widget->isMinimized()) pswp->fl |= SWP_MINIMIZE;
    if (!pwnd->widget->isVisible()) pswp->fl |= SWP_HIDE;
    return TRUE;
}

BOOL WinQueryTaskSizePos(HAB, ULONG, SWP* pswp) {
    if (pswp == nullptr) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    // A window of six tenths of the screen, a tenth from its left and top.
    const LONG cx = ScreenWidth() * 6 / 10, cy = ScreenHeight() * 6 / 10;
    *pswp = SWP{SWP_SIZE | SWP_MOVE, cy, cx, ScreenHeight() - ScreenHeight() / 10 - cy, ScreenWidth() / 10, nullptr,
                nullptr};
    return TRUE;
}

BOOL WinStoreWindowPos(const char* pszAppName, const char* pszKeyName, HWND hwnd) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->widget == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    QWidget* pWidget = pwnd->widget;
    const bool fMinimized = pWidget->isMinimized();
    const bool fMaximized = pWidget->isMaximized();
    // The normal place, which a minimised or maximised frame goes back to.
    QRect r = pWidget->geometry();
    if ((fMinimized || fMaximized) && pWidget->normalGeometry().isValid()) r = pWidget->normalGeometry();
    WindowPlacement wp;
    wp.x = r.x();
    wp.y = ParentHeight(pwnd) - (r.y() + r.height());
    wp.cx = r.width();
    wp.cy = r.height();
    wp.fMinimized = fMinimized ? TRUE : FALSE;
    wp.fMaximized = fMaximized ? TRUE : FALSE;
    return StoreWindowPosition(pszAppName, pszKeyName, wp);
}

BOOL WinRestoreWindowPos(const char* pszAppName, const char* pszKeyName, HWND hwnd) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->widget == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    WindowPlacement wp;
    if (!RestoreWindowPosition(pszAppName, pszKeyName, &wp)) return FALSE;
    // A place wholly off the screen (a larger screen then) is not used.
    const QRect rScreen(0, 0, ScreenWidth(), ScreenHeight());
    const QRect r(wp.x, ParentHeight(pwnd) - (wp.y + wp.cy), wp.cx, wp.cy);
    if (!rScreen.intersects(r)) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    WinSetWindowPos(pwnd, HWND_TOP, wp.x, wp.y, wp.cx, wp.cy, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE | SWP_NOADJUST);
    Qt::WindowStates state = Qt::WindowNoState;
    if (wp.fMaximized) state |= Qt::WindowMaximized;
    if (wp.fMinimized) state |= Qt::WindowMinimized;
    if (state != Qt::WindowNoState && AsWindow(pwnd) && pwnd->widget) {
        pwnd->fPlacing = true;
        pwnd->widget->setWindowState(state);
        pwnd->fPlacing = false;
    }
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, RECTL* prcl) {
    Window* pwnd = AsWindow(hwnd);
    if (hwnd == HWND_DESKTOP && prcl) {
        *prcl = RECTL{0, 0, ScreenWidth(), ScreenHeight()};
        return TRUE;
    }
    if (pwnd == nullptr || pwnd->widget == nullptr || prcl == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    *prcl = RECTL{0, 0, pwnd->widget->width(), pwnd->widget->height()};
    return TRUE;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, POINTL* aptl, LONG cPoints) {
    Window* pFrom = AsWindow(hwndFrom);
    Window* pTo = AsWindow(hwndTo);
    if ((hwndFrom != HWND_DESKTOP && (pFrom == nullptr || pFrom->widget == nullptr)) ||
        (hwndTo != HWND_DESKTOP && (pTo == nullptr || pTo->widget == nullptr)) || aptl == nullptr || cPoints < 0)
        return FailWith(PMERR_INVALID_HWND, FALSE);
    const int cyScreen = ScreenHeight();
    for (LONG i = 0; i < cPoints; ++i) {
        // To the screen, in Qt's terms (top-left origin).
        QPoint pt;
        if (pFrom)
            pt = pFrom->widget->mapToGlobal(QPoint(aptl[i].x, pFrom->widget->height() - aptl[i].y));
        else
            pt = QPoint(aptl[i].x, cyScreen - aptl[i].y);
        if (pTo) {
            const QPoint ptLocal = pTo->widget->mapFromGlobal(pt);
            aptl[i] = POINTL{ptLocal.x(), pTo->widget->height() - ptLocal.y()};
        } else {
            aptl[i] = POINTL{pt.x(), cyScreen - pt.y()};
        }
    }
    return TRUE;
}

BOOL WinCalcFrameRect(HWND hwndFrame, RECTL* prcl, BOOL fClient) {
    Window* pFrame = AsWindow(hwndFrame);
    if (pFrame == nullptr || prcl == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    return CallProc(pFrame, WM_CALCFRAMERECT, MpFromPointer(prcl), fClient ? TRUE : FALSE) ? TRUE : FALSE;
}

LONG WinQuerySysValue(HWND, LONG iSysValue) {
    switch (iSysValue) {
        case SV_CXSCREEN:
            return ScreenWidth();
        case SV_CYSCREEN:
            return ScreenHeight();
        case SV_CXSIZEBORDER:
        case SV_CYSIZEBORDER:
            return 0;
        case SV_CYMENU:
            return QMenuBar().sizeHint().height();
        case SV_CXICON:
        case SV_CYICON:
            return 32;
        default:
            return FailWith(PMERR_INVALID_PARAMETER, LONG(0));
    }
}

// ---- Presentation parameters -----------------------------------------------------------------

BOOL WinSetPresParam(HWND hwnd, ULONG idAttrType, ULONG cbAttrValue, const void* pAttrValue) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    if (pAttrValue == nullptr || cbAttrValue == 0 || cbAttrValue > 1024)
        return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    const auto* pb = static_cast<const uint8_t*>(pAttrValue);
    pwnd->mapPresParams[idAttrType].assign(pb, pb + cbAttrValue);
    ApplyPresParams(pwnd);
    CallProc(pwnd, WM_PRESPARAMCHANGED, idAttrType, 0);
    return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG idAttrType1, ULONG idAttrType2, ULONG* pidAttrTypeFound,
                        ULONG cbAttrValue, void* pAttrValue, ULONG) {
    Window* pwnd = AsWindow(hwnd);
    if (pidAttrTypeFound) *pidAttrTypeFound = 0;
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, ULONG(0));
    for (ULONG id : {idAttrType1, idAttrType2}) {
        if (id == 0) continue;
        auto it = pwnd->mapPresParams.find(id);
        if (it == pwnd->mapPresParams.end()) continue;
        if (pidAttrTypeFound) *pidAttrTypeFound = id;
        const ULONG cb = std::min<ULONG>(cbAttrValue, ULONG(it->second.size()));
        if (pAttrValue && cb) std::memcpy(pAttrValue, it->second.data(), cb);
        return cb;
    }
    return 0;
}

// ---- Painting ------------------------------------------------------------------------------------

BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    if (pwnd->surface == nullptr) {
        if (pwnd->widget) pwnd->widget->update();
        return TRUE;
    }
    const int cy = pwnd->surface->cy;
    pwnd->rgnInvalid += prcl ? ToQRect(*prcl, cy) & QRect(0, 0, pwnd->surface->cx, cy)
                             : QRect(0, 0, pwnd->surface->cx, cy);
    if (!pwnd->fPaintQueued && pDispatcher && !pwnd->rgnInvalid.isEmpty()) {
        pwnd->fPaintQueued = true;
        QCoreApplication::postEvent(pDispatcher, new PaintWindowEvent(pwnd), Qt::LowEventPriority);
    }
    return TRUE;
}

BOOL WinInvalidateRegion(HWND hwnd, HRGN hrgn, BOOL fIncludeDescendants) {
    if (hrgn == nullptr) return WinInvalidateRect(hwnd, nullptr, fIncludeDescendants);
    RECTL arcl[64];
    RGNRECT ctl{1, 64, 0, RECTDIR_LFRT_TOPBOT};
    if (!GpiQueryRegionRects(nullptr, hrgn, nullptr, &ctl, arcl)) return FALSE;
    for (ULONG i = 0; i < ctl.crcReturned; ++i) WinInvalidateRect(hwnd, &arcl[i], fIncludeDescendants);
    return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    PaintNow(pwnd);
    return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* prclPaint) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->surface == nullptr) return FailWith(PMERR_INVALID_HWND, HPS(nullptr));
    const bool fOwned = hps == nullptr;
    if (fOwned) {
        hps = CreateSurfacePS(pwnd->surface.get());
    } else if (SurfaceOfPS(hps) != pwnd->surface.get()) {
        return FailWith(PMERR_INVALID_HPS, HPS(nullptr));
    }
    const int cy = pwnd->surface->cy;
    RECTL rcl = pwnd->rgnInvalid.isEmpty() ? RECTL{0, 0, 0, 0} : ToRectl(pwnd->rgnInvalid.boundingRect(), cy);
    // Painting validates: what is invalidated from now on asks for a new paint.
    pwnd->rgnInvalid = QRegion();
    ++pwnd->cPaintsBegun;
    pwnd->fEraseFirst = false;
    SetPSClip(hps, &rcl);
    if (prclPaint) *prclPaint = rcl;
    mapPaintSpaces[hps] = PaintSpace{pwnd, fOwned};
    return hps;
}

BOOL WinEndPaint(HPS hps) {
    auto it = mapPaintSpaces.find(hps);
    if (it == mapPaintSpaces.end()) return FailWith(PMERR_INVALID_HPS, FALSE);
    SetPSClip(hps, nullptr);
    if (it->second.fOwned) GpiDestroyPS(hps);
    mapPaintSpaces.erase(it);
    return TRUE;
}

HPS WinGetPS(HWND hwnd) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->surface == nullptr) return FailWith(PMERR_INVALID_HWND, HPS(nullptr));
    HPS hps = CreateSurfacePS(pwnd->surface.get());
    mapPaintSpaces[hps] = PaintSpace{pwnd, true};
    return hps;
}

BOOL WinReleasePS(HPS hps) { return WinEndPaint(hps); }

HDC WinOpenWindowDC(HWND hwnd) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->hdcWindow == nullptr) return FailWith(PMERR_INVALID_HWND, HDC(nullptr));
    return pwnd->hdcWindow;
}

LONG WinDrawText(HPS hps, LONG cchText, const char* pchText, RECTL* prcl, LONG clrFore, LONG clrBack,
                 ULONG flCmd) {
    DrawSurface* pSurface = SurfaceOfPS(hps);
    if (pSurface == nullptr || pchText == nullptr || prcl == nullptr) return FailWith(PMERR_INVALID_HPS, LONG(0));
    const QString str = QString::fromUtf8(pchText, cchText < 0 ? int(std::strlen(pchText)) : int(cchText));
    QImage image(reinterpret_cast<uchar*>(pSurface->aulPels.data()), pSurface->cx, pSurface->cy, pSurface->cx * 4,
                 QImage::Format_RGB32);
    QPainter painter(&image);
    const QRect r = ToQRect(*prcl, pSurface->cy);
    if (clrBack != CLR_BACKGROUND || (flCmd & 0x80000000u)) painter.fillRect(r, QColor(QRgb(GpiQueryRGBColor(hps, clrBack))));
    painter.setPen(QColor(QRgb(GpiQueryRGBColor(hps, clrFore))));
    int flAlign = Qt::AlignLeft;
    if (flCmd & DT_CENTER) flAlign = Qt::AlignHCenter;
    if (flCmd & DT_RIGHT) flAlign = Qt::AlignRight;
    flAlign |= (flCmd & DT_VCENTER) ? Qt::AlignVCenter : (flCmd & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    if (flCmd & DT_WORDBREAK) flAlign |= Qt::TextWordWrap;
    painter.drawText(r, flAlign, str);
    painter.end();
    if (pSurface->pfnChanged) pSurface->pfnChanged(pSurface->pContext, *prcl);
    return LONG(str.size());
}

BOOL CaptureWindowPixels(HWND hwnd, LONG cx, LONG cy, uint32_t* pulPixels) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->surface == nullptr || pulPixels == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    if (pwnd->surface->cx != cx || pwnd->surface->cy != cy) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    for (size_t i = 0; i < pwnd->surface->aulPels.size(); ++i) pulPixels[i] = pwnd->surface->aulPels[i] & 0xFFFFFF;
    return TRUE;
}

// ---- The visible region ------------------------------------------------------------------------

BOOL WinSetVisibleRegionNotify(HWND hwnd, BOOL fEnable) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->widget == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    pwnd->fVrnNotify = fEnable != 0;
    pwnd->fVrnEnabled = false;
    if (fEnable) ScheduleVisibleRegionCheck();
    return TRUE;
}

LONG WinQueryVisibleRegion(HWND hwnd, HRGN hrgn) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->widget == nullptr) return FailWith(PMERR_INVALID_HWND, RGN_ERROR);
    if (GpiQueryRegionKind(hrgn) == RGN_ERROR) return FailWith(PMERR_INVALID_PARAMETER, RGN_ERROR);
    std::vector<RECTL> arcl;
    if (IsShownOnScreen(pwnd)) {
        QPoint ptGlobal;
        const QRegion rgn = VisibleRegionOf(pwnd, &ptGlobal);
        for (const QRect& r : rgn) arcl.push_back(ToRectl(r, pwnd->widget->height()));
    }
    SetRegionRects(hrgn, arcl);
    return GpiQueryRegionKind(hrgn);
}

// ---- Timers --------------------------------------------------------------------------------------

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG ulTimeoutMs) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || idTimer == 0 || pDispatcher == nullptr) return FailWith(PMERR_INVALID_PARAMETER, ULONG(0));
    QTimer*& pTimer = pwnd->mapTimers[idTimer];
    if (pTimer == nullptr) {
        pTimer = new QTimer(pDispatcher);
        QObject::connect(pTimer, &QTimer::timeout, [pwnd, idTimer]() {
            if (setLiveWindows.count(pwnd)) CallProc(pwnd, WM_TIMER, idTimer, 0);
        });
    }
    pTimer->setTimerType(Qt::PreciseTimer);
    pTimer->start(int(std::min<ULONG>(ulTimeoutMs, 0x7FFFFFFF)));
    return idTimer;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    auto it = pwnd->mapTimers.find(idTimer);
    if (it == pwnd->mapTimers.end()) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    delete it->second;
    pwnd->mapTimers.erase(it);
    return TRUE;
}

// ---- Pointer ------------------------------------------------------------------------------------

struct PointerImage {
    Qt::CursorShape shape;
};

HPOINTER WinQuerySysPointer(HWND, LONG iPointer, BOOL) {
    static PointerImage arrow{Qt::ArrowCursor}, wait{Qt::WaitCursor};
    return iPointer == SPTR_WAIT ? &wait : &arrow;
}

BOOL WinSetPointer(HWND, HPOINTER hptr) {
    if (hptr == nullptr) return FALSE;
    QApplication::restoreOverrideCursor();
    if (hptr->shape != Qt::ArrowCursor) QApplication::setOverrideCursor(QCursor(hptr->shape));
    return TRUE;
}
