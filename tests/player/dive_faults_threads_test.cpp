// A DIVE blit that fails while a movie plays. Its box is shown by the paint,
// which holds the display lock all the while the box is open, so the
// decoder thread, released for the next picture, waits at the lock with
// that picture: nothing may deadlock or be lost. After the box the movie
// plays on to its end.
#include "tests/gui/dive_test_support.h"
#include "tests/player/player_window.h"

namespace {

using namespace player_test;

class DiveFaultsThreads : public PlayerTest {
  protected:
    FakeDiveState* pFake = nullptr;

    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_EQ(BindDiveFrom(KAVIRO_FAKE_DIVE_DIR), 0);
        OpenDiveInstance();
        ASSERT_TRUE(fDiveAvailable);
        pFake = FakeDive();
        ASSERT_NE(pFake, nullptr);
        fUseDive = 1;
        SetUpColorTables();
    }

    void TearDown() override {
        if (pFake != nullptr) pFake->aulFailWith[FAKE_BLITIMAGE] = 0;
        boxes.pfnInsideBox = nullptr;
        fPlaying = 0;
        Settle();
        ForgetMovie();
        Settle();
        fUseDive = 0;
        SetUpColorTables();
        CloseDiveInstance();
        ForgetDiveBinding();
        PlayerTest::TearDown();
    }
};

// What the first box saw while it was open.
struct InsideFirstBox {
    DiveFaultsThreads* pTest = nullptr;
    FakeDiveState* pFake = nullptr;
    bool fFailOnce = false;
    int cBoxes = 0;
    bool fLockHeld = false;
    int cShowFramesWhileOpen = -1;
    bool fDecoderOut = false;
};
InsideFirstBox inside;

void WhileTheBoxIsOpen(void*) {
    if (++inside.cBoxes != 1) return;
    // The paint that opened the box holds the display lock.
    inside.fLockHeld = DosRequestMutexSem(hsemDisplay, SEM_IMMEDIATE_RETURN) == ERROR_SEM_BUSY;
    // The user reads the box: the box's own loop handles what is posted
    // meanwhile. The decoder thread was released before the blit; its next
    // picture must wait at the lock, so it announces nothing.
    const int cBefore = Count(UM_SHOWFRAME);
    for (int i = 0; i < 100; ++i) {
        DispatchPosted();
        AwaitPost();
    }
    inside.cShowFramesWhileOpen = Count(UM_SHOWFRAME) - cBefore;
    inside.fDecoderOut = iDecoderThreadPhase.load() == PHASE_DECODING;
    if (inside.fFailOnce) inside.pFake->aulFailWith[FAKE_BLITIMAGE] = 0;
}

TEST_F(DiveFaultsThreads, AFailingBlitIsToldAndTheMoviePlaysOnToItsEnd) {
    for (const bool fFailOnce : {true, false}) {
        SCOPED_TRACE(fFailOnce ? "failing once" : "failing every time");
        ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
        ASSERT_TRUE(Settle());
        WinSendMsg(hwndClient, WM_VRNENABLED, TRUE, 0);
        ASSERT_TRUE(fBlitterReady);
        boxes.boxes.clear();
        aReceived.clear();
        inside = InsideFirstBox{this, pFake, fFailOnce};
        boxes.pfnInsideBox = WhileTheBoxIsOpen;
        const int cBlitsBefore = pFake->acCalls[FAKE_BLITIMAGE];
        pFake->aulFailWith[FAKE_BLITIMAGE] = 0x1001;

        // The DIVE box also goes to standard output.
        testing::internal::CaptureStdout();
        HandleCommand(IDM_PLAY, 0);
        const bool fStopped = PumpUntil([] { return !fPlaying; }) && Settle();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(fStopped);
        pFake->aulFailWith[FAKE_BLITIMAGE] = 0;

        EXPECT_TRUE(inside.fLockHeld);
        EXPECT_EQ(inside.cShowFramesWhileOpen, 0);
        EXPECT_TRUE(inside.fDecoderOut);
        // Every picture was shown once, to the end.
        EXPECT_TRUE(fAtEnd);
        EXPECT_EQ(cPicturesShown, 25);
        EXPECT_EQ(Count(UM_SHOWFRAME), 24);
        const int cBlits = pFake->acCalls[FAKE_BLITIMAGE] - cBlitsBefore;
        ASSERT_FALSE(boxes.boxes.empty());
        for (const RecordedBox& box : boxes.boxes) {
            EXPECT_EQ(box.strText, "Error in DiveBlitImage (code = 0x1001)\n");
            EXPECT_EQ(box.strTitle, "KAVIRO DIVE Error");
        }
        EXPECT_EQ(boxes.boxes.size(), fFailOnce ? 1u : size_t(cBlits));
        EXPECT_GE(cBlits, 24);

        // The window still answers: back to start shows the first picture.
        boxes.boxes.clear();
        const int cBlitsAtEnd = pFake->acCalls[FAKE_BLITIMAGE];
        HandleCommand(IDM_REWIND, 0);
        ASSERT_TRUE(Settle());
        EXPECT_FALSE(fAtEnd);
        EXPECT_GT(pFake->acCalls[FAKE_BLITIMAGE], cBlitsAtEnd);
        EXPECT_TRUE(boxes.boxes.empty());
        boxes.pfnInsideBox = nullptr;
        ForgetMovie();
        ASSERT_TRUE(Settle());
    }
}

}  // namespace
