// The window services the player's display and shell are written against:
// windows with one window procedure each, sent and posted messages, frames
// with a client, painting, timers, the visible region, menus, dialogs from
// templates, message boxes, drag and drop, and the help instance.
//
// Everything here runs on the main thread, except WinPostMsg (any thread).
// Coordinates are in pels, origin at the lower-left corner of the window (or
// of the screen for HWND_DESKTOP), y growing upwards. A window handle is a
// receiver of posted messages (messages.h); handles stay valid (and posts to
// them harmless) after the window has been destroyed.
#pragma once

#include <cstddef>

#include "platform/dos.h"
#include "platform/gpi.h"

using PFNWP = MRESULT (*)(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
using HMQ = ULONG;
using HPOINTER = struct PointerImage*;

// The desktop (the screen), the object window (the parent of windows that
// are kept but not shown) and the z-order places of WinSetWindowPos.
extern const HWND HWND_DESKTOP;
extern const HWND HWND_OBJECT;
extern const HWND HWND_TOP;
extern const HWND HWND_BOTTOM;

// ---- Messages -------------------------------------------------------------------
// mp1 and mp2 of each, as the window procedure receives them.
constexpr ULONG WM_NULL = 0x0000;
constexpr ULONG WM_CREATE = 0x0001;          // mp1 control data, mp2 0; non-zero answer stops creation
constexpr ULONG WM_DESTROY = 0x0002;
constexpr ULONG WM_SIZE = 0x0003;            // mp1 (old cx, old cy), mp2 (new cx, new cy), 16 bits each
constexpr ULONG WM_MOVE = 0x0004;
constexpr ULONG WM_ADJUSTWINDOWPOS = 0x0005; // mp1 SWP* the proposed position, changeable
constexpr ULONG WM_PAINT = 0x0006;
constexpr ULONG WM_ERASEBACKGROUND = 0x0007; // mp1 HPS, mp2 RECTL*; answer TRUE to have it filled white
constexpr ULONG WM_TIMER = 0x0008;           // mp1 the timer id
constexpr ULONG WM_COMMAND = 0x0009;         // mp1 (command id, 0), mp2 (CMDSRC_*, fPointer)
constexpr ULONG WM_CONTROL = 0x000A;         // mp1 (control id, notification code)
constexpr ULONG WM_HELP = 0x000B;            // mp1 (id, 0), mp2 (CMDSRC_*, 0)
constexpr ULONG WM_CLOSE = 0x000C;
constexpr ULONG WM_QUIT = 0x000D;
constexpr ULONG WM_PRESPARAMCHANGED = 0x000E; // mp1 the PP_* attribute that changed
constexpr ULONG WM_BUTTON1DOWN = 0x0010;     // mp1 (x, y) pointer position in the window
constexpr ULONG WM_BUTTON1UP = 0x0011;
constexpr ULONG WM_BUTTON2DOWN = 0x0012;
constexpr ULONG WM_BUTTON2UP = 0x0013;
constexpr ULONG WM_CONTEXTMENU = 0x0014;     // mp1 (x, y) of the pointer, mp2 (0, fPointer): keyboard (below)
constexpr ULONG WM_CHAR = 0x0015;            // a key pressed (below); answer TRUE when it was used
constexpr ULONG WM_ACTIVATE = 0x0016;        // mp1 TRUE/FALSE
constexpr ULONG WM_INITDLG = 0x0020;         // mp1 the focus window, mp2 the creation parameters
constexpr ULONG WM_VRNDISABLED = 0x0030;     // the visible region is about to change or is gone
constexpr ULONG WM_VRNENABLED = 0x0031;      // mp1 TRUE: the visible region is valid again
constexpr ULONG WM_REALIZEPALETTE = 0x0032;  // the screen palette changed (never on a true-colour screen)
constexpr ULONG WM_QUERYFRAMECTLCOUNT = 0x0040; // answer: the number of frame controls
constexpr ULONG WM_FORMATFRAME = 0x0041;     // mp1 SWP array to fill, mp2 RECTL* client rectangle or 0
constexpr ULONG WM_CALCFRAMERECT = 0x0042;   // mp1 RECTL*, mp2 TRUE frame to client / FALSE the reverse
constexpr ULONG WM_UPDATEFRAME = 0x0043;     // lay the frame out again (sent to the frame)
constexpr ULONG WM_MINMAXFRAME = 0x0044;     // mp1 SWP*
constexpr ULONG WM_SETWINDOWPARAMS = 0x0045;
// Drag and drop of files onto a window: mp1 the DRAGINFO* (below).
constexpr ULONG DM_DRAGOVER = 0x0050;        // answer MrFrom2Short(DOR_*, DO_*)
constexpr ULONG DM_DRAGLEAVE = 0x0051;
constexpr ULONG DM_DROP = 0x0052;
// Menus (sent to a menu window; mp1 (item id, TRUE) searches submenus).
constexpr ULONG MM_SETITEMTEXT = 0x0060;     // mp1 item id, mp2 const char*
constexpr ULONG MM_QUERYITEMTEXT = 0x0061;   // mp1 (item id, buffer size), mp2 char*; answer length
constexpr ULONG MM_SETITEMATTR = 0x0062;     // mp1 (item id, TRUE), mp2 (attribute mask, values)
constexpr ULONG MM_QUERYITEMATTR = 0x0063;   // mp1 (item id, TRUE), mp2 mask; answer the attributes set
constexpr ULONG MM_SETITEM = 0x0064;         // mp1 (0, TRUE), mp2 MENUITEM*
constexpr ULONG MM_ISITEMVALID = 0x0065;     // mp1 (item id, TRUE); answer TRUE when the item exists
// Help instance (answered 0 on success, else an HMERR_* code).
constexpr ULONG HM_DISPLAY_HELP = 0x0070;    // mp1 0: the panel on using help; mp1 (panel id): that panel
constexpr ULONG HM_EXT_HELP = 0x0071;        // the extended help of the active window
constexpr ULONG HM_HELP_INDEX = 0x0072;      // the index
constexpr ULONG HM_HELP_CONTENTS = 0x0073;   // the list of panels
constexpr ULONG HM_QUERY_DISPLAYED = 0x0074; // answer the id of the panel shown, 0 when none

constexpr MRESULT MrFrom2Short(uint16_t usLow, uint16_t usHigh) { return MpFrom2Short(usLow, usHigh); }

// ---- Keys ----------------------------------------------------------------------
// A key pressed in a frame (its client, the frame itself) reaches the client
// as WM_CHAR: mp1 (KC_* flags, 0), mp2 (character, VK_* virtual key). When
// the client answers FALSE the frame gets it: F10 there opens the menu bar's
// first menu. Shift+F10 and the Menu key come instead as WM_CONTEXTMENU with
// fPointer FALSE (mp1 (0, 0)); F1 shows help (below). Alt with a letter
// opens the menu bar's menu of that mnemonic ("~" in its text); inside an
// open menu the letters choose items. Key releases are not sent.
constexpr USHORT KC_CHAR = 0x0001;        // the character is given: a printable key (letters as typed)
constexpr USHORT KC_VIRTUALKEY = 0x0002;  // the virtual key is given
constexpr USHORT KC_SHIFT = 0x0008;
constexpr USHORT KC_CTRL = 0x0010;
constexpr USHORT KC_ALT = 0x0020;
constexpr USHORT KC_PREVDOWN = 0x0080;    // the key is held down: a repeat
constexpr USHORT VK_BACKSPACE = 0x05;
constexpr USHORT VK_TAB = 0x06;
constexpr USHORT VK_ESC = 0x0F;
constexpr USHORT VK_SPACE = 0x10;
constexpr USHORT VK_PAGEUP = 0x11;
constexpr USHORT VK_PAGEDOWN = 0x12;
constexpr USHORT VK_END = 0x13;
constexpr USHORT VK_HOME = 0x14;
constexpr USHORT VK_LEFT = 0x15;
constexpr USHORT VK_UP = 0x16;
constexpr USHORT VK_RIGHT = 0x17;
constexpr USHORT VK_DOWN = 0x18;
constexpr USHORT VK_INSERT = 0x1A;
constexpr USHORT VK_DELETE = 0x1B;
constexpr USHORT VK_ENTER = 0x1E;
constexpr USHORT VK_F1 = 0x20;            // VK_F1 + n - 1 is Fn, up to F12
constexpr USHORT VK_F10 = 0x29;
constexpr USHORT VK_F12 = 0x2B;

// WM_COMMAND sources.
constexpr USHORT CMDSRC_PUSHBUTTON = 1;
constexpr USHORT CMDSRC_MENU = 2;
constexpr USHORT CMDSRC_ACCELERATOR = 3;
constexpr USHORT CMDSRC_OTHER = 0;

// ---- Message queue, loop and messages -------------------------------------------
// WinInitialize makes the application object (a QApplication, unless the
// program made one) and answers the anchor (non-zero), 0 on failure.
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
// Runs the main thread's events: posted messages, timers, painting and
// input all reach their window procedures while it waits. Answers FALSE
// (with WM_QUIT in pqmsg) once WinPostQuitMsg or a WM_CLOSE that reached
// WinDefWindowProc has asked the loop to end; it never hands out another
// message, so WinDispatchMsg only has a WM_QUIT to ignore.
BOOL WinGetMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, ULONG msgFirst, ULONG msgLast);
MRESULT WinDispatchMsg(HAB hab, const QMSG* pqmsg);
BOOL WinPostQuitMsg(HAB hab);
// Tests: runs what is due on the main thread — posted messages, paints,
// timers that have expired, visible-region notifications — and returns
// without waiting for anything new.
void WinProcessPendingMessages(HAB hab);
// Calls the window procedure at once (main thread); 0 for a null or
// destroyed window.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The code of the last failure of a window or graphics call; 0 when none.
ULONG WinGetLastError(HAB hab);
// Error codes for WinGetLastError.
constexpr ULONG PMERR_INVALID_HWND = 0x1001;
constexpr ULONG PMERR_INVALID_PARAMETER = 0x1002;
constexpr ULONG PMERR_RESOURCE_NOT_FOUND = 0x1003;
constexpr ULONG PMERR_INVALID_HPS = 0x1004;
constexpr ULONG PMERR_INVALID_HBITMAP = 0x1005;
constexpr ULONG PMERR_BITMAP_IS_SELECTED = 0x1006;
constexpr ULONG PMERR_INSUFFICIENT_MEMORY = 0x1007;
constexpr ULONG PMERR_NO_WINDOW_SYSTEM = 0x1008;
constexpr ULONG PMERR_CLASS_NOT_FOUND = 0x1009;

