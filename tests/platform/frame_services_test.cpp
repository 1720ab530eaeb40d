// The window layer's services for a main window: pictures from bitmap
// resources, a menu bar whose first row is a row of picture buttons, the
// window-position store of frames, the desktop's default place, the frame
// layout on request, and the frame's say over a size the user drags.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QMenuBar>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pm.h"
#include "platform/profile.h"
#include "platform/qt/button_row.h"
#include "platform/qt/window_system.h"

namespace fs = std::filesystem;

namespace {

void PumpAll() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A 3 x 2 picture of three colours; index 7 lies beyond them.
const uint32_t aulColors[] = {0x102030, 0xFF0000, 0x00FF00};
const BYTE abPels[] = {
    0, 1, 2,  // top row
    2, 7, 1,
};
const BitmapTemplate bitmapSmall{3, 2, 3, aulColors, abPels};

std::vector<uint32_t> BitmapPels(HBITMAP hbm, LONG* pcx, LONG* pcy) {
    std::vector<uint32_t> aul;
    EXPECT_TRUE(QueryBitmapPels(hbm, pcx, pcy, &aul));
    return aul;
}

TEST(BitmapResource, LoadsAtItsOwnSizeOrStretchedWithItsColours) {
    RegisterBitmapResource(900, &bitmapSmall);
    HBITMAP hbm = GpiLoadBitmap(nullptr, nullptr, 900, 0, 0);
    ASSERT_NE(hbm, nullptr);
    LONG cx = 0, cy = 0;
    std::vector<uint32_t> aul = BitmapPels(hbm, &cx, &cy);
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cy, 2);
    // Top row first; the index beyond the colours shows the first colour.
    EXPECT_EQ(aul, (std::vector<uint32_t>{0x102030, 0xFF0000, 0x00FF00, 0x00FF00, 0x102030, 0xFF0000}));
    GpiDeleteBitmap(hbm);

    hbm = GpiLoadBitmap(nullptr, nullptr, 900, 6, 4);
    ASSERT_NE(hbm, nullptr);
    aul = BitmapPels(hbm, &cx, &cy);
    ASSERT_EQ(cx, 6);
    ASSERT_EQ(cy, 4);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 6; ++x) {
            const BYTE b = abPels[(y / 2) * 3 + x / 2];
            EXPECT_EQ(aul[size_t(y * 6 + x)], aulColors[b < 3 ? b : 0]) << x << "," << y;
        }
    GpiDeleteBitmap(hbm);

    WinGetLastError(0);
    EXPECT_EQ(GpiLoadBitmap(nullptr, nullptr, 901, 0, 0), nullptr);
    EXPECT_EQ(WinGetLastError(0), PMERR_RESOURCE_NOT_FOUND);
    RegisterBitmapResource(900, nullptr);
}

// ---- A frame with a client that records its commands -------------------------------------

std::vector<USHORT> aCommands;

