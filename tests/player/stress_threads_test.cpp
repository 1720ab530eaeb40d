// A long random run of everything that moves the two threads: play, stop,
// step and back to start, the five paces, loop, colour and gray, DIVE and
// the memory bitmap, the three sizes, the status field and the toolbar,
// lists dropped on the window (also while a movie plays) and lists opened,
// damaged movies and files that are no movies, errors reported while the
// thread decodes, message boxes that hold the display lock, captures, and
// the ends of movies with and without loop and lists. Commands go through
// the client window procedure; the decoder thread is the real one.
//
// Throughout, every picture the decoder thread announces is painted once and
// in the order of its movie: each paint that counts a picture shows the
// display buffer as decoding the same file straight through makes it for
// the next picture of the movie (computed beforehand, in every output mode
// and on both display paths), and the player's count of shown pictures
// agrees. A movie that runs to its end has shown every one of its pictures.
// Every so often the run comes to rest: the thread parks, the queue drains,
// no stop waits, and a step shows exactly one new picture.
//
// The run is seeded and can be replayed:
//   KAVIRO_STRESS_SEED   the seed (default 20261213)
//   KAVIRO_STRESS_STEPS  the number of operations (default 300)
// A long run by hand, under ThreadSanitizer:
//   export KAVIRO_STRESS_SEED=$RANDOM KAVIRO_STRESS_STEPS=20000 TSAN_OPTIONS=halt_on_error=1
//   build-tsan/bin/kaviro_player_tests --gtest_filter='StressThreads.*'
// A failure names the seed and the step, and the last operations before it.
// An operation that has not come back after two minutes (a deadlock) ends
// the program with the seed and the step instead of leaving ctest to wait.
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/dive_test_support.h"
#include "tests/player/player_window.h"

