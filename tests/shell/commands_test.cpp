// The commands as the user reaches them: menu items chosen in the real menu
// bar and popup menu, whose WM_COMMAND goes through the window's message
// queue. The help items and DIVE Details open their windows.
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTabWidget>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/file_dialog.h"
#include "platform/qt/window_system.h"
#include "shell/help.h"
#include "shell/resources/resources.h"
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
    SWP swp{};

    static void Look(void* pContext, HWND hwndDlg, ULONG idDlg) {
        auto* pSeen = static_cast<DialogsSeen*>(pContext);
        pSeen->aidDialogs.push_back(idDlg);
        pSeen->hwndOwner = WinQueryWindow(hwndDlg, QW_OWNER);
        WinQueryWindowPos(hwndDlg, &pSeen->swp);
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

// File dialogs, each cancelled at once.
struct FileDialogsSeen {
    int cShown = 0;
    static ULONG Answer(void* pContext, const FileDialogView&, std::vector<std::string>*) {
        ++static_cast<FileDialogsSeen*>(pContext)->cShown;
        return DID_CANCEL;
    }
    FileDialogsSeen() { SetFileDialogResponder(&FileDialogsSeen::Answer, this); }
    ~FileDialogsSeen() { SetFileDialogResponder(nullptr, nullptr); }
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
    // Its template places it at (54, -11) in dialog units, partly below the
    // screen: it is moved up just onto the screen, with its OK button.
    EXPECT_EQ(seen.swp.x, 54 * DIALOG_UNIT_PELS);
    EXPECT_EQ(seen.swp.y, 0);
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

// ---- Every item in every state: its work, or the alarm tone --------------------------------

// What a user can see of the player's state, but the count of pictures,
// which a playing movie changes by itself.
std::vector<long> Observe(bool fWithPictures = true) {
    std::vector<long> al = {fPlaying,    fAtEnd, fStatusBar, fToolbar,      fKeepAspect, fNoteBadEncodings,
                            fUseDive,    fColor, fLoop,      fColorPending, chFrameRate};
    for (USHORT id = 111; id <= 129; ++id)
        al.push_back(long(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MpFrom2Short(id, TRUE), MIA_CHECKED)));
    SWP swp{};
    WinQueryWindowPos(hwndFrame, &swp);
    al.push_back(swp.cx);
    al.push_back(swp.cy);
    if (!fPlaying && fWithPictures) al.push_back(cPicturesShown);
    return al;
}

// The decoder thread parked with nothing left to show.
bool Quiet() {
    ULONG cReleases = 0;
    DosQueryEventSem(decoderThreadParams.hevGo, &cReleases);
    return iDecoderThreadPhase == PHASE_PARKED && cReleases == 0 && !fFramePending && !fColorPending;
}

// Nothing under way that a choice started: while playing, a colour change
// waits for the next picture; stopped, the thread rests.
bool Settled() { return fPlaying ? !fColorPending : Quiet(); }

enum State { NO_MOVIE, STOPPED, PLAYING, AT_END };

// For each item its answer in each state: W its work, T the alarm tone. A
// choice to make first, so that the work shows (a pace chosen again changes
// nothing), and one that undoes the work. Back to start comes last: at the
// end of the movie it leaves that state.
struct ItemCase {
    USHORT id;
    const char* pszAnswers;  // no movie, stopped, playing, at the end
    USHORT idBefore;
    USHORT idUndo;
};
const ItemCase aItemCases[] = {
    {IDM_OPEN, "WWTW", 0, 0},  // greyed while playing
    {IDM_SAVE, "TWTW", 0, 0},  // greyed while playing and until a movie opens
    {IDM_STATUSBAR, "WWWW", 0, IDM_STATUSBAR},
    {IDM_BADENCODINGS, "WWWW", 0, IDM_BADENCODINGS},
    {IDM_USEDIVE, "WWTW", 0, IDM_USEDIVE},  // greyed while playing
    {IDM_DIVEDETAILS, "WWWW", 0, 0},
    {IDM_ASPECT, "WWWW", 0, IDM_ASPECT},
    {IDM_TOOLBAR, "WWWW", 0, IDM_TOOLBAR},
    {IDM_HALF, "TWWW", 0, IDM_NORMAL},  // the sizes are greyed until a movie opens
    {IDM_NORMAL, "TWWW", IDM_HALF, 0},
    {IDM_DOUBLE, "TWWW", 0, IDM_NORMAL},
    {IDM_MOVIERATE, "WWWW", IDM_SLOW, 0},
    {IDM_UNLIMITED, "WWWW", IDM_SLOW, 0},
    {IDM_FAST, "WWWW", IDM_UNLIMITED, 0},
    {IDM_MEDIUM, "WWWW", IDM_UNLIMITED, 0},
    {IDM_SLOW, "WWWW", IDM_UNLIMITED, 0},
    {IDM_PLAY, "TWTT", 0, IDM_STOP},
    {IDM_STOP, "TTWT", 0, IDM_PLAY},
    {IDM_STEP, "TWTT", 0, 0},
    {IDM_COLOR, "WWWW", 0, IDM_COLOR},
    {IDM_LOOP, "WWWW", 0, IDM_LOOP},
    {IDM_HELPUSING, "WWWW", 0, 0},
    {IDM_HELPGENERAL, "WWWW", 0, 0},
    {IDM_HELPINDEX, "WWWW", 0, 0},
    {IDM_PRODUCTINFO, "WWWW", 0, 0},
    {IDM_CLIPBOARD, "TWTW", 0, 0},   // a movie open and not playing
    {IDM_SAVEBITMAP, "TWTW", 0, 0},  // the same; its file dialog is cancelled
    {IDM_REWIND, "TWTW", 0, 0},      // two or more pictures shown when stopped
};

void CollectCommandIds(const MenuTemplate& menu, std::set<USHORT>* pids) {
    for (ULONG i = 0; i < menu.cItems; ++i) {
        const MenuItemTemplate& item = menu.pItems[i];
        if (item.pSubmenu) CollectCommandIds(*item.pSubmenu, pids);
        else if (!(item.afStyle & MIS_SEPARATOR)) pids->insert(item.id);
    }
}

TEST(ItemCases, CoverEveryCommandOfTheMenus) {
    std::set<USHORT> idsMenus, idsCovered;
    CollectCommandIds(menuBarMain, &idsMenus);
    CollectCommandIds(menuPopup, &idsMenus);
    for (const ItemCase& c : aItemCases) idsCovered.insert(c.id);
    EXPECT_EQ(idsCovered, idsMenus);
}

class EveryItem : public PlayerRun {
  protected:
    // The player in the state, with the movie that plays longest.
    void Reach(State state) {
        const std::string strMovie = FixturePath("ibbp-176x144.m1v");
        switch (state) {
            case NO_MOVIE:
                ASSERT_EQ(Start({}), 0);
                break;
            case STOPPED:
                ASSERT_EQ(Start({"-loop", strMovie}), 0);
                ASSERT_TRUE(DriveUntil([] { return cPicturesShown >= 3; }));
                HandleCommand(IDM_STOP, 0);
                break;
            case PLAYING:
                ASSERT_EQ(Start({"-loop", "-slow", strMovie}), 0);
                break;
            case AT_END:
                ASSERT_EQ(Start({"-noloop", "-unlimited", strMovie}), 0);
                ASSERT_TRUE(DriveUntil([] { return fAtEnd != 0; }));
                break;
        }
        ASSERT_TRUE(DriveUntil([state] { return state == PLAYING || Quiet(); }));  // reached
    }

    // Chooses the item as the user does, from the menu bar or the popup.
    void ChooseAndSettle(HWND hwndMenuWindow, USHORT id) {
        Choose(hwndMenuWindow, id);
        DriveIdle();
        ASSERT_TRUE(DriveUntil(Settled));
    }
};

TEST_F(EveryItem, DoesItsWorkOrSoundsTheToneInEachState) {
    for (State state : {NO_MOVIE, STOPPED, PLAYING, AT_END}) {
        SCOPED_TRACE("state " + std::to_string(int(state)));
        Reach(state);
        const HWND hwndChosenFrom = state == NO_MOVIE || state == PLAYING ? hwndMenu : hwndPopup;
        for (const ItemCase& c : aItemCases) {
            SCOPED_TRACE(c.id);
            const bool fWork = c.pszAnswers[state] == 'W';
            // The popup prepares and undoes: a hidden menu bar offers nothing.
            if (c.idBefore) ChooseAndSettle(hwndPopup, c.idBefore);
            CloseHelpWindow();
            aTones.clear();
            DialogsSeen dialogs;
            FileDialogsSeen fileDialogs;
            int cClipboardChanges = 0;
            const QMetaObject::Connection clipboardWatch = QObject::connect(
                QGuiApplication::clipboard(), &QClipboard::dataChanged, [&] { ++cClipboardChanges; });
            const std::vector<long> before = Observe();
            Choose(hwndChosenFrom, c.id);
            DriveIdle();
            auto workSeen = [&] {
                return Observe() != before || !dialogs.aidDialogs.empty() || fileDialogs.cShown || cClipboardChanges ||
                       ShownHelpWindow();
            };
            if (fWork) {
                // Step and back to start show their picture when the decoder
                // thread has made it.
                EXPECT_TRUE(DriveUntil(workSeen));
                // No alarm tone (a copy to the clipboard has a tone of its own).
                EXPECT_EQ(std::count(aTones.begin(), aTones.end(), std::pair<ULONG, ULONG>{100, 250}), 0);
            } else {
                EXPECT_FALSE(workSeen());
                EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{100, 250}}));
            }
            QObject::disconnect(clipboardWatch);
            if (fWork && c.idUndo) {
                // The work done (a colour change waits for the next picture
                // while playing), then undone; a stopped movie may show one
                // more picture, the one under way when it stopped.
                ASSERT_TRUE(DriveUntil(Settled));
                ChooseAndSettle(hwndPopup, c.idUndo);
                EXPECT_EQ(Observe(false), std::vector<long>(before.begin(), before.begin() + long(Observe(false).size())));
            }
            if (!fWork && workSeen()) {
                const std::vector<long> after = Observe();
                for (size_t i = 0; i < after.size() && i < before.size(); ++i)
                    if (after[i] != before[i]) ADD_FAILURE() << "observed " << i << ": " << before[i] << " -> " << after[i];
            }
            ASSERT_TRUE(DriveUntil(Settled));
        }
        CloseHelpWindow();
        EXPECT_TRUE(boxes.boxes.empty());
        EndRun();
    }
}

}  // namespace
}  // namespace shell_test
