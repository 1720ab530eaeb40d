// Private profiles: exact bytes through a round trip, absent keys, damaged
// files read as far as they are valid, atomic replacement (also when the
// writer dies), where the player's profile lives, and the window-position
// store.
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Builds a byte vector from a brace list so test values can be written inline; each int is cut to
// its low eight bits, so a value above 255 would wrap rather than fail.
Bytes B(std::initializer_list<int> ai) {
    Bytes ab;
    for (int i : ai) ab.push_back(uint8_t(i));
    return ab;
}
// Appends the zero because a string written through the profile's string call reads back as data
// with its terminator, as the LastFile check in the string test shows.
Bytes Text(const std::string& s) {  // with its terminating zero
    Bytes ab(s.begin(), s.end());
    ab.push_back(0);
    return ab;
}

// Gives each test its own directory: mkdtemp replaces the XXXXXX with a unique suffix and creates
// the directory, and the destructor removes it with everything in it.
struct TempDir {
    fs::path path;
    TempDir() {
        char ach[] = "/tmp/kaviro-profile-XXXXXX";
        path = mkdtemp(ach);
    }
    ~TempDir() { fs::remove_all(path); }
    // Returns a std::string rather than a path so the result can go straight to the helpers here,
    // which take strings.
    std::string operator/(const char* psz) const { return (path / psz).string(); }
};

void WriteFile(const std::string& strPath, const std::string& strText) {
    // Binary mode stops any line-end translation, so damaged or hand-made profile text reaches the
    // disk byte for byte; an existing file is truncated first.
    std::ofstream(strPath, std::ios::binary) << strText;
}
std::string ReadFile(const std::string& strPath) {
    std::ostringstream ss;
    ss << std::ifstream(strPath, std::ios::binary).rdbuf();
    return ss.str();
}
// Files a writer left beside the profile.
int CountTempFiles(const fs::path& dir) {
    int c = 0;
    // Counts only direct entries named with a .tmp extension, which is how the atomicity tests
    // detect a temporary file a failed or killed writer left behind.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".tmp") ++c;
    return c;
}

// The stored value, or nothing when the key is absent.
std::optional<Bytes> Query(HINI hini, const char* pszApp, const char* pszKey) {
    // The buffer is larger than the largest value any test stores (65535 bytes), so cb on return
    // is the full stored length; the 0xEE fill beyond it is cut off by the resize.
    Bytes ab(70000, 0xEE);
    ULONG cb = ULONG(ab.size());
    // A false result means the key is absent, which is kept distinct from a present value of zero
    // bytes: that one comes back as an empty vector.
    if (!PrfQueryProfileData(hini, pszApp, pszKey, ab.data(), &cb)) return std::nullopt;
    ab.resize(cb);
    return ab;
}

bool Write(HINI hini, const char* pszKey, const Bytes& ab) {
    static const uint8_t bNone = 0;  // a value of no bytes still needs an address: null deletes
    // Writes always go to the KAVIRO application; tests that need another application call
    // PrfWriteProfileData directly.
    return PrfWriteProfileData(hini, "KAVIRO", pszKey, ab.empty() ? &bNone : ab.data(), ULONG(ab.size()));
}

// Opens on construction and closes on destruction. EXPECT_NE records a failed open without ending
// the test, so hini may be null and the destructor then skips the close.
struct Profile {
    HINI hini;
    explicit Profile(const std::string& strPath) : hini(PrfOpenProfile(0, strPath.c_str())) {
        EXPECT_NE(hini, nullptr) << strPath;
    }
    ~Profile() {
        if (hini) PrfCloseProfile(hini);
    }
};

// ---- Values ------------------------------------------------------------------------

TEST(ProfileValues, EveryStoredFormReadsBackExactlyAfterReopening) {
    // The cases cover four-byte flags, single bytes, texts with spaces, quotes, backslashes and
    // UTF-8, embedded zeros, an empty value, and 65535 bytes, the largest size accepted; 65536 is
    // refused in the names test.
    const struct {
        const char* pszKey;
        Bytes ab;
    } aCases[] = {
        {"ColorFlag", B({1, 0, 0, 0})},
        {"LoopFlag", B({2, 0, 0, 0})},
        {"Width", B({0x40, 0x01, 0, 0})},
        {"Minus", B({0xFF, 0xFF, 0xFF, 0xFF})},
        {"SizeFlag", B({'X'})},
        {"Zero", B({0})},
        {"TextLike4Bytes", B({'A', 'B', 'C', 0})},
        {"LastFile", Text("/home/a b/\"q\"\\x.mpg")},
        {"Utf8Name", Text("/m/caf\xC3\xA9.mpg")},
        {"EmptyText", Text("")},
        {"Tab", Text("a\tb")},
        {"Inner zeros", B({'a', 0, 'b', 0})},
        {"NoBytes", Bytes()},
        {"Largest", Bytes(65535, 0x5A)},
    };
    TempDir dir;
    {
        // This handle is closed at the end of the inner scope, so every read below goes through a
        // second, fresh open of the same file.
        Profile ini(dir / "KAVIRO.INI");
        for (const auto& c : aCases) EXPECT_TRUE(Write(ini.hini, c.pszKey, c.ab)) << c.pszKey;
    }
    Profile ini(dir / "KAVIRO.INI");
    for (const auto& c : aCases) EXPECT_EQ(Query(ini.hini, "KAVIRO", c.pszKey), c.ab) << c.pszKey;
}

