// The frame timer on a clock of the test's own: elapsed time rounded to the
// nearest millisecond of the clock's frequency, the frequency asked once,
// and the time of each picture from its release to the paint that shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "player/frame_stats.h"

namespace {

uint64_t ullNow = 0;
uint64_t ullFrequency = 1000;
int cFrequencyQueries = 0;

uint64_t TestTicks() { return ullNow; }
uint64_t TestFrequency() {
    ++cFrequencyQueries;
    return ullFrequency;
}

class FrameTimerClock : public ::testing::Test {
  protected:
    void SetUp() override {
        ullNow = 1000;
        ullFrequency = 1000;
        cFrequencyQueries = 0;
        SetFrameTimerClock(TestTicks, TestFrequency);
        ResetFrameStats();
        ulTotalMs = 0;
        iBSeen = 0;
    }
    void TearDown() override {
        SetFrameTimerClock(nullptr, nullptr);
        ResetFrameStats();
        ulTotalMs = 0;
        iBSeen = 0;
    }
};

TEST_F(FrameTimerClock, ElapsedTimeRoundsToTheNearestMillisecondAndAHalfDown) {
    struct Case {
        uint64_t ullStart;
        uint64_t ullTicks;
        uint32_t ulMs;
    };
    ullFrequency = 2000;
    const Case cases[] = {
        {1000, 0, 0},
        {1000, 1, 0},     // 0.5 ms
        {1000, 3, 1},     // 1.5 ms
        {1000, 4, 2},     // 2 ms
        {1000, 7001, 3500},
        // A span across the counter's wrap-around.
        {std::numeric_limits<uint64_t>::max() - 1, 6, 3},
    };
    for (const Case& c : cases) {
        ullNow = c.ullStart + c.ullTicks;
        EXPECT_EQ(ElapsedMs(c.ullStart), c.ulMs) << c.ullTicks << " ticks";
    }
}

TEST_F(FrameTimerClock, AsksForTheFrequencyOnceAndKeepsIt) {
    ullNow = 1500;
    EXPECT_EQ(ElapsedMs(1000), 500u);
    ullFrequency = 2000;
    EXPECT_EQ(ElapsedMs(1000), 500u);
    EXPECT_EQ(cFrequencyQueries, 1);
    // Another clock is asked again.
    SetFrameTimerClock(TestTicks, TestFrequency);
    EXPECT_EQ(ElapsedMs(1000), 250u);
    EXPECT_EQ(cFrequencyQueries, 2);
}

// Each picture is timed from the release of the decoder thread to the paint
// that shows it.
TEST_F(FrameTimerClock, APictureIsTimedFromItsReleaseToItsPaint) {
    StartFrameTimer();
    ullNow += 37;
    const uint32_t ulMs = StopFrameTimer();
    EXPECT_EQ(ulMs, 37u);
    AccumulateFrameStats(2, ulMs);
    EXPECT_EQ(PictureTypeStats[2].ulMs, 37u);
    EXPECT_EQ(ulTotalMs, 37u);
}

// The parts of a millisecond are carried from one picture to the next, so
// that the total follows the clock: pictures 33.367 ms apart (29.97 a
// second) make 29.97 pictures a second, not the 30.3 of 33 ms each.
TEST_F(FrameTimerClock, PartsOfAMillisecondAddUpInsteadOfBeingRoundedAway) {
    ullFrequency = 30000;  // ticks of 1/30 ms
    int cPicturesShown = 1;
    for (int i = 0; i < 300; ++i) {
        StartFrameTimer();
        ullNow += 1001;  // 1001/30 ms
        AccumulateFrameStats(1, StopFrameTimer());
        ++cPicturesShown;
    }
    EXPECT_EQ(ulTotalMs, 10010u);
    EXPECT_NEAR(FrameRate(cPicturesShown), 29.97, 0.005);
}

// The first picture after an opening is counted but not timed: three
// pictures shown in 100 ms of measured time make 20.0 pictures a second.
TEST_F(FrameTimerClock, ThreePicturesInOneHundredMillisecondsMakeTwentyPerSecond) {
    const struct {
        int iType;
        uint64_t ullMs;
    } pictures[] = {{1, 30}, {3, 60}, {2, 40}};
    int cPicturesShown = 0;
    for (const auto& picture : pictures) {
        StartFrameTimer();
        ullNow += picture.ullMs;
        // The paint of the picture.
        if (++cPicturesShown != 1) AccumulateFrameStats(picture.iType, StopFrameTimer());
    }
    EXPECT_EQ(ulTotalMs, 100u);
    EXPECT_DOUBLE_EQ(FrameRate(cPicturesShown), 20.0);
    EXPECT_STREQ(PictureTypeText(), "IBP");
}

}  // namespace
