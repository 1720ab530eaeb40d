// The frame timer on a clock of the test's own: elapsed time rounded to the
// nearest millisecond of the clock's frequency, the frequency asked once,
// and the time of each wake-up from its start to the paint that shows its
// picture.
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

TEST_F(FrameTimerClock, AWakeUpIsTimedFromItsStartToItsPaint) {
    PictureTypeStats[0].ulMs = 77;
    StartFrameTimer();
    EXPECT_EQ(PictureTypeStats[0].ulMs, 0u);
    // The picture header files the picture.
    PictureTypeStats[0].iType = 2;
    PictureTypeStats[0].iCount = 1;
    ullNow += 37;
    StopFrameTimer();
    EXPECT_EQ(PictureTypeStats[0].ulMs, 37u);
    AccumulateFrameStats();
    EXPECT_EQ(PictureTypeStats[2].ulMs, 37u);
    EXPECT_EQ(ulTotalMs, 37u);
}

// The first picture after an opening is counted but not timed: three
// pictures shown in 100 ms of measured time make 20.0 pictures a second.
TEST_F(FrameTimerClock, ThreePicturesInOneHundredMillisecondsMakeTwentyPerSecond) {
    const struct {
        int iType;
        uint64_t ullMs;
    } wakeUps[] = {{1, 30}, {3, 60}, {2, 40}};
    int cPicturesShown = 0;
    for (const auto& w : wakeUps) {
        StartFrameTimer();
        PictureTypeStats[0].iType = w.iType;
        PictureTypeStats[0].iCount = 1;
        ullNow += w.ullMs;
        // The paint of the picture.
        if (++cPicturesShown != 1) {
            StopFrameTimer();
            AccumulateFrameStats();
        }
    }
    EXPECT_EQ(ulTotalMs, 100u);
    EXPECT_DOUBLE_EQ(FrameRate(cPicturesShown), 20.0);
    EXPECT_STREQ(PictureTypeText(), "IBP");
}

}  // namespace