TEST(ProfileValues, WritingOneKeyLeavesTheOthersAsTheyWere) {
    TempDir dir;
    // A hand-written file in the profile's text format: a bracketed application header, then "Key
    // = " followed by space-separated hex bytes.
    WriteFile(dir / "KAVIRO.INI", "[KAVIRO]\nLoopFlag = 02 00 00 00\nSizeFlag = 58\n[OTHER]\nA = 01\n");
    {
        Profile ini(dir / "KAVIRO.INI");
        EXPECT_TRUE(Write(ini.hini, "StatusField", B({1, 0, 0, 0})));
    }
    Profile ini(dir / "KAVIRO.INI");
    // The untouched keys, including those under the other application, must come back exactly
    // after the new key is added.
    EXPECT_EQ(Query(ini.hini, "KAVIRO", "LoopFlag"), B({2, 0, 0, 0}));
    EXPECT_EQ(Query(ini.hini, "KAVIRO", "SizeFlag"), B({'X'}));
    EXPECT_EQ(Query(ini.hini, "OTHER", "A"), B({1}));
    EXPECT_EQ(Query(ini.hini, "KAVIRO", "StatusField"), B({1, 0, 0, 0}));
}

TEST(ProfileValues, FileIsReadableText) {
    TempDir dir;
    {
        Profile ini(dir / "KAVIRO.INI");
        Write(ini.hini, "ColorFlag", B({1, 0, 0, 0}));
        Write(ini.hini, "SizeFlag", B({'N'}));
        // A string call stores the text quoted in the file, while byte data is written as
        // uppercase hex pairs, for example 'N' as 4E.
        PrfWriteProfileString(ini.hini, "KAVIRO", "LastFile", "/m/a.mpg");
    }
    const std::string strText = ReadFile(dir / "KAVIRO.INI");
    EXPECT_NE(strText.find("[KAVIRO]\n"), std::string::npos);
    EXPECT_NE(strText.find("\nColorFlag = 01 00 00 00\n"), std::string::npos);
    EXPECT_NE(strText.find("\nSizeFlag = 4E\n"), std::string::npos);
    EXPECT_NE(strText.find("\nLastFile = \"/m/a.mpg\"\n"), std::string::npos);
}

TEST(ProfileValues, AbsentKeysAnswerFalseAndDeletionRemoves) {
    TempDir dir;
    Profile ini(dir / "KAVIRO.INI");
    BYTE ab[4] = {9, 9, 9, 9};
    ULONG cb = sizeof ab;
    // A query for an absent key fails, sets cb to 0, leaves the buffer as it was and records
    // PMERR_PROFILE_NOT_FOUND as the last error.
    EXPECT_FALSE(PrfQueryProfileData(ini.hini, "KAVIRO", "Height", ab, &cb));
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(ab[0], 9);
    EXPECT_EQ(WinGetLastError(0), PMERR_PROFILE_NOT_FOUND);

    EXPECT_TRUE(Write(ini.hini, "A", B({1})));
    EXPECT_TRUE(Write(ini.hini, "B", B({2})));
    // Data given as a literal with length 1 stores the single byte 'x', without its zero.
    EXPECT_TRUE(PrfWriteProfileData(ini.hini, "OTHER", "C", "x", 1));
    EXPECT_FALSE(Query(ini.hini, "kaviro", "A")) << "names are compared with their letter case";
    EXPECT_FALSE(Query(ini.hini, "KAVIRO", "a"));

    // Null data with a length of 0 deletes the key instead of writing an empty value; Write passes
    // a real address for that reason.
    EXPECT_TRUE(PrfWriteProfileData(ini.hini, "KAVIRO", "A", nullptr, 0));
    EXPECT_FALSE(Query(ini.hini, "KAVIRO", "A"));
    EXPECT_TRUE(PrfWriteProfileData(ini.hini, "KAVIRO", "A", nullptr, 0)) << "deleting the absent is no failure";
    // Deleting B as well leaves KAVIRO without keys, and the application disappears with its last
    // key, so even its key list (null key name) reports absent.
    EXPECT_TRUE(PrfWriteProfileString(ini.hini, "KAVIRO", "B", nullptr));
    EXPECT_FALSE(Query(ini.hini, "KAVIRO", nullptr)) << "an application without keys is gone";
    // A null key name with null data deletes the whole application together with all its keys.
    EXPECT_TRUE(PrfWriteProfileData(ini.hini, "OTHER", nullptr, nullptr, 0));
    EXPECT_FALSE(Query(ini.hini, "OTHER", "C"));
    Profile iniAgain(dir / "KAVIRO.INI");
    // An empty application list is a single zero byte, the terminator with nothing before it;
    // reopening shows the deletions reached the file.
    EXPECT_EQ(Query(iniAgain.hini, nullptr, nullptr), B({0})) << "no application left in the file";
}

