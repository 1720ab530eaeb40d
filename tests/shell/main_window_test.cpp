// The main window: the aspect-ratio rule, the menus with their toolbar row
// and button pictures, the popup menu, and the client's answers to the
// decoder's messages and to commands.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTimer>

#include "platform/qt/border_drag.h"
#include "platform/qt/button_row.h"
#include "platform/qt/window_system.h"
#include "shell/resources/resources.h"
#include "shell/settings.h"
#include "tests/shell/player_run.h"

namespace shell_test {
namespace {

TEST(AspectRatio, TheOtherSideFollowsTheSideTheUserChanged) {
    const struct {
        int iWidth, iHeight;
        LONG cxLast, cw, ch;
        LONG cwWanted, chWanted;
    } cases[] = {
        // Widening or narrowing a 352 x 240 picture: the height follows.
        {352, 240, 0, 704, 999, 704, 480},
        {352, 240, 352, 300, 240, 300, 205},
        // Only the height changed: the width follows; 351.99999 + 352 stays
        // below 704.
        {352, 240, 352, 352, 480, 703, 480},
        {352, 240, 352, 352, 200, 293, 200},
        // The ratio is a 32-bit float: 144 / 176 lies just below 9 / 11, so
        // doubling the width of 176 x 144 gives 287 rows, not 288.
        {176, 144, 0, 352, 100, 352, 287},
        {176, 144, 176, 176, 144, 176, 144},
    };
    for (const auto& c : cases) {
        LONG cw = c.cw, ch = c.ch;
        KeepAspectRatio(c.iWidth, c.iHeight, c.cxLast, &cw, &ch);
        EXPECT_EQ(cw, c.cwWanted) << c.cw << "x" << c.ch << " after " << c.cxLast;
        EXPECT_EQ(ch, c.chWanted) << c.cw << "x" << c.ch << " after " << c.cxLast;
    }
}

using MainWindow = PlayerRun;

// The client size of the frame as it stands.
void ClientSize(LONG* pcx, LONG* pcy) {
    SWP swp{};
    WinQueryWindowPos(hwndClient, &swp);
    *pcx = swp.cx;
    *pcy = swp.cy;
}

TEST_F(MainWindow, ResizingTheFrameKeepsThePicturesAspectRatio) {
    ASSERT_EQ(Start({"-nodive", FixturePath("ibbp-176x144.m1v")}), 0);
    HandleCommand(IDM_STOP, 0);
    DriveIdle();
    LONG cx, cy;
    const SWP swpFrame = Pos(hwndFrame);

    // The user drags the frame wider: the height follows (by the rule's
    // float ratio, 287 rows).
    AsWindow(hwndFrame)->widget->resize(swpFrame.cx + 176, swpFrame.cy + 10);
    DriveIdle();
    ClientSize(&cx, &cy);
    EXPECT_EQ(cx, 352);
    EXPECT_EQ(cy, 287);
    // The frame around it: the toolbar may take fewer rows at this width.
    RECTL rcl{0, 0, 352, 287};
    WinCalcFrameRect(hwndFrame, &rcl, FALSE);
    EXPECT_EQ(Pos(hwndFrame).cy, rcl.yTop - rcl.yBottom);

    // Then only shorter, to 144 rows of picture: the width follows, and the
    // frame grows by the toolbar's second row at the narrow width.
    AsWindow(hwndFrame)->widget->resize(Pos(hwndFrame).cx, Pos(hwndFrame).cy - (287 - 144));
    DriveIdle();
    ClientSize(&cx, &cy);
    EXPECT_EQ(cx, 176);
    EXPECT_EQ(cy, 144);
    EXPECT_EQ(Pos(hwndFrame).cy, swpFrame.cy);

    // Without the rule any shape goes.
    fKeepAspect = 0;
    AsWindow(hwndFrame)->widget->resize(swpFrame.cx + 50, swpFrame.cy);
    DriveIdle();
    fKeepAspect = 1;
    ClientSize(&cx, &cy);
    EXPECT_EQ(cx, 226);
    EXPECT_EQ(cy, 144);
}

bool fButtonHeld = false;
bool ButtonHeld() { return fButtonHeld; }

TEST_F(MainWindow, ABorderDraggedUnderAWindowManagerKeepsTheSizeTheUserDraggedTo) {
    ASSERT_EQ(Start({"-nodive", FixturePath("ibbp-176x144.m1v")}), 0);
    HandleCommand(IDM_STOP, 0);
    DriveIdle();
    const SWP swpFrame = Pos(hwndFrame);
    QWidget* pFrame = AsWindow(hwndFrame)->widget;
    SetPointerButtonQuery(ButtonHeld);
    // The bottom border dragged down by 20, then 40 pels: the window
    // manager goes on proposing the width the drag began with, and proposes
    // it once more on release. The width follows the height at each step:
    // 20 / (144 / 176) + 176 = 200, 40 / (144 / 176) + 176 = 224.
    const struct {
        LONG dy;
        bool fHeld;
        LONG cxWanted, cyWanted;
    } steps[] = {{20, true, 200, 164}, {40, true, 224, 184}, {40, false, 224, 184}};
    LONG cx, cy;
    for (const auto& step : steps) {
        fButtonHeld = step.fHeld;
        pFrame->resize(swpFrame.cx, swpFrame.cy + step.dy);
        DriveIdle();
        ClientSize(&cx, &cy);
        EXPECT_EQ(cx, step.cxWanted) << "dragged by " << step.dy;
        EXPECT_EQ(cy, step.cyWanted) << "dragged by " << step.dy;
    }
    SetPointerButtonQuery(nullptr);
    const SWP swp = Pos(hwndFrame);
    RECTL rcl{0, 0, 224, 184};
    WinCalcFrameRect(hwndFrame, &rcl, FALSE);
    EXPECT_EQ(swp.cy, rcl.yTop - rcl.yBottom);
    // The top-left corner stays where it was.
    EXPECT_EQ(swp.x, swpFrame.x);
    EXPECT_EQ(swp.y + swp.cy, swpFrame.y + swpFrame.cy);
}

// The pels of a picture resource and of a menu item's picture.
std::vector<uint32_t> ResourcePels(ULONG id) {
    HBITMAP hbm = GpiLoadBitmap(nullptr, nullptr, id, 0, 0);
    std::vector<uint32_t> aul;
    LONG cx = 0, cy = 0;
    EXPECT_TRUE(QueryBitmapPels(hbm, &cx, &cy, &aul));
    EXPECT_EQ(cx, 20);
    EXPECT_EQ(cy, 20);
    GpiDeleteBitmap(hbm);
    return aul;
}
std::vector<uint32_t> ActionPels(QAction* pAction) {
    const QImage image = pAction->icon().pixmap(20, 20).toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<uint32_t> aul;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) aul.push_back(image.pixel(x, y) & 0xFFFFFF);
    return aul;
}
bool AllGray(const std::vector<uint32_t>& aul) {
    for (uint32_t ul : aul)
        if ((ul & 0xFF) != ((ul >> 8) & 0xFF) || (ul & 0xFF) != (ul >> 16)) return false;
    return true;
}

TEST(ButtonPictures, GreyedAndGrayPicturesHaveNoColourTheirCounterpartsDo) {
    RegisterProgramResources();
    // Each pair: the picture with colour and its colourless counterpart.
    const ULONG aPairs[][2] = {{301, 302}, {303, 304}, {305, 306}, {307, 308},
                               {311, 312}, {315, 316}, {317, 318}};
    for (const auto& pair : aPairs) {
        const std::vector<uint32_t> aulColour = ResourcePels(pair[0]);
        const std::vector<uint32_t> aulGray = ResourcePels(pair[1]);
        EXPECT_FALSE(AllGray(aulColour)) << pair[0];
        EXPECT_TRUE(AllGray(aulGray)) << pair[1];
    }
    // The two arrows of the loop button differ.
    EXPECT_NE(ResourcePels(313), ResourcePels(314));
}

TEST_F(MainWindow, OnANarrowPictureTheToolbarWrapsAndEveryButtonStaysOneClickAway) {
    ASSERT_EQ(Start({"-nodive", "-noaspect", "-toolbar", "-status", FixturePath("ibbp-176x144.m1v")}), 0);
    HandleCommand(IDM_STOP, 0);
    DriveIdle();
    auto* pButtons = dynamic_cast<ButtonRow*>(AsWindow(hwndMenu)->aBarRows[0]);
    ASSERT_NE(pButtons, nullptr);
    QWidget* pFrame = AsWindow(hwndFrame)->widget;
    for (const LONG cxPicture : {176, 160}) {
        SizeFrameToClient(cxPicture, 144);
        DriveIdle();
        // The picture keeps its size: the frame counts the toolbar's rows.
        LONG cx, cy;
        ClientSize(&cx, &cy);
        EXPECT_EQ(cx, cxPicture);
        EXPECT_EQ(cy, 144) << "at " << cxPicture;
        EXPECT_EQ(Pos(hwndClient).y + cy + MenuBarHeight(AsWindow(hwndMenu), int(cx)), Pos(hwndFrame).cy);
        // Each button lies wholly inside the frame, and a click at its
        // centre lands on it.
        for (QAction* pAction : pButtons->actions()) {
            if (pAction->isSeparator()) continue;
            QWidget* pButton = pButtons->WidgetForAction(pAction);
            ASSERT_NE(pButton, nullptr);
            const uint id = pAction->data().toUInt();
            EXPECT_TRUE(pButton->isVisible()) << id << " at " << cxPicture;
            const QRect r(pButton->mapTo(pFrame, QPoint(0, 0)), pButton->size());
            EXPECT_TRUE(pFrame->rect().contains(r)) << id << " at " << cxPicture;
            EXPECT_EQ(pFrame->childAt(r.center()), pButton) << id << " at " << cxPicture;
        }
    }
    // The buttons of the last row answer: Loop and Colour.
    const int fLoopBefore = fLoop, fColorBefore = fColor;
    for (const uint id : {156u, 155u})
        for (QAction* pAction : pButtons->actions())
            if (pAction->data().toUInt() == id) static_cast<QAbstractButton*>(pButtons->WidgetForAction(pAction))->click();
    DriveIdle();
    EXPECT_NE(fLoop, fLoopBefore);
    EXPECT_NE(fColor, fColorBefore);
}

TEST_F(MainWindow, TheMenusCarryTheirItemsAndTheToolbarRowItsPictures) {
    ASSERT_EQ(Start({}), 0);
    const struct {
        USHORT id;
        const char* pszText;
    } aItems[] = {
        {101, "~Open..."},           {102, "~Save..."},          {111, "~Show Status Bar"},
        {112, "~Note Decoding Errors"}, {114, "DIVE Details..."}, {115, "~Maintain Aspect Ratio"},
        {116, "~Show Menu/Toolbar"}, {122, "~Half Size"},       {123, "~Normal Size"},
        {124, "~Double Size"},       {125, "Unlimited"},        {126, "Fast"},
        {127, "Medium"},             {128, "Slow"},             {129, "Movie's Own Rate"},
        {201, "~Using help"},
        {202, "~General help"},      {203, "Help ~index"},      {204, "~Product information"},
    };
    for (HWND hwnd : {hwndMenu, hwndPopup}) {
        ASSERT_NE(hwnd, nullptr);
        for (const auto& item : aItems) {
            char ach[64] = {};
            WinSendMsg(hwnd, MM_QUERYITEMTEXT, MpFrom2Short(item.id, sizeof ach), MpFromPointer(ach));
            EXPECT_STREQ(ach, item.pszText) << item.id;
        }
        for (USHORT id : {150, 151, 152, 153, 155, 156, 157, 158})
            EXPECT_TRUE(WinSendMsg(hwnd, MM_ISITEMVALID, MpFrom2Short(id, TRUE), 0)) << id;
    }
    // Without a movie: Save and the sizes disabled, the pace the movie's own
    // rate, whose item comes first of the rates.
    for (USHORT id : {102, 122, 123, 124})
        EXPECT_EQ(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MpFrom2Short(id, TRUE), MIA_DISABLED), MIA_DISABLED) << id;
    EXPECT_EQ(WinSendMsg(hwndPopup, MM_QUERYITEMATTR, MpFrom2Short(129, TRUE), MIA_CHECKED), MIA_CHECKED);
    const MenuTemplate* pMovieMenu = nullptr;
    for (ULONG i = 0; i < menuPopup.cItems; ++i)
        if (menuPopup.pItems[i].pszText != nullptr && std::string(menuPopup.pItems[i].pszText) == "~Movie")
            pMovieMenu = menuPopup.pItems[i].pSubmenu;
    ASSERT_NE(pMovieMenu, nullptr);
    std::vector<USHORT> aidRates;
    for (ULONG i = 0; i < pMovieMenu->cItems; ++i)
        if (pMovieMenu->pItems[i].id >= 125 && pMovieMenu->pItems[i].id <= 129) aidRates.push_back(pMovieMenu->pItems[i].id);
    EXPECT_EQ(aidRates, (std::vector<USHORT>{129, 125, 126, 127, 128}));

