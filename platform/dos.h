// Control-program services: event semaphores, the plain lock, tones, the
// last-error word, run-time module loading, and copying files and their full
// names.
//
// Nothing here needs a window system: the decoder thread, headless tools and
// tests use these directly. Every call returns NO_ERROR (0) or an ERROR_*
// code and never throws.
#pragma once

#include <chrono>
#include <cstdio>

#include "platform/messages.h"

constexpr APIRET NO_ERROR = 0;
constexpr APIRET ERROR_INVALID_HANDLE = 6;
constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr APIRET ERROR_INVALID_PARAMETER = 87;
constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
constexpr APIRET ERROR_ACCESS_DENIED = 5;
constexpr APIRET ERROR_GEN_FAILURE = 31;
constexpr APIRET ERROR_FILE_EXISTS = 80;
constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
constexpr APIRET ERROR_DISK_FULL = 112;
constexpr APIRET ERROR_FILENAME_EXCED_RANGE = 206;
constexpr APIRET ERROR_INVALID_NAME = 123;
constexpr APIRET ERROR_PROC_NOT_FOUND = 127;
constexpr APIRET ERROR_BAD_FORMAT = 193;
constexpr APIRET ERROR_TIMEOUT = 640;
constexpr APIRET ERROR_ALREADY_POSTED = 299;
constexpr APIRET ERROR_ALREADY_RESET = 300;
constexpr APIRET ERROR_NOT_OWNER = 288;
constexpr APIRET ERROR_SEM_BUSY = 301;  // the lock is already held by the caller

constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFF;
constexpr ULONG SEM_IMMEDIATE_RETURN = 0;

// ---- Event semaphores ----------------------------------------------------
// A post stays until the semaphore is reset: a post made while nobody waits
// is not lost, and every waiter passes while it stays posted. Post, reset
// and wait may be called from any thread.
using HEV = struct EventSemaphore*;

APIRET DosCreateEventSem(HEV* phev, BOOL fPosted);
APIRET DosCloseEventSem(HEV hev);
// ERROR_ALREADY_POSTED when it was posted already (it stays posted).
APIRET DosPostEventSem(HEV hev);
// pulPostCount (may be null) receives the posts since the last reset;
// ERROR_ALREADY_RESET when there were none.
APIRET DosResetEventSem(HEV hev, ULONG* pulPostCount);
// pulPostCount receives the posts since the last reset, leaving them.
APIRET DosQueryEventSem(HEV hev, ULONG* pulPostCount);
// Returns when the semaphore is posted (NO_ERROR) or, with a time limit in
// milliseconds other than SEM_INDEFINITE_WAIT, at the latest when the limit
// has passed (ERROR_TIMEOUT).
APIRET DosWaitEventSem(HEV hev, ULONG ulTimeoutMs);

// ---- The plain lock -------------------------------------------------------
// One holder at a time; not recursive: a second request by the holder
// answers ERROR_SEM_BUSY instead of hanging.
using HMTX = struct PlainLock*;

APIRET DosCreateMutexSem(HMTX* phmtx, BOOL fOwned);
APIRET DosCloseMutexSem(HMTX hmtx);
APIRET DosRequestMutexSem(HMTX hmtx, ULONG ulTimeoutMs);
// ERROR_NOT_OWNER when the calling thread does not hold it.
APIRET DosReleaseMutexSem(HMTX hmtx);

// ---- Tones ------------------------------------------------------------------
// DosBeep plays a tone of the given frequency (Hz) and duration (ms) and
// returns when it has ended: a sine through the sound system when one
// answers, the desktop bell otherwise. With a recorder installed the tone is
// only recorded, at once, so tests never wait and can list what sounded.
APIRET DosBeep(ULONG ulFrequency, ULONG ulDuration);

using ToneRecorder = void (*)(void* pContext, ULONG ulFrequency, ULONG ulDuration);
// A null recorder plays tones again.
void SetToneRecorder(ToneRecorder pfn, void* pContext);
// The desktop bell, used when no sound system answers; the window layer
// installs one.
void SetBellHook(void (*pfnBell)());

