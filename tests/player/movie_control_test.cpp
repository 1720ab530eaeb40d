// Movie control: opening a movie (sizes, buttons, items, profile keys, the
// black-picture search), the refusals and the error stop, the end of a
// movie with and without looping and lists, and messages about a movie
// that has since been reopened.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/bit_writer.h"
#include "tests/player/player_window.h"

namespace {

using namespace player_test;

// Tests of the player window's movie control, run on the PlayerTest fixture: each test opens
// fixture files or crafted movies with OpenList, drives the message loop with Settle or PumpUntil,
// and checks the globals, buttons, menu items, profile keys, boxes and tones the window is left
// with. CraftedMovie writes small MPEG-1 streams to temporary files with BitWriter, so that a test
// picks each picture's brightness. Tests that must see the state right after an end or a failed
// open hold the decoder with BeginDecoderAccess, call EndOfMovie or OpenNextMovie themselves, then
// release it with EndDecoderAccess. kNotMpeg1 is the text that refusals and the not-MPEG-1 stream
// error must show.
const char* const kNotMpeg1 =
    "This is not an MPEG-1 video stream.  It could be a non-MPEG file, an MPEG-1 file with interleaved sound or an "
    "MPEG-2 file, none of which KAVIRO currently supports.";

// A movie of flat 32 x 32 intra pictures of the given luminance levels
// (chrominance neutral), written to a temporary file.
class CraftedMovie {
  public:
    // Builds a 32 x 32 sequence with one picture per entry of aiLevels, each one slice of flat
    // intra macroblocks, ended by a sequence end code. With fPictures false and no levels the file
    // holds only a sequence header, which the refusal test expects to give "Premature End Of
    // Movie".
    explicit CraftedMovie(const std::vector<int>& aiLevels, bool fPictures = true) {
        BitWriter bits;
        bits.SequenceHeader(32, 32);
        if (fPictures) bits.GroupHeader();
        for (size_t i = 0; i < aiLevels.size(); ++i) {
            bits.PictureHeader(1, 1, 1, int(i));
            bits.SliceHeader(1, 8);
            // A 32 x 32 picture is 2 x 2 macroblocks of 16 x 16, so four macroblocks cover it.
            for (int iMb = 0; iMb < 4; ++iMb) {
                bits.Code("1 1");  // address increment 1, intra
                // The first block carries the level's difference from the
                // slice's predictor 128; the others repeat it.
                const int d = iMb == 0 ? aiLevels[i] - 128 : 0;
                WriteLuminanceDc(bits, d);
                // In MPEG-1 intra blocks "10" ends a block; the next three luminance blocks send
                // the size code "100" (difference zero) and end, and the two chrominance blocks
                // send "00" (difference zero) and end, so every block keeps the same DC.
                bits.Code("10");
                for (int b = 1; b < 4; ++b) bits.Code("100 10");
                bits.Code("00 10 00 10");
            }
        }
        bits.SequenceEnd();
        // The process id and the running count make each file name distinct, so two CraftedMovie
        // objects in one test, as in the gray output test, never share a file.
        strPath = (std::filesystem::temp_directory_path() /
                   ("kaviro-crafted-" + std::to_string(getpid()) + "-" + std::to_string(++cMade) + ".m1v"))
                      .string();
        FILE* pf = std::fopen(strPath.c_str(), "wb");
        std::fwrite(bits.bytes.data(), 1, bits.bytes.size(), pf);
        std::fclose(pf);
    }
    // The file is removed when the object goes out of scope, so it must outlive every open of its
    // Path().
    ~CraftedMovie() { std::filesystem::remove(strPath); }
    const char* Path() const { return strPath.c_str(); }