    // The first row of the bar: the buttons in their order, each showing
    // its starting picture.
    Window* pBar = AsWindow(hwndMenu);
    ASSERT_FALSE(pBar->aBarRows.empty());
    auto* pToolBar = dynamic_cast<ButtonRow*>(pBar->aBarRows[0]);
    ASSERT_NE(pToolBar, nullptr);
    const struct {
        USHORT id;
        ULONG idPicture;
    } aButtons[] = {{150, 302}, {151, 304}, {152, 306}, {153, 308}, {0, 0}, {157, 316},
                    {158, 318}, {0, 0},     {155, 311}, {0, 0},     {156, 314}};
    const QList<QAction*> aActions = pToolBar->actions();
    ASSERT_EQ(size_t(aActions.size()), std::size(aButtons));
    for (size_t i = 0; i < std::size(aButtons); ++i) {
        if (aButtons[i].id == 0) {
            EXPECT_TRUE(aActions[int(i)]->isSeparator()) << i;
            continue;
        }
        EXPECT_EQ(aActions[int(i)]->data().toUInt(), aButtons[i].id);
        EXPECT_EQ(ActionPels(aActions[int(i)]), ResourcePels(aButtons[i].idPicture)) << aButtons[i].id;
    }
    EndRun();

    // Playing: Stop lit, Play greyed, in the bar and in the popup.
    ASSERT_EQ(Start({FixturePath("ibbp-176x144.m1v")}), 0);
    ASSERT_TRUE(fPlaying);
    pBar = AsWindow(hwndMenu);
    pToolBar = dynamic_cast<ButtonRow*>(pBar->aBarRows[0]);
    EXPECT_EQ(ActionPels(pToolBar->actions()[1]), ResourcePels(303));
    EXPECT_EQ(ActionPels(pToolBar->actions()[0]), ResourcePels(302));
    QAction* pPopupStop = nullptr;
    for (QAction* pAction : AsWindow(hwndPopup)->pMenu->actions())
        if (pAction->data().toUInt() == 151) pPopupStop = pAction;
    ASSERT_NE(pPopupStop, nullptr);
    EXPECT_EQ(ActionPels(pPopupStop), ResourcePels(303));
}

