// The window layer, offscreen: posted messages, timers, painting, the
// visible region, positions, menus, dialogs, help and the DIVE screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/pm.h"
#include "platform/qt/window_system.h"

namespace fs = std::filesystem;

namespace {

// Runs the main thread's events until the condition holds; gives up after
// ten seconds so a broken build cannot hang.
template <typename F>
bool PumpUntil(F fDone) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before each round, so one that already holds returns at once; each
    // round of events waits at most 20 ms.
    while (!fDone()) {
        if (timer.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
// Five rounds of at most 10 ms each with nothing to wait for: tests call it to let queued events
// be handled, including before checking that some message did not arrive.
void PumpAll() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One message as the window procedure saw it; aReceived keeps them in arrival order for every
// window of the class, and SetUp clears it before each test.
struct Received {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
};
std::vector<Received> aReceived;
// Visible rectangles of each WM_VRNENABLED, as the client reads them.
std::vector<std::vector<RECTL>> aVisibleRects;
// What RecordingProc returns for WM_ERASEBACKGROUND; SetUp sets it back to false and a test sets
// it to true to ask for the background to be filled.
bool fEraseAnswer = false;

// Copies the window's visible region into a fresh empty region and reads up to 50 rectangles of
// it, left to right and top to bottom; the region and presentation space are released before
// returning, and crcReturned tells how many entries of arcl are filled.
std::vector<RECTL> ReadVisibleRects(HWND hwnd) {
    HPS hps = WinGetPS(hwnd);
    HRGN hrgn = GpiCreateRegion(hps, 0, nullptr);
    EXPECT_NE(WinQueryVisibleRegion(hwnd, hrgn), RGN_ERROR);
    RECTL arcl[50];
    RGNRECT ctl{0, 50, 0, RECTDIR_LFRT_TOPBOT};
    EXPECT_TRUE(GpiQueryRegionRects(hps, hrgn, nullptr, &ctl, arcl));
    GpiDestroyRegion(hps, hrgn);
    WinReleasePS(hps);
    return std::vector<RECTL>(arcl, arcl + ctl.crcReturned);
}

// Every message is recorded before it is handled; WM_VRNENABLED also takes a snapshot of the
// visible region at that moment, because the region can change again before the test looks.
MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    aReceived.push_back(Received{hwnd, msg, mp1, mp2});
    switch (msg) {
        case WM_VRNENABLED:
            aVisibleRects.push_back(ReadVisibleRects(hwnd));
            return 0;
        case WM_ERASEBACKGROUND:
            return fEraseAnswer;
        // Painting is begun and ended with nothing drawn, which is enough for the test to see the
        // WM_PAINT arrive and for the paint request to be answered.
        case WM_PAINT: {
            RECTL rcl;
            HPS hps = WinBeginPaint(hwnd, nullptr, &rcl);
            WinEndPaint(hps);
            return 0;
        }
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Counts recorded messages with this id across all windows of the class, not just the client.
size_t Count(ULONG msg) {
    return size_t(std::count_if(aReceived.begin(), aReceived.end(), [msg](const Received& r) { return r.msg == msg; }));
}

// Each test registers the recording class, makes at most one frame in hwndFrame, and TearDown
// destroys it and pumps so the destruction's messages arrive now instead of landing in the next
// test's freshly cleared aReceived.
class WindowTest : public ::testing::Test {
  protected:
    HWND hwndFrame = nullptr;
    HWND hwndClient = nullptr;

    void SetUp() override {
        aReceived.clear();
        aVisibleRects.clear();
        fEraseAnswer = false;
        // Every test's SetUp registers the same class name again, so a repeated registration has
        // to succeed.
        ASSERT_TRUE(WinRegisterClass(1, "TestClient", RecordingProc, CS_SIZEREDRAW, 0));
    }
    void TearDown() override {
        if (hwndFrame) WinDestroyWindow(hwndFrame);
        PumpAll();
    }
    // The default frame has a title bar and sizing border but no menu, so the client fills the
    // frame; idResources picks a registered menu template only when FCF_MENU is in the flags.
    void MakeFrame(ULONG flCreate = FCF_TITLEBAR | FCF_SIZEBORDER, ULONG idResources = 0) {
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flCreate, "TestClient", "Test", 0, nullptr, idResources,
                                       &hwndClient);
        ASSERT_NE(hwndFrame, nullptr);
        ASSERT_NE(hwndClient, nullptr);
    }
    void ShowFrame(LONG x, LONG y, LONG cx, LONG cy) {
        // HWND_TOP with SWP_SHOW and SWP_ACTIVATE brings the frame up on top and active; the pump
        // lets the show's erase, paint and region messages arrive before the caller looks.
        ASSERT_TRUE(WinSetWindowPos(hwndFrame, HWND_TOP, x, y, cx, cy, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE));
        PumpAll();
    }
};

TEST_F(WindowTest, ClientIsCreatedWithWmCreateAndFoundByItsFrameId) {
    MakeFrame();
    ASSERT_FALSE(aReceived.empty());
    // WM_CREATE is the very first message and arrives during WinCreateStdWindow itself, before any
    // events are pumped.
    EXPECT_EQ(aReceived.front().msg, WM_CREATE);
    EXPECT_EQ(aReceived.front().hwnd, hwndClient);
    EXPECT_EQ(WinWindowFromID(hwndFrame, FID_CLIENT), hwndClient);
    EXPECT_EQ(WinQueryWindow(hwndClient, QW_PARENT), hwndFrame);
}

TEST_F(WindowTest, UnknownClassMakesNoWindow) {
    ULONG fl = FCF_TITLEBAR;
    HWND hwndClientOut = nullptr;
    // An unregistered class name yields no window at all, and the reason is left for
    // WinGetLastError.
    EXPECT_EQ(WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "NoSuchClass", "x", 0, nullptr, 0, &hwndClientOut), nullptr);
    EXPECT_EQ(WinGetLastError(1), PMERR_CLASS_NOT_FOUND);
}

TEST_F(WindowTest, ShowingSendsEraseThenPaintAndTheEraseFillsOnlyWhenAsked) {
    MakeFrame();
    fEraseAnswer = true;
    ShowFrame(10, 10, 40, 30);
    // Waiting for the first paint is enough, since the erase has to come before it.
    ASSERT_TRUE(PumpUntil([] { return Count(WM_PAINT) > 0; }));
    const auto itErase = std::find_if(aReceived.begin(), aReceived.end(), [](auto& r) { return r.msg == WM_ERASEBACKGROUND; });
    const auto itPaint = std::find_if(aReceived.begin(), aReceived.end(), [](auto& r) { return r.msg == WM_PAINT; });
    ASSERT_NE(itErase, aReceived.end());
    // Indexes in aReceived follow arrival order, so a smaller index means the erase arrived first.
    EXPECT_LT(itErase - aReceived.begin(), itPaint - aReceived.begin());
    // Invalidation by the program repaints without erasing.
    aReceived.clear();
    EXPECT_TRUE(WinInvalidateRect(hwndClient, nullptr, FALSE));
    ASSERT_TRUE(PumpUntil([] { return Count(WM_PAINT) > 0; }));
    EXPECT_EQ(Count(WM_ERASEBACKGROUND), 0u);
}

TEST_F(WindowTest, SizeMessageCarriesOldAndNewSize) {
    MakeFrame();
    ShowFrame(10, 10, 40, 30);
    aReceived.clear();
    // With only SWP_SIZE the null insert-behind window and the zero position are ignored; the size
    // goes from the 40 x 30 set by ShowFrame to 64 x 48.
    ASSERT_TRUE(WinSetWindowPos(hwndFrame, nullptr, 0, 0, 64, 48, SWP_SIZE));
    PumpAll();
    const auto it = std::find_if(aReceived.begin(), aReceived.end(), [](auto& r) { return r.msg == WM_SIZE; });
    ASSERT_NE(it, aReceived.end());
    // mp1 holds the old width and height as two shorts and mp2 the new ones; the client's sizes
    // equal the frame's because, without a menu, the client fills the frame.
    EXPECT_EQ(Short1FromMp(it->mp1), 40);
    EXPECT_EQ(Short2FromMp(it->mp1), 30);
    EXPECT_EQ(Short1FromMp(it->mp2), 64);
    EXPECT_EQ(Short2FromMp(it->mp2), 48);
}

TEST_F(WindowTest, PositionsAreCountedFromTheLowerLeftCornerOfTheScreen) {
    MakeFrame();
    ShowFrame(30, 40, 50, 60);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(hwndFrame, &swp));
    EXPECT_EQ(swp.x, 30);
    EXPECT_EQ(swp.y, 40);
    EXPECT_EQ(swp.cx, 50);
    EXPECT_EQ(swp.cy, 60);
    // Without a menu the client fills the frame: its lower-left corner is
    // the frame's on the screen, and its upper-right pel is the frame's.
    POINTL apt[2] = {{0, 0}, {49, 59}};
    ASSERT_TRUE(WinMapWindowPoints(hwndClient, HWND_DESKTOP, apt, 2));
    EXPECT_EQ(apt[0].x, 30);
    EXPECT_EQ(apt[0].y, 40);
    EXPECT_EQ(apt[1].x, 79);
    EXPECT_EQ(apt[1].y, 99);
    // Sizing alone keeps the top-left corner on this desktop: the top edge
    // stays at 100, shrinking or growing.
    for (const LONG cy : {20L, 90L}) {
        ASSERT_TRUE(WinSetWindowPos(hwndFrame, nullptr, 0, 0, 70, cy, SWP_SIZE));
        ASSERT_TRUE(WinQueryWindowPos(hwndFrame, &swp));
        EXPECT_EQ(swp.x, 30);
        EXPECT_EQ(swp.y + swp.cy, 100) << cy;
        EXPECT_EQ(swp.cy, cy);
    }
}

TEST_F(WindowTest, VisibleRegionFollowsShowResizeCoverAndHide) {
    MakeFrame();
    // With notification on, region changes reach the client as WM_VRNENABLED and WM_VRNDISABLED,
    // and RecordingProc snapshots the region on each enable.
    ASSERT_TRUE(WinSetVisibleRegionNotify(hwndClient, TRUE));
    ShowFrame(100, 100, 80, 60);
    ASSERT_TRUE(PumpUntil([] { return !aVisibleRects.empty(); }));
    // Region rectangles are in client coordinates from the lower-left, with right and top
    // exclusive: an uncovered 80 x 60 client is the single rectangle (0, 0)-(80, 60).
    ASSERT_EQ(aVisibleRects.back().size(), 1u);
    EXPECT_EQ(aVisibleRects.back()[0].xLeft, 0);
    EXPECT_EQ(aVisibleRects.back()[0].yBottom, 0);
    EXPECT_EQ(aVisibleRects.back()[0].xRight, 80);
    EXPECT_EQ(aVisibleRects.back()[0].yTop, 60);

    ASSERT_TRUE(WinSetWindowPos(hwndFrame, nullptr, 0, 0, 120, 90, SWP_SIZE));
    // Older snapshots taken while showing may still be the latest ones, so the wait is for one
    // that already has the new width of 120.
    ASSERT_TRUE(PumpUntil([] { return !aVisibleRects.empty() && aVisibleRects.back().size() == 1 &&
                                      aVisibleRects.back()[0].xRight == 120; }));
    EXPECT_EQ(aVisibleRects.back()[0].yTop, 90);

    // Another window of ours over the client's upper-right corner.
    ULONG fl = FCF_TITLEBAR;
    HWND hwndOtherClient = nullptr;
    HWND hwndOther = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "TestClient", "Other", 0, nullptr, 0, &hwndOtherClient);
    ASSERT_NE(hwndOther, nullptr);
    const size_t cBefore = aVisibleRects.size();
    // After the resize kept the top edge at 160, the client spans x 100 to 220 and y 70 to 160,
    // and this frame is placed at x 200 to 300 and y 150 to 250, so they meet at the client's
    // upper-right corner; the desktop's decorations change the exact overlap, which is therefore
    // measured from the widgets below.
    ASSERT_TRUE(WinSetWindowPos(hwndOther, HWND_TOP, 200, 150, 100, 100, SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_ACTIVATE));
    ASSERT_TRUE(PumpUntil([&] { return aVisibleRects.size() > cBefore; }));
    // The other window covers the client where its frame (with the
    // desktop's decorations) overlaps it.
    Window* pOther = AsWindow(hwndOther);
    Window* pClient = AsWindow(hwndClient);
    // The client in the toolkit's global coordinates, which count down from the top of the screen.
    const QRect rcClient(pClient->widget->mapToGlobal(QPoint(0, 0)), pClient->widget->size());
    const QRect rcCovered = rcClient & pOther->widget->frameGeometry();
    ASSERT_FALSE(rcCovered.isEmpty());
    long lArea = 0;
    for (const RECTL& r : aVisibleRects.back()) {
        lArea += long(r.xRight - r.xLeft) * (r.yTop - r.yBottom);
        // Nothing of the covered corner, in client coordinates.
        const QRect rc(rcClient.x() + r.xLeft, rcClient.y() + (90 - r.yTop), r.xRight - r.xLeft, r.yTop - r.yBottom);
        EXPECT_FALSE(rc.intersects(rcCovered)) << r.xLeft << "," << r.yBottom << "-" << r.xRight << "," << r.yTop;
    }
    // Together with the loop above, the rectangles' total area being the client's 120 x 90 less
    // the covered part means they cover everything else, provided they do not overlap one another.
    EXPECT_EQ(lArea, 120 * 90 - long(rcCovered.width()) * rcCovered.height());
    // The covered part is the upper-right corner.
    EXPECT_EQ(rcCovered.right(), rcClient.right());
    EXPECT_EQ(rcCovered.top(), rcClient.top());
    WinDestroyWindow(hwndOther);

