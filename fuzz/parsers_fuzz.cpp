// libFuzzer target for the readers of outside bytes other than the decoder:
// the first byte chooses one, the rest is its input.
//
//   0  a profile file (KAVIRO.INI, WINPOS.INI): opened, every application
//      and key read back, the window position restored from it, then one
//      key written; the file that write leaves must read back as the same
//      profile plus that key.
//   1  a help library: parsed, and every block of every panel split into
//      its spans and links.
//   2  a command line: arguments separated by zero bytes, read as the
//      program reads its own, against a small directory of files; every
//      movie found must be a regular file named by its argument's
//      directory and a last component that matches the argument's.
//   3  a pattern and a name, separated by a zero byte: matched both ways.
//
// Every other first byte is taken modulo 4.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/help_library.h"
#include "platform/profile.h"
#include "shell/command_line.h"

namespace {

std::string strScratch;  // a directory of our own for the profile files
std::string strMovies;   // the directory the command lines search, with '/'

[[noreturn]] void Fail(const char* pszWhat) {
    std::fprintf(stderr, "parsers_fuzz: %s\n", pszWhat);
    std::abort();
}

// Answers "a\0b\0\0" style lists (names each with its zero, then a zero) as
// the names.
std::vector<std::string> NameList(HINI hini, const char* pszApp) {
    std::vector<std::string> astr;
    ULONG cb = 0;
    if (!PrfQueryProfileSize(hini, pszApp, nullptr, &cb) || cb == 0) return astr;
    std::vector<char> ach(cb);
    if (!PrfQueryProfileData(hini, pszApp, nullptr, ach.data(), &cb)) return astr;
    for (size_t i = 0; i < cb && ach[i] != '\0';) {
        const size_t cch = strnlen(&ach[i], cb - i);
        astr.emplace_back(&ach[i], cch);
        i += cch + 1;
    }
    return astr;
}

using Profile = std::map<std::pair<std::string, std::string>, std::vector<uint8_t>>;

Profile ReadProfile(HINI hini) {
    Profile profile;
    for (const std::string& strApp : NameList(hini, nullptr)) {
        for (const std::string& strKey : NameList(hini, strApp.c_str())) {
            ULONG cb = 0;
            if (!PrfQueryProfileSize(hini, strApp.c_str(), strKey.c_str(), &cb)) Fail("a listed key has no size");
            std::vector<uint8_t> ab(cb);
            ULONG cbRead = cb;
            if (!PrfQueryProfileData(hini, strApp.c_str(), strKey.c_str(), ab.data(), &cbRead) || cbRead != cb)
                Fail("a listed key cannot be read whole");
            char szText[16];
            PrfQueryProfileString(hini, strApp.c_str(), strKey.c_str(), "", szText, sizeof szText);
            profile[{strApp, strKey}] = std::move(ab);
        }
    }
    return profile;
}

void FuzzProfile(const uint8_t* pb, size_t cb) {
    const std::string strPath = strScratch + "/KAVIRO.INI";
    {
        std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(pb), std::streamsize(cb));
    }
    HINI hini = PrfOpenProfile(HAB{}, strPath.c_str());
    if (hini == nullptr) Fail("a profile file that exists cannot be opened");
    Profile profile = ReadProfile(hini);

    // The same file as the window-position store.
    SetWindowPositionStore(strPath.c_str());
    WindowPlacement wp;
    if (RestoreWindowPosition("KAVIRO", "WindowPos", &wp) && (wp.cx < 1 || wp.cy < 1))
        Fail("a stored window of no size was restored");

    // The first write makes the file whole: what was read, and the new key.
    const uint8_t abValue[4] = {1, 0, 0, 0};
    if (!PrfWriteProfileData(hini, "KAVIRO", "FuzzWritten", abValue, sizeof abValue)) Fail("the write failed");
    profile[{"KAVIRO", "FuzzWritten"}] = std::vector<uint8_t>(abValue, abValue + sizeof abValue);
    if (ReadProfile(hini) != profile) Fail("the written profile differs in memory");
    PrfCloseProfile(hini);

    HINI hiniAgain = PrfOpenProfile(HAB{}, strPath.c_str());
    if (hiniAgain == nullptr) Fail("the written profile cannot be opened");
    if (ReadProfile(hiniAgain) != profile) Fail("the written file reads back differently");
    PrfCloseProfile(hiniAgain);
}

void FuzzHelpLibrary(const uint8_t* pb, size_t cb) {
    HelpLibrary library;
    std::string strError;
    if (!ParseHelpLibrary(std::string(reinterpret_cast<const char*>(pb), cb), &library, &strError)) {
        if (strError.empty()) Fail("a refused help library has no message");
        return;
    }
    for (const HelpPanel& panel : library.aPanels) {
        if (library.Find(panel.id) == nullptr) Fail("a panel cannot be found by its id");
        for (const HelpBlock& block : panel.aBlocks) SplitHelpText(block.strText, library);
    }
    library.UsingHelpPanel();
    library.LinkedPanels();
}