// ---- Windows ------------------------------------------------------------------------
// Class styles (kept for the record; every class redraws on size changes).
constexpr ULONG CS_MOVENOTIFY = 0x0001;
constexpr ULONG CS_SIZEREDRAW = 0x0004;
constexpr ULONG CS_SYNCPAINT = 0x0008;
// Window styles.
constexpr ULONG WS_VISIBLE = 0x80000000;
constexpr ULONG WS_DISABLED = 0x40000000;
constexpr ULONG WS_ANIMATE = 0x00400000;
// Frame creation flags.
constexpr ULONG FCF_TITLEBAR = 0x0001;
constexpr ULONG FCF_SYSMENU = 0x0002;
constexpr ULONG FCF_MENU = 0x0004;
constexpr ULONG FCF_SIZEBORDER = 0x0008;
constexpr ULONG FCF_MINBUTTON = 0x0010;
constexpr ULONG FCF_MAXBUTTON = 0x0020;
constexpr ULONG FCF_DLGBORDER = 0x0100;
constexpr ULONG FCF_ICON = 0x4000;
constexpr ULONG FCF_SHELLPOSITION = 0x0400;
constexpr ULONG FCF_NOBYTEALIGN = 0x1000;
constexpr ULONG FCF_TASKLIST = 0x0800;
// Frame control ids.
constexpr ULONG FID_SYSMENU = 0x8002;
constexpr ULONG FID_TITLEBAR = 0x8003;
constexpr ULONG FID_MENU = 0x8005;
constexpr ULONG FID_CLIENT = 0x8008;

