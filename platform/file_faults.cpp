// The armed file faults (file_faults.h) and the opening of files for
// reading, which meets an armed read fault through a stream of our own.
#include "platform/file_faults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/dos.h"

namespace {

// Guards every variable below; each use from any thread takes it.
std::mutex mutexFaults;
std::optional<ReadFault> readFault;
std::optional<WriteFault> writeFault;
// Counts every read or write an armed fault has failed or cut; only DisarmFileFaults resets it.
int cStrikes = 0;
// Failing reads left of the armed read fault (with cFailures other than 0).
int cFailuresLeft = 0;

// One opening of a file with a read fault: the file itself and the place
// the stream has reached in it.
struct FaultyFile {
    // The descriptor the stream reads from; closed by CloseFaulty.
    int fd;
    // Tracks reads and seeks, so the fault strikes at the file offset cbGood, not after cbGood
    // bytes read.
    long long llPos;
    // A copy taken at opening, so arming anew does not change a stream already open.
    ReadFault fault;
};

ssize_t ReadFaulty(void* pv, char* pb, size_t cb) {
    auto* pFile = static_cast<FaultyFile*>(pv);
    const ReadFault& fault = pFile->fault;
    // At or past cbGood: with iErrno 0 the read returns 0, which the stream takes as end of file.
    if (pFile->llPos >= fault.cbGood) {
        std::lock_guard<std::mutex> lock(mutexFaults);
        if (fault.iErrno == 0) {
            ++cStrikes;
            return 0;
        }
        // With cFailures nonzero and its failures used up, neither branch returns and the file is
        // read as it is.
        if (fault.cFailures == 0 || cFailuresLeft > 0) {
            if (cFailuresLeft > 0) --cFailuresLeft;
            ++cStrikes;
            errno = fault.iErrno;
            return -1;
        }
    } else if (static_cast<long long>(cb) > fault.cbGood - pFile->llPos) {
        // A read across cbGood is cut short at it: with cbGood 100, llPos 90 and cb 4096, only 10
        // bytes are read, so the next read strikes.
        cb = size_t(fault.cbGood - pFile->llPos);
    }
    ssize_t cbRead;
    do cbRead = read(pFile->fd, pb, cb);
    while (cbRead < 0 && errno == EINTR);
    if (cbRead > 0) pFile->llPos += cbRead;
    return cbRead;
}

// Keeps llPos equal to the descriptor's offset, so the fault place still holds after a seek.
int SeekFaulty(void* pv, off64_t* pllOffset, int iWhence) {
    auto* pFile = static_cast<FaultyFile*>(pv);
    const off64_t llPos = lseek64(pFile->fd, *pllOffset, iWhence);
    if (llPos < 0) return -1;
    pFile->llPos = llPos;
    *pllOffset = llPos;
    return 0;
}

// Called by fclose; it frees the FaultyFile that OpenFileForReading allocated.
int CloseFaulty(void* pv) {
    auto* pFile = static_cast<FaultyFile*>(pv);
    const int iResult = close(pFile->fd);
    delete pFile;
    return iResult;
}

}  // namespace

void ArmReadFault(const ReadFault& fault) {
    std::lock_guard<std::mutex> lock(mutexFaults);
    readFault = fault;
    // Re-arming restores the full number of failures.
    cFailuresLeft = fault.cFailures;
}

void ArmWriteFault(const WriteFault& fault) {
    std::lock_guard<std::mutex> lock(mutexFaults);
    writeFault = fault;
}

void DisarmFileFaults() {
    std::lock_guard<std::mutex> lock(mutexFaults);
    readFault.reset();
    writeFault.reset();
    cStrikes = 0;
    cFailuresLeft = 0;
}

int FileFaultStrikes() {
    std::lock_guard<std::mutex> lock(mutexFaults);
    return cStrikes;
}

int InjectedWriteError(const char* pszPath, WriteFaultStep step) {
    std::lock_guard<std::mutex> lock(mutexFaults);
    // The path must match strPath exactly as a string, and the step must match too; each match
    // counts as a strike.
    if (!writeFault || pszPath == nullptr || writeFault->step != step || writeFault->strPath != pszPath) return 0;
    ++cStrikes;
    return writeFault->iErrno;
}

FILE* OpenFileForReading(const char* pszPath) {
    if (pszPath == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::optional<ReadFault> fault;
    {
        std::lock_guard<std::mutex> lock(mutexFaults);
        // Copied under the lock, then used without it.
        if (readFault && readFault->strPath == pszPath) fault = readFault;
    }
    // Without a fault armed for this path the stream is a plain one.
    if (!fault) return std::fopen(pszPath, "rb");

    const int fd = open(pszPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto* pFile = new FaultyFile{fd, 0, *fault};
    const cookie_io_functions_t functions{ReadFaulty, nullptr, SeekFaulty, CloseFaulty};
    // The stream owns pFile from here; on failure both the descriptor and pFile are released here
    // instead.
    FILE* pfile = fopencookie(pFile, "rb", functions);
    if (pfile == nullptr) {
        close(fd);
        delete pFile;
    }
    return pfile;
}
