// The paint handler and the client's other display messages: the status
// field, the error flash, the colour change deferred to the paint, the
// release of the decoder thread, and the DIVE blitter following the
// window's visible region.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/dive_binding.h"
#include "display/paint.h"
#include "output/color_tables.h"
#include "player/decoder_thread.h"
#include "player/frame_stats.h"
#include "shell/client_window.h"
#include "shell/settings.h"
#include "tests/gui/dive_test_support.h"
#include "tests/gui/message_box_log.h"
#include "tests/gui/picture_window.h"

namespace {

ULONG StatusBackground() {
    ULONG ul = 0;
    WinQueryPresParam(hwndStatus, PP_BACKGROUNDCOLOR, 0, nullptr, sizeof ul, &ul, QPF_NOINHERIT);
    return ul;
}

// Posts of hevGo since the last look.
ULONG GoPosts() {
    ULONG c = 0;
    DosResetEventSem(decoderThreadParams.hevGo, &c);
    return c;
}

bool AllGray(const std::vector<uint32_t>& aul) {
    for (uint32_t ul : aul)
        if ((ul >> 16 & 0xFF) != (ul >> 8 & 0xFF) || (ul >> 8 & 0xFF) != (ul & 0xFF)) return false;
    return true;
}

class PaintHandler : public ::testing::Test {
  protected:
    void SetUp() override {
        ForgetDiveBinding();
        fUseDive = 0;
        fColor = 1;
        iOutputMode = OUTPUT_COLOR;
        SetUpColorTables();
        fPlaying = fFramePending = fColorPending = fNewListPending = iErrorFlash = 0;
        clrBackground = CLR_WHITE;
    }
    void TearDown() override {
        CloseDiveInstance();
        ForgetDiveBinding();
        fUseDive = 0;
        fPlaying = fColorPending = iErrorFlash = 0;
        fColor = 1;
        iOutputMode = OUTPUT_COLOR;
        SetUpColorTables();
    }
    FakeDiveState* UseFakeDive() {
        EXPECT_EQ(BindDiveFrom(KAVIRO_FAKE_DIVE_DIR), 0);
        FakeDiveState* pFake = FakeDive();
        if (pFake == nullptr) return nullptr;
        const int cLive = pFake->cLiveBuffers;
        *pFake = FakeDiveState{};
        pFake->cLiveBuffers = cLive;
        OpenDiveInstance();
        fUseDive = 1;
        return pFake;
    }
};

TEST_F(PaintHandler, WithoutAMovieOnlyTheBackgroundShowsAndTheStatusFieldStays) {
    MessageBoxLog log;
    clrBackground = 0x336699;
    PictureWindow window(90, 70);
    WinSetWindowText(hwndStatus, "unchanged");
    // Erase the whole area as the window layer does before a paint.
    const HPS hps = WinGetPS(hwndClient);
    RECTL rcl{0, 0, 90, 70};
    EXPECT_EQ(WinSendMsg(hwndClient, WM_ERASEBACKGROUND, MpFromPointer(hps), MpFromPointer(&rcl)), 0u);
    WinReleasePS(hps);
    window.ShowFrame();
    for (uint32_t ul : window.Grab()) ASSERT_EQ(ul, 0x336699u);
    EXPECT_EQ(window.StatusText(), "unchanged");
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(PaintHandler, StatusFieldGivesTheAreaSizeThePictureTypesAndTheRate) {
    MessageBoxLog log;
    PictureWindow window(160, 120);
    OpenedMovie movie("ibbp-176x144.m1v");
    window.Resize(352, 288);
    ASSERT_TRUE(movie.NextPicture());
    window.ShowFrame();
    // The first picture is counted, not timed.
    EXPECT_EQ(cPicturesShown, 1);
    EXPECT_EQ(window.StatusText(), "352x288 I 0.0 fps");

    // Three pictures shown in 100 ms of measured time, none of them B.
    cPicturesShown = 3;
    PictureTypeStats[1].ulMs = 60;
    PictureTypeStats[2].ulMs = 40;
    ulTotalMs = 100;
    iBSeen = 0;
    WinInvalidateRect(hwndClient, nullptr, FALSE);
    WinProcessPendingMessages(hab);
    EXPECT_EQ(window.StatusText(), "352x288 I 20.0 fps");
    iBSeen = 1;
    WinInvalidateRect(hwndClient, nullptr, FALSE);
    WinProcessPendingMessages(hab);
    EXPECT_EQ(window.StatusText(), "352x288 IBP 20.0 fps");
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(PaintHandler, AnErrorFlashLastsTwoPaintsThenTheGrayComesBack) {
    PictureWindow window(160, 120);
    OpenedMovie movie("intra-only.m1v");
    ASSERT_TRUE(movie.NextPicture());
    const ULONG ulRed = 0xFF0000;
    WinSetPresParam(hwndStatus, PP_BACKGROUNDCOLOR, sizeof ulRed, &ulRed);
    iErrorFlash = 1;
    window.ShowFrame();
    EXPECT_EQ(iErrorFlash, 2);
    EXPECT_EQ(StatusBackground(), 0xFF0000u);
    window.ShowFrame();
    EXPECT_EQ(iErrorFlash, 0);
    EXPECT_EQ(StatusBackground(), 0xCCCCCCu);
}

TEST_F(PaintHandler, WhilePlayingEachPaintReleasesTheDecoderForOneMorePicture) {
    PictureWindow window(176, 144);
    OpenedMovie movie("ibbp-176x144.m1v");
    ASSERT_TRUE(movie.NextPicture());
    GoPosts();
    window.ShowFrame();
    EXPECT_EQ(GoPosts(), 0u);  // stopped: a step shows one picture only
    fPlaying = 1;
    ASSERT_TRUE(movie.NextPicture());
    window.ShowFrame();
    EXPECT_EQ(GoPosts(), 1u);
}

// The paint of an announced picture releases the decoder thread before its
// blit, so that the next picture is decoded meanwhile; a paint with a colour
// change to make keeps the thread parked until the change is made. Either
// way each paint releases it once.
ULONG cGoPostsAtBlit = 0;
TEST_F(PaintHandler, AnAnnouncedPictureReleasesTheDecoderBeforeItsBlit) {
    FakeDiveState* pFake = UseFakeDive();
    ASSERT_NE(pFake, nullptr);
    PictureWindow window(176, 144);
    OpenedMovie movie("ibbp-176x144.m1v");
    SetUpBlitter(hwndClient, FALSE);
    pFake->pfnOnBlit = [] { DosQueryEventSem(decoderThreadParams.hevGo, &cGoPostsAtBlit); };
    const struct {
        int fColorPending;
        ULONG cAtBlit;
    } cases[] = {{0, 1}, {1, 0}, {0, 1}};
    fPlaying = 1;
    for (const auto& c : cases) {
        ASSERT_TRUE(movie.NextPicture());
        GoPosts();
        fColorPending = c.fColorPending;
        cGoPostsAtBlit = 99;
        const int cBlits = pFake->acCalls[FAKE_BLITIMAGE];
        window.ShowFrame();
        ASSERT_EQ(pFake->acCalls[FAKE_BLITIMAGE], cBlits + 1) << "colour change " << c.fColorPending;
        EXPECT_EQ(cGoPostsAtBlit, c.cAtBlit) << "colour change " << c.fColorPending;
        EXPECT_EQ(GoPosts(), 1u) << "colour change " << c.fColorPending;
    }
    pFake->pfnOnBlit = nullptr;
}

TEST_F(PaintHandler, AColourChangeDuringPlaybackWaitsForTheNextPaint) {
    MessageBoxLog log;
    PictureWindow window(176, 144);
    OpenedMovie movie("ibbp-176x144.m1v");
    fPlaying = 1;
    ASSERT_TRUE(movie.NextPicture());
    window.ShowFrame();
    ASSERT_FALSE(AllGray(window.Grab()));

    // The colour command while playing only marks the change.
    fColorPending = 1;
    ASSERT_TRUE(movie.NextPicture());
    window.ShowFrame();
    // The picture of that paint is still the colour one; the mode is gray
    // from now on, in a new display buffer with the gray palette.
    EXPECT_FALSE(AllGray(window.Grab()));
    EXPECT_EQ(fColorPending, 0);
    EXPECT_EQ(fColor, 0);
    EXPECT_EQ(iOutputMode, OUTPUT_GRAY);
    ASSERT_NE(hbmDisplay, nullptr);
    for (int i = 0; i < iPaletteSize; ++i) {
        const RGB2& rgb = pbmiDisplay->argbColor[i];
        ASSERT_TRUE(rgb.bRed == rgb.bGreen && rgb.bGreen == rgb.bBlue) << i;
    }
    ASSERT_TRUE(movie.NextPicture());
    window.ShowFrame();
    EXPECT_TRUE(AllGray(window.Grab()));
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(PaintHandler, ShowingTheWindowSetsUpTheBlitterForItsPlaceAndVisibleArea) {
    MessageBoxLog log;
    FakeDiveState* pFake = UseFakeDive();
    ASSERT_NE(pFake, nullptr);
    PictureWindow window(200, 150);
    // No movie yet: the source is the default 320 x 160.
    EXPECT_TRUE(fBlitterReady);
    EXPECT_EQ(pFake->lastSetup.ulSrcWidth, 320u);
    EXPECT_EQ(pFake->lastSetup.ulSrcHeight, 160u);

    iOutputMode = OUTPUT_GRAY;
    OpenedMovie movie("odd-162x98.m1v");
    window.Resize(243, 147);
    const SETUP_BLITTER& s = pFake->lastSetup;
    EXPECT_EQ(s.ulStructLen, sizeof(SETUP_BLITTER));
    EXPECT_EQ(s.fInvert, 0u);
    EXPECT_EQ(s.fccSrcColorFormat, FOURCC_GREY);
    EXPECT_EQ(s.ulSrcWidth, 162u);
    EXPECT_EQ(s.ulSrcHeight, 98u);
    EXPECT_EQ(s.ulSrcPosX, 0u);
    EXPECT_EQ(s.ulSrcPosY, 0u);
    EXPECT_EQ(s.ulDitherType, 1u);
    EXPECT_EQ(s.fccDstColorFormat, 0u);
    EXPECT_EQ(s.ulDstWidth, 243u);
    EXPECT_EQ(s.ulDstHeight, 147u);
    EXPECT_EQ(s.lDstPosX, 0);
    EXPECT_EQ(s.lDstPosY, 0);
    POINTL ptl{0, 0};
    WinMapWindowPoints(hwndClient, HWND_DESKTOP, &ptl, 1);
    EXPECT_EQ(s.lScreenPosX, ptl.x);
    EXPECT_EQ(s.lScreenPosY, ptl.y);
    // The whole area is visible: its rectangles cover 243 x 147 pels.
    ASSERT_GE(pFake->cLastRects, 1u);
    long cPels = 0;
    for (uint32_t i = 0; i < pFake->cLastRects; ++i) {
        const RECTL& r = pFake->arclLastRects[i];
        cPels += long(r.xRight - r.xLeft) * (r.yTop - r.yBottom);
    }
    EXPECT_EQ(cPels, 243L * 147);
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(PaintHandler, AHiddenWindowStopsTheBlitterButPlaybackGoesOn) {
    MessageBoxLog log;
    FakeDiveState* pFake = UseFakeDive();
    ASSERT_NE(pFake, nullptr);
    PictureWindow window(176, 144);
    OpenedMovie movie("ibbp-176x144.m1v");
    ASSERT_TRUE(fBlitterReady);

    WinShowWindow(hwndFrame, FALSE);
    WinProcessPendingMessages(hab);
    EXPECT_FALSE(fBlitterReady);
    EXPECT_TRUE(pFake->fLastSetupNone);
    // An empty visible region gives the same.
    SetUpBlitter(hwndClient, TRUE);
    EXPECT_FALSE(fBlitterReady);
    EXPECT_TRUE(pFake->fLastSetupNone);

    // Paints do not blit, but the status field changes and the decoder is
    // released.
    fPlaying = 1;
    GoPosts();
    ASSERT_TRUE(movie.NextPicture());
    const int cBlits = pFake->acCalls[FAKE_BLITIMAGE];
    WinSendMsg(hwndClient, UM_SHOWFRAME, 0, 0);
    WinSendMsg(hwndClient, WM_PAINT, 0, 0);
    EXPECT_EQ(pFake->acCalls[FAKE_BLITIMAGE], cBlits);
    EXPECT_EQ(window.StatusText(), "176x144 I 0.0 fps");
    EXPECT_EQ(GoPosts(), 1u);

    // Shown again: the blitter draws again.
    WinShowWindow(hwndFrame, TRUE);
    WinProcessPendingMessages(hab);
    EXPECT_TRUE(fBlitterReady);
    ASSERT_TRUE(movie.NextPicture());
    window.ShowFrame();
    EXPECT_EQ(pFake->acCalls[FAKE_BLITIMAGE], cBlits + 1);
    EXPECT_EQ(pFake->ulLastBlitBuffer, ulColorBuffer);
    EXPECT_TRUE(log.boxes.empty());
}

TEST_F(PaintHandler, ResizingPaintsAtOnceWithDiveAndKeepsTheSizeWhenMinimised) {
    FakeDiveState* pFake = UseFakeDive();
    ASSERT_NE(pFake, nullptr);
    PictureWindow window(176, 144);
    OpenedMovie movie("ibbp-176x144.m1v");
    ASSERT_TRUE(movie.NextPicture());
    window.ShowFrame();
    const int cBlits = pFake->acCalls[FAKE_BLITIMAGE];
    WinSendMsg(hwndClient, WM_SIZE, MpFrom2Short(176, 144), MpFrom2Short(200, 100));
    EXPECT_EQ(cxPicture, 200);
    EXPECT_EQ(cyPicture, 100);
    EXPECT_EQ(aptlBlit[1].x, 200);
    EXPECT_EQ(aptlBlit[1].y, 100);
    EXPECT_EQ(pFake->acCalls[FAKE_BLITIMAGE], cBlits + 1);
    // Minimised: width 0 keeps the size.
    WinSendMsg(hwndClient, WM_SIZE, MpFrom2Short(200, 100), MpFrom2Short(0, 0));
    EXPECT_EQ(cxPicture, 200);
    EXPECT_EQ(cyPicture, 100);
}

TEST_F(PaintHandler, DiveFailuresOfTheWindowMessagesAreReported) {
    FakeDiveState* pFake = UseFakeDive();
    ASSERT_NE(pFake, nullptr);
    PictureWindow window(176, 144);
    OpenedMovie movie("ibbp-176x144.m1v");
    ASSERT_TRUE(movie.NextPicture());
    MessageBoxLog log;
    testing::internal::CaptureStdout();

    pFake->aulFailWith[FAKE_BLITIMAGE] = 0x1001;
    window.ShowFrame();
    pFake->aulFailWith[FAKE_BLITIMAGE] = 0;
    pFake->aulFailWith[FAKE_SETPALETTE] = 0x1008;
    WinSendMsg(hwndClient, WM_REALIZEPALETTE, 0, 0);
    pFake->aulFailWith[FAKE_SETPALETTE] = 0;
    pFake->aulFailWith[FAKE_SETUPBLITTER] = 0x1002;
    WinSendMsg(hwndClient, WM_VRNENABLED, TRUE, 0);
    EXPECT_FALSE(fBlitterReady);
    pFake->aulFailWith[FAKE_SETUPBLITTER] = 0;
    testing::internal::GetCapturedStdout();

    const std::vector<std::string> expected = {
        "Error in DiveBlitImage (code = 0x1001)\n",
        "Error setting DIVE destination palette (code = 0x1008)\n",
        "Error in WM_VRNENABLED rects (code = 0x1002)\n",
    };
    EXPECT_EQ(log.Texts(), expected);
    // The failed blit still wrote the status field.
    EXPECT_EQ(window.StatusText(), "176x144 I 0.0 fps");
}

}  // namespace