namespace {

using namespace player_test;
namespace fs = std::filesystem;

// ---- The run's seed, its steps and its clock --------------------------------------------

unsigned long NumberFromEnvironment(const char* pszName, unsigned long ulDefault) {
    const char* psz = std::getenv(pszName);
    if (psz == nullptr || *psz == 0) return ulDefault;
    char* pszEnd = nullptr;
    const unsigned long ul = std::strtoul(psz, &pszEnd, 10);
    return *pszEnd == 0 ? ul : ulDefault;
}

// The pacing clock: milliseconds that move only when the run moves them.
std::atomic<uint64_t> ullClockMs{1000};
uint64_t ClockTicks() { return ullClockMs.load(); }
uint64_t ClockFrequency() { return 1000; }

std::mt19937 rng;
int Random(int n) { return int(rng() % unsigned(n)); }

// Where the run is, for every message about it.
unsigned long ulSeed = 0;
int iStep = -1;
const char* pszOperation = "set-up";
std::deque<std::string> recent;

std::string Where() {
    std::string str = "seed " + std::to_string(ulSeed) + ", step " + std::to_string(iStep) + " (" + pszOperation +
                      "); replay with KAVIRO_STRESS_SEED=" + std::to_string(ulSeed) +
                      " KAVIRO_STRESS_STEPS=" + std::to_string(iStep + 1) + "; the last operations:";
    for (const std::string& strOp : recent) str += " " + strOp;
    return str;
}

// Ends the program, naming the seed and the step, when an operation has not
// come back for a long time: a deadlock would otherwise hold ctest until its
// own limit and say nothing of where.
class Watchdog {
  public:
    explicit Watchdog(int cSeconds) : thread_([this, cSeconds] { Watch(cSeconds); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fStop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // The main thread is at the start of step i, doing psz (a literal).
    void Progress(int i, const char* psz) {
        iStep_ = i;
        pszWhat_ = psz;
        ++cProgress_;
    }

  private:
    void Watch(int cSeconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        long cSeen = -1;
        auto last = std::chrono::steady_clock::now();
        while (!fStop_) {
            cv_.wait_for(lock, std::chrono::seconds(1));
            const long c = cProgress_;
            const auto now = std::chrono::steady_clock::now();
            if (c != cSeen) {
                cSeen = c;
                last = now;
            } else if (now - last > std::chrono::seconds(cSeconds)) {
                std::fprintf(stderr,
                             "StressThreads: seed %lu: step %d (%s) has not come back after %d s: a deadlock? "
                             "Replay with KAVIRO_STRESS_SEED=%lu KAVIRO_STRESS_STEPS=%d\n",
                             ulSeed, iStep_.load(), pszWhat_.load(), cSeconds, ulSeed, iStep_.load() + 1);
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    bool fStop_ = false;
    std::atomic<long> cProgress_{0};
    std::atomic<int> iStep_{-1};
    std::atomic<const char*> pszWhat_{"set-up"};
    std::thread thread_;
};

// ---- What the display buffer holds ------------------------------------------------------

uint64_t Fnv(const BYTE* pb, size_t cb) {
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < cb; ++i) h = (h ^ pb[i]) * 1099511628211ull;
    return h;
}

// The display buffer's picture, as the paint would show it now. Main thread;
// inside a box opened with the display lock held, the lock is this
// thread's already.
uint64_t DisplayHash() {
    if (pMovieStream == nullptr) return 0;
    const int w = pMovieStream->iWidth, h = pMovieStream->iHeight;
    const APIRET rc = DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT);
    uint64_t ullHash = 0;
    if (fUseDive) {
        const uint32_t ulBuffer = iOutputMode == OUTPUT_GRAY ? ulGrayBuffer : ulColorBuffer;
        uint8_t* pb = nullptr;
        uint32_t cbLine = 0, cLines = 0;
        if (ulBuffer != 0 && pfnDiveBeginImageBufferAccess(hDive, ulBuffer, &pb, &cbLine, &cLines) == DIVE_SUCCESS) {
            ullHash = Fnv(pb, size_t(DiveImageBytes(w, h, iOutputMode)));
            pfnDiveEndImageBufferAccess(hDive, ulBuffer);
        }
    } else if (pbDisplayBits != nullptr) {
        ullHash = Fnv(pbDisplayBits, size_t(BitmapRowBytes(w)) * size_t(h));
    }
    if (rc == NO_ERROR) DosReleaseMutexSem(hsemDisplay);
    return ullHash;
}

// The four ways a picture reaches the display buffer.
int Combination() { return (iOutputMode == OUTPUT_GRAY ? 1 : 0) + (fUseDive ? 2 : 0); }
const char* const apszCombinations[] = {"colour bitmap", "gray bitmap", "colour DIVE", "gray DIVE"};

// The pictures of each movie file in each combination, in display order,
// from its opening picture on.
std::map<std::string, std::array<std::vector<uint64_t>, 4>> mapPictures;

std::string RealPath(const std::string& str) {
    std::error_code ec;
    const fs::path path = fs::canonical(str, ec);
    return ec ? str : path.string();
}

// The file the open movie reads.
std::string OpenMoviePath() {
    if (!MovieFileLoaded()) return "";
    char ach[4096];
    const std::string strLink = "/proc/self/fd/" + std::to_string(fileno(pfileMovie));
    const ssize_t cch = readlink(strLink.c_str(), ach, sizeof ach - 1);
    return cch > 0 ? std::string(ach, size_t(cch)) : "";
}

// ---- Following the pictures ---------------------------------------------------------------

// One movie, from its opening: the pictures shown so far.
struct Track {
    std::string strPath;
    int iLast = -1;           // the index of the last picture shown
    bool fLostTrack = false;  // a failure was reported; no more checks
    // Colour came back after gray: gray decoding leaves the chrominance out,
    // and colour pictures are right again only from the next intra-coded
    // picture on. Until a picture shows as it should, only the count of
    // pictures is checked.
    bool fChromaStale = false;
};
std::map<ULONG, Track> mapTracks;
int cPicturesChecked = 0;
int cMoviesToTheirEnd = 0;
int cFailures = 0;

void Fail(const std::string& strWhat) {
    ++cFailures;
    ADD_FAILURE() << strWhat << "\n  at " << Where();
}

// The index of a picture in a table, -1 when it has none.
int Find(const std::vector<uint64_t>& table, uint64_t h) {
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i] == h) return int(i);
    return -1;
}

// A paint is about to count a picture: it must be the next one of its movie.
void CheckPictureToBeCounted() {
    const ULONG ulGeneration = ulMovieGeneration;
    Track& track = mapTracks[ulGeneration];
    if (track.strPath.empty()) track.strPath = OpenMoviePath();
    if (track.fLostTrack) return;
    const auto it = mapPictures.find(track.strPath);
    if (it == mapPictures.end()) {
        Fail("a picture of a movie not in the run: '" + track.strPath + "'");
        track.fLostTrack = true;
        return;
    }
    const int iCombination = Combination();
    const std::vector<uint64_t>& table = it->second[size_t(iCombination)];
    const uint64_t h = DisplayHash();
    const int iExpected = track.iLast + 1;
    ++cPicturesChecked;
    if (iExpected < int(table.size()) && table[size_t(iExpected)] == h) {
        track.iLast = iExpected;
        track.fChromaStale = false;
        return;
    }
    if (track.fChromaStale && iCombination % 2 == 0 && iExpected < int(table.size())) {
        track.iLast = iExpected;
        return;
    }
    const int iFound = Find(table, h);
    std::string strWhat = "movie " + track.strPath + " (" + apszCombinations[iCombination] + ", " +
                          std::to_string(table.size()) + " pictures): the paint shows ";
    if (iFound < 0) {
        strWhat += "no picture of the movie in this way";
        for (int i = 0; i < 4; ++i)
            if (Find(it->second[size_t(i)], h) >= 0)
                strWhat += std::string(" (picture ") + std::to_string(Find(it->second[size_t(i)], h)) + " " +
                           apszCombinations[i] + ")";
    } else
        strWhat += "picture " + std::to_string(iFound);
    strWhat += " where picture " + std::to_string(iExpected) + " is due";
    if (iFound >= 0 && iFound < iExpected) strWhat += " (a picture shown twice)";
    if (iFound > iExpected) strWhat += " (" + std::to_string(iFound - iExpected) + " picture(s) lost)";
    if (iExpected >= int(table.size())) strWhat += " (the movie has no more)";
    Fail(strWhat);
    track.fLostTrack = true;
}

// The paint's own count agrees.
void CheckCountAfterPaint() {
    const auto it = mapTracks.find(ulMovieGeneration);
    if (it == mapTracks.end() || it->second.fLostTrack || pMovieStream == nullptr) return;
    if (cPicturesShown != it->second.iLast + 1) {
        Fail("the player counts " + std::to_string(cPicturesShown) + " pictures shown, the paints showed " +
             std::to_string(it->second.iLast + 1));
        it->second.fLostTrack = true;
    }
}

// An end of movie that is acted on: the movie has shown its last picture.
bool fEndIsCurrent = false;
ULONG ulEndGeneration = 0;

void CheckMovieShownToItsEnd() {
    const auto it = mapTracks.find(ulEndGeneration);
    if (it == mapTracks.end() || it->second.fLostTrack) return;
    const auto itPictures = mapPictures.find(it->second.strPath);
    if (itPictures == mapPictures.end()) return;
    // Each combination has the same number of pictures; the first is taken.
    const int cPictures = int(itPictures->second[0].size());
    ++cMoviesToTheirEnd;
    if (it->second.iLast != cPictures - 1)
        Fail("movie " + it->second.strPath + " ended after picture " + std::to_string(it->second.iLast) + " of " +
             std::to_string(cPictures));
}

// A paint counts the announced picture when it has one to show; through
// WM_SIZE the paint is made at once on the DIVE path.
bool PaintWillCount() {
    return fFramePending && fHavePicture && pMovieStream != nullptr && (fDiveAvailable || hbmDisplay != nullptr);
}

// The output mode seen last.
int iModeSeen = OUTPUT_COLOR;
void WatchOutputMode() {
    if (iModeSeen == OUTPUT_GRAY && iOutputMode == OUTPUT_COLOR) mapTracks[ulMovieGeneration].fChromaStale = true;
    iModeSeen = iOutputMode;
}

void WatchMessage(ULONG msg, bool fAfter) {
    WatchOutputMode();
    switch (msg) {
        case WM_PAINT:
        case WM_SIZE:
            if (!fAfter && (msg == WM_PAINT || fUseDive) && PaintWillCount()) CheckPictureToBeCounted();
            if (fAfter) CheckCountAfterPaint();
            break;
        case UM_ENDOFMOVIE:
            if (!fAfter) {
                fEndIsCurrent = DecoderMessageIsCurrent() != FALSE;
                ulEndGeneration = ulMovieGeneration;
            } else if (fEndIsCurrent) {
                fEndIsCurrent = false;
                CheckMovieShownToItsEnd();
            }
            break;
        default:
            break;
    }
}

// ---- The operations ---------------------------------------------------------------------

void Command(USHORT id) {
    WinSendMsg(hwndClient, WM_COMMAND, MpFrom2Short(id, 0), MpFrom2Short(CMDSRC_MENU, FALSE));
}

// One round of the message loop, the clock a little on and a timer tick.
void Round() {
    ullClockMs += uint64_t(Random(45));
    if (Random(2) == 0) WinSendMsg(hwndClient, WM_TIMER, MPARAM(ID_PACE_TIMER), 0);
    PumpOnce();
    AwaitPost();
}

void Rounds(int c) {
    for (int i = 0; i < c; ++i) Round();
}

// A message box's own loop. Half of the boxes are opened while the display
// lock is held (a box of the paint): then only posted messages are handled,
// since a paint would take the lock, and a thread on its way meets the lock.
void BoxLoop(bool fHoldDisplay, int cRounds, ULONG msgError) {
    const APIRET rc = fHoldDisplay ? DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT) : ERROR_SEM_BUSY;
    for (int i = 0; i < cRounds; ++i) {
        if (i == 0 && msgError != 0) WinPostMsg(hwndClient, msgError, 0, 0);
        if (rc == NO_ERROR) {
            AwaitPost();
            DispatchPosted();
        } else {
            Round();
        }
    }
    if (rc == NO_ERROR) DosReleaseMutexSem(hsemDisplay);
}

int cBoxDepth = 0;
void InsideBox(void*) {
    // Boxes inside boxes stay few.
    if (cBoxDepth >= 2) return;
    ++cBoxDepth;
    BoxLoop(Random(2) == 0, Random(4), 0);
    --cBoxDepth;
}

// The movies of the run.
struct Movie {
    const char* pszName;
    std::string strPath;
};
std::vector<Movie> aMovies;

std::vector<std::string> RandomMovies() {
    std::vector<std::string> astr;
    const int c = 1 + Random(3);
    for (int i = 0; i < c; ++i) astr.push_back(aMovies[size_t(Random(int(aMovies.size())))].strPath);
    return astr;
}

void DropMovies(const std::vector<std::string>& astr, bool fDragOverFirst) {
    std::vector<const char*> apsz;
    for (const std::string& str : astr) apsz.push_back(str.c_str());
    DRAGINFO* pdinfo = CreateFileDraginfo(ULONG(apsz.size()), apsz.data());
    if (fDragOverFirst) WinSendMsg(hwndClient, DM_DRAGOVER, MpFromPointer(pdinfo), 0);
    WinSendMsg(hwndClient, DM_DROP, MpFromPointer(pdinfo), 0);
    DeleteFileDraginfo(pdinfo);
}

// The Open dialog's work once the user has chosen: a new list, the first
// movie shown and not playing. (The command itself opens a dialog.)
void OpenMovies(const std::vector<std::string>& astr) {
    std::vector<const char*> apsz;
    for (const std::string& str : astr) apsz.push_back(str.c_str());
    SetMovieList(ULONG(apsz.size()), apsz.data());
    OpenNextMovie(FALSE, TRUE);
}

// ---- The fixture ------------------------------------------------------------------------

class StressThreads : public PlayerTest {
  protected:
    fs::path dirMovies;
    PFNWP pfnFrame = nullptr;

