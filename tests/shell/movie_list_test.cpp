// The movie list through the real window: the Open and Save As dialogs
// (answered through the dialog's test responder), the names the profile
// keeps for the next dialog and the next captured picture, files dragged
// over and dropped on the client, and the end of a list with and without
// looping.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <fstream>
#include <sstream>

#include "platform/file_dialog.h"
#include "platform/qt/window_system.h"
#include "tests/shell/player_run.h"

namespace shell_test {
namespace {

// Answers each file dialog as told and keeps what it showed.
struct DialogUser {
    // The result Answer hands back to the dialog; tests set DID_CANCEL or DID_ERROR in it to take
    // the player's other paths.
    ULONG ulAnswer = DID_OK;
    // The names given back as the user's choice on every call, whatever the answer; they are
    // copied unchanged each time, so one setting serves several dialogs in a row.
    std::vector<std::string> astrChoose;
    // The views, initial names and flags are appended together, one entry per dialog shown, so
    // index i of each vector describes the i-th dialog and the size counts the dialogs.
    std::vector<FileDialogView> aViews;
    std::vector<std::string> astrInitialNames;
    std::vector<ULONG> aulFlags;
    // Registering in the constructor means every dialog during the fixture's life is answered
    // here; the destructor clears the responder so no later test calls into a destroyed object.
    DialogUser() { SetFileDialogResponder(&DialogUser::Answer, this); }
    ~DialogUser() { SetFileDialogResponder(nullptr, nullptr); }
    // pContext is the this pointer given at registration, turned back into the DialogUser that
    // records the call and supplies the chosen names and the answer.
    static ULONG Answer(void* pContext, const FileDialogView& view, std::vector<std::string>* pastrChosen) {
        auto* p = static_cast<DialogUser*>(pContext);
        p->aViews.push_back(view);
        p->astrInitialNames.push_back(view.pfild->szFullFile);
        p->aulFlags.push_back(view.pfild->fl);
        *pastrChosen = p->astrChoose;
        return p->ulAnswer;
    }
};

// Binary mode keeps every byte as stored, so the Save As test can compare a copy with its source
// exactly.
std::string ReadFile(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Fixture that adds to each player run a dialog user living for the whole test, and helpers
// reading menu state, profile entries and the movie list.
class MovieList : public PlayerRun {
  protected:
    DialogUser user;

    // MM_QUERYITEMATTR returns the item's attribute bits masked by MIA_DISABLED, so a zero reply
    // means the disabled bit is clear and the item is enabled.
    static bool ItemEnabled(USHORT id) {
        return WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MpFrom2Short(id, TRUE), MpFrom2Short(MIA_DISABLED, 0)) == 0;
    }
    // A key that is absent yields the empty default, so a missing entry compares equal to "".
    static std::string ProfileText(const char* pszKey) {
        char ach[CCHMAXPATH] = {};
        PrfQueryProfileString(hini, PROFILE_APP, pszKey, "", ach, sizeof ach);
        return ach;
    }
    // Copies the player's cMovies names from apszMovies so tests can compare the list with a
    // vector of strings.
    static std::vector<std::string> List() {
        return std::vector<std::string>(apszMovies, apszMovies + cMovies);
    }

    // Files from a file manager, dragged onto the client and, when the
    // drag is accepted, dropped, through the window system's events.
    static QMimeData* Files(const std::vector<std::string>& astrPaths) {
        // Each path becomes a local file URL; the caller owns the returned object and wraps it in
        // a unique_ptr.
        auto* pMime = new QMimeData;
        QList<QUrl> aUrls;
        for (const std::string& str : astrPaths) aUrls << QUrl::fromLocalFile(QString::fromStdString(str));
        pMime->setUrls(aUrls);
        return pMime;
    }
    // Reports the client's own acceptance of a drag entering at (10,10) with a copy action, which
    // is how the client judges the set of files.
    static bool DragOver(const std::vector<std::string>& astrPaths) {
        // The event holds only a pointer to the mime data, so the data must outlive the event.
        std::unique_ptr<QMimeData> pMime(Files(astrPaths));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, pMime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(AsWindow(hwndClient)->widget, &enter);
        return enter.isAccepted();
    }
    // Acceptance is not checked here; tests call DragOver first where the drag's effect matters.
    static void Drop(const std::vector<std::string>& astrPaths) {
        std::unique_ptr<QMimeData> pMime(Files(astrPaths));
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, pMime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(AsWindow(hwndClient)->widget, &drop);
    }
};

TEST_F(MovieList, OpenWithThreeFilesKeepsTheirOrderAndShowsTheFirstWithoutPlaying) {
    ASSERT_EQ(Start({"-nodive", "-normal"}), 0);
    // With no movie open, Save has nothing to copy and its menu item is disabled.
    EXPECT_FALSE(ItemEnabled(IDM_SAVE)) << "nothing to save yet";
    // The copies are named so that the chosen order is not the alphabetical one ("second" before
    // "first"), which shows the list keeps the dialog's order.
    const std::vector<std::string> astrChosen = {Movie("odd-162x98.m1v", "second.m1v"),
                                                 Movie("ibbp-176x144.m1v", "first.MPG"),
                                                 Movie("intra-only.m1v", "third.mpeg")};
    user.astrChoose = astrChosen;
    HandleCommand(IDM_OPEN, 0);
    // Lets messages posted by the command run before the results are checked.
    DriveIdle();
    ASSERT_EQ(user.aViews.size(), 1u);
    const FileDialogView& view = user.aViews[0];
    EXPECT_EQ(view.strTitle, "Open");
    EXPECT_EQ(view.strOKButton, "OK");
    EXPECT_TRUE(view.fMultipleSelection);
    EXPECT_FALSE(view.fSave);
    EXPECT_EQ(user.aulFlags[0], FDS_CENTER | FDS_HELPBUTTON | FDS_OPEN_DIALOG | FDS_MULTIPLESEL);
    // With no LastFile stored yet, the initial name is the bare pattern with no folder.
    EXPECT_EQ(user.astrInitialNames[0], "*.MPG") << "no movie opened before";

    EXPECT_EQ(List(), astrChosen);
    EXPECT_EQ(iCurrentMovie, 0);
    ASSERT_NE(pMovieStream, nullptr);
    // The first movie is opened and its picture sized, but playback does not start after Open.
    EXPECT_FALSE(fPlaying);
    // 162x98 comes from the first name on the list, the odd-sized stream, not from the other two.
    EXPECT_EQ(cxPicture, 162);
    EXPECT_EQ(cyPicture, 98);
    EXPECT_EQ(Title(), "second.m1v");
    EXPECT_TRUE(ItemEnabled(IDM_SAVE));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(aTones.empty());

    // One file: the list holds it alone.
    user.astrChoose = {astrChosen[2]};
    // A second Open replaces the whole list rather than adding to it.
    HandleCommand(IDM_OPEN, 0);
    EXPECT_EQ(List(), std::vector<std::string>{astrChosen[2]});
    EXPECT_EQ(Title(), "third.mpeg");
    EXPECT_FALSE(fPlaying);
}

// A cancelled or failed dialog leaves the list, the stream and the title as they were; only
// playing blocks the dialogs altogether.
TEST_F(MovieList, CancellingTheDialogOrAFailedDialogChangesNothing) {
    const std::string strMovie = Movie("ibbp-176x144.m1v", "wave.mpg");
    ASSERT_EQ(Start({"-nodive", strMovie}), 0);
    HandleCommand(IDM_STOP, 0);
    DriveIdle();
    VideoStream* pStream = pMovieStream;
    user.ulAnswer = DID_CANCEL;
    user.astrChoose = {FixturePath("odd-162x98.m1v")};
    HandleCommand(IDM_OPEN, 0);
    // Save also shows its dialog and is cancelled too, hence two views.
    HandleCommand(IDM_SAVE, 0);
    EXPECT_EQ(user.aViews.size(), 2u);
    EXPECT_EQ(List(), std::vector<std::string>{strMovie});
    EXPECT_EQ(pMovieStream, pStream);
    EXPECT_EQ(Title(), "wave.mpg");
    EXPECT_TRUE(boxes.boxes.empty());

    user.ulAnswer = DID_ERROR;
    HandleCommand(IDM_OPEN, 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // rfind with position 0 checks only the prefix, since the error code after it varies.
    EXPECT_EQ(boxes.boxes[0].strText.rfind("File Dialog failed. \n(code = 0x", 0), 0u) << boxes.boxes[0].strText;
    EXPECT_EQ(boxes.boxes[0].strTitle, "KAVIRO Error");
    EXPECT_EQ(List(), std::vector<std::string>{strMovie});
    EXPECT_EQ(pMovieStream, pStream);

    // While playing both items are refused with the tone, and no dialog
    // shows.
    HandleCommand(IDM_PLAY, 0);
    // Each refused command gives one (100, 250) tone, and no dialog is added: three views are the
    // two cancelled and the one failed.
    ASSERT_TRUE(fPlaying);
    aTones.clear();
    HandleCommand(IDM_OPEN, 0);
    HandleCommand(IDM_SAVE, 0);
    EXPECT_EQ(aTones, (std::vector<std::pair<ULONG, ULONG>>{{100, 250}, {100, 250}}));
    EXPECT_EQ(user.aViews.size(), 3u);
}

// The limit is counted on the names chosen: 256 are refused with one box and the list kept, 255
// are taken with no second box.
TEST_F(MovieList, MoreThan255ChosenFilesAreRefusedAnd255Accepted) {
    const std::string strMovie = Movie("ibbp-176x144.m1v", "wave.mpg");
    ASSERT_EQ(Start({"-nodive", strMovie}), 0);
    HandleCommand(IDM_STOP, 0);
    DriveIdle();
    const std::string strOther = Movie("odd-162x98.m1v", "other.m1v");
    // 256 copies of one name: duplicates are allowed, only the count matters.
    user.astrChoose.assign(256, strOther);
    HandleCommand(IDM_OPEN, 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Maximum of 255 movies please!"});
    EXPECT_EQ(List(), std::vector<std::string>{strMovie});
    EXPECT_EQ(Title(), "wave.mpg");

    user.astrChoose.assign(255, strOther);
    HandleCommand(IDM_OPEN, 0);
    // Still the single box from the refused 256.
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(cMovies, 255u);
    EXPECT_EQ(iCurrentMovie, 0);
    EXPECT_EQ(Title(), "other.m1v");
}

// The initial name joins the folder of the last opened movie with *.MPG; the filter matches the
// four extensions in any case, so notes.txt is not shown while LOUD.MPG is.
TEST_F(MovieList, TheDialogOpensInTheLastMoviesFolderShowingMoviesOfAnyCase) {
    fs::create_directories(dir.path / "movies");
    const std::string strMovie = Movie("ibbp-176x144.m1v", "movies/wave.mpg");
    Movie("odd-162x98.m1v", "movies/clip.m1v");
    Movie("intra-only.m1v", "movies/LOUD.MPG");
    // A file in the same folder with no movie extension, which must be left out of the names
    // shown.
    std::ofstream(dir.File("movies/notes.txt")) << "not a movie";
    ASSERT_EQ(Start({"-nodive", strMovie}), 0);
    HandleCommand(IDM_STOP, 0);
    user.ulAnswer = DID_CANCEL;
    HandleCommand(IDM_OPEN, 0);
    ASSERT_EQ(user.aViews.size(), 1u);
    EXPECT_EQ(user.astrInitialNames[0], dir.File("movies/*.MPG"));
    EXPECT_EQ(user.aViews[0].strDirectory, dir.File("movies"));
    EXPECT_EQ(user.aViews[0].strFilter, "Movies (*.mpg *.mpeg *.m1v *.mpv)");
    // Upper-case LOUD.MPG comes before clip.m1v, as in byte order.
    EXPECT_EQ(user.aViews[0].astrShown, (std::vector<std::string>{"LOUD.MPG", "clip.m1v", "wave.mpg"}));
    EXPECT_EQ(user.aViews[0].astrFilters,
              (std::vector<std::string>{"Movies (*.mpg *.mpeg *.m1v *.mpv)", "All files (*)"}));
}

// LastFile is stored normalized, so "M/../M/./WAVE.MPG" becomes strMovie; LastBitmap keeps its
// folder and takes the movie's base name, so "/PICS/CLIP12.BMP" becomes "/PICS/WAVE.BMP".
TEST_F(MovieList, OpeningAMovieStoresItsFullNameAndTheNextPicturesName) {
    fs::create_directories(dir.path / "M");
    const std::string strMovie = Movie("ibbp-176x144.m1v", "M/WAVE.MPG");
    ASSERT_EQ(Start({"-nodive"}), 0);
    PrfWriteProfileString(hini, PROFILE_APP, "LastBitmap", "/PICS/CLIP12.BMP");
    // A name as the dialog of another folder might give it.
    user.astrChoose = {dir.File("M/../M/./WAVE.MPG")};
    HandleCommand(IDM_OPEN, 0);
    EXPECT_EQ(ProfileText("LastFile"), strMovie);
    EXPECT_EQ(ProfileText("LastBitmap"), "/PICS/WAVE.BMP");
    EXPECT_EQ(Title(), "WAVE.MPG");

    // Without a last bitmap name, the bare movie name in the current
    // directory.
    PrfWriteProfileString(hini, PROFILE_APP, "LastBitmap", nullptr);
    HandleCommand(IDM_OPEN, 0);
    // The picture name is then the current directory plus the movie's base name, "WAVE", with no
    // extension.
    EXPECT_EQ(ProfileText("LastBitmap"), (fs::current_path() / "WAVE").string());

    // A relative name on the list is stored fully qualified; the picture
    // name stays in the folder of the last one.
    const fs::path pathBefore = fs::current_path();
    // The relative name resolves against dir.path only while it is the current directory; it is
    // restored before the checks so later tests are unaffected.
    fs::current_path(dir.path);
    const char* pszRelative = "M/WAVE.MPG";
    SetMovieList(1, &pszRelative);
    EXPECT_EQ(OpenNextMovie(FALSE, TRUE), 0);
    fs::current_path(pathBefore);
    EXPECT_EQ(ProfileText("LastFile"), strMovie);
    // The folder comes from the LastBitmap written just before, the old current directory, not
    // from the movie's folder.
    EXPECT_EQ(ProfileText("LastBitmap"), (pathBefore / "WAVE").string());
    EXPECT_TRUE(boxes.boxes.empty());
}

// With no profile open both writes fail, each reported in its own box, yet the movie still opens
// and titles the window.
TEST_F(MovieList, NamesThatCannotBeStoredAreToldAndTheMovieOpensAllTheSame) {
    const std::string strMovie = Movie("ibbp-176x144.m1v", "wave.mpg");
    ASSERT_EQ(Start({"-nodive"}), 0);
    // Without the profile neither name can be written.
    const HINI hiniKept = hini;
    hini = nullptr;
    const char* pszMovie = strMovie.c_str();
    SetMovieList(1, &pszMovie);
    EXPECT_EQ(OpenNextMovie(FALSE, TRUE), 0);
    // Restored before any assertion can stop the test, so TearDown closes the real profile.
    hini = hiniKept;
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].strText.rfind("Couldn't write filename to INI file. \n(code = 0x", 0), 0u);
    EXPECT_EQ(boxes.boxes[1].strText.rfind("Couldn't write bitmap filename to INI file. \n(code = 0x", 0), 0u);
    EXPECT_NE(pMovieStream, nullptr);
    EXPECT_EQ(Title(), "wave.mpg");
}

// Save As writes a copy of the open movie; each refusal names its reason and leaves the target,
// the list and the profile unchanged.
TEST_F(MovieList, SaveAsCopiesTheMovieButNeverOverAnotherFile) {
    const std::string strMovie = Movie("ibbp-176x144.m1v", "wave.mpg");
    ASSERT_EQ(Start({"-nodive", strMovie}), 0);
    HandleCommand(IDM_STOP, 0);
    DriveIdle();
    ASSERT_TRUE(ItemEnabled(IDM_SAVE));
    const std::string strMovieBytes = ReadFile(strMovie);
    const std::string strLastFile = ProfileText("LastFile");

    // A new name: a byte-identical copy.
    user.astrChoose = {dir.File("copy.mpg")};
    HandleCommand(IDM_SAVE, 0);
    ASSERT_EQ(user.aViews.size(), 1u);
    EXPECT_EQ(user.aViews[0].strTitle, "Save As");
    EXPECT_EQ(user.aViews[0].strOKButton, "OK");
    EXPECT_TRUE(user.aViews[0].fSave);
    EXPECT_EQ(user.aulFlags[0], FDS_CENTER | FDS_HELPBUTTON | FDS_SAVEAS_DIALOG);
    // The Save As dialog starts in the open movie's folder with the movie pattern.
    EXPECT_EQ(user.astrInitialNames[0], dir.File("*.MPG"));
    EXPECT_EQ(ReadFile(dir.File("copy.mpg")), strMovieBytes);
    EXPECT_TRUE(boxes.boxes.empty());

    // Each failure with its message; nothing is copied.
    std::ofstream(dir.File("taken.mpg")) << "taken";
    // One case per refusal: an existing file, a folder that does not exist, and a name of NAME_MAX
    // + 1 characters, one over the limit.
    const struct {
        std::string strTarget;
        const char* pszText;
    } aCases[] = {
        {dir.File("taken.mpg"), "Movie name already exists, please try again.\n"},
        {dir.File("missing/copy.mpg"), "Selected path doesn't exist, please try again.\n"},
        {dir.File(std::string(NAME_MAX + 1, 'x').c_str()), "The filename is too long, please try again.\n"},
    };
    for (const auto& c : aCases) {
        // Cleared per case so each target must yield exactly its own single message.
        boxes.boxes.clear();
        user.astrChoose = {c.strTarget};
        HandleCommand(IDM_SAVE, 0);
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{c.pszText}) << c.strTarget;
    }
    EXPECT_EQ(ReadFile(dir.File("taken.mpg")), "taken");
    // The missing folder is not created by the failed save.
    EXPECT_FALSE(fs::exists(dir.File("missing")));

