// The schedule of a paced movie's pictures: the rates the picture_rate
// codes stand for, due times that follow the start and never drift, late
// pictures that go at once, a stall that starts afresh, and a change of
// rate that goes on from the last picture's time.
#include <gtest/gtest.h>

#include "player/picture_schedule.h"

namespace {

TEST(PictureSchedule, EachPictureRateCodeGivesItsRateAndAReservedCodeTwentyFive) {
    const struct {
        int iCode;
        PictureRate rate;
        bool fReserved;
    } cases[] = {
        {1, {24000, 1001}, false}, {2, {24, 1}, false}, {3, {25, 1}, false},       {4, {30000, 1001}, false},
        {5, {30, 1}, false},       {6, {50, 1}, false}, {7, {60000, 1001}, false}, {8, {60, 1}, false},
        {0, {25, 1}, true},        {9, {25, 1}, true},  {15, {25, 1}, true},
    };
    for (const auto& c : cases) {
        bool fReserved = !c.fReserved;
        EXPECT_EQ(PictureRateOfCode(c.iCode, &fReserved), c.rate) << c.iCode;
        EXPECT_EQ(fReserved, c.fReserved) << c.iCode;
    }
    EXPECT_EQ(PictureRateOfInterval(66), (PictureRate{1000, 66}));
}

// Due times in microseconds from a start at 1000.
TEST(PictureSchedule, PictureNIsDueAtTheStartPlusNPeriodsWhateverTheRounding) {
    const struct {
        PictureRate rate;
        uint64_t n;
        uint64_t ullDue;
    } cases[] = {
        {{25, 1}, 1, 41000},
        {{25, 1}, 1500, 60001000},        // a minute
        {{30000, 1001}, 1, 34366},        // 33366.67 us, rounded down
        {{30000, 1001}, 1798, 59994266},  // 1798 pictures: 59.993267 s, no drift
        {{1000, 200}, 5, 1001000},        // Slow
        {{1000, 66}, 3, 199000},          // Fast
    };
    for (const auto& c : cases) {
        PictureSchedule schedule;
        schedule.Start(1000, c.rate, 1000000);
        uint64_t ullDue = 0;
        // Each picture is asked for on time.
        for (uint64_t n = 1; n <= c.n; ++n) ullDue = schedule.NextDue(ullDue);
        EXPECT_EQ(ullDue, c.ullDue) << c.rate.ulPictures << "/" << c.rate.ulSeconds << " picture " << c.n;
    }
}

TEST(PictureSchedule, ALatePictureGoesAtOnceAndTheNextKeepsItsTime) {
    PictureSchedule schedule;
    schedule.Start(0, {25, 1}, 1000);  // a millisecond clock: 40 ms periods
    EXPECT_EQ(schedule.NextDue(0), 40u);
    // Decoding made picture 2 late by 30 ms: it is due in the past, which
    // the thread takes as at once; picture 3 is still due at 120.
    EXPECT_EQ(schedule.NextDue(110), 80u);
    EXPECT_EQ(schedule.NextDue(111), 120u);
    // Up to four periods late the schedule catches up.
    EXPECT_EQ(schedule.NextDue(320), 160u);
    EXPECT_EQ(schedule.NextDue(321), 200u);
    // A stall of more than four periods starts it afresh from now.
    EXPECT_EQ(schedule.NextDue(1000), 1000u);
    EXPECT_EQ(schedule.NextDue(1001), 1040u);
}

TEST(PictureSchedule, AnotherRateGoesOnFromTheLastPicturesTime) {
    PictureSchedule schedule;
    schedule.Start(0, {25, 1}, 1000);
    EXPECT_EQ(schedule.NextDue(0), 40u);
    EXPECT_EQ(schedule.NextDue(41), 80u);
    schedule.ChangeRate({50, 1});
    EXPECT_EQ(schedule.Rate(), (PictureRate{50, 1}));
    EXPECT_EQ(schedule.NextDue(81), 100u);
    EXPECT_EQ(schedule.NextDue(101), 120u);
}

}  // namespace