  private:
    // Writes a luminance DC difference as an MPEG-1 size code plus that many bits; a negative
    // difference is sent as d + 2^size - 1. Level 0 gives d = -128: size 8, code "1111110", then
    // 127 in 8 bits. Level 1 gives d = -127: size 7, then 0 in 7 bits. Level 128 gives d = 0: code
    // "100" and no further bits.
    static void WriteLuminanceDc(BitWriter& bits, int d) {
        static const char* const kSize[] = {"100", "00", "01", "101", "110", "1110", "11110", "111110", "1111110"};
        int iSize = 0;
        // Counts the bits of |d|; kSize has nine entries, so |d| may be at most 255.
        for (int m = d < 0 ? -d : d; m; m >>= 1) ++iSize;
        bits.Code(kSize[iSize]);
        if (iSize) bits.Put(uint32_t(d > 0 ? d : d + (1 << iSize) - 1), iSize);
    }
    std::string strPath;
    static inline int cMade = 0;
};

// Reads a KAVIRO profile key into at most 16 bytes; a failed query gives an empty vector, which
// the comparisons treat as no stored value.
std::vector<BYTE> ProfileValue(const char* pszKey) {
    BYTE ab[16];
    ULONG cb = sizeof ab;
    if (!PrfQueryProfileData(hini, "KAVIRO", pszKey, ab, &cb)) return {};
    return std::vector<BYTE>(ab, ab + cb);
}

class MovieControl : public PlayerTest {};

TEST_F(MovieControl, OpensAMovieStoppedAtItsFirstPicture) {
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
    ASSERT_NE(pMovieStream, nullptr);
    EXPECT_TRUE(fHavePicture);
    EXPECT_FALSE(fAtEnd);
    EXPECT_FALSE(fPlaying);
    EXPECT_EQ(FrameTitle(), "ibbp-176x144.m1v");
    ExpectButtons({.fPlay = true, .fStop = false, .fRewind = false, .fStep = true, .fCaptures = true});
    for (USHORT id : {122, 123, 124}) EXPECT_TRUE(mapItemEnabled[id]) << id;
    // Width and height are stored as four little-endian bytes, so 176 reads back as 176, 0, 0, 0.
    EXPECT_EQ(ProfileValue("Width"), (std::vector<BYTE>{176, 0, 0, 0}));
    EXPECT_EQ(ProfileValue("Height"), (std::vector<BYTE>{144, 0, 0, 0}));
    // aptlBlit[1] follows the shown picture size while aptlBlit[3] keeps the movie's own 176 x
    // 144.
    EXPECT_EQ(aptlBlit[1].x, cxPicture);
    EXPECT_EQ(aptlBlit[3].x, 176);
    EXPECT_EQ(aptlBlit[3].y, 144);
    // The opening asks for one paint, which shows the first picture.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(cPicturesShown, 1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(aTones.empty());
}

// 'N' and an unknown flag such as 'X' keep the movie size, 'H' halves it and 'D' doubles it;
// halving 162 x 98 rounds down to 81 x 49.
TEST_F(MovieControl, SizesTheWindowByTheStoredSizeChoice) {
    struct Case {
        const char* pszMovie;
        char chSizeFlag;  // 0: none stored
        LONG cx, cy;
    };
    const Case cases[] = {
        {"ibbp-176x144.m1v", 0, 176, 144},   {"ibbp-176x144.m1v", 'N', 176, 144},
        {"ibbp-176x144.m1v", 'H', 88, 72},   {"ibbp-176x144.m1v", 'D', 352, 288},
        {"ibbp-176x144.m1v", 'X', 176, 144}, {"odd-162x98.m1v", 'H', 81, 49},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszMovie) + " " + (c.chSizeFlag ? c.chSizeFlag : '-'));
        // With no flag the pointer is null, so the case runs with no SizeFlag value stored.
        PrfWriteProfileData(hini, "KAVIRO", "SizeFlag", c.chSizeFlag ? &c.chSizeFlag : nullptr, 1);
        // The client is first made 100 x 80, a size no case expects, so the checked size can only
        // come from the open.
        SizeClient(100, 80);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(OpenList({c.pszMovie}), 0);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(cxPicture, c.cx);
        EXPECT_EQ(cyPicture, c.cy);
        SWP swp{};
        WinQueryWindowPos(hwndClient, &swp);
        EXPECT_EQ(swp.cx, c.cx);
        EXPECT_EQ(swp.cy, c.cy);
    }
}

