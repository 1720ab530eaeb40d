// Help libraries: panels of help text by number, read from our own text
// format (platform/help_library.md). The help instance of the window layer
// shows them; tests read them without a window system.
#pragma once

#include <string>
#include <vector>

#include "platform/messages.h"

struct HelpBlock {
    enum Kind { PARAGRAPH, LIST_ITEM, HEADING } kind;
    std::string strText;  // with its inline markup ([[N]], [[N|text]], **bold**)
};

struct HelpPanel {
    ULONG id = 0;
    std::string strTitle;
    bool fUsingHelp = false;
    std::vector<std::string> astrKeywords;
    std::vector<HelpBlock> aBlocks;
};

struct HelpLibrary {
    std::string strTitle;
    std::vector<HelpPanel> aPanels;  // in file order

    const HelpPanel* Find(ULONG id) const;
    const HelpPanel* UsingHelpPanel() const;
    // Panel ids named by links of every panel, each once, in order of use.
    std::vector<ULONG> LinkedPanels() const;
};

// Reads a library from text. False with a message (line number first) when
// the text breaks the format.
bool ParseHelpLibrary(const std::string& strText, HelpLibrary* pLibrary, std::string* pstrError);
// Reads a library file. False when it cannot be read (*pfUnreadable set) or
// breaks the format.
bool LoadHelpLibrary(const char* pszPath, HelpLibrary* pLibrary, std::string* pstrError, bool* pfUnreadable);

// One piece of a block's text after the inline markup is taken apart.
struct HelpSpan {
    std::string strText;
    ULONG idLink = 0;  // not 0: a link to that panel
    bool fBold = false;
};
// Splits a block's text into plain, bold and link spans. A link [[N]] takes
// the title of panel N from the library (its number when there is none).
std::vector<HelpSpan> SplitHelpText(const std::string& strText, const HelpLibrary& library);
