// On-line help and the product-information dialog.
//
// The help instance shows the panels of the help library KAVIRO.HLP in a
// help window. Its help tables tie the main frame and its menu items to
// panels, so F1 on a menu item shows that item's panel without code of
// ours. Main thread only.
#pragma once

#include "platform/pm.h"

extern HWND hwndHelp;
// 1 once the help instance exists and is associated with the frame; the
// help commands do nothing while it is 0.
extern int fHelpAvailable;

constexpr USHORT ID_HELP_TABLE = 1000;
constexpr USHORT ID_HELP_SUBTABLE = 2500;
constexpr USHORT PANEL_EXTENDED_HELP = 40000;
constexpr ULONG IDD_PRODUCTINFO = 3000;

// Start-up, once the frame exists: creates the help instance and associates
// it with hwndFrame; a missing library is reported once and leaves help
// unavailable.
void HelpInit();
// Shut-down, after the frame is destroyed.
void HelpTerm();
// The three help commands.
void ShowUsingHelp();
void ShowGeneralHelp();
void ShowHelpIndex();
// The product-information dialog, modal.
void ShowProductInfo();
MRESULT ProductInfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
