// The playing commands: Play, Stop, Back to start and Step, their
// conditions with the alarm tone, the pacing timer they start and stop, and
// the buttons and items of each state.
#include <string>
#include <vector>

#include "tests/player/player_window.h"

namespace {

using namespace player_test;

class PlayingCommands : public PlayerTest {
  protected:
    // Plays the open movie to its end (Unlimited pace).
    static bool PlayToTheEnd() {
        HandleCommand(IDM_PLAY, 0);
        return PumpUntil([] { return fAtEnd != 0; }) && Settle();
    }
};

TEST_F(PlayingCommands, ImpossibleCommandsSoundTheAlarmAndChangeNothing) {
    enum Setup { NO_MOVIE, STOPPED_AT_FIRST, STOPPED_LATER, PLAYING, AT_END };
    struct Case {
        Setup setup;
        USHORT id;
        const char* pszName;
    };
    const Case cases[] = {
        {NO_MOVIE, IDM_PLAY, "play, no movie"},
        {NO_MOVIE, IDM_STOP, "stop, no movie"},
        {NO_MOVIE, IDM_STEP, "step, no movie"},
        {NO_MOVIE, IDM_REWIND, "back to start, no movie"},
        {AT_END, IDM_PLAY, "play at the end"},
        {AT_END, IDM_STEP, "step at the end"},
        {STOPPED_LATER, IDM_STOP, "stop while stopped"},
        {STOPPED_AT_FIRST, IDM_REWIND, "back to start at the first picture"},
        {PLAYING, IDM_PLAY, "play while playing"},
        {PLAYING, IDM_STEP, "step while playing"},
        {PLAYING, IDM_REWIND, "back to start while playing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        fPlaying = 0;
        ASSERT_TRUE(Settle());
        ForgetMovie();
        ASSERT_TRUE(Settle());
        if (c.setup != NO_MOVIE) {
            ASSERT_EQ(OpenList({"intra-only.m1v"}), 0);
            ASSERT_TRUE(Settle());
        }
        if (c.setup == STOPPED_LATER) {
            ASSERT_TRUE(ShowNextPicture());
        }
        if (c.setup == AT_END) {
            ASSERT_TRUE(PlayToTheEnd());
        }
        if (c.setup == PLAYING) HandleCommand(IDM_PLAY, 0);
        // Nothing moves while the command is judged.
        ASSERT_TRUE(BeginDecoderAccess());
        aTones.clear();
        const auto mapButtonsBefore = mapButtonLit;
        const auto mapItemsBefore = mapItemEnabled;
        const VideoStream* pStreamBefore = pMovieStream;
        const ULONG ulGenerationBefore = ulMovieGeneration;
        const int fPlayingBefore = fPlaying, fAtEndBefore = fAtEnd, cShownBefore = cPicturesShown;

        HandleCommand(c.id, 0);
        EndDecoderAccess();

        EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{100, 250}}));
        EXPECT_EQ(mapButtonLit, mapButtonsBefore);
        EXPECT_EQ(mapItemEnabled, mapItemsBefore);
        EXPECT_EQ(pMovieStream, pStreamBefore);
        EXPECT_EQ(ulMovieGeneration, ulGenerationBefore);
        EXPECT_EQ(fPlaying, fPlayingBefore);
        EXPECT_EQ(fAtEnd, fAtEndBefore);
        if (c.setup != PLAYING) {
            ASSERT_TRUE(Settle());
            EXPECT_EQ(cPicturesShown, cShownBefore);
        }
    }
}

TEST_F(PlayingCommands, PlayStartsThePacingTimerUnlessUnlimitedAndStopEndsIt) {
    struct Case {
        ULONG ulInterval;
        ULONG ulWordBefore;
        ULONG ulWordPlaying;
    };
    const Case cases[] = {
        {66, TIMER_STOPPED, ID_PACE_TIMER},
        {200, TIMER_UNLIMITED, ID_PACE_TIMER},
        // Unlimited: no timer starts; the word left by the rate command or
        // the last stop keeps the thread from waiting.
        {0, TIMER_UNLIMITED, TIMER_UNLIMITED},
        {0, TIMER_STOPPED, TIMER_STOPPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ulInterval);
        fPlaying = 0;
        ASSERT_TRUE(Settle());
        ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
        ASSERT_TRUE(Settle());
        ulFrameInterval = c.ulInterval;
        decoderThreadParams.ulTimerWord = c.ulWordBefore;

        HandleCommand(IDM_PLAY, 0);
        EXPECT_TRUE(fPlaying);
        EXPECT_EQ(decoderThreadParams.ulTimerWord, c.ulWordPlaying);
        ExpectButtons({.fPlay = false, .fStop = true, .fRewind = false, .fStep = false, .fCaptures = false});
        for (USHORT id : {101, 102, 113}) EXPECT_FALSE(mapItemEnabled[id]) << id;
        ASSERT_TRUE(PumpUntil([] { return cPicturesShown >= 3; }));

        HandleCommand(IDM_STOP, 0);
        EXPECT_FALSE(fPlaying);
        EXPECT_EQ(decoderThreadParams.ulTimerWord, TIMER_STOPPED);
        ExpectButtons({.fPlay = true, .fStop = false, .fRewind = true, .fStep = true, .fCaptures = true});
        for (USHORT id : {101, 102}) EXPECT_TRUE(mapItemEnabled[id]) << id;
        // Without DIVE the DIVE item stays disabled.
        EXPECT_FALSE(mapItemEnabled[113]);
        // The picture on its way is still shown; no further one is asked for.
        ASSERT_TRUE(Settle());
        const int cShown = cPicturesShown;
        ASSERT_TRUE(Settle());
        EXPECT_EQ(cPicturesShown, cShown);
        EXPECT_TRUE(aTones.empty());
    }
}

TEST_F(PlayingCommands, StepShowsOnePictureAndLightsBackToStartAfterTheFirst) {
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
    // Before the first picture was painted, a step leaves Back to start grey.
    HandleCommand(IDM_STEP, 0);
    EXPECT_FALSE(mapButtonLit[IDM_REWIND]);
    ASSERT_TRUE(Settle());
    // The opening's paint and the step's picture may have come together.
    const int cShown = cPicturesShown;
    ASSERT_GE(cShown, 1);

    aReceived.clear();
    HandleCommand(IDM_STEP, 0);
    EXPECT_TRUE(mapButtonLit[IDM_REWIND]);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(cPicturesShown, cShown + 1);
    EXPECT_EQ(Count(UM_SHOWFRAME), 1);
    EXPECT_FALSE(fPlaying);
    EXPECT_TRUE(aTones.empty());
}

TEST_F(PlayingCommands, BackToStartAfterTheEndShowsTheFirstPictureAgain) {
    ASSERT_EQ(OpenList({"intra-only.m1v"}), 0);
    ASSERT_TRUE(Settle());
    const std::vector<BYTE> abFirst = DisplayBits();
    ASSERT_TRUE(PlayToTheEnd());
    ASSERT_NE(DisplayBits(), abFirst);
    ExpectButtons({.fPlay = false, .fStop = false, .fRewind = true, .fStep = false, .fCaptures = true});

    HandleCommand(IDM_REWIND, 0);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(fAtEnd);
    EXPECT_EQ(cPicturesShown, 1);
    EXPECT_EQ(DisplayBits(), abFirst);
    ExpectButtons({.fPlay = true, .fStop = false, .fRewind = false, .fStep = true, .fCaptures = true});
    EXPECT_TRUE(aTones.empty());
}

}  // namespace
