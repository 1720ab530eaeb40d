// Start-up and shut-down: see startup.h.
#include "shell/startup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/vlc_tables.h"
#include "display/dive_binding.h"
#include "output/color_tables.h"
#include "platform/responsiveness_probe.h"
#include "player/decoder_thread.h"
#include "player/frame_stats.h"
#include "shell/client_window.h"
#include "shell/command_line.h"
#include "shell/commands.h"
#include "shell/help.h"
#include "shell/menus.h"
#include "shell/message_boxes.h"
#include "shell/movie_list.h"
#include "shell/resources/resources.h"
#include "shell/settings.h"

HMQ hmq = 0;
int fFirstSizing = 1;

namespace {

// The first client size when the profile holds none.
constexpr LONG DEFAULT_CX = 160;
constexpr LONG DEFAULT_CY = 120;
// A stored size beyond what a movie can have is not used.
constexpr LONG MAX_PICTURE_SIDE = 4095;

const char* const WINDOW_POSITION_KEY = "WindowPos";

HPOINTER SystemPointer(LONG iPointer) { return WinQuerySysPointer(HWND_DESKTOP, iPointer, FALSE); }

// A 4-byte integer of the profile (little-endian); FALSE when the key gives
// fewer than 4 bytes.
bool QueryProfileLong(const char* pszKey, LONG* pl) {
    BYTE ab[4] = {};
    ULONG cb = sizeof ab;
    PrfQueryProfileData(hini, PROFILE_APP, pszKey, ab, &cb);
    if (cb < sizeof ab) return false;
    *pl = LONG(uint32_t(ab[0]) | uint32_t(ab[1]) << 8 | uint32_t(ab[2]) << 16 | uint32_t(ab[3]) << 24);
    return true;
}

// The client size of the last movie opened, or the default.
void ReadFirstClientSize() {
    LONG cx = 0, cy = 0;
    const bool fWidth = QueryProfileLong("Width", &cx);
    const bool fHeight = QueryProfileLong("Height", &cy);
    if (!fWidth || !fHeight || cx < 1 || cy < 1 || cx > MAX_PICTURE_SIDE || cy > MAX_PICTURE_SIDE) {
        cx = DEFAULT_CX;
        cy = DEFAULT_CY;
    }
    cxPicture = cx;
    cyPicture = cy;
}

// The status field: hidden until the frame layout places it, black text on
// light gray in the desktop's proportional font. A parameter that cannot be
// set is reported and start-up goes on.
void CreateStatusField() {
    hwndStatus = WinCreateWindow(hwndFrame, WC_STATIC, "", SS_TEXT | DT_CENTER | DT_VCENTER, 0, 0, 328, 24,
                                 hwndFrame, HWND_TOP, ID_STATUSFIELD, nullptr, nullptr);
    static const char szFont[] = "10.System Proportional";
    const struct {
        ULONG idAttr;
        ULONG cb;
        const void* pValue;
        const char* pszFailure;
    } aParams[] = {
        {PP_FOREGROUNDCOLOR, sizeof RGB_STATUS_TEXT, &RGB_STATUS_TEXT, "Error in First Pres Param for Status bar"},
        {PP_BACKGROUNDCOLOR, sizeof RGB_STATUS_GRAY, &RGB_STATUS_GRAY, "Error in Second Pres Param for Status bar"},
        {PP_BORDERCOLOR, sizeof RGB_STATUS_GRAY, &RGB_STATUS_GRAY, "Error in Third Pres Param for Status bar"},
        {PP_FONTNAMESIZE, sizeof szFont, szFont, "Error in Fourth Pres Param for Status bar"},
    };
    for (const auto& param : aParams)
        if (!WinSetPresParam(hwndStatus, param.idAttr, param.cb, param.pValue)) ErrorBox(param.pszFailure, TRUE);
}

// The frame's own procedure goes to its window word, where the subclass
// finds it.
bool SubclassFrame() {
    const PFNWP pfnPrevious = WinSubclassWindow(hwndFrame, FrameSubclassProc);
    if (pfnPrevious == nullptr) return false;
    WinSetWindowULong(hwndFrame, QWL_USER, reinterpret_cast<uintptr_t>(pfnPrevious));
    return true;
}

// The movie files of the command line into the movie list.
void ReadMovieList(int argc, const char* const* argv) {
    SetMovieList(0, nullptr);
    std::vector<std::string> astrMovies;
    if (!ReadCommandLine(argc, argv, MAX_MOVIES, &astrMovies))
        std::fprintf(stderr, "KAVIRO: only the first %u movies of the command line are played.\n",
                     unsigned(MAX_MOVIES));
    std::vector<const char*> apszMovies;
    for (const std::string& strMovie : astrMovies) apszMovies.push_back(strMovie.c_str());
    SetMovieList(ULONG(apszMovies.size()), apszMovies.data());
}

// Both words of a pair given: the command line contradicts itself.
bool ContradictoryOptions() {
    static const OptionIndex aaPairs[][2] = {
        {OPT_COLOR, OPT_GRAY},      {OPT_STATUS, OPT_NOSTATUS}, {OPT_TOOLBAR, OPT_NOTOOLBAR},
        {OPT_ASPECT, OPT_NOASPECT}, {OPT_DIVE, OPT_NODIVE},     {OPT_LOOP, OPT_NOLOOP},
    };
    for (const auto& pair : aaPairs)
        if (afOptions[pair[0]] && afOptions[pair[1]]) return true;
    // At most one size and one pace.
    const int cSizes = afOptions[OPT_HALF] + afOptions[OPT_NORMAL] + afOptions[OPT_DOUBLE];
    const int cRates = afOptions[OPT_MOVIERATE] + afOptions[OPT_UNLIMITED] + afOptions[OPT_FAST] +
                       afOptions[OPT_MEDIUM] + afOptions[OPT_SLOW];
    return cSizes > 1 || cRates > 1;
}

void WriteProfileLong(const char* pszKey, LONG l) {
    const int32_t lValue = l;
    PrfWriteProfileData(hini, PROFILE_APP, pszKey, &lValue, sizeof lValue);
}

// Colour and loop, each from its option, else from the profile, else off
// for gray and loop. The commands make the change, so it shows and is
// stored like the user's own choice; "-color" and "-noloop" only store.
void ResolveColorAndLoop() {
    LONG lStored = 0;
    if (afOptions[OPT_COLOR]) {
        fColor = 1;
        WriteProfileLong("ColorFlag", 1);
    } else if (afOptions[OPT_GRAY] || (QueryProfileLong("ColorFlag", &lStored) && lStored == 0)) {
        HandleCommand(IDM_COLOR, 0);
    }
    if (afOptions[OPT_NOLOOP]) {
        fLoop = 0;
        WriteProfileLong("LoopFlag", 0);
    } else if (afOptions[OPT_LOOP] || (QueryProfileLong("LoopFlag", &lStored) && lStored == 1)) {
        HandleCommand(IDM_LOOP, 0);
    }
}

// The wanted state of an on/off setting: its option, else the stored value
// (on when not 0), else on.
int WantedFlag(OptionIndex iOn, OptionIndex iOff, const char* pszKey) {
    if (afOptions[iOn]) return 1;
    if (afOptions[iOff]) return 0;
    LONG lStored = 1;
    return QueryProfileLong(pszKey, &lStored) ? lStored != 0 : 1;
}

// An on/off setting lands on its wanted state through its command, which
// flips it, shows the change and stores it.
void ApplyFlag(int* pfFlag, int fWanted, USHORT idCommand) {
    *pfFlag = !fWanted;
    HandleCommand(idCommand, 0);
}

// Every setting from its option, else from the profile, else its default,
// applied through its command as if the user had chosen it.
void ResolveSettings() {
    ResolveColorAndLoop();
    ApplyFlag(&fStatusBar, WantedFlag(OPT_STATUS, OPT_NOSTATUS, "StatusField"), IDM_STATUSBAR);

    // The menu bar: without an option or a stored choice it only gets its
    // check mark.
    LONG lStored = 0;
    if (afOptions[OPT_TOOLBAR] || afOptions[OPT_NOTOOLBAR] || QueryProfileLong("Toolbar", &lStored)) {
        ApplyFlag(&fToolbar, WantedFlag(OPT_TOOLBAR, OPT_NOTOOLBAR, "Toolbar"), IDM_TOOLBAR);
    } else {
        fToolbar = 1;
        SetMenuCheck(IDM_TOOLBAR, fToolbar);
    }
    ApplyFlag(&fKeepAspect, WantedFlag(OPT_ASPECT, OPT_NOASPECT, "AspectRatio"), IDM_ASPECT);
    // "-encmsg" wins when both are given.
    ApplyFlag(&fNoteBadEncodings, WantedFlag(OPT_ENCMSG, OPT_NOENCMSG, "BadEncodings"), IDM_BADENCODINGS);
    // Without DIVE its options and its key are ignored.
    if (fDiveAvailable) ApplyFlag(&fUseDive, WantedFlag(OPT_DIVE, OPT_NODIVE, "DIVEAccess"), IDM_USEDIVE);

    // The size of the movies to come: a stored byte other than the three
    // checks none and changes nothing.
    if (afOptions[OPT_HALF] || afOptions[OPT_NORMAL] || afOptions[OPT_DOUBLE]) {
        HandleCommand(afOptions[OPT_HALF] ? IDM_HALF : afOptions[OPT_NORMAL] ? IDM_NORMAL : IDM_DOUBLE, 0);
    } else {
        char chSize = 'N';
        ULONG cb = 1;
        PrfQueryProfileData(hini, PROFILE_APP, "SizeFlag", &chSize, &cb);
        if (chSize == 'D') HandleCommand(IDM_DOUBLE, 0);
        if (chSize == 'H') HandleCommand(IDM_HALF, 0);
        if (chSize == 'N') HandleCommand(IDM_NORMAL, 0);
    }

    // The pace: an option word, else the stored byte.
    const struct {
        OptionIndex iOption;
        char ch;
        USHORT idCommand;
    } aRates[] = {{OPT_MOVIERATE, 'R', IDM_MOVIERATE},
                  {OPT_UNLIMITED, 'U', IDM_UNLIMITED},
                  {OPT_FAST, 'F', IDM_FAST},
                  {OPT_MEDIUM, 'M', IDM_MEDIUM},
                  {OPT_SLOW, 'S', IDM_SLOW}};
    chFrameRate = 0;
    ULONG cb = 1;
    PrfQueryProfileData(hini, PROFILE_APP, "FrameRate", &chFrameRate, &cb);
    // No stored pace (a first run), or a byte that names none: the movie's
    // own rate. Profiles that store 'U' keep playing unlimited.
    USHORT idRate = IDM_MOVIERATE;
    for (const auto& rate : aRates)
        if (rate.ch == chFrameRate) idRate = rate.idCommand;
    for (const auto& rate : aRates)
        if (afOptions[rate.iOption]) idRate = rate.idCommand;
    HandleCommand(idRate, 0);
}

// Tests: the window closes by itself after QUIT_AFTER_VARIABLE milliseconds.
MRESULT QuitTimerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_TIMER) {
        WinStopTimer(hab, hwnd, 1);
        WinPostMsg(hwndFrame, WM_CLOSE, 0, 0);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void StartQuitTimer() {
    const char* pszMs = std::getenv(QUIT_AFTER_VARIABLE);
    if (pszMs == nullptr || *pszMs == '\0') return;
    char* pszEnd = nullptr;
    const unsigned long ulMs = std::strtoul(pszMs, &pszEnd, 10);
    if (*pszEnd != '\0' || ulMs == 0 || ulMs > 0x7FFFFFFF) return;
    static const char* const QUIT_CLASS = "KAVIROQuitTimer";
    WinRegisterClass(hab, QUIT_CLASS, QuitTimerProc, 0, 0);
    const HWND hwndTimer =
        WinCreateWindow(HWND_OBJECT, QUIT_CLASS, "", 0, 0, 0, 0, 0, nullptr, HWND_TOP, 0, nullptr, nullptr);
    WinStartTimer(hab, hwndTimer, 1, ULONG(ulMs));
}

}  // namespace