    void SetUp() override {
        PlayerTest::SetUp();
        SetFrameTimerClock(ClockTicks, ClockFrequency);
        boxes.pfnInsideBox = nullptr;

        // The DIVE module beside the program, as start-up binds it.
        if (!fDiveAvailable) {
            ASSERT_EQ(BindDiveFrom(ProgramDirectory()), 0);
            fDiveAvailable = 1;
            OpenDiveInstance();
        }
        ASSERT_TRUE(fDiveAvailable);

        // The status field under the picture, placed by the frame subclass.
        hwndStatus = WinCreateWindow(hwndFrame, WC_STATIC, "", SS_TEXT | DT_CENTER | DT_VCENTER, 0, 0, 176, 24,
                                     hwndFrame, HWND_TOP, ID_STATUSFIELD, nullptr, nullptr);
        ASSERT_NE(hwndStatus, nullptr);
        pfnFrame = WinSubclassWindow(hwndFrame, FrameSubclassProc);
        ASSERT_NE(pfnFrame, nullptr);
        WinSetWindowULong(hwndFrame, QWL_USER, reinterpret_cast<uintptr_t>(pfnFrame));
        fStatusBar = 1;
        fToolbar = 1;
        WinSendMsg(hwndFrame, WM_UPDATEFRAME, 0, 0);

        MakeMovies();
    }

