// Private profiles in our own text format (see profile.h), their atomic
// rewriting, where the player's profile lives, and the window-position store.
#include "platform/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/install_layout.h"
#include "platform/platform_internal.h"
#include "platform/whole_file.h"

namespace {

// Values are at most 65535 bytes, so quoted text holds at most 65534 bytes plus its zero. Names
// are at most 255 bytes. A line over 1 MiB is skipped whole, and a read stops at 16 MiB.
constexpr size_t kMaxValueBytes = 65535;
constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxLineBytes = 1 << 20;
constexpr size_t kMaxFileBytes = 16 << 20;

using ProfileKeys = std::map<std::string, std::vector<uint8_t>>;
using ProfileApps = std::map<std::string, ProfileKeys>;

// What tells one version of the file from another: a rewrite makes a new
// inode, an edit in place changes the size or the times.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    // The identity comes from the nanosecond st_mtim and st_ctim fields, so two edits within the
    // same second still differ.
    static FileIdentity Of(const struct stat& st) {
        return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    // All five parts must match; any difference makes Refresh read the file again.
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

}  // namespace

// One open profile: its resolved path, the parsed contents, and the identity of the file version
// those contents reflect. The mutex guards every other member.
struct ProfileFile {
    std::mutex mutex;
    std::string strPath;
    ProfileApps apps;
    FileIdentity identity;
    // Refresh compares identities only when this is true; PrfOpenProfile already sets it, and each
    // successful read or write keeps it set.
    bool fHaveIdentity = false;
    bool fReadOnly = false;  // the file could not be opened for writing
};

namespace {

// The open handles, so a closed or made-up handle is refused, not used.
std::mutex mutexHandles;
// Membership in this set is the only test of whether a handle is valid; PrfOpenProfile adds to it
// and PrfCloseProfile removes from it.
std::set<ProfileFile*> setHandles;

// Looks a handle up and locks it; null (last error set) when it is not open.
// The handle is only deleted under mutexHandles, after it has left the set,
// so taking its own lock before letting go of the set's is safe.
std::unique_lock<std::mutex> LockHandle(HINI hini) {
    std::lock_guard<std::mutex> lockSet(mutexHandles);
    // Callers test the returned lock with operator bool; an empty lock means failure, and the last
    // error has already been set here.
    if (hini == nullptr || setHandles.count(hini) == 0) {
        SetLastPlatformError(PMERR_INVALID_PROFILE_HANDLE);
        return std::unique_lock<std::mutex>();
    }
    return std::unique_lock<std::mutex>(hini->mutex);
}

// ---- Names ------------------------------------------------------------------------

bool IsValidName(const char* psz, size_t cch) {
    // A valid name has 1..255 bytes, starts with neither a comment marker nor a blank, and ends
    // without a blank. It may not contain control bytes, '=', '[' or ']'. These rules let a
    // written name read back unchanged, and bytes of 0x80 and above are allowed.
    if (psz == nullptr || cch == 0 || cch > kMaxNameBytes) return false;
    if (psz[0] == '#' || psz[0] == ';' || psz[0] == ' ' || psz[cch - 1] == ' ') return false;
    for (size_t i = 0; i < cch; ++i) {
        const uint8_t b = uint8_t(psz[i]);
        if (b < 0x20 || b == 0x7F || b == '=' || b == '[' || b == ']') return false;
    }
    return true;
}
// A null pointer is invalid; otherwise the length is taken with strlen.
bool IsValidName(const char* psz) { return psz != nullptr && IsValidName(psz, std::strlen(psz)); }

// ---- Reading ------------------------------------------------------------------------

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// "01 00 00 00": pairs of hex digits between blanks.
bool ParseHexValue(const char* p, const char* pEnd, std::vector<uint8_t>* pab) {
    while (true) {
        while (p < pEnd && IsBlank(*p)) ++p;
        if (p == pEnd) return true;
        // A lone digit at the end of the line fails the whole value. An empty value yields zero
        // bytes and succeeds.
        if (pEnd - p < 2) return false;
        const int iHigh = HexDigit(p[0]);
        const int iLow = HexDigit(p[1]);
        if (iHigh < 0 || iLow < 0) return false;
        // Each pair must stand apart: "01 00" gives {1,0}, while "0100" is refused.
        if (p + 2 < pEnd && !IsBlank(p[2])) return false;
        // The limit is checked before each byte is added, so a value never grows past
        // kMaxValueBytes.
        if (pab->size() == kMaxValueBytes) return false;
        pab->push_back(uint8_t(iHigh << 4 | iLow));
        p += 2;
    }
}

// "text": the bytes of the text and a zero; nothing but blanks may follow.
bool ParseQuotedValue(const char* p, const char* pEnd, std::vector<uint8_t>* pab) {
    // The caller guarantees that p points at the opening quote.
    ++p;  // the opening quote
    while (true) {
        if (p == pEnd) return false;
        uint8_t b = uint8_t(*p++);
        if (b == '"') break;
        if (b == '\\') {
            if (p == pEnd || (*p != '\\' && *p != '"')) return false;
            b = uint8_t(*p++);
        } else if (b < 0x20 || b == 0x7F) {
            return false;
        }
        // One byte is kept free for the zero added at the end, so the total never exceeds
        // kMaxValueBytes.
        if (pab->size() == kMaxValueBytes - 1) return false;
        pab->push_back(b);
    }
    while (p < pEnd && IsBlank(*p)) ++p;
    if (p != pEnd) return false;
    // For example, "ab" is stored as {'a','b',0}.
    pab->push_back(0);
    return true;
}

void TrimBlanks(const char** pp, const char** ppEnd) {
    while (*pp < *ppEnd && IsBlank(**pp)) ++*pp;
    while (*ppEnd > *pp && IsBlank((*ppEnd)[-1])) --*ppEnd;
}

// One line without its line end. pstrApp is the current application, empty
// when there is none (before the first valid section line).
void ParseLine(const char* p, const char* pEnd, std::string* pstrApp, ProfileApps* papps) {
    // Strips a trailing CR so files with CRLF line ends parse the same as LF files.
    if (pEnd > p && pEnd[-1] == '\r') --pEnd;
    TrimBlanks(&p, &pEnd);
    if (p == pEnd || *p == '#' || *p == ';') return;
    if (*p == '[') {
        // Every section line ends the previous application, even a malformed one, so keys under a
        // bad header are dropped rather than added to the earlier section.
        pstrApp->clear();
        if (pEnd[-1] != ']') return;
        const char* pName = p + 1;
        const char* pNameEnd = pEnd - 1;
        TrimBlanks(&pName, &pNameEnd);
        if (IsValidName(pName, size_t(pNameEnd - pName))) pstrApp->assign(pName, pNameEnd);
        return;
    }
    if (pstrApp->empty()) return;
    // The first '=' splits the line, so a value may contain '=' and a key may not.
    const char* pEq = static_cast<const char*>(std::memchr(p, '=', size_t(pEnd - p)));
    if (pEq == nullptr) return;
    const char* pKeyEnd = pEq;
    TrimBlanks(&p, &pKeyEnd);
    if (!IsValidName(p, size_t(pKeyEnd - p))) return;
    const char* pValue = pEq + 1;
    TrimBlanks(&pValue, &pEnd);
    std::vector<uint8_t> ab;
    // A value that starts with a quote is parsed as text, anything else as hex. A bad value skips
    // only its own line, and a later duplicate key overwrites an earlier one.
    const bool fOk = (pValue < pEnd && *pValue == '"') ? ParseQuotedValue(pValue, pEnd, &ab)
                                                       : ParseHexValue(pValue, pEnd, &ab);
    // The application entry is created only here, so a section with no valid keys does not appear
    // in the result.
    if (fOk) (*papps)[*pstrApp][std::string(p, pKeyEnd)] = std::move(ab);
}

ProfileApps ParseProfileText(const std::string& strText) {
    ProfileApps apps;
    std::string strApp;
    size_t i = 0;
    while (i < strText.size()) {
        size_t iEnd = strText.find('\n', i);
        if (iEnd == std::string::npos) iEnd = strText.size();
        // An over-long line is skipped rather than cut short. A last line without a newline is
        // still parsed.
        if (iEnd - i <= kMaxLineBytes) ParseLine(strText.data() + i, strText.data() + iEnd, &strApp, &apps);
        i = iEnd + 1;
    }
    return apps;
}

// Reads at most kMaxFileBytes of an open file; when there is more, the line
// cut by the limit is left out.
bool ReadAll(int fd, std::string* pstr) {
    pstr->clear();
    char ach[65536];
    while (pstr->size() < kMaxFileBytes) {
        // Each read asks for no more than what remains under the limit, so the text never exceeds
        // kMaxFileBytes.
        const ssize_t cb = read(fd, ach, std::min(sizeof ach, kMaxFileBytes - pstr->size()));
        if (cb < 0 && errno == EINTR) continue;
        if (cb < 0) return false;
        if (cb == 0) return true;
        pstr->append(ach, size_t(cb));
    }
    // This is reached only when the limit was hit. It drops the partial last line; if the text has
    // no newline at all, nothing is kept.
    const size_t iLastLineEnd = pstr->rfind('\n');
    pstr->resize(iLastLineEnd == std::string::npos ? 0 : iLastLineEnd + 1);
    return true;
}

// Reads the file again when it is not the version last seen. A file that
// has gone or cannot be read leaves the profile as it is.
void Refresh(ProfileFile* pini) {
    struct stat st;
    // The file is checked by path, so a rewrite that put a new file in place (a new inode) is
    // noticed.
    if (stat(pini->strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (pini->fHaveIdentity && pini->identity == FileIdentity::Of(st)) return;
    const int fd = open(pini->strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string strText;
    // The identity is taken from the opened descriptor, so it matches the bytes actually read even
    // if the path was replaced after the stat above.
    const bool fRead = fstat(fd, &st) == 0 && ReadAll(fd, &strText);
    close(fd);
    // A failed read keeps the old contents and identity, so the next call tries again.
    if (!fRead) return;
    pini->apps = ParseProfileText(strText);
    pini->identity = FileIdentity::Of(st);
    pini->fHaveIdentity = true;
}

// ---- Writing ------------------------------------------------------------------------

bool IsQuotable(const std::vector<uint8_t>& ab) {
    // A value can be written as text only if it is non-empty, ends in a zero, and holds no control
    // byte or embedded zero before that. {'h','i',0} becomes "hi" and {0} becomes "", while
    // anything else is written as hex.
    if (ab.empty() || ab.back() != 0) return false;
    for (size_t i = 0; i + 1 < ab.size(); ++i)
        if (ab[i] < 0x20 || ab[i] == 0x7F) return false;
    return true;
}

std::string FormatProfileText(const ProfileApps& apps) {
    static const char achHex[] = "0123456789ABCDEF";
    // The header lines start with '#', so ParseLine skips them on reading.
    std::string str =
        "# Settings, rewritten whole on every change. [Application], then one key a line:\n"
        "# Key = the stored bytes in hex, or \"text\" for a text with its terminating zero.\n";
    for (const auto& [strApp, keys] : apps) {
        str += '\n';
        str += '[';
        str += strApp;
        str += "]\n";
        for (const auto& [strKey, ab] : keys) {
            str += strKey;
            // An empty value is written as "Key =", which reads back as an empty hex value.
            str += " =";
            if (IsQuotable(ab)) {
                str += " \"";
                for (size_t i = 0; i + 1 < ab.size(); ++i) {
                    if (ab[i] == '\\' || ab[i] == '"') str += '\\';
                    str += char(ab[i]);
                }
                str += '"';
            } else {
                for (uint8_t b : ab) {
                    str += ' ';
                    str += achHex[b >> 4];
                    str += achHex[b & 15];
                }
            }
            str += '\n';
        }
    }
    return str;
}

// For example, "a.ini" gives ".", "/a.ini" gives "/", and "/x/y/a.ini" gives "/x/y".
std::string DirectoryOf(const std::string& strPath) {
    const size_t iSlash = strPath.rfind('/');
    if (iSlash == std::string::npos) return ".";
    if (iSlash == 0) return "/";
    return strPath.substr(0, iSlash);
}

// Puts the text in place of the file, whole or not at all; on failure the
// old one is untouched.
bool ReplaceFile(const std::string& strPath, const std::string& strText, FileIdentity* pidentity) {
    const FILEPIECE piece{strText.data(), strText.size()};
    struct stat st;
    // The stat of the written file becomes the new identity, so the next Refresh does not read
    // back this process's own write.
    if (WriteWholeFileStat(strPath.c_str(), &piece, 1, &st) != NO_ERROR) return false;
    *pidentity = FileIdentity::Of(st);
    return true;
}

// Serialises the writers of one directory, across processes, for as long
// as it lives. Where the lock cannot be had, writing goes on without it.
class DirectoryLock {
  public:
    // Opens the directory and blocks until an exclusive flock is held, retrying on EINTR. Any
    // other failure leaves the object without a lock, and closing the descriptor in the destructor
    // releases the lock.
    explicit DirectoryLock(const std::string& strDir)
        : fd(open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd >= 0)
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~DirectoryLock() {
        if (fd >= 0) close(fd);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    // The value is negative when the directory could not be opened; the lock is never held in that
    // case.
    int fd;
};

// The value or list that a query with these names answers; false when absent.
bool Lookup(const ProfileApps& apps, const char* pszApp, const char* pszKey, std::vector<uint8_t>* pab) {
    // A null application yields every application name, each with its zero, then one final zero:
    // "A" and "Bc" give 'A',0,'B','c',0,0, and no names give a single 0. A null key lists that
    // application's keys the same way, and an absent application returns false.
    pab->clear();
    if (pszApp == nullptr) {
        for (const auto& entry : apps)
            pab->insert(pab->end(), entry.first.c_str(), entry.first.c_str() + entry.first.size() + 1);
        pab->push_back(0);
        return true;
    }
    const auto itApp = apps.find(pszApp);
    if (itApp == apps.end()) return false;
    if (pszKey == nullptr) {
        for (const auto& entry : itApp->second)
            pab->insert(pab->end(), entry.first.c_str(), entry.first.c_str() + entry.first.size() + 1);
        pab->push_back(0);
        return true;
    }
    const auto itKey = itApp->second.find(pszKey);
    if (itKey == itApp->second.end()) return false;
    *pab = itKey->second;
    return true;
}

}  // namespace

// ---- The calls ------------------------------------------------------------------------

HINI PrfOpenProfile(HAB, const char* pszFileName) {
    if (pszFileName == nullptr || *pszFileName == '\0') return FailWith(PMERR_INVALID_PARAMETER, HINI(nullptr));
    // A missing file is created, with mode 0666 reduced by the umask.
    int fd = open(pszFileName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Only permission-type failures fall back to read-only; any other open error fails the call.
    const bool fReadOnly = fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM);
    if (fReadOnly) fd = open(pszFileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return FailWith(PMERR_PROFILE_NOT_OPENED, HINI(nullptr));
    struct stat st;
    std::string strText;
    // Directories and other non-regular files are refused.
    const bool fOk = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, &strText);
    close(fd);
    if (!fOk) return FailWith(PMERR_PROFILE_NOT_OPENED, HINI(nullptr));

    auto pini = new ProfileFile;
    // Writes replace the file a link points to, not the link.
    char* pszReal = realpath(pszFileName, nullptr);
    // If realpath fails, the path is kept exactly as given, even when relative.
    pini->strPath = pszReal ? pszReal : pszFileName;
    std::free(pszReal);
    pini->apps = ParseProfileText(strText);
    pini->identity = FileIdentity::Of(st);
    pini->fHaveIdentity = true;
    pini->fReadOnly = fReadOnly;
    // The handle is published only after it is fully built, so LockHandle never finds a half-made
    // profile.
    std::lock_guard<std::mutex> lock(mutexHandles);
    setHandles.insert(pini);
    return pini;
}

BOOL PrfCloseProfile(HINI hini) {
    std::lock_guard<std::mutex> lockSet(mutexHandles);
    // Removing the handle first, under mutexHandles, stops any later LockHandle from finding it,
    // and a second close of the same handle fails here.
    if (hini == nullptr || setHandles.erase(hini) == 0) return FailWith(PMERR_INVALID_PROFILE_HANDLE, FALSE);
    {
        // Wait for a call still running on another thread.
        std::lock_guard<std::mutex> lock(hini->mutex);
    }
    delete hini;
    return TRUE;
}

BOOL PrfQueryProfileSize(HINI hini, const char* pszApp, const char* pszKey, ULONG* pcbData) {
    if (pcbData == nullptr) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    *pcbData = 0;
    std::unique_lock<std::mutex> lock = LockHandle(hini);
    if (!lock) return FALSE;
    Refresh(hini);
    std::vector<uint8_t> ab;
    if (!Lookup(hini->apps, pszApp, pszKey, &ab)) return FailWith(PMERR_PROFILE_NOT_FOUND, FALSE);
    *pcbData = ULONG(ab.size());
    return TRUE;
}

BOOL PrfQueryProfileData(HINI hini, const char* pszApp, const char* pszKey, void* pBuffer, ULONG* pcbBuffer) {
    // A null buffer is allowed only with a size of 0; the call then only tests whether the value
    // exists.
    if (pcbBuffer == nullptr || (pBuffer == nullptr && *pcbBuffer != 0))
        return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    const ULONG cbMax = *pcbBuffer;
    *pcbBuffer = 0;
    std::unique_lock<std::mutex> lock = LockHandle(hini);
    if (!lock) return FALSE;
    Refresh(hini);
    std::vector<uint8_t> ab;
    if (!Lookup(hini->apps, pszApp, pszKey, &ab)) return FailWith(PMERR_PROFILE_NOT_FOUND, FALSE);
    // A short buffer truncates the copy without any error; the call returns TRUE with the
    // truncated count.
    const size_t cb = std::min<size_t>(cbMax, ab.size());
    if (cb) std::memcpy(pBuffer, ab.data(), cb);
    *pcbBuffer = ULONG(cb);
    return TRUE;
}

// This call works in three modes. A null key deletes the whole application. A null pData deletes
// the key, and cbData is then ignored. Otherwise the key is set, and pData with cbData 0 stores an
// empty value.
BOOL PrfWriteProfileData(HINI hini, const char* pszApp, const char* pszKey, const void* pData, ULONG cbData) {
    if (!IsValidName(pszApp) || (pszKey && !IsValidName(pszKey)) || (pData && cbData > kMaxValueBytes))
        return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    std::unique_lock<std::mutex> lock = LockHandle(hini);
    if (!lock) return FALSE;
    if (hini->fReadOnly) return FailWith(PMERR_PROFILE_NOT_WRITTEN, FALSE);
    // The directory is locked before Refresh, so this write starts from any newer file another
    // process wrote. Taking the lock after Refresh could overwrite that newer change.
    DirectoryLock lockDir(DirectoryOf(hini->strPath));
    Refresh(hini);

    // The edit is made on a copy, and hini->apps is replaced only after the file is written, so a
    // failed write leaves memory matching the disk.
    ProfileApps apps = hini->apps;
    if (pszKey == nullptr) {
        // Removing something that is absent succeeds without rewriting the file; the same holds
        // below for a missing key and for an unchanged value.
        if (apps.erase(pszApp) == 0) return TRUE;
    } else if (pData == nullptr) {
        const auto itApp = apps.find(pszApp);
        if (itApp == apps.end() || itApp->second.erase(pszKey) == 0) return TRUE;
        // An application left with no keys is removed, since an empty section would not read back
        // anyway.
        if (itApp->second.empty()) apps.erase(itApp);
    } else {
        const auto* pb = static_cast<const uint8_t*>(pData);
        std::vector<uint8_t> ab(pb, pb + cbData);
        ProfileKeys& keys = apps[pszApp];
        const auto itKey = keys.find(pszKey);
        if (itKey != keys.end() && itKey->second == ab) return TRUE;
        keys[pszKey] = std::move(ab);
    }
    FileIdentity identity;
    if (!ReplaceFile(hini->strPath, FormatProfileText(apps), &identity))
        return FailWith(PMERR_PROFILE_NOT_WRITTEN, FALSE);
    hini->apps = std::move(apps);
    hini->identity = identity;
    hini->fHaveIdentity = true;
    return TRUE;
}

ULONG PrfQueryProfileString(HINI hini, const char* pszApp, const char* pszKey, const char* pszDefault,
                            char* pBuffer, ULONG cchBufferMax) {
    if (pBuffer == nullptr || cchBufferMax == 0) return FailWith(PMERR_INVALID_PARAMETER, ULONG(0));
    pBuffer[0] = '\0';
    std::vector<uint8_t> ab;
    {
        std::unique_lock<std::mutex> lock = LockHandle(hini);
        if (!lock) return 0;
        Refresh(hini);
        // A null application or key skips the lookup and uses the default, so this call never
        // returns a list.
        if (pszApp == nullptr || pszKey == nullptr || !Lookup(hini->apps, pszApp, pszKey, &ab)) {
            if (pszDefault == nullptr) return FailWith(PMERR_PROFILE_NOT_FOUND, ULONG(0));
            ab.assign(pszDefault, pszDefault + std::strlen(pszDefault));
        }
    }
    size_t cch = 0;
    while (cch < ab.size() && ab[cch] != 0) ++cch;
    // With a stored value of "ab" and cchBufferMax 2, only "a" is copied and the call returns 2.
    cch = std::min<size_t>(cch, cchBufferMax - 1);
    if (cch) std::memcpy(pBuffer, ab.data(), cch);
    pBuffer[cch] = '\0';
    // The count includes the terminator, so an empty result returns 1 and only failures return 0.
    return ULONG(cch + 1);
}

BOOL PrfWriteProfileString(HINI hini, const char* pszApp, const char* pszKey, const char* pszData) {
    // A key is required, so this call cannot delete a whole application. A null pszData deletes
    // the key; otherwise the text is stored with its zero and written in quoted form when it is
    // printable.
    if (pszKey == nullptr) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    return PrfWriteProfileData(hini, pszApp, pszKey, pszData, pszData ? ULONG(std::strlen(pszData) + 1) : 0);
}

// ---- Where the profile lives ------------------------------------------------------------

namespace {

bool IsWritableDirectory(const std::string& strDir) {
    struct stat st;
    return stat(strDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(strDir.c_str(), W_OK | X_OK) == 0;
}

std::string ProgramDirectory(const char* pszArgv0) {
    // An argv0 that contains a slash is used as given, even when relative; otherwise the
    // /proc/self/exe link is read.
    if (pszArgv0 && std::strchr(pszArgv0, '/')) return DirectoryOf(pszArgv0);
    char achExe[4096];
    // readlink writes no terminator, so the returned length is used to build the string.
    const ssize_t cch = readlink("/proc/self/exe", achExe, sizeof achExe - 1);
    if (cch <= 0) return std::string();
    return DirectoryOf(std::string(achExe, size_t(cch)));
}

std::string HomeDirectory() {
    // An unset or empty HOME falls back to the passwd entry for the current user.
    const char* pszHome = std::getenv("HOME");
    if (pszHome && *pszHome) return pszHome;
    const passwd* ppw = getpwuid(getuid());
    return ppw && ppw->pw_dir ? ppw->pw_dir : std::string();
}

// mkdir -p, the new directories private to the user.
void MakeDirectories(const std::string& strDir) {
    // mkdir is tried at each '/' and at the end, so "/h/u/c" tries "/h", "/h/u" and "/h/u/c". Its
    // errors, including an existing directory, are ignored.
    for (size_t i = 1; i <= strDir.size(); ++i)
        if (i == strDir.size() || strDir[i] == '/') mkdir(strDir.substr(0, i).c_str(), 0700);
}

}  // namespace

// Candidates are tried in order: KAVIRO_INI; then beside the program, when that directory is
// writable, the file is absent or readable and writable, and the directory is not the install
// prefix; then the kaviro folder under XDG_CONFIG_HOME or ~/.config; and last, beside the program
// or the bare name.
std::string ProfilePath(const char* pszArgv0) {
    static const char szName[] = "KAVIRO.INI";
    const char* pszOverride = std::getenv("KAVIRO_INI");
    if (pszOverride && *pszOverride) return pszOverride;

    const std::string strProgramDir = ProgramDirectory(pszArgv0);
    if (!strProgramDir.empty()) {
        const std::string strPath = strProgramDir + "/" + szName;
        const bool fFileUsable = access(strPath.c_str(), F_OK) != 0 || access(strPath.c_str(), R_OK | W_OK) == 0;
        // An installed program keeps nothing beside itself, even where it
        // could (run by root): the package owns that folder.
        if (IsWritableDirectory(strProgramDir) && fFileUsable && !RunsFromInstallPrefix(strProgramDir))
            return strPath;
    }

    std::string strConfig;
    const char* pszXdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of the home directory.
    if (pszXdg && pszXdg[0] == '/') {
        strConfig = pszXdg;
    } else {
        const std::string strHome = HomeDirectory();
        if (!strHome.empty()) strConfig = strHome + "/.config";
    }
    if (strConfig.empty()) return strProgramDir.empty() ? std::string(szName) : strProgramDir + "/" + szName;
    const std::string strDir = strConfig + "/kaviro";
    // The directory is created here as a side effect. If that fails, the failure shows up only
    // when the profile is opened.
    MakeDirectories(strDir);
    return strDir + "/" + szName;
}

// ---- The window-position store ------------------------------------------------------------

namespace {
std::mutex mutexStore;
std::string strStorePath;  // empty: beside ProfilePath(nullptr)

// Every stored coordinate and size must lie within plus or minus this bound.
constexpr LONG kMaxCoordinate = 1000000;

std::string StorePath() {
    std::lock_guard<std::mutex> lock(mutexStore);
    // The default is recomputed on every call and follows KAVIRO_INI. With no argv0 given,
    // ProfilePath falls back to /proc/self/exe.
    return strStorePath.empty() ? WindowPositionStoreBeside(ProfilePath(nullptr)) : strStorePath;
}

// "name=<decimal>" at *pp, within [lMin, lMax]; advances past it.
bool ParseField(const char** pp, const char* pszName, LONG lMin, LONG lMax, LONG* pl) {
    const char* p = *pp;
    while (*p == ' ') ++p;
    const size_t cchName = std::strlen(pszName);
    if (std::strncmp(p, pszName, cchName) != 0 || p[cchName] != '=') return false;
    p += cchName + 1;
    if (!((*p >= '0' && *p <= '9') || *p == '-')) return false;
    errno = 0;
    char* pEnd = nullptr;
    const long l = std::strtol(p, &pEnd, 10);
    // errno catches overflow of long, and the range check runs before the value is narrowed to
    // LONG.
    if (errno != 0 || pEnd == p || l < lMin || l > lMax || (*pEnd != ' ' && *pEnd != '\0')) return false;
    *pl = LONG(l);
    *pp = pEnd;
    return true;
}
}  // namespace

std::string WindowPositionStoreBeside(const std::string& strProfilePath) {
    // For example, ".../kaviro/KAVIRO.INI" gives ".../kaviro/WINPOS.INI".
    return DirectoryOf(strProfilePath) + "/WINPOS.INI";
}

void SetWindowPositionStore(const char* pszPath) {
    std::lock_guard<std::mutex> lock(mutexStore);
    // A null or empty path restores the default location beside the profile.
    strStorePath = pszPath ? pszPath : "";
}

BOOL StoreWindowPosition(const char* pszApp, const char* pszKey, const WindowPlacement& wp) {
    char achValue[128];
    // The field order must match what RestoreWindowPosition parses. Six ints with their labels fit
    // in 128 bytes.
    std::snprintf(achValue, sizeof achValue, "x=%d y=%d cx=%d cy=%d min=%d max=%d", int(wp.x), int(wp.y), int(wp.cx),
                  int(wp.cy), wp.fMinimized ? 1 : 0, wp.fMaximized ? 1 : 0);
    // The store is opened per call, which creates the file if it is missing, and each store
    // rewrites the whole file.
    HINI hini = PrfOpenProfile(0, StorePath().c_str());
    if (hini == nullptr) return FALSE;
    const BOOL fOk = PrfWriteProfileString(hini, pszApp, pszKey, achValue);
    // The write's error is saved and restored around PrfCloseProfile, so the caller sees the error
    // from the write.
    const ULONG ulError = fOk ? 0 : QueryLastPlatformError();
    PrfCloseProfile(hini);
    if (!fOk) SetLastPlatformError(ulError);
    return fOk;
}

BOOL RestoreWindowPosition(const char* pszApp, const char* pszKey, WindowPlacement* pwp) {
    if (pwp == nullptr || pszApp == nullptr || pszKey == nullptr) return FailWith(PMERR_INVALID_PARAMETER, FALSE);
    // Looking does not make the store: no file, nothing stored.
    const std::string strPath = StorePath();
    // This is checked first because PrfOpenProfile would otherwise create an empty store just by
    // looking.
    if (access(strPath.c_str(), F_OK) != 0) return FailWith(PMERR_PROFILE_NOT_FOUND, FALSE);
    HINI hini = PrfOpenProfile(0, strPath.c_str());
    if (hini == nullptr) return FALSE;
    char achValue[128];
    // With no default given, a missing key returns 0; any found value returns at least 1.
    const ULONG cch = PrfQueryProfileString(hini, pszApp, pszKey, nullptr, achValue, sizeof achValue);
    PrfCloseProfile(hini);
    if (cch == 0) return FailWith(PMERR_PROFILE_NOT_FOUND, FALSE);
    const char* p = achValue;
    WindowPlacement wp;
    LONG lMin = 0;
    LONG lMax = 0;
    // The fields must appear in exactly this order with nothing after them, and cx and cy must be
    // at least 1. Any mismatch is reported as not found.
    if (!ParseField(&p, "x", -kMaxCoordinate, kMaxCoordinate, &wp.x) ||
        !ParseField(&p, "y", -kMaxCoordinate, kMaxCoordinate, &wp.y) ||
        !ParseField(&p, "cx", 1, kMaxCoordinate, &wp.cx) || !ParseField(&p, "cy", 1, kMaxCoordinate, &wp.cy) ||
        !ParseField(&p, "min", 0, 1, &lMin) || !ParseField(&p, "max", 0, 1, &lMax) || *p != '\0')
        return FailWith(PMERR_PROFILE_NOT_FOUND, FALSE);
    wp.fMinimized = lMin ? TRUE : FALSE;
    wp.fMaximized = lMax ? TRUE : FALSE;
    *pwp = wp;
    return TRUE;
}