void SizeFrameToClient(LONG cx, LONG cy) {
    RECTL rcl{0, 0, cx, cy};
    if (!WinCalcFrameRect(hwndFrame, &rcl, FALSE)) {
        ErrorBox("WinCalcFrameRect failed", TRUE);
    } else if (fFirstSizing) {
        fFirstSizing = 0;
        if (!WinRestoreWindowPos(PROFILE_APP, WINDOW_POSITION_KEY, hwndFrame)) {
            SWP swp{};
            WinQueryTaskSizePos(hab, 0, &swp);
            WinSetWindowPos(hwndFrame, HWND_TOP, swp.x - rcl.xLeft, swp.y - rcl.yBottom, rcl.xRight - rcl.xLeft,
                            rcl.yTop - rcl.yBottom, SWP_ACTIVATE | SWP_NOADJUST | SWP_SHOW | SWP_MOVE | SWP_SIZE);
        }
    } else {
        WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, rcl.xRight - rcl.xLeft, rcl.yTop - rcl.yBottom,
                        SWP_SIZE | SWP_SHOW | SWP_ACTIVATE);
    }
    WinSetActiveWindow(HWND_DESKTOP, hwndFrame);
}

int StartUp(int argc, const char* const* argv) {
    // The decoder's and the output's tables, before any window exists.
    InitColorTables();
    InitDecoderTables();
    ResetFrameStats();

    hab = WinInitialize(0);
    if (hab == 0) {
        std::fputs("KAVIRO: no display to show the player on.\n", stderr);
        DosBeep(60, 500);
        return -1;
    }
    hmq = WinCreateMsgQueue(hab, 0);
    if (hmq == 0) {
        DosBeep(120, 250);
        return -2;
    }
    WinSetPointer(HWND_DESKTOP, SystemPointer(SPTR_WAIT));
    RegisterClientClass(hab);
    RegisterProgramResources();

    // The playback state of a new start.
    fColor = 1;
    fLoop = 0;
    fPlaying = fAtEnd = cPicturesShown = fFramePending = fColorPending = fNewListPending = iErrorFlash = 0;
    fFirstSizing = 1;
    cxLastAspect = 0;
    clrBackground = CLR_WHITE;

    const std::string strProfile = ProfilePath(argc > 0 ? argv[0] : nullptr);
    hini = PrfOpenProfile(hab, strProfile.c_str());
    if (hini == nullptr) {
        ErrorBox("Failed to open KAVIRO.INI file.", TRUE);
        return -1;
    }
    SetWindowPositionStore(WindowPositionStoreBeside(strProfile).c_str());

    if (BindDive() != 0) return -1;

    ULONG flCreate = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON |
                     FCF_SHELLPOSITION | FCF_NOBYTEALIGN | FCF_ICON;
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_ANIMATE, &flCreate, CLIENT_CLASS, "KAVIRO", 0, nullptr,
                                   ID_FRAME_RESOURCES, &hwndClient);
    if (hwndFrame == nullptr) {
        ErrorBox("Error creating Main window !", TRUE);
        return -3;
    }
    WinSetVisibleRegionNotify(hwndClient, TRUE);
    hwndMenu = WinWindowFromID(hwndFrame, FID_MENU);
    if (!SubclassFrame()) {
        ErrorBox("Error subclassing frame window !", TRUE);
        return -4;
    }
    ReadFirstClientSize();
    CreateStatusField();
    OpenDiveInstance();
    fUseDive = fDiveAvailable;

    ReadMovieList(argc, argv);
    if (ContradictoryOptions()) {
        ErrorBox("KAVIRO V3.0 Command Line Error.  Please Check for contradictory parameters and Try Again.", FALSE);
        return -1;
    }
    SizeFrameToClient(cxPicture, cyPicture);
    if (WinQueryPresParam(hwndClient, PP_BACKGROUNDCOLOR, 0, nullptr, sizeof clrBackground, &clrBackground,
                          QPF_NOINHERIT) == 0)
        clrBackground = CLR_WHITE;
    ResolveSettings();
    SetMenuEnabled(IDM_SAVE, FALSE);
    SetMenuEnabled(IDM_HALF, FALSE);
    SetMenuEnabled(IDM_NORMAL, FALSE);
    SetMenuEnabled(IDM_DOUBLE, FALSE);

    // A movie named on the command line plays at once.
    if (cMovies > 0 && OpenNextMovie(FALSE, TRUE) == 0) HandleCommand(IDM_PLAY, 0);

    WinSetPointer(HWND_DESKTOP, SystemPointer(SPTR_ARROW));
    HelpInit();
    StartQuitTimer();
    StartResponsivenessProbe();
    return 0;
}

void RunMessageLoop() {
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, nullptr, 0, 0)) WinDispatchMsg(hab, &qmsg);
}

int ShutDown() {
    StopResponsivenessProbe();
    // From now on the decoder thread stays parked outside the decoder: it
    // touches neither the DIVE instance nor the windows again, and ends with
    // the process.
    ParkDecoderThreadForExit();
    CloseDiveInstance();
    WinStoreWindowPos(PROFILE_APP, WINDOW_POSITION_KEY, hwndFrame);
    WinDestroyWindow(hwndFrame);
    WinSetPointer(HWND_DESKTOP, SystemPointer(SPTR_ARROW));
    HelpTerm();
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}

int KaviroMain(int argc, const char* const* argv) {
    const int iStatus = StartUp(argc, argv);
    if (iStatus != 0) return iStatus;
    RunMessageLoop();
    return ShutDown();
}
