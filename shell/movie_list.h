// The movie list: up to MAX_MOVIES movie paths, played in order, once or in
// a loop, and the opening of the next one. Main thread.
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
