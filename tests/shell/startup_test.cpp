// Start-up from a command line and shut-down: the window at the movie's
// size with the status field under the picture, playing to the end, the
// refusals and stops with their tones and boxes, the exit statuses of a
// failed start, and the window position kept from one run to the next.
#include <cctype>

#include "output/color_tables.h"
#include "platform/profile.h"
#include "shell/settings.h"
#include "tests/shell/player_run.h"

namespace shell_test {
namespace {

const char* const kNotMpeg1 =
    "This is not an MPEG-1 video stream.  It could be a non-MPEG file, an MPEG-1 file with interleaved sound or an "
    "MPEG-2 file, none of which KAVIRO currently supports.";

using StartUpTest = PlayerRun;

// "<prefix><digits>.<digit> fps"
bool IsStatusText(const std::string& str, const std::string& strPrefix) {
    if (str.compare(0, strPrefix.size(), strPrefix) != 0) return false;
    size_t i = strPrefix.size();
    const size_t iDigits = i;
    while (i < str.size() && std::isdigit(static_cast<unsigned char>(str[i]))) ++i;
    return i > iDigits && str.size() == i + 6 && str[i] == '.' && std::isdigit(static_cast<unsigned char>(str[i + 1])) &&
           str.compare(i + 2, 4, " fps") == 0;
}

TEST_F(StartUpTest, AMovieOnTheCommandLineOpensAtItsSizeAndPlaysToItsEnd) {
    // Through DIVE (the module beside the program) and through the memory
    // bitmap.
    for (const char* pszPath : {"-dive", "-nodive"}) {
        SCOPED_TRACE(pszPath);
        aTones.clear();
        ASSERT_EQ(Start({pszPath, FixturePath("ibbp-176x144.m1v")}), 0);
        EXPECT_EQ(fUseDive, std::string(pszPath) == "-dive" ? fDiveAvailable : 0);
        EXPECT_TRUE(fPlaying);
        EXPECT_TRUE(WinIsWindowVisible(hwndFrame));

        // The client is the picture; the status field lies under it, on the
        // frame's bottom border, exactly as wide.
        const SWP swpClient = Pos(hwndClient);
        const SWP swpStatus = Pos(hwndStatus);
        EXPECT_EQ(swpClient.cx, 176);
        EXPECT_EQ(swpClient.cy, 144);
        EXPECT_EQ(swpStatus.x, 0);
        EXPECT_EQ(swpStatus.y, 0);
        EXPECT_EQ(swpStatus.cx, 176);
        EXPECT_EQ(swpStatus.cy, 24);
        EXPECT_EQ(swpClient.y, 24);
        EXPECT_TRUE(WinIsWindowVisible(hwndStatus));

        // The end of the only movie stops playing on its last picture.
        ASSERT_TRUE(DriveUntil([] { return !fPlaying; }));
        EXPECT_TRUE(fAtEnd);
        // 25 pictures; with DIVE the paint that the open asks for may come
        // only with the first picture, and counts once.
        EXPECT_GE(cPicturesShown, 24);
        DriveIdle();
        EXPECT_TRUE(IsStatusText(StatusText(), "176x144 IBP ")) << StatusText();
        std::vector<uint32_t> aulPels(176 * 144);
        ASSERT_TRUE(CaptureWindowPixels(hwndClient, 176, 144, aulPels.data()));
        EXPECT_GT(std::count_if(aulPels.begin(), aulPels.end(), [](uint32_t ul) { return ul != 0xFFFFFF; }), 176 * 100);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_TRUE(aTones.empty());

        // Play is refused at the end; back to start and Play again work.
        HandleCommand(IDM_PLAY, 0);
        EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{100, 250}}));
        HandleCommand(IDM_REWIND, 0);
        DriveIdle();
        EXPECT_FALSE(fAtEnd);
        HandleCommand(IDM_PLAY, 0);
        EXPECT_TRUE(fPlaying);
        ASSERT_TRUE(DriveUntil([] { return fAtEnd && !fPlaying; }));