    // A folder that refuses new files (for root, one of the kernel's).
    const std::string strFolder = geteuid() == 0 ? "/sys" : dir.File("ro");
    if (geteuid() != 0) {
        fs::create_directory(strFolder);
        fs::permissions(strFolder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    boxes.boxes.clear();
    user.astrChoose = {strFolder + "/copy.mpg"};
    HandleCommand(IDM_SAVE, 0);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"File may already exist, please try again.\n"});
    // Write permission is given back so the temporary directory can be removed at the end.
    if (geteuid() != 0) fs::permissions(strFolder, fs::perms::owner_all);

    // The list, the open movie and the profile stay as they were.
    EXPECT_EQ(List(), std::vector<std::string>{strMovie});
    EXPECT_EQ(ProfileText("LastFile"), strLastFile);
    EXPECT_EQ(Title(), "wave.mpg");
    EXPECT_NE(pMovieStream, nullptr);
}

// A drag is accepted only when every file has one of the four movie extensions in any case; "mpg"
// with no dot is refused.
TEST_F(MovieList, ADragWithAnyFileThatIsNoMovieIsRefused) {
    ASSERT_EQ(Start({"-nodive"}), 0);
    EXPECT_FALSE(DragOver({dir.File("A.MPG"), dir.File("notes.TXT")}));
    EXPECT_FALSE(DragOver({dir.File("mpg")}));
    EXPECT_TRUE(DragOver({dir.File("A.Mpg")}));
    EXPECT_TRUE(DragOver({dir.File("b.mpeg"), dir.File("c.M1V"), dir.File("d.mpv")}));

    // The answers themselves.
    const char* apszRefused[] = {"/m/A.MPG", "/m/notes.TXT"};
    DRAGINFO* pdinfo = CreateFileDraginfo(2, apszRefused);
    // Sent straight to the window procedure, a refusal is DOR_NEVERDROP with a zero operation.
    EXPECT_EQ(WinSendMsg(hwndClient, DM_DRAGOVER, MpFromPointer(pdinfo), 0), MrFrom2Short(DOR_NEVERDROP, 0));
    DeleteFileDraginfo(pdinfo);
    const char* apszAccepted[] = {"/m/A.Mpg"};
    pdinfo = CreateFileDraginfo(1, apszAccepted);
    // The exact reply the client gives for an accepted drag.
    EXPECT_EQ(uintptr_t(WinSendMsg(hwndClient, DM_DRAGOVER, MpFromPointer(pdinfo), 0)), 0xBFFF0001u);
    DeleteFileDraginfo(pdinfo);
    // Dragging over, accepted or not, never touches the list or shows a box.
    EXPECT_EQ(cMovies, 0u);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The drag entering the window stops playback; the drop replaces the list, opens and plays the
// first, and the list runs on to the end of the second.
TEST_F(MovieList, DroppingMoviesOnAPlayingWindowStopsItReplacesTheListAndPlaysTheFirst) {
    ASSERT_EQ(Start({"-nodive", "-unlimited", FixturePath("ibbp-176x144.m1v")}), 0);
    ASSERT_TRUE(fPlaying);
    const std::vector<std::string> astrDropped = {Movie("odd-162x98.m1v", "one.m1v"),
                                                  Movie("intra-only.m1v", "two.M1V")};
    // The drag stops the movie as it enters the window.
    ASSERT_TRUE(DragOver(astrDropped));
    EXPECT_FALSE(fPlaying);
    Drop(astrDropped);
    EXPECT_EQ(List(), astrDropped);
    EXPECT_EQ(iCurrentMovie, 0);
    EXPECT_EQ(Title(), "one.m1v");
    EXPECT_EQ(cxPicture, 162);
    EXPECT_TRUE(fPlaying);
    // The list plays on to the end of the second.
    ASSERT_TRUE(DriveUntil([] { return fAtEnd && !fPlaying; }));
    EXPECT_EQ(iCurrentMovie, 1);
    EXPECT_EQ(Title(), "two.M1V");
    EXPECT_TRUE(boxes.boxes.empty());
}

// A drop that arrives while playing stores the new list but opens nothing yet; the pending flag
// makes a later paint open the first movie and play it.
TEST_F(MovieList, ADropThatFindsTheMoviePlayingOpensTheNewListAtTheNextPaint) {
    ASSERT_EQ(Start({"-nodive", "-slow", FixturePath("ibbp-176x144.m1v")}), 0);
    ASSERT_TRUE(fPlaying);
    // Dropped without a drag over the window first, as a drop the stop did
    // not reach would come.
    const std::string strDropped = Movie("odd-162x98.m1v", "one.mpg");
    const char* apsz[] = {strDropped.c_str()};
    DRAGINFO* pdinfo = CreateFileDraginfo(1, apsz);
    EXPECT_EQ(WinSendMsg(hwndClient, DM_DROP, MpFromPointer(pdinfo), 0), MRESULT(0));
    DeleteFileDraginfo(pdinfo);
    EXPECT_TRUE(fNewListPending);
    EXPECT_EQ(List(), std::vector<std::string>{strDropped});
    // -1: no movie of the new list has been opened yet.
    EXPECT_EQ(iCurrentMovie, -1);
    ASSERT_TRUE(DriveUntil([] { return !fNewListPending; }));
    EXPECT_EQ(iCurrentMovie, 0);
    EXPECT_EQ(Title(), "one.mpg");
    EXPECT_TRUE(fPlaying);
    // More than two pictures shown confirms playback runs after the deferred open.
    ASSERT_TRUE(DriveUntil([] { return cPicturesShown > 2; }));
}

// 300 hard links give 300 distinct names without 300 copies of the data; only the first 255 are
// kept, in drop order, with a single box.
TEST_F(MovieList, ADropOfMoreThan255FilesKeepsTheFirst255AndSaysSoOnce) {
    ASSERT_EQ(Start({"-nodive"}), 0);
    const std::string strMovie = Movie("intra-only.m1v", "m.mpg");
    std::vector<std::string> astrDropped;
    for (int i = 0; i < 300; ++i) {
        const std::string strName = "m" + std::to_string(i) + ".mpg";
        fs::create_hard_link(strMovie, dir.File(strName.c_str()));
        astrDropped.push_back(dir.File(strName.c_str()));
    }
    ASSERT_TRUE(DragOver(astrDropped));
    Drop(astrDropped);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Maximum of 255 movies please!"});
    ASSERT_EQ(cMovies, 255u);
    EXPECT_EQ(List(), std::vector<std::string>(astrDropped.begin(), astrDropped.begin() + 255));
    EXPECT_EQ(Title(), "m0.mpg");
    EXPECT_TRUE(fPlaying);
}

TEST_F(MovieList, AListOfThreePlaysInOrderAndStopsOrLoopsAtItsEnd) {
    const std::vector<std::string> astrList = {Movie("intra-only.m1v", "a.m1v"), Movie("odd-162x98.m1v", "b.m1v"),
                                               Movie("slices-rows.m1v", "c.m1v")};
    // Two runs in one test, one per looping option; EndRun between them leaves a clean start for
    // the second.
    for (const char* pszLoop : {"-noloop", "-loop"}) {
        SCOPED_TRACE(pszLoop);
        // Paced, so that no movie can open and end within one round of
        // events, unseen by the watch of the titles.
        ASSERT_EQ(Start({"-nodive", "-fast", pszLoop, astrList[0], astrList[1], astrList[2]}), 0);
        // The titles in the order shown.
        std::vector<std::string> astrTitles{Title()};
        // Appends the title whenever it changes and always returns false, so it records on every
        // round without ever ending the wait on its own.
        auto fWatch = [&] {
            if (Title() != astrTitles.back()) astrTitles.push_back(Title());
            return false;
        };
        if (std::string(pszLoop) == "-noloop") {
            // fWatch is evaluated first, so the last title is recorded in the same round the end
            // is seen.
            ASSERT_TRUE(DriveUntil([&] { return fWatch() || (fAtEnd && !fPlaying); }));
            EXPECT_EQ(astrTitles, (std::vector<std::string>{"a.m1v", "b.m1v", "c.m1v"}));
            EXPECT_EQ(iCurrentMovie, 2);
            aTones.clear();
            // At the end of the list Play is refused with one tone; Rewind then clears fAtEnd.
            HandleCommand(IDM_PLAY, 0);
            EXPECT_EQ(aTones.size(), 1u) << "Play is refused at the end";
            HandleCommand(IDM_REWIND, 0);
            EXPECT_FALSE(fAtEnd) << "back to the start of the last movie";
        } else {
            // Five titles show the wrap: after c.m1v the list starts again with a.m1v and b.m1v.
            ASSERT_TRUE(DriveUntil([&] { return fWatch() || astrTitles.size() >= 5; }));
            EXPECT_EQ(astrTitles, (std::vector<std::string>{"a.m1v", "b.m1v", "c.m1v", "a.m1v", "b.m1v"}));
            EXPECT_TRUE(fPlaying);
            EXPECT_FALSE(fAtEnd);
        }
        EXPECT_TRUE(boxes.boxes.empty());
        EndRun();
    }
}

}  // namespace
}  // namespace shell_test
