// Reading help libraries.
#include "platform/help_library.h"

#include <gtest/gtest.h>

namespace {

// Lines starting with # are comments; consecutive text lines join into one paragraph, blank lines
// end a block, and a second panel carrying role=usinghelp follows.
const char* const pszSample = R"(# A comment
:title Sample Help
:panel id=30004 title="Half size"
:keyword Size of the picture
Shows the movie at half size. See also [[30005]] and
[[30006|double size]].

- The window keeps its place.
- The choice is **remembered**.

== Note
Last paragraph.
:panel id=30005 title="Normal size" role=usinghelp
Plain.
)";

TEST(HelpLibraryFormat, PanelsBlocksKeywordsAndRoleAreRead) {
    HelpLibrary lib;
    std::string strError;
    ASSERT_TRUE(ParseHelpLibrary(pszSample, &lib, &strError)) << strError;
    EXPECT_EQ(lib.strTitle, "Sample Help");
    ASSERT_EQ(lib.aPanels.size(), 2u);
    const HelpPanel* p = lib.Find(30004);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->strTitle, "Half size");
    EXPECT_EQ(p->astrKeywords, std::vector<std::string>{"Size of the picture"});
    // The five blocks: the joined paragraph, the two list items, the heading and the last
    // paragraph.
    ASSERT_EQ(p->aBlocks.size(), 5u);
    EXPECT_EQ(p->aBlocks[0].kind, HelpBlock::PARAGRAPH);
    EXPECT_EQ(p->aBlocks[0].strText, "Shows the movie at half size. See also [[30005]] and [[30006|double size]].");
    EXPECT_EQ(p->aBlocks[1].kind, HelpBlock::LIST_ITEM);
    EXPECT_EQ(p->aBlocks[2].strText, "The choice is **remembered**.");
    EXPECT_EQ(p->aBlocks[3].kind, HelpBlock::HEADING);
    EXPECT_EQ(p->aBlocks[4].strText, "Last paragraph.");
    ASSERT_NE(lib.UsingHelpPanel(), nullptr);
    EXPECT_EQ(lib.UsingHelpPanel()->id, 30005u);
    // Link targets come back in order of appearance, including 30006, which has no panel in the
    // sample.
    EXPECT_EQ(lib.LinkedPanels(), (std::vector<ULONG>{30005, 30006}));
}

TEST(HelpLibraryFormat, LinksTakeTheirTargetsTitleAndBoldIsMarked) {
    HelpLibrary lib;
    ASSERT_TRUE(ParseHelpLibrary(pszSample, &lib, nullptr));
    // Seven spans: "See ", link, ", ", link, " or ", bold "this", " [[x]]"; a link without a label
    // takes its target panel's title.
    const std::vector<HelpSpan> a = SplitHelpText("See [[30005]], [[30006|double]] or **this** [[x]]", lib);
    ASSERT_EQ(a.size(), 7u);
    EXPECT_EQ(a[1].strText, "Normal size");
    EXPECT_EQ(a[1].idLink, 30005u);
    EXPECT_EQ(a[3].strText, "double");
    EXPECT_EQ(a[3].idLink, 30006u);
    EXPECT_TRUE(a[5].fBold);
    EXPECT_EQ(a[5].strText, "this");
    // Not a panel number: left as text.
    EXPECT_EQ(a[6].strText, " [[x]]");
    EXPECT_EQ(a[6].idLink, 0u);
}

TEST(HelpLibraryFormat, BrokenLibrariesAreRefusedWithTheLine) {
    struct Case {
        const char* pszText;
        const char* pszLine;
    } aCases[] = {
        {"text before any panel\n", "line 1"},
        {":panel id=1 title=\"A\"\n:panel id=1 title=\"B\"\n", "line 2"},
        {":panel id=0 title=\"A\"\n", "line 1"},
        {":panel id=70000 title=\"A\"\n", "line 1"},
        {":panel title=\"A\"\n", "line 1"},
        {":panel id=2\n", "line 1"},
        {":panel id=3 title=\"A\n", "line 1"},
        {":panel id=4 title=A role=index\n", "line 1"},
        {":panel id=5 title=A role=usinghelp\n:panel id=6 title=B role=usinghelp\n", "line 2"},
        {":panel id=7 title=A\n:link 8\n", "line 2"},
        {":keyword lost\n", "line 1"},
    };
    // Each text must fail at the line named; for a duplicate id or a second usinghelp role, that
    // is the line of the second occurrence.
    for (const Case& c : aCases) {
        HelpLibrary lib;
        std::string strError;
        EXPECT_FALSE(ParseHelpLibrary(c.pszText, &lib, &strError)) << c.pszText;
        // rfind from position 0 tests that the error message starts with the line label.
        EXPECT_EQ(strError.rfind(c.pszLine, 0), 0u) << c.pszText << " -> " << strError;
    }
}

TEST(HelpLibraryFormat, MissingFileIsUnreadable) {
    HelpLibrary lib;
    bool fUnreadable = false;
    // fUnreadable reports that the file itself could not be read; a null error string is accepted.
    EXPECT_FALSE(LoadHelpLibrary("/nonexistent/KAVIRO.HLP", &lib, nullptr, &fUnreadable));
    EXPECT_TRUE(fUnreadable);
}

}  // namespace