TEST_F(MovieControl, BackToStartKeepsTheWindowSize) {
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
    ASSERT_TRUE(Settle());
    const std::vector<BYTE> abFirst = DisplayBits();
    SizeClient(300, 200);
    ASSERT_TRUE(ShowNextPicture());
    ASSERT_TRUE(ShowNextPicture());
    ASSERT_NE(DisplayBits(), abFirst);

    HandleCommand(IDM_REWIND, 0);
    ASSERT_TRUE(Settle());
    // A size set by the user survives Back to start, which reopens the movie at its first picture.
    EXPECT_EQ(cxPicture, 300);
    EXPECT_EQ(cyPicture, 200);
    EXPECT_EQ(aptlBlit[1].x, 300);
    EXPECT_EQ(cPicturesShown, 1);
    EXPECT_EQ(DisplayBits(), abFirst);
    EXPECT_TRUE(aTones.empty());
}

TEST_F(MovieControl, ANewDisplayBufferWhileStoppedHoldsThePictureShown) {
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
    ASSERT_TRUE(ShowNextPicture());
    ASSERT_TRUE(ShowNextPicture());
    ASSERT_TRUE(Settle());
    const std::vector<BYTE> abColour = DisplayBits();
    // Gray and back: each command makes the bitmap anew, and each shows
    // the same picture in its mode, not the bitmap as it was made.
    HandleCommand(IDM_COLOR, 0);
    ASSERT_TRUE(Settle());
    const std::vector<BYTE> abGray = DisplayBits();
    EXPECT_NE(abGray, abColour);
    EXPECT_TRUE(fPictureReady);
    HandleCommand(IDM_COLOR, 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(DisplayBits(), abColour);
    EXPECT_TRUE(aTones.empty());
}

TEST_F(MovieControl, RefusedMovieGivesItsMessageOnceAndLeavesNoMovie) {
    const CraftedMovie headerOnly({}, false);
    struct Case {
        std::string strPath;
        const char* pszText;
    };
    const Case cases[] = {
        {FixturePath("sound-only.mpg"), kNotMpeg1},
        {FixturePath("mpeg2-video.m2v"), kNotMpeg1},
        {FixturePath("mpeg2-program.vob"), kNotMpeg1},
        {FixturePath("not-a-movie.txt"), kNotMpeg1},
        {headerOnly.Path(), "Premature End Of Movie"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        // A good movie first, so that every button and item has to change.
        ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
        ASSERT_TRUE(Settle());
        boxes.boxes.clear();

        // A refused movie makes OpenList return -1 and leaves no stream, no file, the plain title
        // and every movie button and item off.
        EXPECT_EQ(OpenList({c.strPath.c_str()}), -1);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Texts(boxes), std::vector<std::string>{c.pszText});
        EXPECT_EQ(pMovieStream, nullptr);
        EXPECT_EQ(pfileMovie, nullptr);
        EXPECT_FALSE(fHavePicture);
        EXPECT_EQ(FrameTitle(), "KAVIRO");
        EXPECT_FALSE(mapButtonLit[IDM_PLAY]);
        EXPECT_FALSE(mapButtonLit[IDM_STEP]);
        EXPECT_FALSE(mapButtonLit[IDM_CLIPBOARD]);
        EXPECT_FALSE(mapButtonLit[IDM_SAVEBITMAP]);
        for (USHORT id : {122, 123, 124}) EXPECT_FALSE(mapItemEnabled[id]) << id;
        EXPECT_TRUE(aTones.empty());
    }
}

TEST_F(MovieControl, SystemStreamsShowThePicturesOfTheVideoTheyCarry) {
    // Every picture of a movie as the display bitmap holds it.
    auto pictures = [](const char* pszMovie, int cPictures) {
        std::vector<std::vector<BYTE>> shown;
        EXPECT_EQ(OpenList({pszMovie}), 0);
        EXPECT_TRUE(Settle());
        shown.push_back(DisplayBits());
        for (int i = 1; i < cPictures; ++i) {
            EXPECT_TRUE(ShowNextPicture()) << pszMovie << " " << i;
            shown.push_back(DisplayBits());
        }
        EXPECT_TRUE(Settle());
        return shown;
    };
    // Each system or program stream must show, picture for picture, the same bitmaps as the
    // elementary stream of the video it carries.
    EXPECT_EQ(pictures("system-stream.mpg", 13), pictures("skipped-mbs.m1v", 13));
    EXPECT_EQ(pictures("program-stream.vob", 12), pictures("matrices.m1v", 12));
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MovieControl, GrayOutputOpensOnTheFirstPictureThatIsNotBlack) {
    fColor = 0;
    iOutputMode = OUTPUT_GRAY;
    SetUpColorTables();
    // Levels 0 and 1 are black in gray output.
    const CraftedMovie movie({0, 1, 0, 128, 128});
    ASSERT_EQ(OpenList({movie.Path()}), 0);
    const std::vector<BYTE> abShown = DisplayBits();
    ASSERT_FALSE(abShown.empty());
    EXPECT_NE(abShown[0], 0);
    for (BYTE b : abShown) ASSERT_EQ(b, abShown[0]);

    // A movie that is black to its end has no picture to open on.
    const CraftedMovie black({0, 0, 1});
    // Levels 0, 0 and 1 are all black, so the search runs to the sequence end and the open fails.
    EXPECT_EQ(OpenList({black.Path()}), -1);
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Premature End Of Movie"});
    EXPECT_EQ(pMovieStream, nullptr);
}

TEST_F(MovieControl, ColourOutputOpensOnTheFirstPictureThatReachedTheDisplay) {
    // No palette entry is black, so the first picture shows, dark or not,
    // once it has reached the display bitmap (not the bitmap as made).
    const CraftedMovie movie({0, 0, 0, 128});
    ASSERT_EQ(OpenList({movie.Path()}), 0);
    EXPECT_TRUE(fHavePicture);
    EXPECT_TRUE(fPictureReady);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MovieControl, ErrorStopReturnsToTheFirstPictureOnceOneWasShown) {
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
    ASSERT_TRUE(Settle());
    const std::vector<BYTE> abFirst = DisplayBits();
    ASSERT_TRUE(ShowNextPicture());
    ASSERT_TRUE(ShowNextPicture());

    // After two pictures the error stop keeps the movie open and shows its first picture again,
    // with Play and Step lit and Rewind off.
    StopMovie();
    ASSERT_TRUE(Settle());
    ASSERT_NE(pMovieStream, nullptr);
    EXPECT_EQ(cPicturesShown, 1);
    EXPECT_EQ(DisplayBits(), abFirst);
    EXPECT_FALSE(fPlaying);
    EXPECT_TRUE(mapItemEnabled[101]);
    EXPECT_TRUE(mapItemEnabled[102]);
    EXPECT_TRUE(mapButtonLit[IDM_PLAY]);
    EXPECT_TRUE(mapButtonLit[IDM_STEP]);
    EXPECT_FALSE(mapButtonLit[IDM_REWIND]);
    EXPECT_TRUE(mapButtonLit[IDM_CLIPBOARD]);
}

TEST_F(MovieControl, ErrorStopBeforeAnyPictureClosesTheMovie) {
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
    // Stopped before the paint of the first picture.
    StopMovie();
    EXPECT_EQ(pMovieStream, nullptr);
    EXPECT_EQ(pfileMovie, nullptr);
    EXPECT_EQ(FrameTitle(), "KAVIRO");
    EXPECT_FALSE(mapButtonLit[IDM_PLAY]);
    EXPECT_FALSE(mapItemEnabled[122]);
}

TEST_F(MovieControl, StreamErrorsSoundTheirTonesStopAndThenTell) {
    struct Case {
        ULONG msg;
        size_t cTones;
        const char* pszText;
    };
    // Not-MPEG-1 sounds one tone, a read error two, a full ring none; every tone is 250, 250.
    const Case cases[] = {
        {UM_NOTMPEG1, 1, kNotMpeg1},
        {UM_READERROR, 2, "Unexpected read error."},
        {UM_RINGFULL, 0, "Decoder error - ring full."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
        ASSERT_TRUE(Settle());
        ASSERT_TRUE(ShowNextPicture());
        aTones.clear();
        aToneGenerations.clear();
        boxes.boxes.clear();
        const ULONG ulBefore = ulMovieGeneration;
        // The box shows a movie that is already back at its first picture.
        ULONG ulInBox = 0;
        boxes.pInsideContext = &ulInBox;
        boxes.pfnInsideBox = [](void* p) { *static_cast<ULONG*>(p) = ulMovieGeneration; };

        WinPostMsg(hwndClient, c.msg, 0, 0);
        ASSERT_TRUE(PumpUntil([this] { return !boxes.boxes.empty(); }));
        ASSERT_TRUE(Settle());
        EXPECT_EQ(Texts(boxes), std::vector<std::string>{c.pszText});
        EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>(c.cTones, {250, 250})));
        for (ULONG ul : aToneGenerations) EXPECT_EQ(ul, ulBefore) << "a tone after the stop";
        EXPECT_NE(ulInBox, ulBefore) << "the box before the stop";
        ASSERT_NE(pMovieStream, nullptr);
        EXPECT_EQ(cPicturesShown, 1);
        boxes.pfnInsideBox = nullptr;
    }
}

