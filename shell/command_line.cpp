// The command line: see command_line.h.
#include "shell/command_line.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

// Kept in the order of OptionIndex, so a word's position in this table is its flag's index in
// afOptions.
const char* const apszOptionWords[OPTION_COUNT] = {
    "-gray",   "-color",     "-loop",    "-noloop",    "-dive",      "-nodive",  "-status",
    "-nostatus", "-encmsg",  "-noencmsg", "-toolbar",  "-notoolbar", "-aspect",  "-noaspect",
    "-unlimited", "-fast",   "-medium",  "-slow",      "-half",      "-normal",  "-double",
    "-movierate",
};
int afOptions[OPTION_COUNT];

namespace {

// Only the ASCII letters A to Z are folded; every other byte, including each byte of a UTF-8
// sequence, is compared as it is.
char LowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; }

bool EqualIgnoringCase(const char* psz1, const char* psz2) {
    for (; *psz1 != '\0' && *psz2 != '\0'; ++psz1, ++psz2)
        if (LowerAscii(*psz1) != LowerAscii(*psz2)) return false;
    // Equal only when both strings end together, so "-loops" does not match "-loop".
    return *psz1 == *psz2;
}

// The length of the UTF-8 sequence that starts at psz (a stray
// continuation byte counts alone).
size_t CharacterLength(const char* psz) {
    // Counts the lead byte and every following byte of the form 10xxxxxx: "é" (C3 A9) gives 2.
    size_t cb = 1;
    while (psz[cb] != '\0' && (static_cast<unsigned char>(psz[cb]) & 0xC0) == 0x80) ++cb;
    return cb;
}

bool IsRegularFile(const std::filesystem::path& path) {
    // The error_code overload gives false for a missing or unreadable path instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

int OptionWordIndex(const char* pszArgument) {
    for (int i = 0; i < OPTION_COUNT; ++i)
        if (EqualIgnoringCase(pszArgument, apszOptionWords[i])) return i;
    return -1;
}

// Trace "*b" against "abb": the star first takes nothing; 'b' fails on 'a', so the star takes "a";
// 'b' matches, then fails at the pattern's end, so the star takes "ab" and the last 'b' matches.
bool MatchFilePattern(const char* pszPattern, const char* pszName) {
    // Greedy with one point of return: the last '*' and the name position it
    // has been tried against so far.
    const char* pszStar = nullptr;
    const char* pszStarName = nullptr;
    while (*pszName != '\0') {
        if (*pszPattern == '*') {
            pszStar = ++pszPattern;
            pszStarName = pszName;
        } else if (*pszPattern == '?') {
            ++pszPattern;
            pszName += CharacterLength(pszName);
        } else if (*pszPattern != '\0' && *pszPattern == *pszName) {
            ++pszPattern;
            ++pszName;
        } else if (pszStar != nullptr) {
            // The '*' takes one more character of the name.
            pszPattern = pszStar;
            pszStarName += CharacterLength(pszStarName);
            pszName = pszStarName;
        } else {
            return false;
        }
    }
    while (*pszPattern == '*') ++pszPattern;
    return *pszPattern == '\0';
}

std::vector<std::string> FindMovieFiles(const char* pszArgument) {
    std::vector<std::string> astrFound;
    const std::string strArgument = pszArgument;
    if (strArgument.empty()) return astrFound;
    // Only '/' separates components; the directory keeps its slash, so it can be joined straight
    // to a file's name.
    const size_t iSlash = strArgument.rfind('/');
    const std::string strDirectory = iSlash == std::string::npos ? std::string() : strArgument.substr(0, iSlash + 1);
    const std::string strPattern = strArgument.substr(strDirectory.size());
    // An argument ending in '/' leaves an empty pattern and finds nothing.
    if (strPattern.find_first_of("*?") == std::string::npos) {
        if (!strPattern.empty() && IsRegularFile(strArgument)) astrFound.push_back(strArgument);
        return astrFound;
    }

    std::vector<std::string> astrNames;
    std::error_code ec;
    std::filesystem::directory_iterator it(strDirectory.empty() ? "." : strDirectory, ec);
    // A read error ends the listing quietly, keeping the names found so far.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string strName = it->path().filename().string();
        // Neither name can be empty here: a file name never is, and the pattern holds a wildcard.
        if (strName[0] == '.' && strPattern[0] != '.') continue;
        if (!MatchFilePattern(strPattern.c_str(), strName.c_str())) continue;
        if (!IsRegularFile(it->path())) continue;
        astrNames.push_back(strName);
    }
    // Byte order, so "CLIP10" sorts before "CLIP2".
    std::sort(astrNames.begin(), astrNames.end());
    for (const std::string& strName : astrNames) astrFound.push_back(strDirectory + strName);
    return astrFound;
}

bool ReadCommandLine(int argc, const char* const* argv, size_t cMaxMovies, std::vector<std::string>* pastrMovies) {
    std::fill(std::begin(afOptions), std::end(afOptions), 0);
    bool fAllKept = true;
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) continue;
        const int iOption = OptionWordIndex(argv[i]);
        // An option word is never looked up as a file, even when a file has that name.
        if (iOption >= 0) {
            afOptions[iOption] = 1;
            continue;
        }
        for (std::string& strPath : FindMovieFiles(argv[i])) {
            // Once the list is full, the rest of this argument's files are dropped, but later
            // arguments are still read and their option words still set.
            if (pastrMovies->size() >= cMaxMovies) {
                fAllKept = false;
                break;
            }
            pastrMovies->push_back(std::move(strPath));
        }
    }
    return fAllKept;
}