TEST(ProfileValues, ShortBufferGetsTheFirstBytes) {
    TempDir dir;
    Profile ini(dir / "KAVIRO.INI");
    Write(ini.hini, "Width", B({0x40, 0x01, 0, 0}));
    ULONG cbSize = 0;
    // The size call reports the full stored length (4 bytes) whatever buffer a later read uses.
    EXPECT_TRUE(PrfQueryProfileSize(ini.hini, "KAVIRO", "Width", &cbSize));
    EXPECT_EQ(cbSize, 4u);
    BYTE ab[4] = {};
    ULONG cb = 1;
    // A one-byte buffer still succeeds: only the first byte is copied, cb becomes 1, and ab[1]
    // keeps its initial zero.
    EXPECT_TRUE(PrfQueryProfileData(ini.hini, "KAVIRO", "Width", ab, &cb));
    EXPECT_EQ(cb, 1u);
    EXPECT_EQ(ab[0], 0x40);
    EXPECT_EQ(ab[1], 0);
}

TEST(ProfileValues, KeyAndApplicationListsEndInAnExtraZero) {
    TempDir dir;
    Profile ini(dir / "KAVIRO.INI");
    Write(ini.hini, "B", B({1}));
    Write(ini.hini, "A", B({1}));
    PrfWriteProfileData(ini.hini, "Z", "K", "k", 1);
    // Names come back in name order, not in the order they were written (B before A). Each name
    // ends in a zero, and the list ends in one more zero.
    EXPECT_EQ(Query(ini.hini, "KAVIRO", nullptr), B({'A', 0, 'B', 0, 0}));
    EXPECT_EQ(Query(ini.hini, nullptr, nullptr), B({'K', 'A', 'V', 'I', 'R', 'O', 0, 'Z', 0, 0}));
}

TEST(ProfileValues, StringsCarryTheirZeroAndFallBackToTheDefault) {
    TempDir dir;
    Profile ini(dir / "KAVIRO.INI");
    char ach[8];
    // With no default and no key, nothing is copied and the count is 0.
    EXPECT_EQ(PrfQueryProfileString(ini.hini, "KAVIRO", "LastFile", nullptr, ach, sizeof ach), 0u);
    // The count includes the terminator: "*.mpg" has 5 characters plus its zero, giving 6.
    EXPECT_EQ(PrfQueryProfileString(ini.hini, "KAVIRO", "LastFile", "*.mpg", ach, sizeof ach), 6u);
    EXPECT_STREQ(ach, "*.mpg");

    EXPECT_TRUE(PrfWriteProfileString(ini.hini, "KAVIRO", "LastFile", "/m/long-name.mpg"));
    EXPECT_EQ(Query(ini.hini, "KAVIRO", "LastFile"), Text("/m/long-name.mpg"));
    // The stored text is 16 characters, but the 8-byte buffer takes 7 of them plus a zero, giving
    // "/m/long" and a count of 8.
    EXPECT_EQ(PrfQueryProfileString(ini.hini, "KAVIRO", "LastFile", "*", ach, sizeof ach), 8u);
    EXPECT_STREQ(ach, "/m/long");

    // Bytes stored without a zero still read as a text.
    PrfWriteProfileData(ini.hini, "KAVIRO", "Raw", "abc", 3);
    // The three stored bytes gain a zero on the way out, so the count is 4.
    EXPECT_EQ(PrfQueryProfileString(ini.hini, "KAVIRO", "Raw", nullptr, ach, sizeof ach), 4u);
    EXPECT_STREQ(ach, "abc");

    // A value of no bytes (a damaged "LastFile =" line) is the empty text.
    EXPECT_TRUE(Write(ini.hini, "Empty", Bytes()));
    // The key exists, so the default "*" is not used; the empty value reads as just the
    // terminator, giving a count of 1.
    EXPECT_EQ(PrfQueryProfileString(ini.hini, "KAVIRO", "Empty", "*", ach, sizeof ach), 1u);
    EXPECT_STREQ(ach, "");
}

TEST(ProfileValues, NamesThatTheFileCannotHoldAreRefused) {
    TempDir dir;
    Profile ini(dir / "KAVIRO.INI");
    // Each of these names would break the line format: an empty name, '=', brackets, leading or
    // trailing spaces, a leading '#' or ';', or a line break. Each is tried both as a key and as
    // an application name.
    for (const char* pszName : {"", "a=b", "[x", "x]", " lead", "trail ", "#c", ";c", "new\nline"}) {
        EXPECT_FALSE(PrfWriteProfileData(ini.hini, "KAVIRO", pszName, "x", 1)) << pszName;
        EXPECT_FALSE(PrfWriteProfileData(ini.hini, pszName, "Key", "x", 1)) << pszName;
    }
    // One byte over the 65535-byte limit is refused. The check that follows shows that no refused
    // write left an application behind.
    EXPECT_FALSE(PrfWriteProfileData(ini.hini, "KAVIRO", "Huge", std::string(65536, 'x').data(), 65536));
    EXPECT_EQ(Query(ini.hini, nullptr, nullptr), B({0}));
}

