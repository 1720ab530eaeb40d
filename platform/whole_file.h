// Files written whole and crash-safe: the bytes go to a new file under a
// temporary name in the same folder, are flushed to the disk and only then
// renamed to the file's name. A failure at any point removes the temporary
// file, so the name never holds a half-written file, and a file that had the
// name before stays as it was.
#pragma once

#include <cstddef>

#include "platform/dos.h"

constexpr APIRET ERROR_WRITE_FAULT = 29;
constexpr APIRET ERROR_OPEN_FAILED = 110;

// One piece of the file's contents.
struct FILEPIECE {
    const void* pb;
    size_t cb;
};

// Writes the pieces, in order, as the whole file pszPath (created, or
// replaced keeping its permissions). NO_ERROR; ERROR_OPEN_FAILED when no
// file can be made there (a missing or read-only folder, a name that is a
// folder): nothing was written; ERROR_WRITE_FAULT when a write, the flush or
// the rename failed: the temporary file is gone again.
APIRET WriteWholeFile(const char* pszPath, const FILEPIECE* aPieces, size_t cPieces);
