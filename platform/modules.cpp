// Run-time modules, loaded by absolute path from the program's directory or
// its install prefix, and the screen handed to the DIVE module.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/dive.h"
#include "platform/install_layout.h"
#include "platform/platform_internal.h"
#include "platform/spin_wait.h"

// The handle behind HMODULE: it only wraps the dlopen handle, so DosFreeModule deletes the wrapper
// while the library stays loaded.
struct LoadedModule {
    void* hLib;
};

namespace {

// Guards the module directory, the screen record and the sink and lender pointers; the screen
// callbacks copy a pointer under it and call outside it, so a sink may itself call the setters.
std::mutex mutexModules;
std::string strModuleDirectory;  // empty: the program's directory
// Set by SetModuleDirectory with a non-null path; while false, DosLoadModule looks beside the
// program, then in its install prefix. A set but empty directory makes every load fail with
// ERROR_INVALID_NAME.
bool fModuleDirectorySet = false;

bool IsRegularFile(const std::string& strPath) {
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Accepts 1 to 64 letters, digits, '_' or '-', so a name can never carry '/' or '.': "dive"
// becomes "/dive.so", while "../x" or "x.so" answers ERROR_INVALID_NAME.
bool IsPlainModuleName(const char* pszName) {
    const size_t cch = std::strlen(pszName);
    if (cch == 0 || cch > 64) return false;
    for (size_t i = 0; i < cch; ++i) {
        const char ch = pszName[i];
        const bool fOk = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                         ch == '_' || ch == '-';
        if (!fOk) return false;
    }
    return true;
}

// The DIVE module draws through this record; the window layer supplies the
// sink that puts the pictures into windows.
ScreenDrawSink pfnScreenSink = nullptr;
DiveScreen screen;

void DrawOnScreen(void*, int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pbRgb, int32_t iStride,
                  const RECTL* prclVisible, uint32_t cVisible) {
    ScreenDrawSink pfnSink;
    {
        std::lock_guard<std::mutex> lock(mutexModules);
        pfnSink = pfnScreenSink;
    }
    // Empty pictures and null pels are dropped before the sink sees them.
    if (pfnSink && pbRgb && w > 0 && h > 0) pfnSink(x, y, w, h, pbRgb, iStride, prclVisible, cVisible);
}

ScreenPelsBegin pfnPelsBegin = nullptr;
ScreenPelsEnd pfnPelsEnd = nullptr;

uint32_t* BeginPelsOnScreen(void*, int32_t x, int32_t y, int32_t w, int32_t h, int32_t* piStride) {
    ScreenPelsBegin pfn;
    {
        std::lock_guard<std::mutex> lock(mutexModules);
        pfn = pfnPelsBegin;
    }
    // Null tells the module that no pels are lent: no lender installed, no stride pointer, or an
    // empty rectangle.
    return pfn && piStride && w > 0 && h > 0 ? pfn(x, y, w, h, piStride) : nullptr;
}

void EndPelsOnScreen(void*, int32_t x, int32_t y, int32_t w, int32_t h) {
    ScreenPelsEnd pfn;
    {
        std::lock_guard<std::mutex> lock(mutexModules);
        pfn = pfnPelsEnd;
    }
    if (pfn) pfn(x, y, w, h);
}

void OfferWaitWorkOnScreen(void*, bool (*pfnWork)(void*), void* pWork) { platform::OfferWaitWork(pfnWork, pWork); }

}  // namespace

void SetModuleDirectory(const char* pszAbsoluteDirectory) {
    std::lock_guard<std::mutex> lock(mutexModules);
    fModuleDirectorySet = pszAbsoluteDirectory != nullptr;
    strModuleDirectory = pszAbsoluteDirectory ? pszAbsoluteDirectory : "";
}

// A size of 0 stays 0 until a module with DiveAttachScreen loads, which turns it into 1024 by 768.
void SetScreenDrawSink(ScreenDrawSink pfn, uint32_t ulWidth, uint32_t ulHeight) {
    std::lock_guard<std::mutex> lock(mutexModules);
    pfnScreenSink = pfn;
    screen.ulWidth = ulWidth;
    screen.ulHeight = ulHeight;
}

void SetScreenPelsLender(ScreenPelsBegin pfnBegin, ScreenPelsEnd pfnEnd) {
    std::lock_guard<std::mutex> lock(mutexModules);
    pfnPelsBegin = pfnBegin;
    pfnPelsEnd = pfnEnd;
}

APIRET DosLoadModule(const char* pszModuleName, HMODULE* phmod) {
    if (phmod == nullptr || pszModuleName == nullptr) return ERROR_INVALID_PARAMETER;
    *phmod = nullptr;
    if (!IsPlainModuleName(pszModuleName)) return ERROR_INVALID_NAME;
    const std::string strFile = std::string("/") + pszModuleName + ".so";
    std::string strDirectory;
    bool fSet;
    {
        std::lock_guard<std::mutex> lock(mutexModules);
        fSet = fModuleDirectorySet;
        strDirectory = strModuleDirectory;
    }
    if (!fSet) {
        // Beside the program (its build tree), else in its install prefix.
        strDirectory = RunningProgramDirectory();
        // A program in /opt/k/bin without /opt/k/bin/dive.so looks in /opt/k/lib/kaviro under the
        // default relative module path; an unknown program directory stays empty and fails the
        // check below.
        if (!strDirectory.empty() && !IsRegularFile(strDirectory + strFile))
            strDirectory = InstalledModuleDirectory(strDirectory);
    }
    // Only an absolute directory: never the current directory, never a search.
    if (strDirectory.empty() || strDirectory[0] != '/') return ERROR_INVALID_NAME;
    const std::string strPath = strDirectory + strFile;
    if (!IsRegularFile(strPath)) return ERROR_FILE_NOT_FOUND;
    // RTLD_NOW resolves every symbol now, so a module with unresolved references fails here as
    // ERROR_BAD_FORMAT; RTLD_LOCAL keeps its symbols from resolving other libraries loaded later.
    void* hLib = dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hLib == nullptr) return ERROR_BAD_FORMAT;
    HMODULE hmod = new LoadedModule{hLib};
    // Each load that exports DiveAttachScreen refills the one shared screen record under the lock
    // and hands it over outside the lock, so the module may call the screen callbacks, which take
    // that lock, during attachment.
    if (auto pfnAttach = reinterpret_cast<PFN_DiveAttachScreen>(dlsym(hLib, "DiveAttachScreen"))) {
        {
            std::lock_guard<std::mutex> lock(mutexModules);
            screen.pContext = nullptr;
            screen.ulDepth = 24;
            if (screen.ulWidth == 0) screen.ulWidth = 1024;
            if (screen.ulHeight == 0) screen.ulHeight = 768;
            screen.pfnDraw = DrawOnScreen;
            screen.pfnBeginPels = BeginPelsOnScreen;
            screen.pfnEndPels = EndPelsOnScreen;
            screen.pfnOfferWaitWork = OfferWaitWorkOnScreen;
        }
        pfnAttach(&screen);
    }
    *phmod = hmod;
    return NO_ERROR;
}

APIRET DosQueryProcAddr(HMODULE hmod, const char* pszProcName, PFN* ppfn) {
    // Cleared first, so every failure leaves the caller's pointer null.
    if (ppfn) *ppfn = nullptr;
    if (hmod == nullptr) return ERROR_INVALID_HANDLE;
    if (pszProcName == nullptr || ppfn == nullptr) return ERROR_INVALID_PARAMETER;
    void* pv = dlsym(hmod->hLib, pszProcName);
    if (pv == nullptr) return ERROR_PROC_NOT_FOUND;
    *ppfn = reinterpret_cast<PFN>(pv);
    return NO_ERROR;
}

APIRET DosFreeModule(HMODULE hmod) {
    if (hmod == nullptr) return ERROR_INVALID_HANDLE;
    // The library stays mapped: entry points taken from it may still be held.
    delete hmod;
    return NO_ERROR;
}