        EndRun();
    }
}

TEST_F(StartUpTest, WithoutMoviesTheWindowWaitsAtTheStoredOrDefaultSize) {
    ASSERT_EQ(Start({}), 0);
    EXPECT_FALSE(fPlaying);
    EXPECT_EQ(pMovieStream, nullptr);
    EXPECT_EQ(Pos(hwndClient).cx, 160);
    EXPECT_EQ(Pos(hwndClient).cy, 120);
    EndRun();

    // The size of the last movie opened.
    HINI hiniOther = PrfOpenProfile(0, dir.File("KAVIRO.INI").c_str());
    PrfWriteProfileData(hiniOther, "KAVIRO", "Width", "\x40\x01\0\0", 4);
    PrfWriteProfileData(hiniOther, "KAVIRO", "Height", "\xC8\0\0\0", 4);
    PrfCloseProfile(hiniOther);
    fs::remove(dir.File("WINPOS.INI"));
    ASSERT_EQ(Start({}), 0);
    EXPECT_EQ(Pos(hwndClient).cx, 320);
    EXPECT_EQ(Pos(hwndClient).cy, 200);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(StartUpTest, ASystemStreamOnTheCommandLinePlaysItsVideoToItsEnd) {
    ASSERT_EQ(Start({FixturePath("system-stream.mpg")}), 0);
    EXPECT_TRUE(fPlaying);
    EXPECT_EQ(Pos(hwndClient).cx, 176);
    EXPECT_EQ(Pos(hwndClient).cy, 144);
    ASSERT_TRUE(DriveUntil([] { return !fPlaying; }));
    EXPECT_TRUE(fAtEnd);
    EXPECT_GE(cPicturesShown, 12);
    DriveIdle();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(aTones.empty());
}

TEST_F(StartUpTest, AnMpeg2ProgramStreamIsRefusedWithItsMessageAndNothingPlays) {
    ASSERT_EQ(Start({FixturePath("mpeg2-program.vob")}), 0);
    DriveIdle();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNotMpeg1});
    EXPECT_EQ(pMovieStream, nullptr);
    EXPECT_FALSE(fPlaying);
    // Play without a movie: the alarm tone only.
    HandleCommand(IDM_PLAY, 0);
    EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{100, 250}}));
}

// Most files written today end without a sequence end code: the movie
// plays to its last picture and stops there as at the code, without a tone
// or a box; with decoding errors noted the status field turns red.
TEST_F(StartUpTest, AMovieWithoutItsEndCodePlaysToItsEndWithoutToneOrBox) {
    for (const char* pszName : {"no-end-code.m1v", "truncated.m1v"}) {
        SCOPED_TRACE(pszName);
        aTones.clear();
        boxes.boxes.clear();
        ASSERT_EQ(Start({"-encmsg", FixturePath(pszName)}), 0);
        ASSERT_TRUE(DriveUntil([] { return fAtEnd && !fPlaying; }));
        DriveIdle();
        EXPECT_TRUE(aTones.empty());
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_NE(pMovieStream, nullptr);
        // Back to start and Play again.
        HandleCommand(IDM_REWIND, 0);
        DriveIdle();
        HandleCommand(IDM_PLAY, 0);
        EXPECT_TRUE(fPlaying);
        ASSERT_TRUE(DriveUntil([] { return fAtEnd && !fPlaying; }));
        EXPECT_TRUE(aTones.empty());
        EXPECT_TRUE(boxes.boxes.empty());
        EndRun();
    }
}

// The bytes a profile key holds, or "absent".
std::string StoredBytes(const TempDirectory& dir, const char* pszKey) {
    HINI hiniOther = PrfOpenProfile(0, dir.File("KAVIRO.INI").c_str());
    char ab[8] = {};
    ULONG cb = sizeof ab;
    const bool fFound = PrfQueryProfileData(hiniOther, "KAVIRO", pszKey, ab, &cb) && cb > 0;
    PrfCloseProfile(hiniOther);
    return fFound ? std::string(ab, cb) : "absent";
}

