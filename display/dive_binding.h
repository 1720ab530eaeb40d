// The run-time binding to DIVE, the direct video blitter.
//
// The program does not link to DIVE: start-up loads the module by name and
// looks up the ten entry points it uses, so that it still runs, on the
// memory-bitmap path, where the module is missing or the screen is not
// supported. One DIVE instance is opened for the life of the program. This
// file also holds the dialog that shows the screen's capabilities.
#pragma once

#include <cstdint>

#include "platform/dive.h"
#include "platform/pm.h"

extern HMODULE hmodDive;
extern PFN_DiveQueryCaps pfnDiveQueryCaps;
extern PFN_DiveOpen pfnDiveOpen;
extern PFN_DiveClose pfnDiveClose;
extern PFN_DiveSetupBlitter pfnDiveSetupBlitter;
extern PFN_DiveBlitImage pfnDiveBlitImage;
extern PFN_DiveSetDestinationPalette pfnDiveSetDestinationPalette;
extern PFN_DiveAllocImageBuffer pfnDiveAllocImageBuffer;
extern PFN_DiveFreeImageBuffer pfnDiveFreeImageBuffer;
extern PFN_DiveBeginImageBufferAccess pfnDiveBeginImageBufferAccess;
extern PFN_DiveEndImageBufferAccess pfnDiveEndImageBufferAccess;

// DIVE can be used: every entry point was found and the instance is open.
extern int fDiveAvailable;
// The DIVE instance; 0 when none is open.
extern HDIVE hDive;
// The screen's capabilities as queried at start-up, and their format buffer.
constexpr uint32_t DIVE_FORMAT_BUFFER_BYTES = 120;
extern DIVE_CAPS DiveCaps;
extern uint8_t abDiveFormats[DIVE_FORMAT_BUFFER_BYTES];
extern uint8_t bScreenDepth;

// Menu items of the DIVE choice and its details dialog.
constexpr USHORT IDM_USEDIVE = 113;
constexpr USHORT IDM_DIVEDETAILS = 114;
// The capabilities dialog and its ten fields.
constexpr ULONG IDD_DIVECAPS = 400;
constexpr ULONG IDC_DIVECAPS_FIRST = 401;
constexpr ULONG IDC_DIVECAPS_LAST = 410;
constexpr ULONG IDC_DIVECAPS_OK = 23;

// Start-up, before the main window: loads the module and its entry points.
// 0 when DIVE is bound or the module is missing (the program runs without
// DIVE); -1 when an entry point is missing, after its message: start-up
// then ends with that status.
int BindDive();
// Start-up, once the menus exist: queries the screen and opens the
// instance. Without DIVE, or on a screen DIVE cannot serve, clears
// fDiveAvailable and fUseDive and disables items 113 and 114, silently.
void OpenDiveInstance();
// Program end: closes the instance when one is open.
void CloseDiveInstance();

// The text of item 113 for a screen depth; null keeps the menu's own text.
const char* DiveMenuText(uint32_t ulDepth);
// "256", "64K", "32K", "16M" or "???" for a screen colour encoding.
const char* ColorEncodingText(uint32_t fccColorEncoding);
// The dialog procedure of dialog 400.
MRESULT DiveCapsDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