    // Counted first so the wait looks for a new WM_VRNDISABLED rather than one sent earlier, for
    // instance while the other window was shown.
    const size_t cDisabled = Count(WM_VRNDISABLED);
    ASSERT_TRUE(WinShowWindow(hwndFrame, FALSE));
    ASSERT_TRUE(PumpUntil([&] { return Count(WM_VRNDISABLED) > cDisabled; }));
    // Hidden, the region is empty.
    EXPECT_TRUE(ReadVisibleRects(hwndClient).empty());
}

TEST_F(WindowTest, MinimisingSendsZeroSizeAndDisablesTheRegion) {
    MakeFrame();
    ASSERT_TRUE(WinSetVisibleRegionNotify(hwndClient, TRUE));
    ShowFrame(10, 10, 40, 30);
    ASSERT_TRUE(PumpUntil([] { return !aVisibleRects.empty(); }));
    aReceived.clear();
    // With SWP_MINIMIZE the position and size arguments are zero and play no part.
    ASSERT_TRUE(WinSetWindowPos(hwndFrame, nullptr, 0, 0, 0, 0, SWP_MINIMIZE));
    ASSERT_TRUE(PumpUntil([] { return Count(WM_VRNDISABLED) > 0; }));
    const auto it = std::find_if(aReceived.begin(), aReceived.end(), [](auto& r) { return r.msg == WM_SIZE; });
    ASSERT_NE(it, aReceived.end());
    // The new width in mp2 is zero for a minimised window.
    EXPECT_EQ(Short1FromMp(it->mp2), 0);
}