void StoreLong(const TempDirectory& dir, const char* pszKey, int32_t l) {
    HINI hiniOther = PrfOpenProfile(0, dir.File("KAVIRO.INI").c_str());
    PrfWriteProfileData(hiniOther, "KAVIRO", pszKey, &l, sizeof l);
    PrfCloseProfile(hiniOther);
}

const std::string kOne("\1\0\0\0", 4), kZero("\0\0\0\0", 4), kTwo("\2\0\0\0", 4);

TEST_F(StartUpTest, ColourAndLoopComeFromTheOptionElseTheProfileAndAreStored) {
    const struct {
        std::vector<std::string> astrArgs;
        int32_t lStoredColor, lStoredLoop;  // -1: no key
        int fColorWanted, fLoopWanted;
        std::string strColorAfter, strLoopAfter;
    } aCases[] = {
        // Nothing given, nothing stored: colour, no loop, nothing written.
        {{}, -1, -1, 1, 0, "absent", "absent"},
        // Stored gray and loop are taken; a stored loop of 2 means no loop
        // and stays 2.
        {{}, 0, 1, 0, 1, kZero, kOne},
        {{}, 5, 2, 1, 0, std::string("\5\0\0\0", 4), kTwo},
        // The options win over the profile and are stored.
        {{"-GRAY", "-loop"}, 1, 0, 0, 1, kZero, kOne},
        {{"-color", "-noloop"}, 0, 1, 1, 0, kOne, kZero},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(testing::PrintToString(c.astrArgs) + " stored " + std::to_string(c.lStoredColor) + "/" +
                     std::to_string(c.lStoredLoop));
        fs::remove(dir.File("KAVIRO.INI"));
        if (c.lStoredColor >= 0) StoreLong(dir, "ColorFlag", c.lStoredColor);
        if (c.lStoredLoop >= 0) StoreLong(dir, "LoopFlag", c.lStoredLoop);
        ASSERT_EQ(Start(c.astrArgs), 0);
        EXPECT_EQ(fColor, c.fColorWanted);
        EXPECT_EQ(iOutputMode, c.fColorWanted ? OUTPUT_COLOR : OUTPUT_GRAY);
        EXPECT_EQ(fLoop, c.fLoopWanted);
        EndRun();
        EXPECT_EQ(StoredBytes(dir, "ColorFlag"), c.strColorAfter);
        EXPECT_EQ(StoredBytes(dir, "LoopFlag"), c.strLoopAfter);
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(StartUpTest, WithLoopTheOnlyMoviePlaysAgainFromItsStart) {
    ASSERT_EQ(Start({"-loop", FixturePath("ibbp-176x144.m1v")}), 0);
    int cRounds = 0;
    int cLast = 0;
    // The picture count starts again with each round.
    ASSERT_TRUE(DriveUntil([&] {
        if (cPicturesShown < cLast) ++cRounds;
        cLast = cPicturesShown;
        return cRounds >= 2 || !fPlaying;
    }));
    EXPECT_TRUE(fPlaying);
    EXPECT_FALSE(fAtEnd);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(aTones.empty());

    // Loop off while playing: the movie stops at its end.
    HandleCommand(IDM_LOOP, 0);
    EXPECT_EQ(fLoop, 0);
    ASSERT_TRUE(DriveUntil([] { return !fPlaying; }));
    EXPECT_TRUE(fAtEnd);
}

TEST_F(StartUpTest, ContradictoryOptionsEndTheStartBeforeTheWindowShows) {
    const struct {
        std::vector<std::string> astrArgs;
        bool fContradictory;
    } aCases[] = {
        {{"-half", "-double"}, true},        {{"-Gray", "-COLOR"}, true},   {{"-fast", "-slow"}, true},
        {{"-dive", "-nodive"}, true},        {{"-loop", "-noloop"}, true},  {{"-status", "-nostatus"}, true},
        {{"-toolbar", "-notoolbar"}, true},  {{"-aspect", "-noaspect"}, true},
        {{"-movierate", "-slow"}, true},     {{"-MovieRate", "-unlimited"}, true},
        // Not a pair of the rule; a word given twice is no contradiction.
        {{"-encmsg", "-noencmsg"}, false},   {{"-slow", "-slow", "-double"}, false},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(testing::PrintToString(c.astrArgs));
        boxes.boxes.clear();
        const int iStatus = Start(c.astrArgs);
        if (c.fContradictory) {
            EXPECT_EQ(iStatus, -1);
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].strText,
                      "KAVIRO V3.0 Command Line Error.  Please Check for contradictory parameters and Try Again.");
            EXPECT_FALSE(WinIsWindowVisible(hwndFrame));
            WinDestroyWindow(hwndFrame);
            ForgetRun();
        } else {
            EXPECT_EQ(iStatus, 0);
            EXPECT_TRUE(boxes.boxes.empty());
            EndRun();
        }
    }
}

