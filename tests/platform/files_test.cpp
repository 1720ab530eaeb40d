// Copying a file: a byte-identical copy under a new name, never over an
// existing one (also one that appears while the copy runs), each failure
// with its code, and nothing under the name after a copy that failed or was
// killed half way. Full path names.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        char ach[] = "/tmp/kaviro-files-XXXXXX";
        path = mkdtemp(ach);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    std::string operator/(const char* psz) const { return (path / psz).string(); }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> astr;
        for (const auto& entry : fs::directory_iterator(path)) astr.push_back(entry.path().filename().string());
        std::sort(astr.begin(), astr.end());
        return astr;
    }
};

std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& strPath, const std::string& str) {
    std::ofstream(strPath, std::ios::binary) << str;
}

// Bytes that are not all alike, so a shifted or partial copy shows.
std::string Pattern(size_t cb) {
    std::string str(cb, '\0');
    for (size_t i = 0; i < cb; ++i) str[i] = char((i * 7 + i / 251) & 0xFF);
    return str;
}

TEST(CopyFile, MakesAByteIdenticalCopyUnderTheNewName) {
    TempDir dir;
    const std::string strData = Pattern(1000003);
    WriteFile(dir / "a.mpg", strData);
    ASSERT_EQ(DosCopy((dir / "a.mpg").c_str(), (dir / "b.mpg").c_str(), 0), NO_ERROR);
    EXPECT_EQ(ReadFile(dir / "b.mpg"), strData);
    EXPECT_EQ(ReadFile(dir / "a.mpg"), strData);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.mpg", "b.mpg"})) << "no temporary file stays";

    // An empty file too, and a bare name in the current directory.
    WriteFile(dir / "empty", "");
    const fs::path pathBefore = fs::current_path();
    fs::current_path(dir.path);
    EXPECT_EQ(DosCopy("empty", "empty2", 0), NO_ERROR);
    fs::current_path(pathBefore);
    EXPECT_TRUE(fs::exists(dir / "empty2"));
    EXPECT_EQ(fs::file_size(dir / "empty2"), 0u);
}

TEST(CopyFile, NeverReplacesAnExistingFile) {
    TempDir dir;
    WriteFile(dir / "a.mpg", "movie");
    WriteFile(dir / "b.mpg", "other");
    EXPECT_EQ(DosCopy((dir / "a.mpg").c_str(), (dir / "b.mpg").c_str(), 0), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadFile(dir / "b.mpg"), "other");
    // Nor a folder or a dangling link of that name.
    fs::create_directory(dir / "sub");
    EXPECT_EQ(DosCopy((dir / "a.mpg").c_str(), (dir / "sub").c_str(), 0), ERROR_FILE_EXISTS);
    fs::create_symlink(dir / "nowhere", dir / "link");
    EXPECT_EQ(DosCopy((dir / "a.mpg").c_str(), (dir / "link").c_str(), 0), ERROR_FILE_EXISTS);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.mpg", "b.mpg", "link", "sub"}));
}