MRESULT CommandClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND) {
        aCommands.push_back(Short1FromMp(mp1));
        return 0;
    }
    if (msg == WM_PAINT) {
        WinEndPaint(WinBeginPaint(hwnd, nullptr, nullptr));
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// 20 x 20 pictures of one colour each.
std::vector<BYTE> abRed(400, 1), abGreen(400, 2);
const BitmapTemplate bitmapRed{20, 20, 3, aulColors, abRed.data()};
const BitmapTemplate bitmapGreen{20, 20, 3, aulColors, abGreen.data()};

const MenuItemTemplate aFileItems[] = {{101, MIS_TEXT, 0, "~Open...", nullptr}};
const MenuTemplate menuFile{aFileItems, 1};
const MenuItemTemplate aBarItems[] = {
    {150, MIS_BITMAP, 0, "#910", nullptr},
    {0, MIS_SEPARATOR, 0, nullptr, nullptr},
    {151, MIS_BITMAP, 0, "#911", nullptr},
    {100, MIS_SUBMENU | MIS_BREAK, 0, "~File", &menuFile},
};
const MenuTemplate menuBarRows{aBarItems, 4};

class MainFrame : public ::testing::Test {
  protected:
    HWND hwndFrame = nullptr;
    HWND hwndClient = nullptr;
    fs::path pathStore;

    void SetUp() override {
        aCommands.clear();
        RegisterBitmapResource(910, &bitmapRed);
        RegisterBitmapResource(911, &bitmapGreen);
        RegisterMenuResource(70, &menuBarRows);
        ASSERT_TRUE(WinRegisterClass(1, "FrameServicesClient", CommandClientProc, CS_SIZEREDRAW, 0));
        ULONG flCreate = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MENU;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flCreate, "FrameServicesClient", "Test", 0, nullptr, 70,
                                       &hwndClient);
        ASSERT_NE(hwndFrame, nullptr);
        pathStore = fs::temp_directory_path() / ("kaviro-frame-test-" + std::to_string(getpid()) + ".ini");
        fs::remove(pathStore);
        SetWindowPositionStore(pathStore.c_str());
    }
    void TearDown() override {
        if (hwndFrame) WinDestroyWindow(hwndFrame);
        PumpAll();
        SetWindowPositionStore(nullptr);
        fs::remove(pathStore);
        RegisterMenuResource(70, nullptr);
        RegisterBitmapResource(910, nullptr);
        RegisterBitmapResource(911, nullptr);
    }
    void Place(LONG x, LONG y, LONG cx, LONG cy, ULONG fl = SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_NOADJUST) {
        ASSERT_TRUE(WinSetWindowPos(hwndFrame, HWND_TOP, x, y, cx, cy, fl));
        PumpAll();
    }
    SWP Pos(HWND hwnd) const {
        SWP swp{};
        EXPECT_TRUE(WinQueryWindowPos(hwnd, &swp));
        return swp;
    }
};

QRgb IconPel(QAction* pAction) { return pAction->icon().pixmap(20, 20).toImage().pixel(10, 10) & 0xFFFFFF; }

TEST_F(MainFrame, TheFirstRowOfTheBarIsARowOfPictureButtonsAboveTheTextMenus) {
    Window* pMenu = AsWindow(WinWindowFromID(hwndFrame, FID_MENU));
    ASSERT_NE(pMenu, nullptr);
    ASSERT_EQ(pMenu->aBarRows.size(), 2u);
    auto* pButtons = dynamic_cast<ButtonRow*>(pMenu->aBarRows[0]);
    ASSERT_NE(pButtons, nullptr);
    EXPECT_EQ(pButtons->iconSize(), QSize(20, 20));
    ASSERT_EQ(pMenu->aBarRows[1], pMenu->pMenuBar);
    EXPECT_EQ(pMenu->pMenuBar->actions().size(), 1);

    // Each button shows its starting picture; the separator is no button.
    QList<QAction*> aActions = pButtons->actions();
    ASSERT_EQ(aActions.size(), 3);
    EXPECT_EQ(IconPel(aActions[0]), 0xFF0000u);
    EXPECT_TRUE(aActions[1]->isSeparator());
    EXPECT_EQ(IconPel(aActions[2]), 0x00FF00u);

    // The rows lie above the client, and the frame rectangle counts both.
    Place(100, 100, 300, 250);
    const SWP swpClient = Pos(hwndClient);
    const SWP swpBar = Pos(pMenu);
    const LONG cyRows = MenuBarHeight(pMenu, 300);
    EXPECT_GT(cyRows, pMenu->pMenuBar->sizeHint().height());
    EXPECT_EQ(swpClient.cy, 250 - cyRows);
    EXPECT_EQ(swpBar.y, swpClient.cy);
    RECTL rcl{0, 0, 300, 250};
    ASSERT_TRUE(WinCalcFrameRect(hwndFrame, &rcl, TRUE));
    EXPECT_EQ(rcl.yTop - rcl.yBottom, swpClient.cy);

    // A button pressed reaches the client as its command; MM_SETITEM gives
    // it another picture.
    aActions[2]->trigger();
    PumpAll();
    EXPECT_EQ(aCommands, std::vector<USHORT>{151});
    HBITMAP hbmRed = GpiLoadBitmap(nullptr, nullptr, 910, 0, 0);
    const MENUITEM item{0, MIS_BITMAP, 0, 151, nullptr, hbmRed};
    EXPECT_TRUE(WinSendMsg(pMenu, MM_SETITEM, MpFrom2Short(0, TRUE), MpFromPointer(&item)));
    EXPECT_EQ(IconPel(aActions[2]), 0xFF0000u);
    GpiDeleteBitmap(hbmRed);
}