// The control classes of WinCreateWindow and of dialog templates.
extern const char* const WC_FRAME;
extern const char* const WC_STATIC;
extern const char* const WC_ENTRYFIELD;
extern const char* const WC_BUTTON;
// Static-text styles (WC_STATIC): SS_TEXT with DT_* alignment, SS_ICON.
constexpr ULONG SS_TEXT = 0x0001;
constexpr ULONG SS_ICON = 0x0003;
constexpr ULONG DT_LEFT = 0x0000;
constexpr ULONG DT_CENTER = 0x0100;
constexpr ULONG DT_RIGHT = 0x0200;
constexpr ULONG DT_TOP = 0x0000;
constexpr ULONG DT_VCENTER = 0x0400;
constexpr ULONG DT_BOTTOM = 0x0800;
constexpr ULONG DT_WORDBREAK = 0x4000;
constexpr ULONG DT_MNEMONIC = 0x2000;
// Push buttons (WC_BUTTON), entry fields (WC_ENTRYFIELD).
constexpr ULONG BS_PUSHBUTTON = 0x0000;
constexpr ULONG BS_DEFAULT = 0x0400;
constexpr ULONG ES_LEFT = 0x0000;
constexpr ULONG ES_MARGIN = 0x0008;
constexpr ULONG ES_READONLY = 0x0040;