TEST_F(MovieControl, EndOfMovieLoopsGoesOnOrStopsByLoopAndList) {
    enum Outcome { STOPS_AT_END, REOPENS, NEXT_MOVIE };
    struct Case {
        int fLoopOn;
        int cMovies;
        int iCurrent;  // the movie that ended
        Outcome outcome;
        LONG iNext;
    };
    // Each case gives loop setting, list length and the movie that ends. Unlooped, the last movie
    // stops at its end; looped, one movie reopens and a list wraps, so movie 2 of 3 goes on to
    // movie 0.
    const Case cases[] = {
        {0, 1, 0, STOPS_AT_END, 0}, {1, 1, 0, REOPENS, 0},    {0, 3, 0, NEXT_MOVIE, 1},
        {0, 3, 2, STOPS_AT_END, 2}, {1, 3, 2, NEXT_MOVIE, 0}, {1, 3, 1, NEXT_MOVIE, 2},
    };
    const char* const apszList[] = {"ibbp-176x144.m1v", "odd-162x98.m1v", "intra-only.m1v"};
    const LONG acx[] = {176, 162, 176}, acy[] = {144, 98, 144};
    for (const Case& c : cases) {
        SCOPED_TRACE("loop " + std::to_string(c.fLoopOn) + ", " + std::to_string(c.cMovies) + " movies, movie " +
                     std::to_string(c.iCurrent));
        fPlaying = 0;
        ASSERT_TRUE(Settle());
        if (c.cMovies == 1) {
            ASSERT_EQ(OpenList({apszList[0]}), 0);
        } else {
            ASSERT_EQ(OpenList({apszList[0], apszList[1], apszList[2]}), 0);
            // Each OpenNextMovie(FALSE, TRUE) moves one place down the list, so the loop leaves
            // movie iCurrent open.
            for (int i = 0; i < c.iCurrent; ++i) ASSERT_EQ(OpenNextMovie(FALSE, TRUE), 0);
        }
        ASSERT_TRUE(Settle());
        SizeClient(200, 150);
        ASSERT_TRUE(Settle());
        fLoop = c.fLoopOn;
        HandleCommand(IDM_PLAY, 0);
        // Hold the decoder so that the state right after the end can be seen.
        ASSERT_TRUE(BeginDecoderAccess());
        const ULONG ulBefore = ulMovieGeneration;
        EndOfMovie();
        switch (c.outcome) {
            case STOPS_AT_END:
                EXPECT_TRUE(fAtEnd);
                EXPECT_FALSE(fPlaying);
                EXPECT_EQ(ulMovieGeneration, ulBefore);
                ExpectButtons({.fPlay = false, .fStop = false, .fRewind = true, .fStep = false, .fCaptures = true});
                EXPECT_TRUE(mapItemEnabled[101]);
                EXPECT_TRUE(mapItemEnabled[102]);
                break;
            case REOPENS:
                EXPECT_FALSE(fAtEnd);
                EXPECT_TRUE(fPlaying);
                EXPECT_NE(ulMovieGeneration, ulBefore);
                // A reopen of the same single movie keeps the 200 x 150 the user set, while a next
                // movie in a list takes its own size.
                EXPECT_EQ(cxPicture, 200) << "looping a single movie does not resize";
                break;
            case NEXT_MOVIE:
                EXPECT_FALSE(fAtEnd);
                EXPECT_TRUE(fPlaying);
                EXPECT_EQ(iCurrentMovie, c.iNext);
                EXPECT_EQ(cxPicture, acx[c.iNext]);
                EXPECT_EQ(cyPicture, acy[c.iNext]);
                // A list that plays on keeps the playing buttons.
                EXPECT_FALSE(mapButtonLit[IDM_PLAY]);
                EXPECT_TRUE(mapButtonLit[IDM_STOP]);
                break;
        }
        EndDecoderAccess();
        // Playing goes on: a decoded picture of the movie now open is painted.
        if (c.outcome != STOPS_AT_END) {
            // A picture beyond the first shows that the decoder runs again on the movie now open.
            ASSERT_TRUE(PumpUntil([] { return cPicturesShown > 1; }));
        }
        fPlaying = 0;
    }
}

