// The decoder thread against the main thread's message loop: error stops
// that arrive while the thread is still decoding, a stop that must wait
// because the main thread holds the display lock under an open message box,
// and a long random run of play, stop, step, back to start, movie ends,
// loops, lists and broken movies. Run under ThreadSanitizer by the
// "threads" stage; a deadlock shows as the test's time limit.
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/player_window.h"

namespace {

using namespace player_test;

class PlaybackThreads : public PlayerTest {};

// The thread is kept inside a wake-up by the display lock that the main
// thread holds, as a message box opened by the paint would hold it. An
// error stop arriving then cannot wait for the thread; it must wait for the
// thread to let go instead, and happen then, once.
TEST_F(PlaybackThreads, StopWaitsForTheThreadWhileTheMainThreadHoldsTheDisplayLock) {
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(ShowNextPicture());
    ASSERT_TRUE(Settle());

    ASSERT_EQ(DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT), NO_ERROR);
    DosPostEventSem(decoderThreadParams.hevGo);
    for (int i = 0; i < 10000 && iDecoderThreadPhase != PHASE_DECODING; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(iDecoderThreadPhase, PHASE_DECODING);

    // Only posted messages are handled now: a paint would take the lock.
    WinPostMsg(hwndClient, UM_READERROR, 0, 0);
    DispatchPosted();
    EXPECT_TRUE(MovieActionPending());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(aTones.size(), 2u);
    EXPECT_FALSE(fPlaying);

    ASSERT_EQ(DosReleaseMutexSem(hsemDisplay), NO_ERROR);
    ASSERT_TRUE(PumpUntil([this] { return !boxes.boxes.empty(); }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Unexpected read error."});
    EXPECT_FALSE(MovieActionPending());
    EXPECT_FALSE(ParkRequestHeld());
    ASSERT_NE(pMovieStream, nullptr);
    EXPECT_EQ(cPicturesShown, 1);
    EXPECT_EQ(cMostThreadsInDecoder, 1);

    // The thread takes releases again.
    ASSERT_TRUE(ShowNextPicture());
}

// Every picture of a movie is shown, the last one included, whether or not
// its data ends with a sequence end code (ffmpeg writes none; the truncated
// file ends inside a picture): playing once stops on the last picture
// without a tone or a box, and a loop or the next movie of a list begins
// only after that picture was painted.
TEST_F(PlaybackThreads, EveryPictureIsShownBeforeTheLoopOrTheNextMovie) {
    for (const char* pszMovie : {"no-end-code.m1v", "truncated.m1v", "ibbp-176x144.m1v"}) {
        SCOPED_TRACE(pszMovie);
        // Once, to the end: what the last paint shows is the last picture.
        fPlaying = 0;
        fLoop = 0;
        ASSERT_TRUE(Settle());
        ASSERT_EQ(OpenList({pszMovie}), 0);
        ASSERT_TRUE(Settle());
        boxes.boxes.clear();
        aTones.clear();
        HandleCommand(IDM_PLAY, 0);
        ASSERT_TRUE(PumpUntil([] { return fAtEnd && !fPlaying; }));
        ASSERT_TRUE(Settle());
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_TRUE(aTones.empty());
        ExpectButtons({.fPlay = false, .fStop = false, .fRewind = true, .fStep = false, .fCaptures = true});
        const int cShown = cPicturesShown;
        const std::vector<BYTE> abLast = DisplayBits();
        ASSERT_FALSE(abLast.empty());

        // Looping, and as the first movie of a list: the movie's own last
        // paint showed as many pictures and the same last picture.
        for (const bool fList : {false, true}) {
            SCOPED_TRACE(fList ? "list" : "loop");
            fPlaying = 0;
            ASSERT_TRUE(Settle());
            if (fList) {
                fLoop = 0;
                ASSERT_EQ(OpenList({pszMovie, "intra-only.m1v"}), 0);
            } else {
                fLoop = 1;
                ASSERT_EQ(OpenList({pszMovie}), 0);
            }
            ASSERT_TRUE(Settle());
            const ULONG ulFirst = ulMovieGeneration;
            aPaints.clear();
            fRecordPaints = true;
            HandleCommand(IDM_PLAY, 0);
            ASSERT_TRUE(PumpUntil([ulFirst] { return ulMovieGeneration > ulFirst && cPicturesShown > 1; }));
            fRecordPaints = false;
            HandleCommand(IDM_STOP, 0);
            ASSERT_TRUE(Settle());
            const PaintRecord* pLast = nullptr;
            for (const PaintRecord& paint : aPaints)
                if (paint.ulGeneration == ulFirst && (pLast == nullptr || paint.cShown >= pLast->cShown)) pLast = &paint;
            ASSERT_NE(pLast, nullptr);
            EXPECT_EQ(pLast->cShown, cShown);
            EXPECT_TRUE(pLast->abBits == abLast) << "the last paint before the next movie showed another picture";
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_TRUE(aTones.empty());
        }
    }
}

// ---- The long run -----------------------------------------------------------------------

std::mt19937 rng;

int Random(int n) { return int(rng() % unsigned(n)); }

int cDeferred = 0;

// A message box's own message loop, opened half of the times while the
// display lock is held (a box of the paint); then only posted messages are
// handled, since a paint would take the lock.
// msgError: an error that the decoder reports meanwhile.
void NestedLoop(bool fHoldDisplay, int cRounds, ULONG msgError = 0) {
    const APIRET rc = fHoldDisplay ? DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT) : ERROR_SEM_BUSY;
    // While a movie plays, a release may be on its way besides the paint's
    // (a paint that did not follow a picture posts one too).
    if (msgError != 0 && fPlaying) DosPostEventSem(decoderThreadParams.hevGo);
    for (int i = 0; i < cRounds; ++i) {
        if (fHoldDisplay) {
            // The user reads the box; a thread on its way meets the lock.
            AwaitPost();
            if (i == 0 && msgError != 0) WinPostMsg(hwndClient, msgError, 0, 0);
            DispatchPosted();
            cDeferred += MovieActionPending();
        } else {
            PumpOnce();
        }
    }
    if (rc == NO_ERROR) DosReleaseMutexSem(hsemDisplay);
}

void Pump(int cRounds) {
    for (int i = 0; i < cRounds; ++i) {
        PumpOnce();
        AwaitPost();
    }
}

// A rate command as the commands make it.
void ChooseRate(ULONG ulInterval) {
    ulFrameInterval = ulInterval;
    if (ulInterval == 0) {
        WinStopTimer(hab, hwndClient, ID_PACE_TIMER);
        decoderThreadParams.ulTimerWord = TIMER_UNLIMITED;
    } else if (fPlaying) {
        decoderThreadParams.ulTimerWord = WinStartTimer(hab, hwndClient, ID_PACE_TIMER, ulInterval);
    }
}

TEST_F(PlaybackThreads, PlayStopStepBackToStartEndsAndErrorsManyTimes) {
    const char* const apszMovies[] = {"intra-only.m1v",    "ippp.m1v",        "ibbp-176x144.m1v",
                                      "odd-162x98.m1v",    "vga-640x480.m1v", "no-end-code.m1v",
                                      "truncated.m1v",     "system-stream.mpg", "not-a-movie.txt"};
    const std::set<std::string> setExpectedTexts = {
        "Unexpected read error.",
        "Decoder error - ring full.",
        "Premature End Of Movie",
        "This is not an MPEG-1 video stream.  It could be a non-MPEG file, an MPEG-1 file with interleaved sound or "
        "an MPEG-2 file, none of which KAVIRO currently supports.",
    };
    rng.seed(20240611);
    boxes.pfnInsideBox = [](void*) { NestedLoop(Random(2) == 0, Random(4)); };
    cMostThreadsInDecoder = 0;
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);

    int cOpened = 0, cPlays = 0, cSteps = 0;
    for (int iAction = 0; iAction < 600; ++iAction) {
        switch (Random(14)) {
            case 0:
            case 1:
                cPlays += pMovieStream != nullptr && !fPlaying && !fAtEnd;
                HandleCommand(IDM_PLAY, 0);
                break;
            case 2:
                HandleCommand(IDM_STOP, 0);
                break;
            case 3:
            case 4:
                cSteps += pMovieStream != nullptr && !fPlaying && !fAtEnd;
                HandleCommand(IDM_STEP, 0);
                break;
            case 5:
                HandleCommand(IDM_REWIND, 0);
                break;
            case 6:
                fLoop = !fLoop;
                break;
            case 7: {
                // A new list, as the Open dialog makes one: while stopped.
                if (fPlaying) HandleCommand(IDM_STOP, 0);
                std::vector<std::string> paths;
                const int cNew = 1 + Random(3);
                for (int i = 0; i < cNew; ++i) paths.push_back(FixturePath(apszMovies[Random(9)]));
                std::vector<const char*> apsz;
                for (const std::string& str : paths) apsz.push_back(str.c_str());
                SetMovieList(ULONG(apsz.size()), apsz.data());
                cOpened += OpenNextMovie(FALSE, TRUE) == 0;
                break;
            }
            case 8: {
                const ULONG aulIntervals[] = {0, 3, 10};
                ChooseRate(aulIntervals[Random(3)]);
                break;
            }
            case 9:
                // A box opened by the paint, with the display lock held.
                NestedLoop(true, 2 + Random(10));
                break;
            case 10: {
                // An error reported from inside a decode step, maybe while
                // a box of the paint holds the display lock.
                const ULONG aulErrors[] = {UM_READERROR, UM_NOSEQEND, UM_RINGFULL, UM_NOTMPEG1};
                const ULONG msgError = aulErrors[Random(4)];
                if (Random(2) == 0) {
                    WinPostMsg(hwndClient, msgError, 0, 0);
                } else {
                    NestedLoop(true, 1 + Random(5), msgError);
                }
                break;
            }
            default:
                Pump(1 + Random(20));
                break;
        }
        Pump(Random(4));
    }

    // Wind down: stop, and let every message be handled.
    if (fPlaying) HandleCommand(IDM_STOP, 0);
    fPlaying = 0;
    ChooseRate(0);
    ASSERT_TRUE(Settle());
    boxes.pfnInsideBox = nullptr;

    // The run did what it was meant to.
    EXPECT_GT(cOpened, 10);
    EXPECT_GT(cPlays, 20);
    EXPECT_GT(cSteps, 20);
    // How often a stop had to wait for the thread (seen in the test's XML).
    RecordProperty("StopsThatWaited", cDeferred);
    // Never two threads in the decoder.
    EXPECT_EQ(cMostThreadsInDecoder, 1);
    // The thread is parked and can be held at once.
    ASSERT_TRUE(BeginDecoderAccess());
    EndDecoderAccess();
    EXPECT_FALSE(MovieActionPending());
    EXPECT_FALSE(ParkRequestHeld());

    // The window shows the state it is in.
    if (pMovieStream == nullptr) {
        EXPECT_FALSE(fHavePicture);
        EXPECT_FALSE(mapButtonLit[IDM_PLAY]);
        EXPECT_FALSE(mapButtonLit[IDM_STEP]);
        EXPECT_FALSE(mapButtonLit[IDM_CLIPBOARD]);
    } else {
        EXPECT_TRUE(fHavePicture);
        EXPECT_EQ(mapButtonLit[IDM_PLAY], !fAtEnd);
        EXPECT_EQ(mapButtonLit[IDM_STEP], !fAtEnd);
        EXPECT_TRUE(mapButtonLit[IDM_CLIPBOARD]);
        EXPECT_TRUE(mapItemEnabled[101]);
    }
    for (const std::string& strText : Texts(boxes)) EXPECT_TRUE(setExpectedTexts.count(strText)) << strText;
}

}  // namespace
