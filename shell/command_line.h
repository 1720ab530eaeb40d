// The command line: the option words and the movie files.
//
// Each argument is compared, without regard to letter case and as a whole,
// with the twenty-one option words; a match sets that option's flag. Every
// other argument names a movie file or a pattern of them with the wildcards
// '*' (any run of characters) and '?' (any one character) in its last
// component, which is matched against the names of the regular files in the
// directory the argument names. Main thread, at start-up.
#pragma once

#include <string>
#include <vector>

enum OptionIndex {
    OPT_GRAY,
    OPT_COLOR,
    OPT_LOOP,
    OPT_NOLOOP,
    OPT_DIVE,
    OPT_NODIVE,
    OPT_STATUS,
    OPT_NOSTATUS,
    OPT_ENCMSG,
    OPT_NOENCMSG,
    OPT_TOOLBAR,
    OPT_NOTOOLBAR,
    OPT_ASPECT,
    OPT_NOASPECT,
    OPT_UNLIMITED,
    OPT_FAST,
    OPT_MEDIUM,
    OPT_SLOW,
    OPT_HALF,
    OPT_NORMAL,
    OPT_DOUBLE,
    OPT_MOVIERATE,
    OPTION_COUNT
};
// "-gray", "-color", ... in the order above.
extern const char* const apszOptionWords[OPTION_COUNT];
// One flag per option word, set when the word was given.
extern int afOptions[OPTION_COUNT];

// Reads arguments 1 to argc - 1: clears and sets afOptions, and appends the
// movie files in command-line order to *pastrMovies, at most cMaxMovies of
// them; the further ones are dropped (FALSE is then answered).
bool ReadCommandLine(int argc, const char* const* argv, size_t cMaxMovies, std::vector<std::string>* pastrMovies);

// The index of the option word the argument is, or -1.
int OptionWordIndex(const char* pszArgument);
// The regular files an argument names, each as the argument's directory
// followed by the file's name: the file itself when the last component has
// no wildcard, else the matching files sorted by name (the directory gives
// them in no order). Hidden files (names beginning with '.') match only a
// pattern that begins with '.'. Nothing when nothing matches or the
// directory cannot be read.
std::vector<std::string> FindMovieFiles(const char* pszArgument);
// Whether a name matches a pattern of '*' and '?' (a character being a whole
// UTF-8 sequence); every other character matches itself only.
bool MatchFilePattern(const char* pszPattern, const char* pszName);
