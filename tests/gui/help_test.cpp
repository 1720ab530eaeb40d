// On-line help: the help library beside the program has a panel for every
// entry of the help tables, the help instance is made and tied to the frame
// at start-up, a missing library is reported once, the three help commands
// and their failures; and the product-information dialog.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "decoder/bit_reader.h"
#include "platform/help_library.h"
#include "shell/client_window.h"
#include "shell/help.h"
#include "shell/resources/resources.h"
#include "tests/gui/dive_test_support.h"
#include "tests/gui/message_box_log.h"
#include "tests/gui/test_client.h"

namespace {

// The library beside the test program is loaded once and the same copy goes to every test. fLoaded
// is set even when loading fails, so a failed load is reported once and not tried again.
const HelpLibrary& InstalledLibrary() {
    static HelpLibrary library;
    static bool fLoaded = false;
    if (!fLoaded) {
        std::string strError;
        bool fUnreadable = false;
        const std::string strPath = ProgramDirectory() + "/KAVIRO.HLP";
        EXPECT_TRUE(LoadHelpLibrary(strPath.c_str(), &library, &strError, &fUnreadable)) << strError;
        fLoaded = true;
    }
    return library;
}

// The main table must have exactly one entry. The subtable is compared as a set of item and panel
// pairs, so order does not matter, and the separate count check catches a duplicate pair that the
// set would fold away.
TEST(HelpTables, TieTheMainFrameAndEachMenuItemToItsPanel) {
    ASSERT_EQ(helpTableMain.cEntries, 1u);
    EXPECT_EQ(helpTableMain.pEntries[0].idWindow, 10);
    EXPECT_EQ(helpTableMain.pEntries[0].idSubtable, 2500);
    EXPECT_EQ(helpTableMain.pEntries[0].idExtendedPanel, 40000);
    const std::set<std::pair<int, int>> expected = {
        {100, 40020}, {101, 40021}, {102, 30002}, {120, 30046}, {122, 30004}, {123, 30005},
        {124, 30006}, {125, 30007}, {126, 30008}, {127, 30009}, {128, 30010}, {110, 40030},
        {116, 30011}, {111, 40031}, {112, 40032}, {115, 30013}, {113, 30014}, {114, 30015},
        {200, 40040}, {203, 40041}, {202, 40042}, {201, 40043}, {204, 40044},
        {129, 30012},  // the movie's own rate, the fifth pace
    };
    std::set<std::pair<int, int>> actual;
    for (ULONG i = 0; i < helpSubtableMain.cEntries; ++i)
        actual.insert({helpSubtableMain.pEntries[i].idItem, helpSubtableMain.pEntries[i].idPanel});
    EXPECT_EQ(helpSubtableMain.cEntries, expected.size());
    EXPECT_EQ(actual, expected);
    // The toolbar buttons have no help of their own.
    for (const auto& entry : actual) EXPECT_FALSE(entry.first >= 150 && entry.first <= 158);
}

// This gathers the extended panel and each subtable panel. Each must be found, carry a title and
// hold more than 60 characters summed over its blocks.
TEST(HelpLibraryFile, HasAWrittenPanelForEveryEntryOfTheTables) {
    const HelpLibrary& library = InstalledLibrary();
    std::vector<ULONG> aidPanels = {helpTableMain.pEntries[0].idExtendedPanel};
    for (ULONG i = 0; i < helpSubtableMain.cEntries; ++i) aidPanels.push_back(helpSubtableMain.pEntries[i].idPanel);
    for (ULONG id : aidPanels) {
        const HelpPanel* pPanel = library.Find(id);
        ASSERT_NE(pPanel, nullptr) << "panel " << id;
        EXPECT_FALSE(pPanel->strTitle.empty()) << id;
        size_t cchText = 0;
        for (const HelpBlock& block : pPanel->aBlocks) cchText += block.strText.size();
        EXPECT_GT(cchText, 60u) << "panel " << id << " says next to nothing";
    }
}

// Every link target must exist, and a using-help panel must exist. The index links, gathered by
// splitting each block into spans, must cover every panel.
TEST(HelpLibraryFile, LinksLeadToPanelsAndTheIndexPanelReachesThemAll) {
    const HelpLibrary& library = InstalledLibrary();
    for (ULONG id : library.LinkedPanels()) EXPECT_NE(library.Find(id), nullptr) << "a link to panel " << id;
    ASSERT_NE(library.UsingHelpPanel(), nullptr);
    // The index panel (Help index, 40041) links every other panel.
    const HelpPanel* pIndex = library.Find(40041);
    ASSERT_NE(pIndex, nullptr);
    std::set<ULONG> linked;
    for (const HelpBlock& block : pIndex->aBlocks)
        for (const HelpSpan& span : SplitHelpText(block.strText, library))
            if (span.idLink) linked.insert(span.idLink);
    for (const HelpPanel& panel : library.aPanels) {
        // The index is not required to link to itself.
        if (panel.id == 40041) continue;
        EXPECT_TRUE(linked.count(panel.id)) << "the index misses panel " << panel.id;
    }
}

// The main frame (id 10) with the help tables registered.
class HelpInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterProgramResources();
        ULONG flCreate = FCF_TITLEBAR | FCF_SIZEBORDER;
        hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flCreate, RegisterTestClientClass(), "KAVIRO", 0, nullptr,
                                       10, &hwndClient);
        ASSERT_NE(hwndFrame, nullptr);
    }
    // HelpTerm runs while the frame still exists, and the library directory goes back to the
    // default, so the next test starts with no instance and the usual library.
    void TearDown() override {
        HelpTerm();
        SetHelpLibraryDirectory(nullptr);
        WinDestroyWindow(hwndFrame);
        hwndFrame = hwndClient = nullptr;
    }
    // The reply of HM_QUERY_DISPLAYED is taken as the id of the panel shown.
    static ULONG PanelShown() { return ULONG(WinSendMsg(hwndHelp, HM_QUERY_DISPLAYED, 0, 0)); }
};

