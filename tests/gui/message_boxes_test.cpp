// The two message boxes every part reports through, and the help failures:
// exact texts, titles, owners, styles and the buffer limits.
#include <gtest/gtest.h>

#include <string>

#include "shell/client_window.h"
#include "shell/message_boxes.h"
#include "tests/gui/message_box_log.h"

namespace {

// Each case reads the platform error set just before the call. The box always has the error title,
// the desktop as parent and owner, and window id 0.
TEST(ErrorBox, WithCodePutsTheTextABlankAndTheHexCodeOnTheNextLine) {
    struct Case {
        ULONG ulError;
        const char* pszExpected;
    } const cases[] = {
        {0x1A2B, "Failed to open KAVIRO.INI file. \n(code = 0x1A2B)"},
        {0xF, "Failed to open KAVIRO.INI file. \n(code = 0xF)"},  // no leading zeros
        {0xDEADBEEF, "Failed to open KAVIRO.INI file. \n(code = 0xDEADBEEF)"},  // upper case
        {0, "Failed to open KAVIRO.INI file. \n(code = 0x0)"},
    };
    for (const Case& c : cases) {
        // A fresh log per case means boxes[0] is always this case's box.
        MessageBoxLog log;
        SetLastPlatformError(c.ulError);
        ErrorBox("Failed to open KAVIRO.INI file.", TRUE);
        ASSERT_EQ(log.boxes.size(), 1u);
        const RecordedBox& box = log.boxes[0];
        EXPECT_EQ(box.strText, c.pszExpected);
        EXPECT_TRUE(box.fHasTitle);
        EXPECT_EQ(box.strTitle, "KAVIRO Error");
        EXPECT_EQ(box.hwndParent, HWND_DESKTOP);
        EXPECT_EQ(box.hwndOwner, HWND_DESKTOP);
        EXPECT_EQ(box.idWindow, 0u);
        EXPECT_EQ(box.flStyle, MB_OK | MB_ERROR);
    }
}

// When the code flag is FALSE, the platform error set just before must not appear in the text.
TEST(ErrorBox, WithoutCodeShowsTheTextAlone) {
    MessageBoxLog log;
    SetLastPlatformError(0x55);
    ErrorBox("Unexpected read error.", FALSE);
    ASSERT_EQ(log.boxes.size(), 1u);
    EXPECT_EQ(log.boxes[0].strText, "Unexpected read error.");
    EXPECT_EQ(log.boxes[0].strTitle, "KAVIRO Error");
    EXPECT_EQ(log.boxes[0].flStyle, MB_OK | MB_ERROR);
}

TEST(ErrorBox, FormattedTextIsCutTo255Characters) {
    MessageBoxLog log;
    const std::string strLong(300, 'x');
    SetLastPlatformError(0x1234);
    // With the code added the text passes 255 characters, so the cut drops the whole code suffix
    // and keeps 255 x's.
    ErrorBox(strLong.c_str(), TRUE);
    // Without a code the text is shown as given.
    ErrorBox(strLong.c_str(), FALSE);
    ASSERT_EQ(log.boxes.size(), 2u);
    EXPECT_EQ(log.boxes[0].strText, std::string(255, 'x'));
    EXPECT_EQ(log.boxes[1].strText, strLong);

    // A text that just fits keeps its code's closing parenthesis.
    const std::string strFits(255 - std::string(" \n(code = 0x1234)").size(), 'y');
    SetLastPlatformError(0x1234);
    ErrorBox(strFits.c_str(), TRUE);
    ASSERT_EQ(log.boxes.size(), 3u);
    EXPECT_EQ(log.boxes[2].strText, strFits + " \n(code = 0x1234)");
}

// The same line goes to the box and to standard output, with a trailing newline. Its title differs
// from the one ErrorBox uses.
TEST(DiveErrorBox, ShowsOneLineWithTheResultAndWritesItToStandardOutput) {
    MessageBoxLog log;
    testing::internal::CaptureStdout();
    DiveErrorBox("Error in DiveBlitImage", 0x1001);
    const std::string strOut = testing::internal::GetCapturedStdout();
    ASSERT_EQ(log.boxes.size(), 1u);
    const RecordedBox& box = log.boxes[0];
    EXPECT_EQ(box.strText, "Error in DiveBlitImage (code = 0x1001)\n");
    EXPECT_EQ(strOut, "Error in DiveBlitImage (code = 0x1001)\n");
    EXPECT_EQ(box.strTitle, "KAVIRO DIVE Error");
    EXPECT_EQ(box.hwndParent, HWND_DESKTOP);
    EXPECT_EQ(box.hwndOwner, HWND_DESKTOP);
    EXPECT_EQ(box.idWindow, 0u);
    EXPECT_EQ(box.flStyle, MB_OK | MB_ERROR);
}

// Here the limit is 259 characters for both the box and standard output, so the code and the
// newline are cut off as well.
TEST(DiveErrorBox, FormattedTextIsCutTo259Characters) {
    MessageBoxLog log;
    const std::string strLong(300, 'd');
    testing::internal::CaptureStdout();
    DiveErrorBox(strLong.c_str(), 0xABCDEF);
    const std::string strOut = testing::internal::GetCapturedStdout();
    ASSERT_EQ(log.boxes.size(), 1u);
    EXPECT_EQ(log.boxes[0].strText, std::string(259, 'd'));
    EXPECT_EQ(strOut, std::string(259, 'd'));
}

// The owner is whatever hwndFrame holds at the time of the call, so the test points it at a local
// MessageReceiver.
TEST(HelpErrorBox, HasNoTitleOfItsOwnAndBelongsToTheFrame) {
    MessageBoxLog log;
    HWND hwndSavedFrame = hwndFrame;
    MessageReceiver frame;
    hwndFrame = &frame;
    HelpErrorBox("Failed to load Help Manager");
    // It is restored before any ASSERT, so an early return cannot leave hwndFrame pointing at the
    // local receiver after it is destroyed.
    hwndFrame = hwndSavedFrame;
    ASSERT_EQ(log.boxes.size(), 1u);
    const RecordedBox& box = log.boxes[0];
    EXPECT_EQ(box.strText, "Failed to load Help Manager");
    EXPECT_FALSE(box.fHasTitle);
    EXPECT_EQ(box.hwndParent, HWND_DESKTOP);
    EXPECT_EQ(box.hwndOwner, &frame);
    EXPECT_EQ(box.idWindow, 222u);
    EXPECT_EQ(box.flStyle, MB_OK | MB_ERROR);
}

}  // namespace
