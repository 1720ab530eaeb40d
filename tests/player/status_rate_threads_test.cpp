// The rate the status field shows is the rate the user sees, at every pace.
//
// The player runs as at start-up: the movie opens, Play follows before the
// first picture is painted, and the decoder thread and the paint alternate.
// The time comes from a clock of the test's own, which moves only where the
// test moves it: by the pace's period while the thread waits for the
// picture's time (the window has painted everything), and in the Unlimited
// pace at each paint. Pictures one period apart must read as one period's
// rate.
#include <atomic>

#include "tests/player/player_window.h"

namespace {

using namespace player_test;

constexpr uint64_t CLOCK_FREQUENCY = 1000000;  // microseconds

std::atomic<uint64_t> ullClock{1000000};
uint64_t ClockTicks() { return ullClock.load(); }
uint64_t ClockFrequency() { return CLOCK_FREQUENCY; }

uint64_t ullPaintStep = 0;
void AdvanceClockAtPaint() { ullClock += ullPaintStep; }

class StatusRateThreads : public PlayerTest {
  protected:
    void SetUp() override {
        PlayerTest::SetUp();
        SetFrameTimerClock(ClockTicks, ClockFrequency);
    }
    void TearDown() override {
        if (fPlaying) HandleCommand(IDM_STOP, 0);
        DosPostEventSem(decoderThreadParams.hevPace);
        PlayerTest::TearDown();
        SetFrameTimerClock(nullptr, nullptr);
        WinStopTimer(hab, hwndClient, ID_PACE_TIMER);
        decoderThreadParams.ulTimerWord = TIMER_STOPPED;
        ulFrameInterval = 0;
    }
};

struct PaceCase {
    const char* pszPace;
    ULONG ulInterval;    // 0: Unlimited
    uint64_t ullStepUs;  // the clock's step per picture, so the rate shown
                         // must be exactly 1000000 / ullStepUs
};

TEST_F(StatusRateThreads, TheStatusRateIsTheRateOfThePicturesShown) {
    const PaceCase cases[] = {
        {"Slow", 200, 200000},
        {"Medium", 100, 100000},
        {"Fast", 66, 66000},
        {"Movie's own rate (25)", INTERVAL_MOVIE_RATE, 40000},
        {"Unlimited", 0, 7000},
    };
    constexpr int PICTURES = 20;
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.pszPace);
        fPlaying = 0;
        ASSERT_TRUE(Settle());
        // The pace as its command sets it. The pictures' times come from
        // the test's clock; the timer's own ticks only make the thread look.
        const bool fUnlimited = c.ulInterval == 0;
        ulFrameInterval = c.ulInterval;
        if (fUnlimited) decoderThreadParams.ulTimerWord = TIMER_UNLIMITED;
        ullPaintStep = fUnlimited ? c.ullStepUs : 0;
        pfnBeforePaint = AdvanceClockAtPaint;
        DosResetEventSem(decoderThreadParams.hevPace, nullptr);

        ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
        HandleCommand(IDM_PLAY, 0);
        while (cPicturesShown < PICTURES) {
            if (!fUnlimited) {
                // The thread waits for the tick with the next picture, and
                // the window has painted everything announced.
                ASSERT_TRUE(PumpUntil([] {
                    return iDecoderThreadPhase == PHASE_PACING && !fFramePending && cPicturesShown >= 1;
                }));
                ullClock += c.ullStepUs;
                WinSendMsg(hwndClient, WM_TIMER, ID_PACE_TIMER, 0);
            }
            const int cBefore = cPicturesShown;
            ASSERT_TRUE(PumpUntil([cBefore] { return cPicturesShown > cBefore; }));
        }
        const double rate = FrameRate(cPicturesShown);
        const double want = 1e6 / double(c.ullStepUs);
        EXPECT_NEAR(rate, want, want * 1e-9) << cPicturesShown << " pictures in " << ulTotalMs << " ms";
        HandleCommand(IDM_STOP, 0);
        pfnBeforePaint = nullptr;
        DosPostEventSem(decoderThreadParams.hevPace);
        ASSERT_TRUE(Settle());
    }
}

}  // namespace

namespace {

using namespace player_test;

// Waits until the decoder thread has posted something to the client and
// parked, without handing the post to the window.
bool AwaitAnnouncementQueued() {
    QElapsedTimer timer;
    timer.start();
    while (!(iDecoderThreadPhase == PHASE_PARKED && !hwndClient->Empty())) {
        if (timer.elapsed() > 10000) return false;
        AwaitPost();
    }
    return true;
}

// One release at a time: from Play's release until the picture that answers
// it is announced to the window, a second release is refused wherever the
// thread stands (not woken yet, waiting for the picture's time, or parked
// again with the announcement still queued); a second one would let it
// decode the next picture into the display buffer before this one is shown.
TEST_F(StatusRateThreads, AReleaseLastsUntilItsPictureIsAnnouncedToTheWindow) {
    ulFrameInterval = 200;
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
    HandleCommand(IDM_PLAY, 0);
    EXPECT_FALSE(ReleaseDecoderThread()) << "right after Play";
    ASSERT_TRUE(PumpUntil([] { return iDecoderThreadPhase == PHASE_PACING && !fFramePending; }));
    EXPECT_FALSE(ReleaseDecoderThread()) << "while the picture waits for its time";
    ASSERT_EQ(cPicturesShown, 1);

    ullClock += 200000;
    WinSendMsg(hwndClient, WM_TIMER, ID_PACE_TIMER, 0);
    ASSERT_TRUE(AwaitAnnouncementQueued());
    EXPECT_FALSE(ReleaseDecoderThread()) << "announced, the announcement not yet received";

    // Its paint releases the thread for the next picture, once.
    ASSERT_TRUE(PumpUntil([] { return cPicturesShown == 2 && iDecoderThreadPhase == PHASE_PACING; }));
    EXPECT_FALSE(ReleaseDecoderThread()) << "the next picture waits for its time";
    EXPECT_EQ(Count(UM_SHOWFRAME), 1);
}

}  // namespace