// ---- Opening -------------------------------------------------------------------------

TEST(ProfileOpen, CreatesAMissingFileAndFailsWhereItCannot) {
    TempDir dir;
    {
        Profile ini(dir / "KAVIRO.INI");
        // Opening a missing file creates it at once, before anything is written to it.
        EXPECT_TRUE(fs::exists(dir / "KAVIRO.INI"));
    }
    // The three paths are one inside a directory that does not exist (which is not created), a
    // directory itself, and the empty string.
    for (const std::string& strPath : {dir / "missing/KAVIRO.INI", dir.path.string(), std::string()}) {
        // The last error is read and thrown away first, so the check after the open sees only the
        // error set by that open.
        WinGetLastError(0);
        EXPECT_EQ(PrfOpenProfile(0, strPath.c_str()), nullptr) << strPath;
        EXPECT_NE(WinGetLastError(0), 0u);
    }
    HINI hini = PrfOpenProfile(0, (dir / "KAVIRO.INI").c_str());
    ASSERT_NE(hini, nullptr);
    EXPECT_TRUE(PrfCloseProfile(hini));
    ULONG cb = 0;
    // The handle was closed just before; using it again is detected and reported as an invalid
    // handle, and a second close fails.
    EXPECT_FALSE(PrfQueryProfileSize(hini, "KAVIRO", "A", &cb));
    EXPECT_EQ(WinGetLastError(0), PMERR_INVALID_PROFILE_HANDLE);
    EXPECT_FALSE(PrfCloseProfile(hini));
}

TEST(ProfileOpen, HandlesOnOneFileSeeAndKeepEachOthersWrites) {
    TempDir dir;
    Profile a(dir / "KAVIRO.INI");
    Profile b(dir / "KAVIRO.INI");
    // b sees a's write at once, without a close or reopen in between.
    EXPECT_TRUE(Write(a.hini, "FromA", B({1})));
    EXPECT_EQ(Query(b.hini, "KAVIRO", "FromA"), B({1}));
    EXPECT_TRUE(Write(b.hini, "FromB", B({2})));
    // a's later write must not drop FromB, which was written through the other handle; the third
    // open shows both values reached the file.
    EXPECT_TRUE(Write(a.hini, "FromA", B({3})));
    Profile c(dir / "KAVIRO.INI");
    EXPECT_EQ(Query(c.hini, "KAVIRO", "FromA"), B({3}));
    EXPECT_EQ(Query(c.hini, "KAVIRO", "FromB"), B({2}));
}

// ---- Damaged files -------------------------------------------------------------------------

TEST(ProfileDamage, ValidLinesAreReadAndTheRestSkipped) {
    // The length is given explicitly because the text contains zero bytes, which would otherwise
    // end the literal; the [KAVIRO] and "= 01" inside the junk must not count as valid lines.
    std::string strBinary("\x00\xFF\x01[KAVIRO]\x00 = 01\n\xFE\xFF\n", 21);
    const struct {
        const char* pszName;
        std::string strText;
        // Each expected entry is either the bytes the key must read back or nothing, meaning the
        // key must be absent.
        std::vector<std::pair<const char*, std::optional<Bytes>>> aExpected;
    } aCases[] = {
        {"garbage around values",
         "garbage\n[KAVIRO]\nA = 01\n%%%\nB = 0G\nC = 1\nD = 01 0\nE = 010\nF = \"open\nG = 02\nH = 01 02 03\n",
         {{"A", B({1})}, {"B", {}}, {"C", {}}, {"D", {}}, {"E", {}}, {"F", {}}, {"G", B({2})}, {"H", B({1, 2, 3})}}},
        {"key before any application", "X = 01\n[KAVIRO]\nY = 02\n", {{"X", {}}, {"Y", B({2})}}},
        {"bad application names hide their keys", "[KAVIRO]\nA = 01\n[]\nB = 02\n[KA=V]\nC = 03\n[KAVIRO]\nD = 04\n",
         {{"A", B({1})}, {"B", {}}, {"C", {}}, {"D", B({4})}}},
        {"line ends of another system", "[KAVIRO]\r\nA = 01 02\r\n", {{"A", B({1, 2})}}},
        {"cut in the middle of a value", "[KAVIRO]\nA = 01\nB = 01 02 0", {{"A", B({1})}, {"B", {}}}},
        {"cut in the middle of a text", "[KAVIRO]\nA = \"/m/a.mp", {{"A", {}}}},
        {"bad escapes and trailing junk", "[KAVIRO]\nA = \"a\\nb\"\nB = \"x\" y\nC = \"ok\\\\\"\n",
         {{"A", {}}, {"B", {}}, {"C", Text("ok\\")}}},
        {"last of a repeated key wins", "[KAVIRO]\nA = 01\nA = 02\n", {{"A", B({2})}}},
        {"huge line", "[KAVIRO]\nA = " + std::string(2 << 20, 'F') + "\nB = 01\n", {{"A", {}}, {"B", B({1})}}},
        {"value over the limit", "[KAVIRO]\nA =" + [] {
             std::string s;
             // This gives 65536 bytes, one over the limit, so A is dropped while B is read.
             for (int i = 0; i < 65536; ++i) s += " 00";
             return s;
         }() + "\nB = 01\n",
         {{"A", {}}, {"B", B({1})}}},
        {"binary junk", strBinary + "[KAVIRO]\nA = 01\n", {{"A", B({1})}}},
    };
    TempDir dir;
    for (const auto& c : aCases) {
        // The same path is overwritten for every case, and each case opens its own handle.
        const std::string strPath = dir / "KAVIRO.INI";
        WriteFile(strPath, c.strText);
        Profile ini(strPath);
        for (const auto& [pszKey, ab] : c.aExpected)
            EXPECT_EQ(Query(ini.hini, "KAVIRO", pszKey), ab) << c.pszName << ": " << pszKey;
    }
}

