// The program's own files, beside it or in its install prefix: see
// install_layout.h. The build writes the two relative paths from the
// install's bin folder to its module and data folders.
#include "platform/install_layout.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#ifndef KAVIRO_BIN_TO_MODULE_DIR
#define KAVIRO_BIN_TO_MODULE_DIR "../lib/kaviro"
#endif
#ifndef KAVIRO_BIN_TO_DATA_DIR
#define KAVIRO_BIN_TO_DATA_DIR "../share/kaviro"
#endif

namespace {

// strRelative joined to strProgramDir and cleaned of "." and ".." by name;
// an absolute strRelative (an install configured with absolute folders)
// stands for itself.
std::string Below(const std::string& strProgramDir, const char* pszRelative) {
    if (strProgramDir.empty() || strProgramDir[0] != '/') return std::string();
    const std::filesystem::path path(pszRelative);
    std::string str = (path.is_absolute() ? path : std::filesystem::path(strProgramDir) / path)
                          .lexically_normal()
                          .string();
    while (str.size() > 1 && str.back() == '/') str.pop_back();
    return str;
}

}  // namespace

std::string RunningProgramDirectory() {
    char achExe[4096];
    const ssize_t cch = readlink("/proc/self/exe", achExe, sizeof achExe - 1);
    if (cch <= 0 || achExe[0] != '/') return std::string();
    const std::string strExe(achExe, size_t(cch));
    const size_t iSlash = strExe.rfind('/');
    return iSlash == 0 ? std::string("/") : strExe.substr(0, iSlash);
}

std::string InstalledModuleDirectory(const std::string& strProgramDir) {
    return Below(strProgramDir, KAVIRO_BIN_TO_MODULE_DIR);
}

std::string InstalledDataDirectory(const std::string& strProgramDir) {
    return Below(strProgramDir, KAVIRO_BIN_TO_DATA_DIR);
}

bool RunsFromInstallPrefix(const std::string& strProgramDir) {
    const std::string strData = InstalledDataDirectory(strProgramDir);
    struct stat st;
    return !strData.empty() && stat(strData.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