// With the installed library no box appears. General help shows panel 40000, and using help shows
// the library's own using-help panel; the index is checked only for raising no box.
TEST_F(HelpInstance, StartsQuietlyAndShowsItsPanelsOnRequest) {
    MessageBoxLog log;
    HelpInit();
    ASSERT_TRUE(fHelpAvailable);
    ShowGeneralHelp();
    EXPECT_EQ(PanelShown(), 40000u);
    ShowUsingHelp();
    EXPECT_EQ(PanelShown(), InstalledLibrary().UsingHelpPanel()->id);
    ShowHelpIndex();
    EXPECT_TRUE(log.boxes.empty());
}

// An empty directory leaves help unavailable and raises exactly one box, owned by the frame. The
// three commands afterwards add no further box.
TEST_F(HelpInstance, AMissingLibraryIsReportedOnceAndTheCommandsThenDoNothing) {
    MessageBoxLog log;
    SetHelpLibraryDirectory(EmptyDirectory().c_str());
    HelpInit();
    EXPECT_FALSE(fHelpAvailable);
    ASSERT_EQ(log.boxes.size(), 1u);
    const RecordedBox& box = log.boxes[0];
    EXPECT_EQ(box.strText,
              "Couldn't find KAVIRO.HLP.  You won't be able to use the on-line help until this file is copied to one "
              "of the directories listed in your HELP environment variable.");
    EXPECT_FALSE(box.fHasTitle);
    EXPECT_EQ(box.hwndParent, HWND_DESKTOP);
    EXPECT_EQ(box.hwndOwner, hwndFrame);
    EXPECT_EQ(box.idWindow, 222u);
    EXPECT_EQ(box.flStyle, MB_OK | MB_ERROR);
    ShowUsingHelp();
    ShowGeneralHelp();
    ShowHelpIndex();
    EXPECT_EQ(log.boxes.size(), 1u);
}

