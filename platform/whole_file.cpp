// Files written whole: see whole_file.h. A new file beside the old, written,
// synced, renamed over it, then the folder synced so the rename lasts. The
// profile's writes go the same way.
#include "platform/whole_file.h"

#include "platform/file_faults.h"
#include "platform/platform_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace {

// Writes all cb bytes, looping because write may store fewer than asked and retrying on EINTR; a
// zero-byte write counts as failure, and an injected fault fails before any byte with its errno
// set.
bool WriteAll(int fd, const void* pv, size_t cb, const char* pszPath) {
    if (const int iErrno = InjectedWriteError(pszPath, WriteFaultStep::AtWrite)) {
        errno = iErrno;
        return false;
    }
    const char* pb = static_cast<const char*>(pv);
    while (cb > 0) {
        const ssize_t cbDone = write(fd, pb, cb);
        if (cbDone < 0 && errno == EINTR) continue;
        if (cbDone <= 0) return false;
        pb += cbDone;
        cb -= size_t(cbDone);
    }
    return true;
}

}  // namespace

APIRET WriteWholeFileStat(const char* pszPath, const FILEPIECE* aPieces, size_t cPieces, struct stat* pstWritten) {
    if (pszPath == nullptr || *pszPath == '\0' || (cPieces > 0 && aPieces == nullptr)) return ERROR_OPEN_FAILED;
    const std::string strPath = pszPath;
    // A name that stands for something else than a file is not replaced.
    struct stat stOld;
    const bool fExists = stat(pszPath, &stOld) == 0;
    if (fExists && !S_ISREG(stOld.st_mode)) return ERROR_OPEN_FAILED;

    // Example: "a/b.txt" gives folder "a" and name "b.txt", "/x" gives "/" and "x", and "x" gives
    // "." and "x"; a path ending in "/" leaves an empty name and fails.
    const size_t iSlash = strPath.rfind('/');
    const std::string strDir =
        iSlash == std::string::npos ? std::string(".") : iSlash == 0 ? std::string("/") : strPath.substr(0, iSlash);
    const std::string strName = iSlash == std::string::npos ? strPath : strPath.substr(iSlash + 1);
    if (strName.empty()) return ERROR_OPEN_FAILED;

    static std::atomic<unsigned> uSerial{0};
    std::string strTemp;
    int fd = -1;
    // O_EXCL never reuses an existing file: a name taken (EEXIST) moves on to the next serial, up
    // to 100 tries, while any other error stops at once.
    for (int iTry = 0; iTry < 100 && fd < 0; ++iTry) {
        strTemp = strDir + "/." + strName + "." + std::to_string(getpid()) + "." + std::to_string(uSerial++) + ".tmp";
        if (InjectedWriteError(pszPath, WriteFaultStep::AtCreate) != 0) return ERROR_OPEN_FAILED;
        fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return ERROR_OPEN_FAILED;
    }
    if (fd < 0) return ERROR_OPEN_FAILED;
    // The replacement takes the old file's permission bits.
    if (fExists) fchmod(fd, stOld.st_mode & 07777);

    bool fOk = true;
    for (size_t i = 0; i < cPieces && fOk; ++i)
        fOk = aPieces[i].cb == 0 || (aPieces[i].pb != nullptr && WriteAll(fd, aPieces[i].pb, aPieces[i].cb, pszPath));
    // The data is flushed before the rename, so the name never points at unflushed bytes;
    // pstWritten receives the stat of the temporary file.
    fOk = fOk && fsync(fd) == 0 && (pstWritten == nullptr || fstat(fd, pstWritten) == 0);
    // Close runs even after a failure, so the descriptor is never left open.
    fOk = close(fd) == 0 && fOk;
    if (fOk) fOk = rename(strTemp.c_str(), pszPath) == 0;
    if (!fOk) {
        unlink(strTemp.c_str());
        return ERROR_WRITE_FAULT;
    }
    // After the rename has succeeded, the folder sync is best effort: the answer is NO_ERROR
    // whether or not it works.
    const int fdDir = open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir >= 0) {
        fsync(fdDir);
        close(fdDir);
    }
    return NO_ERROR;
}

APIRET WriteWholeFile(const char* pszPath, const FILEPIECE* aPieces, size_t cPieces) {
    return WriteWholeFileStat(pszPath, aPieces, cPieces, nullptr);
}
