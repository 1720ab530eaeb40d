// The player program itself, run as a child process on the offscreen
// platform: it plays, keeps its window position from one run to the next,
// and ends with status -1 when there is no display at all.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/profile.h"
#include "tests/shell/player_run.h"

namespace shell_test {
namespace {

std::string Quoted(const std::string& str) { return "'" + str + "'"; }

struct ProgramRun {
    int iStatus = -1000;
    std::string strOutput;
};

// Runs the program with the environment settings given (NAME=value, or
// -NAME to remove one) and the arguments; its exit status (as a signed
// byte) and what it wrote. A run that has not ended after a minute is
// killed (status 124, or -119 after SIGKILL), so a program that waits
// cannot hold the tests.
ProgramRun RunProgram(const TempDirectory& dir, const std::vector<std::string>& astrEnvironment,
                      const std::vector<std::string>& astrArgs, const std::string& strProgram = KAVIRO_PROGRAM_PATH) {
    std::string strCommand = "timeout -k 5 60 env";
    for (const std::string& str : astrEnvironment) {
        if (str[0] == '-') {
            strCommand += " -u ";
            strCommand += str.substr(1);
        } else {
            strCommand += ' ';
            strCommand += Quoted(str);
        }
    }
    strCommand += ' ';
    strCommand += Quoted(strProgram);
    for (const std::string& str : astrArgs) {
        strCommand += ' ';
        strCommand += Quoted(str);
    }
    const std::string strOutput = dir.File("output.txt");
    strCommand += " >";
    strCommand += Quoted(strOutput);
    strCommand += " 2>&1";
    ProgramRun run;
    const int iWait = std::system(strCommand.c_str());
    if (WIFEXITED(iWait)) run.iStatus = int(int8_t(WEXITSTATUS(iWait)));
    std::ifstream file(strOutput);
    std::stringstream stream;
    stream << file.rdbuf();
    run.strOutput = stream.str();
    return run;
}

std::vector<std::string> OffscreenEnvironment(const TempDirectory& dir) {
    return {"QT_QPA_PLATFORM=offscreen", "KAVIRO_INI=" + dir.File("KAVIRO.INI"),
            std::string(QUIT_AFTER_VARIABLE) + "=1500"};
}

std::string StoredWindowPos(const TempDirectory& dir) {
    HINI hiniStore = PrfOpenProfile(0, dir.File("WINPOS.INI").c_str());
    char ach[128] = {};
    PrfQueryProfileString(hiniStore, "KAVIRO", "WindowPos", "", ach, sizeof ach);
    PrfCloseProfile(hiniStore);
    return ach;
}

TEST(Program, PlaysAMovieAndKeepsItsWindowPositionForTheNextRun) {
    TempDirectory dir;
    const ProgramRun first = RunProgram(dir, OffscreenEnvironment(dir), {FixturePath("ibbp-176x144.m1v")});
    EXPECT_EQ(first.iStatus, 0) << first.strOutput;
    // The movie's size went to the profile, the window's place to the store.
    HINI hiniProfile = PrfOpenProfile(0, dir.File("KAVIRO.INI").c_str());
    BYTE ab[4] = {};
    ULONG cb = sizeof ab;
    EXPECT_TRUE(PrfQueryProfileData(hiniProfile, "KAVIRO", "Width", ab, &cb));
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(ab[0] | ab[1] << 8, 176);
    PrfCloseProfile(hiniProfile);
    ASSERT_FALSE(StoredWindowPos(dir).empty());

    // A place of our choosing: the next run starts there and stores it
    // again as it found it.
    const std::string strPlace = "x=33 y=44 cx=250 cy=230 min=0 max=0";
    HINI hiniStore = PrfOpenProfile(0, dir.File("WINPOS.INI").c_str());
    ASSERT_TRUE(PrfWriteProfileString(hiniStore, "KAVIRO", "WindowPos", strPlace.c_str()));
    PrfCloseProfile(hiniStore);
    const ProgramRun second = RunProgram(dir, OffscreenEnvironment(dir), {});
    EXPECT_EQ(second.iStatus, 0) << second.strOutput;
    EXPECT_EQ(StoredWindowPos(dir), strPlace);
}

// KAVIRO_MESSAGE_BOXES=stderr: the boxes of a run nobody watches go to
// standard error and are answered at once, so the list plays on.
TEST(Program, BoxesWrittenToStandardErrorLetTheListPlayOn) {
    TempDirectory dir;
    std::vector<std::string> astrEnvironment = OffscreenEnvironment(dir);
    astrEnvironment.push_back("KAVIRO_MESSAGE_BOXES=stderr");
    const ProgramRun run =
        RunProgram(dir, astrEnvironment, {"-loop", FixturePath("not-a-movie.txt"), FixturePath("ippp.m1v")});
    EXPECT_EQ(run.iStatus, 0) << run.strOutput;
    EXPECT_NE(run.strOutput.find("KAVIRO Error: This is not an MPEG-1 video stream."), std::string::npos)
        << run.strOutput;
}

// KAVIRO_RESPONSE_PROBE=1: the window's answers to the probe's posts are
// counted and the longest wait told at the end, for runs nobody watches.
TEST(Program, TheResponseProbeCountsTheWindowsAnswers) {
    TempDirectory dir;
    std::vector<std::string> astrEnvironment = OffscreenEnvironment(dir);
    astrEnvironment.push_back("KAVIRO_RESPONSE_PROBE=1");
    const ProgramRun run = RunProgram(dir, astrEnvironment, {"-loop", FixturePath("ippp.m1v")});
    EXPECT_EQ(run.iStatus, 0) << run.strOutput;
    unsigned cAnswers = 0, cLate = 0;
    long long llLongest = -1;
    const size_t iLine = run.strOutput.find("KAVIRO probe: ");
    ASSERT_NE(iLine, std::string::npos) << run.strOutput;
    ASSERT_EQ(std::sscanf(run.strOutput.c_str() + iLine, "KAVIRO probe: %u answers, longest %lld ms, %u late",
                          &cAnswers, &llLongest, &cLate),
              3)
        << run.strOutput;
    // The run lasts 1.5 s, a probe goes out every 100 ms; how long each
    // answer took depends on the machine's load and is not judged here.
    EXPECT_GE(cAnswers, 1u);
    EXPECT_GE(llLongest, 0);
    EXPECT_LE(cLate, cAnswers);
}

// The DIVE module beside the program: the real one, none, or one that
// lacks an entry point. Without it the movie plays through the memory
// bitmap and nothing is said (the profile gets no "DIVEAccess"); a module
// that lacks an entry point names it and ends the start with -1.
TEST(Program, ADiveModuleMissingOrLackingAnEntryPoint) {
    const std::string strProgramDir = fs::path(KAVIRO_PROGRAM_PATH).parent_path().string();
    const struct {
        const char* pszCase;
        std::string strModule;  // copied beside the program as DIVE.so, when not empty
        int iStatus;
        bool fDiveAccessStored;
        const char* pszMessage;
    } aCases[] = {
        {"the real module", strProgramDir + "/DIVE.so", 0, true, nullptr},
        {"no module", "", 0, false, nullptr},
        {"a module without DiveBlitImage", std::string(KAVIRO_LACKING_DIVE_DIR) + "/DIVE.so", -1, false,
         "KAVIRO Error: Failed to load DiveBlitImage.  Your DIVE.DLL, generally in \\mmos2\\dll may be "
         "corrupted."},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszCase);
        TempDirectory dir;
        // The program with its help library in a folder of its own, so
        // that the module beside it is the one chosen here.
        const fs::path programDir = dir.path / "bin";
        fs::create_directories(programDir);
        fs::copy_file(KAVIRO_PROGRAM_PATH, programDir / "kaviro");
        fs::copy_file(strProgramDir + "/KAVIRO.HLP", programDir / "KAVIRO.HLP");
        if (!c.strModule.empty()) fs::copy_file(c.strModule, programDir / "DIVE.so");
        std::vector<std::string> astrEnvironment = OffscreenEnvironment(dir);
        astrEnvironment.push_back("KAVIRO_MESSAGE_BOXES=stderr");
        const ProgramRun run = RunProgram(dir, astrEnvironment, {FixturePath("ibbp-176x144.m1v")},
                                          (programDir / "kaviro").string());
        EXPECT_EQ(run.iStatus, c.iStatus) << run.strOutput;
        if (c.pszMessage != nullptr) {
            EXPECT_NE(run.strOutput.find(c.pszMessage), std::string::npos) << run.strOutput;
        } else {
            EXPECT_EQ(run.strOutput.find("KAVIRO Error"), std::string::npos) << run.strOutput;
            EXPECT_EQ(run.strOutput.find("KAVIRO DIVE Error"), std::string::npos) << run.strOutput;
        }
        HINI hiniRun = PrfOpenProfile(0, dir.File("KAVIRO.INI").c_str());
        ULONG cb = 0;
        EXPECT_EQ(PrfQueryProfileSize(hiniRun, "KAVIRO", "DIVEAccess", &cb) != FALSE, c.fDiveAccessStored);
        // The movie was opened (its size stored) wherever the start went on.
        EXPECT_EQ(PrfQueryProfileSize(hiniRun, "KAVIRO", "Width", &cb) != FALSE, c.iStatus == 0);
        PrfCloseProfile(hiniRun);
    }
}

// A movie's name reaches nothing but the file system: characters a shell,
// a format or a pattern would act on open that very file.
TEST(Program, AMovieNameIsOnlyEverOpened) {
    TempDirectory dir;
    const std::string strMovie = dir.File("%s%n%x $(touch made-by-shell) `touch made-too`;touch made-three[1].m1v");
    fs::copy_file(FixturePath("ippp.m1v"), strMovie);
    std::vector<std::string> astrEnvironment = OffscreenEnvironment(dir);
    astrEnvironment.push_back("KAVIRO_MESSAGE_BOXES=stderr");
    const ProgramRun run = RunProgram(dir, astrEnvironment, {strMovie});
    EXPECT_EQ(run.iStatus, 0) << run.strOutput;
    EXPECT_EQ(run.strOutput.find("KAVIRO Error"), std::string::npos) << run.strOutput;
    HINI hini = PrfOpenProfile(0, dir.File("KAVIRO.INI").c_str());
    char ach[512] = {};
    PrfQueryProfileString(hini, "KAVIRO", "LastFile", "", ach, sizeof ach);
    PrfCloseProfile(hini);
    EXPECT_EQ(std::string(ach), strMovie);
    for (const char* pszMade : {"made-by-shell", "made-too", "made-three[1].m1v"}) {
        EXPECT_FALSE(fs::exists(dir.File(pszMade))) << pszMade;
        EXPECT_FALSE(fs::exists(pszMade)) << pszMade;
    }
}

TEST(Program, WithoutADisplayItEndsWithStatusMinusOneAndSaysWhy) {
    TempDirectory dir;
    const ProgramRun run = RunProgram(dir, {"-DISPLAY", "-WAYLAND_DISPLAY", "-QT_QPA_PLATFORM",
                                            "KAVIRO_INI=" + dir.File("KAVIRO.INI")},
                                      {FixturePath("ibbp-176x144.m1v")});
    EXPECT_EQ(run.iStatus, -1);
    EXPECT_NE(run.strOutput.find("no display"), std::string::npos) << run.strOutput;
    EXPECT_FALSE(fs::exists(dir.File("KAVIRO.INI")));
}

}  // namespace
}  // namespace shell_test