TEST_F(WindowTest, PaintShowsAStretchedMemoryBitmap) {
    MakeFrame();
    ShowFrame(10, 10, 6, 4);
    // A 3 x 2 bitmap whose pel (x, y) has colour index 3y + x.
    HDC hdc = DevOpenDC(1, OD_MEMORY, "*", 0, nullptr, nullptr);
    SIZEL sizl{0, 0};
    HPS hpsMemory = GpiCreatePS(1, hdc, &sizl, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    // The fixed part of BITMAPINFO2 is 64 bytes and six 4-byte colours follow it, so the buffer
    // holds both; alignas(4) lets it be used through the struct pointer.
    alignas(4) uint8_t abInfo[64 + 6 * 4] = {};
    auto* pbmi = reinterpret_cast<BITMAPINFO2*>(abInfo);
    pbmi->cbFix = 64;
    pbmi->cx = 3;
    pbmi->cy = 2;
    pbmi->cPlanes = 1;
    pbmi->cBitCount = 8;
    pbmi->cclrUsed = 6;
    // RGB2 lists blue, green, red, so colour i is blue i, green 10i and red 40i, which the capture
    // returns as 40i << 16 | 10i << 8 | i.
    for (int i = 0; i < 6; ++i) pbmi->argbColor[i] = RGB2{uint8_t(i), uint8_t(10 * i), uint8_t(40 * i), 0};
    BITMAPINFOHEADER2 bmih{};
    // GpiCreateBitmap takes the header, which is the first 64 bytes of the same info.
    std::memcpy(&bmih, abInfo, 64);
    HBITMAP hbm = GpiCreateBitmap(hpsMemory, &bmih, 0, nullptr, pbmi);
    ASSERT_NE(GpiSetBitmap(hpsMemory, hbm), HBM_ERROR);
    // Each row of three 8-bit pels is padded to 4 bytes, and the bottom row comes first: 0 1 2 is
    // y 0 and 3 4 5 is y 1.
    const uint8_t abBits[8] = {0, 1, 2, 0, 3, 4, 5, 0};
    ASSERT_EQ(GpiSetBitmapBits(hpsMemory, 0, 2, abBits, pbmi), 2);

    HPS hps = WinGetPS(hwndClient);
    // The first two points are the target rectangle (6 x 4) and the last two the source (3 x 2),
    // so each source pel is stretched to 2 x 2.
    const POINTL aptl[4] = {{0, 0}, {6, 4}, {0, 0}, {3, 2}};
    ASSERT_EQ(GpiBitBlt(hps, hpsMemory, 4, aptl, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    WinReleasePS(hps);
    std::vector<uint32_t> aul(6 * 4);
    ASSERT_TRUE(CaptureWindowPixels(hwndClient, 6, 4, aul.data()));
    for (int yTop = 0; yTop < 4; ++yTop)
        for (int x = 0; x < 6; ++x) {
            // The capture gives rows from the top, and (3 - yTop) / 2 turns that into the source
            // row from the bottom: yTop 0 and x 5 give i = 3 * 1 + 2 = 5.
            const int i = 3 * ((3 - yTop) / 2) + x / 2;  // each source pel doubled both ways
            EXPECT_EQ(aul[size_t(yTop) * 6 + x], uint32_t(40 * i) << 16 | uint32_t(10 * i) << 8 | uint32_t(i))
                << x << "," << yTop;
        }
    // A capture width other than the client's 6 is refused.
    EXPECT_FALSE(CaptureWindowPixels(hwndClient, 5, 4, aul.data()));
    GpiSetBitmap(hpsMemory, nullptr);
    GpiDeleteBitmap(hbm);
    GpiDestroyPS(hpsMemory);
    DevCloseDC(hdc);
}

TEST_F(WindowTest, TimerTicksReachTheWindowUntilStopped) {
    MakeFrame();
    // The timer id is returned on success; ticks come every 5 ms, each carrying the id in mp1.
    EXPECT_EQ(WinStartTimer(1, hwndClient, 42, 5), 42u);
    ASSERT_TRUE(PumpUntil([] { return Count(WM_TIMER) >= 3; }));
    for (const Received& r : aReceived) {
        if (r.msg == WM_TIMER) {
            EXPECT_EQ(r.mp1, 42u);
        }
    }
    EXPECT_TRUE(WinStopTimer(1, hwndClient, 42));
    aReceived.clear();
    PumpAll();
    EXPECT_EQ(Count(WM_TIMER), 0u);
    // Stopping the same timer a second time fails, and asking for timer id 0 returns 0.
    EXPECT_FALSE(WinStopTimer(1, hwndClient, 42));
    EXPECT_EQ(WinStartTimer(1, hwndClient, 0, 5), 0u);
}

TEST_F(WindowTest, PresentationParameterChangeIsAnnouncedAndReadBack) {
    MakeFrame();
    const ULONG ulRed = 0xFF0000;
    // WM_PRESPARAMCHANGED is sent during the call itself, since it is counted here without any
    // pumping, and its mp1 names the changed parameter.
    ASSERT_TRUE(WinSetPresParam(hwndClient, PP_BACKGROUNDCOLOR, 4, &ulRed));
    ASSERT_EQ(Count(WM_PRESPARAMCHANGED), 1u);
    EXPECT_EQ(aReceived.back().mp1, PP_BACKGROUNDCOLOR);
    ULONG ulRead = 0, idFound = 0;
    // The result is the number of bytes copied; QPF_NOINHERIT looks only at the window's own
    // parameters, so the foreground colour, never set, gives 0.
    EXPECT_EQ(WinQueryPresParam(hwndClient, PP_BACKGROUNDCOLOR, 0, &idFound, 4, &ulRead, QPF_NOINHERIT), 4u);
    EXPECT_EQ(ulRead, ulRed);
    EXPECT_EQ(idFound, PP_BACKGROUNDCOLOR);
    EXPECT_EQ(WinQueryPresParam(hwndClient, PP_FOREGROUNDCOLOR, 0, nullptr, 4, &ulRead, QPF_NOINHERIT), 0u);
}

// A static control rewritten faster than the screen refreshes: the window's
// text is the newest at once, the screen shows the first at once and the
// newest by the next refresh, and nothing older after it.
TEST_F(WindowTest, StaticTextReachesTheScreenAtMostOncePerRefreshAndEndsOnTheNewest) {
    MakeFrame();
    ShowFrame(10, 10, 300, 200);
    const HWND hwndText = WinCreateWindow(hwndClient, WC_STATIC, "", SS_TEXT, 0, 0, 100, 20, hwndClient, HWND_TOP,
                                          7, nullptr, nullptr);
    ASSERT_NE(hwndText, nullptr);
    QWidget* pLabel = AsWindow(hwndText)->widget;
    ASSERT_NE(pLabel, nullptr);
    // Reads the label's text, what the screen shows, while WinQueryWindowText below returns the
    // window's text.
    auto Shown = [&] { return pLabel->property("text").toString().toStdString(); };
    char ach[32];
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(WinSetWindowText(hwndText, "first"));
    EXPECT_EQ(Shown(), "first");
    // A hundred texts in a tight loop, far more often than one refresh every 10 ms.
    for (int i = 0; i < 100; ++i) {
        std::snprintf(ach, sizeof ach, "picture %d", i);
        ASSERT_TRUE(WinSetWindowText(hwndText, ach));
    }
    WinQueryWindowText(hwndText, sizeof ach, ach);
    EXPECT_STREQ(ach, "picture 99");
    // Within the refresh after the first, the screen still shows it.
    if (timer.elapsed() < 10) {
        EXPECT_EQ(Shown(), "first");
    }
    EXPECT_TRUE(PumpUntil([&] { return Shown() == "picture 99"; }));
    // The newest text cannot reach the screen sooner than one refresh after the first.
    EXPECT_GE(timer.elapsed(), 10);
    // Further pumping must not bring back any older text.
    PumpAll();
    EXPECT_EQ(Shown(), "picture 99");
}

TEST_F(WindowTest, CloseReachesTheClientAndItsDefaultEndsTheLoop) {
    MakeFrame();
    // Posted to the frame but handled by the client, whose default handling of WM_CLOSE ends the
    // loop: WinGetMsg returns false together with WM_QUIT.
    ASSERT_TRUE(WinPostMsg(hwndFrame, WM_CLOSE, 0, 0));
    QMSG qmsg;
    EXPECT_FALSE(WinGetMsg(1, &qmsg, nullptr, 0, 0));
    EXPECT_EQ(qmsg.msg, WM_QUIT);
    EXPECT_EQ(Count(WM_CLOSE), 1u);
}

// Posts from another thread reach the window procedure on the main thread,
// every one, in the order posted.
TEST_F(WindowTest, PostedMessagesFromAnotherThreadArriveInOrder) {
    MakeFrame();
    constexpr int N = 2000;
    std::thread poster([this] {
        // Each post carries its index in mp1 and cycles through seven ids from UM_SHOWFRAME up, so
        // the checks below need UM_SHOWFRAME to UM_RINGFULL to be seven consecutive ids.
        for (int i = 0; i < N; ++i) WinPostMsg(hwndClient, UM_SHOWFRAME + (i % 7), MPARAM(i), 0);
    });
    // Posts are handled only while the main thread pumps, so the wait ends once all N of the seven
    // kinds have arrived.
    ASSERT_TRUE(PumpUntil([] { return Count(UM_SHOWFRAME) + Count(UM_ENDOFMOVIE) + Count(UM_NOTMPEG1) +
                                          Count(UM_READERROR) + Count(UM_NOSEQEND) + Count(UM_BADENCODING) +
                                          Count(UM_RINGFULL) ==
                                      size_t(N); }));
    poster.join();
    int iNext = 0;
    for (const Received& r : aReceived) {
        // Other messages are skipped; the indexes in mp1 must then rise by one each time, which
        // proves none was lost or reordered.
        if (r.msg < UM_SHOWFRAME || r.msg > UM_RINGFULL) continue;
        EXPECT_EQ(r.mp1, MPARAM(iNext));
        EXPECT_EQ(r.msg, UM_SHOWFRAME + ULONG(iNext % 7));
        ++iNext;
    }
    EXPECT_EQ(iNext, N);
}

TEST_F(WindowTest, PostsToADestroyedWindowAreHarmless) {
    MakeFrame();
    HWND hwndOld = hwndClient;
    WinDestroyWindow(hwndFrame);
    hwndFrame = nullptr;
    aReceived.clear();
    // Posting to the gone window still reports success, yet nothing reaches any window procedure,
    // and a send returns 0.
    EXPECT_TRUE(WinPostMsg(hwndOld, UM_SHOWFRAME, 0, 0));
    PumpAll();
    EXPECT_TRUE(aReceived.empty());
    EXPECT_EQ(WinSendMsg(hwndOld, WM_PAINT, 0, 0), 0u);
}

// ---- Menus ------------------------------------------------------------------------------

const MenuItemTemplate aHelpItems[] = {{203, MIS_TEXT, 0, "Help ~index", nullptr}};
// The bar holds an Options submenu, which holds items 113 and 114, a separator and a Help submenu
// with item 203.
const MenuTemplate menuHelp{aHelpItems, 1};
const MenuItemTemplate aOptionItems[] = {
    {113, MIS_TEXT, 0, "~Use DIVE", nullptr},
    {114, MIS_TEXT, 0, "DIVE Details...", nullptr},
    {0, MIS_SEPARATOR, 0, nullptr, nullptr},
    {200, MIS_SUBMENU, 0, "~Help", &menuHelp},
};
const MenuTemplate menuOptions{aOptionItems, 4};
const MenuItemTemplate aBarItems[] = {{110, MIS_SUBMENU, 0, "~Options", &menuOptions}};
const MenuTemplate menuBar{aBarItems, 1};

// mp1 holds the item id and the buffer size as two shorts, and mp2 points at the buffer.
std::string ItemText(HWND hwndMenu, USHORT id) {
    char ach[64];
    WinSendMsg(hwndMenu, MM_QUERYITEMTEXT, MpFrom2Short(id, sizeof ach), MpFromPointer(ach));
    return ach;
}

TEST_F(WindowTest, MenuItemsChangeTextAndStateInBarAndPopup) {
    // The same template under two ids: 10 for the frame's menu bar and 20 for the popup.
    RegisterMenuResource(10, &menuBar);
    RegisterMenuResource(20, &menuBar);
    MakeFrame(FCF_TITLEBAR | FCF_MENU, 10);
    HWND hwndMenu = WinWindowFromID(hwndFrame, FID_MENU);
    ASSERT_NE(hwndMenu, nullptr);
    HWND hwndPopup = WinLoadMenu(hwndClient, nullptr, 20);
    ASSERT_NE(hwndPopup, nullptr);
    for (HWND hwnd : {hwndMenu, hwndPopup}) {
        EXPECT_EQ(ItemText(hwnd, 113), "~Use DIVE");
        EXPECT_TRUE(WinSendMsg(hwnd, MM_SETITEMTEXT, 113, MpFromPointer("Use DIVE - 16M Colors")));
        EXPECT_EQ(ItemText(hwnd, 113), "Use DIVE - 16M Colors");
        // TRUE in the upper short of mp1 searches submenus too, which 114 needs since it sits
        // inside Options; mp2 is the mask of attributes to change and their new values.
        EXPECT_TRUE(WinSendMsg(hwnd, MM_SETITEMATTR, MpFrom2Short(114, TRUE), MpFrom2Short(MIA_DISABLED, MIA_DISABLED)));
        EXPECT_EQ(WinSendMsg(hwnd, MM_QUERYITEMATTR, MpFrom2Short(114, TRUE), MIA_DISABLED), MIA_DISABLED);
        EXPECT_TRUE(WinSendMsg(hwnd, MM_SETITEMATTR, MpFrom2Short(203, TRUE), MpFrom2Short(MIA_CHECKED, MIA_CHECKED)));
        // Queried with a mask of both attributes, the answer holds only MIA_CHECKED, so setting
        // checked did not also disable 203.
        EXPECT_EQ(WinSendMsg(hwnd, MM_QUERYITEMATTR, MpFrom2Short(203, TRUE), MIA_CHECKED | MIA_DISABLED), MIA_CHECKED);
        EXPECT_FALSE(WinSendMsg(hwnd, MM_SETITEMTEXT, 999, MpFromPointer("x")));
    }
    // The menu bar takes its room at the top of the frame.
    ShowFrame(0, 0, 200, 150);
    SWP swpClient;
    ASSERT_TRUE(WinQueryWindowPos(hwndClient, &swpClient));
    EXPECT_EQ(swpClient.y, 0);
    EXPECT_GT(swpClient.cy, 0);
    EXPECT_LT(swpClient.cy, 150);
    RECTL rcl{0, 0, 200, 150};
    // TRUE turns the frame rectangle into its client rectangle, whose height must match the
    // client's actual one.
    ASSERT_TRUE(WinCalcFrameRect(hwndFrame, &rcl, TRUE));
    EXPECT_EQ(rcl.yTop - rcl.yBottom, swpClient.cy);
    WinDestroyWindow(hwndPopup);
}

// ---- Dialogs ------------------------------------------------------------------------------

const DialogItemTemplate aDialogItems[] = {
    {WC_STATIC, 0xFFFF, "Label", SS_TEXT | DT_LEFT, 5, 20, 40, 8, nullptr},
    {WC_ENTRYFIELD, 401, "", ES_READONLY, 50, 20, 30, 8, nullptr},
    {WC_BUTTON, 23, "~OK", BS_DEFAULT, 20, 4, 30, 12, "10.System Proportional"},
};
// Position and sizes are in dialog units, which become pels by DIALOG_UNIT_PELS.
const DialogTemplate dialogTest{"Test Dialog", 10, 10, 100, 40, FCF_TITLEBAR | FCF_SYSMENU, nullptr, aDialogItems, 3};

// At WM_INITDLG it fills the read-only field and centres the dialog by moving its lower-left
// corner to half the screen minus half the dialog.
MRESULT CenteringDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) {
        WinSetDlgItemText(hwnd, 401, "YES");
        SWP swp;
        WinQueryWindowPos(hwnd, &swp);
        WinSetWindowPos(hwnd, HWND_TOP, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) / 2 - swp.cx / 2,
                        WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) / 2 - swp.cy / 2, 0, 0, SWP_MOVE);
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

struct DialogSeen {
    std::string strField;
    SWP swp;
    ULONG idDlg = 0;
};

TEST_F(WindowTest, DialogIsFilledCentredAndEndsByItsCommand) {
    RegisterDialogResource(777, &dialogTest);
    DialogSeen seen;
    // The observer runs while the dialog is up, reads its field and position, and then sends the
    // OK button's command, whose default handling ends the dialog with 23.
    SetDialogObserver(
        [](void* p, HWND hwndDlg, ULONG idDlg) {
            auto* pSeen = static_cast<DialogSeen*>(p);
            char ach[16];
            WinQueryDlgItemText(hwndDlg, 401, sizeof ach, ach);
            pSeen->strField = ach;
            WinQueryWindowPos(hwndDlg, &pSeen->swp);
            pSeen->idDlg = idDlg;
            // The OK button's command, as a press sends it.
            WinSendMsg(hwndDlg, WM_COMMAND, MpFrom2Short(23, 0), MpFrom2Short(CMDSRC_PUSHBUTTON, 0));
        },
        &seen);
    const ULONG ulResult = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, CenteringDialogProc, nullptr, 777, nullptr);
    SetDialogObserver(nullptr, nullptr);
    EXPECT_EQ(ulResult, 23u);
    EXPECT_EQ(seen.idDlg, 777u);
    EXPECT_EQ(seen.strField, "YES");
    EXPECT_EQ(seen.swp.cx, 100 * DIALOG_UNIT_PELS);
    EXPECT_EQ(seen.swp.cy, 40 * DIALOG_UNIT_PELS);
    // Centring subtracts half the width; the fixed 100 here is half of 200 pels, so this holds
    // only together with a width of 100 units at 2 pels a unit.
    EXPECT_EQ(seen.swp.x, WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN) / 2 - 100);
    EXPECT_EQ(seen.swp.y, WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN) / 2 - 40);
    // An id with no registered dialog gives DID_ERROR.
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, CenteringDialogProc, nullptr, 778, nullptr), DID_ERROR);
}