TEST_F(MainWindow, MouseButtonTwoShowsThePopupMenuAndItsCommandsReachTheClient) {
    ASSERT_EQ(Start({"-nodive", FixturePath("ibbp-176x144.m1v")}), 0);
    ASSERT_TRUE(fPlaying);
    // Inside the popup: note it, choose Stop, and close it.
    QWidget* pShown = nullptr;
    QTimer::singleShot(0, [&pShown] {
        pShown = QApplication::activePopupWidget();
        auto* pMenu = qobject_cast<QMenu*>(pShown);
        if (pMenu == nullptr) return;
        for (QAction* pAction : pMenu->actions())
            if (pAction->data().toUInt() == IDM_STOP) pAction->trigger();
        pMenu->close();
    });
    WinSendMsg(hwndClient, WM_BUTTON2DOWN, MpFrom2Short(20, 30), 0);
    ASSERT_NE(pShown, nullptr);
    EXPECT_EQ(pShown, AsWindow(hwndPopup)->widget.data());
    ASSERT_TRUE(DriveUntil([] { return !fPlaying; }));
    EXPECT_FALSE(fAtEnd);
}

// A decoding error, or data that ended without a sequence end code.
TEST_F(MainWindow, ADecodingErrorTurnsTheStatusFieldRedOnlyWhenErrorsAreNoted) {
    for (const ULONG msgError : {UM_BADENCODING, UM_NOSEQEND}) {
        SCOPED_TRACE(msgError);
        ASSERT_EQ(Start({"-nodive", FixturePath("ibbp-176x144.m1v")}), 0);
        HandleCommand(IDM_STOP, 0);
        // Parked with no release left: no picture of the stopped playback can
        // paint in between.
        ASSERT_TRUE(DriveUntil([] {
            ULONG cReleases = 0;
            DosQueryEventSem(decoderThreadParams.hevGo, &cReleases);
            return iDecoderThreadPhase == PHASE_PARKED && cReleases == 0 && !fFramePending;
        }));
        DriveIdle();
        auto background = [] {
            ULONG ul = 0;
            WinQueryPresParam(hwndStatus, PP_BACKGROUNDCOLOR, 0, nullptr, sizeof ul, &ul, QPF_NOINHERIT);
            return ul;
        };
        EXPECT_EQ(background(), RGB_STATUS_GRAY);

        fNoteBadEncodings = 0;
        WinPostMsg(hwndClient, msgError, 0, 0);
        DriveIdle();
        EXPECT_EQ(iErrorFlash, 0);
        EXPECT_EQ(background(), RGB_STATUS_GRAY);

        fNoteBadEncodings = 1;
        WinPostMsg(hwndClient, msgError, 0, 0);
        DriveIdle();
        EXPECT_EQ(iErrorFlash, 1);
        EXPECT_EQ(background(), RGB_STATUS_ERROR);
        // Two paints later the gray is back.
        for (int i = 0; i < 2; ++i) {
            WinInvalidateRect(hwndClient, nullptr, FALSE);
            WinUpdateWindow(hwndClient);
        }
        EXPECT_EQ(iErrorFlash, 0);
        EXPECT_EQ(background(), RGB_STATUS_GRAY);
        EXPECT_TRUE(aTones.empty());
        EXPECT_TRUE(boxes.boxes.empty());
        EndRun();
    }
}