TEST(ProfileDamage, RandomBytesOpenAndAreReplacedByAValidFileOnWrite) {
    TempDir dir;
    // One MiB of pseudo-random bytes. The fixed seed and the linear congruential step make the
    // junk the same on every run; each byte is the top eight bits of the state.
    std::string strJunk(1 << 20, '\0');
    uint32_t ul = 12345;
    for (char& ch : strJunk) {
        ul = ul * 1103515245u + 12345u;
        ch = char(ul >> 24);
    }
    WriteFile(dir / "KAVIRO.INI", strJunk);
    {
        Profile ini(dir / "KAVIRO.INI");
        // A write over junk succeeds and replaces the whole file with freshly written valid text.
        EXPECT_TRUE(Write(ini.hini, "LoopFlag", B({2, 0, 0, 0})));
    }
    // Every line of what was written is valid: only the key written (and
    // whatever the junk happened to hold validly) is there.
    Profile ini(dir / "KAVIRO.INI");
    EXPECT_EQ(Query(ini.hini, "KAVIRO", "LoopFlag"), B({2, 0, 0, 0}));
    // The rewritten file is under 4096 bytes, far smaller than the 1 MiB of junk, so the junk was
    // not carried over.
    EXPECT_LT(ReadFile(dir / "KAVIRO.INI").size(), 4096u);
}

// ---- Atomic replacement ------------------------------------------------------------------

TEST(ProfileAtomicity, FailedReplacementKeepsTheOldProfileAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string strPath = dir / "KAVIRO.INI";
    Profile ini(strPath);
    ASSERT_TRUE(Write(ini.hini, "LoopFlag", B({2, 0, 0, 0})));
    // The file's place is taken by a directory, so the rename fails.
    fs::remove(strPath);
    fs::create_directories(strPath + "/occupied");
    EXPECT_FALSE(Write(ini.hini, "LoopFlag", B({0, 0, 0, 0})));
    EXPECT_EQ(WinGetLastError(0), PMERR_PROFILE_NOT_WRITTEN);
    // The failed write leaves the value this handle reports unchanged.
    EXPECT_EQ(Query(ini.hini, "KAVIRO", "LoopFlag"), B({2, 0, 0, 0}));
    EXPECT_EQ(CountTempFiles(dir.path), 0);
}

TEST(ProfileAtomicity, WriteThatRunsOutOfSpaceLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string strPath = dir / "KAVIRO.INI";
    {
        Profile ini(strPath);
        ASSERT_TRUE(Write(ini.hini, "LoopFlag", B({2, 0, 0, 0})));
    }
    const std::string strBefore = ReadFile(strPath);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child runs the failing write, so the file-size limit and the ignored signal stay out of
    // the test process.
    if (pid == 0) {
        // A file size limit makes the write of the new file fail part way.
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &rl);
        HINI hini = PrfOpenProfile(0, strPath.c_str());
        const Bytes ab(60000, 0x11);
        const bool fWritten = hini && PrfWriteProfileData(hini, "KAVIRO", "Big", ab.data(), ULONG(ab.size()));
        // _exit skips the test framework's exit handlers in the forked child. Status 0 means the
        // open worked but the write failed, which is the expected outcome.
        _exit(hini && !fWritten ? 0 : 1);
    }
    int iStatus = 0;
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), 0) << "the write should have failed";
    // The file must be byte for byte what it was before; a partly written new file must never take
    // its place.
    EXPECT_EQ(ReadFile(strPath), strBefore);
    EXPECT_EQ(CountTempFiles(dir.path), 0);
}