// ---- The high-resolution timer -------------------------------------------
// A count that grows monotonically at a fixed rate, and that rate in counts
// per second. Inline, so headless programs have them without this layer's
// library.
inline APIRET DosTmrQueryTime(uint64_t* pullTime) {
    if (pullTime == nullptr) return ERROR_INVALID_PARAMETER;
    *pullTime = uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    return NO_ERROR;
}
inline APIRET DosTmrQueryFreq(ULONG* pulFrequency) {
    if (pulFrequency == nullptr) return ERROR_INVALID_PARAMETER;
    *pulFrequency = 1000000000u;
    return NO_ERROR;
}

// ---- The last error ---------------------------------------------------------
// The code of the last failing window or graphics call of this thread, as
// WinGetLastError (pm.h) reports it.
void SetLastPlatformError(ULONG ulError);
ULONG QueryLastPlatformError();

// ---- Run-time modules ---------------------------------------------------------
// A module name is a plain name such as "DIVE" (letters, digits, '_' and
// '-'); it is loaded by absolute path as "<directory of the program>/<name>.so"
// when that file exists (the build tree), else from the install prefix's
// module folder (install_layout.h) — never from the current directory or a
// search path. A name with a path separator or a dot is
// refused with ERROR_INVALID_NAME. After loading a module that exports
// "DiveAttachScreen", the loader hands it the screen of the window layer
// (dive.h) before DosLoadModule returns.
using HMODULE = struct LoadedModule*;
using PFN = void (*)();

APIRET DosLoadModule(const char* pszModuleName, HMODULE* phmod);
// ERROR_PROC_NOT_FOUND when the module lacks the entry point.
APIRET DosQueryProcAddr(HMODULE hmod, const char* pszProcName, PFN* ppfn);
APIRET DosFreeModule(HMODULE hmod);

// The directory modules load from; tests point it at a directory of their
// own. An empty or relative directory is refused (ERROR_INVALID_NAME) at the
// next load. By default the directory of /proc/self/exe, then the install
// prefix's module folder.
void SetModuleDirectory(const char* pszAbsoluteDirectory);

// ---- Files ------------------------------------------------------------------------
// Copies the file pszSource to the new name pszTarget; ulOptions must be 0.
// An existing target is never replaced, not even one that appears while the
// copy runs (ERROR_FILE_EXISTS). The copy is written under a temporary name
// in the target's folder, flushed to the disk and only then linked to its
// name, so the name never holds a partial copy, whenever the program dies;
// a failed copy leaves nothing behind (a killed one at most its hidden
// ".kaviro-copy-*.tmp" file). Errors: ERROR_FILE_NOT_FOUND (no
// source), ERROR_PATH_NOT_FOUND (no such target folder), ERROR_FILE_EXISTS,
// ERROR_ACCESS_DENIED (the folder cannot be written or the source read),
// ERROR_DISK_FULL (no room, or the file larger than allowed),
// ERROR_FILENAME_EXCED_RANGE (a name or the path too long), ERROR_GEN_FAILURE
// for anything else.
APIRET DosCopy(const char* pszSource, const char* pszTarget, ULONG ulOptions);

// Opens the file pszPath for reading as raw bytes, as fopen(pszPath, "rb")
// does; null, with errno set, when it cannot. A test may have armed a read
// fault for it (file_faults.h).
FILE* OpenFileForReading(const char* pszPath);

// FIL_QUERYFULLNAME: the fully qualified form of pszPath (which need not
// exist) into pBuffer with its zero: absolute, with "." and ".." components
// and doubled separators taken out, symbolic links kept.
// ERROR_BUFFER_OVERFLOW when cbBuffer is too small.
constexpr ULONG FIL_QUERYFULLNAME = 5;
APIRET DosQueryPathInfo(const char* pszPath, ULONG ulInfoLevel, void* pBuffer, ULONG cbBuffer);
