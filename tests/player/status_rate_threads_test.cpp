// The rate the status field shows is the rate the user sees, at every pace.
//
// The player runs as at start-up: the movie opens, Play follows before the
// first picture is painted, and the decoder thread and the paint alternate.
// The time comes from a clock of the test's own, which moves only where the
// test moves it: at each pacing tick by the pace's interval (the thread is
// then waiting for the tick, the window for the picture), and in the
// Unlimited pace at each paint. Pictures one interval apart must read as
// 1000 / interval pictures a second.
#include <atomic>

#include "tests/player/player_window.h"

namespace {

using namespace player_test;

constexpr ULONG A_MINUTE = 60000;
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
    bool fUnlimited;
    uint64_t ullStepUs;  // the clock's step per picture
    double rate;         // what the status field must read
};

TEST_F(StatusRateThreads, TheStatusRateIsTheRateOfThePicturesShown) {
    const PaceCase cases[] = {
        {"Slow", false, 200000, 5.0},
        {"Medium", false, 100000, 10.0},
        {"Fast", false, 66000, 15.15},
        {"Unlimited", true, 7000, 142.86},
    };
    constexpr int PICTURES = 20;
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.pszPace);
        fPlaying = 0;
        ASSERT_TRUE(Settle());
        // A pace whose ticks only the test gives (the timer's own would come
        // after a minute).
        ulFrameInterval = c.fUnlimited ? 0 : A_MINUTE;
        if (c.fUnlimited) decoderThreadParams.ulTimerWord = TIMER_UNLIMITED;
        ullPaintStep = c.fUnlimited ? c.ullStepUs : 0;
        pfnBeforePaint = AdvanceClockAtPaint;
        DosResetEventSem(decoderThreadParams.hevPace, nullptr);

        ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
        HandleCommand(IDM_PLAY, 0);
        while (cPicturesShown < PICTURES) {
            if (!c.fUnlimited) {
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
        EXPECT_NEAR(rate, c.rate, c.rate * 0.01) << cPicturesShown << " pictures in " << ulTotalMs << " ms";
        HandleCommand(IDM_STOP, 0);
        pfnBeforePaint = nullptr;
        DosPostEventSem(decoderThreadParams.hevPace);
        ASSERT_TRUE(Settle());
    }
}

}  // namespace