// ---- Help -----------------------------------------------------------------------------------

const HelpSubtableEntry aSubtable[] = {{113, 30014}, {203, 40041}};
// Menu items 113 and 203 map to panels 30014 and 40041.
const HelpSubtable subtable{aSubtable, 2};
const HelpTableEntry aTable[] = {{10, 2500, 40000}};
// Resource 10, the frame's id, maps to subtable 2500 and to 40000 as its extended help panel.
const HelpTable table{aTable, 1};

// A help file in the temporary directory named with the process id so separate runs do not share
// it; the destructor removes it.
struct HelpFile {
    fs::path path = fs::temp_directory_path() / ("kaviro-help-" + std::to_string(getpid()) + ".hlp");
    HelpFile() {
        std::ofstream(path) << ":panel id=40000 title=\"Main\"\nMain window.\n"
                               ":panel id=30014 title=\"Use DIVE\"\nDIVE.\n"
                               ":panel id=40041 title=\"Index\"\nIndex.\n"
                               ":panel id=40043 title=\"Using help\" role=usinghelp\nHelp on help.\n";
    }
    ~HelpFile() { fs::remove(path); }
};

TEST_F(WindowTest, MissingHelpLibraryMakesNoInstance) {
    RegisterHelpTableResource(1000, &table);
    HELPINIT hinit{sizeof(HELPINIT), 0, HelpTableFromId(1000), "T", 0, "NO-SUCH-LIBRARY.HLP"};
    // A library that cannot be opened yields no instance, and the reason lands in
    // hinit.ulReturnCode.
    EXPECT_EQ(WinCreateHelpInstance(1, &hinit), nullptr);
    EXPECT_EQ(hinit.ulReturnCode, HMERR_OPEN_LIB_FILE);
}