    void TearDown() override {
        pfnWatchMessage = nullptr;
        boxes.pfnInsideBox = nullptr;
        fPlaying = 0;
        ForgetMovie();
        Settle();
        fUseDive = 0;
        fColor = 1;
        iOutputMode = OUTPUT_COLOR;
        SetUpColorTables();
        if (pfnFrame != nullptr) WinSubclassWindow(hwndFrame, pfnFrame);
        if (!fToolbar) WinSetParent(hwndMenu, hwndFrame, FALSE);
        if (hwndStatus != nullptr) WinDestroyWindow(hwndStatus);
        hwndStatus = nullptr;
        fStatusBar = fToolbar = 1;
        SetFrameTimerClock(nullptr, nullptr);
        ulFrameInterval = 0;
        decoderThreadParams.ulTimerWord = TIMER_STOPPED;
        PlayerTest::TearDown();
        std::error_code ec;
        fs::remove_all(dirMovies, ec);
    }

    // The fixtures of the run, damaged copies of three of them and two files
    // that are no MPEG-1 video under movie names (a drag takes only those).
    void MakeMovies() {
        dirMovies = fs::temp_directory_path() / ("kaviro-stress-" + std::to_string(getpid()));
        fs::remove_all(dirMovies);
        fs::create_directories(dirMovies);
        aMovies.clear();
        for (const char* psz : {"ibbp-176x144.m1v", "intra-only.m1v", "ippp.m1v", "odd-162x98.m1v", "no-end-code.m1v",
                                "truncated.m1v", "system-stream.mpg", "vga-640x480.m1v"})
            aMovies.push_back({psz, RealPath(FixturePath(psz))});

        auto read = [](const char* psz) {
            std::ifstream in(FixturePath(psz), std::ios::binary);
            return std::vector<char>(std::istreambuf_iterator<char>(in), {});
        };
        auto write = [this](const char* psz, const std::vector<char>& ab) {
            const fs::path path = dirMovies / psz;
            std::ofstream(path, std::ios::binary).write(ab.data(), std::streamsize(ab.size()));
            aMovies.push_back({psz, RealPath(path.string())});
        };
        // The same damage in every run: the seed varies what is done.
        std::mt19937 rngDamage(7);
        std::vector<char> ab = read("ibbp-176x144.m1v");
        ab.resize(ab.size() * 2 / 5);
        write("cut.m1v", ab);
        ab = read("ippp.m1v");
        std::fill(ab.begin() + long(ab.size() / 2), ab.begin() + long(ab.size() / 2) + 1500, 0);
        write("zeroed.m1v", ab);
        ab = read("odd-162x98.m1v");
        for (int i = 0; i < 12; ++i) ab[200 + rngDamage() % (ab.size() - 200)] ^= char(1 << (rngDamage() % 8));
        write("flipped.m1v", ab);
        write("not-a-movie.mpg", read("not-a-movie.txt"));
        write("mpeg2.m1v", read("mpeg2-video.m2v"));
    }