TEST(CopyFile, ReportsEachFailureByItsCode) {
    TempDir dir;
    WriteFile(dir / "a.mpg", "movie");
    EXPECT_EQ(DosCopy((dir / "none.mpg").c_str(), (dir / "b.mpg").c_str(), 0), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DosCopy((dir / "a.mpg").c_str(), (dir / "missing/b.mpg").c_str(), 0), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(DosCopy((dir / "a.mpg").c_str(), (dir / "a.mpg/b.mpg").c_str(), 0), ERROR_PATH_NOT_FOUND);
    const std::string strLongName(NAME_MAX + 1, 'x');
    EXPECT_EQ(DosCopy((dir / "a.mpg").c_str(), (dir / strLongName.c_str()).c_str(), 0),
              ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(DosCopy((dir / "a.mpg").c_str(), "", 0), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.mpg"}));
}

TEST(CopyFile, AFolderThatCannotBeWrittenIsAccessDenied) {
    TempDir dir;
    WriteFile(dir / "a.mpg", "movie");
    // The permission bits stop everyone but root; a folder of the kernel's
    // own, which refuses new files to root too, stands in for them then.
    fs::create_directory(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    std::string strFolder = dir / "ro";
    if (geteuid() == 0) strFolder = "/sys";
    if (!fs::is_directory(strFolder)) GTEST_SKIP() << "no folder that refuses new files";
    EXPECT_EQ(DosCopy((dir / "a.mpg").c_str(), (strFolder + "/kaviro-copy.mpg").c_str(), 0), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(fs::exists(strFolder + "/kaviro-copy.mpg"));
}

// Runs a copy in a child process (after the set-up given) and answers its
// result, or -1 when it did not end normally.
template <typename SetUp>
int CopyInChild(const std::string& strSource, const std::string& strTarget, SetUp setUp) {
    const pid_t pid = fork();
    if (pid == 0) {
        setUp();
        _exit(int(DosCopy(strSource.c_str(), strTarget.c_str(), 0)));
    }
    int iStatus = 0;
    if (pid < 0 || waitpid(pid, &iStatus, 0) != pid || !WIFEXITED(iStatus)) return -1;
    return WEXITSTATUS(iStatus);
}

TEST(CopyFile, NoRoomIsDiskFullAndLeavesNothing) {
    TempDir dir;
    WriteFile(dir / "a.mpg", Pattern(200000));
    // A file size limit makes the writing fail part way, as a full disk does.
    const int iResult = CopyInChild(dir / "a.mpg", dir / "b.mpg", [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit rl{65536, 65536};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(iResult, int(ERROR_DISK_FULL));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.mpg"}));
}

// The source is a pipe the test writes into, so the copy can be caught
// half way.
struct PipeSource {
    std::string strPath;
    int fdWrite = -1;
    explicit PipeSource(const std::string& str) : strPath(str) { mkfifo(str.c_str(), 0600); }
    // Starts a copy from the pipe to the target in a child process, which
    // then waits for what is written; answers the child.
    pid_t StartCopyTo(const std::string& strTarget) {
        const pid_t pid = fork();
        if (pid == 0) _exit(int(DosCopy(strPath.c_str(), strTarget.c_str(), 0)));
        if (pid > 0) fdWrite = open(strPath.c_str(), O_WRONLY);
        return pid;
    }
    bool Write(const std::string& str) { return write(fdWrite, str.data(), str.size()) == ssize_t(str.size()); }
    void Close() {
        if (fdWrite >= 0) close(fdWrite);
        fdWrite = -1;
    }
    ~PipeSource() { Close(); }
};

TEST(CopyFile, ACopyKilledHalfWayLeavesNothingUnderTheName) {
    TempDir dir;
    PipeSource source(dir / "source");
    const pid_t pid = source.StartCopyTo(dir / "b.mpg");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(source.Write(Pattern(100000)));
    // The child has written part of the copy; it is killed there.
    bool fPartWritten = false;
    for (int i = 0; i < 2000 && !fPartWritten; ++i) {
        for (const std::string& str : dir.Names())
            if (str != "source" && fs::file_size(dir.path / str) > 0) fPartWritten = true;
        if (!fPartWritten) usleep(1000);
    }
    EXPECT_TRUE(fPartWritten) << "the copy should have begun";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(fs::exists(dir / "b.mpg"));
}

TEST(CopyFile, ANameTakenWhileTheCopyRunsIsNotReplaced) {
    TempDir dir;
    PipeSource source(dir / "source");
    const pid_t pid = source.StartCopyTo(dir / "b.mpg");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(source.Write("first half "));
    // Someone else makes the name meanwhile.
    WriteFile(dir / "b.mpg", "someone else's");
    ASSERT_TRUE(source.Write("second half"));
    source.Close();
    int iStatus = 0;
    ASSERT_EQ(waitpid(pid, &iStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(iStatus));
    EXPECT_EQ(WEXITSTATUS(iStatus), int(ERROR_FILE_EXISTS));
    EXPECT_EQ(ReadFile(dir / "b.mpg"), "someone else's");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"b.mpg", "source"})) << "no temporary file stays";
}

TEST(FullPathName, IsAbsoluteWithDotsAndDoubledSeparatorsTakenOut) {
    char ach[4096];
    ASSERT_EQ(DosQueryPathInfo("/a/./b//c/../d.mpg", FIL_QUERYFULLNAME, ach, sizeof ach), NO_ERROR);
    EXPECT_STREQ(ach, "/a/b/d.mpg");
    ASSERT_EQ(DosQueryPathInfo("x/y.bmp", FIL_QUERYFULLNAME, ach, sizeof ach), NO_ERROR);
    EXPECT_EQ(std::string(ach), (fs::current_path() / "x/y.bmp").string());
    EXPECT_EQ(DosQueryPathInfo("/a/b", FIL_QUERYFULLNAME, ach, 4), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DosQueryPathInfo("/a/b", FIL_QUERYFULLNAME, ach, 5), NO_ERROR);
    EXPECT_EQ(DosQueryPathInfo("", FIL_QUERYFULLNAME, ach, sizeof ach), ERROR_PATH_NOT_FOUND);
}

}  // namespace
