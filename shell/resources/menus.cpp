// The menu bar (menu 10) with its toolbar row, and the popup menu (menu 20).
//
// The bar's first row holds the picture buttons, each naming its starting
// picture; "~File" begins the second row with the text menus. The popup
// offers the same submenus and commands.
#include "shell/resources/resources.h"

namespace {

constexpr MenuItemTemplate SEPARATOR{0, MIS_SEPARATOR, 0, nullptr, nullptr};

const MenuItemTemplate aFileItems[] = {
    {101, MIS_TEXT, 0, "~Open...", nullptr, "Ctrl+O"},
    {102, MIS_TEXT, 0, "~Save...", nullptr, "Ctrl+S"},
};
const MenuTemplate menuFile{aFileItems, 2};

const MenuItemTemplate aMovieItems[] = {
    {122, MIS_TEXT, 0, "~Half Size", nullptr, "Ctrl+1"},
    {123, MIS_TEXT, 0, "~Normal Size", nullptr, "Ctrl+2"},
    {124, MIS_TEXT, 0, "~Double Size", nullptr, "Ctrl+3"},
    SEPARATOR,
    {129, MIS_TEXT, 0, "Movie's Own Rate", nullptr},
    {125, MIS_TEXT, 0, "Unlimited", nullptr},
    {126, MIS_TEXT, 0, "Fast", nullptr},
    {127, MIS_TEXT, 0, "Medium", nullptr},
    {128, MIS_TEXT, 0, "Slow", nullptr},
};
const MenuTemplate menuMovie{aMovieItems, 9};

const MenuItemTemplate aHelpItems[] = {
    {203, MIS_TEXT, 0, "Help ~index", nullptr},
    {202, MIS_TEXT, 0, "~General help", nullptr, "F1"},
    {201, MIS_TEXT, 0, "~Using help", nullptr},
    SEPARATOR,
    {204, MIS_TEXT, 0, "~Product information", nullptr},
};
const MenuTemplate menuHelp{aHelpItems, 5};

const MenuItemTemplate aOptionsItems[] = {
    {116, MIS_TEXT, 0, "~Show Menu/Toolbar", nullptr},
    {111, MIS_TEXT, 0, "~Show Status Bar", nullptr},
    {112, MIS_TEXT, 0, "~Note Decoding Errors", nullptr},
    {115, MIS_TEXT, 0, "~Maintain Aspect Ratio", nullptr},
    SEPARATOR,
    {113, MIS_TEXT, 0, "~Use DIVE", nullptr},
    {114, MIS_TEXT, 0, "DIVE Details...", nullptr},
    SEPARATOR,
    {200, MIS_SUBMENU, 0, "~Help", &menuHelp},
};
const MenuTemplate menuOptions{aOptionsItems, 9};

// The picture buttons, each with its starting picture, its keys and its
// action in words for the tip the pointer shows.
constexpr MenuItemTemplate PLAY{150, MIS_BITMAP, 0, "#302", nullptr, "Space", "Play"};
constexpr MenuItemTemplate STOP{151, MIS_BITMAP, 0, "#304", nullptr, "Space", "Stop"};
constexpr MenuItemTemplate REWIND{152, MIS_BITMAP, 0, "#306", nullptr, "Home", "Back to start"};
constexpr MenuItemTemplate STEP{153, MIS_BITMAP, 0, "#308", nullptr, "Right, .", "Step one picture"};
constexpr MenuItemTemplate COLOR{155, MIS_BITMAP, 0, "#311", nullptr, "G", "Colour / gray"};
constexpr MenuItemTemplate LOOP{156, MIS_BITMAP, 0, "#314", nullptr, "L", "Loop"};
constexpr MenuItemTemplate CLIPBOARD{157, MIS_BITMAP, 0, "#316", nullptr, "Ctrl+C", "Copy picture to clipboard"};
constexpr MenuItemTemplate SAVEBITMAP{158, MIS_BITMAP, 0, "#318", nullptr, "Ctrl+Shift+S", "Save picture as bitmap"};

const MenuItemTemplate aBarItems[] = {
    PLAY, STOP, REWIND, STEP, SEPARATOR, CLIPBOARD, SAVEBITMAP, SEPARATOR, COLOR, SEPARATOR, LOOP,
    {100, MIS_SUBMENU | MIS_BREAK, 0, "~File", &menuFile},
    {110, MIS_SUBMENU, 0, "~Movie", &menuMovie},
    {110, MIS_SUBMENU, 0, "~Options", &menuOptions},
};

const MenuItemTemplate aPopupItems[] = {
    {110, MIS_SUBMENU, 0, "~Options", &menuOptions},
    {110, MIS_SUBMENU, 0, "~Movie", &menuMovie},
    {100, MIS_SUBMENU, 0, "~File", &menuFile},
    LOOP, SEPARATOR, COLOR, SEPARATOR, CLIPBOARD, SAVEBITMAP, SEPARATOR, STEP, REWIND, STOP, PLAY,
};

}  // namespace

const MenuTemplate menuBarMain{aBarItems, ULONG(sizeof aBarItems / sizeof aBarItems[0])};
const MenuTemplate menuPopup{aPopupItems, ULONG(sizeof aPopupItems / sizeof aPopupItems[0])};