TEST_F(MainFrame, PositionSizeAndStateAreStoredAndRestored) {
    Place(120, 90, 320, 260);
    ASSERT_TRUE(WinStoreWindowPos("KAVIRO", "WindowPos", hwndFrame));
    WindowPlacement wp;
    ASSERT_TRUE(RestoreWindowPosition("KAVIRO", "WindowPos", &wp));
    EXPECT_EQ(wp.x, 120);
    EXPECT_EQ(wp.y, 90);
    EXPECT_EQ(wp.cx, 320);
    EXPECT_EQ(wp.cy, 260);
    EXPECT_FALSE(wp.fMinimized);
    EXPECT_FALSE(wp.fMaximized);

    Place(10, 20, 200, 150);
    ASSERT_TRUE(WinRestoreWindowPos("KAVIRO", "WindowPos", hwndFrame));
    PumpAll();
    const SWP swp = Pos(hwndFrame);
    EXPECT_EQ(swp.x, 120);
    EXPECT_EQ(swp.y, 90);
    EXPECT_EQ(swp.cx, 320);
    EXPECT_EQ(swp.cy, 260);
    EXPECT_TRUE(WinIsWindowVisible(hwndFrame));

    // Minimised over its normal place: the normal place and the state.
    AsWindow(hwndFrame)->widget->showMinimized();
    PumpAll();
    ASSERT_TRUE(WinStoreWindowPos("KAVIRO", "WindowPos", hwndFrame));
    ASSERT_TRUE(RestoreWindowPosition("KAVIRO", "WindowPos", &wp));
    EXPECT_TRUE(wp.fMinimized);
    EXPECT_EQ(wp.cx, 320);
    EXPECT_EQ(wp.cy, 260);
    AsWindow(hwndFrame)->widget->showNormal();
    PumpAll();
    ASSERT_TRUE(WinRestoreWindowPos("KAVIRO", "WindowPos", hwndFrame));
    EXPECT_TRUE(AsWindow(hwndFrame)->widget->isMinimized());
}

TEST_F(MainFrame, NothingOrAPlaceOffTheScreenLeavesTheFrameAlone) {
    Place(30, 40, 200, 150);
    EXPECT_FALSE(WinRestoreWindowPos("KAVIRO", "WindowPos", hwndFrame));
    WindowPlacement wp;
    wp.x = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) + 100;
    wp.y = 50;
    wp.cx = 200;
    wp.cy = 100;
    ASSERT_TRUE(StoreWindowPosition("KAVIRO", "WindowPos", wp));
    EXPECT_FALSE(WinRestoreWindowPos("KAVIRO", "WindowPos", hwndFrame));
    const SWP swp = Pos(hwndFrame);
    EXPECT_EQ(swp.x, 30);
    EXPECT_EQ(swp.y, 40);
}

TEST_F(MainFrame, TheDefaultPlaceLiesOnTheScreen) {
    SWP swp{};
    ASSERT_TRUE(WinQueryTaskSizePos(0, 0, &swp));
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    EXPECT_GT(swp.cx, 0);
    EXPECT_GT(swp.cy, 0);
    EXPECT_GE(swp.x, 0);
    EXPECT_GE(swp.y, 0);
    EXPECT_LE(swp.x + swp.cx, cxScreen);
    EXPECT_LE(swp.y + swp.cy, cyScreen);
}

