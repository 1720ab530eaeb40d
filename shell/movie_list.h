// The movie list: up to MAX_MOVIES movie paths, played in order, once or in
// a loop, and the opening of the next one; the Open and Save As dialogs and
// files dropped on the window, which fill it or copy its current movie.
// Main thread.
#pragma once

#include "platform/pm.h"

constexpr ULONG MAX_MOVIES = 255;

// The paths, each a separately allocated copy; entries 0 to cMovies - 1 are
// in use, the others are null.
extern char* apszMovies[MAX_MOVIES];
extern ULONG cMovies;
// The current movie; -1 before the first movie of a new list; cMovies after
// the end of the list was reached without wrap-around.
extern LONG iCurrentMovie;
// 1: the list repeats; 0: it plays once. A stored setting of start-up.
extern int fLoop;

// Replaces the list with copies of the paths (at most MAX_MOVIES; the rest
// is dropped) and sets iCurrentMovie to -1.
void SetMovieList(ULONG cPaths, const char* const* apszPaths);
// Advances to the next movie and opens it (fWrap: after the last comes the
// first; fResize: see OpenMovie). -2 the list is empty; -1 the end of the
// list (only without fWrap); -3 the file cannot be opened; otherwise the
// result of OpenMovie.
int OpenNextMovie(int fWrap, int fResize);

// The Open dialog (fOpen 1), whose chosen files replace the list, or the
// Save As dialog (fOpen 0), which copies the current movie file under the
// chosen name, never over an existing file. 0: the list was replaced, or the
// copy attempted (a failure is told here); -1: the dialog failed or was
// cancelled, or too many files were chosen (the list stays).
int MovieFileDialog(int fOpen);

// Whether a file name is that of a movie: it ends in ".mpg", ".mpeg",
// ".m1v" or ".mpv", in any case.
bool IsMovieFileName(const char* pszName);

// The client window's answers to files dragged over it and dropped on it
// (mp1 of DM_DRAGOVER and DM_DROP). A drag is accepted only when every file
// is a movie; an accepted drag stops a playing movie. A drop replaces the
// list (with the first MAX_MOVIES files) and plays its first movie, at once
// or, while a movie still plays, from the next paint.
MRESULT DragOverMovies(DRAGINFO* pdinfo);
MRESULT DropMovies(DRAGINFO* pdinfo);