// Registers a class of windows with its window procedure. FALSE when the
// name is empty or already taken by another procedure.
BOOL WinRegisterClass(HAB hab, const char* pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData);
// A frame window with a client of class pszClientClass (null or "": no
// client), a title, the menu bar of menu resource idResources when FCF_MENU
// is given, and WS_VISIBLE in flStyle to show it at once. The client's
// WM_CREATE runs inside this call. The frame's own procedure lays out its
// controls (menu bar at the top, then the client) through WM_FORMATFRAME,
// WM_QUERYFRAMECTLCOUNT and WM_CALCFRAMERECT, so a subclass can add
// controls such as a status field. Null on failure.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, ULONG* pflCreateFlags, const char* pszClientClass,
                        const char* pszTitle, ULONG flClientStyle, HMODULE hmod, ULONG idResources,
                        HWND* phwndClient);
// A window of a registered class or of a control class (WC_STATIC,
// WC_ENTRYFIELD, WC_BUTTON) with parent (a frame, a client, a dialog or
// HWND_OBJECT), owner, position and size relative to the parent, and id.
// Null on failure.
HWND WinCreateWindow(HWND hwndParent, const char* pszClass, const char* pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, void* pCtlData,
                     void* pPresParams);
BOOL WinDestroyWindow(HWND hwnd);
// The default reactions: WM_CLOSE ends the message loop (WinPostQuitMsg),
// WM_ERASEBACKGROUND answers TRUE, frames pass WM_COMMAND and WM_HELP to
// their client, everything else answers 0.
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Replaces a window's procedure; answers the previous one (null on failure).
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnNew);
// Window words: QWL_USER, one pointer-sized word of the program's.
constexpr LONG QWL_USER = 0;
constexpr LONG QWL_ID = -1;
uintptr_t WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, uintptr_t ulValue);
// The child (or frame control) with that id, or null.
HWND WinWindowFromID(HWND hwndParent, ULONG id);
constexpr LONG QW_PARENT = 5;
constexpr LONG QW_OWNER = 6;
constexpr LONG QW_FRAMEOWNER = 7;
HWND WinQueryWindow(HWND hwnd, LONG lCode);
// A new parent (HWND_OBJECT keeps the window without showing it).
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner);
HWND WinQueryObjectWindow(HWND hwndDesktop);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
HWND WinQueryActiveWindow(HWND hwndDesktop);
BOOL WinSetWindowText(HWND hwnd, const char* pszText);
// Copies at most cchMax - 1 characters and a terminating zero; answers the
// length copied.
LONG WinQueryWindowText(HWND hwnd, LONG cchMax, char* pszBuffer);

// Window positions. x and y of the lower-left corner relative to the
// parent's (for a frame: the screen's), cx and cy the size.
struct SWP {
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
};
constexpr ULONG SWP_SIZE = 0x0001;
constexpr ULONG SWP_MOVE = 0x0002;
constexpr ULONG SWP_ZORDER = 0x0004;
constexpr ULONG SWP_SHOW = 0x0008;
constexpr ULONG SWP_HIDE = 0x0010;
constexpr ULONG SWP_NOREDRAW = 0x0020;
constexpr ULONG SWP_NOADJUST = 0x0040;
constexpr ULONG SWP_ACTIVATE = 0x0080;
constexpr ULONG SWP_DEACTIVATE = 0x0100;
constexpr ULONG SWP_MINIMIZE = 0x0400;
constexpr ULONG SWP_MAXIMIZE = 0x0800;
constexpr ULONG SWP_RESTORE = 0x1000;
// Sends WM_ADJUSTWINDOWPOS first unless SWP_NOADJUST is given. A frame that
// the user resizes (by its border) gets WM_ADJUSTWINDOWPOS with SWP_SIZE as
// well, and then takes the size the record holds after it.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, SWP* pswp);
// (0, 0)-(cx, cy) of the window.
BOOL WinQueryWindowRect(HWND hwnd, RECTL* prcl);
// Maps points from one window's coordinates to another's; HWND_DESKTOP is
// the screen.
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, POINTL* aptl, LONG cPoints);
// The place and size the desktop proposes for the main window of a program
// that starts now (x and y of the lower-left corner on the screen).
BOOL WinQueryTaskSizePos(HAB hab, ULONG idProcess, SWP* pswp);
// Frame rectangle to client rectangle (fClient TRUE) or the reverse, through
// the frame's WM_CALCFRAMERECT.
BOOL WinCalcFrameRect(HWND hwndFrame, RECTL* prcl, BOOL fClient);

