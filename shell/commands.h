// The commands of the menu bar, its toolbar row and the popup menu.
//
// Each command checks its own conditions: a greyed button is only a
// picture, and a command that is not possible now sounds the alarm tone
// and does nothing else. Main thread.
#pragma once

#include "platform/pm.h"

// The WM_COMMAND work: id is the low 16 bits of mp1. Start-up and the drag
// handling call it too.
void HandleCommand(USHORT id, MPARAM mp2);

// DosBeep 100 Hz for 250 ms.
void AlarmTone();
