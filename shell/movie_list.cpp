// The movie list: see movie_list.h.
#include "shell/movie_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "decoder/bit_reader.h"
#include "platform/file_dialog.h"
#include "player/decoder_thread.h"
#include "player/movie_control.h"
#include "shell/client_window.h"
#include "shell/commands.h"
#include "shell/menus.h"
#include "shell/message_boxes.h"
#include "shell/settings.h"

char* apszMovies[MAX_MOVIES];
ULONG cMovies = 0;
LONG iCurrentMovie = -1;
int fLoop = 0;

void SetMovieList(ULONG cPaths, const char* const* apszPaths) {
    for (char*& psz : apszMovies) {
        std::free(psz);
        psz = nullptr;
    }
    cMovies = 0;
    for (ULONG i = 0; i < cPaths && cMovies < MAX_MOVIES; ++i) {
        if (apszPaths[i] == nullptr) continue;
        char* pszCopy = strdup(apszPaths[i]);
        if (pszCopy != nullptr) apszMovies[cMovies++] = pszCopy;
    }
    iCurrentMovie = -1;
}

namespace {

const char* const MAX_MOVIES_TEXT = "Maximum of 255 movies please!";

// The usual names of MPEG-1 video files on this system, in any case.
const char* const apszMovieExtensions[] = {".mpg", ".mpeg", ".m1v", ".mpv"};

// The folder of a path with its trailing '/'; empty for a bare name.
std::string FolderOf(const std::string& strPath) {
    const size_t iSlash = strPath.rfind('/');
    return iSlash == std::string::npos ? std::string() : strPath.substr(0, iSlash + 1);
}

// The file's name and extension, without its folder.
const char* FileNameOf(const char* pszPath) {
    const char* pszSlash = std::strrchr(pszPath, '/');
    return pszSlash != nullptr ? pszSlash + 1 : pszPath;
}

// The fully qualified form of a path; the path itself when it has none.
std::string FullName(const std::string& strPath) {
    char szFull[CCHMAXPATH];
    if (DosQueryPathInfo(strPath.c_str(), FIL_QUERYFULLNAME, szFull, sizeof szFull) != NO_ERROR) return strPath;
    return szFull;
}

// A text value of the profile (the empty default when the key is absent);
// false when it cannot be read at all.
bool QueryProfileText(const char* pszKey, std::string* pstr) {
    char sz[CCHMAXPATH];
    const ULONG cb = PrfQueryProfileString(hini, PROFILE_APP, pszKey, "", sz, sizeof sz);
    *pstr = sz;
    return cb >= 1;
}

// The movie's full name as "LastFile", for the next Open dialog.
void StoreLastFile(const char* pszPath) {
    if (!PrfWriteProfileString(hini, PROFILE_APP, "LastFile", FullName(pszPath).c_str()))
        ErrorBox("Couldn't write filename to INI file.", TRUE);
}

// The name the next captured picture is proposed under: the movie's name in
// the folder and with the extension of the last bitmap name (C:/PICS/CLIP12.BMP
// and D:/M/WAVE.MPG give C:/PICS/WAVE.BMP); in the movie's folder with "BMP"
// when the profile cannot be read.
void StoreBitmapProposal(const char* pszPath) {
    const std::string strMovieName = std::filesystem::path(FileNameOf(pszPath)).stem().string();
    std::string strLast, strProposed;
    if (QueryProfileText("LastBitmap", &strLast)) {
        const std::string strLastName = FileNameOf(strLast.c_str());
        strProposed = FolderOf(strLast) + strMovieName + std::filesystem::path(strLastName).extension().string();
    } else {
        strProposed = FolderOf(pszPath) + strMovieName + ".BMP";
    }
    if (!PrfWriteProfileString(hini, PROFILE_APP, "LastBitmap", FullName(strProposed).c_str()))
        ErrorBox("Couldn't write bitmap filename to INI file.", TRUE);
}

}  // namespace

