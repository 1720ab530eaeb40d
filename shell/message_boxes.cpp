// Message boxes: see message_boxes.h.
#include "shell/message_boxes.h"

#include <cstdio>

#include "shell/client_window.h"

void ErrorBox(const char* pszText, int fWithCode) {
    // The formatted text is cut to the 255 characters of its buffer.
    char szText[256];
    const char* pszShown = pszText;
    // WinGetLastError reports the thread's latest PM error at the moment the box is built.
    if (fWithCode) {
        std::snprintf(szText, sizeof szText, "%s \n(code = 0x%lX)", pszText,
                      static_cast<unsigned long>(WinGetLastError(hab)));
        pszShown = szText;
    }
    // Desktop-owned with window id 0, unlike the help box.
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, pszShown, "KAVIRO Error", 0, MB_OK | MB_ERROR);
}

void DiveErrorBox(const char* pszText, uint32_t ulResult) {
    char szText[260];
    // The text and its suffix are cut to the 259 characters of the buffer, and standard output
    // gets the same cut line.
    std::snprintf(szText, sizeof szText, "%s (code = 0x%lX)\n", pszText, static_cast<unsigned long>(ulResult));
    // No newline is added here: the formatted text already ends with one.
    std::fputs(szText, stdout);
    std::fflush(stdout);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, szText, "KAVIRO DIVE Error", 0, MB_OK | MB_ERROR);
}

void HelpErrorBox(const char* pszText) {
    // Owned by the frame, so it stays above the main window while it waits.
    WinMessageBox(HWND_DESKTOP, hwndFrame, pszText, nullptr, ID_HELP_MESSAGE_BOX, MB_OK | MB_ERROR);
}
