// Menu changes: see menus.h.
#include "shell/menus.h"

#include "shell/client_window.h"

HBITMAP ahbmButtons[BUTTON_PICTURES];

namespace {

// The popup menu uses the same item ids as the menu bar, so one message serves both.
void SendToBothMenus(ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (hwndMenu != nullptr) WinSendMsg(hwndMenu, msg, mp1, mp2);
    if (hwndPopup != nullptr) WinSendMsg(hwndPopup, msg, mp1, mp2);
}

// One toolbar button: its id, the indices into ahbmButtons of the pictures
// for fLit 1 and 0, and the state it shows (-1: the starting picture).
struct ToolbarButton {
    USHORT id;
    int iLitPicture;
    int iUnlitPicture;
    // -1 never equals the wanted 0 or 1, so the first SetToolbarButton after a load always sends
    // its picture.
    int iShown;
};
// Picture resources 301..308 are indices 0..7, 311..318 indices 8..15.
constexpr int PictureIndex(int idResource) { return idResource <= 308 ? idResource - 301 : idResource - 303; }

ToolbarButton aButtons[] = {
    {IDM_PLAY, PictureIndex(301), PictureIndex(302), -1},
    {IDM_STOP, PictureIndex(303), PictureIndex(304), -1},
    {IDM_REWIND, PictureIndex(305), PictureIndex(306), -1},
    {IDM_STEP, PictureIndex(307), PictureIndex(308), -1},
    {IDM_CLIPBOARD, PictureIndex(315), PictureIndex(316), -1},
    {IDM_SAVEBITMAP, PictureIndex(317), PictureIndex(318), -1},
    {IDM_COLOR, PictureIndex(311), PictureIndex(312), -1},  // coloured, gray film strip
    {IDM_LOOP, PictureIndex(314), PictureIndex(313), -1},   // straight arrow while fLoop is 0
};

}  // namespace

void SetMenuCheck(USHORT id, int fChecked) {
    // TRUE in the second short makes the menu search its submenus. MIA_CHECKED as the mask limits
    // the change to that one attribute.
    SendToBothMenus(MM_SETITEMATTR, MpFrom2Short(id, TRUE),
                    MpFrom2Short(MIA_CHECKED, fChecked ? MIA_CHECKED : 0));
}

void SetMenuEnabled(USHORT id, int fEnabled) {
    // The disabled bit is set when fEnabled is 0 and cleared otherwise.
    SendToBothMenus(MM_SETITEMATTR, MpFrom2Short(id, TRUE),
                    MpFrom2Short(MIA_DISABLED, fEnabled ? 0 : MIA_DISABLED));
}

void SetMenuText(USHORT id, const char* pszText) { SendToBothMenus(MM_SETITEMTEXT, id, MpFromPointer(pszText)); }

void LoadButtonPictures(HPS hps) {
    static const ULONG aidLoadOrder[BUTTON_PICTURES] = {301, 302, 303, 304, 305, 306, 307, 308,
                                                        315, 316, 317, 318, 311, 312, 313, 314};
    for (ULONG idPicture : aidLoadOrder) {
        // PictureIndex places each picture by its resource id, so the loading order does not
        // change the indices.
        HBITMAP& hbm = ahbmButtons[PictureIndex(int(idPicture))];
        // A repeated load releases the earlier bitmap before replacing it.
        if (hbm != nullptr) GpiDeleteBitmap(hbm);
        hbm = GpiLoadBitmap(hps, nullptr, idPicture, 0, 0);
    }
    // The reset makes the next SetToolbarButton of each button send the newly loaded handle.
    for (ToolbarButton& button : aButtons) button.iShown = -1;
}

void SetToolbarButton(USHORT id, int fLit) {
    for (ToolbarButton& button : aButtons) {
        if (button.id != id) continue;
        const int iWanted = fLit ? 1 : 0;
        if (button.iShown == iWanted) return;
        // The state is recorded before the null check. With a null picture, nothing is sent, but a
        // repeat of the same state still returns early until the next load.
        button.iShown = iWanted;
        const HBITMAP hbm = ahbmButtons[fLit ? button.iLitPicture : button.iUnlitPicture];
        if (hbm == nullptr) return;
        // Position 0, bitmap style, no attributes, the button's id, no submenu, and the bitmap
        // handle as the item.
        const MENUITEM item{0, MIS_BITMAP, 0, id, nullptr, hbm};
        // TRUE in the second short searches submenus for the id.
        SendToBothMenus(MM_SETITEM, MpFrom2Short(0, TRUE), MpFromPointer(&item));
        return;
    }
}
