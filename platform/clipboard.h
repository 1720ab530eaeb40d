// The clipboard: the desktop's, shared with every other program.
//
// A program opens it, puts items on it and closes it again; a bitmap item
// is passed by handle and belongs to the clipboard from then on (the
// program neither uses nor deletes it afterwards). The picture stays
// available to other programs while this one runs.
#pragma once

#include <cstdint>

#include "platform/gpi.h"

constexpr ULONG CF_BITMAP = 2;
// How an item's data is passed: a handle (a bitmap).
constexpr ULONG CFI_HANDLE = 0x0200;

// Opens the clipboard for this thread; FALSE without a window system or
// while it is open already.
BOOL WinOpenClipbrd(HAB hab);
// Puts an item on the opened clipboard, replacing the one of its format.
// Only CF_BITMAP with CFI_HANDLE is kept: ulData is an HBITMAP (8 or 24
// bits), which the clipboard takes over on success; on failure it stays the
// caller's. FALSE when the clipboard is not open or the data is not a live
// bitmap.
BOOL WinSetClipbrdData(HAB hab, uintptr_t ulData, ULONG fmt, ULONG rgfFmtInfo);
BOOL WinCloseClipbrd(HAB hab);
