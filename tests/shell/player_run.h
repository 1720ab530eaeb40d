// One run of the player inside the test program: start-up from a command
// line with a profile of its own in a fresh directory, the message loop
// driven by the test, and shut-down. Boxes and tones are recorded, so
// nothing ever waits for a user.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "decoder/bit_reader.h"
#include "display/dive_binding.h"
#include "display/screen_display_buffer.h"
#include "platform/file_dialog.h"
#include "player/decoder_thread.h"
#include "player/movie_control.h"
#include "shell/client_window.h"
#include "shell/commands.h"
#include "shell/menus.h"
#include "shell/movie_list.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tests/gui/dive_test_support.h"
#include "tests/gui/message_box_log.h"

namespace shell_test {

namespace fs = std::filesystem;

inline std::string FixturePath(const char* pszName) {
    return std::string(KAVIRO_SOURCE_DIR) + "/tests/fixtures/" + pszName;
}

// A directory of its own, removed at the end.
struct TempDirectory {
    fs::path path;
    TempDirectory() {
        static int cMade = 0;
        path = fs::temp_directory_path() /
               ("kaviro-shell-test-" + std::to_string(getpid()) + "-" + std::to_string(++cMade));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDirectory() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string File(const char* pszName) const { return (path / pszName).string(); }
};

inline std::vector<std::pair<ULONG, ULONG>> aTones;
inline void RecordTone(void*, ULONG ulFrequency, ULONG ulDuration) { aTones.emplace_back(ulFrequency, ulDuration); }

// Runs the main thread's events until the condition holds; false after
// twenty seconds, so a broken build cannot hang.
inline bool DriveUntil(const std::function<bool()>& fDone) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        WinProcessPendingMessages(hab);
        if (fDone()) return true;
        if (timer.elapsed() > 20000) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs the events for a while as the message loop would (a few rounds).
inline void DriveIdle() {
    for (int i = 0; i < 5; ++i) WinProcessPendingMessages(hab);
}

class PlayerRun : public ::testing::Test {
  protected:
    TempDirectory dir;
    MessageBoxLog boxes;
    bool fStarted = false;
    bool fShutDown = false;

    void SetUp() override {
        setenv("KAVIRO_INI", dir.File("KAVIRO.INI").c_str(), 1);
        unsetenv(QUIT_AFTER_VARIABLE);
        SetToneRecorder(RecordTone, nullptr);
        aTones.clear();
    }

    void TearDown() override {
        if (fStarted && !fShutDown) Close();
        if (fShutDown) ForgetRun();
        SetToneRecorder(nullptr, nullptr);
        SetModuleDirectory(nullptr);
        ForgetDiveBinding();
        CloseProfile();
        unsetenv("KAVIRO_INI");
    }

    // A copy of a test stream under another name in the test's directory.
    std::string Movie(const char* pszFixture, const char* pszName) {
        const std::string strPath = dir.File(pszName);
        fs::copy_file(FixturePath(pszFixture), strPath, fs::copy_options::overwrite_existing);
        return strPath;
    }

    static std::string Title() {
        char ach[CCHMAXPATH] = {};
        WinQueryWindowText(hwndFrame, sizeof ach, ach);
        return ach;
    }

    // The profile stays open to the end of a run; the next run opens its own.
    static void CloseProfile() {
        if (hini != nullptr) PrfCloseProfile(hini);
        hini = nullptr;
    }

    // StartUp with the program's name and these arguments.
    int Start(const std::vector<std::string>& astrArgs) {
        std::vector<const char*> apsz{"kaviro"};
        for (const std::string& str : astrArgs) apsz.push_back(str.c_str());
        const int iStatus = StartUp(int(apsz.size()), apsz.data());
        fStarted = iStatus == 0;
        return iStatus;
    }

    // Closes the window as the user does, runs the message loop to its end
    // and shuts down.
    int Close() {
        if (WinIsWindow(hab, hwndFrame)) {
            WinPostMsg(hwndFrame, WM_CLOSE, 0, 0);
            RunMessageLoop();
        }
        fShutDown = true;
        return ShutDown();
    }

    // Closes this run and makes ready for the next one in the same test.
    void EndRun() {
        EXPECT_EQ(Close(), 0);
        ForgetRun();
        fStarted = fShutDown = false;
    }

    // After a shut-down, what the process would have dropped by ending: the
    // decoder thread is let go again for the next run, and the movie of the
    // closed DIVE instance and the binding are forgotten.
    static void ForgetRun() {
        ulGrayBuffer = ulColorBuffer = 0;
        ForgetMovie();
        ForgetDiveBinding();
        CloseProfile();
        SetMovieList(0, nullptr);
        EndDecoderAccess();
        hwndFrame = hwndClient = hwndMenu = hwndPopup = hwndStatus = nullptr;
    }

    static SWP Pos(HWND hwnd) {
        SWP swp{};
        EXPECT_TRUE(WinQueryWindowPos(hwnd, &swp));
        return swp;
    }

    static std::string StatusText() {
        char ach[80] = {};
        WinQueryWindowText(hwndStatus, sizeof ach, ach);
        return ach;
    }
};

}  // namespace shell_test
