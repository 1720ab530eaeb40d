// The frame-rate measurement behind the status field: rounding of the
// millisecond conversion, the folding of each shown picture into the totals
// of its type, and the "I"/"IBP" text.
#include <gtest/gtest.h>

#include "player/frame_stats.h"

namespace {

struct TicksCase {
    uint64_t ullTicks;
    uint64_t ullFrequency;
    uint32_t ulMs;
};

TEST(FrameTimer, ConvertsTicksToNearestMillisecondWithExactHalfRoundingDown) {
    const TicksCase cases[] = {
        {0, 1000, 0},
        {1, 1000, 1},
        {1, 2000, 0},              // 0.5 ms: an exact half rounds down
        {3, 2000, 1},              // 1.5 ms: likewise
        {1001, 2000, 500},         // 500.5 ms: likewise
        {7, 4000, 2},              // 1.75 ms: more than half rounds up
        {2, 3, 667},               // 666.67 ms
        {1, 3, 333},               // 333.33 ms
        {1193182, 1193182, 1000},  // one second of a slow counter
        {1193, 1193182, 1},        // 0.99985 ms
        {3000000000ull * 1000000, 1000000000, 3000000000u},  // 35 days in ns, no overflow
    };
    for (const TicksCase& c : cases)
        EXPECT_EQ(TicksToMs(c.ullTicks, c.ullFrequency), c.ulMs)
            << c.ullTicks << " ticks at " << c.ullFrequency << " Hz";
}

class FrameStats : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetFrameStats();
        ulTotalMs = 0;
        iBSeen = 0;
    }
    void TearDown() override { SetUp(); }
    // One shown picture of the given coding type that took ulMs.
    static void Show(int iType, uint32_t ulMs) { AccumulateFrameStats(iType, ulMs); }
};

TEST_F(FrameStats, FoldsEachPictureIntoItsType) {
    Show(1, 40);
    Show(2, 30);
    Show(2, 20);
    EXPECT_EQ(PictureTypeStats[1].iCount, 1);
    EXPECT_EQ(PictureTypeStats[1].ulMs, 40u);
    EXPECT_EQ(PictureTypeStats[2].iCount, 2);
    EXPECT_EQ(PictureTypeStats[2].ulMs, 50u);
    EXPECT_EQ(PictureTypeStats[3].iCount, 0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(PictureTypeStats[i].iType, i);
    EXPECT_EQ(ulTotalMs, 90u);
}

// The picture header files the picture in progress; the decoder thread
// takes its type out when it announces the picture, leaving record 0 clear.
TEST_F(FrameStats, TheAnnouncementTakesThePictureInProgress) {
    PictureTypeStats[0] = PictureTypeStat{3, 1, 0};
    EXPECT_EQ(TakePictureInProgress(), 3);
    EXPECT_EQ(PictureTypeStats[0].iType, 0);
    EXPECT_EQ(PictureTypeStats[0].iCount, 0);
    // A wake-up that parsed no picture header (the sequence end showed the
    // last reference picture) announces type 0.
    EXPECT_EQ(TakePictureInProgress(), 0);
}

TEST_F(FrameStats, RateCountsThePicturesAfterTheUntimedFirstOne) {
    EXPECT_EQ(FrameRate(1), 0.0);  // the first picture: nothing timed yet
    // Three pictures shown; the second and third took 100 ms together.
    Show(1, 60);
    Show(2, 40);
    EXPECT_DOUBLE_EQ(FrameRate(3), 20.0);
}

TEST_F(FrameStats, TypeTextTurnsToIbpAtTheFirstAccumulationAfterABPicture) {
    Show(1, 10);
    Show(2, 10);
    EXPECT_STREQ(PictureTypeText(), "I");
    Show(3, 10);
    EXPECT_STREQ(PictureTypeText(), "IBP");
    EXPECT_EQ(iBSeen, 1);
    Show(2, 10);
    EXPECT_EQ(iBSeen, 2);
}

TEST_F(FrameStats, WakeUpsWithoutAnIPOrBPictureFileTheirTimeNowhere) {
    Show(1, 10);
    Show(0, 25);  // the sequence end showed the last reference picture
    Show(4, 25);  // a D picture
    Show(7, 25);  // a reserved type
    EXPECT_EQ(ulTotalMs, 10u);
    int cTotal = 0;
    for (int i = 1; i <= 3; ++i) cTotal += PictureTypeStats[i].iCount;
    EXPECT_EQ(cTotal, 1);
}

}  // namespace