TEST_F(MovieControl, MessagesQueuedBeforeAReopenAreIgnored) {
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v"}), 0);
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(ShowNextPicture());
    ASSERT_TRUE(ShowNextPicture());
    // Messages about the movie as it stood, then a reopen before they are
    // handled.
    for (ULONG msg : {UM_ENDOFMOVIE, UM_NOSEQEND, UM_SHOWFRAME, UM_RINGFULL}) WinPostMsg(hwndClient, msg, 0, 0);
    HandleCommand(IDM_REWIND, 0);
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(fAtEnd);
    EXPECT_NE(pMovieStream, nullptr);
    EXPECT_EQ(cPicturesShown, 1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(aTones.empty());

    // A message posted after the reopen is about the open movie.
    WinPostMsg(hwndClient, UM_ENDOFMOVIE, 0, 0);
    // Posted after the reopen, the message belongs to the open movie and reaches the end.
    ASSERT_TRUE(PumpUntil([] { return fAtEnd != 0; }));
}

TEST_F(MovieControl, NextMovieThatCannotBeOpenedLeavesNoMovie) {
    ASSERT_EQ(OpenList({"ibbp-176x144.m1v", "/nonexistent/missing.m1v"}), 0);
    ASSERT_TRUE(Settle());
    HandleCommand(IDM_PLAY, 0);
    ASSERT_TRUE(BeginDecoderAccess());
    // A list entry that fails to open gives -3, its loading message, and leaves no movie, nothing
    // playing and every button off.
    EXPECT_EQ(OpenNextMovie(FALSE, TRUE), -3);
    EndDecoderAccess();
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Error loading movie /nonexistent/missing.m1v."});
    EXPECT_EQ(pMovieStream, nullptr);
    EXPECT_EQ(pfileMovie, nullptr);
    EXPECT_FALSE(fPlaying);
    ExpectButtons({.fPlay = false, .fStop = false, .fRewind = false, .fStep = false, .fCaptures = false});

    // With the list emptied, OpenNextMovie gives -2 and tells that there are no movies to play.
    SetMovieList(0, nullptr);
    boxes.boxes.clear();
    EXPECT_EQ(OpenNextMovie(FALSE, TRUE), -2);
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{"No movies to play."});
}

}  // namespace