// A library that breaks the format is no library: the same one box, and
// the help commands then do nothing.
TEST_F(HelpInstance, ACorruptLibraryIsReportedAsMissingAndTheCommandsThenDoNothing) {
    // Each case breaks the format in a different way, and each one must end the same way as a
    // missing library.
    const struct {
        const char* pszName;
        std::string strText;
    } cases[] = {
        {"binary junk", std::string("\x00\xFF\xFE:panel\x01[[", 9) + std::string(3000, '\x9C')},
        {"text outside a panel", "Help without a panel.\n"},
        {"a panel without its title", ":panel id=40000\nText.\n"},
        {"a panel id out of range", ":panel id=70000 title=\"X\"\nText.\n"},
        {"the same panel twice", ":panel id=1 title=\"A\"\n:panel id=1 title=\"B\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        // EmptyDirectory returns the same path for the whole run, so mkdir only succeeds for the
        // first case. The file is then truncated and rewritten for each case.
        const std::string strDirectory = EmptyDirectory() + "/corrupt";
        mkdir(strDirectory.c_str(), 0700);
        {
            std::ofstream file(strDirectory + "/KAVIRO.HLP", std::ios::binary | std::ios::trunc);
            file << c.strText;
        }
        SetHelpLibraryDirectory(strDirectory.c_str());
        MessageBoxLog log;
        HelpInit();
        EXPECT_FALSE(fHelpAvailable);
        ASSERT_EQ(log.boxes.size(), 1u);
        // rfind from position 0 is a prefix test: it answers 0 only when the text starts with the
        // missing-library sentence.
        EXPECT_EQ(log.boxes[0].strText.rfind("Couldn't find KAVIRO.HLP.", 0), 0u) << log.boxes[0].strText;
        ShowUsingHelp();
        ShowGeneralHelp();
        ShowHelpIndex();
        EXPECT_EQ(log.boxes.size(), 1u);
        // Ending the instance between cases means each HelpInit starts without one left by the
        // previous case.
        HelpTerm();
    }
}

// A library holding only panel 30004 loads, so help is available. Both using help and general help
// then fail, one box each, in call order, with the code printed in decimal as %ld prints it.
TEST_F(HelpInstance, APanelThatCannotBeShownIsReportedWithItsErrorCode) {
    // A library without the extended-help panel and without a panel on
    // using help.
    const std::string strDirectory = EmptyDirectory() + "/partial";
    mkdir(strDirectory.c_str(), 0700);
    FILE* pf = std::fopen((strDirectory + "/KAVIRO.HLP").c_str(), "w");
    ASSERT_NE(pf, nullptr);
    std::fputs(":panel id=30004 title=\"Half size\"\nHalf the size.\n", pf);
    std::fclose(pf);
    SetHelpLibraryDirectory(strDirectory.c_str());
    MessageBoxLog log;
    HelpInit();
    ASSERT_TRUE(fHelpAvailable);
    ShowUsingHelp();
    ShowGeneralHelp();
    char achCode[16];
    std::snprintf(achCode, sizeof achCode, "%ld", long(HMERR_PANEL_NOT_FOUND));
    const std::vector<std::string> expected = {
        std::string("Failed to display Help panel - Help for Help.  Error code is ") + achCode,
        std::string("Failed to display Help panel - Extended Help.  Error code is ") + achCode,
    };
    EXPECT_EQ(log.Texts(), expected);
    for (const RecordedBox& box : log.boxes) {
        EXPECT_EQ(box.hwndOwner, hwndFrame);
        EXPECT_EQ(box.idWindow, 222u);
        EXPECT_FALSE(box.fHasTitle);
    }
}

// The product-information dialog, looked at while it is open.
struct ProductInfoSeen {
    SWP swp{};
    std::string strTitle;
    // This is the command the observer sends to close the dialog; it is DID_OK unless a test sets
    // another.
    USHORT usCommand = DID_OK;
};

// The observer runs while the dialog is open. It records the position and title, then closes the
// dialog by sending the chosen command as if from a push button.
void LookAtProductInfo(void* pContext, HWND hwndDlg, ULONG) {
    auto* pSeen = static_cast<ProductInfoSeen*>(pContext);
    WinQueryWindowPos(hwndDlg, &pSeen->swp);
    char ach[64] = {};
    WinQueryWindowText(hwndDlg, sizeof ach, ach);
    pSeen->strTitle = ach;
    WinSendMsg(hwndDlg, WM_COMMAND, MpFrom2Short(pSeen->usCommand, 0), MpFrom2Short(CMDSRC_PUSHBUTTON, 0));
}

// Centred means half the screen less half the dialog. For example, a 1024-pel screen and a 420-pel
// dialog give x = 512 - 210 = 302.
TEST(ProductInformation, OpensCentredOnTheScreenAndClosesWithOk) {
    RegisterProgramResources();
    ProductInfoSeen seen;
    SetDialogObserver(LookAtProductInfo, &seen);
    ShowProductInfo();
    // The observer is cleared at once so later dialogs in the run are not closed by it.
    SetDialogObserver(nullptr, nullptr);
    EXPECT_EQ(seen.strTitle, "Welcome to KAVIRO Version 3.0");
    const LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    EXPECT_EQ(seen.swp.x, cxScreen / 2 - seen.swp.cx / 2);
    EXPECT_EQ(seen.swp.y, cyScreen / 2 - seen.swp.cy / 2);
    EXPECT_EQ(seen.swp.cx, 210 * DIALOG_UNIT_PELS);
}

// Both OK and Cancel make the dialog procedure, run directly through WinDlgBox, end with result 1.
TEST(ProductInformation, AnyCommandClosesItWithResultOne) {
    RegisterProgramResources();
    for (USHORT usCommand : {USHORT(DID_OK), USHORT(DID_CANCEL)}) {
        ProductInfoSeen seen;
        seen.usCommand = usCommand;
        SetDialogObserver(LookAtProductInfo, &seen);
        const ULONG ulResult =
            WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, ProductInfoDlgProc, nullptr, IDD_PRODUCTINFO, nullptr);
        SetDialogObserver(nullptr, nullptr);
        EXPECT_EQ(ulResult, 1u) << usCommand;
    }
}

}  // namespace
