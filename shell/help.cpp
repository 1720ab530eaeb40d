// Help and the product-information dialog: see help.h.
#include "shell/help.h"

#include <cstdio>

#include "shell/client_window.h"
#include "shell/message_boxes.h"

// Null until HelpInit creates an instance and again after HelpTerm. A handle that was created with
// a non-zero ulReturnCode stays here, so HelpTerm still destroys it.
HWND hwndHelp = nullptr;
int fHelpAvailable = 0;

namespace {

// Sends one request to the help instance; a non-zero answer is an error
// code, shown with the text of the request.
void SendHelpRequest(ULONG msg, const char* pszFailureFormat) {
    // Without help, a request returns quietly: no box and no tone.
    if (!fHelpAvailable) return;
    // The help manager answers 0 on success. Any other answer is its error code, which goes into
    // the %ld of the format.
    const MRESULT mrError = WinSendMsg(hwndHelp, msg, 0, 0);
    if (mrError == 0) return;
    char szText[256];
    std::snprintf(szText, sizeof szText, pszFailureFormat, static_cast<long>(mrError));
    HelpErrorBox(szText);
}

}  // namespace

void HelpInit() {
    // Cleared first, so that a failed start leaves every help command inert.
    fHelpAvailable = 0;
    HELPINIT init{};
    init.cb = sizeof(HELPINIT);
    init.ulReturnCode = 0;
    init.phtHelpTable = HelpTableFromId(ID_HELP_TABLE);
    init.pszHelpWindowTitle = "KAVIRO Help";
    init.fShowPanelId = 0;
    init.pszHelpLibraryName = "KAVIRO.HLP";
    hwndHelp = WinCreateHelpInstance(hab, &init);
    // Both a failed creation and a non-zero return code give the same missing-library message.
    if (hwndHelp == nullptr || init.ulReturnCode != 0) {
        HelpErrorBox(
            "Couldn't find KAVIRO.HLP.  You won't be able to use the on-line help until this file is copied to "
            "one of the directories listed in your HELP environment variable.");
        return;
    }
    if (!WinAssociateHelpInstance(hwndHelp, hwndFrame)) {
        HelpErrorBox("Failed to load Help Manager");
        return;
    }
    // Set only once both creation and association have succeeded.
    fHelpAvailable = 1;
}

void HelpTerm() {
    if (hwndHelp != nullptr) WinDestroyHelpInstance(hwndHelp);
    hwndHelp = nullptr;
    fHelpAvailable = 0;
}

void ShowUsingHelp() {
    SendHelpRequest(HM_DISPLAY_HELP, "Failed to display Help panel - Help for Help.  Error code is %ld");
}

void ShowGeneralHelp() {
    SendHelpRequest(HM_EXT_HELP, "Failed to display Help panel - Extended Help.  Error code is %ld");
}

void ShowHelpIndex() {
    SendHelpRequest(HM_HELP_INDEX, "Failed to display Help panel - Help Index.  Error code is %ld");
}

// The dialog template comes from the program's own resources (null module). Its result is not
// used.
void ShowProductInfo() { WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, ProductInfoDlgProc, nullptr, IDD_PRODUCTINFO, nullptr); }

MRESULT ProductInfoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_INITDLG: {
            // Centred on the screen, each half dropping its fraction.
            SWP swp{};
            WinQueryWindowPos(hwnd, &swp);
            // With a 1024-pixel screen and a 301-pixel dialog: 1024 / 2 - 301 / 2 = 512 - 150 =
            // 362.
            const LONG x = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) / 2 - swp.cx / 2;
            const LONG y = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) / 2 - swp.cy / 2;
            // Only SWP_MOVE is given, so the zero width and height are ignored and the size stays.
            WinSetWindowPos(hwnd, HWND_TOP, x, y, 0, 0, SWP_MOVE);
            return 0;
        }
        case WM_COMMAND:
            // Any WM_COMMAND, from whichever button, closes the dialog with result 1.
            WinDismissDlg(hwnd, 1);
            return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
