// A full or unwritable disk under the files the player writes: the profile
// KAVIRO.INI when a movie opens, a Save As copy, a captured bitmap, and the
// window-position store WINPOS.INI at the end of a run. The faults are armed
// through the platform layer's file faults (as root, permissions refuse
// nothing). Each ends in its message, or in none where none is given, with
// nothing half-written under any name and the file that was there whole,
// and the window goes on answering commands.
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/file_dialog.h"
#include "platform/file_faults.h"
#include "platform/profile.h"
#include "tests/shell/player_run.h"

namespace shell_test {
namespace {

// Answers every file dialog with OK and the names given.
struct DialogAnswers {
    std::vector<std::string> astrChoose;
    std::vector<std::string> astrTitles;
    DialogAnswers() { SetFileDialogResponder(&DialogAnswers::Answer, this); }
    ~DialogAnswers() { SetFileDialogResponder(nullptr, nullptr); }
    static ULONG Answer(void* pContext, const FileDialogView& view, std::vector<std::string>* pastrChosen) {
        auto* p = static_cast<DialogAnswers*>(pContext);
        p->astrTitles.push_back(view.strTitle);
        *pastrChosen = p->astrChoose;
        return DID_OK;
    }
};

std::string Contents(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> astr;
    for (const auto& entry : fs::directory_iterator(folder)) astr.push_back(entry.path().filename().string());
    std::sort(astr.begin(), astr.end());
    return astr;
}

class DiskFaults : public PlayerRun {
  protected:
    DialogAnswers dialogs;

    void TearDown() override {
        DisarmFileFaults();
        PlayerRun::TearDown();
    }

    // The window answers: Step shows the next picture.
    static bool StepShowsAPicture() {
        const int cBefore = cPicturesShown;
        HandleCommand(IDM_STEP, 0);
        return DriveUntil([cBefore] { return cPicturesShown > cBefore; });
    }
};

TEST_F(DiskFaults, EachFileThatCannotBeWrittenIsToldAndNothingIsLost) {
    const std::string strFirst = Movie("ibbp-176x144.m1v", "first.mpg");
    const std::string strSecond = Movie("ibbp-176x144.m1v", "second.mpg");
    const std::string strProfile = dir.File("KAVIRO.INI");
    const std::string strCopy = dir.File("copy.mpg");
    const std::string strPicture = dir.File("PICTURE.BMP");
    ASSERT_EQ(Start({"-nodive", "-slow", strFirst}), 0);
    HandleCommand(IDM_STOP, 0);
    DriveIdle();
    ASSERT_FALSE(fPlaying);
    ASSERT_TRUE(StepShowsAPicture());

    const auto open = [&] {
        dialogs.astrChoose = {strSecond};
        HandleCommand(IDM_OPEN, 0);
    };
    const auto saveAs = [&] {
        dialogs.astrChoose = {strCopy};
        HandleCommand(IDM_SAVE, 0);
    };
    const auto savePicture = [&] {
        dialogs.astrChoose = {strPicture};
        HandleCommand(IDM_SAVEBITMAP, 0);
    };
    const std::vector<std::string> astrProfileBoxes = {"Couldn't write filename to INI file. \n(code = 0x",
                                                       "Couldn't write bitmap filename to INI file. \n(code = 0x"};
    const struct {
        const char* pszCase;
        std::string strPath;
        WriteFaultStep step;
        int iErrno;
        std::function<void()> command;
        // Each box's text begins with its entry.
        std::vector<std::string> astrBoxes;
    } aCases[] = {
        {"opening a movie, KAVIRO.INI on a full disk", strProfile, WriteFaultStep::AtWrite, ENOSPC, open,
         astrProfileBoxes},
        {"opening a movie, KAVIRO.INI in a folder that refuses", strProfile, WriteFaultStep::AtCreate, EACCES, open,
         astrProfileBoxes},
        {"Save As onto a full disk", strCopy, WriteFaultStep::AtWrite, ENOSPC, saveAs,
         {"Disk is full, please try again.\n"}},
        {"Save As into a folder that refuses", strCopy, WriteFaultStep::AtCreate, EACCES, saveAs,
         {"File may already exist, please try again.\n"}},
        {"Save As onto a failing disk", strCopy, WriteFaultStep::AtWrite, EIO, saveAs,
         {"Save was not successful, please check and try again.\n"}},
        {"saving the picture onto a full disk", strPicture, WriteFaultStep::AtWrite, ENOSPC, savePicture,
         {"Couldn't write bitmap file " + strPicture}},
        {"saving the picture into a folder that refuses", strPicture, WriteFaultStep::AtCreate, EROFS, savePicture,
         {"Couldn't open bitmap file " + strPicture}},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.pszCase);
        const std::string strProfileBefore = Contents(strProfile);
        const std::vector<std::string> astrNamesBefore = Names(dir.path);
        boxes.boxes.clear();
        aTones.clear();
        ArmWriteFault({c.strPath, c.step, c.iErrno});
        c.command();
        DriveIdle();
        EXPECT_GT(FileFaultStrikes(), 0);
        DisarmFileFaults();

        ASSERT_EQ(boxes.boxes.size(), c.astrBoxes.size());
        for (size_t i = 0; i < c.astrBoxes.size(); ++i) {
            EXPECT_EQ(boxes.boxes[i].strText.substr(0, c.astrBoxes[i].size()), c.astrBoxes[i]);
            EXPECT_EQ(boxes.boxes[i].strTitle, "KAVIRO Error");
        }
        EXPECT_TRUE(aTones.empty());
        // Nothing new under any name, no temporary file left, and the
        // profile as it was, whole.
        EXPECT_EQ(Names(dir.path), astrNamesBefore);
        EXPECT_EQ(Contents(strProfile), strProfileBefore);
        // The window goes on: the movie (the one just opened, if any) is
        // there and steps.
        ASSERT_NE(pMovieStream, nullptr);
        EXPECT_FALSE(fPlaying);
        EXPECT_TRUE(StepShowsAPicture());
    }
    EXPECT_EQ(Title(), "second.mpg");

