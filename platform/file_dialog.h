// The standard file dialog: choosing files to open, or a name to save
// under, in a modal dialog of the window system (Qt's own file dialog, the
// same on every desktop).
//
// The caller fills a FILEDLG record (title, OK button text, the initial
// name or pattern, open or save, single or multiple selection, the filter
// choices) and gets back in it whether OK was pressed and the chosen name or
// names, always fully qualified. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/pm.h"

// The longest path name of this system, with its terminating zero.
constexpr ULONG CCHMAXPATH = 4096;

// FILEDLG.fl. FDS_CENTER centres the dialog over its owner; FDS_HELPBUTTON
// is accepted and has no button (the dialog has no help of its own).
constexpr ULONG FDS_CENTER = 0x00000001;
constexpr ULONG FDS_HELPBUTTON = 0x00000008;
constexpr ULONG FDS_OPEN_DIALOG = 0x00000100;
constexpr ULONG FDS_SAVEAS_DIALOG = 0x00000200;
constexpr ULONG FDS_MULTIPLESEL = 0x00000400;

// FILEDLG.lSRC after the dialog.
constexpr LONG FDS_SUCCESSFUL = 0;
constexpr LONG FDS_ERR_PATH_TOO_LONG = 2;

struct FILEDLG {
    ULONG cbSize;             // sizeof(FILEDLG)
    ULONG fl;                 // FDS_*
    uintptr_t ulUser;
    LONG lReturn;             // out: DID_OK, or DID_CANCEL when the user did not press OK
    LONG lSRC;                // out: FDS_SUCCESSFUL or FDS_ERR_*
    const char* pszTitle;     // null: "Open" or "Save As"
    const char* pszOKButton;  // null: the dialog's own text
    PFNWP pfnDlgProc;         // not used
    // The filter choices of the dialog's file-type box, each "Label (*.a
    // *.b ...)", matched without regard to case: papszITypeList a list ended
    // by a null entry, pszIType the one chosen at first (null: the first).
    // Without a list, a pattern in szFullFile is the filter, beside "All
    // files (*)".
    const char* pszIType;
    const char* const* papszITypeList;
    const char* pszIDrive;    // not used: this system has no drives
    const char* const* papszIDriveList;
    HMODULE hMod;
    // In: the initial name. Its directory is the folder the dialog opens
    // in (the current directory when it has none); a last component with
    // '*' or '?' is a pattern, any other is the name proposed. Out: the
    // (first) chosen name, fully qualified.
    char szFullFile[CCHMAXPATH];
    // Out, with FDS_MULTIPLESEL and more than one name chosen: the chosen
    // names, fully qualified, in the dialog's order, ended by a null entry;
    // null otherwise. Release it with WinFreeFileDlgList.
    char** papszFQFilename;
    ULONG ulFQFCount;         // out: the number of names chosen
    USHORT usDlgId;
    SHORT x;
    SHORT y;
    SHORT sEAType;
};

// Shows the dialog, modal, owned by hwndOwner (centred over it), and
// returns when it is closed, with the outcome in *pfild. Answers a non-null
// handle (of the closed dialog) when the dialog ran, whatever the user did;
// null, with the last error set, when it could not be shown (no window
// system, a bad record).
HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, FILEDLG* pfild);
// Releases a list of papszFQFilename; null is allowed.
BOOL WinFreeFileDlgList(char** papszFQFilename);

// Tests: with a responder installed no dialog is shown. It is called with
// the dialog as it would open and answers as the user would: DID_OK with the
// chosen names (full paths, in order) in *pastrChosen, DID_CANCEL, or
// DID_ERROR for a dialog that cannot be shown (WinFileDlg then fails).
// Null to remove.
struct FileDialogView {
    const FILEDLG* pfild;                  // the record as the caller filled it (during the call)
    std::string strTitle;                  // the dialog's title
    std::string strOKButton;               // the text of its accept button
    std::string strDirectory;              // the folder it opens in, absolute
    std::string strFileName;               // what its name field holds at first
    std::vector<std::string> astrFilters;  // the filter choices, as shown
    std::string strFilter;                 // the one chosen at first
    std::vector<std::string> astrShown;    // the files of the folder that filter shows, by name
    bool fSave;                            // a Save As dialog (else Open)
    bool fMultipleSelection;
};
using FileDialogResponder = ULONG (*)(void* pContext, const FileDialogView& view,
                                      std::vector<std::string>* pastrChosen);
void SetFileDialogResponder(FileDialogResponder pfn, void* pContext);