// A frame procedure that keeps frames square and can add a 30-pel control
// at the bottom (fBottomBar).
PFNWP pfnFrameBefore = nullptr;
bool fBottomBar = false;
HWND hwndBottom = nullptr;
int cAdjusted = 0;

MRESULT SquareFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_ADJUSTWINDOWPOS) {
        SWP* pswp = PointerFromMp<SWP>(mp1);
        if (pswp->fl & SWP_SIZE) {
            ++cAdjusted;
            pswp->cy = pswp->cx;
        }
    }
    if (fBottomBar && msg == WM_QUERYFRAMECTLCOUNT) return pfnFrameBefore(hwnd, msg, mp1, mp2) + 1;
    if (fBottomBar && msg == WM_FORMATFRAME) {
        const ULONG n = ULONG(pfnFrameBefore(hwnd, msg, mp1, mp2));
        SWP* aswp = PointerFromMp<SWP>(mp1);
        SWP* pswpClient = nullptr;
        for (ULONG i = 0; i < n; ++i)
            if (aswp[i].hwnd == WinWindowFromID(hwnd, FID_CLIENT)) pswpClient = &aswp[i];
        aswp[n] = SWP{SWP_SIZE | SWP_MOVE | SWP_SHOW, 30, pswpClient->cx, 0, 0, HWND_TOP, hwndBottom};
        pswpClient->cy -= 30;
        pswpClient->y += 30;
        return n + 1;
    }
    return pfnFrameBefore(hwnd, msg, mp1, mp2);
}

TEST_F(MainFrame, ASizeTheUserDragsIsAdjustedByTheFrameProcedure) {
    Place(50, 50, 200, 200);
    pfnFrameBefore = WinSubclassWindow(hwndFrame, SquareFrameProc);
    cAdjusted = 0;
    // The program's own placing with SWP_NOADJUST is not adjusted.
    Place(50, 50, 300, 200);
    EXPECT_EQ(cAdjusted, 0);
    EXPECT_EQ(Pos(hwndFrame).cy, 200);
    // The window manager's resize (a size the program did not give).
    AsWindow(hwndFrame)->widget->resize(260, 180);
    PumpAll();
    EXPECT_EQ(cAdjusted, 1);
    const SWP swp = Pos(hwndFrame);
    EXPECT_EQ(swp.cx, 260);
    EXPECT_EQ(swp.cy, 260);
    // The adjusted size is the program's: no second adjustment.
    PumpAll();
    EXPECT_EQ(cAdjusted, 1);
}

TEST_F(MainFrame, LateAnswersOfTheWindowManagerToTheProgramsSizesAreNoDrags) {
    Place(50, 50, 200, 200);
    pfnFrameBefore = WinSubclassWindow(hwndFrame, SquareFrameProc);
    // The program asks for three sizes in a row, as start-up does; the
    // window manager answers each late, in order, and skips one.
    Place(50, 50, 300, 200);
    Place(50, 50, 320, 240);
    Place(50, 50, 352, 240);
    cAdjusted = 0;
    QWidget* pWidget = AsWindow(hwndFrame)->widget;
    for (const QSize& size : {QSize(300, 200), QSize(352, 240)}) {
        pWidget->resize(size);
        PumpAll();
    }
    EXPECT_EQ(cAdjusted, 0);
    EXPECT_EQ(Pos(hwndFrame).cx, 352);
    EXPECT_EQ(Pos(hwndFrame).cy, 240);
    // An answered size comes back from the user's drag: it is the user's.
    pWidget->resize(300, 200);
    PumpAll();
    EXPECT_EQ(cAdjusted, 1);
    EXPECT_EQ(Pos(hwndFrame).cx, 300);
    EXPECT_EQ(Pos(hwndFrame).cy, 300);
}

// A frame procedure that keeps frames half as high as they are wide.
MRESULT HalfHighFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_ADJUSTWINDOWPOS) {
        SWP* pswp = PointerFromMp<SWP>(mp1);
        if (pswp->fl & SWP_SIZE) pswp->cy = pswp->cx / 2;
    }
    return pfnFrameBefore(hwnd, msg, mp1, mp2);
}

