// The keys of the main window: see keys.h.
#include "shell/keys.h"

#include "decoder/bit_reader.h"
#include "shell/client_window.h"
#include "shell/menus.h"

const KeyCommand aKeyCommands[] = {
    // Space: Play first, Stop while playing (HandleKey).
    {0, VK_SPACE, 0, IDM_PLAY, "Space"},
    {0, VK_SPACE, 0, IDM_STOP, "Space"},
    {0, VK_RIGHT, 0, IDM_STEP, "Right"},
    {0, 0, '.', IDM_STEP, "."},
    {0, VK_HOME, 0, IDM_REWIND, "Home"},
    {KC_CTRL, 0, 'o', IDM_OPEN, "Ctrl+O"},
    {KC_CTRL, 0, 's', IDM_SAVE, "Ctrl+S"},
    {KC_CTRL, 0, 'c', IDM_CLIPBOARD, "Ctrl+C"},
    {KC_CTRL | KC_SHIFT, 0, 's', IDM_SAVEBITMAP, "Ctrl+Shift+S"},
    {KC_CTRL, 0, '1', IDM_HALF, "Ctrl+1"},
    {KC_CTRL, 0, '2', IDM_NORMAL, "Ctrl+2"},
    {KC_CTRL, 0, '3', IDM_DOUBLE, "Ctrl+3"},
    {0, 0, 'l', IDM_LOOP, "L"},
    {0, 0, 'g', IDM_COLOR, "G"},
    {KC_CTRL, 0, 'q', KEY_CLOSE, "Ctrl+Q"},
};
const ULONG cKeyCommands = sizeof aKeyCommands / sizeof aKeyCommands[0];

namespace {

char LowerCase(USHORT ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch < 0x80 ? char(ch) : 0; }

bool Matches(const KeyCommand& key, USHORT fs, USHORT ch, USHORT vk) {
    USHORT fsHeld = fs & (KC_CTRL | KC_SHIFT | KC_ALT);
    // A plain character is the same with Shift (L or l, or Caps Lock); a
    // punctuation mark comes as Shift made it.
    if (key.vk == 0 && key.fsShift == 0) fsHeld &= USHORT(~KC_SHIFT);
    if (fsHeld != key.fsShift) return false;
    if (key.vk != 0) return (fs & KC_VIRTUALKEY) && vk == key.vk;
    return (fs & KC_CHAR) && !(fs & KC_VIRTUALKEY) && LowerCase(ch) == key.ch;
}

}  // namespace

BOOL HandleKey(MPARAM mp1, MPARAM mp2) {
    const USHORT fs = Short1FromMp(mp1);
    const USHORT ch = Short1FromMp(mp2);
    const USHORT vk = Short2FromMp(mp2);
    for (const KeyCommand& key : aKeyCommands) {
        if (!Matches(key, fs, ch, vk)) continue;
        if (key.idCommand == IDM_PLAY && fPlaying) continue;
        // A key held down repeats only a step, picture after picture; a held
        // Space would otherwise play and stop by turns.
        if ((fs & KC_PREVDOWN) && key.idCommand != IDM_STEP) return TRUE;
        if (key.idCommand == KEY_CLOSE) {
            WinPostMsg(hwndFrame, WM_CLOSE, 0, 0);
            return TRUE;
        }
        WinPostMsg(hwndClient, WM_COMMAND, MpFrom2Short(key.idCommand, 0), MpFrom2Short(CMDSRC_ACCELERATOR, FALSE));
        return TRUE;
    }
    return FALSE;
}
