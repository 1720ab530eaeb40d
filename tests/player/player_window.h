// The world of the player tests, made once per process: a frame with a
// client window whose procedure hands the decoder's messages to movie
// control and everything else to the client window procedure, a menu that
// records what the player shows in the menus and on the toolbar buttons,
// the profile, and the decoder thread.
//
// The decoder thread posts to the client's queue; the tests drain that
// queue themselves (Pump) and hand each message to the window procedure, as
// the message loop does. Posts from the decoder thread therefore never go
// through the window system, which is not built for ThreadSanitizer.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/video_stream.h"
#include "display/dive_binding.h"
#include "display/paint.h"
#include "display/screen_display_buffer.h"
#include "output/color_tables.h"
#include "player/decoder_thread.h"
#include "player/frame_stats.h"
#include "player/movie_control.h"
#include "shell/client_window.h"
#include "shell/commands.h"
#include "shell/menus.h"
#include "shell/movie_list.h"
#include "shell/settings.h"
#include "tests/gui/message_box_log.h"

namespace player_test {

inline std::string FixturePath(const char* pszName) {
    return std::string(KAVIRO_SOURCE_DIR) + "/tests/fixtures/" + pszName;
}

// ---- What the menus show --------------------------------------------------------------

// The lit or greyed picture of each toolbar button and the enabled state of
// each menu item, as last sent to the menu.
inline std::map<USHORT, bool> mapButtonLit;
inline std::map<USHORT, bool> mapItemEnabled;

// Stand-ins for the sixteen button pictures, in the order of ahbmButtons
// (resources 301..308, 311..318); the odd resources are the lit pictures
// of the command buttons.
inline char abPictureStandIns[BUTTON_PICTURES];

inline MRESULT RecordingMenuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == MM_SETITEM) {
        const MENUITEM* pItem = PointerFromMp<const MENUITEM>(mp2);
        const int i = int(reinterpret_cast<char*>(pItem->hItem) - abPictureStandIns);
        const int idResource = i < 8 ? 301 + i : 303 + i;
        mapButtonLit[pItem->id] = idResource % 2 == 1;
        return TRUE;
    }
    if (msg == MM_SETITEMATTR && (Short1FromMp(mp2) & MIA_DISABLED))
        mapItemEnabled[Short1FromMp(mp1)] = (Short2FromMp(mp2) & MIA_DISABLED) == 0;
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- The client window ----------------------------------------------------------------

// Every private message the client received, in order.
inline std::vector<ULONG> aReceived;

// What each paint of the client showed, while fRecordPaints is set: the
// movie generation, cPicturesShown after the paint, and the display
// buffer's contents (only for tests that hold no lock around a paint).
struct PaintRecord {
    ULONG ulGeneration;
    int cShown;
    std::vector<BYTE> abBits;
};
inline bool fRecordPaints = false;
// Called before each paint of the client, when set.
inline void (*pfnBeforePaint)() = nullptr;
inline std::vector<PaintRecord> aPaints;
inline std::vector<BYTE> DisplayBits();

// Called before (fAfter false) and after (true) the client handles each
// message, when set.
inline void (*pfnWatchMessage)(ULONG msg, bool fAfter) = nullptr;

inline MRESULT TestClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg >= UM_SHOWFRAME && msg <= UM_DECODERPARKED) aReceived.push_back(msg);
    if (pfnWatchMessage != nullptr) pfnWatchMessage(msg, false);
    MRESULT mr = 0;
    if (HandlePlayerMessage(msg, mp1, mp2) || msg == UM_BADENCODING || msg == UM_NOSEQEND) {
        // The decoder's messages; the status field's flash is left out.
    } else {
        if (msg == WM_PAINT && pfnBeforePaint != nullptr) pfnBeforePaint();
        mr = ClientWindowProc(hwnd, msg, mp1, mp2);
        if (msg == WM_PAINT && fRecordPaints) aPaints.push_back({ulMovieGeneration, cPicturesShown, DisplayBits()});
    }
    if (pfnWatchMessage != nullptr) pfnWatchMessage(msg, true);
    return mr;
}

