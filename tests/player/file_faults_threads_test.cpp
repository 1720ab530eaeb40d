// The movie file failing under the decoder thread while a movie plays: a
// read that fails (once, or for good), a file that ends early, a file
// deleted or cut short by someone else. Each ends in the message the
// player gives for it, or in none where the movie simply ends, and the
// window goes on answering: the next command does its work.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file_faults.h"
#include "tests/player/player_window.h"

namespace {

using namespace player_test;
namespace fs = std::filesystem;

constexpr int PICTURES_PER_COPY = 25;  // ibbp-176x144.m1v
constexpr int COPIES = 3;

// A movie longer than one refill of the bit reader: the 176x144 test
// stream three times over with one sequence end code at the end (about
// 255 kB, 75 pictures), in a folder of its own.
class FileFaultsThreads : public PlayerTest {
  protected:
    fs::path folder;
    std::string strMovie;

    void SetUp() override {
        PlayerTest::SetUp();
        folder = fs::temp_directory_path() / ("kaviro-file-faults-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        strMovie = (folder / "long.m1v").string();
        MakeLongMovie();
    }

    void MakeLongMovie() {
        std::ifstream in(FixturePath("ibbp-176x144.m1v"), std::ios::binary);
        std::string strStream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(strStream.substr(strStream.size() - 4), std::string("\0\0\1\xB7", 4));
        strStream.resize(strStream.size() - 4);
        std::ofstream out(strMovie, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < COPIES; ++i) out << strStream;
        out << std::string("\0\0\1\xB7", 4);
    }

    void TearDown() override {
        DisarmFileFaults();
        PlayerTest::TearDown();
        ForgetMovie();
        Settle();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Plays from where the movie stands until playing stops; the pictures
    // the decoder thread announced meanwhile.
    static int PlayUntilStopped() {
        const int cBefore = Count(UM_SHOWFRAME);
        HandleCommand(IDM_PLAY, 0);
        EXPECT_TRUE(PumpUntil([] { return !fPlaying; }));
        EXPECT_TRUE(Settle());
        return Count(UM_SHOWFRAME) - cBefore;
    }

    static std::vector<std::pair<ULONG, ULONG>> ReadErrorTones() { return {{250, 250}, {250, 250}}; }

    // The window still works: another movie opens and plays to its end
    // without a message.
    void AnotherMoviePlaysToItsEnd(const char* pszFixture = "intra-only.m1v") {
        boxes.boxes.clear();
        ASSERT_EQ(OpenList({pszFixture}), 0);
        ASSERT_TRUE(Settle());
        PlayUntilStopped();
        EXPECT_TRUE(fAtEnd);
        EXPECT_TRUE(boxes.boxes.empty());
    }
};

// The file is read well up to CB_READ_WELL, past the first 128 kB that the
// opening reads to recognise the stream, so the failing reads come in the
// decoder thread's refills.
constexpr long long CB_READ_WELL = 160001;

// A read that fails in the middle of the movie. One that fails after it has
// brought bytes is no failure: the bytes count, and the next read starts
// again where it failed. One that brings nothing stops the movie with two
// tones and "Unexpected read error.", back on its first picture. When the
// disk reads again, the next Play plays the whole movie; when it keeps
// failing, each Play meets it again, and the window still opens and plays
// another movie.
TEST_F(FileFaultsThreads, AReadErrorInTheMiddleStopsWithItsMessageAndTheWindowPlaysOn) {
    const struct {
        const char* pszCase;
        int cFailures;
        bool fStops;
    } aCases[] = {
        {"one failing read, after bytes", 1, false},
        {"a failing read after bytes, then one without", 2, true},
        {"a disk that keeps failing", 0, true},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszCase);
        ArmReadFault({strMovie, CB_READ_WELL, EIO, c.cFailures});
        ASSERT_EQ(OpenList({strMovie.c_str()}), 0);
        ASSERT_TRUE(Settle());
        boxes.boxes.clear();
        aTones.clear();

        const int cAnnounced = PlayUntilStopped();
        EXPECT_GT(FileFaultStrikes(), 0);
        if (!c.fStops) {
            // Every picture of the movie, once, and its end.
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_TRUE(aTones.empty());
            EXPECT_TRUE(fAtEnd);
            EXPECT_EQ(cPicturesShown, PICTURES_PER_COPY * COPIES);
            EXPECT_EQ(cAnnounced, PICTURES_PER_COPY * COPIES - 1);
        } else {
            EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Unexpected read error."});
            EXPECT_EQ(aTones, ReadErrorTones());
            // Stopped in the middle, back on the movie's first picture.
            EXPECT_GT(cAnnounced, PICTURES_PER_COPY);
            EXPECT_LT(cAnnounced, PICTURES_PER_COPY * COPIES - 10);
            EXPECT_FALSE(fAtEnd);
            ASSERT_NE(pMovieStream, nullptr);
            EXPECT_EQ(cPicturesShown, 1);

            boxes.boxes.clear();
            aTones.clear();
            const int cAnnouncedAgain = PlayUntilStopped();
            if (c.cFailures != 0) {
                // The disk reads again: the whole movie.
                EXPECT_TRUE(boxes.boxes.empty());
                EXPECT_TRUE(fAtEnd);
                EXPECT_EQ(cPicturesShown, PICTURES_PER_COPY * COPIES);
            } else {
                EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Unexpected read error."});
                EXPECT_EQ(cAnnouncedAgain, cAnnounced);
                // Another movie opens and plays to its end.
                DisarmFileFaults();
                AnotherMoviePlaysToItsEnd();
            }
        }
        DisarmFileFaults();
        fPlaying = 0;
        ForgetMovie();
        ASSERT_TRUE(Settle());
    }
}

// A movie whose file fails already while it opens: at its first read (it
// looks empty to the decoder), or after a few kilobytes. Either way the
// read error is told, with its two tones, and no movie stays open; another
// movie opens and plays after it.
TEST_F(FileFaultsThreads, AFileThatFailsWhileItOpensIsToldAsAReadError) {
    for (const long long cbGood : {0LL, 5000LL}) {
        SCOPED_TRACE(cbGood);
        ArmReadFault({strMovie, cbGood, EIO, 0});
        boxes.boxes.clear();
        aTones.clear();
        OpenList({strMovie.c_str()});
        ASSERT_TRUE(Settle());
        EXPECT_GT(FileFaultStrikes(), 0);
        EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Unexpected read error."});
        EXPECT_EQ(aTones, ReadErrorTones());
        EXPECT_EQ(pMovieStream, nullptr);
        DisarmFileFaults();

        AnotherMoviePlaysToItsEnd();
        fPlaying = 0;
        ForgetMovie();
        ASSERT_TRUE(Settle());
    }
}

// A file that ends early (the reads past a place find nothing, as if it
// had been cut there) is a movie that ends there: its pictures up to the
// cut, then the end, without a tone or a box.
TEST_F(FileFaultsThreads, AFileThatEndsEarlyEndsTheMovieThereWithoutAMessage) {
    ArmReadFault({strMovie, CB_READ_WELL, 0, 0});
    ASSERT_EQ(OpenList({strMovie.c_str()}), 0);
    ASSERT_TRUE(Settle());
    PlayUntilStopped();
    const int cShown = cPicturesShown;
    EXPECT_GT(FileFaultStrikes(), 0);
    EXPECT_TRUE(fAtEnd);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(aTones.empty());
    EXPECT_GT(cShown, PICTURES_PER_COPY);
    EXPECT_LT(cShown, PICTURES_PER_COPY * COPIES);
    // Back to start plays the same pictures again.
    HandleCommand(IDM_REWIND, 0);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(fAtEnd);
    PlayUntilStopped();
    EXPECT_EQ(cPicturesShown, cShown);
}

// Someone deletes the playing movie's file: the open file still reads, so
// the movie plays to its end and Back to start plays it again; only when
// the list comes round to it does its name fail to open, with its message,
// and a new list plays after that.
TEST_F(FileFaultsThreads, AMovieDeletedWhilePlayingPlaysOnUntilItsNameIsOpenedAgain) {
    fLoop = 1;
    ASSERT_EQ(OpenList({strMovie.c_str(), "intra-only.m1v"}), 0);
    ASSERT_TRUE(Settle());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(ShowNextPicture());
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(fs::remove(strMovie));

    // Played on to its end, then the second movie, then round to the first.
    const ULONG ulFirst = ulMovieGeneration;
    fRecordPaints = true;
    HandleCommand(IDM_PLAY, 0);
    ASSERT_TRUE(PumpUntil([this] { return !boxes.boxes.empty(); }));
    ASSERT_TRUE(PumpUntil([] { return !fPlaying; }));
    ASSERT_TRUE(Settle());
    fRecordPaints = false;
    int cFirstShown = 0;
    bool fSecondShown = false;
    for (const PaintRecord& paint : aPaints) {
        if (paint.ulGeneration == ulFirst) cFirstShown = std::max(cFirstShown, paint.cShown);
        fSecondShown = fSecondShown || (paint.ulGeneration > ulFirst && paint.cShown > 1);
    }
    EXPECT_EQ(cFirstShown, PICTURES_PER_COPY * COPIES);
    EXPECT_TRUE(fSecondShown);
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Error loading movie " + strMovie + "."});
    EXPECT_EQ(Count(UM_READERROR), 0);
    EXPECT_TRUE(aTones.empty());

    // A new list opens and plays.
    fLoop = 0;
    AnotherMoviePlaysToItsEnd("ippp.m1v");
}

// Someone cuts the playing movie's file short: what the reader had taken
// in (the first 128 kB at least) still plays, then the movie ends where the file now ends, without a
// message. Back to start reads the file as it is now: the pictures up to
// the cut, or, when nothing is left, the message of a file that holds no
// movie.
TEST_F(FileFaultsThreads, AMovieCutShortWhilePlayingEndsWhereTheFileNowEnds) {
    const struct {
        off_t cbCut;
        int cMoreThan;
        const char* pszRewindMessage;
    } aCases[] = {
        {200000, PICTURES_PER_COPY, nullptr},
        {0, 3,
         "This is not an MPEG-1 video stream.  It could be a non-MPEG file, an MPEG-1 file with interleaved sound or "
         "an MPEG-2 file, none of which KAVIRO currently supports."},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.cbCut);
        MakeLongMovie();
        ASSERT_EQ(OpenList({strMovie.c_str()}), 0);
        ASSERT_TRUE(Settle());
        boxes.boxes.clear();
        aTones.clear();
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(ShowNextPicture());
        ASSERT_TRUE(Settle());
        ASSERT_EQ(truncate(strMovie.c_str(), c.cbCut), 0);
        PlayUntilStopped();
        EXPECT_TRUE(fAtEnd);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_TRUE(aTones.empty());
        const int cShown = cPicturesShown;
        EXPECT_GT(cShown, c.cMoreThan);
        EXPECT_LT(cShown, PICTURES_PER_COPY * COPIES);

        HandleCommand(IDM_REWIND, 0);
        ASSERT_TRUE(Settle());
        if (c.pszRewindMessage == nullptr) {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_EQ(cPicturesShown, 1);
            PlayUntilStopped();
            EXPECT_EQ(cPicturesShown, cShown);
            EXPECT_TRUE(fAtEnd);
        } else {
            // Nothing is left of the movie; another one opens and plays.
            EXPECT_EQ(Texts(boxes), std::vector<std::string>{c.pszRewindMessage});
            EXPECT_EQ(pMovieStream, nullptr);
            AnotherMoviePlaysToItsEnd();
        }
        fPlaying = 0;
        ForgetMovie();
        ASSERT_TRUE(Settle());
    }
}

}  // namespace
