// The standard file dialog, offscreen: the folder, name and filters it opens
// with (filters that match without regard to case), the names it hands back
// for one and for several files, cancelling, a dialog that cannot be shown,
// and the real dialog accepted as a user would.
#include "platform/file_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

struct MovieFolder {
    fs::path path;
    MovieFolder() {
        char ach[] = "/tmp/kaviro-filedlg-XXXXXX";
        path = mkdtemp(ach);
        for (const char* psz : {"a.mpg", "B.MPG", "c.m1v", "d.Mpeg", "e.mpv", "notes.txt", "f.mpg.txt"})
            std::ofstream(path / psz) << "x";
        fs::create_directory(path / "sub.mpg");
    }
    ~MovieFolder() { fs::remove_all(path); }
    std::string operator/(const char* psz) const { return (path / psz).string(); }
};

const char* const apszMovieTypes[] = {"Movies (*.mpg *.mpeg *.m1v *.mpv)", "All files (*)", nullptr};

// A responder that records the view and answers as told.
struct Responder {
    ULONG ulAnswer = DID_OK;
    std::vector<std::string> astrChoose;
    FileDialogView view;
    int cCalls = 0;
    Responder() { SetFileDialogResponder(&Responder::Answer, this); }
    ~Responder() { SetFileDialogResponder(nullptr, nullptr); }
    static ULONG Answer(void* pContext, const FileDialogView& view, std::vector<std::string>* pastrChosen) {
        auto* p = static_cast<Responder*>(pContext);
        p->view = view;
        ++p->cCalls;
        *pastrChosen = p->astrChoose;
        return p->ulAnswer;
    }
};

FILEDLG OpenRecord(const std::string& strInitial, ULONG fl) {
    FILEDLG fild{};
    fild.cbSize = sizeof fild;
    fild.fl = fl;
    fild.pszTitle = "Open";
    fild.pszOKButton = "OK";
    fild.papszITypeList = apszMovieTypes;
    std::strcpy(fild.szFullFile, strInitial.c_str());
    return fild;
}

TEST(FileDialog, OpensInTheFolderOfThePatternShowingMovieFilesOfAnyCase) {
    MovieFolder folder;
    Responder responder;
    responder.ulAnswer = DID_CANCEL;
    FILEDLG fild = OpenRecord(folder / "*.MPG", FDS_CENTER | FDS_HELPBUTTON | FDS_OPEN_DIALOG | FDS_MULTIPLESEL);
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, nullptr, &fild), nullptr);
    ASSERT_EQ(responder.cCalls, 1);
    const FileDialogView& view = responder.view;
    EXPECT_EQ(view.pfild, &fild);
    EXPECT_EQ(view.strTitle, "Open");
    EXPECT_EQ(view.strOKButton, "OK");
    EXPECT_EQ(view.strDirectory, folder.path.string());
    EXPECT_EQ(view.strFileName, "") << "a pattern is no name to propose";
    EXPECT_EQ(view.astrFilters, (std::vector<std::string>{apszMovieTypes[0], apszMovieTypes[1]}));
    EXPECT_EQ(view.strFilter, apszMovieTypes[0]);
    EXPECT_EQ(view.astrShown, (std::vector<std::string>{"B.MPG", "a.mpg", "c.m1v", "d.Mpeg", "e.mpv"}));
    EXPECT_FALSE(view.fSave);
    EXPECT_TRUE(view.fMultipleSelection);
    EXPECT_EQ(fild.lReturn, LONG(DID_CANCEL));
    EXPECT_EQ(fild.papszFQFilename, nullptr);
    EXPECT_EQ(fild.ulFQFCount, 0u);

    // Without filters of the caller's, the pattern is the filter, beside all
    // files; it too matches without regard to case.
    fild = OpenRecord(folder / "*.MPG", FDS_OPEN_DIALOG);
    fild.papszITypeList = nullptr;
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, nullptr, &fild), nullptr);
    EXPECT_EQ(responder.view.astrFilters, (std::vector<std::string>{"Files (*.MPG)", "All files (*)"}));
    EXPECT_EQ(responder.view.astrShown, (std::vector<std::string>{"B.MPG", "a.mpg"}));
    EXPECT_FALSE(responder.view.fMultipleSelection);

    // The filter chosen at first by the caller; a bare pattern opens in the
    // current directory.
    const fs::path pathBefore = fs::current_path();
    fs::current_path(folder.path);
    fild = OpenRecord("*.MPG", FDS_OPEN_DIALOG);
    fild.pszIType = apszMovieTypes[1];
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, nullptr, &fild), nullptr);
    fs::current_path(pathBefore);
    EXPECT_EQ(responder.view.strDirectory, folder.path.string());
    EXPECT_EQ(responder.view.strFilter, apszMovieTypes[1]);
    EXPECT_EQ(responder.view.astrShown.size(), 7u);
}