TEST_F(MainFrame, ASizeLargerThanTheWorkAreaIsCutByTheFrameRulesAndPlacedOnIt) {
    Place(50, 50, 200, 200);
    QWidget* pWidget = AsWindow(hwndFrame)->widget;
    // The area the frame itself may take: the work area less the
    // decorations the desktop draws around it.
    const QMargins margins(pWidget->geometry().left() - pWidget->frameGeometry().left(),
                           pWidget->geometry().top() - pWidget->frameGeometry().top(),
                           pWidget->frameGeometry().right() - pWidget->geometry().right(),
                           pWidget->frameGeometry().bottom() - pWidget->geometry().bottom());
    const QRect rArea = QGuiApplication::primaryScreen()->availableGeometry().marginsRemoved(margins);
    ASSERT_LE(rArea.width(), 2 * rArea.height());
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    pfnFrameBefore = WinSubclassWindow(hwndFrame, HalfHighFrameProc);
    struct Case {
        const char* pszWhat;
        LONG x, y, cx, cy;  // asked for, lower-left origin
        ULONG fl;
        LONG cxWanted, cyWanted;
    };
    const LONG cxArea = rArea.width(), cyArea = rArea.height();
    const Case aCases[] = {
        // Wider than the area: cut to its width, and the frame's rule
        // makes the height of that width.
        {"wider than the area", 0, 0, cxArea + 100, 10, SWP_SIZE, cxArea, cxArea / 2},
        // Without the rule the size is only cut.
        {"too tall, not adjusted", 0, 0, 120, cyArea + 80, SWP_SIZE | SWP_NOADJUST, 120, cyArea},
        {"too large, not adjusted", 0, 0, cxArea + 1, cyArea + 1, SWP_SIZE | SWP_NOADJUST, cxArea, cyArea},
        // A size that fits but a place that does not: moved onto the area.
        {"over the right and bottom edges", LONG(rArea.right()) - 40, -60, 150, 150, SWP_MOVE | SWP_SIZE | SWP_NOADJUST,
         150, 150},
        {"over the left and top edges", -70, cyScreen - 20, 150, 150, SWP_MOVE | SWP_SIZE | SWP_NOADJUST, 150, 150},
    };
    for (const Case& c : aCases) {
        Place(50, 50, 200, 200);
        ASSERT_TRUE(WinSetWindowPos(hwndFrame, HWND_TOP, c.x, c.y, c.cx, c.cy, c.fl));
        PumpAll();
        const QRect r = pWidget->geometry();
        EXPECT_EQ(r.width(), c.cxWanted) << c.pszWhat;
        EXPECT_EQ(r.height(), c.cyWanted) << c.pszWhat;
        EXPECT_TRUE(rArea.contains(r)) << c.pszWhat;
    }
}

TEST_F(MainFrame, UpdateFrameLaysTheControlsOutAgain) {
    Place(50, 50, 200, 200);
    hwndBottom = WinCreateWindow(hwndFrame, WC_STATIC, "", SS_TEXT, 0, 0, 10, 10, hwndFrame, HWND_TOP, 42, nullptr,
                                 nullptr);
    const LONG cyClient = Pos(hwndClient).cy;
    pfnFrameBefore = WinSubclassWindow(hwndFrame, SquareFrameProc);
    fBottomBar = true;
    WinSendMsg(hwndFrame, WM_UPDATEFRAME, 0, 0);
    PumpAll();
    fBottomBar = false;
    EXPECT_EQ(Pos(hwndClient).cy, cyClient - 30);
    EXPECT_EQ(Pos(hwndClient).y, 30);
    const SWP swpBottom = Pos(hwndBottom);
    EXPECT_EQ(swpBottom.y, 0);
    EXPECT_EQ(swpBottom.cy, 30);
    EXPECT_EQ(swpBottom.cx, 200);
    EXPECT_TRUE(WinIsWindowVisible(hwndBottom));
}

}  // namespace
