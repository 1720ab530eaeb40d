// The DIVE blitter reads each movie at the movie's own size, also when the
// window keeps its size as the movie opens (no new region is announced then);
// and with no movie the picture area shows the background.
#include <algorithm>
#include <string>
#include <vector>

#include "display/paint.h"
#include "tests/shell/player_run.h"

namespace shell_test {
namespace {

std::vector<uint32_t> ClientPels() {
    std::vector<uint32_t> aul(352 * 240);
    EXPECT_TRUE(CaptureWindowPixels(hwndClient, 352, 240, aul.data()));
    return aul;
}

class DiveBlitSize : public PlayerRun {
  protected:
    // Starts, stopped on the first picture, which covers the picture area.
    void ShowTheFirstPicture(const std::vector<std::string>& astrArgs) {
        ASSERT_EQ(Start(astrArgs), 0);
        HandleCommand(IDM_STOP, 0);
        DriveIdle();
        ASSERT_EQ(RewindMovie(), 0);
        DriveIdle();
        const std::vector<uint32_t> aulFirst = ClientPels();
        ASSERT_LT(std::count(aulFirst.begin(), aulFirst.end(), 0xFFFFFFu), 352 * 40);
    }
};

TEST_F(DiveBlitSize, AMovieOpenedInAWindowOfItsSizeIsShownWhole) {
    const std::string strMovie = std::string(KAVIRO_SOURCE_DIR) + "/samples/kaviro-sample.m1v";
    ASSERT_EQ(Start({"-dive", "-nostatus", "-notoolbar", strMovie}), 0);
    ASSERT_TRUE(fUseDive);
    HandleCommand(IDM_STOP, 0);
    DriveIdle();
    ASSERT_EQ(RewindMovie(), 0);
    DriveIdle();
    const std::vector<uint32_t> aulFirst = ClientPels();
    EXPECT_GT(std::count_if(aulFirst.begin(), aulFirst.end(), [](uint32_t ul) { return ul != 0xFFFFFF; }),
              352 * 200);

    // The region is announced while no movie is open (the blitter then
    // takes its default source size, 320 x 160); the movie opens again in the window
    // as it is and shows its first picture as before, not a part of it.
    {
        DecoderAccess decoder;
        ASSERT_TRUE(decoder);
        CloseMovie();
    }
    SetUpBlitter(hwndClient, TRUE);
    ASSERT_EQ(RewindMovie(), 0);
    DriveIdle();
    EXPECT_TRUE(ClientPels() == aulFirst);
}

// With no movie left (a list whose next movie failed to open), a repaint
// shows the background on both paths, not the last movie's picture.
TEST_F(DiveBlitSize, WithNoMovieARepaintShowsTheBackground) {
    const std::string strMovie = std::string(KAVIRO_SOURCE_DIR) + "/samples/kaviro-sample.m1v";
    for (const char* pszPath : {"-dive", "-nodive"}) {
        SCOPED_TRACE(pszPath);
        ShowTheFirstPicture({pszPath, "-nostatus", "-notoolbar", strMovie});
        if (HasFatalFailure()) return;
        {
            DecoderAccess decoder;
            ASSERT_TRUE(decoder);
            CloseMovie();
        }
        WinInvalidateRect(hwndClient, nullptr, FALSE);
        DriveIdle();
        const std::vector<uint32_t> aulAfter = ClientPels();
        EXPECT_EQ(std::count(aulAfter.begin(), aulAfter.end(), 0xFFFFFFu), long(aulAfter.size()));
        EndRun();
    }
}

// A list whose next movie is no movie: the last movie's picture goes from the
// screen once the list has moved on to it.
TEST_F(DiveBlitSize, ANextMovieThatFailsLeavesTheBackground) {
    const std::string strMovie = std::string(KAVIRO_SOURCE_DIR) + "/samples/kaviro-sample.m1v";
    const std::string strNoMovie = std::string(KAVIRO_SOURCE_DIR) + "/tests/fixtures/not-a-movie.txt";
    for (const char* pszPath : {"-dive", "-nodive"}) {
        SCOPED_TRACE(pszPath);
        ShowTheFirstPicture({pszPath, "-nostatus", "-notoolbar", strMovie, strNoMovie});
        if (HasFatalFailure()) return;
        boxes.boxes.clear();
        EXPECT_NE(OpenNextMovie(FALSE, FALSE), 0);
        DriveIdle();
        EXPECT_EQ(boxes.boxes.size(), 1u);
        const std::vector<uint32_t> aulAfter = ClientPels();
        EXPECT_EQ(std::count(aulAfter.begin(), aulAfter.end(), 0xFFFFFFu), long(aulAfter.size()));
        EndRun();
    }
}

}  // namespace
}  // namespace shell_test