    // With the disk back, the same commands write what they could not.
    boxes.boxes.clear();
    saveAs();
    savePicture();
    DriveIdle();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(Contents(strCopy), Contents(strSecond));
    EXPECT_TRUE(fs::exists(strPicture));
}

// The window position cannot be stored at the end of a run: the run ends
// as always, without a message, and the store keeps the position of the
// run before, whole; the next run starts there.
TEST_F(DiskFaults, AWindowPositionThatCannotBeStoredLeavesTheOneBefore) {
    const std::string strStore = dir.File("WINPOS.INI");
    ASSERT_EQ(Start({"-nodive"}), 0);
    EndRun();
    const std::string strStored = Contents(strStore);
    ASSERT_NE(strStored.find("WindowPos"), std::string::npos);

    ASSERT_EQ(Start({"-nodive"}), 0);
    const SWP swpStored = Pos(hwndFrame);
    WinSetWindowPos(hwndFrame, HWND_TOP, swpStored.x + 37, swpStored.y + 23, 0, 0, SWP_MOVE);
    DriveIdle();
    ASSERT_EQ(Pos(hwndFrame).x, swpStored.x + 37);
    boxes.boxes.clear();
    ArmWriteFault({strStore, WriteFaultStep::AtWrite, ENOSPC});
    EXPECT_EQ(Close(), 0);
    EXPECT_GT(FileFaultStrikes(), 0);
    DisarmFileFaults();
    ForgetRun();
    fStarted = fShutDown = false;
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(Contents(strStore), strStored);
    EXPECT_EQ(Names(dir.path), (std::vector<std::string>{"KAVIRO.INI", "WINPOS.INI"}));

    ASSERT_EQ(Start({"-nodive"}), 0);
    const SWP swp = Pos(hwndFrame);
    EXPECT_EQ(swp.x, swpStored.x);
    EXPECT_EQ(swp.y, swpStored.y);
}

}  // namespace
}  // namespace shell_test
