// The client window of the display and help tests: the player's client
// window procedure, except that its creation makes only what showing
// pictures needs — the presentation space, the semaphores and the display
// lock — and neither starts the process-wide decoder thread (these tests
// decode on their own) nor loads the popup menu.
#pragma once

#include "shell/client_window.h"

inline MRESULT TestClientWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) {
        CreateClientPresentationSpace(hwnd);
        CreatePlayerSemaphores(hwnd);
        return 0;
    }
    return ClientWindowProc(hwnd, msg, mp1, mp2);
}

inline const char* RegisterTestClientClass() {
    static const char* const pszClass = "KAVIROTestClient";
    WinRegisterClass(hab, pszClass, TestClientWindowProc, CS_MOVENOTIFY | CS_SIZEREDRAW | CS_SYNCPAINT, 0);
    return pszClass;
}