// System values.
constexpr LONG SV_CXSCREEN = 1;
constexpr LONG SV_CYSCREEN = 2;
constexpr LONG SV_CXSIZEBORDER = 3;  // the frame's own border: 0, the desktop draws its borders outside
constexpr LONG SV_CYSIZEBORDER = 4;
constexpr LONG SV_CYMENU = 5;
constexpr LONG SV_CXICON = 6;
constexpr LONG SV_CYICON = 7;
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

// ---- Presentation parameters -----------------------------------------------------
constexpr ULONG PP_FOREGROUNDCOLOR = 1;   // 4 bytes 0x00RRGGBB
constexpr ULONG PP_BACKGROUNDCOLOR = 3;   // 4 bytes 0x00RRGGBB
constexpr ULONG PP_BORDERCOLOR = 7;       // 4 bytes 0x00RRGGBB
constexpr ULONG PP_FONTNAMESIZE = 15;     // "points.Face name[.Bold|.Italic...]" with its zero
constexpr ULONG QPF_NOINHERIT = 0x0001;
// Sets a parameter and sends WM_PRESPARAMCHANGED (mp1 the id) to the window.
BOOL WinSetPresParam(HWND hwnd, ULONG idAttrType, ULONG cbAttrValue, const void* pAttrValue);
// Copies the window's value of idAttrType1 (or else idAttrType2, when not
// 0) into pAttrValue, at most cbAttrValue bytes; *pidAttrTypeFound (may be
// null) names the one found. Answers the bytes copied, 0 when the window has
// neither (this layer never inherits from the parent).
ULONG WinQueryPresParam(HWND hwnd, ULONG idAttrType1, ULONG idAttrType2, ULONG* pidAttrTypeFound,
                        ULONG cbAttrValue, void* pAttrValue, ULONG flOptions);

// ---- Painting ------------------------------------------------------------------------
// A window's picture is kept by the layer: what is drawn stays until drawn
// over. A window is invalidated by the layer when it is first shown and when
// its size changes (then WM_ERASEBACKGROUND comes before WM_PAINT), and by
// WinInvalidateRect (no erasing). WM_PAINT follows from the main loop.
BOOL WinInvalidateRect(HWND hwnd, const RECTL* prcl, BOOL fIncludeDescendants);
BOOL WinInvalidateRegion(HWND hwnd, HRGN hrgn, BOOL fIncludeDescendants);
// Sends the pending WM_PAINT at once (nothing when the window is valid or
// not shown).
BOOL WinUpdateWindow(HWND hwnd);
// hps null: a presentation space for this paint; else hps (made on the
// window's device context) is used. prclPaint (may be null) gets the
// bounding rectangle of the invalid area. Drawing is clipped to it.
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* prclPaint);
// Validates the window.
BOOL WinEndPaint(HPS hps);
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);
// The window device context, for GpiCreatePS (GPIA_ASSOC).
HDC WinOpenWindowDC(HWND hwnd);
// Fills a rectangle with a colour of hps's colour mode (gpi.h).
BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor);
// Writes text in a rectangle (DT_* alignment), in the colour given.
LONG WinDrawText(HPS hps, LONG cchText, const char* pchText, RECTL* prcl, LONG clrFore, LONG clrBack,
                 ULONG flCmd);

// Tests: copies the window's picture as it stands (cx x cy must be the
// window's size) as 0x00RRGGBB pels, top row first. FALSE on a size
// mismatch or a window that keeps no picture (controls).
BOOL CaptureWindowPixels(HWND hwnd, LONG cx, LONG cy, uint32_t* pulPixels);

// ---- The visible region ----------------------------------------------------------
// With notification on, the window receives WM_VRNENABLED (mp1 TRUE) each
// time it is shown, moved or resized or its visible region otherwise
// changes, and WM_VRNDISABLED when it is hidden or its frame is minimised.
BOOL WinSetVisibleRegionNotify(HWND hwnd, BOOL fEnable);
// Sets hrgn to the part of the window that can be seen on the screen, in
// window coordinates: the window clipped by its parents and the screen, less
// the windows of this program above it. Answers RGN_NULL, RGN_RECT,
// RGN_COMPLEX or RGN_ERROR.
LONG WinQueryVisibleRegion(HWND hwnd, HRGN hrgn);

