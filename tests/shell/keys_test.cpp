// Keys, as the window system delivers them to the main window: each runs
// the command of its menu item, through the same WM_COMMAND and the same
// rules; the popup menu and the menu bar open from the keyboard; the menus
// show each item's keys, and the picture buttons their action in words.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/button_row.h"
#include "platform/qt/window_system.h"
#include "shell/help.h"
#include "shell/keys.h"
#include "shell/resources/resources.h"
#include "tests/shell/player_run.h"

namespace shell_test {
namespace {

// Presses a key in a window as the user would.
void Press(HWND hwnd, int iKey, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& strText = QString(),
           bool fHeld = false) {
    QKeyEvent e(QEvent::KeyPress, iKey, mods, strText, fHeld);
    QApplication::sendEvent(AsWindow(hwnd)->widget.data(), &e);
}

// The client's WM_COMMAND and WM_CLOSE, noted and kept from the player.
struct Noted {
    USHORT id;
    USHORT usSource;
    bool operator==(const Noted&) const = default;
};
std::vector<Noted> aNoted;
PFNWP pfnClientProc = nullptr;
MRESULT NotingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND) {
        aNoted.push_back({Short1FromMp(mp1), Short1FromMp(mp2)});
        return 0;
    }
    return pfnClientProc(hwnd, msg, mp1, mp2);
}

using Keys = PlayerRun;

TEST_F(Keys, EachKeyRunsTheCommandOfItsItem) {
    ASSERT_EQ(Start({"-nodive", "-slow", FixturePath("ibbp-176x144.m1v")}), 0);
    ASSERT_TRUE(fPlaying);
    const Qt::KeyboardModifiers CTRL = Qt::ControlModifier, SHIFT = Qt::ShiftModifier;
    const struct {
        int iKey;
        Qt::KeyboardModifiers mods;
        const char* pszText;
        int fPlayingNow;
        USHORT idWanted;  // 0: no command
        bool fHeld = false;
    } cases[] = {
        {Qt::Key_Space, {}, " ", 0, IDM_PLAY},
        {Qt::Key_Space, {}, " ", 1, IDM_STOP},
        {Qt::Key_Right, {}, "", 0, IDM_STEP},
        {Qt::Key_Period, {}, ".", 0, IDM_STEP},
        {Qt::Key_Home, {}, "", 0, IDM_REWIND},
        {Qt::Key_O, CTRL, "\x0f", 0, IDM_OPEN},
        {Qt::Key_S, CTRL, "\x13", 0, IDM_SAVE},
        {Qt::Key_C, CTRL, "\x03", 0, IDM_CLIPBOARD},
        {Qt::Key_S, CTRL | SHIFT, "\x13", 0, IDM_SAVEBITMAP},
        {Qt::Key_1, CTRL, "1", 0, IDM_HALF},
        {Qt::Key_2, CTRL, "2", 0, IDM_NORMAL},
        {Qt::Key_3, CTRL, "3", 0, IDM_DOUBLE},
        {Qt::Key_L, {}, "l", 0, IDM_LOOP},
        {Qt::Key_L, SHIFT, "L", 1, IDM_LOOP},
        {Qt::Key_G, {}, "g", 1, IDM_COLOR},
        // Not ours: other letters, other modifiers with our keys.
        {Qt::Key_X, {}, "x", 0, 0},
        {Qt::Key_L, CTRL, "\x0c", 0, 0},
        {Qt::Key_Right, SHIFT, "", 0, 0},
        {Qt::Key_Greater, SHIFT, ">", 0, 0},
        {Qt::Key_1, {}, "1", 0, 0},
        {Qt::Key_O, Qt::AltModifier, "o", 0, 0},
        // Held down, a key repeats only the step.
        {Qt::Key_Right, {}, "", 0, IDM_STEP, true},
        {Qt::Key_Space, {}, " ", 0, 0, true},
        {Qt::Key_G, {}, "g", 0, 0, true},
    };
    pfnClientProc = WinSubclassWindow(hwndClient, NotingProc);
    ASSERT_NE(pfnClientProc, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iKey) + " " + std::to_string(int(c.mods)));
        fPlaying = c.fPlayingNow;
        aNoted.clear();
        // Pressed in the picture or, with nothing focused, in the frame.
        for (HWND hwnd : {hwndClient, hwndFrame}) Press(hwnd, c.iKey, c.mods, c.pszText, c.fHeld);
        DriveIdle();
        const std::vector<Noted> wanted =
            c.idWanted ? std::vector<Noted>(2, {c.idWanted, CMDSRC_ACCELERATOR}) : std::vector<Noted>{};
        EXPECT_EQ(aNoted, wanted);
    }
    WinSubclassWindow(hwndClient, pfnClientProc);
    fPlaying = 1;
    EXPECT_TRUE(aTones.empty());
}

