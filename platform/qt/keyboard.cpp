// Keys: a key pressed in a frame becomes WM_CHAR for its client (then for
// the frame), or WM_CONTEXTMENU for the keys of the popup menu, or help for
// F1; F10 opens the menu bar.
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/window_system.h"

namespace {

// F1 to F12 map in a row: Key_F3 gives VK_F1 + 2. Any other unlisted key gives 0, and is then
// treated as a character key.
USHORT VirtualKey(int iKey) {
    if (iKey >= Qt::Key_F1 && iKey <= Qt::Key_F12) return USHORT(VK_F1 + (iKey - Qt::Key_F1));
    switch (iKey) {
        case Qt::Key_Backspace: return VK_BACKSPACE;
        case Qt::Key_Tab: return VK_TAB;
        case Qt::Key_Escape: return VK_ESC;
        case Qt::Key_Space: return VK_SPACE;
        case Qt::Key_PageUp: return VK_PAGEUP;
        case Qt::Key_PageDown: return VK_PAGEDOWN;
        case Qt::Key_End: return VK_END;
        case Qt::Key_Home: return VK_HOME;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_ENTER;
        default: return 0;
    }
}

// The character of a printable key: as typed, except that with Ctrl or Alt
// a letter or digit is the key's own (Ctrl+O gives 'o', not a control code).
USHORT KeyCharacter(const QKeyEvent* e) {
    const int iKey = e->key();
    const bool fShift = (e->modifiers() & Qt::ShiftModifier) != 0;
    // Shift picks the case: Ctrl+Shift+O gives 'O'. Digits ignore Shift.
    if ((e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) {
        if (iKey >= Qt::Key_A && iKey <= Qt::Key_Z) return USHORT((fShift ? 'A' : 'a') + (iKey - Qt::Key_A));
        if (iKey >= Qt::Key_0 && iKey <= Qt::Key_9) return USHORT('0' + (iKey - Qt::Key_0));
    }
    const QString strText = e->text();
    // Typed text counts only as one character at or above space and other than DEL. Otherwise an
    // ASCII key code is used, and anything else gives 0.
    if (strText.size() == 1 && strText[0].unicode() >= 0x20 && strText[0].unicode() != 0x7F) return strText[0].unicode();
    if (iKey >= 0x20 && iKey < 0x7F) return USHORT(iKey);
    return 0;
}

// These keys alone send no message; DeliverKey leaves them to Qt.
bool IsModifierOnly(int iKey) {
    switch (iKey) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
        default:
            return false;
    }
}

}  // namespace

// True when the key was taken. False lets the caller hand the event on to QWidget.
bool DeliverKey(Window* pFrame, QKeyEvent* e) {
    if (pFrame == nullptr || IsModifierOnly(e->key())) return false;
    const Qt::KeyboardModifiers mods = e->modifiers();
    USHORT fs = 0;
    if (mods & Qt::ShiftModifier) fs |= KC_SHIFT;
    if (mods & Qt::ControlModifier) fs |= KC_CTRL;
    if (mods & Qt::AltModifier) fs |= KC_ALT;
    if (e->isAutoRepeat()) fs |= KC_PREVDOWN;
    const USHORT vk = VirtualKey(e->key());
    // Space carries both VK_SPACE and ' '. Other virtual keys carry no character.
    const USHORT ch = vk == VK_SPACE ? USHORT(' ') : vk ? 0 : KeyCharacter(e);
    if (vk) fs |= KC_VIRTUALKEY;
    if (ch) fs |= KC_CHAR;
    // The Menu key has neither a virtual key nor a character but still goes on, to the context
    // menu.
    if (vk == 0 && ch == 0 && e->key() != Qt::Key_Menu) return false;

    Window* pClient = AsWindow(pFrame->hwndClient);
    // Shift+F10 counts only without Ctrl or Alt. The key is taken even when the frame has no
    // client.
    if (e->key() == Qt::Key_Menu || (vk == VK_F10 && (fs & (KC_SHIFT | KC_CTRL | KC_ALT)) == KC_SHIFT)) {
        if (pClient) CallProc(pClient, WM_CONTEXTMENU, MpFrom2Short(0, 0), MpFrom2Short(0, FALSE));
        return true;
    }
    if (vk == VK_F1 && (fs & (KC_SHIFT | KC_CTRL | KC_ALT)) == 0) {
        // Item 0 asks for the frame's extended help.
        HelpForMenuItem(pFrame, 0);
        return true;
    }
    const MPARAM mp1 = MpFrom2Short(fs, 0);
    const MPARAM mp2 = MpFrom2Short(ch, vk);
    // The client goes first, and the frame sees the key only when the client returns 0.
    // FrameWindowProc turns a bare F10 into OpenMenuBar.
    if (pClient && CallProc(pClient, WM_CHAR, mp1, mp2)) return true;
    return AsWindow(pFrame) && CallProc(pFrame, WM_CHAR, mp1, mp2);
}

bool OpenMenuBar(Window* pFrame) {
    Window* pMenu = AsWindow(pFrame->hwndMenu);
    // Only the frame's own menu bar counts, and only while it is visible.
    if (pMenu == nullptr || pMenu->pMenuBar == nullptr || pMenu->hwndParent != pFrame ||
        !pMenu->pMenuBar->isVisible())
        return false;
    // Activates the first visible entry that has a submenu; false when there is none.
    for (QAction* pAction : pMenu->pMenuBar->actions())
        if (pAction->menu() && pAction->isVisible()) {
            pMenu->pMenuBar->setActiveAction(pAction);
            return true;
        }
    return false;
}