// ---- Timers ------------------------------------------------------------------------
// Starts (or restarts with a new interval) timer idTimer of hwnd: WM_TIMER
// with mp1 = idTimer every ulTimeoutMs on the main thread. Answers idTimer,
// 0 on failure (null window, id 0).
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG ulTimeoutMs);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG idTimer);

// ---- Pointer ----------------------------------------------------------------------
constexpr LONG SPTR_ARROW = 1;
constexpr LONG SPTR_WAIT = 3;
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iPointer, BOOL fCopy);
BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptr);

// ---- Resources -------------------------------------------------------------------
// The program's menus, dialogs, icons and help tables are data of the shell,
// registered by id before the windows that use them are made. HMODULE 0
// (null) in the calls below means the program's own resources.

// Menu items and menus. afStyle MIS_TEXT with pszText ("~" marks the
// mnemonic), MIS_SUBMENU with pSubmenu, MIS_SEPARATOR, MIS_BITMAP with
// pszText "#<bitmap resource id>" (the item shows that picture); MIS_BREAK
// on an item of a menu bar starts a new row of the bar with that item. A row
// that holds only pictures and separators is shown as a row of picture
// buttons at the pictures' own size. afAttribute MIA_CHECKED, MIA_DISABLED.
// A disabled item is shown greyed but can still be chosen: its WM_COMMAND
// reaches the owner as any other, which answers it (MM_QUERYITEMATTR tells
// that the item is disabled).
constexpr USHORT MIS_TEXT = 0x0001;
constexpr USHORT MIS_BITMAP = 0x0002;
constexpr USHORT MIS_SEPARATOR = 0x0004;
constexpr USHORT MIS_SUBMENU = 0x0010;
constexpr USHORT MIS_BREAK = 0x0400;
constexpr USHORT MIA_CHECKED = 0x2000;
constexpr USHORT MIA_DISABLED = 0x4000;
constexpr USHORT MIA_HILITED = 0x8000;
struct MenuTemplate;
struct MenuItemTemplate {
    USHORT id;
    USHORT afStyle;
    USHORT afAttribute;
    const char* pszText;
    const MenuTemplate* pSubmenu;
    // The keys that choose the item ("Ctrl+O"), shown beside its text; null
    // for none. Only shown: the owner acts on the keys (WM_CHAR).
    const char* pszKeys = nullptr;
    // A picture item's action in words, shown with its keys as the tip of
    // the picture when the pointer rests on it.
    const char* pszTip = nullptr;
};
struct MenuTemplate {
    const MenuItemTemplate* pItems;
    ULONG cItems;
};
// The item record of MM_SETITEM: the item of that id gets the style and the
// bitmap hItem (MIS_BITMAP).
struct MENUITEM {
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    HBITMAP hItem;
};

// Dialog templates, in dialog units: one unit is 2 pels across and 2 pels
// up; positions are of lower-left corners, relative to the dialog's (the
// dialog's own to its parent's). Item kinds by class: WC_STATIC (SS_TEXT
// with DT_* flags; SS_ICON with pszText "#<icon id>"), WC_ENTRYFIELD,
// WC_BUTTON (BS_DEFAULT for the button of the Enter key).
struct DialogItemTemplate {
    const char* pszClass;
    ULONG id;
    const char* pszText;
    ULONG flStyle;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    const char* pszFont;  // "points.Face name[.Bold]" or null for the dialog's
};
struct DialogTemplate {
    const char* pszTitle;
    SHORT x;
    SHORT y;
    SHORT cx;
    SHORT cy;
    ULONG flFrame;  // FCF_TITLEBAR, FCF_SYSMENU, FCF_DLGBORDER
    const char* pszFont;
    const DialogItemTemplate* pItems;
    ULONG cItems;
};
constexpr LONG DIALOG_UNIT_PELS = 2;

// An icon: cx x cy pels of 0xAARRGGBB, top row first.
struct IconTemplate {
    LONG cx;
    LONG cy;
    const uint32_t* pulPixels;
};

// A picture (bitmap resource): cx x cy pels, each an index into the
// cColors entries of aulColors (0x00RRGGBB), top row first.
struct BitmapTemplate {
    LONG cx;
    LONG cy;
    ULONG cColors;
    const uint32_t* aulColors;
    const BYTE* abPels;
};

