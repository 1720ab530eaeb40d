// The probe of the window's answers: see responsiveness_probe.h.
#include "platform/responsiveness_probe.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/dos.h"
#include "platform/pm.h"

namespace {

constexpr ULONG UM_PROBE = WM_USER;

// Shared with the main thread: ProbeWindowProc posts hevAnswered there, and the probe thread waits
// on it.
HWND hwndProbe = nullptr;
HEV hevAnswered = nullptr;
HEV hevStop = nullptr;
std::thread threadProbe;
std::atomic<bool> fStopping{false};
// Written by the probe thread only; read after it has ended.
unsigned cAnswers = 0;
unsigned cLate = 0;
long long llLongestMs = 0;

// An answer means the main loop got round to dispatching the posted message.
MRESULT ProbeWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == UM_PROBE) {
        DosPostEventSem(hevAnswered);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void Probe() {
    using Clock = std::chrono::steady_clock;
    while (!fStopping.load()) {
        // The wait on hevStop is the pause between probes, so a stop ends it at once.
        if (DosWaitEventSem(hevStop, PROBE_INTERVAL_MS) == NO_ERROR) break;
        // Reset before posting, so only a post made after this point counts as the answer.
        DosResetEventSem(hevAnswered, nullptr);
        const Clock::time_point start = Clock::now();
        WinPostMsg(hwndProbe, UM_PROBE, 0, 0);
        bool fAnswered = DosWaitEventSem(hevAnswered, PROBE_LIMIT_MS) == NO_ERROR;
        if (!fAnswered) {
            ++cLate;
            std::fprintf(stderr, "KAVIRO probe: no answer within %u ms\n", PROBE_LIMIT_MS);
            // The answer still counts when it comes, with its whole wait.
            while (!fAnswered && !fStopping.load()) fAnswered = DosWaitEventSem(hevAnswered, 100) == NO_ERROR;
        }
        // Stopped while still waiting: the unanswered probe is not counted.
        if (!fAnswered) break;
        const long long llMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        ++cAnswers;
        if (llMs > llLongestMs) llLongestMs = llMs;
    }
}

}  // namespace

void StartResponsivenessProbe() {
    const char* psz = std::getenv("KAVIRO_RESPONSE_PROBE");
    // Runs only when the variable is exactly "1", and not again while the probe window exists.
    if (psz == nullptr || std::strcmp(psz, "1") != 0 || hwndProbe != nullptr) return;
    static const char* const PROBE_CLASS = "KAVIROResponseProbe";
    WinRegisterClass(0, PROBE_CLASS, ProbeWindowProc, 0, 0);
    hwndProbe = WinCreateWindow(HWND_OBJECT, PROBE_CLASS, "", 0, 0, 0, 0, 0, nullptr, HWND_TOP, 0, nullptr, nullptr);
    if (hwndProbe == nullptr || DosCreateEventSem(&hevAnswered, FALSE) != NO_ERROR ||
        DosCreateEventSem(&hevStop, FALSE) != NO_ERROR) {
        std::fprintf(stderr, "KAVIRO probe: cannot start\n");
        return;
    }
    fStopping = false;
    // The counts start anew with each start.
    cAnswers = cLate = 0;
    llLongestMs = 0;
    threadProbe = std::thread(Probe);
}

void StopResponsivenessProbe() {
    if (!threadProbe.joinable()) return;
    // The flag ends the late-answer wait, and the post ends the pause. The join comes before the
    // counts are read, since only the probe thread writes them.
    fStopping = true;
    DosPostEventSem(hevStop);
    threadProbe.join();
    std::fprintf(stderr, "KAVIRO probe: %u answers, longest %lld ms, %u late\n", cAnswers, llLongestMs, cLate);
    WinDestroyWindow(hwndProbe);
    hwndProbe = nullptr;
    DosCloseEventSem(hevAnswered);
    DosCloseEventSem(hevStop);
    hevAnswered = hevStop = nullptr;
}
