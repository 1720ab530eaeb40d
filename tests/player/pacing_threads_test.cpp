// Pacing: after decoding a picture the decoder thread waits for the next
// tick of the pacing timer, at most one interval, and only while a timer
// runs; a tick that came during decoding lets the picture go at once. No
// test here measures a speed: each waits for what must happen, and an
// interval of a minute stands for a wait that must not be made (the pump
// gives up long before).
#include "tests/player/player_window.h"

namespace {

using namespace player_test;

constexpr ULONG A_MINUTE = 60000;

class PacingThreads : public PlayerTest {
  protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
        ASSERT_TRUE(Settle());
        DosResetEventSem(decoderThreadParams.hevPace, nullptr);
        aReceived.clear();
    }
    void TearDown() override {
        // Lets a waiting thread go.
        DosPostEventSem(decoderThreadParams.hevPace);
        PlayerTest::TearDown();
        decoderThreadParams.ulTimerWord = TIMER_STOPPED;
        ulFrameInterval = 0;
    }
    static bool PaceWasReset() { return DosResetEventSem(decoderThreadParams.hevPace, nullptr) == ERROR_ALREADY_RESET; }
};

TEST_F(PacingThreads, WithTheTimerRunningThePictureWaitsForTheTick) {
    decoderThreadParams.ulTimerWord = ID_PACE_TIMER;
    ulFrameInterval = A_MINUTE;
    DosPostEventSem(decoderThreadParams.hevGo);
    ASSERT_TRUE(PumpUntil([] { return iDecoderThreadPhase == PHASE_PACING; }));
    for (int i = 0; i < 5; ++i) PumpOnce();
    EXPECT_EQ(Count(UM_SHOWFRAME), 0);

    // The tick, as the client's WM_TIMER posts it.
    WinSendMsg(hwndClient, WM_TIMER, ID_PACE_TIMER, 0);
    ASSERT_TRUE(PumpUntil([] { return Count(UM_SHOWFRAME) == 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(PaceWasReset());
    EXPECT_EQ(Count(UM_SHOWFRAME), 1);
}

TEST_F(PacingThreads, ATickDuringDecodingLetsThePictureGoAtOnce) {
    decoderThreadParams.ulTimerWord = ID_PACE_TIMER;
    ulFrameInterval = A_MINUTE;
    DosPostEventSem(decoderThreadParams.hevPace);
    DosPostEventSem(decoderThreadParams.hevGo);
    ASSERT_TRUE(PumpUntil([] { return Count(UM_SHOWFRAME) == 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(PaceWasReset());
}

TEST_F(PacingThreads, UnlimitedAndStoppedNeverWait) {
    for (ULONG ulWord : {TIMER_UNLIMITED, TIMER_STOPPED}) {
        SCOPED_TRACE(ulWord);
        aReceived.clear();
        decoderThreadParams.ulTimerWord = ulWord;
        ulFrameInterval = A_MINUTE;
        DosPostEventSem(decoderThreadParams.hevGo);
        ASSERT_TRUE(PumpUntil([] { return Count(UM_SHOWFRAME) == 1; }));
        ASSERT_TRUE(Settle());
    }
}

TEST_F(PacingThreads, AFailedTimerStillPacesByTheTimeLimit) {
    // A failed start of the timer leaves 0, which is neither special value:
    // the wait ends by its limit.
    decoderThreadParams.ulTimerWord = 0;
    ulFrameInterval = 20;
    DosPostEventSem(decoderThreadParams.hevGo);
    ASSERT_TRUE(PumpUntil([] { return Count(UM_SHOWFRAME) == 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count(UM_SHOWFRAME), 1);
}

TEST_F(PacingThreads, TheLastPictureIsAnnouncedThenTheEnd) {
    // Released picture by picture (no pacing) until the movie ends.
    for (int i = 0; i < 40 && !fAtEnd; ++i) {
        const int cBefore = Count(UM_SHOWFRAME);
        DosPostEventSem(decoderThreadParams.hevGo);
        ASSERT_TRUE(PumpUntil([cBefore] { return Count(UM_SHOWFRAME) > cBefore; }));
    }
    ASSERT_TRUE(fAtEnd);
    ASSERT_TRUE(Settle());
    std::vector<ULONG> aDecoderMessages;
    for (ULONG msg : aReceived)
        if (msg >= UM_SHOWFRAME && msg <= UM_RINGFULL) aDecoderMessages.push_back(msg);
    // The last picture is announced first, so that it is shown before the
    // end can open another movie.
    ASSERT_GE(aDecoderMessages.size(), 2u);
    EXPECT_EQ(aDecoderMessages[aDecoderMessages.size() - 2], UM_SHOWFRAME);
    EXPECT_EQ(aDecoderMessages.back(), UM_ENDOFMOVIE);
    EXPECT_EQ(Count(UM_ENDOFMOVIE), 1);
    // One wake-up per picture of the movie, the last one the end's.
    EXPECT_EQ(Count(UM_SHOWFRAME), 25);
}

}  // namespace