TEST_F(Keys, AKeyFollowsTheRulesOfItsItem) {
    // No movie: the sizes are greyed, Play and Step are not possible.
    ASSERT_EQ(Start({}), 0);
    for (int iKey : {Qt::Key_1, Qt::Key_2, Qt::Key_3}) Press(hwndClient, iKey, Qt::ControlModifier, "");
    for (int iKey : {Qt::Key_Space, Qt::Key_Right, Qt::Key_Home}) Press(hwndClient, iKey);
    DriveIdle();
    EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>(6, {100, 250})));
    EndRun();

    // Playing: Open is greyed; Space stops and then plays again.
    ASSERT_EQ(Start({"-nodive", "-slow", "-loop", FixturePath("ibbp-176x144.m1v")}), 0);
    ASSERT_TRUE(fPlaying);
    aTones.clear();
    Press(hwndFrame, Qt::Key_O, Qt::ControlModifier, "\x0f");
    DriveIdle();
    EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{100, 250}}));
    Press(hwndClient, Qt::Key_Space, {}, " ");
    DriveIdle();
    EXPECT_FALSE(fPlaying);
    Press(hwndClient, Qt::Key_Space, {}, " ");
    DriveIdle();
    EXPECT_TRUE(fPlaying);
    // L twice: loop off and on again, as the button does.
    const int fLoopBefore = fLoop;
    Press(hwndClient, Qt::Key_L, {}, "l");
    DriveIdle();
    EXPECT_NE(fLoop, fLoopBefore);
    Press(hwndClient, Qt::Key_L, {}, "l");
    DriveIdle();
    EXPECT_EQ(fLoop, fLoopBefore);
    EXPECT_EQ(aTones.size(), 1u);
    // Ctrl+Q closes the window as its close box does.
    Press(hwndClient, Qt::Key_Q, Qt::ControlModifier, "\x11");
    RunMessageLoop();  // returns once the close has reached the loop
    fShutDown = true;
    EXPECT_EQ(ShutDown(), 0);
}

