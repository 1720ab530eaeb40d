// Binding the program to a DIVE module chosen by a test: the real module
// beside the test program, the test module (complete or lacking an entry
// point) or none at all, with the menus that carry the DIVE items.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "display/dive_binding.h"
#include "output/color_tables.h"
#include "shell/client_window.h"
#include "tests/gui/fake_dive.h"

// The directory of the test program, where the real module is built.
inline std::string ProgramDirectory() {
    char ach[4096];
    const ssize_t cch = readlink("/proc/self/exe", ach, sizeof ach - 1);
    if (cch <= 0) return ".";
    std::string str(ach, size_t(cch));
    return str.substr(0, str.rfind('/'));
}

// Forgets any binding, so the next BindDive starts afresh. The modules stay
// loaded, as the program never frees its module either (their threads may
// still run); their handles are kept here.
inline void ForgetDiveBinding() {
    static auto* pahmodLoaded = new std::vector<HMODULE>;  // outlives the exit checks
    if (hmodDive != nullptr) pahmodLoaded->push_back(hmodDive);
    hmodDive = nullptr;
    pfnDiveQueryCaps = nullptr;
    pfnDiveOpen = nullptr;
    pfnDiveClose = nullptr;
    pfnDiveSetupBlitter = nullptr;
    pfnDiveBlitImage = nullptr;
    pfnDiveSetDestinationPalette = nullptr;
    pfnDiveAllocImageBuffer = nullptr;
    pfnDiveFreeImageBuffer = nullptr;
    pfnDiveBeginImageBufferAccess = nullptr;
    pfnDiveEndImageBufferAccess = nullptr;
    fDiveAvailable = 0;
    hDive = 0;
    DiveCaps = DIVE_CAPS{};
    bScreenDepth = 0;
}

// A menu with the two DIVE items, loaded as the menu bar and as the popup.
inline const MenuTemplate* DiveItemsMenu() {
    static const MenuItemTemplate aItems[] = {
        {IDM_USEDIVE, MIS_TEXT, 0, "~Use DIVE", nullptr},
        {IDM_DIVEDETAILS, MIS_TEXT, 0, "DIVE Details...", nullptr},
    };
    static const MenuTemplate menu{aItems, 2};
    return &menu;
}
constexpr ULONG ID_TEST_DIVE_MENU = 9113;

inline void LoadDiveMenus() {
    RegisterMenuResource(ID_TEST_DIVE_MENU, DiveItemsMenu());
    hwndMenu = WinLoadMenu(HWND_DESKTOP, nullptr, ID_TEST_DIVE_MENU);
    hwndPopup = WinLoadMenu(HWND_DESKTOP, nullptr, ID_TEST_DIVE_MENU);
}

inline void DestroyDiveMenus() {
    if (hwndMenu) WinDestroyWindow(hwndMenu);
    if (hwndPopup) WinDestroyWindow(hwndPopup);
    hwndMenu = hwndPopup = nullptr;
}

inline bool ItemDisabled(HWND hwndMenuWindow, USHORT id) {
    return (WinSendMsg(hwndMenuWindow, MM_QUERYITEMATTR, MpFrom2Short(id, TRUE), MIA_DISABLED) & MIA_DISABLED) != 0;
}

inline std::string ItemText(HWND hwndMenuWindow, USHORT id) {
    char ach[64] = {};
    WinSendMsg(hwndMenuWindow, MM_QUERYITEMTEXT, MpFrom2Short(id, sizeof ach), MpFromPointer(ach));
    return ach;
}

// Binds the program to the module in a directory and answers BindDive's
// result; the module directory goes back to the program's afterwards.
inline int BindDiveFrom(const std::string& strDirectory) {
    ForgetDiveBinding();
    SetModuleDirectory(strDirectory.c_str());
    const int iResult = BindDive();
    SetModuleDirectory(ProgramDirectory().c_str());
    return iResult;
}

// The controls of the test module once it is bound.
inline FakeDiveState* FakeDive() {
    PFN pfn = nullptr;
    if (hmodDive == nullptr || DosQueryProcAddr(hmodDive, "FakeDiveControl", &pfn) != NO_ERROR) return nullptr;
    return reinterpret_cast<PFN_FakeDiveControl>(pfn)();
}

// An empty directory: a system without the module.
inline std::string EmptyDirectory() {
    static std::string str;
    if (str.empty()) {
        char achTemplate[] = "/tmp/kaviro-no-dive-XXXXXX";
        const char* psz = mkdtemp(achTemplate);
        str = psz ? psz : "/nonexistent-kaviro-dir";
    }
    return str;
}
