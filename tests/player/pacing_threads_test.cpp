// Pacing: after decoding a picture the decoder thread waits until the
// picture's time on the schedule, and only while pacing runs; a late
// picture goes at once and the pictures after it keep their times. The
// time comes from a clock of the test's own (in milliseconds), which moves
// only where the test moves it; each move is followed by a tick of the
// pacing timer, which makes the waiting thread look at the clock. No test
// here measures a speed: each waits for what must happen, and checks that
// nothing happens before.
#include <atomic>

#include "tests/player/player_window.h"

namespace {

using namespace player_test;

constexpr ULONG A_MINUTE = 60000;

std::atomic<uint64_t> ullClockMs{5000};
uint64_t ClockTicks() { return ullClockMs.load(); }
uint64_t ClockFrequency() { return 1000; }

class PacingThreads : public PlayerTest {
  protected:
    void SetUp() override {
        PlayerTest::SetUp();
        SetFrameTimerClock(ClockTicks, ClockFrequency);
        ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
        ASSERT_TRUE(Settle());
        DosResetEventSem(decoderThreadParams.hevPace, nullptr);
        aReceived.clear();
    }
    void TearDown() override {
        // Lets a waiting thread go.
        decoderThreadParams.ulTimerWord = TIMER_STOPPED;
        DosPostEventSem(decoderThreadParams.hevPace);
        PlayerTest::TearDown();
        SetFrameTimerClock(nullptr, nullptr);
        ulFrameInterval = 0;
    }
    // Pacing as Play starts it: the schedule begins now.
    static void StartPacingNow(ULONG ulInterval, ULONG ulTimerWord) {
        ulFrameInterval = ulInterval;
        decoderThreadParams.ulTimerWord = ulTimerWord;
        RestartPictureSchedule();
    }
    // The clock moves to ms after the schedule's start and the timer ticks.
    static void ClockAt(uint64_t ullStart, uint64_t ms) {
        ullClockMs = ullStart + ms;
        WinSendMsg(hwndClient, WM_TIMER, ID_PACE_TIMER, 0);
    }
    // The thread has been released, decoded, and waits for the picture's
    // time; a few rounds of the loop bring no announcement.
    static bool PaceWasReset() { return DosResetEventSem(decoderThreadParams.hevPace, nullptr) == ERROR_ALREADY_RESET; }
    static bool WaitsWithoutAnnouncing(int cShown) {
        if (!PumpUntil([] { return iDecoderThreadPhase == PHASE_PACING; })) return false;
        for (int i = 0; i < 5; ++i) {
            PumpOnce();
            AwaitPost();
        }
        return Count(UM_SHOWFRAME) == cShown;
    }
};

// Slow (200 ms), Fast (66 ms), and the movie's own rate (25 pictures a
// second: 40 ms), each from a schedule started at Play.
TEST_F(PacingThreads, EachPictureWaitsForItsTimeOnTheClockNotForATick) {
    const struct {
        const char* pszPace;
        ULONG ulInterval, ulTimerWord;
        uint64_t ullPeriod;
    } cases[] = {
        {"Slow", 200, ID_PACE_TIMER, 200},
        {"Fast", 66, ID_PACE_TIMER, 66},
        {"Movie's own rate", INTERVAL_MOVIE_RATE, TIMER_SCHEDULED, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszPace);
        aReceived.clear();
        const uint64_t ullStart = ullClockMs;
        StartPacingNow(c.ulInterval, c.ulTimerWord);
        for (int n = 1; n <= 3; ++n) {
            DosPostEventSem(decoderThreadParams.hevGo);
            ASSERT_TRUE(WaitsWithoutAnnouncing(n - 1)) << "picture " << n;
            // A tick a millisecond early does not let it go.
            ClockAt(ullStart, n * c.ullPeriod - 1);
            ASSERT_TRUE(WaitsWithoutAnnouncing(n - 1)) << "picture " << n;
            ClockAt(ullStart, n * c.ullPeriod);
            ASSERT_TRUE(PumpUntil([n] { return Count(UM_SHOWFRAME) == n; })) << "picture " << n;
            ASSERT_TRUE(Settle());
        }
        ASSERT_TRUE(PaceWasReset());
    }
}

TEST_F(PacingThreads, ALatePictureGoesAtOnceAndTheNextKeepsItsTime) {
    const uint64_t ullStart = ullClockMs;
    StartPacingNow(200, ID_PACE_TIMER);
    // Picture 1 was due at 200: decoding ended at 290.
    ullClockMs = ullStart + 290;
    DosPostEventSem(decoderThreadParams.hevGo);
    ASSERT_TRUE(PumpUntil([] { return Count(UM_SHOWFRAME) == 1; }));
    ASSERT_TRUE(Settle());
    // Picture 2 is due at 400, not 490.
    DosPostEventSem(decoderThreadParams.hevGo);
    ASSERT_TRUE(WaitsWithoutAnnouncing(1));
    ClockAt(ullStart, 399);
    ASSERT_TRUE(WaitsWithoutAnnouncing(1));
    ClockAt(ullStart, 400);
    ASSERT_TRUE(PumpUntil([] { return Count(UM_SHOWFRAME) == 2; }));
    ASSERT_TRUE(Settle());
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

TEST_F(PacingThreads, AFailedTimerStillPacesByTheClock) {
    // A failed start of the timer leaves 0, which is neither special value:
    // the thread paces by the clock alone.
    const uint64_t ullStart = ullClockMs;
    StartPacingNow(100, 0);
    DosPostEventSem(decoderThreadParams.hevGo);
    ASSERT_TRUE(WaitsWithoutAnnouncing(0));
    ullClockMs = ullStart + 100;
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
        // The end, if this was the last picture, follows its announcement.
        ASSERT_TRUE(Settle());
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
    // The first picture is the open's; one wake-up per later picture of
    // the movie, the last one the end's.
    EXPECT_EQ(Count(UM_SHOWFRAME), 24);
}

// Playing on after the end (the movie again in a loop, or the next of a
// list) starts the pictures' times afresh: the time the end and the opening
// took must not make the first pictures late, or they would go out in a
// rush, one right after another.
TEST_F(PacingThreads, PlayingOnAfterTheEndStartsTheScheduleAfresh) {
    fLoop = 1;
    ulFrameInterval = 200;
    const uint64_t ullStart = ullClockMs;
    HandleCommand(IDM_PLAY, 0);
    // The end and the reopening come three periods after the last picture's
    // time (less than a stall, which would start the schedule afresh anyway).
    pfnBeforePaint = [] {
        if (fLastPictureAnnounced) ullClockMs += 600;
    };
    for (uint64_t n = 1; Count(UM_ENDOFMOVIE) == 0; ++n) {
        ASSERT_LT(n, 100u);
        ASSERT_TRUE(PumpUntil([] {
            return (iDecoderThreadPhase == PHASE_PACING && !fFramePending && !fLastPictureAnnounced) ||
                   Count(UM_ENDOFMOVIE) > 0;
        }));
        if (Count(UM_ENDOFMOVIE) != 0) break;
        const int cBefore = Count(UM_SHOWFRAME);
        ClockAt(ullStart, n * 200);
        ASSERT_TRUE(PumpUntil([cBefore] { return Count(UM_SHOWFRAME) > cBefore; }));
    }
    // The loop's first picture waits one period from the reopening.
    const uint64_t ullReopened = ullClockMs;
    const int cShown = Count(UM_SHOWFRAME);
    ASSERT_TRUE(WaitsWithoutAnnouncing(cShown));
    ClockAt(ullReopened, 199);
    ASSERT_TRUE(WaitsWithoutAnnouncing(cShown));
    ClockAt(ullReopened, 200);
    ASSERT_TRUE(PumpUntil([cShown] { return Count(UM_SHOWFRAME) == cShown + 1; }));
    HandleCommand(IDM_STOP, 0);
}

}  // namespace