TEST(FileDialog, SeveralChosenNamesComeBackAsAListInTheirOrder) {
    MovieFolder folder;
    Responder responder;
    responder.astrChoose = {folder / "c.m1v", folder / "a.mpg", folder / "B.MPG"};
    FILEDLG fild = OpenRecord(folder / "*.MPG", FDS_OPEN_DIALOG | FDS_MULTIPLESEL);
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, nullptr, &fild), nullptr);
    EXPECT_EQ(fild.lReturn, LONG(DID_OK));
    EXPECT_EQ(fild.lSRC, FDS_SUCCESSFUL);
    ASSERT_EQ(fild.ulFQFCount, 3u);
    ASSERT_NE(fild.papszFQFilename, nullptr);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(fild.papszFQFilename[i], responder.astrChoose[i]);
    EXPECT_EQ(fild.papszFQFilename[3], nullptr);
    EXPECT_EQ(fild.szFullFile, responder.astrChoose[0]);
    EXPECT_TRUE(WinFreeFileDlgList(fild.papszFQFilename));

    // One name: no list, the name in szFullFile.
    responder.astrChoose = {folder / "c.m1v"};
    fild = OpenRecord(folder / "*.MPG", FDS_OPEN_DIALOG | FDS_MULTIPLESEL);
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, nullptr, &fild), nullptr);
    EXPECT_EQ(fild.lReturn, LONG(DID_OK));
    EXPECT_EQ(fild.papszFQFilename, nullptr);
    EXPECT_EQ(fild.ulFQFCount, 1u);
    EXPECT_EQ(fild.szFullFile, folder / "c.m1v");
    EXPECT_TRUE(WinFreeFileDlgList(nullptr));
}

TEST(FileDialog, SaveAsProposesTheNameAndAnswersItFullyQualified) {
    MovieFolder folder;
    Responder responder;
    responder.astrChoose = {folder / "sub.mpg/../copy.mpg"};
    FILEDLG fild{};
    fild.cbSize = sizeof fild;
    fild.fl = FDS_CENTER | FDS_SAVEAS_DIALOG;
    std::strcpy(fild.szFullFile, (folder / "proposed.mpg").c_str());
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, nullptr, &fild), nullptr);
    EXPECT_EQ(responder.view.strTitle, "Save As");
    EXPECT_TRUE(responder.view.fSave);
    EXPECT_EQ(responder.view.strFileName, "proposed.mpg");
    EXPECT_EQ(responder.view.strDirectory, folder.path.string());
    EXPECT_EQ(fild.lReturn, LONG(DID_OK));
    EXPECT_EQ(fild.szFullFile, folder / "copy.mpg");
    EXPECT_EQ(fild.papszFQFilename, nullptr);
}

TEST(FileDialog, ADialogThatCannotBeShownFailsWithTheLastErrorSet) {
    Responder responder;
    responder.ulAnswer = DID_ERROR;
    FILEDLG fild = OpenRecord("*.MPG", FDS_OPEN_DIALOG);
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, nullptr, &fild), nullptr);
    EXPECT_NE(WinGetLastError(0), 0u);
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, nullptr, nullptr), nullptr);
}

TEST(FileDialog, TheRealDialogHandsBackWhatTheUserAccepted) {
    MovieFolder folder;
    QFileDialog* pSeen = nullptr;
    QString strSeenDirectory;
    // The user picks a file and presses OK as soon as the dialog is up (on a
    // loaded machine it may take a while to appear); a dialog still open after
    // a while is closed, so the test cannot hang.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (pDialog == nullptr) return;
        pSeen = pDialog;
        strSeenDirectory = pDialog->directory().absolutePath();
        // The user types the name into the name field. (selectFile leaves a
        // field that has the focus alone, and when the focus arrives depends
        // on the machine's load.)
        auto* pName = pDialog->findChild<QLineEdit*>("fileNameEdit");
        if (pName == nullptr) return;
        pName->setText("c.m1v");
        static_cast<QDialog*>(pDialog)->accept();
    });
    watch.start();
    QTimer::singleShot(10000, [] {
        if (QWidget* p = QApplication::activeModalWidget()) p->close();
    });
    FILEDLG fild = OpenRecord(folder / "*.MPG", FDS_OPEN_DIALOG | FDS_MULTIPLESEL);
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, nullptr, &fild), nullptr);
    ASSERT_NE(pSeen, nullptr);
    EXPECT_EQ(strSeenDirectory.toStdString(), folder.path.string());
    EXPECT_EQ(fild.lReturn, LONG(DID_OK));
    EXPECT_EQ(fild.szFullFile, folder / "c.m1v");
    EXPECT_EQ(fild.ulFQFCount, 1u);
}

}  // namespace