// A writer killed at any moment leaves a profile that reads whole: each
// value complete, every key present.
TEST(ProfileAtomicity, WriterKilledMidWriteNeverLeavesAPartialProfile) {
    TempDir dir;
    const std::string strPath = dir / "KAVIRO.INI";
    {
        Profile ini(strPath);
        ASSERT_TRUE(Write(ini.hini, "Big", Bytes(40000, 0xAA)));
        ASSERT_TRUE(Write(ini.hini, "Count", B({0, 0, 0, 0})));
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HINI hini = PrfOpenProfile(0, strPath.c_str());
        // The loop only ends when the open failed, so a working child keeps rewriting until it is
        // killed, and _exit(1) is reached only after a failed open.
        for (uint32_t ul = 1; hini; ++ul) {
            // The writes alternate between two sizes and fill bytes, so a torn value would show as
            // a wrong size or mixed first and last bytes.
            const Bytes ab = (ul & 1) ? Bytes(50000, 0xBB) : Bytes(40000, 0xAA);
            PrfWriteProfileData(hini, "KAVIRO", "Big", ab.data(), ULONG(ab.size()));
            PrfWriteProfileData(hini, "KAVIRO", "Count", &ul, 4);
        }
        _exit(1);
    }

    auto CheckWhole = [&](uint32_t* pulCount) {
        Profile ini(strPath);
        const std::optional<Bytes> ab = Query(ini.hini, "KAVIRO", "Big");
        const std::optional<Bytes> abCount = Query(ini.hini, "KAVIRO", "Count");
        // A value counts as whole only if its size matches one of the two written forms and its
        // first and last bytes match that form.
        const bool fBigWhole = ab && ((ab->size() == 50000 && (*ab)[0] == 0xBB && ab->back() == 0xBB) ||
                                      (ab->size() == 40000 && (*ab)[0] == 0xAA && ab->back() == 0xAA));
        if (abCount && abCount->size() == 4) std::memcpy(pulCount, abCount->data(), 4);
        return fBigWhole && abCount && abCount->size() == 4;
    };
    uint32_t ulCount = 0;
    bool fAlwaysWhole = true;
    // The parent keeps reopening and checking until the child has completed 10 rounds, a check
    // fails, or 20000 checks have been made.
    for (int i = 0; i < 20000 && ulCount < 10 && fAlwaysWhole; ++i) fAlwaysWhole = CheckWhole(&ulCount);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(fAlwaysWhole);
    // At least two completed rounds must have been seen, or the loop never ran while the file was
    // being rewritten.
    EXPECT_GE(ulCount, 2u) << "the writer should have rewritten the file while it was watched";
    EXPECT_TRUE(CheckWhole(&ulCount)) << "after the kill";
}

