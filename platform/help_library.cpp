// Reading help libraries: see help_library.md for the format.
#include "platform/help_library.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Strips blanks, tabs and carriage returns from both ends; a string made only of these gives an
// empty string. For example, "  a b\r" becomes "a b".
std::string Trim(const std::string& s) {
    const size_t iFirst = s.find_first_not_of(" \t\r");
    if (iFirst == std::string::npos) return std::string();
    const size_t iLast = s.find_last_not_of(" \t\r");
    return s.substr(iFirst, iLast - iFirst + 1);
}

// Panel ids are 1..65535, written in decimal.
bool ParseId(const std::string& s, ULONG* pid) {
    // Rejecting more than five digits before adding them up keeps ul small. Leading zeros pass, so
    // "00042" reads as 42.
    if (s.empty() || s.size() > 5) return false;
    ULONG ul = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return false;
        ul = ul * 10 + ULONG(ch - '0');
    }
    // "0" and values such as "99999" get through the digit loop and are turned away here.
    if (ul == 0 || ul > 65535) return false;
    *pid = ul;
    return true;
}

// name=value and name="value with blanks" pairs.
bool ParseAttributes(const std::string& s, std::vector<std::pair<std::string, std::string>>* pa) {
    // Returns true once only blanks remain, so an empty string gives true with no pairs. On
    // failure, pairs already read stay in *pa.
    size_t i = 0;
    while (true) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) return true;
        const size_t iEq = s.find('=', i);
        // A missing '=' or an empty name, as in "=5", fails.
        if (iEq == std::string::npos || iEq == i) return false;
        std::string strName = s.substr(i, iEq - i);
        if (strName.find_first_of(" \t\"") != std::string::npos) return false;
        i = iEq + 1;
        std::string strValue;
        // A quoted value runs to the next quote, with no escapes. Scanning resumes just after that
        // quote, so a following pair needs no blank before it.
        if (i < s.size() && s[i] == '"') {
            const size_t iClose = s.find('"', i + 1);
            if (iClose == std::string::npos) return false;
            strValue = s.substr(i + 1, iClose - i - 1);
            i = iClose + 1;
        } else {
            // An unquoted value runs to the next blank or tab, or to the end. It may be empty
            // ("id=") and may contain '=' or '"'.
            const size_t iEnd = s.find_first_of(" \t", i);
            strValue = s.substr(i, iEnd == std::string::npos ? std::string::npos : iEnd - i);
            i = iEnd == std::string::npos ? s.size() : iEnd;
        }
        pa->emplace_back(std::move(strName), std::move(strValue));
    }
}

}  // namespace

// Linear scan that returns the first panel with that id; the parser never stores two panels with
// the same id.
const HelpPanel* HelpLibrary::Find(ULONG id) const {
    for (const HelpPanel& panel : aPanels)
        if (panel.id == id) return &panel;
    return nullptr;
}

const HelpPanel* HelpLibrary::UsingHelpPanel() const {
    for (const HelpPanel& panel : aPanels)
        if (panel.fUsingHelp) return &panel;
    return nullptr;
}

// Links are found through SplitHelpText, so only markup that parses counts. setSeen keeps each id
// at its first use. The ids may name panels that are not in the library.
std::vector<ULONG> HelpLibrary::LinkedPanels() const {
    std::vector<ULONG> aid;
    std::set<ULONG> setSeen;
    for (const HelpPanel& panel : aPanels)
        for (const HelpBlock& block : panel.aBlocks)
            for (const HelpSpan& span : SplitHelpText(block.strText, *this))
                if (span.idLink != 0 && setSeen.insert(span.idLink).second) aid.push_back(span.idLink);
    return aid;
}