// Wakes the test's message pump when anything is posted to the client.
inline std::mutex mutexPosts;
inline std::condition_variable cvPosts;
inline unsigned long cPosts = 0;
inline void WakePump(MessageReceiver*) {
    {
        std::lock_guard<std::mutex> lock(mutexPosts);
        ++cPosts;
    }
    cvPosts.notify_one();
}

// Gives the client the size cx x cy.
inline void SizeClient(LONG cx, LONG cy) {
    RECTL rcl{0, 0, cx, cy};
    WinCalcFrameRect(hwndFrame, &rcl, FALSE);
    WinSetWindowPos(hwndFrame, HWND_TOP, 40, 40, rcl.xRight - rcl.xLeft, rcl.yTop - rcl.yBottom,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_NOADJUST);
}

inline std::string strProfilePath;

// Makes the world at the first call.
inline void MakePlayerWorld() {
    static bool fMade = false;
    if (fMade) return;
    fMade = true;
    WinRegisterClass(hab, "KAVIROTestClient", TestClientProc, CS_SIZEREDRAW, 0);
    WinRegisterClass(hab, "KAVIROTestMenu", RecordingMenuProc, 0, 0);
    ULONG flCreate = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_NOBYTEALIGN;
    HWND hwndNewClient = nullptr;
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flCreate, "KAVIROTestClient", "KAVIRO", 0, nullptr, 10,
                                   &hwndNewClient);
    ASSERT_NE(hwndFrame, nullptr);
    ASSERT_EQ(hwndClient, hwndNewClient);
    ASSERT_EQ(decoderThreadParams.hwndClient, hwndClient);
    hwndMenu = WinCreateWindow(HWND_OBJECT, "KAVIROTestMenu", "", 0, 0, 0, 0, 0, hwndFrame, HWND_TOP, FID_MENU,
                               nullptr, nullptr);
    for (int i = 0; i < BUTTON_PICTURES; ++i) ahbmButtons[i] = reinterpret_cast<HBITMAP>(&abPictureStandIns[i]);
    SizeClient(176, 144);
    // Posts are drained by Pump, never by the window system.
    hwndClient->SetPostedHook(WakePump);

    strProfilePath = (std::filesystem::temp_directory_path() /
                      ("kaviro-player-test-" + std::to_string(getpid()) + ".ini"))
                         .string();
    std::filesystem::remove(strProfilePath);
    hini = PrfOpenProfile(hab, strProfilePath.c_str());
    ASSERT_NE(hini, nullptr);

    fDiveAvailable = 0;
    fUseDive = 0;
    ASSERT_TRUE(StartDecoderThread());
}

// ---- The message loop -------------------------------------------------------------------

// Hands every message waiting for the client to its window procedure.
inline void DispatchPosted() {
    QMSG q;
    while (hwndClient->Take(&q)) WinSendMsg(q.hwnd, q.msg, q.mp1, q.mp2);
}

// One round of the message loop: posted messages, then paints and timers.
inline void PumpOnce() {
    DispatchPosted();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    DispatchPosted();
}

// Waits a little for the next post to the client (so that pumping does not
// spin while the decoder thread works).
inline void AwaitPost() {
    std::unique_lock<std::mutex> lock(mutexPosts);
    const unsigned long cSeen = cPosts;
    cvPosts.wait_for(lock, std::chrono::milliseconds(2), [cSeen] { return cPosts != cSeen; });
}

// Pumps until the condition holds; false after ten seconds, so that a
// broken build cannot hang.
inline bool PumpUntil(const std::function<bool()>& fDone) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        PumpOnce();
        if (fDone()) return true;
        if (timer.elapsed() > 10000) return false;
        AwaitPost();
    }
}

// Pumps until the decoder thread is parked with no release waiting for it
// and nothing is left to handle, several rounds in a row.
inline bool Settle() {
    int cQuiet = 0;
    return PumpUntil([&cQuiet] {
        ULONG cReleases = 0;
        DosQueryEventSem(decoderThreadParams.hevGo, &cReleases);
        const bool fQuiet = iDecoderThreadPhase == PHASE_PARKED && cReleases == 0 && hwndClient->Empty();
        cQuiet = fQuiet ? cQuiet + 1 : 0;
        return cQuiet >= 3;
    });
}

inline int Count(ULONG msg) {
    int c = 0;
    for (ULONG m : aReceived) c += m == msg;
    return c;
}

