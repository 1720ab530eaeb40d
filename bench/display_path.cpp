// kaviro-display-bench: how many pictures per second the whole playing path
// shows. It starts the player as the kaviro program does, on one movie, in
// the Unlimited pace, without looping, and runs its message loop until the
// movie has ended; the decoder thread, UpdateDisplayBuffer, the paint
// handler, the DIVE module's scaling and colour conversion (or the bitmap
// path's stretching blit) and the window system's drawing all run as they
// do for a user.
//
//   kaviro-display-bench [--bitmap] [--half | --normal | --double] [--movierate] FILE
//
// --movierate plays in the pace of the movie's own rate instead (for
// bench/play-cost, which measures what playing costs).
//
// Counted are the paints that showed a new picture (cPicturesShown went up)
// and drew it into the window. The first of them, at the opening of the
// movie, and the second, the first of playback, only set the clock going,
// so the window's appearance does not count: the rate is (painted - 2)
// pictures in the wall-clock time from the second paint to the last. It
// prints
//   painted=<n> drawn=<n> seconds=<s> fps=<f> size=<w>x<h>
// (drawn: the pictures after the second that reached the window) and exits
// 0, or 1 when the movie was not played to its end or a painted picture was
// not drawn.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "decoder/bit_reader.h"
#include "display/paint.h"
#include "display/screen_display_buffer.h"
#include "output/color_tables.h"
#include "platform/profile.h"
#include "shell/client_window.h"
#include "shell/settings.h"
#include "shell/startup.h"

namespace {

using Clock = std::chrono::steady_clock;

PFNWP pfnClientProc = nullptr;
int cPainted = 0;  // paints that showed a new picture
int cDrawn = 0;    // of those, the ones that drew it into the window
Clock::time_point timeFirst, timeLast;
bool fClosing = false;

// Watches the client window: after every paint that counted a new picture
// it notes the time, and once the movie has ended and stopped it closes the
// window as a user would.
MRESULT WatchClient(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    const int cBefore = cPicturesShown;
    // Whether this paint can draw: DIVE needs its blitter set up and a
    // picture in the buffer (read under the display lock, which the decoder
    // thread fills it under); the bitmap path always draws its bitmap.
    bool fCanDraw = !fUseDive;
    if (msg == WM_PAINT && fUseDive && DosRequestMutexSem(hsemDisplay, SEM_INDEFINITE_WAIT) == NO_ERROR) {
        fCanDraw = fBlitterReady && fBufferHoldsPicture;
        DosReleaseMutexSem(hsemDisplay);
    }
    const MRESULT mr = pfnClientProc(hwnd, msg, mp1, mp2);
    if (msg == WM_PAINT && cPicturesShown == cBefore + 1) {
        const Clock::time_point now = Clock::now();
        ++cPainted;
        if (cPainted == 2) timeFirst = now;
        timeLast = now;
        if (fCanDraw && cPainted > 2) ++cDrawn;
    }
    // The last picture is painted before the end stops playing: the window
    // closes once both are done, whichever message finished them.
    if (!fClosing && fAtEnd && !fPlaying && !fFramePending) {
        fClosing = true;
        WinPostMsg(hwndFrame, WM_CLOSE, 0, 0);
    }
    return mr;
}

int Usage() {
    std::fputs("usage: kaviro-display-bench [--bitmap] [--half | --normal | --double] [--movierate] FILE\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    char chSize = 'N';
    std::string strPath = "-dive", strPace = "-unlimited", strFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bitmap")
            strPath = "-nodive";
        else if (arg == "--movierate")
            strPace = "-movierate";
        else if (arg == "--half" || arg == "--normal" || arg == "--double")
            chSize = char(arg[2] - 'a' + 'A');
        else if (arg.size() > 1 && arg[0] == '-')
            return Usage();
        else if (strFile.empty())
            strFile = arg;
        else
            return Usage();
    }
    if (strFile.empty()) return Usage();

    // A profile of its own, so no stored setting of a user counts.
    char szDir[] = "/tmp/kaviro-display-bench-XXXXXX";
    if (mkdtemp(szDir) == nullptr) {
        std::perror("kaviro-display-bench");
        return 1;
    }
    const std::string strIni = std::string(szDir) + "/KAVIRO.INI";
    setenv("KAVIRO_INI", strIni.c_str(), 1);
    // A movie that never ends must not hold the benchmark forever.
    setenv(QUIT_AFTER_VARIABLE, "300000", 1);

    // The size factor of the movies to come is the stored one.
    if (HINI hiniBench = PrfOpenProfile(0, strIni.c_str())) {
        PrfWriteProfileData(hiniBench, PROFILE_APP, "SizeFlag", &chSize, 1);
        PrfCloseProfile(hiniBench);
    }

    const std::vector<const char*> apszArgs{"kaviro",  strPace.c_str(), "-noloop",       "-color",
                                           "-status", strPath.c_str(), strFile.c_str()};
    int iStatus = StartUp(int(apszArgs.size()), apszArgs.data());
    if (iStatus == 0) {
        pfnClientProc = WinSubclassWindow(hwndClient, WatchClient);
        if (pfnClientProc == nullptr) {
            std::fputs("kaviro-display-bench: cannot watch the client window\n", stderr);
            iStatus = 1;
        } else {
            RunMessageLoop();
        }
        const LONG cx = cxPicture, cy = cyPicture;
        ShutDown();
        const double seconds = std::chrono::duration<double>(timeLast - timeFirst).count();
        const double fps = cPainted > 2 && seconds > 0 ? (cPainted - 2) / seconds : 0.0;
        std::printf("painted=%d drawn=%d seconds=%.3f fps=%.1f size=%dx%d\n", cPainted, cDrawn, seconds, fps,
                    int(cx), int(cy));
        if (iStatus == 0 && (!fAtEnd || cDrawn != cPainted - 2 || cPainted < 3)) iStatus = 1;
    }
    unlink(strIni.c_str());
    unlink((std::string(szDir) + "/WINPOS.INI").c_str());
    rmdir(szDir);
    return iStatus;
}