// Help tables: which help subtable and extended-help panel belong to a
// window id, and, per subtable, the help panel of each item id.
struct HelpSubtableEntry {
    USHORT idItem;
    USHORT idPanel;
};
struct HelpSubtable {
    const HelpSubtableEntry* pEntries;
    ULONG cEntries;
};
struct HelpTableEntry {
    USHORT idWindow;
    USHORT idSubtable;
    USHORT idExtendedPanel;
};
struct HelpTable {
    const HelpTableEntry* pEntries;
    ULONG cEntries;
};

// The templates must outlive their use (static data). A null template
// removes the registration.
void RegisterMenuResource(ULONG id, const MenuTemplate* pMenu);
void RegisterDialogResource(ULONG id, const DialogTemplate* pDialog);
void RegisterIconResource(ULONG id, const IconTemplate* pIcon);
void RegisterBitmapResource(ULONG id, const BitmapTemplate* pBitmap);
void RegisterHelpTableResource(ULONG id, const HelpTable* pTable);
void RegisterHelpSubtableResource(ULONG id, const HelpSubtable* pSubtable);

// An 8-bit bitmap (gpi.h) made from bitmap resource idBitmap, with the
// resource's colours as its colour table: at the resource's own size when cx
// and cy are 0, else stretched to cx x cy by the nearest pel. hps may be
// null. Null, with the last error set, when the resource is missing or
// malformed.
HBITMAP GpiLoadBitmap(HPS hps, HMODULE hmod, ULONG idBitmap, LONG cx, LONG cy);

// ---- Menus ---------------------------------------------------------------------------
// A menu window from menu resource idMenu, owned by hwndOwner (its
// WM_COMMAND goes there). Null when the resource is missing.
HWND WinLoadMenu(HWND hwndOwner, HMODULE hmod, ULONG idMenu);
constexpr ULONG PU_POSITIONONITEM = 0x0001;
constexpr ULONG PU_HCONSTRAIN = 0x0002;
constexpr ULONG PU_VCONSTRAIN = 0x0004;
constexpr ULONG PU_MOUSEBUTTON1 = 0x0040;
constexpr ULONG PU_MOUSEBUTTON2 = 0x0080;
constexpr ULONG PU_MOUSEBUTTON3 = 0x0100;
constexpr ULONG PU_KEYBOARD = 0x0200;
constexpr ULONG PU_SELECTITEM = 0x0400;
// Shows a menu as a popup at (x, y) of hwndParent; the chosen item reaches
// hwndOwner as WM_COMMAND (CMDSRC_MENU). Returns when the menu has closed.
BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs);

// ---- Dialogs -------------------------------------------------------------------------
constexpr ULONG DID_OK = 1;
constexpr ULONG DID_CANCEL = 2;
constexpr ULONG DID_ERROR = 0xFFFF;
// Makes dialog resource idDlg with pfnDlgProc, sends it WM_INITDLG (mp2
// pCreateParams), runs it application-modal and answers the result of
// WinDismissDlg (DID_ERROR when the resource is missing). Push buttons send
// WM_COMMAND (their id, CMDSRC_PUSHBUTTON); Enter presses the default
// button; Escape and the close box send WM_COMMAND DID_CANCEL.
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                void* pCreateParams);
// WM_COMMAND dismisses the dialog with the command id; the rest answers 0.
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinDismissDlg(HWND hwndDlg, ULONG ulResult);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, const char* pszText);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, char* pchBuffer);
// Tests: called with each dialog after its WM_INITDLG, before it waits for
// the user. A call of WinDismissDlg inside ends the dialog at once, so a
// test never waits on it. Null to remove.
using DialogObserver = void (*)(void* pContext, HWND hwndDlg, ULONG idDlg);
void SetDialogObserver(DialogObserver pfn, void* pContext);

// ---- Message boxes ------------------------------------------------------------------
constexpr ULONG MB_OK = 0x0000;
constexpr ULONG MB_OKCANCEL = 0x0001;
constexpr ULONG MB_YESNO = 0x0004;
constexpr ULONG MB_ERROR = 0x0040;
constexpr ULONG MB_WARNING = 0x0020;
constexpr ULONG MB_INFORMATION = 0x0030;
constexpr ULONG MB_APPLMODAL = 0x0000;
constexpr ULONG MB_MOVEABLE = 0x4000;
constexpr ULONG MBID_OK = 1;
constexpr ULONG MBID_CANCEL = 2;
constexpr ULONG MBID_YES = 6;
constexpr ULONG MBID_NO = 7;
constexpr ULONG MBID_ERROR = 0xFFFF;
// An application-modal box with the text, the title (null: "Error") and the
// buttons and icon of flStyle; answers the button pressed. Other windows go
// on receiving their messages meanwhile. Without a window system (no
// WinInitialize), or with KAVIRO_MESSAGE_BOXES=stderr in the environment,
// the box is written to standard error and answers MBID_OK.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, const char* pszText, const char* pszTitle, ULONG idWindow,
                    ULONG flStyle);