bool IsMovieFileName(const char* pszName) {
    const size_t cchName = std::strlen(pszName);
    for (const char* pszExtension : apszMovieExtensions) {
        const size_t cch = std::strlen(pszExtension);
        if (cchName >= cch && strcasecmp(pszName + cchName - cch, pszExtension) == 0) return true;
    }
    return false;
}

int OpenNextMovie(int fWrap, int fResize) {
    // The decoder thread reads the movie file while it decodes.
    DecoderAccess decoder;
    if (!decoder) return -1;

    if (pfileMovie != nullptr && pfileMovie != stdin) std::fclose(pfileMovie);
    pfileMovie = nullptr;
    if (cMovies == 0) {
        ErrorBox("No movies to play.", FALSE);
        return -2;
    }
    if (fWrap) {
        iCurrentMovie = iCurrentMovie >= LONG(cMovies) - 1 ? 0 : iCurrentMovie + 1;
    } else {
        ++iCurrentMovie;
        if (iCurrentMovie >= LONG(cMovies)) {
            iCurrentMovie = LONG(cMovies);
            return -1;
        }
    }

    const char* pszPath = apszMovies[iCurrentMovie];
    pfileMovie = OpenFileForReading(pszPath);
    if (pfileMovie == nullptr) {
        // The previous movie has lost its file; it goes as well, so that
        // nothing reads from a closed file.
        ForgetMovie();
        WinInvalidateRect(hwndClient, nullptr, FALSE);
        ErrorBox(("Error loading movie " + std::string(pszPath) + ".").c_str(), FALSE);
        return -3;
    }

    // The title and the two names of the profile change before the movie
    // opens, so also for a file that turns out to be no movie.
    WinSetWindowText(hwndFrame, FileNameOf(pszPath));
    StoreLastFile(pszPath);
    StoreBitmapProposal(pszPath);
    const int iResult = OpenMovie(fResize);
    // A file that is no movie leaves none open: the last movie's picture
    // goes from the screen.
    if (pMovieStream == nullptr) WinInvalidateRect(hwndClient, nullptr, FALSE);
    return iResult;
}

namespace {

// The movie filter of both dialogs: "Movies (*.mpg *.mpeg ...)".
std::string MovieFilter() {
    std::string str = "Movies (";
    for (const char* pszExtension : apszMovieExtensions) str += std::string(str.back() == '(' ? "*" : " *") + pszExtension;
    return str + ")";
}

// Save As: a copy of the current movie file, never over an existing one,
// and a message for each way it can fail.
void CopyCurrentMovie(const char* pszTarget) {
    static const struct {
        APIRET rc;
        const char* pszText;
    } aMessages[] = {
        {ERROR_PATH_NOT_FOUND, "Selected path doesn't exist, please try again.\n"},
        {ERROR_FILE_EXISTS, "Movie name already exists, please try again.\n"},
        {ERROR_ACCESS_DENIED, "File may already exist, please try again.\n"},
        {ERROR_DISK_FULL, "Disk is full, please try again.\n"},
        {ERROR_FILENAME_EXCED_RANGE, "The filename is too long, please try again.\n"},
    };
    const APIRET rc = DosCopy(apszMovies[iCurrentMovie], pszTarget, 0);
    if (rc == NO_ERROR) return;
    const char* pszText = "Save was not successful, please check and try again.\n";
    for (const auto& message : aMessages)
        if (message.rc == rc) pszText = message.pszText;
    ErrorBox(pszText, FALSE);
}

bool HaveCurrentMovie() { return iCurrentMovie >= 0 && iCurrentMovie < LONG(cMovies); }

}  // namespace