// Writers of the profile and of the window-position store killed one after
// another at moments of a seeded random choice, each while it rewrites the
// file as fast as it can: every time, the file under its name holds one
// whole version, the one the last writer found or a later one, and the
// next writer carries on from it.
TEST(ProfileAtomicity, WritersKilledAtRandomMomentsLeaveTheOldOrANewVersionWhole) {
    struct Writer {
        const char* pszFile;
        void (*pfnWrite)(const std::string& strPath, uint32_t ulVersion);
        // The version the file holds; nothing when it holds no whole one.
        std::optional<uint32_t> (*pfnVersion)(const std::string& strPath);
    };
    const Writer aWriters[] = {
        {"KAVIRO.INI",
         [](const std::string& strPath, uint32_t ulVersion) {
             // The first four bytes hold the version and the rest its low byte repeated, so a
             // value mixed from two versions fails the fill check in the reader.
             Bytes ab(30000, uint8_t(ulVersion));
             std::memcpy(ab.data(), &ulVersion, 4);
             Profile ini(strPath);
             PrfWriteProfileData(ini.hini, "KAVIRO", "Version", ab.data(), ULONG(ab.size()));
         },
         [](const std::string& strPath) -> std::optional<uint32_t> {
             Profile ini(strPath);
             const std::optional<Bytes> ab = Query(ini.hini, "KAVIRO", "Version");
             // The reader also requires Keep, planted before the writers start, to still read 7,
             // so a rewrite must also carry over keys it did not write.
             if (Query(ini.hini, "KAVIRO", "Keep") != B({7}) || !ab || ab->size() != 30000) return std::nullopt;
             uint32_t ul;
             std::memcpy(&ul, ab->data(), 4);
             for (size_t i = 4; i < ab->size(); ++i)
                 if ((*ab)[i] != uint8_t(ul)) return std::nullopt;
             return ul;
         }},
        {"WINPOS.INI",
         [](const std::string& strPath, uint32_t ulVersion) {
             SetWindowPositionStore(strPath.c_str());
             WindowPlacement wp;
             // Taking the version modulo 1000000 keeps x below 1000000; the reader checks that y
             // equals x and that cx and cy equal x + 1.
             wp.x = wp.y = LONG(ulVersion % 1000000);
             wp.cx = wp.cy = wp.x + 1;
             StoreWindowPosition("KAVIRO", "WindowPos", wp);
         },
         [](const std::string& strPath) -> std::optional<uint32_t> {
             SetWindowPositionStore(strPath.c_str());
             WindowPlacement wp;
             const bool fRead = RestoreWindowPosition("KAVIRO", "WindowPos", &wp);
             // Resets the store after reading, so the process does not stay pointed at this
             // temporary file.
             SetWindowPositionStore(nullptr);
             if (!fRead || wp.y != wp.x || wp.cx != wp.x + 1 || wp.cy != wp.x + 1) return std::nullopt;
             return uint32_t(wp.x);
         }},
    };
    // A fixed seed makes the kill delays the same on every run.
    std::mt19937 random(20261213);
    for (const Writer& writer : aWriters) {
        SCOPED_TRACE(writer.pszFile);
        TempDir dir;
        const std::string strPath = dir / writer.pszFile;
        {
            Profile ini(strPath);
            // The store shares the profile's text format, so Keep is planted the same way for both
            // files.
            ASSERT_TRUE(Write(ini.hini, "Keep", B({7})));
        }
        // Version 1 is written by the parent, giving the first round a version to compare against.
        writer.pfnWrite(strPath, 1);
        uint32_t ulLast = 1;
        for (int iRound = 0; iRound < 20; ++iRound) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The child writes rising versions from ulLast + 1 onward and never returns; only
                // the kill ends it.
                for (uint32_t ul = ulLast + 1;; ++ul) writer.pfnWrite(strPath, ul);
            }
            // Once the child has written, kill it a moment later, while it
            // is somewhere in its next writes.
            std::optional<uint32_t> ulVersion;
            // Polls every 200 µs until the file shows a version other than ulLast (or none at
            // all), or about 10000 tries have passed.
            for (int i = 0; i < 10000 && (ulVersion = writer.pfnVersion(strPath)) && *ulVersion == ulLast; ++i)
                usleep(200);
            // A random extra delay of 0 to 3000 µs moves the kill to a different point in the
            // child's next writes each round.
            usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ulVersion = writer.pfnVersion(strPath);
            ASSERT_TRUE(ulVersion.has_value()) << "round " << iRound << ": the file is not whole";
            // The surviving version may be ulLast or a later one, never an earlier one; it becomes
            // the baseline for the next round.
            EXPECT_GE(*ulVersion, ulLast) << "round " << iRound << ": an older version came back";
            ulLast = *ulVersion;
        }
        EXPECT_GT(ulLast, 1u) << "no writer got to write";
    }
}

// ---- Where the profile lives ----------------------------------------------------------------

