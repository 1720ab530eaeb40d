// Copying a file without ever replacing one, and full path names: see
// dos.h. The copy follows the pattern of every file the program writes
// (profile.cpp): written whole under a temporary name beside its place,
// flushed, then put in place in one step; here the step is a hard link (or
// a rename that refuses to replace), since an existing name must never be
// taken over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/file_faults.h"

namespace {

APIRET FromErrno(int iErrno) {
    switch (iErrno) {
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// The folder of a path with its trailing '/'; "./" for a bare name.
std::string FolderOf(const std::string& strPath) {
    const size_t iSlash = strPath.rfind('/');
    return iSlash == std::string::npos ? std::string("./") : strPath.substr(0, iSlash + 1);
}

// A new, empty file of a name no one else uses, in the folder.
int CreateTemporary(const std::string& strFolder, const char* pszTarget, std::string* pstrTemp) {
    if (const int iErrno = InjectedWriteError(pszTarget, WriteFaultStep::AtCreate)) {
        errno = iErrno;
        return -1;
    }
    static std::atomic<unsigned> uSerial{0};
    for (int i = 0; i < 100; ++i) {
        *pstrTemp = strFolder + ".kaviro-copy-" + std::to_string(getpid()) + "-" + std::to_string(uSerial++) + ".tmp";
        const int fd = open(pstrTemp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Copies everything fdSource has left into fdTarget; an error code or 0.
APIRET CopyContents(int fdSource, int fdTarget, const char* pszTarget) {
    if (const int iErrno = InjectedWriteError(pszTarget, WriteFaultStep::AtWrite)) return FromErrno(iErrno);
    std::vector<char> ab(256 * 1024);
    for (;;) {
        const ssize_t cbRead = read(fdSource, ab.data(), ab.size());
        if (cbRead < 0 && errno == EINTR) continue;
        if (cbRead < 0) return FromErrno(errno);
        if (cbRead == 0) return NO_ERROR;
        for (ssize_t cbDone = 0; cbDone < cbRead;) {
            const ssize_t cb = write(fdTarget, ab.data() + cbDone, size_t(cbRead - cbDone));
            if (cb < 0 && errno == EINTR) continue;
            if (cb < 0) return FromErrno(errno);
            cbDone += cb;
        }
    }
}

// Gives the finished temporary file the target name, never replacing a
// file of that name: a hard link, or where the file system has none, a
// rename that refuses to replace. The temporary name is gone afterwards
// either way; 0 or an errno value.
int PutInPlaceWithoutReplacing(const std::string& strTemp, const char* pszTarget) {
    if (link(strTemp.c_str(), pszTarget) == 0) {
        unlink(strTemp.c_str());
        return 0;
    }
    int iErrno = errno;
    if (iErrno == EPERM || iErrno == EOPNOTSUPP || iErrno == EMLINK) {
        if (renameat2(AT_FDCWD, strTemp.c_str(), AT_FDCWD, pszTarget, RENAME_NOREPLACE) == 0) return 0;
        iErrno = errno;
    }
    unlink(strTemp.c_str());
    return iErrno;
}

// The checks that need no copying: the target's name and folder.
APIRET CheckTarget(const std::string& strTarget, const std::string& strFolder) {
    const std::string strName = strTarget.substr(strFolder.size());
    if (strTarget.size() >= PATH_MAX || strName.size() > NAME_MAX) return ERROR_FILENAME_EXCED_RANGE;
    struct stat st;
    if (lstat(strTarget.c_str(), &st) == 0) return ERROR_FILE_EXISTS;
    if (errno != ENOENT) return FromErrno(errno);
    if (stat(strFolder.c_str(), &st) != 0) return FromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    if (strName.empty()) return ERROR_FILE_EXISTS;  // the folder itself
    return NO_ERROR;
}

}  // namespace

APIRET DosCopy(const char* pszSource, const char* pszTarget, ULONG ulOptions) {
    if (pszSource == nullptr || pszTarget == nullptr || ulOptions != 0) return ERROR_INVALID_PARAMETER;
    const std::string strTarget = pszTarget;
    if (strTarget.empty()) return ERROR_PATH_NOT_FOUND;
    const std::string strFolder = FolderOf(strTarget);
    if (const APIRET rc = CheckTarget(strTarget, strFolder)) return rc;

    const int fdSource = open(pszSource, O_RDONLY | O_CLOEXEC);
    if (fdSource < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : FromErrno(errno);
    std::string strTemp;
    const int fdTarget = CreateTemporary(strFolder, pszTarget, &strTemp);
    if (fdTarget < 0) {
        const APIRET rc = FromErrno(errno);
        close(fdSource);
        return rc;
    }
    APIRET rc = CopyContents(fdSource, fdTarget, pszTarget);
    close(fdSource);
    if (rc == NO_ERROR && fsync(fdTarget) != 0) rc = FromErrno(errno);
    if (close(fdTarget) != 0 && rc == NO_ERROR) rc = FromErrno(errno);
    if (rc != NO_ERROR) {
        unlink(strTemp.c_str());
        return rc;
    }
    if (const int iErrno = PutInPlaceWithoutReplacing(strTemp, pszTarget)) return FromErrno(iErrno);
    // The new name itself reaches the disk with the folder.
    const int fdFolder = open(strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdFolder >= 0) {
        fsync(fdFolder);
        close(fdFolder);
    }
    return NO_ERROR;
}

APIRET DosQueryPathInfo(const char* pszPath, ULONG ulInfoLevel, void* pBuffer, ULONG cbBuffer) {
    if (pszPath == nullptr || pBuffer == nullptr || ulInfoLevel != FIL_QUERYFULLNAME) return ERROR_INVALID_PARAMETER;
    if (*pszPath == '\0') return ERROR_PATH_NOT_FOUND;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(pszPath, ec);
    if (ec) return ERROR_PATH_NOT_FOUND;
    const std::string strFull = path.lexically_normal().string();
    if (strFull.size() + 1 > cbBuffer) return ERROR_BUFFER_OVERFLOW;
    std::memcpy(pBuffer, strFull.c_str(), strFull.size() + 1);
    return NO_ERROR;
}
