// The command line: option words without regard to case, file names and
// patterns matched in their directory, sorted, regular files only, and the
// limit of the movie list.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/command_line.h"
#include "tests/shell/player_run.h"

namespace shell_test {
namespace {

TEST(CommandLine, OptionWordsMatchWholeAndWithoutRegardToCase) {
    const struct {
        const char* pszArgument;
        int iOption;
    } cases[] = {
        {"-gray", OPT_GRAY},   {"-GRAY", OPT_GRAY},     {"-Gray", OPT_GRAY},     {"-grey", -1},
        {"-noloop", OPT_NOLOOP}, {"-DOUBLE", OPT_DOUBLE}, {"-unlimited", OPT_UNLIMITED},
        {"-gray2", -1},        {"gray", -1},            {"-", -1},               {"", -1},
    };
    // OptionWordIndex answers -1 for any argument that is not a whole option word: another
    // spelling, a suffix, a missing dash, a lone dash or an empty string.
    for (const auto& c : cases) EXPECT_EQ(OptionWordIndex(c.pszArgument), c.iOption) << c.pszArgument;
    // Each word of apszOptionWords maps back to its own index, so the table's order matches the
    // OPT_ values.
    for (int i = 0; i < OPTION_COUNT; ++i) EXPECT_EQ(OptionWordIndex(apszOptionWords[i]), i);
}

TEST(CommandLine, PatternsMatchAnyRunAndAnyOneCharacter) {
    const struct {
        const char* pszPattern;
        const char* pszName;
        bool fMatch;
    } cases[] = {
        {"*.m1v", "a.m1v", true},      {"*.m1v", "a.m1v.bak", false}, {"*", "x", true},
        {"a*b*c", "aXbYbZc", true},    {"a*b*c", "aXbYbZ", false},    {"?.mpg", "a.mpg", true},
        {"?.mpg", "ab.mpg", false},    {"?.mpg", "\xC3\xA9.mpg", true}, {"*.MPG", "a.mpg", false},
        {"a[1].mpg", "a[1].mpg", true}, {"a[1].mpg", "a1.mpg", false}, {"**?", "", false},
    };
    // Matching is case-sensitive and brackets are literal characters. A ? needs exactly one
    // character, so no run of stars lets "**?" match an empty name.
    for (const auto& c : cases)
        EXPECT_EQ(MatchFilePattern(c.pszPattern, c.pszName), c.fMatch) << c.pszPattern << " ~ " << c.pszName;
}

TEST(CommandLine, FilesAreFoundInTheArgumentsDirectorySortedAndRegularOnly) {
    TempDirectory dir;
    // A name made of what a shell or a format would act on is a name.
    const std::string strOdd = "%s%n $(touch x) `y`;|&.m1v";
    // The names are a hidden name, a name with brackets, a name of shell and format characters,
    // and a name that does not end in .m1v.
    for (const std::string& strName : {std::string("b.m1v"), std::string("a.m1v"), std::string("c.txt"),
                                       std::string(".hidden.m1v"), std::string("a[1].m1v"), strOdd})
        std::ofstream(dir.File(strName.c_str()));
    // This directory's name matches the patterns, yet it must never be returned.
    fs::create_directories(dir.File("d.m1v"));
    // Wildcards act in the last component only: "s*b" is a directory's
    // name, and "*" names no directory.
    fs::create_directories(dir.File("sub"));
    fs::create_directories(dir.File("s*b"));
    std::ofstream(dir.File("sub/y.m1v"));
    std::ofstream(dir.File("s*b/y.m1v"));
    const std::string strDir = dir.path.string() + "/";
    // Results sort by byte value, so the odd name, which begins with %, comes before a.m1v. A
    // leading * or ? skips the hidden file, which only an explicit .* finds. A literal name is
    // returned only if it exists, and a wildcard before the last slash matches nothing.
    const struct {
        std::string strArgument;
        std::vector<std::string> astrFound;
    } cases[] = {
        {strDir + "*.m1v", {strDir + strOdd, strDir + "a.m1v", strDir + "a[1].m1v", strDir + "b.m1v"}},
        {strDir + "?.m1v", {strDir + "a.m1v", strDir + "b.m1v"}},
        {strDir + ".*.m1v", {strDir + ".hidden.m1v"}},
        {strDir + "a[1].m1v", {strDir + "a[1].m1v"}},
        {strDir + "c.txt", {strDir + "c.txt"}},
        {strDir + strOdd, {strDir + strOdd}},
        {strDir + "%s*", {strDir + strOdd}},
        {strDir + "d.m1v", {}},
        {strDir + "missing.m1v", {}},
        {strDir + "*.mpg", {}},
        {strDir + "nowhere/*.m1v", {}},
        {strDir + "*/y.m1v", {}},
        {strDir + "s?b/*.m1v", {}},
        {strDir + "s*b/y.m1v", {strDir + "s*b/y.m1v"}},
        {strDir + "s*b/*", {strDir + "s*b/y.m1v"}},
    };
    for (const auto& c : cases) EXPECT_EQ(FindMovieFiles(c.strArgument.c_str()), c.astrFound) << c.strArgument;
}

TEST(CommandLine, OptionsAndMoviesMixInOrderUpToTheListsCapacity) {
    TempDirectory dir;
    for (const char* pszName : {"1.m1v", "2.m1v", "3.m1v"}) std::ofstream(dir.File(pszName));
    const std::string strPattern = dir.path.string() + "/*.m1v";
    const std::string strTwo = dir.File("2.m1v");
    // argv[0] is skipped and -Loop matches without regard to case. -grey adds neither an option
    // nor a name, and the pattern expands sorted, so 2.m1v appears twice.
    const char* const argv[] = {"kaviro", strTwo.c_str(), "-Loop", "-fast", strPattern.c_str(), "-grey"};
    std::vector<std::string> astrMovies;
    // A capacity of 255 leaves room for all four names, so the call returns true.
    EXPECT_TRUE(ReadCommandLine(6, argv, 255, &astrMovies));
    EXPECT_EQ(astrMovies, (std::vector<std::string>{strTwo, dir.File("1.m1v"), strTwo, dir.File("3.m1v")}));
    for (int i = 0; i < OPTION_COUNT; ++i)
        EXPECT_EQ(afOptions[i], i == OPT_LOOP || i == OPT_FAST) << apszOptionWords[i];

    // Beyond the capacity the names are dropped, and the caller told.
    astrMovies.clear();
    // With capacity 3 the fourth name is dropped and the call returns false.
    EXPECT_FALSE(ReadCommandLine(6, argv, 3, &astrMovies));
    EXPECT_EQ(astrMovies, (std::vector<std::string>{strTwo, dir.File("1.m1v"), strTwo}));
}

}  // namespace
}  // namespace shell_test