    static size_t PicturesOf(const char* pszName) {
        for (const Movie& movie : aMovies)
            if (std::string(movie.pszName) == pszName) return mapPictures[movie.strPath][0].size();
        return 0;
    }

    static void SetOutput(int iCombination) {
        fColor = (iCombination & 1) == 0;
        iOutputMode = fColor ? OUTPUT_COLOR : OUTPUT_GRAY;
        fUseDive = (iCombination & 2) != 0;
        SetUpColorTables();
        if (fUseDive) SetUpBlitter(hwndClient, FALSE);
    }

    // Each movie decoded straight through on this thread, in every
    // combination: the display buffer after its opening and after every
    // picture that reached it.
    void ComputePictures() {
        mapPictures.clear();
        for (const Movie& movie : aMovies) {
            auto& tables = mapPictures[movie.strPath];
            for (int iCombination = 0; iCombination < 4; ++iCombination) {
                SetOutput(iCombination);
                std::vector<uint64_t>& table = tables[size_t(iCombination)];
                const char* psz = movie.strPath.c_str();
                SetMovieList(1, &psz);
                if (OpenNextMovie(FALSE, FALSE) == 0) {
                    table.push_back(DisplayHash());
                    ASSERT_TRUE(BeginDecoderAccess());
                    for (int i = 0; i < 100000; ++i) {
                        fPictureReady = 0;
                        const int iResult = PlayerDecodeStep(pMovieStream);
                        if (fPictureReady) table.push_back(DisplayHash());
                        if (iResult != DECODE_PROGRESS) break;
                    }
                    EndDecoderAccess();
                }
                ForgetMovie();
                ASSERT_TRUE(Settle());
                ASSERT_EQ(table.size(), tables[0].size()) << movie.pszName << " " << apszCombinations[iCombination];
            }
        }
        SetOutput(0);
        // The straight decoding agrees with the pictures ffmpeg counts in
        // the fixtures; the damaged copies have fewer or none.
        std::ifstream counts(FixturePath("frame-counts.txt"));
        std::map<std::string, size_t> mapCounts;
        std::string strName;
        size_t c = 0;
        while (counts >> strName >> c) mapCounts[strName] = c;
        for (const Movie& movie : aMovies) {
            const size_t cPictures = mapPictures[movie.strPath][0].size();
            if (mapCounts.count(movie.pszName)) {
                EXPECT_EQ(cPictures, mapCounts[movie.pszName]) << movie.pszName;
            }
        }
        EXPECT_LT(PicturesOf("cut.m1v"), 25u);
        EXPECT_EQ(PicturesOf("not-a-movie.mpg"), 0u);
        EXPECT_EQ(PicturesOf("mpeg2.m1v"), 0u);
    }

