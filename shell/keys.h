// The keys of the main window. Each runs the command of a menu item, as
// choosing the item does, so a key follows the item's rules: a greyed item
// or a command that is not possible now answers with the alarm tone.
// Main thread.
#pragma once

#include "platform/pm.h"

// A key and what it does: the command of a menu item, or KEY_CLOSE.
struct KeyCommand {
    USHORT fsShift;      // KC_CTRL, KC_SHIFT, KC_ALT that must be held (others must not)
    USHORT vk;           // the virtual key, or 0 for a character
    char ch;             // the character (letters in lower case; case is ignored)
    USHORT idCommand;
    const char* pszName; // as the menus show it beside the item
};
constexpr USHORT KEY_CLOSE = 0;  // closes the window, as its close box does

// Every key, in the order they are tried; the menus show the names beside
// their items.
extern const KeyCommand aKeyCommands[];
extern const ULONG cKeyCommands;

// WM_CHAR of the client: runs the key's command (posted as WM_COMMAND from
// CMDSRC_ACCELERATOR). Space is Play, or Stop while playing. A key held
// down repeats only the step. FALSE for a key that is not one of these.
BOOL HandleKey(MPARAM mp1, MPARAM mp2);
