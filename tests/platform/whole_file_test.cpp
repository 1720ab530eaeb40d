// Files written whole: the bytes arrive in order under the name, an older
// file of the name is replaced keeping its permissions, and a failure
// leaves nothing new behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/whole_file.h"
#include "tests/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a new directory that mkdtemp creates under /tmp with the six X's replaced by a
// unique suffix; the destructor removes it with everything inside, so a test starts empty and
// leaves nothing behind.
struct Folder {
    fs::path path;
    Folder() {
        char achTemplate[] = "/tmp/kaviro-whole-XXXXXX";
        // mkdtemp rewrites its argument in place, which is why the template is a writable char
        // array and not a string literal.
        path = mkdtemp(achTemplate);
    }
    ~Folder() { fs::remove_all(path); }
    // directory_iterator gives entries in no set order, so the names are sorted before the tests
    // compare them with a sorted list; any stray temporary file would show up as an extra name.
    std::vector<std::string> Names() const {
        std::vector<std::string> astr;
        for (const auto& entry : fs::directory_iterator(path)) astr.push_back(entry.path().filename().string());
        std::sort(astr.begin(), astr.end());
        return astr;
    }
};

// Reads the file's bytes unchanged, in binary mode, so the contents compare exactly with what was
// written.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WholeFiles, ArriveWholeAndReplaceKeepingPermissions) {
    Folder folder;
    const std::string strPath = (folder.path / "a.bin").string();
    // The null piece of length zero sits between two real ones and must add nothing: 4 + 0 + 5
    // bytes give "head-body".
    const FILEPIECE aPieces[] = {{"head", 4}, {nullptr, 0}, {"-body", 5}};
    ASSERT_EQ(WriteWholeFile(strPath.c_str(), aPieces, 3), NO_ERROR);
    EXPECT_EQ(Contents(strPath), "head-body");
    // The unusual mode 0640 is set before the rewrite so the next check can tell whether the
    // replacement took the old file's permissions or a default.
    ASSERT_EQ(chmod(strPath.c_str(), 0640), 0);
    const FILEPIECE aNew[] = {{"new", 3}};
    ASSERT_EQ(WriteWholeFile(strPath.c_str(), aNew, 1), NO_ERROR);
    EXPECT_EQ(Contents(strPath), "new");
    struct stat st{};
    ASSERT_EQ(stat(strPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only a.bin is left after both writes, so neither write left a temporary file beside it.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.bin"});
}

TEST(WholeFiles, FailuresLeaveNothingNewBehind) {
    Folder folder;
    fs::create_directory(folder.path / "sub");
    std::ofstream(folder.path / "old") << "old contents";
    // Two pieces of ten bytes make 20, more than the 15 bytes the last case allows, so that write
    // fails partway through.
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
        // The limit sits in an optional so it exists only for the case that asks for it, and the
        // assertion stops the case if the limit could not be set.
        std::optional<FileSizeLimit> limit;
        if (c.fLimitFileSize) {
            limit.emplace(15);
            ASSERT_TRUE(limit->fSet);
        }
        const APIRET rc = WriteWholeFile(c.strPath.c_str(), aPieces, 2);
        // Reset before any check, so the limit covers only the write and not the reading and
        // listing that follow.
        limit.reset();
        EXPECT_EQ(rc, c.rc);
        // Whichever way the write failed, the folder holds only the two entries made above, sub is
        // still empty and old keeps its contents, so nothing new was left and the file to be
        // replaced was untouched.
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"old", "sub"}));
        EXPECT_TRUE(fs::is_empty(folder.path / "sub"));
        EXPECT_EQ(Contents(folder.path / "old"), "old contents");
    }
}

}  // namespace