// Builds into a local library and moves it into *pLibrary only at the end, so a failure leaves the
// caller's library as it was.
bool ParseHelpLibrary(const std::string& strText, HelpLibrary* pLibrary, std::string* pstrError) {
    HelpLibrary library;
    std::istringstream in(strText);
    std::string strLine;
    int iLine = 0;
    HelpPanel* pPanel = nullptr;
    bool fInParagraph = false;
    std::set<ULONG> setIds;
    // Puts the current line number in front of the message and returns false, so each error exit
    // is a single return.
    auto fail = [&](const std::string& strWhy) {
        if (pstrError) *pstrError = "line " + std::to_string(iLine) + ": " + strWhy;
        return false;
    };
    while (std::getline(in, strLine)) {
        ++iLine;
        // Drops the carriage return of CRLF line ends.
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        // Only a '#' in the first column marks a comment; an indented '#' line is read as text.
        if (!strLine.empty() && strLine[0] == '#') continue;
        const std::string strTrimmed = Trim(strLine);
        if (strTrimmed.empty()) {
            fInParagraph = false;
            continue;
        }
        if (strTrimmed[0] == ':') {
            fInParagraph = false;
            const size_t iSpace = strTrimmed.find_first_of(" \t");
            const std::string strDirective = strTrimmed.substr(0, iSpace);
            const std::string strRest = iSpace == std::string::npos ? std::string() : Trim(strTrimmed.substr(iSpace));
            if (strDirective == ":title") {
                // The title must come before the first panel and only once; an empty title does
                // not count as set.
                if (pPanel != nullptr || !library.strTitle.empty()) return fail(":title only once, before the panels");
                library.strTitle = strRest;
            } else if (strDirective == ":panel") {
                std::vector<std::pair<std::string, std::string>> aAttributes;
                if (!ParseAttributes(strRest, &aAttributes)) return fail("malformed attributes");
                HelpPanel panel;
                bool fHaveId = false, fHaveTitle = false;
                for (const auto& [strName, strValue] : aAttributes) {
                    if (strName == "id") {
                        if (!ParseId(strValue, &panel.id)) return fail("panel id must be 1 to 65535");
                        fHaveId = true;
                    } else if (strName == "title") {
                        panel.strTitle = strValue;
                        // A title attribute with an empty value counts as missing.
                        fHaveTitle = !strValue.empty();
                    } else if (strName == "role") {
                        if (strValue != "usinghelp") return fail("unknown role '" + strValue + "'");
                        // This checks only panels already stored; the panel being read is not in
                        // aPanels yet.
                        if (library.UsingHelpPanel()) return fail("a second panel on using help");
                        panel.fUsingHelp = true;
                    } else {
                        return fail("unknown attribute '" + strName + "'");
                    }
                }
                if (!fHaveId || !fHaveTitle) return fail(":panel needs id and title");
                if (!setIds.insert(panel.id).second) return fail("panel " + std::to_string(panel.id) + " twice");
                library.aPanels.push_back(std::move(panel));
                // pPanel is taken afresh after each push_back, because push_back may reallocate
                // aPanels and leave an older pointer dangling.
                pPanel = &library.aPanels.back();
            } else if (strDirective == ":keyword") {
                if (pPanel == nullptr) return fail(":keyword outside a panel");
                if (strRest.empty()) return fail("empty keyword");
                pPanel->astrKeywords.push_back(strRest);
            } else {
                return fail("unknown directive '" + strDirective + "'");
            }
            continue;
        }
        // Any text before the first :panel is an error.
        if (pPanel == nullptr) return fail("text outside a panel");
        // rfind at position 0 is a prefix test. A heading ends the paragraph, so the next line
        // starts a new paragraph.
        if (strTrimmed.rfind("== ", 0) == 0) {
            pPanel->aBlocks.push_back(HelpBlock{HelpBlock::HEADING, Trim(strTrimmed.substr(3))});
            fInParagraph = false;
        } else if (strTrimmed.rfind("- ", 0) == 0) {
            pPanel->aBlocks.push_back(HelpBlock{HelpBlock::LIST_ITEM, Trim(strTrimmed.substr(2))});
            fInParagraph = true;  // continuation lines belong to the item
        } else if (fInParagraph && !pPanel->aBlocks.empty()) {
            pPanel->aBlocks.back().strText += " " + strTrimmed;
        } else {
            pPanel->aBlocks.push_back(HelpBlock{HelpBlock::PARAGRAPH, strTrimmed});
            fInParagraph = true;
        }
    }
    *pLibrary = std::move(library);
    return true;
}

// A null path opens "", which fails and is reported as unreadable. Format errors leave
// *pfUnreadable false.
bool LoadHelpLibrary(const char* pszPath, HelpLibrary* pLibrary, std::string* pstrError, bool* pfUnreadable) {
    if (pfUnreadable) *pfUnreadable = false;
    std::ifstream file(pszPath ? pszPath : "", std::ios::binary);
    if (!file) {
        if (pfUnreadable) *pfUnreadable = true;
        if (pstrError) *pstrError = std::string("cannot read ") + (pszPath ? pszPath : "(null)");
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseHelpLibrary(text.str(), pLibrary, pstrError);
}

// Walks the text one character at a time, collecting plain text in strPlain. Each "**" or link
// first flushes that text into a span, so the spans keep their order. The bold state also applies
// to links.
std::vector<HelpSpan> SplitHelpText(const std::string& strText, const HelpLibrary& library) {
    std::vector<HelpSpan> aSpans;
    std::string strPlain;
    bool fBold = false;
    auto flush = [&]() {
        if (!strPlain.empty()) aSpans.push_back(HelpSpan{strPlain, 0, fBold});
        strPlain.clear();
    };
    size_t i = 0;
    while (i < strText.size()) {
        // A "**" with no partner leaves bold on up to the end.
        if (strText.compare(i, 2, "**") == 0) {
            flush();
            fBold = !fBold;
            i += 2;
            continue;
        }
        // A link forms only when "]]" follows and the part before any '|' parses as an id.
        // Otherwise "[[" is copied as plain text, so "[[x]]" stays literal. For example, "see
        // [[12|the index]]" gives the spans "see " and then "the index" linked to 12.
        if (strText.compare(i, 2, "[[") == 0) {
            const size_t iClose = strText.find("]]", i + 2);
            if (iClose != std::string::npos) {
                const std::string strInside = strText.substr(i + 2, iClose - i - 2);
                const size_t iBar = strInside.find('|');
                ULONG id = 0;
                if (ParseId(Trim(strInside.substr(0, iBar)), &id)) {
                    flush();
                    std::string strShown;
                    // After a bar, the shown text is what follows the bar and may be empty.
                    // Without a bar, it is the panel's title, or the number when no panel has that
                    // id.
                    if (iBar != std::string::npos) {
                        strShown = Trim(strInside.substr(iBar + 1));
                    } else {
                        const HelpPanel* pTarget = library.Find(id);
                        strShown = pTarget ? pTarget->strTitle : std::to_string(id);
                    }
                    aSpans.push_back(HelpSpan{strShown, id, fBold});
                    i = iClose + 2;
                    continue;
                }
            }
        }
        strPlain += strText[i++];
    }
    // Emits any plain text left after the last markup.
    flush();
    return aSpans;
}
