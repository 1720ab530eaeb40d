// The window layer on Qt 6 Widgets: what the files of platform/qt share.
// Every window of pm.h is a Window record (a receiver of posted messages)
// with a Qt widget behind it; records are kept until the program ends, so a
// stale handle stays harmless.
#pragma once

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform_internal.h"
#include "platform/qt/border_drag.h"

class QEventLoop;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QTimer;
struct HelpInstance;

enum class WindowKind { Frame, Client, Static, EntryField, Button, Menu, Dialog, HelpInstance };

// When something of a window was last shown through Qt, and whether a
// newer state waits for the next refresh (ShowAtMostOncePerRefresh).
struct RefreshThrottle {
    int64_t msLastShown = -1000000;
    bool fQueued = false;
};

struct Window : MessageReceiver {
    WindowKind kind = WindowKind::Client;
    std::string strClass;
    PFNWP pfnProc = nullptr;
    ULONG id = 0;
    ULONG flStyle = 0;
    HWND hwndParent = nullptr;  // HWND_DESKTOP, HWND_OBJECT or a window
    HWND hwndOwner = nullptr;
    uintptr_t ulUser = 0;
    bool fDestroyed = false;
    QPointer<QWidget> widget;
    std::string strText;
    std::map<ULONG, std::vector<uint8_t>> mapPresParams;

    // Windows that keep a picture (clients and other windows of registered
    // classes): the picture, the invalid area (window coordinates, top-left
    // origin as Qt counts) and whether the next paint erases first.
    std::unique_ptr<DrawSurface> surface;
    HDC hdcWindow = nullptr;
    QRegion rgnInvalid;
    bool fEraseFirst = false;
    bool fPaintQueued = false;
    // WinBeginPaint calls so far: PaintNow tells a procedure that painted
    // (and so validated) from one that did not.
    unsigned long cPaintsBegun = 0;
    bool fEverShown = false;
    // Pictures of the DIVE screen not yet shown through Qt (widget
    // coordinates), and when they and a static control's text were last
    // shown.
    QRegion rgnToPresent;
    RefreshThrottle pelsShown, textShown;

    // Visible-region notification.
    bool fVrnNotify = false;
    bool fVrnEnabled = false;
    bool fVrnResend = false;  // the size changed: announce the region again
    QSize sizeTold{0, 0};     // the size the last WM_SIZE gave
    QRegion rgnLastVisible;
    QPoint ptLastScreen;

    // Frames.
    HWND hwndClient = nullptr;
    HWND hwndMenu = nullptr;
    HWND hwndHelp = nullptr;  // associated help instance
    bool fMinimized = false;
    bool fInLayout = false;
    // The program is placing the frame (WinSetWindowPos), and the size it
    // gave it last: any other size change comes from the user.
    bool fPlacing = false;
    QSize sizePlaced{0, 0};
    // Sizes of a top-level window asked of the window system and not yet
    // answered (frame_placement.h).
    std::vector<QSize> aSizesAsked;
    // The user's drag of a border under a window manager.
    BorderDrag drag;

    // Dialogs.
    ULONG idTemplate = 0;
    bool fDismissed = false;
    ULONG ulResult = 0;
    QEventLoop* pLoop = nullptr;

    // Menus: the bar or the popup behind the window. A bar is a column of
    // rows (menu bars, or tool bars for rows of pictures) in one widget;
    // pMenuBar is its first menu-bar row.
    QMenuBar* pMenuBar = nullptr;
    std::vector<QWidget*> aBarRows;
    QMenu* pMenu = nullptr;

    // Help instances.
    std::shared_ptr<HelpInstance> pHelp;

    // Timers by id.
    std::map<ULONG, QTimer*> mapTimers;
};

// The live window behind a handle, or null (also for the reserved handles).
Window* AsWindow(HWND hwnd);
// A new record of the given kind, registered and wired for posted messages.
Window* NewWindow(WindowKind kind);
// Sends WM_CREATE-free destruction work: timers, widget, surface.
void ReleaseWindow(Window* pwnd);
MRESULT CallProc(Window* pwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The screen height, for turning Qt's top-left coordinates into ours.
int ScreenHeight();
int ScreenWidth();
// Window coordinates (lower-left origin) of a rectangle in widget
// coordinates (top-left origin) and back.
RECTL ToRectl(const QRect& r, int cyWindow);
QRect ToQRect(const RECTL& r, int cyWindow);

// Painting.
void InitSurface(Window* pwnd);
void InvalidateAll(Window* pwnd, bool fErase);
void ScheduleVisibleRegionCheck();
void SendSizeToClient(Window* pwnd, int cxOld, int cyOld, int cxNew, int cyNew);
void PaintNow(Window* pwnd);

// Frames: lays out the frame controls.
void FormatFrame(Window* pFrame);
// The frame that a window belongs to (itself, or up its parents and owners).
Window* FrameOf(Window* pwnd);

// Controls, menus, dialogs, help.
QWidget* CreateControlWidget(Window* pwnd, const char* pszClass, QWidget* pParent);
void ApplyPresParams(Window* pwnd);
void ApplyFont(QWidget* pWidget, const char* pszFont);
MRESULT MenuWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The height the rows of a menu bar take at the given width.
int MenuBarHeight(Window* pMenu, int cxWidth);
MRESULT HelpInstanceProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Keys (keyboard.cpp): a key pressed in pFrame or its client, as WM_CHAR or
// WM_CONTEXTMENU to the client, then WM_CHAR to the frame; false when no
// window used it. OpenMenuBar opens the first menu of the frame's menu bar
// while the bar is shown.
bool DeliverKey(Window* pFrame, QKeyEvent* e);
bool OpenMenuBar(Window* pFrame);
// F1 pressed in a menu of pFrame with the item idItem highlighted (0: none).
void HelpForMenuItem(Window* pFrame, ULONG idItem);
ULONG PresentMessageBox(const MessageBoxRecord& box);
QString MenuTextToQt(const char* psz);
// The reverse: "&" marks back to "~", "&&" to "&".
std::string QtTextToMenu(const QString& strQt);