TEST_F(MainWindow, StreamErrorsStopPlayingWithTheirTonesAndBoxes) {
    const struct {
        ULONG msg;
        size_t cTones;
        const char* pszText;
    } cases[] = {
        {UM_NOTMPEG1, 1,
         "This is not an MPEG-1 video stream.  It could be a non-MPEG file, an MPEG-1 file with interleaved sound or "
         "an MPEG-2 file, none of which KAVIRO currently supports."},
        {UM_READERROR, 2, "Unexpected read error."},
        {UM_RINGFULL, 0, "Decoder error - ring full."},
    };
    ASSERT_EQ(Start({"-nodive", "-slow", FixturePath("ibbp-176x144.m1v")}), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        // Playing, with at least one picture shown.
        if (!fPlaying) HandleCommand(IDM_PLAY, 0);
        ASSERT_TRUE(fPlaying);
        ASSERT_TRUE(DriveUntil([] { return cPicturesShown >= 2; }));
        aTones.clear();
        boxes.boxes.clear();
        WinPostMsg(hwndClient, c.msg, 0, 0);
        ASSERT_TRUE(DriveUntil([this] { return !boxes.boxes.empty(); }));
        EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>(c.cTones, {250, 250})));
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.pszText});
        // Stopped at the first picture, ready to play again.
        EXPECT_FALSE(fPlaying);
        EXPECT_NE(pMovieStream, nullptr);
        EXPECT_FALSE(fAtEnd);
    }
}

}  // namespace
}  // namespace shell_test