    // Pumps, the clock moving, until the thread is parked with no release
    // waiting and nothing is left to handle, several rounds in a row.
    void ComeToRest() {
        const char* const pszWas = pszOperation;
        pszOperation = "coming to rest";
        const auto start = std::chrono::steady_clock::now();
        int cQuiet = 0;
        while (cQuiet < 3) {
            Round();
            ULONG cReleases = 0;
            DosQueryEventSem(decoderThreadParams.hevGo, &cReleases);
            const bool fQuiet = iDecoderThreadPhase == PHASE_PARKED && cReleases == 0 && hwndClient->Empty() &&
                                !MovieActionPending();
            cQuiet = fQuiet ? cQuiet + 1 : 0;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) {
                Fail("the player does not come to rest within a minute (thread phase " +
                     std::to_string(iDecoderThreadPhase.load()) + ", " + std::to_string(cReleases) +
                     " releases waiting, a stop " + (MovieActionPending() ? "pending" : "not pending") + ")");
                break;
            }
        }
        pszOperation = pszWas;
    }

    // At rest: nothing waits for the thread, the thread can be held at
    // once, the buttons show the state, and a step shows one new picture.
    void CheckAtRest() {
        if (fPlaying) Command(IDM_STOP);
        ComeToRest();
        if (MovieActionPending() || ParkRequestHeld()) Fail("a stop still waits for the decoder thread at rest");
        if (!BeginDecoderAccess()) {
            Fail("the decoder cannot be held at rest");
        } else {
            EndDecoderAccess();
        }
        if (cMostThreadsInDecoder != 1) Fail("two threads were in the decoder at once");
        if (pMovieStream == nullptr) {
            if (fHavePicture || mapButtonLit[IDM_PLAY] || mapButtonLit[IDM_STEP] || mapButtonLit[IDM_CLIPBOARD])
                Fail("without a movie, a picture or a lit Play, Step or Clipboard button");
            return;
        }
        if (!fHavePicture || mapButtonLit[IDM_PLAY] != !fAtEnd || mapButtonLit[IDM_STEP] != !fAtEnd ||
            !mapButtonLit[IDM_CLIPBOARD])
            Fail("the buttons do not show a stopped movie" + std::string(fAtEnd ? " at its end" : ""));
        if (fAtEnd) return;
        const ULONG ulGeneration = ulMovieGeneration;
        const int cBefore = cPicturesShown;
        const int cAnnouncedBefore = Count(UM_SHOWFRAME);
        pszOperation = "step at rest";
        Command(IDM_STEP);
        ComeToRest();
        if (ulMovieGeneration == ulGeneration && !fAtEnd) {
            SWP swp{};
            WinQueryWindowPos(hwndClient, &swp);
            if (cPicturesShown != cBefore + 1)
                Fail("a step showed " + std::to_string(cPicturesShown - cBefore) + " new pictures (the thread " +
                     (DecoderThreadBusy() ? "busy" : "not busy") + ", a picture " +
                     (fFramePending ? "pending" : "not pending") + ", the client " + std::to_string(swp.cx) + "x" +
                     std::to_string(swp.cy) + (WinIsWindowVisible(hwndClient) ? "" : ", hidden") + ")");
            if (Count(UM_SHOWFRAME) != cAnnouncedBefore + 1)
                Fail("a step brought " + std::to_string(Count(UM_SHOWFRAME) - cAnnouncedBefore) + " announcements");
        }
    }
};