// ---- Tones ------------------------------------------------------------------------------

// Each tone, and the movie generation it sounded in.
inline std::vector<std::pair<ULONG, ULONG>> aTones;
inline std::vector<ULONG> aToneGenerations;
inline void RecordTone(void*, ULONG ulFrequency, ULONG ulDuration) {
    aTones.emplace_back(ulFrequency, ulDuration);
    aToneGenerations.push_back(ulMovieGeneration);
}

// ---- A test with a fresh player ---------------------------------------------------------

// The player without a movie, stopped, colour output on the memory-bitmap
// path, no loop, Unlimited pace, an empty profile; boxes recorded, tones
// recorded.
class PlayerTest : public ::testing::Test {
  protected:
    MessageBoxLog boxes;

    void SetUp() override {
        MakePlayerWorld();
        SetToneRecorder(RecordTone, nullptr);
        ASSERT_TRUE(Settle());
        fPlaying = 0;
        WinStopTimer(hab, hwndClient, ID_PACE_TIMER);
        decoderThreadParams.ulTimerWord = TIMER_STOPPED;
        ulFrameInterval = 0;
        fLoop = 0;
        fColor = 1;
        iOutputMode = OUTPUT_COLOR;
        SetUpColorTables();
        ForgetMovie();
        SetMovieList(0, nullptr);
        PrfWriteProfileData(hini, "KAVIRO", nullptr, nullptr, 0);
        ASSERT_TRUE(Settle());
        aReceived.clear();
        aTones.clear();
        aToneGenerations.clear();
        boxes.boxes.clear();
        boxes.pfnInsideBox = nullptr;
    }

    void TearDown() override {
        fRecordPaints = false;
        aPaints.clear();
        pfnBeforePaint = nullptr;
        fPlaying = 0;
        Settle();
        SetToneRecorder(nullptr, nullptr);
    }

    // A list of fixtures, the first one opened as start-up opens it.
    static int OpenList(std::initializer_list<const char*> names) {
        std::vector<std::string> paths;
        for (const char* psz : names) paths.push_back(psz[0] == '/' ? psz : FixturePath(psz));
        std::vector<const char*> apsz;
        for (const std::string& str : paths) apsz.push_back(str.c_str());
        SetMovieList(ULONG(apsz.size()), apsz.data());
        return OpenNextMovie(FALSE, TRUE);
    }

    // Releases the thread for one picture and pumps until it was painted.
    static bool ShowNextPicture() {
        const int cBefore = cPicturesShown;
        DosPostEventSem(decoderThreadParams.hevGo);
        return PumpUntil([cBefore] { return cPicturesShown > cBefore; });
    }

    static std::vector<std::string> Texts(const MessageBoxLog& log) { return log.Texts(); }
};

// The display bitmap's rows as they stand.
inline std::vector<BYTE> DisplayBits() {
    if (pMovieStream == nullptr || pbDisplayBits == nullptr) return {};
    const size_t cb = size_t(BitmapRowBytes(pMovieStream->iWidth)) * size_t(pMovieStream->iHeight);
    DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT);
    std::vector<BYTE> ab(pbDisplayBits, pbDisplayBits + cb);
    DosReleaseMutexSem(hsemDisplay);
    return ab;
}

inline std::string FrameTitle() {
    char ach[260] = {};
    WinQueryWindowText(hwndFrame, sizeof ach, ach);
    return ach;
}

// The buttons the state table gives each state.
struct ButtonState {
    bool fPlay, fStop, fRewind, fStep, fCaptures;
};
inline void ExpectButtons(const ButtonState& want) {
    EXPECT_EQ(mapButtonLit[IDM_PLAY], want.fPlay) << "play";
    EXPECT_EQ(mapButtonLit[IDM_STOP], want.fStop) << "stop";
    EXPECT_EQ(mapButtonLit[IDM_REWIND], want.fRewind) << "back to start";
    EXPECT_EQ(mapButtonLit[IDM_STEP], want.fStep) << "step";
    EXPECT_EQ(mapButtonLit[IDM_CLIPBOARD], want.fCaptures) << "clipboard";
    EXPECT_EQ(mapButtonLit[IDM_SAVEBITMAP], want.fCaptures) << "diskette";
}

}  // namespace player_test
