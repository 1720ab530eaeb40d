// Private profiles: small files of settings, one value of bytes per
// application name and key, and the store of window positions kept in one.
//
// A profile is read once at open and kept in memory; every read first checks
// whether the file changed on disk (another process wrote it) and reads it
// again when it did. Every change rewrites the whole file atomically: the
// text goes to a new file in the same directory, is flushed to the disk
// (fsync) and renamed over the old one, so the file on disk is always either
// the old or the new profile, never a mix, whenever the program dies.
// Writers in one directory are serialised with an advisory lock on the
// directory, and a writer first takes in what another process wrote.
//
// The file is text, one line each, in any order:
//
//   # comment (also ';'); blank lines are ignored
//   [KAVIRO]                      the application whose keys follow
//   ColorFlag = 01 00 00 00       the stored bytes, two hex digits each
//   SizeFlag = 4E
//   LastFile = "/home/me/a.mpg"   a text and its terminating zero byte
//   Empty =                       no bytes
//
// The quoted form is written for values that end in their only zero byte
// and have no control characters before it; inside it, '\\' and '\"' stand
// for a backslash and a quote, and every other byte stands for itself. The
// reader takes every line it can read and skips the others: a line with bad
// hex, an open quote, a key outside an application, or over 1 MiB long. A
// key given twice keeps its last value. Only the first 16 MiB of a file are
// read. Values are limited to 65535 bytes.
//
// Application names and keys are compared exactly (letter case counts). A
// name is 1 to 255 bytes of printable characters without '=', '[' or ']',
// not beginning with '#' or ';' and without blanks at either end; other
// names are refused by the writing calls and never found by the reading
// ones.
//
// Handles may be used from any thread; each call is complete in itself.
#pragma once

#include <string>

#include "platform/pm.h"

using HINI = struct ProfileFile*;

// Error codes of the profile calls for WinGetLastError (PMERR_INVALID_PARAMETER
// for a bad name, a null argument or a value over 65535 bytes).
constexpr ULONG PMERR_PROFILE_NOT_OPENED = 0x1101;      // cannot be created, opened or read
constexpr ULONG PMERR_INVALID_PROFILE_HANDLE = 0x1102;  // not an open profile
constexpr ULONG PMERR_PROFILE_NOT_FOUND = 0x1103;       // no such application or key
constexpr ULONG PMERR_PROFILE_NOT_WRITTEN = 0x1104;     // the new file could not be written or put in place

// Opens the profile file, creating it (empty) when it does not exist. A file
// that exists but cannot be written is opened for reading; its writes fail.
// Null, with the last error set, when the file cannot be created or read or
// is not a regular file.
HINI PrfOpenProfile(HAB hab, const char* pszFileName);
BOOL PrfCloseProfile(HINI hini);

// Copies the value of pszApp/pszKey into pBuffer, at most *pcbBuffer bytes,
// and sets *pcbBuffer to the bytes copied. TRUE only when the key exists
// (FALSE and *pcbBuffer 0 otherwise). With pszKey null: the application's
// key names instead, each with its zero, and a final zero; with pszApp null:
// the application names in the same form.
BOOL PrfQueryProfileData(HINI hini, const char* pszApp, const char* pszKey, void* pBuffer, ULONG* pcbBuffer);
// The size of what PrfQueryProfileData would answer; FALSE when absent.
BOOL PrfQueryProfileSize(HINI hini, const char* pszApp, const char* pszKey, ULONG* pcbData);
// Stores cbData bytes as the value of pszApp/pszKey. pData null deletes the
// key; pszKey null deletes the application with all its keys. Deleting what
// does not exist, or writing the value already stored, succeeds without
// touching the file. FALSE (with the last error) when the file could not be
// replaced; the profile then keeps its previous contents, in memory and on
// disk.
BOOL PrfWriteProfileData(HINI hini, const char* pszApp, const char* pszKey, const void* pData, ULONG cbData);

// A text value: the stored bytes up to the first zero (or all of them), or
// pszDefault when the key is absent, copied into pBuffer with a terminating
// zero, at most cchBufferMax bytes in all. Answers the bytes copied including
// the zero; 0 when the key is absent and pszDefault is null.
ULONG PrfQueryProfileString(HINI hini, const char* pszApp, const char* pszKey, const char* pszDefault,
                            char* pBuffer, ULONG cchBufferMax);
// Stores the text with its terminating zero; pszData null deletes the key.
BOOL PrfWriteProfileString(HINI hini, const char* pszApp, const char* pszKey, const char* pszData);

// Where the player's profile "KAVIRO.INI" lives:
// 1. $KAVIRO_INI, when set and not empty: that path exactly.
// 2. The directory of the program file, when it can be written (and an
//    existing KAVIRO.INI there too) and the program does not run from an
//    install prefix (install_layout.h): the directory of pszArgv0 when it
//    names one, else that of /proc/self/exe.
// 3. $XDG_CONFIG_HOME/kaviro/KAVIRO.INI ($XDG_CONFIG_HOME when absolute,
//    else ~/.config), the directory made when missing.
// The answer is a path to try; whether the file opens is PrfOpenProfile's.
std::string ProfilePath(const char* pszArgv0);

// ---- The window-position store ------------------------------------------------------
// The position, size and state of a frame window, kept per application and
// key. x, y, cx and cy are the frame's normal (restored) place on the screen
// in pm.h's coordinates; the flags say whether it was minimised or maximised
// over that place.
struct WindowPlacement {
    LONG x = 0;
    LONG y = 0;
    LONG cx = 0;
    LONG cy = 0;
    BOOL fMinimized = FALSE;
    BOOL fMaximized = FALSE;
};

// The store is a profile of its own, "WINPOS.INI" beside the player's
// profile: by default beside ProfilePath(nullptr); start-up names the file
// it uses with SetWindowPositionStore (null goes back to the default). The
// value is a text, e.g. "x=120 y=80 cx=328 cy=268 min=0 max=0".
std::string WindowPositionStoreBeside(const std::string& strProfilePath);
void SetWindowPositionStore(const char* pszPath);
BOOL StoreWindowPosition(const char* pszApp, const char* pszKey, const WindowPlacement& wp);
// FALSE, with *pwp untouched, when nothing readable is stored: a missing
// key, a malformed value, a size below 1 or a coordinate beyond a million.
BOOL RestoreWindowPosition(const char* pszApp, const char* pszKey, WindowPlacement* pwp);

// The same for a frame window (pm.h): its normal place and size and whether
// it is minimised or maximised go to the store; restoring places and sizes
// it there, shows and activates it and minimises or maximises it as it was.
// FALSE, with the frame untouched, when nothing readable is stored.
BOOL WinStoreWindowPos(const char* pszAppName, const char* pszKeyName, HWND hwnd);
BOOL WinRestoreWindowPos(const char* pszAppName, const char* pszKeyName, HWND hwnd);