TEST_F(Keys, ShiftF10AndTheMenuKeyOpenThePopupMenuAtThePicturesCentre) {
    ASSERT_EQ(Start({"-nodive", FixturePath("ibbp-176x144.m1v")}), 0);
    for (const auto& [iKey, mods] : {std::pair{int(Qt::Key_F10), Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                     std::pair{int(Qt::Key_Menu), Qt::KeyboardModifiers()}}) {
        SCOPED_TRACE(iKey);
        QWidget* pShown = nullptr;
        QPoint ptShown;
        QTimer::singleShot(0, [&] {
            pShown = QApplication::activePopupWidget();
            if (pShown == nullptr) return;
            ptShown = pShown->pos();
            pShown->close();
        });
        Press(hwndClient, iKey, mods);
        ASSERT_NE(pShown, nullptr);
        EXPECT_EQ(pShown, AsWindow(hwndPopup)->widget.data());
        QWidget* pClient = AsWindow(hwndClient)->widget;
        const QPoint ptCentre = pClient->mapToGlobal(QPoint(pClient->width() / 2, pClient->height() / 2));
        // The menu opens at the centre (one pel of rounding between the two
        // coordinate systems), unless the screen's edge pushes it.
        EXPECT_LE((ptShown - ptCentre).manhattanLength(), 2);
    }
}

TEST_F(Keys, F10OpensTheFirstMenuOfTheMenuBar) {
    ASSERT_EQ(Start({}), 0);
    QMenu* pOpened = nullptr;
    QTimer::singleShot(0, [&] {
        pOpened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (pOpened) pOpened->close();
    });
    Press(hwndFrame, Qt::Key_F10);
    DriveUntil([&] { return pOpened != nullptr; });
    ASSERT_NE(pOpened, nullptr);
    EXPECT_EQ(pOpened->title(), "&File");
    EndRun();
    // With the menu bar hidden F10 opens nothing.
    ASSERT_EQ(Start({"-notoolbar"}), 0);
    Press(hwndFrame, Qt::Key_F10);
    DriveIdle();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(Keys, F1ShowsTheHelpOfTheHighlightedItemElseTheGeneralHelp) {
    ASSERT_EQ(Start({}), 0);
    ASSERT_TRUE(fHelpAvailable);
    auto panelShown = [] { return ULONG(WinSendMsg(hwndHelp, HM_QUERY_DISPLAYED, 0, 0)); };
    Press(hwndClient, Qt::Key_F1);
    EXPECT_EQ(panelShown(), 40000u);
    // In the menus: each item's own panel.
    const struct {
        USHORT id;
        ULONG idPanel;
    } cases[] = {{IDM_OPEN, 40021}, {IDM_HALF, 30004}, {IDM_DIVEDETAILS, 30015}, {IDM_PRODUCTINFO, 40044}, {IDM_MOVIERATE, 30012}};
    for (const auto& c : cases) {
        QAction* pItem = nullptr;
        QMenu* pMenu = nullptr;
        for (QMenu* p : AsWindow(hwndMenu)->widget->findChildren<QMenu*>())
            for (QAction* pAction : p->actions())
                if (!pAction->menu() && pAction->data().toUInt() == c.id) pItem = pAction, pMenu = p;
        ASSERT_NE(pItem, nullptr) << c.id;
        pMenu->setActiveAction(pItem);
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(pMenu, &f1);
        EXPECT_EQ(panelShown(), c.idPanel) << c.id;
    }
    EXPECT_TRUE(aTones.empty());
}

// The keys a menu template shows beside each item, and its picture tips.
void CollectItems(const MenuTemplate& menu, std::vector<const MenuItemTemplate*>* papItems) {
    for (ULONG i = 0; i < menu.cItems; ++i) {
        if (menu.pItems[i].pSubmenu) CollectItems(*menu.pItems[i].pSubmenu, papItems);
        papItems->push_back(&menu.pItems[i]);
    }
}

TEST(KeyNames, TheMenusShowBesideEachItemTheKeysThatRunIt) {
    for (const MenuTemplate* pMenu : {&menuBarMain, &menuPopup}) {
        std::vector<const MenuItemTemplate*> apItems;
        CollectItems(*pMenu, &apItems);
        for (const MenuItemTemplate* pItem : apItems) {
            if (pItem->afStyle & (MIS_SEPARATOR | MIS_SUBMENU)) continue;
            // F1 is the help's own key: it shows the main window's general
            // help, as the item does.
            std::string strKeys = pItem->id == IDM_HELPGENERAL ? "F1" : "";
            for (ULONG i = 0; i < cKeyCommands; ++i)
                if (aKeyCommands[i].idCommand == pItem->id)
                    strKeys += (strKeys.empty() ? "" : ", ") + std::string(aKeyCommands[i].pszName);
            EXPECT_EQ(pItem->pszKeys ? pItem->pszKeys : "", strKeys) << pItem->id;
        }
    }
}

TEST_F(Keys, ThePictureButtonsSayTheirActionInWordsWithTheirKeys) {
    ASSERT_EQ(Start({}), 0);
    const std::map<uint, QString> wanted = {
        {150, "Play (Space)"},
        {151, "Stop (Space)"},
        {152, "Back to start (Home)"},
        {153, "Step one picture (Right, .)"},
        {155, "Colour / gray (G)"},
        {156, "Loop (L)"},
        {157, "Copy picture to clipboard (Ctrl+C)"},
        {158, "Save picture as bitmap (Ctrl+Shift+S)"},
    };
    auto* pToolBar = dynamic_cast<ButtonRow*>(AsWindow(hwndMenu)->aBarRows[0]);
    ASSERT_NE(pToolBar, nullptr);
    std::map<uint, QString> seen;
    for (QAction* pAction : pToolBar->actions())
        if (!pAction->isSeparator()) seen[pAction->data().toUInt()] = pAction->toolTip();
    EXPECT_EQ(seen, wanted);
    // In the popup menu the pictures come with their words beside them.
    QMenu* pPopup = AsWindow(hwndPopup)->pMenu;
    EXPECT_TRUE(pPopup->toolTipsVisible());
    for (QAction* pAction : pPopup->actions()) {
        const uint id = pAction->data().toUInt();
        if (pAction->isSeparator() || pAction->menu()) continue;
        EXPECT_EQ(pAction->toolTip(), wanted.at(id));
        EXPECT_TRUE(wanted.at(id).startsWith(pAction->text().section('\t', 0, 0))) << id;
        EXPECT_FALSE(pAction->text().section('\t', 0, 0).isEmpty()) << id;
    }
    // Text items keep their own text; the keys stand in the column beside it.
    char ach[64] = {};
    WinSendMsg(hwndMenu, MM_QUERYITEMTEXT, MpFrom2Short(IDM_OPEN, sizeof ach), MpFromPointer(ach));
    EXPECT_STREQ(ach, "~Open...");
    QMenuBar* pBar = AsWindow(hwndMenu)->pMenuBar;
    QMenu* pFile = pBar->actions()[0]->menu();
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(pFile->actions()[0]->text(), "&Open...\tCtrl+O");
}

}  // namespace
}  // namespace shell_test