TEST_F(WindowTest, HelpShowsPanelsByMessageAndByF1OnAMenuItem) {
    RegisterMenuResource(10, &menuBar);
    RegisterHelpTableResource(1000, &table);
    RegisterHelpSubtableResource(2500, &subtable);
    MakeFrame(FCF_TITLEBAR | FCF_MENU, 10);
    HelpFile file;
    const std::string strPath = file.path.string();
    HELPINIT hinit{sizeof(HELPINIT), 0, HelpTableFromId(1000), "KAVIRO Help", 0, strPath.c_str()};
    HWND hwndHelp = WinCreateHelpInstance(1, &hinit);
    ASSERT_NE(hwndHelp, nullptr);
    EXPECT_EQ(hinit.ulReturnCode, 0u);
    ASSERT_TRUE(WinAssociateHelpInstance(hwndHelp, hwndFrame));
    // With no panel given, the panel marked role=usinghelp, 40043, is shown.
    EXPECT_EQ(WinSendMsg(hwndHelp, HM_DISPLAY_HELP, 0, 0), 0u);
    EXPECT_EQ(WinSendMsg(hwndHelp, HM_QUERY_DISPLAYED, 0, 0), 40043u);
    // Extended help shows panel 40000, the one the table gives resource 10 of the associated
    // frame.
    EXPECT_EQ(WinSendMsg(hwndHelp, HM_EXT_HELP, 0, 0), 0u);
    EXPECT_EQ(WinSendMsg(hwndHelp, HM_QUERY_DISPLAYED, 0, 0), 40000u);
    EXPECT_EQ(WinSendMsg(hwndHelp, HM_HELP_INDEX, 0, 0), 0u);
    // An id that has no panel in the file gives an error instead of 0.
    EXPECT_EQ(WinSendMsg(hwndHelp, HM_DISPLAY_HELP, MpFrom2Short(12345, 0), 0), HMERR_PANEL_NOT_FOUND);

    // F1 with "Use DIVE" highlighted in the Options menu of the bar.
    Window* pMenu = AsWindow(WinWindowFromID(hwndFrame, FID_MENU));
    ASSERT_NE(pMenu, nullptr);
    QMenu* pOptions = pMenu->pMenuBar->actions().front()->menu();
    ASSERT_NE(pOptions, nullptr);
    // Highlights "Use DIVE", the first entry of Options, and sends F1 straight to the menu, so the
    // help looks up item 113 in the subtable and shows 30014.
    pOptions->setActiveAction(pOptions->actions().front());
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(pOptions, &f1);
    EXPECT_EQ(WinSendMsg(hwndHelp, HM_QUERY_DISPLAYED, 0, 0), 30014u);
    EXPECT_TRUE(WinDestroyHelpInstance(hwndHelp));
}