class ProfileLocation : public ::testing::Test {
  protected:
    void SetUp() override {
        // The three variables are saved, or marked as unset, so that TearDown can put back exactly
        // what the process had before.
        for (const char* pszName : {"KAVIRO_INI", "XDG_CONFIG_HOME", "HOME"}) {
            const char* psz = std::getenv(pszName);
            saved.emplace_back(pszName, psz ? std::optional<std::string>(psz) : std::nullopt);
        }
    }
    void TearDown() override {
        for (const auto& [pszName, str] : saved) {
            if (str)
                setenv(pszName, str->c_str(), 1);
            else
                unsetenv(pszName);
        }
    }
    // An empty string means "unset", which lets the table rows below mark an absent variable with
    // "".
    static void Set(const char* pszName, const std::string& str) {
        if (str.empty())
            unsetenv(pszName);
        else
            setenv(pszName, str.c_str(), 1);
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    TempDir dir;
};

TEST_F(ProfileLocation, OverrideThenProgramDirectoryThenConfigDirectory) {
    // The directory of the test program itself, which a bare program name with no slash must
    // resolve to.
    const std::string strExeDir = fs::read_symlink("/proc/self/exe").parent_path().string();
    fs::create_directories(dir / "bin");
    // An installed program: its prefix holds the program's data folder.
    fs::create_directories(dir / "prefix/bin");
    fs::create_directories(dir / "prefix/share/kaviro");
    const struct {
        const char* pszName;
        std::string strOverride, strXdg, strHome, strArgv0, strExpected;
    } aCases[] = {
        {"override wins", "/elsewhere/my.ini", dir / "xdg", dir / "home", dir / "bin/kaviro", "/elsewhere/my.ini"},
        {"writable program directory", "", dir / "xdg", dir / "home", dir / "bin/kaviro", dir / "bin/KAVIRO.INI"},
        {"installed program: XDG_CONFIG_HOME, though its directory is writable", "", dir / "xdg", dir / "home",
         dir / "prefix/bin/kaviro", dir / "xdg/kaviro/KAVIRO.INI"},
        {"bare program name: the running program's directory", "", "", dir / "home", "kaviro",
         strExeDir + "/KAVIRO.INI"},
        {"unusable program directory: XDG_CONFIG_HOME", "", dir / "xdg", dir / "home", dir / "missing/kaviro",
         dir / "xdg/kaviro/KAVIRO.INI"},
        {"no XDG_CONFIG_HOME: ~/.config", "", "", dir / "home", dir / "missing/kaviro",
         dir / "home/.config/kaviro/KAVIRO.INI"},
        {"relative XDG_CONFIG_HOME is ignored", "", "relative", dir / "home", dir / "missing/kaviro",
         dir / "home/.config/kaviro/KAVIRO.INI"},
    };
    for (const auto& c : aCases) {
        Set("KAVIRO_INI", c.strOverride);
        Set("XDG_CONFIG_HOME", c.strXdg);
        Set("HOME", c.strHome);
        const std::string strPath = ProfilePath(c.strArgv0.c_str());
        EXPECT_EQ(strPath, c.strExpected) << c.pszName;
        // Without an override, ProfilePath also creates the directory it chose (for example
        // xdg/kaviro), so the profile can be opened there at once.
        if (c.strOverride.empty()) {
            EXPECT_TRUE(fs::is_directory(fs::path(strPath).parent_path())) << c.pszName;
        }
    }
}

// ---- The window-position store --------------------------------------------------------------

class WindowPositionStore : public ::testing::Test {
  protected:
    // Points the store at this test's file for the duration of the test; TearDown clears the
    // setting again.
    void SetUp() override { SetWindowPositionStore(strStore.c_str()); }
    void TearDown() override { SetWindowPositionStore(nullptr); }
    TempDir dir;
    // dir is declared before strStore and so is initialised first, which lets strStore be built
    // from it.
    std::string strStore = dir / "WINPOS.INI";
};

TEST_F(WindowPositionStore, PlacementsRoundTrip) {
    // The fields are x, y, cx, cy, minimised and maximised. The cases include negative positions,
    // the smallest size of 1, and both flags set together.
    const WindowPlacement aCases[] = {
        {120, 80, 328, 268, FALSE, FALSE},
        {-4, -30, 700, 500, TRUE, FALSE},
        {0, 0, 1, 1, FALSE, TRUE},
        {10, 20, 300, 200, TRUE, TRUE},
    };
    for (const WindowPlacement& wp : aCases) {
        ASSERT_TRUE(StoreWindowPosition("KAVIRO", "WindowPos", wp));
        WindowPlacement wpRead;
        ASSERT_TRUE(RestoreWindowPosition("KAVIRO", "WindowPos", &wpRead));
        EXPECT_EQ(wpRead.x, wp.x);
        EXPECT_EQ(wpRead.y, wp.y);
        EXPECT_EQ(wpRead.cx, wp.cx);
        EXPECT_EQ(wpRead.cy, wp.cy);
        EXPECT_EQ(wpRead.fMinimized, wp.fMinimized);
        EXPECT_EQ(wpRead.fMaximized, wp.fMaximized);
    }
}

TEST_F(WindowPositionStore, NothingOrNothingReadableStoredRestoresNothing) {
    WindowPlacement wp{1, 2, 3, 4, FALSE, FALSE};
    EXPECT_FALSE(RestoreWindowPosition("KAVIRO", "WindowPos", &wp));
    // A failed restore must not create the store file.
    EXPECT_FALSE(fs::exists(strStore)) << "looking must not make the store";
    for (const char* pszValue :
         {"x=1 y=2 cx=0 cy=5 min=0 max=0", "x=1 y=2 cx=3", "x=1 y=2 cx=3 cy=4 min=2 max=0",
          "x=99999999999 y=2 cx=3 cy=4 min=0 max=0", "x=1 y=2 cx=3 cy=4 min=0 max=0 more", "garbage", ""}) {
        // The placement is stored as a quoted string under the application and key.
        WriteFile(strStore, std::string("[KAVIRO]\nWindowPos = \"") + pszValue + "\"\n");
        EXPECT_FALSE(RestoreWindowPosition("KAVIRO", "WindowPos", &wp)) << pszValue;
        // On every failure, the placement passed in keeps its earlier values; cx was 3.
        EXPECT_EQ(wp.cx, 3) << "untouched after " << pszValue;
    }
}

TEST_F(WindowPositionStore, LivesBesideTheProfileNotInIt) {
    // The store goes in the profile's own directory; a profile path without a directory gives
    // "./".
    EXPECT_EQ(WindowPositionStoreBeside("/a/b/KAVIRO.INI"), "/a/b/WINPOS.INI");
    EXPECT_EQ(WindowPositionStoreBeside("KAVIRO.INI"), "./WINPOS.INI");
    Profile ini(dir / "KAVIRO.INI");
    ASSERT_TRUE(StoreWindowPosition("KAVIRO", "WindowPos", WindowPlacement{1, 2, 3, 4, FALSE, FALSE}));
    // A stored placement must not appear as a key in the profile itself.
    EXPECT_FALSE(Query(ini.hini, "KAVIRO", "WindowPos"));
}

}  // namespace
