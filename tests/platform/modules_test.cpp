// Run-time modules: loaded by absolute path from the module directory only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos.h"

namespace fs = std::filesystem;

namespace {

// Points the loader at the test module's directory for one test.
struct ModuleDirectory {
    explicit ModuleDirectory(const char* pszDirectory) { SetModuleDirectory(pszDirectory); }
    ~ModuleDirectory() { SetModuleDirectory(nullptr); }
};

TEST(ModuleLoading, NamesThatAreNotPlainAreRefused) {
    ModuleDirectory dir(KAVIRO_TEST_MODULE_DIR);
    for (const char* psz : {"", "../TESTMOD", "/tmp/TESTMOD", "TESTMOD.so", "test-modules/TESTMOD", "TEST MOD", "."}) {
        HMODULE hmod = reinterpret_cast<HMODULE>(1);
        EXPECT_EQ(DosLoadModule(psz, &hmod), ERROR_INVALID_NAME) << "'" << psz << "'";
        EXPECT_EQ(hmod, nullptr);
    }
}

TEST(ModuleLoading, FindsEntryPointsAndReportsMissingOnes) {
    ModuleDirectory dir(KAVIRO_TEST_MODULE_DIR);
    HMODULE hmod = nullptr;
    ASSERT_EQ(DosLoadModule("TESTMOD", &hmod), NO_ERROR);
    PFN pfn = nullptr;
    ASSERT_EQ(DosQueryProcAddr(hmod, "TestModuleAnswer", &pfn), NO_ERROR);
    EXPECT_EQ(reinterpret_cast<int (*)()>(pfn)(), 42);
    EXPECT_EQ(DosQueryProcAddr(hmod, "DiveQueryCaps", &pfn), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(pfn, nullptr);
    EXPECT_EQ(DosQueryProcAddr(nullptr, "TestModuleAnswer", &pfn), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosFreeModule(hmod), NO_ERROR);
}

TEST(ModuleLoading, ModuleIsHandedATrueColourScreenWhenLoaded) {
    ModuleDirectory dir(KAVIRO_TEST_MODULE_DIR);
    HMODULE hmod = nullptr;
    ASSERT_EQ(DosLoadModule("TESTMOD", &hmod), NO_ERROR);
    PFN pfnCount = nullptr, pfnDepth = nullptr;
    ASSERT_EQ(DosQueryProcAddr(hmod, "TestModuleAttachCount", &pfnCount), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(hmod, "TestModuleScreenDepth", &pfnDepth), NO_ERROR);
    EXPECT_GE(reinterpret_cast<int (*)()>(pfnCount)(), 1);
    EXPECT_EQ(reinterpret_cast<uint32_t (*)()>(pfnDepth)(), 24u);
    DosFreeModule(hmod);
}

TEST(ModuleLoading, MissingFileIsReportedAndTheCurrentDirectoryIsNeverSearched) {
    // A copy of the module in the current directory does not count: the
    // loader looks in the module directory alone.
    const fs::path pathCwd = fs::temp_directory_path() / ("kaviro-cwd-" + std::to_string(getpid()));
    fs::create_directories(pathCwd);
    fs::copy_file(fs::path(KAVIRO_TEST_MODULE_DIR) / "TESTMOD.so", pathCwd / "CWDONLY.so",
                  fs::copy_options::overwrite_existing);
    const fs::path pathBefore = fs::current_path();
    fs::current_path(pathCwd);
    {
        ModuleDirectory dir(KAVIRO_TEST_MODULE_DIR);
        HMODULE hmod = nullptr;
        EXPECT_EQ(DosLoadModule("CWDONLY", &hmod), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(hmod, nullptr);
    }
    {
        // A relative module directory would be a search of the current one.
        ModuleDirectory dir(".");
        HMODULE hmod = nullptr;
        EXPECT_EQ(DosLoadModule("CWDONLY", &hmod), ERROR_INVALID_NAME);
    }
    fs::current_path(pathBefore);
    fs::remove_all(pathCwd);
}

TEST(ModuleLoading, ByDefaultTheProgramsOwnDirectoryIsUsed) {
    // The test program's directory holds no TESTMOD.so.
    HMODULE hmod = nullptr;
    EXPECT_EQ(DosLoadModule("TESTMOD", &hmod), ERROR_FILE_NOT_FOUND);
}

}  // namespace