// Tests: with a recorder installed no box is shown; the recorder sees every
// box and its answer is WinMessageBox's. Null to remove.
struct MessageBoxRecord {
    HWND hwndParent;
    HWND hwndOwner;
    const char* pszText;
    const char* pszTitle;
    ULONG idWindow;
    ULONG flStyle;
};
using MessageBoxRecorder = ULONG (*)(void* pContext, const MessageBoxRecord& box);
void SetMessageBoxRecorder(MessageBoxRecorder pfn, void* pContext);

// ---- Drag and drop of files ----------------------------------------------------------
// mp1 of DM_DRAGOVER and DM_DROP. Each item names one file: its container
// (the folder, with its trailing '/') and its source name.
using HSTR = const struct DragString*;
struct DRAGITEM {
    HSTR hstrContainerName;
    HSTR hstrSourceName;
};
struct DRAGINFO;
constexpr USHORT DOR_DROP = 0x0001;
constexpr USHORT DOR_NODROP = 0x0000;
constexpr USHORT DOR_NEVERDROP = 0x0002;
constexpr USHORT DO_UNKNOWN = 0xBFFF;
constexpr USHORT DO_COPY = 0x0010;
BOOL DrgAccessDraginfo(DRAGINFO* pdinfo);
ULONG DrgQueryDragitemCount(DRAGINFO* pdinfo);
DRAGITEM* DrgQueryDragitemPtr(DRAGINFO* pdinfo, ULONG i);
// Copies the string with its zero, at most cbBuffer bytes; answers its length.
ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, char* pBuffer);
BOOL DrgFreeDraginfo(DRAGINFO* pdinfo);
// The drag information of a list of file paths, as a drop of those files
// brings it (each path split into folder and name); for the window layer and
// for tests. Delete it with DeleteFileDraginfo.
DRAGINFO* CreateFileDraginfo(ULONG cFiles, const char* const* apszPaths);
void DeleteFileDraginfo(DRAGINFO* pdinfo);

// ---- Help ------------------------------------------------------------------------------
// The help instance: a window that shows the panels of a help library (our
// own text format, platform/help_library.md) in a help window, by panel id,
// with an index and a panel on using help. Once associated with a frame,
// F1 on a highlighted menu item of that frame's menus shows the item's panel
// through the help tables, and F1 elsewhere the frame's extended help.
struct HELPINIT {
    ULONG cb;                        // sizeof(HELPINIT)
    ULONG ulReturnCode;              // filled in: 0, or HMERR_*
    ULONG phtHelpTable;              // HelpTableFromId(id): a registered help table
    const char* pszHelpWindowTitle;
    ULONG fShowPanelId;
    const char* pszHelpLibraryName;  // a plain file name is looked up beside the program, then in $HELP
};
constexpr ULONG HelpTableFromId(USHORT id) { return 0xFFFF0000u | id; }
constexpr ULONG HMERR_NO_FRAME_WND_IN_CHAIN = 0x1001;
constexpr ULONG HMERR_OPEN_LIB_FILE = 0x1002;
constexpr ULONG HMERR_LOAD_DLL = 0x1003;
constexpr ULONG HMERR_INVALID_LIB_FORMAT = 0x1004;
constexpr ULONG HMERR_HELPTABLE_UNDEFINE = 0x1005;
constexpr ULONG HMERR_PANEL_NOT_FOUND = 0x1006;
constexpr ULONG HMERR_NO_HELP_INST_IN_CHAIN = 0x1007;
// Null, with phinit->ulReturnCode set, when the library cannot be found or
// read or the help table is not registered; the instance otherwise (also
// with ulReturnCode 0).
HWND WinCreateHelpInstance(HAB hab, HELPINIT* phinit);
BOOL WinDestroyHelpInstance(HWND hwndHelpInstance);
BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndFrame);
// Tests: plain library names are looked up in this absolute directory
// instead of beside the program and in $HELP; null or "" goes back.
void SetHelpLibraryDirectory(const char* pszAbsoluteDirectory);