void FuzzCommandLine(const uint8_t* pb, size_t cb) {
    // Arguments under the movie directory; ".." could leave it for the
    // whole file system, so such inputs are not tried.
    const std::string strInput(reinterpret_cast<const char*>(pb), cb);
    if (strInput.find("..") != std::string::npos) return;
    std::vector<std::string> astrArgs{"kaviro"};
    size_t i = 0;
    while (i <= strInput.size() && astrArgs.size() < 64) {
        size_t iEnd = strInput.find('\0', i);
        if (iEnd == std::string::npos) iEnd = strInput.size();
        const std::string strArg = strInput.substr(i, iEnd - i);
        astrArgs.push_back(OptionWordIndex(strArg.c_str()) >= 0 ? strArg : strMovies + strArg);
        i = iEnd + 1;
    }
    std::vector<const char*> apsz;
    for (const std::string& str : astrArgs) apsz.push_back(str.c_str());

    constexpr size_t cMax = 16;
    std::vector<std::string> astrMovies;
    ReadCommandLine(int(apsz.size()), apsz.data(), cMax, &astrMovies);
    if (astrMovies.size() > cMax) Fail("more movies kept than the list holds");
    for (const std::string& strMovie : astrMovies) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(strMovie, ec)) Fail("a movie that is not a regular file");
        if (strMovie.compare(0, strMovies.size(), strMovies) != 0) Fail("a movie outside the directory");
    }
    // Each argument alone: its files lie in the directory it names and
    // match its last component; wildcards elsewhere are plain characters.
    for (size_t iArg = 1; iArg < astrArgs.size(); ++iArg) {
        const std::string& strArg = astrArgs[iArg];
        if (OptionWordIndex(strArg.c_str()) >= 0) continue;
        const size_t iSlash = strArg.rfind('/');
        const std::string strDir = strArg.substr(0, iSlash + 1);
        const std::string strPattern = strArg.substr(iSlash + 1);
        for (const std::string& strFound : FindMovieFiles(strArg.c_str())) {
            if (strFound.compare(0, strDir.size(), strDir) != 0) Fail("a file outside its argument's directory");
            const std::string strName = strFound.substr(strDir.size());
            if (strName.find('/') != std::string::npos) Fail("a file below its argument's directory");
            if (strName != strPattern && !MatchFilePattern(strPattern.c_str(), strName.c_str()))
                Fail("a file that does not match its pattern");
        }
    }
}

void FuzzPattern(const uint8_t* pb, size_t cb) {
    const std::string strInput(reinterpret_cast<const char*>(pb), cb);
    const size_t iZero = strInput.find('\0');
    const std::string strPattern = strInput.substr(0, iZero);
    const std::string strName = iZero == std::string::npos ? std::string() : strInput.substr(iZero + 1);
    const bool fMatch = MatchFilePattern(strPattern.c_str(), strName.c_str());
    MatchFilePattern(strName.c_str(), strPattern.c_str());
    if (strPattern.find_first_of("*?") == std::string::npos && fMatch != (strPattern == strName.c_str()))
        Fail("a pattern without wildcards matches other than itself");
    if (!MatchFilePattern("*", strName.c_str())) Fail("'*' does not match everything");
}

void MakeFile(const std::string& strPath) { std::ofstream(strPath, std::ios::binary) << "x"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // $TMPDIR when set (CI points it at a directory it removes: a run that
    // ends by a crash or a time limit does not get here again to clean up),
    // else tmpfs where there is one, as the profile's writes are flushed.
    const char* pszBase = std::getenv("TMPDIR");
    if (pszBase == nullptr || *pszBase == '\0') pszBase = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string strTemplate = std::string(pszBase) + "/kaviro-parsers-fuzz-XXXXXX";
    if (mkdtemp(strTemplate.data()) == nullptr) Fail("no scratch directory");
    strScratch = strTemplate;
    strMovies = strScratch + "/movies/";
    std::filesystem::create_directories(strMovies + "sub");
    std::filesystem::create_directories(strMovies + "s*b");
    for (const char* psz : {"a.mpg", "b.MPG", "c d.mpg", "*.mpg", "?", ".hidden.mpg", "\xC3\xA9t\xC3\xA9.mpg",
                            "sub/x.mpg", "s*b/y.mpg", "sub/.z.mpg"})
        MakeFile(strMovies + psz);
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(strScratch, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t cbData) {
    if (cbData == 0) return 0;
    switch (pbData[0] % 4) {
        case 0: FuzzProfile(pbData + 1, cbData - 1); break;
        case 1: FuzzHelpLibrary(pbData + 1, cbData - 1); break;
        case 2: FuzzCommandLine(pbData + 1, cbData - 1); break;
        case 3: FuzzPattern(pbData + 1, cbData - 1); break;
    }
    return 0;
}
