// Changes to the menu bar and the popup menu, always made in both.
#pragma once

#include "platform/pm.h"

// Each sends its change first to hwndMenu, then to hwndPopup, searching
// submenus; a menu that does not exist is left out.
void SetMenuCheck(USHORT id, int fChecked);
void SetMenuEnabled(USHORT id, int fEnabled);
void SetMenuText(USHORT id, const char* pszText);

// Submenus: "~File"; "~Movie" and "~Options" (both 110); "~Help" inside
// Options. They choose nothing themselves.
constexpr USHORT IDM_FILE = 100;
constexpr USHORT IDM_SUBMENU = 110;
constexpr USHORT IDM_HELP = 200;

// Text items.
constexpr USHORT IDM_OPEN = 101;
constexpr USHORT IDM_SAVE = 102;
constexpr USHORT IDM_STATUSBAR = 111;
constexpr USHORT IDM_BADENCODINGS = 112;
constexpr USHORT IDM_ASPECT = 115;
constexpr USHORT IDM_TOOLBAR = 116;
constexpr USHORT IDM_HALF = 122;
constexpr USHORT IDM_NORMAL = 123;
constexpr USHORT IDM_DOUBLE = 124;
// The rates 125 to 128: settings.h.
constexpr USHORT IDM_HELPUSING = 201;
constexpr USHORT IDM_HELPGENERAL = 202;
constexpr USHORT IDM_HELPINDEX = 203;
constexpr USHORT IDM_PRODUCTINFO = 204;

// Toolbar picture buttons.
constexpr USHORT IDM_PLAY = 150;
constexpr USHORT IDM_STOP = 151;
constexpr USHORT IDM_REWIND = 152;
constexpr USHORT IDM_STEP = 153;
constexpr USHORT IDM_COLOR = 155;
constexpr USHORT IDM_LOOP = 156;
constexpr USHORT IDM_CLIPBOARD = 157;
constexpr USHORT IDM_SAVEBITMAP = 158;

// The pictures of the buttons, in the order of their resources 301 to 308
// and 311 to 318; a picture that failed to load (or is not loaded yet) is
// null.
constexpr int BUTTON_PICTURES = 16;
extern HBITMAP ahbmButtons[BUTTON_PICTURES];

// Loads the sixteen pictures from the program's resources through hps, at
// their own size, in the order 301 to 308, 315 to 318, 311 to 314 (a picture
// that fails to load stays null), releasing pictures loaded before. The
// buttons go back to their starting state: the next SetToolbarButton of each
// sends its picture.
void LoadButtonPictures(HPS hps);

// Shows the lit or greyed picture of a toolbar button in both menus (for
// the colour button: coloured or gray film strip; for the loop button:
// straight or looping arrow). Nothing happens when the button already shows
// that picture, for ids that are not buttons, or while the picture is null.
void SetToolbarButton(USHORT id, int fLit);