int MovieFileDialog(int fOpen) {
    // Save copies the current movie: without one there is nothing to copy.
    if (!fOpen && !HaveCurrentMovie()) {
        AlarmTone();
        return -1;
    }
    FILEDLG fild{};
    fild.cbSize = sizeof fild;
    // The dialog opens in the folder of the last movie, showing movies.
    std::string strLastFile;
    const std::string strInitial = (QueryProfileText("LastFile", &strLastFile) ? FolderOf(strLastFile) : "") + "*.MPG";
    std::snprintf(fild.szFullFile, sizeof fild.szFullFile, "%s", strInitial.c_str());
    fild.pszOKButton = "OK";
    // Movies in any case, or every file.
    const std::string strMovieFilter = MovieFilter();
    const char* const apszTypes[] = {strMovieFilter.c_str(), "All files (*)", nullptr};
    fild.papszITypeList = apszTypes;
    if (fOpen) {
        fild.pszTitle = "Open";
        fild.fl = FDS_CENTER | FDS_HELPBUTTON | FDS_OPEN_DIALOG | FDS_MULTIPLESEL;
    } else {
        fild.pszTitle = "Save As";
        fild.fl = FDS_CENTER | FDS_HELPBUTTON | FDS_SAVEAS_DIALOG;
    }
    if (WinFileDlg(HWND_DESKTOP, hwndFrame, &fild) == nullptr) {
        ErrorBox("File Dialog failed.", TRUE);
        return -1;
    }
    if (fild.lReturn != LONG(DID_OK)) {
        WinFreeFileDlgList(fild.papszFQFilename);
        return -1;
    }
    if (!fOpen) {
        CopyCurrentMovie(fild.szFullFile);
        return 0;
    }
    if (fild.ulFQFCount > MAX_MOVIES) {
        WinFreeFileDlgList(fild.papszFQFilename);
        ErrorBox(MAX_MOVIES_TEXT, FALSE);
        return -1;
    }
    if (fild.papszFQFilename == nullptr) {
        const char* pszOnly = fild.szFullFile;
        SetMovieList(1, &pszOnly);
    } else {
        SetMovieList(fild.ulFQFCount, fild.papszFQFilename);
        WinFreeFileDlgList(fild.papszFQFilename);
    }
    return 0;
}

MRESULT DragOverMovies(DRAGINFO* pdinfo) {
    if (!DrgAccessDraginfo(pdinfo)) return MrFrom2Short(DOR_NEVERDROP, 0);
    const ULONG cItems = DrgQueryDragitemCount(pdinfo);
    bool fAllMovies = cItems > 0;
    for (ULONG i = 0; i < cItems && fAllMovies; ++i) {
        char szName[256];
        DrgQueryStrName(DrgQueryDragitemPtr(pdinfo, i)->hstrSourceName, sizeof szName, szName);
        fAllMovies = IsMovieFileName(szName);
    }
    DrgFreeDraginfo(pdinfo);
    if (!fAllMovies) return MrFrom2Short(DOR_NEVERDROP, 0);
    // Movies coming over a playing window stop it, so that the list can be
    // replaced when they are dropped.
    if (fPlaying) HandleCommand(IDM_STOP, 0);
    return MrFrom2Short(DOR_DROP, DO_UNKNOWN);
}

MRESULT DropMovies(DRAGINFO* pdinfo) {
    if (!DrgAccessDraginfo(pdinfo)) return 0;
    const ULONG cItems = DrgQueryDragitemCount(pdinfo);
    std::vector<std::string> astrPaths;
    for (ULONG i = 0; i < std::min(cItems, MAX_MOVIES); ++i) {
        const DRAGITEM* pItem = DrgQueryDragitemPtr(pdinfo, i);
        char szFolder[CCHMAXPATH], szName[256];
        DrgQueryStrName(pItem->hstrContainerName, sizeof szFolder, szFolder);
        DrgQueryStrName(pItem->hstrSourceName, sizeof szName, szName);
        astrPaths.push_back(std::string(szFolder) + szName);
    }
    std::vector<const char*> apszPaths;
    for (const std::string& str : astrPaths) apszPaths.push_back(str.c_str());
    SetMovieList(ULONG(apszPaths.size()), apszPaths.data());
    DrgFreeDraginfo(pdinfo);
    if (cItems > MAX_MOVIES) ErrorBox(MAX_MOVIES_TEXT, FALSE);

    if (fPlaying) {
        // The paint between two pictures opens the new list.
        fNewListPending = 1;
        return 0;
    }
    // Play's own conditions decide also when only the file opened.
    if (OpenNextMovie(FALSE, TRUE) == 0 || MovieFileLoaded()) HandleCommand(IDM_PLAY, 0);
    return 0;
}
