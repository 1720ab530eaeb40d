// The commands as the user reaches them: menu items chosen in the real menu
// bar and popup menu, whose WM_COMMAND goes through the window's message
// queue. The help items and DIVE Details open their windows.
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <string>
#include <vector>

#include "platform/qt/window_system.h"
#include "shell/help.h"
#include "tests/shell/player_run.h"

namespace shell_test {
namespace {

QAction* FindItem(const QList<QAction*>& aActions, USHORT id) {
    for (QAction* pAction : aActions) {
        if (pAction->data().isValid() && pAction->data().toUInt() == id && !pAction->menu()) return pAction;
        if (pAction->menu())
            if (QAction* p = FindItem(pAction->menu()->actions(), id)) return p;
    }
    return nullptr;
}

// Chooses item id of a menu window (the bar or the popup) as a click would.
void Choose(HWND hwndMenuWindow, USHORT id) {
    Window* pMenu = AsWindow(hwndMenuWindow);
    ASSERT_NE(pMenu, nullptr);
    QList<QAction*> aActions;
    for (QWidget* pRow : pMenu->aBarRows) aActions += pRow->actions();
    if (pMenu->pMenu) aActions += pMenu->pMenu->actions();
    QAction* pItem = FindItem(aActions, id);
    ASSERT_NE(pItem, nullptr) << id;
    pItem->trigger();
}

// The help window, when it is shown.
QWidget* ShownHelpWindow() {
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->isVisible() && pWidget->windowTitle().startsWith("KAVIRO Help")) return pWidget;
    return nullptr;
}

void CloseHelpWindow() {
    if (QWidget* pWindow = ShownHelpWindow()) pWindow->hide();
}

// Dialogs seen while they were open, with the texts of their fields 401 to
// 410; each is closed at once with OK.
struct DialogsSeen {
    std::vector<ULONG> aidDialogs;
    std::vector<std::string> astrFields;
    HWND hwndOwner = nullptr;

    static void Look(void* pContext, HWND hwndDlg, ULONG idDlg) {
        auto* pSeen = static_cast<DialogsSeen*>(pContext);
        pSeen->aidDialogs.push_back(idDlg);
        pSeen->hwndOwner = WinQueryWindow(hwndDlg, QW_OWNER);
        pSeen->astrFields.clear();
        for (ULONG id = 401; id <= 410; ++id) {
            char ach[32] = {};
            WinQueryDlgItemText(hwndDlg, id, sizeof ach, ach);
            pSeen->astrFields.push_back(ach);
        }
        WinSendMsg(hwndDlg, WM_COMMAND, MpFrom2Short(DID_OK, 0), MpFrom2Short(CMDSRC_PUSHBUTTON, 0));
    }
    DialogsSeen() { SetDialogObserver(&DialogsSeen::Look, this); }
    ~DialogsSeen() { SetDialogObserver(nullptr, nullptr); }
};

using Commands = PlayerRun;

TEST_F(Commands, DiveDetailsShowsTheScreensFiguresOfStartUp) {
    ASSERT_EQ(Start({}), 0);
    ASSERT_TRUE(fDiveAvailable);
    DialogsSeen seen;
    Choose(hwndMenu, IDM_DIVEDETAILS);
    DriveIdle();
    ASSERT_EQ(seen.aidDialogs, std::vector<ULONG>{IDD_DIVECAPS});
    EXPECT_EQ(seen.hwndOwner, hwndClient);
    const std::vector<std::string> expected = {
        DiveCaps.fScreenDirect ? "YES" : "NO",
        DiveCaps.fBankSwitched ? "YES" : "NO",
        std::to_string(DiveCaps.ulDepth),
        std::to_string(DiveCaps.ulHorizontalResolution),
        std::to_string(DiveCaps.ulVerticalResolution),
        std::to_string(DiveCaps.ulScanLineBytes),
        ColorEncodingText(DiveCaps.fccColorEncoding),
        std::to_string(DiveCaps.ulApertureSize),
        std::to_string(DiveCaps.ulInputFormats),
        std::to_string(DiveCaps.ulOutputFormats),
    };
    EXPECT_EQ(seen.astrFields, expected);
    // The figures are the screen's own, not zeros of a query that never ran.
    EXPECT_EQ(LONG(DiveCaps.ulHorizontalResolution), WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
    EXPECT_EQ(LONG(DiveCaps.ulVerticalResolution), WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN));
    EXPECT_TRUE(aTones.empty());
}

TEST_F(Commands, WithoutDiveItsDetailsAnswerWithTheTone) {
    SetModuleDirectory(EmptyDirectory().c_str());
    ASSERT_EQ(Start({}), 0);
    ASSERT_FALSE(fDiveAvailable);
    DialogsSeen seen;
    Choose(hwndPopup, IDM_DIVEDETAILS);
    DriveIdle();
    EXPECT_TRUE(seen.aidDialogs.empty());
    EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{100, 250}}));
}

TEST_F(Commands, TheHelpItemsOpenTheHelpWindowAndProductInformation) {
    ASSERT_EQ(Start({}), 0);
    ASSERT_TRUE(fHelpAvailable);
    auto panelShown = [] { return ULONG(WinSendMsg(hwndHelp, HM_QUERY_DISPLAYED, 0, 0)); };
    const struct {
        USHORT id;
        ULONG idPanel;  // 0: the index
    } cases[] = {{IDM_HELPGENERAL, PANEL_EXTENDED_HELP}, {IDM_HELPUSING, 40043}, {IDM_HELPINDEX, 0}};
    for (HWND hwndMenuWindow : {hwndMenu, hwndPopup}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            CloseHelpWindow();
            Choose(hwndMenuWindow, c.id);
            DriveIdle();
            QWidget* pHelpWindow = ShownHelpWindow();
            ASSERT_NE(pHelpWindow, nullptr);
            auto* pTabs = pHelpWindow->findChild<QTabWidget*>();
            ASSERT_NE(pTabs, nullptr);
            if (c.idPanel) {
                EXPECT_EQ(panelShown(), c.idPanel);
            } else {
                EXPECT_EQ(pTabs->tabText(pTabs->currentIndex()), "Index");
            }
        }
        CloseHelpWindow();
        DialogsSeen seen;
        Choose(hwndMenuWindow, IDM_PRODUCTINFO);
        DriveIdle();
        EXPECT_EQ(seen.aidDialogs, std::vector<ULONG>{IDD_PRODUCTINFO});
    }
    EXPECT_TRUE(aTones.empty());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Commands, WithoutTheHelpLibraryTheHelpItemsDoNothingAndShowNothing) {
    SetHelpLibraryDirectory(EmptyDirectory().c_str());
    ASSERT_EQ(Start({}), 0);
    SetHelpLibraryDirectory(nullptr);
    ASSERT_FALSE(fHelpAvailable);
    ASSERT_EQ(boxes.boxes.size(), 1u);  // the missing library, once at start-up
    for (USHORT id : {IDM_HELPINDEX, IDM_HELPGENERAL, IDM_HELPUSING}) Choose(hwndMenu, id);
    DriveIdle();
    EXPECT_EQ(ShownHelpWindow(), nullptr);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(aTones.empty());
}

}  // namespace
}  // namespace shell_test