TEST_F(StressThreads, RandomOperationsShowEveryPictureOnceAndInOrder) {
    ulSeed = NumberFromEnvironment("KAVIRO_STRESS_SEED", 20261213);
    const int cSteps = int(NumberFromEnvironment("KAVIRO_STRESS_STEPS", 300));
    std::printf("StressThreads: seed %lu, %d steps\n", ulSeed, cSteps);
    rng.seed(unsigned(ulSeed));
    iStep = -1;
    recent.clear();
    mapTracks.clear();
    cPicturesChecked = cMoviesToTheirEnd = cFailures = 0;
    Watchdog watchdog(120);

    ComputePictures();
    ASSERT_FALSE(HasFailure());
    const std::set<std::string> setKnownTexts = {
        "Unexpected read error.",
        "Decoder error - ring full.",
        "Premature End Of Movie",
        "This is not an MPEG-1 video stream.  It could be a non-MPEG file, an MPEG-1 file with interleaved sound or "
        "an MPEG-2 file, none of which KAVIRO currently supports.",
    };

    boxes.boxes.clear();
    boxes.pfnInsideBox = InsideBox;
    iModeSeen = iOutputMode;
    pfnWatchMessage = WatchMessage;
    cMostThreadsInDecoder = 0;
    aReceived.clear();
    Command(IDM_FAST);
    OpenMovies({aMovies[0].strPath});
    Command(IDM_PLAY);

    int cDrops = 0, cPlays = 0, cStepsTaken = 0, cRests = 0;
    static const USHORT ausPaces[] = {IDM_MOVIERATE, IDM_UNLIMITED, IDM_FAST, IDM_MEDIUM, IDM_SLOW};
    static const USHORT ausSizes[] = {IDM_HALF, IDM_NORMAL, IDM_DOUBLE};
    for (iStep = 0; iStep < cSteps && cFailures < 3; ++iStep) {
        const int iOp = Random(24);
        static const char* const apszOps[] = {
            "play",   "play",    "stop", "step", "step",  "back to start", "pace",      "pace",
            "loop",   "colour",  "DIVE", "size", "status", "toolbar",      "drop",      "drop",
            "open",   "error",   "box",  "clipboard", "wait", "wait",      "wait",      "rest"};
        pszOperation = apszOps[iOp];
        watchdog.Progress(iStep, pszOperation);
        recent.push_back(std::to_string(iStep) + ":" + pszOperation);
        if (recent.size() > 12) recent.pop_front();
        switch (iOp) {
            case 0:
            case 1:
                cPlays += pMovieStream != nullptr && !fPlaying && !fAtEnd;
                Command(IDM_PLAY);
                break;
            case 2:
                Command(IDM_STOP);
                break;
            case 3:
            case 4:
                cStepsTaken += pMovieStream != nullptr && !fPlaying && !fAtEnd;
                Command(IDM_STEP);
                break;
            case 5:
                Command(IDM_REWIND);
                break;
            case 6:
            case 7:
                Command(ausPaces[Random(5)]);
                break;
            case 8:
                Command(IDM_LOOP);
                break;
            case 9:
                Command(IDM_COLOR);
                break;
            case 10:
                Command(IDM_USEDIVE);
                break;
            case 11:
                Command(ausSizes[Random(3)]);
                break;
            case 12:
                Command(IDM_STATUSBAR);
                break;
            case 13:
                Command(IDM_TOOLBAR);
                break;
            case 14:
            case 15:
                ++cDrops;
                DropMovies(RandomMovies(), Random(2) == 0);
                break;
            case 16:
                // Open is refused while playing; otherwise its dialog's choice.
                if (fPlaying) {
                    Command(IDM_OPEN);
                } else {
                    OpenMovies(RandomMovies());
                }
                break;
            case 17: {
                // An error the decoder reports from inside a step, maybe
                // while a box of the paint holds the display lock.
                if (pMovieStream == nullptr) break;
                const ULONG aulErrors[] = {UM_READERROR, UM_RINGFULL};
                BoxLoop(Random(2) == 0, 1 + Random(4), aulErrors[Random(2)]);
                break;
            }
            case 18:
                BoxLoop(true, 1 + Random(8), 0);
                break;
            case 19:
                Command(IDM_CLIPBOARD);
                break;
            case 23:
                ++cRests;
                CheckAtRest();
                break;
            default:
                Rounds(1 + Random(15));
                break;
        }
        Rounds(Random(4));
    }

    // Wind down: stop, and let everything be handled.
    pszOperation = "wind down";
    watchdog.Progress(iStep, pszOperation);
    if (cFailures == 0) CheckAtRest();
    boxes.pfnInsideBox = nullptr;
    pfnWatchMessage = nullptr;

    for (const std::string& strText : Texts(boxes))
        if (!setKnownTexts.count(strText)) Fail("an unexpected message box: " + strText);
    // What the run went through (also in the test's XML).
    std::printf("StressThreads: %d pictures checked, %d movies shown to their end, %d plays, %d steps, %d drops, "
                "%d rests, %zu boxes\n",
                cPicturesChecked, cMoviesToTheirEnd, cPlays, cStepsTaken, cDrops, cRests, boxes.boxes.size());
    // The run went where it was meant to.
    if (cSteps >= 300) {
        EXPECT_GT(cPicturesChecked, 50);
        EXPECT_GT(cMoviesToTheirEnd, 0);
        EXPECT_GT(cDrops, 10);
    }
    RecordProperty("PicturesChecked", cPicturesChecked);
    RecordProperty("MoviesToTheirEnd", cMoviesToTheirEnd);
    if (HasFailure()) std::printf("StressThreads: replay with KAVIRO_STRESS_SEED=%lu KAVIRO_STRESS_STEPS=%d\n", ulSeed, iStep);
}

}  // namespace

