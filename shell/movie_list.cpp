// The movie list: see movie_list.h.
#include "shell/movie_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decoder/bit_reader.h"
#include "player/decoder_thread.h"
#include "player/movie_control.h"
#include "shell/client_window.h"
#include "shell/message_boxes.h"

char* apszMovies[MAX_MOVIES];
ULONG cMovies = 0;
LONG iCurrentMovie = -1;
int fLoop = 0;

void SetMovieList(ULONG cPaths, const char* const* apszPaths) {
    for (char*& psz : apszMovies) {
        std::free(psz);
        psz = nullptr;
    }
    cMovies = 0;
    for (ULONG i = 0; i < cPaths && cMovies < MAX_MOVIES; ++i) {
        if (apszPaths[i] == nullptr) continue;
        char* pszCopy = strdup(apszPaths[i]);
        if (pszCopy != nullptr) apszMovies[cMovies++] = pszCopy;
    }
    iCurrentMovie = -1;
}

int OpenNextMovie(int fWrap, int fResize) {
    // The decoder thread reads the movie file while it decodes.
    DecoderAccess decoder;
    if (!decoder) return -1;

    if (pfileMovie != nullptr && pfileMovie != stdin) std::fclose(pfileMovie);
    pfileMovie = nullptr;
    if (cMovies == 0) {
        ErrorBox("No movies to play.", FALSE);
        return -2;
    }
    if (fWrap) {
        iCurrentMovie = iCurrentMovie >= LONG(cMovies) - 1 ? 0 : iCurrentMovie + 1;
    } else {
        ++iCurrentMovie;
        if (iCurrentMovie >= LONG(cMovies)) {
            iCurrentMovie = LONG(cMovies);
            return -1;
        }
    }

    const char* pszPath = apszMovies[iCurrentMovie];
    pfileMovie = std::fopen(pszPath, "rb");
    if (pfileMovie == nullptr) {
        // The previous movie has lost its file; it goes as well, so that
        // nothing reads from a closed file.
        ForgetMovie();
        ErrorBox(("Error loading movie " + std::string(pszPath) + ".").c_str(), FALSE);
        return -3;
    }

    // The title is the file's name without its directory.
    const char* pszName = std::strrchr(pszPath, '/');
    WinSetWindowText(hwndFrame, pszName != nullptr ? pszName + 1 : pszPath);
    return OpenMovie(fResize);
}