bool Checked(USHORT id) {
    return WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MpFrom2Short(id, TRUE), MIA_CHECKED) == MIA_CHECKED &&
           WinSendMsg(hwndPopup, MM_QUERYITEMATTR, MpFrom2Short(id, TRUE), MIA_CHECKED) == MIA_CHECKED;
}

TEST_F(StartUpTest, AFirstRunStoresTheDefaultsOfTheSettingsThatItApplies) {
    ASSERT_EQ(Start({}), 0);
    EXPECT_TRUE(fStatusBar && fToolbar && fKeepAspect && fNoteBadEncodings);
    EXPECT_EQ(fUseDive, fDiveAvailable);
    const bool fDive = fDiveAvailable;
    // The pace of a first run is the movie's own rate.
    for (USHORT id : {IDM_STATUSBAR, IDM_TOOLBAR, IDM_ASPECT, IDM_BADENCODINGS, IDM_NORMAL, IDM_MOVIERATE})
        EXPECT_TRUE(Checked(id)) << id;
    for (USHORT id : {IDM_HALF, IDM_DOUBLE, IDM_UNLIMITED, IDM_FAST, IDM_MEDIUM, IDM_SLOW})
        EXPECT_FALSE(Checked(id)) << id;
    EndRun();
    for (const char* pszKey : {"StatusField", "AspectRatio", "BadEncodings"})
        EXPECT_EQ(StoredBytes(dir, pszKey), kOne) << pszKey;
    EXPECT_EQ(StoredBytes(dir, "DIVEAccess"), fDive ? kOne : "absent");
    EXPECT_EQ(StoredBytes(dir, "SizeFlag"), "N");
    EXPECT_EQ(StoredBytes(dir, "FrameRate"), "R");
    for (const char* pszKey : {"ColorFlag", "LoopFlag", "Toolbar"}) EXPECT_EQ(StoredBytes(dir, pszKey), "absent");
}

