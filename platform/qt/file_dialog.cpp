// The standard file dialog (file_dialog.h) on Qt's QFileDialog. Qt's own
// dialog is used, never the desktop's native one, so that every desktop
// shows the same dialog and its filters match without regard to case (the
// native dialogs of some desktops match "*.mpg" case-sensitively).
#include "platform/file_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "platform/qt/window_system.h"

namespace {

// When a responder is set, WinFileDlg never shows the dialog. It hands the responder a description
// of it and uses the responder's answer and names.
FileDialogResponder pfnResponder = nullptr;
void* pResponderContext = nullptr;

QString FromUtf8(const char* psz) { return QString::fromUtf8(psz ? psz : ""); }

// The initial name split into the folder (absolute) and the last
// component.
void SplitInitialName(const char* pszFullFile, QString* pstrDirectory, QString* pstrName) {
    const QString strFull = FromUtf8(pszFullFile);
    const qsizetype iSlash = strFull.lastIndexOf('/');
    // Example: with current folder /home/u, "docs/a.txt" gives folder "/home/u/docs" and name
    // "a.txt". With no slash, iSlash is -1, so the whole text is the name and the folder is the
    // current one.
    const QString strDirectory = iSlash < 0 ? QString() : strFull.left(iSlash + 1);
    *pstrName = strFull.mid(iSlash + 1);
    *pstrDirectory = QDir::cleanPath(QDir::current().absoluteFilePath(strDirectory.isEmpty() ? "." : strDirectory));
}

bool IsPattern(const QString& strName) { return strName.contains('*') || strName.contains('?'); }

// Sets the dialog up as the record asks; *pstrName gets what the name field
// holds at first.
void ConfigureDialog(QFileDialog* pDialog, const FILEDLG& fild, QString* pstrName) {
    const bool fSave = (fild.fl & FDS_SAVEAS_DIALOG) != 0;
    pDialog->setOption(QFileDialog::DontUseNativeDialog, true);
    pDialog->setWindowTitle(fild.pszTitle ? FromUtf8(fild.pszTitle) : fSave ? "Save As" : "Open");
    // "~Save": the tilde marks the mnemonic, as in menu texts.
    if (fild.pszOKButton) pDialog->setLabelText(QFileDialog::Accept, MenuTextToQt(fild.pszOKButton));
    if (fSave) {
        pDialog->setAcceptMode(QFileDialog::AcceptSave);
        pDialog->setFileMode(QFileDialog::AnyFile);
        // Whether a name is taken is the caller's business.
        pDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    } else {
        pDialog->setAcceptMode(QFileDialog::AcceptOpen);
        pDialog->setFileMode((fild.fl & FDS_MULTIPLESEL) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }

    QString strDirectory, strName;
    SplitInitialName(fild.szFullFile, &strDirectory, &strName);
    QStringList astrFilters;
    for (const char* const* ppsz = fild.papszITypeList; ppsz && *ppsz; ++ppsz) astrFilters << FromUtf8(*ppsz);
    if (astrFilters.isEmpty()) {
        // With no filter list, a pattern in the initial name becomes the first filter. Example:
        // "*.mpg" gives "Files (*.mpg)" and then "All files (*)".
        if (IsPattern(strName)) astrFilters << QString("Files (%1)").arg(strName);
        astrFilters << "All files (*)";
    }
    pDialog->setNameFilters(astrFilters);
    if (fild.pszIType) pDialog->selectNameFilter(FromUtf8(fild.pszIType));
    pDialog->setDirectory(strDirectory);
    *pstrName = IsPattern(strName) ? QString() : strName;
    if (!pstrName->isEmpty()) pDialog->selectFile(*pstrName);
}

// The patterns of a filter "Label (*.a *.b)", or the text itself without
// parentheses.
QStringList FilterPatterns(const QString& strFilter) {
    const qsizetype iOpen = strFilter.lastIndexOf('('), iClose = strFilter.lastIndexOf(')');
    // The last pair of parentheses is used. Example: "Movies (*.mpg *.avi)" gives "*.mpg" and
    // "*.avi"; "*.txt" gives itself.
    const QString strPatterns = iOpen >= 0 && iClose > iOpen ? strFilter.mid(iOpen + 1, iClose - iOpen - 1) : strFilter;
    return strPatterns.split(' ', Qt::SkipEmptyParts);
}

FileDialogView ViewOf(const QFileDialog& dialog, const FILEDLG& fild, const QString& strName) {
    FileDialogView view{};
    view.pfild = &fild;
    view.strTitle = dialog.windowTitle().toStdString();
    // The OK label is turned back into '~' form.
    view.strOKButton = QtTextToMenu(dialog.labelText(QFileDialog::Accept));
    view.strDirectory = dialog.directory().absolutePath().toStdString();
    view.strFileName = strName.toStdString();
    for (const QString& str : dialog.nameFilters()) view.astrFilters.push_back(str.toStdString());
    view.strFilter = dialog.selectedNameFilter().toStdString();
    // QDir matches name filters without regard to case, as the dialog does.
    const QStringList astrShown = dialog.directory().entryList(FilterPatterns(dialog.selectedNameFilter()),
                                                               QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& str : astrShown) view.astrShown.push_back(str.toStdString());
    view.fSave = (fild.fl & FDS_SAVEAS_DIALOG) != 0;
    view.fMultipleSelection = !view.fSave && (fild.fl & FDS_MULTIPLESEL) != 0;
    return view;
}

// The outcome into the record: OK with the chosen names, or not.
void FillRecord(FILEDLG* pfild, bool fOk, const std::vector<std::string>& astrChosen) {
    // The defaults describe a cancel with success status and no list, so szFullFile is left
    // unchanged on cancel.
    pfild->lReturn = LONG(DID_CANCEL);
    pfild->lSRC = FDS_SUCCESSFUL;
    pfild->papszFQFilename = nullptr;
    pfild->ulFQFCount = 0;
    if (!fOk || astrChosen.empty()) return;
    std::vector<std::string> astrFull;
    for (const std::string& str : astrChosen) {
        astrFull.push_back(QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(str))).toStdString());
        // The limit is >= because the terminator also needs room. The outcome stays DID_CANCEL
        // with an error status.
        if (astrFull.back().size() >= CCHMAXPATH) {
            pfild->lSRC = FDS_ERR_PATH_TOO_LONG;
            return;
        }
    }
    std::strcpy(pfild->szFullFile, astrFull[0].c_str());
    pfild->lReturn = LONG(DID_OK);
    pfild->ulFQFCount = ULONG(astrFull.size());
    // A single name, or a dialog without FDS_MULTIPLESEL, reports a count of 1 and gives no list.
    if (astrFull.size() < 2 || !(pfild->fl & FDS_MULTIPLESEL)) {
        pfild->ulFQFCount = 1;
        return;
    }
    // The extra slot stays null and ends the list, which WinFreeFileDlgList needs.
    auto** papsz = static_cast<char**>(std::calloc(astrFull.size() + 1, sizeof(char*)));
    if (papsz == nullptr) return;
    for (size_t i = 0; i < astrFull.size(); ++i) papsz[i] = strdup(astrFull[i].c_str());
    pfild->papszFQFilename = papsz;
}

}  // namespace

HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, FILEDLG* pfild) {
    (void)hwndParent;
    if (pfild == nullptr) return FailWith(PMERR_INVALID_PARAMETER, HWND(nullptr));
    if (QCoreApplication::instance() == nullptr) return FailWith(PMERR_NO_WINDOW_SYSTEM, HWND(nullptr));
    // Terminating the caller's buffer before reading it bounds SplitInitialName.
    pfild->szFullFile[CCHMAXPATH - 1] = '\0';

    Window* pOwner = AsWindow(hwndOwner);
    // The dialog is parented to the owner's top-level window, if there is one.
    QWidget* pParent = pOwner && pOwner->widget ? pOwner->widget->window() : nullptr;
    Window* pDlg = NewWindow(WindowKind::Dialog);
    pDlg->hwndParent = HWND_DESKTOP;
    pDlg->hwndOwner = hwndOwner;
    auto* pDialog = new QFileDialog(pParent);
    pDlg->widget = pDialog;
    pDialog->setWindowModality(Qt::ApplicationModal);
    QString strName;
    ConfigureDialog(pDialog, *pfild, &strName);

    std::vector<std::string> astrChosen;
    bool fOk;
    if (pfnResponder) {
        const ULONG ulAnswer = pfnResponder(pResponderContext, ViewOf(*pDialog, *pfild, strName), &astrChosen);
        // A responder's DID_ERROR fails the call, DID_OK accepts, and any other answer cancels.
        if (ulAnswer == DID_ERROR) {
            WinDestroyWindow(pDlg);
            return FailWith(PMERR_INVALID_PARAMETER, HWND(nullptr));
        }
        fOk = ulAnswer == DID_OK;
    } else {
        fOk = pDialog->exec() == QDialog::Accepted;
        // selectedFiles() gives absolute paths.
        for (const QString& str : pDialog->selectedFiles()) astrChosen.push_back(str.toStdString());
    }
    FillRecord(pfild, fOk, astrChosen);
    WinDestroyWindow(pDlg);
    return pDlg;
}

BOOL WinFreeFileDlgList(char** papszFQFilename) {
    if (papszFQFilename == nullptr) return TRUE;
    // Each strdup'd name is freed, then the array. A null list is allowed.
    for (char** ppsz = papszFQFilename; *ppsz; ++ppsz) std::free(*ppsz);
    std::free(papszFQFilename);
    return TRUE;
}

void SetFileDialogResponder(FileDialogResponder pfn, void* pContext) {
    pfnResponder = pfn;
    pResponderContext = pContext;
}
