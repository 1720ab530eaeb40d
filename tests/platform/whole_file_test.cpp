// Files written whole: the bytes arrive in order under the name, an older
// file of the name is replaced keeping its permissions, and a failure
// leaves nothing new behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/whole_file.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        char achTemplate[] = "/tmp/kaviro-whole-XXXXXX";
        path = mkdtemp(achTemplate);
    }
    ~Folder() { fs::remove_all(path); }
    std::vector<std::string> Names() const {
        std::vector<std::string> astr;
        for (const auto& entry : fs::directory_iterator(path)) astr.push_back(entry.path().filename().string());
        std::sort(astr.begin(), astr.end());
        return astr;
    }
};

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WholeFiles, ArriveWholeAndReplaceKeepingPermissions) {
    Folder folder;
    const std::string strPath = (folder.path / "a.bin").string();
    const FILEPIECE aPieces[] = {{"head", 4}, {nullptr, 0}, {"-body", 5}};
    ASSERT_EQ(WriteWholeFile(strPath.c_str(), aPieces, 3), NO_ERROR);
    EXPECT_EQ(Contents(strPath), "head-body");
    ASSERT_EQ(chmod(strPath.c_str(), 0640), 0);
    const FILEPIECE aNew[] = {{"new", 3}};
    ASSERT_EQ(WriteWholeFile(strPath.c_str(), aNew, 1), NO_ERROR);
    EXPECT_EQ(Contents(strPath), "new");
    struct stat st{};
    ASSERT_EQ(stat(strPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.bin"});
}

TEST(WholeFiles, FailuresLeaveNothingNewBehind) {
    Folder folder;
    fs::create_directory(folder.path / "sub");
    std::ofstream(folder.path / "old") << "old contents";
    const FILEPIECE aPieces[] = {{"0123456789", 10}, {"0123456789", 10}};
    struct Case {
        std::string strPath;
        bool fLimitFileSize;
        APIRET rc;
    } const cases[] = {
        {(folder.path / "missing" / "x").string(), false, ERROR_OPEN_FAILED},
        {(folder.path / "old" / "x").string(), false, ERROR_OPEN_FAILED},  // a file as the folder
        {(folder.path / "sub").string(), false, ERROR_OPEN_FAILED},        // a folder as the name
        {(folder.path / "sub/").string(), false, ERROR_OPEN_FAILED},       // no name
        {"", false, ERROR_OPEN_FAILED},
        {(folder.path / "old").string(), true, ERROR_WRITE_FAULT},         // the disk takes 15 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        rlimit limitBefore{};
        getrlimit(RLIMIT_FSIZE, &limitBefore);
        sighandler_t pfnBefore = SIG_DFL;
        if (c.fLimitFileSize) {
            pfnBefore = signal(SIGXFSZ, SIG_IGN);
            rlimit limit = limitBefore;
            limit.rlim_cur = 15;
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        }
        const APIRET rc = WriteWholeFile(c.strPath.c_str(), aPieces, 2);
        if (c.fLimitFileSize) {
            setrlimit(RLIMIT_FSIZE, &limitBefore);
            signal(SIGXFSZ, pfnBefore);
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"old", "sub"}));
        EXPECT_TRUE(fs::is_empty(folder.path / "sub"));
        EXPECT_EQ(Contents(folder.path / "old"), "old contents");
    }
}

}  // namespace
