// Binding DIVE at start-up: a missing module, a module that lacks an entry
// point, the screen depth and the menu items, and the capabilities dialog.
#include <gtest/gtest.h>

#include <string>

#include "display/dive_binding.h"
#include "output/color_tables.h"
#include "shell/client_window.h"
#include "shell/resources/resources.h"
#include "tests/gui/dive_test_support.h"
#include "tests/gui/message_box_log.h"

namespace {

// Each test starts with no binding, freshly loaded menus and fUseDive set to 1, so a test can see
// OpenDiveInstance clear the flag; TearDown closes the instance before destroying the menus and
// forgetting the binding, and sets fUseDive back to 0 so later suites start on the bitmap path.
class DiveBinding : public ::testing::Test {
  protected:
    void SetUp() override {
        ForgetDiveBinding();
        LoadDiveMenus();
        fUseDive = 1;
    }
    void TearDown() override {
        CloseDiveInstance();
        DestroyDiveMenus();
        ForgetDiveBinding();
        fUseDive = 0;
    }
};

// An empty directory holds no module, yet BindDiveFrom still returns 0 and shows nothing; both the
// main menu and the popup keep the plain item text, with both DIVE items disabled.
TEST_F(DiveBinding, WithoutTheModuleRunsOnTheBitmapPathWithTheItemsDisabledAndNoMessage) {
    MessageBoxLog log;
    EXPECT_EQ(BindDiveFrom(EmptyDirectory()), 0);
    EXPECT_FALSE(fDiveAvailable);
    OpenDiveInstance();
    EXPECT_FALSE(fDiveAvailable);
    EXPECT_FALSE(fUseDive);
    EXPECT_EQ(hDive, 0u);
    for (HWND hwnd : {hwndMenu, hwndPopup}) {
        EXPECT_TRUE(ItemDisabled(hwnd, IDM_USEDIVE));
        EXPECT_TRUE(ItemDisabled(hwnd, IDM_DIVEDETAILS));
        EXPECT_EQ(ItemText(hwnd, IDM_USEDIVE), "~Use DIVE");
    }
    EXPECT_TRUE(log.boxes.empty());
}

// The last platform error is cleared first; the message is then checked only up to "0x" and at its
// closing parenthesis, so the hex code in between is not fixed by the test.
TEST_F(DiveBinding, AModuleLackingAnEntryPointEndsStartUpWithItsNameInTheMessage) {
    MessageBoxLog log;
    SetLastPlatformError(0);
    EXPECT_EQ(BindDiveFrom(KAVIRO_LACKING_DIVE_DIR), -1);
    EXPECT_FALSE(fDiveAvailable);
    ASSERT_EQ(log.boxes.size(), 1u);
    const std::string strPrefix =
        "Failed to load DiveBlitImage.  Your DIVE.DLL, generally in \\mmos2\\dll may be corrupted. \n(code = 0x";
    // The code in the message comes from the failed load, so only the fixed text around it is
    // compared.
    EXPECT_EQ(log.boxes[0].strText.substr(0, strPrefix.size()), strPrefix);
    EXPECT_EQ(log.boxes[0].strText.back(), ')');
    EXPECT_EQ(log.boxes[0].strTitle, "KAVIRO Error");
    // Nothing of the damaged module is left to call.
    EXPECT_EQ(pfnDiveQueryCaps, nullptr);
    EXPECT_EQ(pfnDiveOpen, nullptr);
}

// Expecting a depth of 24 ties this test to a screen that DIVE reports as true colour.
TEST_F(DiveBinding, TheRealModuleNamesATrueColourScreenInBothMenus) {
    MessageBoxLog log;
    ASSERT_EQ(BindDiveFrom(ProgramDirectory()), 0);
    ASSERT_TRUE(fDiveAvailable);
    OpenDiveInstance();
    EXPECT_TRUE(fDiveAvailable);
    EXPECT_NE(hDive, 0u);
    EXPECT_EQ(bScreenDepth, 24);
    for (HWND hwnd : {hwndMenu, hwndPopup}) {
        EXPECT_EQ(ItemText(hwnd, IDM_USEDIVE), "Use DIVE - 16M Colors");
        EXPECT_FALSE(ItemDisabled(hwnd, IDM_USEDIVE));
        EXPECT_FALSE(ItemDisabled(hwnd, IDM_DIVEDETAILS));
    }
    EXPECT_TRUE(log.boxes.empty());
}

// Depths 8, 16 and 24 name their colour count; 15 and 32 are usable but keep the plain text; 4 is
// not usable at all.
TEST_F(DiveBinding, ScreenDepthDecidesTheItemTextAndWhetherDiveIsUsable) {
    struct Case {
        uint32_t ulDepth;
        bool fUsable;
        const char* pszText;
    } const cases[] = {
        {8, true, "Use DIVE - 256 Colors"},   {16, true, "Use DIVE - 64K Colors"},
        {24, true, "Use DIVE - 16M Colors"},  {15, true, "~Use DIVE"},
        {32, true, "~Use DIVE"},              {4, false, "~Use DIVE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ulDepth);
        MessageBoxLog log;
        // Menus and fake state are rebuilt for each case, because the previous case's
        // OpenDiveInstance changed the item text, fUseDive and the fake's call counts.
        DestroyDiveMenus();
        LoadDiveMenus();
        fUseDive = 1;
        ASSERT_EQ(BindDiveFrom(KAVIRO_FAKE_DIVE_DIR), 0);
        FakeDiveState* pFake = FakeDive();
        ASSERT_NE(pFake, nullptr);
        *pFake = FakeDiveState{};
        // The depth is set after the reset, so it is the only control that differs from the
        // default state.
        pFake->ulDepth = c.ulDepth;
        OpenDiveInstance();
        // The flags are integers, so they are converted to bool before being compared with the
        // table.
        EXPECT_EQ(bool(fDiveAvailable), c.fUsable);
        EXPECT_EQ(bool(fUseDive), c.fUsable);
        for (HWND hwnd : {hwndMenu, hwndPopup}) {
            EXPECT_EQ(ItemText(hwnd, IDM_USEDIVE), c.pszText);
            EXPECT_EQ(ItemDisabled(hwnd, IDM_USEDIVE), !c.fUsable);
            EXPECT_EQ(ItemDisabled(hwnd, IDM_DIVEDETAILS), !c.fUsable);
        }
        // Only a usable screen gets an instance.
        EXPECT_EQ(pFake->acCalls[FAKE_OPEN], c.fUsable ? 1 : 0);
        EXPECT_TRUE(log.boxes.empty());
        // Closing here lets the next case's OpenDiveInstance start without an instance, which
        // keeps its open count at 0 or 1.
        CloseDiveInstance();
    }
}

// Either failure disables DIVE silently; the loop checks one item in the main menu and the other
// in the popup.
TEST_F(DiveBinding, AFailedQueryOrOpenLeavesDiveUnusableWithoutAMessage) {
    for (FakeDiveEntry entry : {FAKE_QUERYCAPS, FAKE_OPEN}) {
        MessageBoxLog log;
        DestroyDiveMenus();
        LoadDiveMenus();
        fUseDive = 1;
        ASSERT_EQ(BindDiveFrom(KAVIRO_FAKE_DIVE_DIR), 0);
        FakeDiveState* pFake = FakeDive();
        ASSERT_NE(pFake, nullptr);
        *pFake = FakeDiveState{};
        pFake->aulFailWith[entry] = DIVE_ERR_NO_SCREEN;
        OpenDiveInstance();
        EXPECT_FALSE(fDiveAvailable);
        EXPECT_FALSE(fUseDive);
        EXPECT_EQ(hDive, 0u);
        EXPECT_TRUE(ItemDisabled(hwndMenu, IDM_USEDIVE));
        EXPECT_TRUE(ItemDisabled(hwndPopup, IDM_DIVEDETAILS));
        EXPECT_TRUE(log.boxes.empty());
    }
}

TEST(DiveCapabilities, ColourEncodingsAreNamedByTheirNumberOfColours) {
    const struct {
        uint32_t fcc;
        const char* pszText;
    } cases[] = {
        {FOURCC_LUT8, "256"}, {FOURCC_R565, "64K"}, {FOURCC_R664, "64K"}, {FOURCC_R555, "32K"},
        {FOURCC_RGB3, "16M"}, {FOURCC_BGR3, "16M"}, {FOURCC_RGB4, "16M"}, {FOURCC_BGR4, "16M"},
        {FOURCC_Y2X2, "???"}, {0, "???"},
    };
    for (const auto& c : cases) EXPECT_STREQ(ColorEncodingText(c.fcc), c.pszText) << std::hex << c.fcc;
}

// The dialog is filled and then read back while it is open; the observer
// closes it, so the test never waits.
struct DialogFields {
    // The ten control texts, in control-id order starting at IDC_DIVECAPS_FIRST.
    std::string astrFields[10];
    ULONG idDialog = 0;
    USHORT usCommand = DID_OK;  // the command that closes the dialog
};

// The dialog observer calls this while the dialog is open: it copies each of the ten controls,
// then sends usCommand as a push-button WM_COMMAND, which ends the dialog so WinDlgBox returns.
void ReadCapsFields(void* pContext, HWND hwndDlg, ULONG idDlg) {
    auto* pFields = static_cast<DialogFields*>(pContext);
    pFields->idDialog = idDlg;
    for (ULONG i = 0; i < 10; ++i) {
        // The buffer is zero-filled, so an empty control reads back as an empty string.
        char ach[32] = {};
        WinQueryDlgItemText(hwndDlg, IDC_DIVECAPS_FIRST + i, sizeof ach, ach);
        pFields->astrFields[i] = ach;
    }
    WinSendMsg(hwndDlg, WM_COMMAND, MpFrom2Short(pFields->usCommand, 0), MpFrom2Short(CMDSRC_PUSHBUTTON, 0));
}

TEST(DiveCapabilities, DialogShowsTheTenValuesOfStartUp) {
    RegisterProgramResources();
    // DiveCaps is global, so it is saved and restored after the dialog closes, leaving other tests
    // unaffected.
    const DIVE_CAPS saved = DiveCaps;
    DiveCaps = DIVE_CAPS{};
    // A flag of 1 shows as "YES" and a flag of 0 as "NO"; R565 shows as "64K", matching
    // ColorEncodingText.
    DiveCaps.fScreenDirect = 1;
    DiveCaps.fBankSwitched = 0;
    DiveCaps.ulDepth = 16;
    DiveCaps.ulHorizontalResolution = 1280;
    DiveCaps.ulVerticalResolution = 1024;
    DiveCaps.ulScanLineBytes = 2560;
    DiveCaps.fccColorEncoding = FOURCC_R565;
    DiveCaps.ulApertureSize = 4194304;
    DiveCaps.ulInputFormats = 2;
    DiveCaps.ulOutputFormats = 1;

    DialogFields fields;
    SetDialogObserver(ReadCapsFields, &fields);
    const ULONG ulResult = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, DiveCapsDlgProc, nullptr, IDD_DIVECAPS, nullptr);
    SetDialogObserver(nullptr, nullptr);
    DiveCaps = saved;

    // Closing with DID_OK makes WinDlgBox return 1.
    EXPECT_EQ(ulResult, 1u);
    EXPECT_EQ(fields.idDialog, IDD_DIVECAPS);
    const char* const apszExpected[10] = {"YES", "NO", "16", "1280", "1024", "2560", "64K", "4194304", "2", "1"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(fields.astrFields[i], apszExpected[i]) << "field " << 401 + i;
}

// Sending the dialog's own OK id instead of DID_OK ends the dialog with that id as its result.
TEST(DiveCapabilities, TheDialogsOwnOkButtonClosesItThroughTheDefaultProcedure) {
    RegisterProgramResources();
    DialogFields fields;
    fields.usCommand = IDC_DIVECAPS_OK;
    SetDialogObserver(ReadCapsFields, &fields);
    const ULONG ulResult = WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, DiveCapsDlgProc, nullptr, IDD_DIVECAPS, nullptr);
    SetDialogObserver(nullptr, nullptr);
    EXPECT_EQ(ulResult, ULONG(IDC_DIVECAPS_OK));
}

}  // namespace
