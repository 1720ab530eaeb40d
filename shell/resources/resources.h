// The program's resources: menus, button pictures, the frame icon, dialogs
// and help tables, registered by id before the windows that use them are
// made.
#pragma once

#include "platform/pm.h"

// The id of the frame's own resources: menu 10 (the menu bar) and icon 10.
constexpr ULONG ID_FRAME_RESOURCES = 10;
constexpr ULONG ID_POPUP_MENU = 20;

// Registers every resource of the program. Start-up calls it once, before
// it creates the main window; calling it again changes nothing.
void RegisterProgramResources();
// The sixteen button pictures (301 to 308, 311 to 318) and the frame icon.
void RegisterPictureResources();

// The templates themselves, for the registration and for tests.
extern const MenuTemplate menuBarMain;      // 10, the menu bar with its toolbar row
extern const MenuTemplate menuPopup;        // 20, the popup menu
extern const DialogTemplate dlgDiveCaps;    // 400, the screen's DIVE capabilities
extern const DialogTemplate dlgProductInfo; // 3000, product information
extern const HelpTable helpTableMain;       // 1000
extern const HelpSubtable helpSubtableMain; // 2500