TEST_F(StartUpTest, OptionsAndStoredChoicesReachTheWindowAndTheProfile) {
    const struct {
        std::vector<std::string> astrArgs;
        std::vector<std::pair<const char*, std::string>> aStored;  // before the run
        std::vector<std::pair<const char*, std::string>> aAfter;
        std::vector<USHORT> aidChecked, aidUnchecked;
    } aCases[] = {
        {{"-slow"}, {}, {{"FrameRate", "S"}}, {IDM_SLOW}, {IDM_UNLIMITED, IDM_MOVIERATE}},
        {{"-MOVIERATE"}, {{"FrameRate", "S"}}, {{"FrameRate", "R"}}, {IDM_MOVIERATE}, {IDM_SLOW}},
        // Profiles of earlier runs keep their pace: 'U' is still Unlimited.
        {{}, {{"FrameRate", "U"}}, {{"FrameRate", "U"}}, {IDM_UNLIMITED}, {IDM_MOVIERATE}},
        {{"-Double", "-medium"}, {{"SizeFlag", "H"}}, {{"SizeFlag", "D"}, {"FrameRate", "M"}}, {IDM_DOUBLE, IDM_MEDIUM},
         {IDM_HALF, IDM_NORMAL}},
        // A stored size other than the three checks none and stays; a stored
        // pace that names none is the movie's own rate.
        {{}, {{"SizeFlag", "X"}, {"FrameRate", "X"}}, {{"SizeFlag", "X"}, {"FrameRate", "R"}}, {IDM_MOVIERATE},
         {IDM_HALF, IDM_NORMAL, IDM_DOUBLE, IDM_UNLIMITED}},
        {{}, {{"SizeFlag", "H"}, {"FrameRate", "F"}}, {{"SizeFlag", "H"}, {"FrameRate", "F"}}, {IDM_HALF, IDM_FAST},
         {IDM_NORMAL}},
        // A stored 2 means on and is rewritten as 1.
        {{}, {{"StatusField", kTwo}, {"BadEncodings", kZero}}, {{"StatusField", kOne}, {"BadEncodings", kZero}},
         {IDM_STATUSBAR}, {IDM_BADENCODINGS}},
        // Both given: "-encmsg" wins.
        {{"-encmsg", "-noencmsg", "-noaspect"}, {}, {{"BadEncodings", kOne}, {"AspectRatio", kZero}},
         {IDM_BADENCODINGS}, {IDM_ASPECT}},
        {{"-nostatus", "-notoolbar"}, {}, {{"StatusField", kZero}, {"Toolbar", kZero}}, {},
         {IDM_STATUSBAR, IDM_TOOLBAR}},
        {{}, {{"Toolbar", kZero}}, {{"Toolbar", kZero}}, {}, {IDM_TOOLBAR}},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(testing::PrintToString(c.astrArgs));
        fs::remove(dir.File("KAVIRO.INI"));
        {
            HINI hiniOther = PrfOpenProfile(0, dir.File("KAVIRO.INI").c_str());
            for (const auto& [pszKey, str] : c.aStored)
                PrfWriteProfileData(hiniOther, "KAVIRO", pszKey, str.data(), ULONG(str.size()));
            PrfCloseProfile(hiniOther);
        }
        ASSERT_EQ(Start(c.astrArgs), 0);
        for (USHORT id : c.aidChecked) EXPECT_TRUE(Checked(id)) << id;
        for (USHORT id : c.aidUnchecked) EXPECT_FALSE(Checked(id)) << id;
        EndRun();
        for (const auto& [pszKey, str] : c.aAfter) EXPECT_EQ(StoredBytes(dir, pszKey), str) << pszKey;
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(StartUpTest, HiddenStatusFieldAndMenuBarLeaveThePictureItsSize) {
    // A picture whose ratio a float holds exactly (0.75), so the aspect
    // rule that every resizing passes keeps the sizes as they are.
    ASSERT_EQ(Start({"-half", FixturePath("vga-640x480.m1v")}), 0);
    HandleCommand(IDM_STOP, 0);
    DriveIdle();
    const SWP swpFrame = Pos(hwndFrame);
    const LONG yStatus = Pos(hwndStatus).y;
    EXPECT_EQ(Pos(hwndClient).cx, 320);
    EXPECT_EQ(Pos(hwndClient).cy, 240);

    // Without the status field the frame loses its 24 pels and the picture
    // moves down into their place, keeping its size.
    HandleCommand(IDM_STATUSBAR, 0);
    DriveIdle();
    EXPECT_FALSE(WinIsWindowVisible(hwndStatus));
    EXPECT_EQ(Pos(hwndClient).cx, 320);
    EXPECT_EQ(Pos(hwndClient).cy, 240);
    EXPECT_EQ(Pos(hwndClient).y, yStatus);
    EXPECT_EQ(Pos(hwndFrame).cy, swpFrame.cy - 24);

    // Without the menu bar the same: the frame shrinks by the bar.
    const LONG cyWithMenu = Pos(hwndFrame).cy;
    HandleCommand(IDM_TOOLBAR, 0);
    DriveIdle();
    EXPECT_FALSE(WinIsWindowVisible(hwndMenu));
    EXPECT_EQ(Pos(hwndClient).cx, 320);
    EXPECT_EQ(Pos(hwndClient).cy, 240);
    EXPECT_LT(Pos(hwndFrame).cy, cyWithMenu);

    // Both back: the frame as it was. Then the normal size.
    HandleCommand(IDM_TOOLBAR, 0);
    HandleCommand(IDM_STATUSBAR, 0);
    DriveIdle();
    EXPECT_EQ(Pos(hwndFrame).cy, swpFrame.cy);
    EXPECT_TRUE(WinIsWindowVisible(hwndStatus));
    EXPECT_TRUE(WinIsWindowVisible(hwndMenu));
    HandleCommand(IDM_NORMAL, 0);
    DriveIdle();
    EXPECT_EQ(Pos(hwndClient).cx, 640);
    EXPECT_EQ(Pos(hwndClient).cy, 480);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(StartUpTest, AFailedStartEndsWithItsExitStatus) {
    // A profile that cannot be opened: a directory in its place.
    fs::create_directories(dir.File("KAVIRO.INI"));
    EXPECT_EQ(Start({FixturePath("ibbp-176x144.m1v")}), -1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].strText.rfind("Failed to open KAVIRO.INI file. \n(code = 0x", 0), 0u)
        << boxes.boxes[0].strText;
    EXPECT_EQ(boxes.boxes[0].strTitle, "KAVIRO Error");
    fs::remove(dir.File("KAVIRO.INI"));

    // A DIVE module that lacks an entry point.
    boxes.boxes.clear();
    SetModuleDirectory(KAVIRO_LACKING_DIVE_DIR);
    EXPECT_EQ(Start({FixturePath("ibbp-176x144.m1v")}), -1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].strText.rfind("Failed to load DiveBlitImage.", 0), 0u) << boxes.boxes[0].strText;
}

TEST_F(StartUpTest, ClosingWhilePlayingParksTheDecoderBeforeDiveCloses) {
    ASSERT_EQ(Start({"-dive", FixturePath("vga-640x480.m1v"), FixturePath("ibbp-176x144.m1v")}), 0);
    EXPECT_TRUE(fPlaying);
    EXPECT_EQ(Close(), 0);
    EXPECT_TRUE(DecoderAccessHeld());
    EXPECT_NE(iDecoderThreadPhase, PHASE_DECODING);
    EXPECT_EQ(cThreadsInDecoder, 0);
    EXPECT_EQ(hDive, 0u);
    EXPECT_FALSE(WinIsWindow(hab, hwndFrame));
}

TEST_F(StartUpTest, TheWindowPositionIsKeptFromOneRunToTheNext) {
    ASSERT_EQ(Start({}), 0);
    const SWP swpFirst = Pos(hwndFrame);
    WinSetWindowPos(hwndFrame, HWND_TOP, 37, 53, swpFirst.cx + 20, swpFirst.cy + 10, SWP_MOVE | SWP_SIZE);
    DriveIdle();
    EndRun();
    WindowPlacement wp;
    ASSERT_TRUE(RestoreWindowPosition("KAVIRO", "WindowPos", &wp));

    // The second run's first sizing takes the stored place and size.
    ASSERT_EQ(Start({}), 0);
    const SWP swpSecond = Pos(hwndFrame);
    EXPECT_EQ(swpSecond.x, 37);
    EXPECT_EQ(swpSecond.y, 53);
    EXPECT_EQ(swpSecond.cx, swpFirst.cx + 20);
    EXPECT_EQ(swpSecond.cy, swpFirst.cy + 10);
    EXPECT_EQ(wp.x, 37);
    EXPECT_EQ(wp.cx, swpFirst.cx + 20);
}

}  // namespace
}  // namespace shell_test