// ---- The DIVE screen ---------------------------------------------------------------------------

TEST_F(WindowTest, ModuleDrawingLandsInTheWindowInsideTheVisibleRectangles) {
    MakeFrame();
    ShowFrame(50, 60, 4, 3);
    // The directory is set only for this load and cleared after it, so later loads use the default
    // search again.
    SetModuleDirectory(KAVIRO_TEST_MODULE_DIR);
    HMODULE hmod = nullptr;
    ASSERT_EQ(DosLoadModule("TESTMOD", &hmod), NO_ERROR);
    SetModuleDirectory(nullptr);
    PFN pfn = nullptr;
    ASSERT_EQ(DosQueryProcAddr(hmod, "TestModuleDraw", &pfn), NO_ERROR);
    // The signature must match TestModuleDraw exactly, since the address comes back untyped.
    auto pfnDraw = reinterpret_cast<int (*)(int32_t, int32_t, int32_t, int32_t, const uint8_t*, const RECTL*, uint32_t)>(pfn);
    // A 4 x 3 picture, pel (x, row from the top) = (10x, 100 + row, 7).
    std::vector<uint8_t> ab(4 * 3 * 3);
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 4; ++x) {
            ab[size_t(row * 4 + x) * 3] = uint8_t(10 * x);
            ab[size_t(row * 4 + x) * 3 + 1] = uint8_t(100 + row);
            ab[size_t(row * 4 + x) * 3 + 2] = 7;
        }
    POINTL pt{0, 0};
    // The client's lower-left corner on the screen, because the module draws in screen
    // coordinates.
    ASSERT_TRUE(WinMapWindowPoints(hwndClient, HWND_DESKTOP, &pt, 1));
    // Only the left half is visible.
    const RECTL rclVisible{0, 0, 2, 3};
    HPS hps = WinGetPS(hwndClient);
    const RECTL rclAll{0, 0, 4, 3};
    // Black first, so any pel the module does not draw reads 0.
    WinFillRect(hps, &rclAll, CLR_BLACK);
    WinReleasePS(hps);
    ASSERT_EQ(pfnDraw(pt.x, pt.y, 4, 3, ab.data(), &rclVisible, 1), 1);
    std::vector<uint32_t> aul(12);
    ASSERT_TRUE(CaptureWindowPixels(hwndClient, 4, 3, aul.data()));
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 4; ++x) {
            // Captured rows run from the top like the picture's rows; pels in the left two columns
            // come from the picture and the rest stay black.
            const uint32_t ulExpected = x < 2 ? uint32_t(10 * x) << 16 | uint32_t(100 + row) << 8 | 7 : 0;
            EXPECT_EQ(aul[size_t(row * 4 + x)], ulExpected) << x << "," << row;
        }
    DosFreeModule(hmod);
}

}  // namespace

// The desktop groups a window under the launcher whose entry carries the
// window's class: the name the window layer gives its windows is the name of
// the desktop entry the install puts in share/applications, and the class
// that entry names.
TEST(DesktopEntry, WindowsCarryTheNameOfTheInstalledDesktopEntry) {
    const fs::path pathEntry = fs::path(KAVIRO_SOURCE_DIR) / "dist" / "kaviro.desktop";
    std::ifstream file(pathEntry);
    ASSERT_TRUE(file) << pathEntry;
    std::string strLine, strWmClass;
    while (std::getline(file, strLine))
        if (strLine.rfind("StartupWMClass=", 0) == 0) strWmClass = strLine.substr(std::strlen("StartupWMClass="));
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString() + ".desktop", pathEntry.filename().string());
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), strWmClass);
}