namespace {

// The found faults, each on its own: the display buffer after each of the
// first pictures, compared with decoding the same file straight through.
class OutputChangeThreads : public StressThreads {
  protected:
    void SetUp() override {
        StressThreads::SetUp();
        aMovies.clear();
        aMovies.push_back({"ibbp-176x144.m1v", RealPath(FixturePath("ibbp-176x144.m1v"))});
        ComputePictures();
    }
    static const std::vector<uint64_t>& Pictures(int iCombination) {
        return mapPictures[aMovies[0].strPath][size_t(iCombination)];
    }
    // One step while stopped, until the picture has been painted.
    static bool Step() {
        const int cBefore = cPicturesShown;
        Command(IDM_STEP);
        return PumpUntil([cBefore] { return cPicturesShown > cBefore && iDecoderThreadPhase == PHASE_PARKED; });
    }
};

// Play at once after the open, as start-up, a drop and the next movie of a
// list do: the opened picture is painted before the thread may put the next
// one into the display buffer, and the pictures follow in order.
TEST_F(OutputChangeThreads, PlayRightAfterTheOpenShowsTheFirstPictureFirst) {
    const std::vector<uint64_t>& pictures = Pictures(0);
    ASSERT_GT(pictures.size(), 4u);
    SetOutput(0);
    Command(IDM_UNLIMITED);
    std::vector<uint64_t> aShown;
    static std::vector<uint64_t>* paShown = nullptr;
    paShown = &aShown;
    pfnBeforePaint = [] {
        if (PaintWillCount()) paShown->push_back(DisplayHash());
    };
    OpenMovies({aMovies[0].strPath});
    Command(IDM_PLAY);
    ASSERT_TRUE(PumpUntil([] { return cPicturesShown >= 4; }));
    Command(IDM_STOP);
    ASSERT_TRUE(Settle());
    pfnBeforePaint = nullptr;
    ASSERT_GE(aShown.size(), 4u);
    for (size_t i = 0; i < aShown.size(); ++i) EXPECT_EQ(aShown[i], pictures[i]) << "picture " << i;
}

// A change of the output mode or of the display path while stopped after the
// open: the reference picture that display order still holds back (the
// first P picture, shown after two B pictures) is shown in the new form too.
TEST_F(OutputChangeThreads, TheHeldBackPictureIsShownInTheNewForm) {
    const struct {
        const char* pszChange;
        int iFrom;
        USHORT idCommand;
        int iTo;
    } cases[] = {
        {"colour to gray", 0, IDM_COLOR, 1},
        {"gray bitmap to gray DIVE", 1, IDM_USEDIVE, 3},
        {"colour DIVE to colour bitmap", 2, IDM_USEDIVE, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszChange);
        SetOutput(c.iFrom);
        OpenMovies({aMovies[0].strPath});
        ASSERT_TRUE(Settle());
        EXPECT_EQ(DisplayHash(), Pictures(c.iFrom)[0]);
        Command(c.idCommand);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Combination(), c.iTo);
        for (size_t i = 1; i <= 4; ++i) {
            ASSERT_TRUE(Step());
            EXPECT_EQ(DisplayHash(), Pictures(c.iTo)[i]) << "picture " << i;
        }
        ForgetMovie();
        ASSERT_TRUE(Settle());
    }
}

}  // namespace
