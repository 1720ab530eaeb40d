// The program's resources: dialogs and help tables, registered by id before
// the windows that use them are made.
#pragma once

#include "platform/pm.h"

// Registers every resource of the program. Start-up calls it once, before
// it creates the main window; calling it again changes nothing.
void RegisterProgramResources();

// The templates themselves, for the registration and for tests.
extern const DialogTemplate dlgDiveCaps;    // 400, the screen's DIVE capabilities
extern const DialogTemplate dlgProductInfo; // 3000, product information
extern const HelpTable helpTableMain;       // 1000
extern const HelpSubtable helpSubtableMain; // 2500
