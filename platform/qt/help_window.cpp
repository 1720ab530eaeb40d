// The help instance and its help window: panels of a help library by
// number, contents, index, links and the help tables of a frame.
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/help_library.h"
#include "platform/install_layout.h"
#include "platform/qt/window_system.h"

// One per help instance window, reached through that window's pHelp. The library, title, flag and
// table are set once at creation. idShown and aidHistory follow what the help window shows. The
// widget pointers are filled by BuildWindow together with window.
struct HelpInstance {
    HelpLibrary library;
    std::string strTitle;
    bool fShowPanelId = false;
    const HelpTable* pTable = nullptr;
    HWND hwndFrame = nullptr;
    // 0 while no panel has been shown. HM_QUERY_DISPLAYED answers with it, and ShowPanelNow never
    // puts 0 in the history.
    ULONG idShown = 0;
    // Panels left for another one, newest last; the Back button pops them.
    std::vector<ULONG> aidHistory;
    // A QPointer, so it reads as null once the widget is deleted, and BuildWindow then builds a
    // new window.
    QPointer<QWidget> window;
    QTabWidget* pTabs = nullptr;
    QListWidget* pContents = nullptr;
    QListWidget* pIndex = nullptr;
    QLineEdit* pIndexFilter = nullptr;
    QTextBrowser* pView = nullptr;
};

namespace {

std::string strLibraryDirectory;  // tests: instead of the program's and $HELP

// True only for a regular file the process may read; a directory or a missing path gives false.
bool IsReadableFile(const std::string& strPath) {
    struct stat st;
    return stat(strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(strPath.c_str(), R_OK) == 0;
}

// A plain name is looked up beside the program (its build tree), in the
// install prefix's data folder, then in the directories of $HELP; a name
// with a directory is taken as it is.
std::string FindLibrary(const char* pszName) {
    const std::string strName = pszName ? pszName : "";
    // A null or empty name gives an empty path, which WinCreateHelpInstance reports as
    // HMERR_OPEN_LIB_FILE.
    if (strName.empty()) return std::string();
    // Any '/' counts, even in a relative name. Such a path is returned without a check, and a
    // failure shows only when it is loaded.
    if (strName.find('/') != std::string::npos) return strName;
    // With a directory set there is no fallback: the name is either there or not found.
    if (!strLibraryDirectory.empty()) {
        const std::string strPath = strLibraryDirectory + "/" + strName;
        return IsReadableFile(strPath) ? strPath : std::string();
    }
    std::vector<std::string> astrDirectories;
    const std::string strProgramDir = RunningProgramDirectory();
    // An unknown program directory skips both the build tree and the install data folder.
    if (!strProgramDir.empty()) {
        astrDirectories.push_back(strProgramDir);
        astrDirectories.push_back(InstalledDataDirectory(strProgramDir));
    }
    // $HELP is split at ':' or ';', and empty or relative entries are dropped. For "/a;docs:/b"
    // the list gets /a and /b. A trailing separator yields an empty piece, which is skipped, and
    // then the loop breaks.
    if (const char* pszHelp = std::getenv("HELP")) {
        std::string strList(pszHelp);
        size_t i = 0;
        while (i <= strList.size()) {
            const size_t iEnd = strList.find_first_of(":;", i);
            const std::string strDir = strList.substr(i, iEnd == std::string::npos ? std::string::npos : iEnd - i);
            if (!strDir.empty() && strDir[0] == '/') astrDirectories.push_back(strDir);
            if (iEnd == std::string::npos) break;
            i = iEnd + 1;
        }
    }
    // The first readable file wins, in the order the directories were added.
    for (const std::string& strDir : astrDirectories) {
        const std::string strPath = strDir + "/" + strName;
        if (IsReadableFile(strPath)) return strPath;
    }
    return std::string();
}

// The title becomes an h2. Each block's spans are escaped, and a link becomes a "panel:<id>"
// anchor, which the anchorClicked handler reads back. Consecutive LIST_ITEM blocks share one <ul>,
// which is closed by the next other block or at the end.
QString PanelHtml(const HelpInstance& help, const HelpPanel& panel) {
    QString strHtml = "<h2>" + QString::fromUtf8(panel.strTitle.c_str()).toHtmlEscaped() + "</h2>";
    bool fInList = false;
    for (const HelpBlock& block : panel.aBlocks) {
        QString strText;
        for (const HelpSpan& span : SplitHelpText(block.strText, help.library)) {
            QString str = QString::fromUtf8(span.strText.c_str()).toHtmlEscaped();
            // A link to a panel the library lacks stays plain text.
            if (span.idLink && help.library.Find(span.idLink))
                str = QString("<a href=\"panel:%1\">%2</a>").arg(span.idLink).arg(str);
            // Bold wraps the anchor too, so a bold link stays bold.
            if (span.fBold) str = "<b>" + str + "</b>";
            strText += str;
        }
        if (block.kind == HelpBlock::LIST_ITEM) {
            if (!fInList) strHtml += "<ul>";
            fInList = true;
            strHtml += "<li>" + strText + "</li>";
            continue;
        }
        if (fInList) strHtml += "</ul>";
        fInList = false;
        strHtml += block.kind == HelpBlock::HEADING ? "<h3>" + strText + "</h3>" : "<p>" + strText + "</p>";
    }
    if (fInList) strHtml += "</ul>";
    return strHtml;
}

// Declared ahead because the handlers made in BuildWindow call it.
void ShowPanelNow(HelpInstance& help, ULONG id, bool fRemember);

// Does nothing once the window exists. The tab order matters: Contents is tab 0 and Index is tab
// 1, which HM_HELP_CONTENTS and HM_HELP_INDEX select by number.
void BuildWindow(HelpInstance& help) {
    if (help.window) return;
    auto* pWindow = new QWidget(nullptr, Qt::Window);
    pWindow->setWindowTitle(QString::fromUtf8(help.strTitle.c_str()));
    pWindow->resize(720, 480);
    auto* pSplitter = new QSplitter(pWindow);
    help.pTabs = new QTabWidget(pSplitter);
    help.pContents = new QListWidget;
    for (const HelpPanel& panel : help.library.aPanels) {
        auto* pItem = new QListWidgetItem(QString::fromUtf8(panel.strTitle.c_str()), help.pContents);
        // The panel id rides in UserRole, and the open handler reads it back with toUInt.
        pItem->setData(Qt::UserRole, uint(panel.id));
    }
    help.pTabs->addTab(help.pContents, "Contents");
    auto* pIndexPage = new QWidget;
    auto* pIndexLayout = new QVBoxLayout(pIndexPage);
    help.pIndexFilter = new QLineEdit(pIndexPage);
    help.pIndexFilter->setPlaceholderText("Search the index");
    help.pIndex = new QListWidget(pIndexPage);
    // Each panel's title and each of its keywords become entries for that panel. They are sorted
    // without regard to case, so "audio" comes before "Zoom". std::sort is not stable, so equal
    // texts may appear in any order.
    std::vector<std::pair<std::string, ULONG>> aEntries;
    for (const HelpPanel& panel : help.library.aPanels) {
        aEntries.emplace_back(panel.strTitle, panel.id);
        for (const std::string& strKeyword : panel.astrKeywords) aEntries.emplace_back(strKeyword, panel.id);
    }
    std::sort(aEntries.begin(), aEntries.end(), [](const auto& a, const auto& b) {
        return QString::fromUtf8(a.first.c_str()).compare(QString::fromUtf8(b.first.c_str()), Qt::CaseInsensitive) < 0;
    });
    for (const auto& [strEntry, id] : aEntries) {
        auto* pItem = new QListWidgetItem(QString::fromUtf8(strEntry.c_str()), help.pIndex);
        pItem->setData(Qt::UserRole, uint(id));
    }
    pIndexLayout->addWidget(help.pIndexFilter);
    pIndexLayout->addWidget(help.pIndex);
    help.pTabs->addTab(pIndexPage, "Index");
    auto* pRight = new QWidget(pSplitter);
    auto* pRightLayout = new QVBoxLayout(pRight);
    auto* pBack = new QPushButton("Back", pRight);
    help.pView = new QTextBrowser(pRight);
    // The browser must not follow panel: URLs itself; anchorClicked shows them instead.
    help.pView->setOpenLinks(false);
    pRightLayout->addWidget(pBack, 0, Qt::AlignLeft);
    pRightLayout->addWidget(help.pView);
    pSplitter->addWidget(help.pTabs);
    pSplitter->addWidget(pRight);
    // The text side (splitter child 1) gets three times the spare width of the tabs.
    pSplitter->setStretchFactor(1, 3);
    auto* pLayout = new QHBoxLayout(pWindow);
    pLayout->addWidget(pSplitter);

    // The handlers hold the instance by pointer. The connections end with the widgets they belong
    // to, which WinDestroyHelpInstance deletes.
    HelpInstance* pHelp = &help;
    auto open = [pHelp](QListWidgetItem* pItem) { ShowPanelNow(*pHelp, pItem->data(Qt::UserRole).toUInt(), true); };
    // A click may fire both signals. The second call changes no history, because its id already
    // equals idShown.
    QObject::connect(help.pContents, &QListWidget::itemActivated, open);
    QObject::connect(help.pContents, &QListWidget::itemClicked, open);
    QObject::connect(help.pIndex, &QListWidget::itemActivated, open);
    QObject::connect(help.pIndex, &QListWidget::itemClicked, open);
    // Hides each entry whose text lacks the typed string. An empty filter shows all entries, since
    // every text contains "".
    QObject::connect(help.pIndexFilter, &QLineEdit::textChanged, [pHelp](const QString& str) {
        for (int i = 0; i < pHelp->pIndex->count(); ++i)
            pHelp->pIndex->item(i)->setHidden(!pHelp->pIndex->item(i)->text().contains(str, Qt::CaseInsensitive));
    });
    QObject::connect(help.pView, &QTextBrowser::anchorClicked, [pHelp](const QUrl& url) {
        // Other schemes are ignored. For "panel:12" the path is "12"; text that is not a number
        // gives 0.
        if (url.scheme() == "panel") ShowPanelNow(*pHelp, url.path().toUInt(), true);
    });
    // Goes back without remembering, so the history only shrinks on Back.
    QObject::connect(pBack, &QPushButton::clicked, [pHelp]() {
        if (pHelp->aidHistory.empty()) return;
        const ULONG id = pHelp->aidHistory.back();
        pHelp->aidHistory.pop_back();
        ShowPanelNow(*pHelp, id, false);
    });
    help.window = pWindow;
}

void ShowWindow(HelpInstance& help) {
    BuildWindow(help);
    help.window->show();
    // Raising is skipped on the offscreen platform, as RaiseWindow does.
    if (QGuiApplication::platformName() != "offscreen") help.window->raise();
    help.window->activateWindow();
}

void ShowPanelNow(HelpInstance& help, ULONG id, bool fRemember) {
    const HelpPanel* pPanel = help.library.Find(id);
    // An unknown id changes nothing and does not even build the window.
    if (pPanel == nullptr) return;
    BuildWindow(help);
    // Shown 10, then a link to 20: the history becomes [10]. Back then shows 10 and leaves it [].
    if (fRemember && help.idShown && help.idShown != id) help.aidHistory.push_back(help.idShown);
    help.idShown = id;
    help.pView->setHtml(PanelHtml(help, *pPanel));
    QString strTitle = QString::fromUtf8(help.strTitle.c_str());
    // For example "Title - 20".
    if (help.fShowPanelId) strTitle += QString(" - %1").arg(id);
    help.window->setWindowTitle(strTitle);
    ShowWindow(help);
}

ULONG ShowPanel(HelpInstance& help, ULONG id) {
    // Checked here so the caller gets an error code; ShowPanelNow alone would ignore a missing
    // panel silently.
    if (help.library.Find(id) == nullptr) return HMERR_PANEL_NOT_FOUND;
    ShowPanelNow(help, id, true);
    return 0;
}

// A linear scan of the help table for the associated frame's id; the first match wins. Null when
// the frame is gone or there is no table.
const HelpTableEntry* EntryOfFrame(const HelpInstance& help) {
    Window* pFrame = AsWindow(help.hwndFrame);
    if (pFrame == nullptr || help.pTable == nullptr) return nullptr;
    for (ULONG i = 0; i < help.pTable->cEntries; ++i)
        if (help.pTable->pEntries[i].idWindow == pFrame->id) return &help.pTable->pEntries[i];
    return nullptr;
}

// The result tells apart a missing frame, a frame without a table entry and, through ShowPanel, a
// missing panel.
ULONG ExtendedHelp(HelpInstance& help) {
    if (AsWindow(help.hwndFrame) == nullptr) return HMERR_NO_FRAME_WND_IN_CHAIN;
    const HelpTableEntry* pEntry = EntryOfFrame(help);
    if (pEntry == nullptr) return HMERR_HELPTABLE_UNDEFINE;
    return ShowPanel(help, pEntry->idExtendedPanel);
}

}  // namespace

void SetHelpLibraryDirectory(const char* pszAbsoluteDirectory) {
    // A null or relative path clears the setting, which restores the normal search.
    strLibraryDirectory = pszAbsoluteDirectory && pszAbsoluteDirectory[0] == '/' ? pszAbsoluteDirectory : "";
}

MRESULT HelpInstanceProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* pwnd = AsWindow(hwnd);
    if (pwnd == nullptr || pwnd->pHelp == nullptr) return 0;
    HelpInstance& help = *pwnd->pHelp;
    switch (msg) {
        case HM_DISPLAY_HELP: {
            // The low short of mp1 is the panel id. 0 asks for the library's "using help" panel
            // instead.
            if (Short1FromMp(mp1) != 0) return ShowPanel(help, Short1FromMp(mp1));
            const HelpPanel* pPanel = help.library.UsingHelpPanel();
            return pPanel ? ShowPanel(help, pPanel->id) : HMERR_PANEL_NOT_FOUND;
        }
        case HM_EXT_HELP:
            return ExtendedHelp(help);
        case HM_HELP_INDEX:
            ShowWindow(help);
            help.pTabs->setCurrentIndex(1);
            return 0;
        case HM_HELP_CONTENTS:
            ShowWindow(help);
            help.pTabs->setCurrentIndex(0);
            return 0;
        case HM_QUERY_DISPLAYED:
            // 0 while the window is hidden or was never built. Otherwise it is the last panel
            // shown, which is still 0 if only the contents or index were opened.
            return help.window && help.window->isVisible() ? help.idShown : 0;
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Item 0 (F1 or WM_HELP) goes straight to extended help. For another item, the subtable is looked
// up through the frame the instance is associated with, not through pFrame. Any miss on the way
// falls back to extended help.
void HelpForMenuItem(Window* pFrame, ULONG idItem) {
    Window* pHelpWindow = AsWindow(pFrame->hwndHelp);
    if (pHelpWindow == nullptr || pHelpWindow->pHelp == nullptr) return;
    HelpInstance& help = *pHelpWindow->pHelp;
    if (idItem != 0) {
        if (const HelpTableEntry* pEntry = EntryOfFrame(help)) {
            if (const HelpSubtable* pSub = FindHelpSubtableResource(pEntry->idSubtable)) {
                for (ULONG i = 0; i < pSub->cEntries; ++i)
                    if (pSub->pEntries[i].idItem == idItem) {
                        // The result is ignored: a subtable entry naming a missing panel shows
                        // nothing and does not fall back.
                        ShowPanel(help, pSub->pEntries[i].idPanel);
                        return;
                    }
            }
        }
    }
    ExtendedHelp(help);
}

HWND WinCreateHelpInstance(HAB, HELPINIT* phinit) {
    // cb must cover the whole structure; a larger one is accepted.
    if (phinit == nullptr || phinit->cb < sizeof(HELPINIT)) return FailWith(PMERR_INVALID_PARAMETER, HWND(nullptr));
    phinit->ulReturnCode = 0;
    auto pHelp = std::make_shared<HelpInstance>();
    if (phinit->phtHelpTable != 0) {
        // A nonzero table handle needs 0xFFFF in its high word, and its low word is the resource
        // id. 0xFFFF0005 names table 5, while 0x00010005 is refused.
        if ((phinit->phtHelpTable & 0xFFFF0000u) != 0xFFFF0000u ||
            (pHelp->pTable = FindHelpTableResource(phinit->phtHelpTable & 0xFFFF)) == nullptr) {
            phinit->ulReturnCode = HMERR_HELPTABLE_UNDEFINE;
            return nullptr;
        }
    }
    const std::string strPath = FindLibrary(phinit->pszHelpLibraryName);
    std::string strError;
    bool fUnreadable = false;
    if (strPath.empty() || !LoadHelpLibrary(strPath.c_str(), &pHelp->library, &strError, &fUnreadable)) {
        // No path found, or a file that cannot be read, gives HMERR_OPEN_LIB_FILE; a file that was
        // read but not parsed gives HMERR_INVALID_LIB_FORMAT.
        phinit->ulReturnCode = strPath.empty() || fUnreadable ? HMERR_OPEN_LIB_FILE : HMERR_INVALID_LIB_FORMAT;
        return nullptr;
    }
    // The caller's title comes first, then the library's, then "Help".
    pHelp->strTitle = phinit->pszHelpWindowTitle ? phinit->pszHelpWindowTitle
                                                 : (pHelp->library.strTitle.empty() ? "Help" : pHelp->library.strTitle);
    pHelp->fShowPanelId = phinit->fShowPanelId != 0;
    // The window record is made only after every check has passed, so a failure leaves none
    // behind. Its parent is the object window, so it is never shown itself.
    Window* pwnd = NewWindow(WindowKind::HelpInstance);
    pwnd->pfnProc = HelpInstanceProc;
    pwnd->hwndParent = HWND_OBJECT;
    pwnd->pHelp = std::move(pHelp);
    return pwnd;
}

BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndFrame) {
    Window* pwnd = AsWindow(hwndHelpInstance);
    Window* pFrame = AsWindow(hwndFrame);
    // A null instance handle is allowed; it removes the frame's help.
    if (hwndHelpInstance != nullptr && (pwnd == nullptr || pwnd->pHelp == nullptr))
        return FailWith(PMERR_INVALID_HWND, FALSE);
    if (pFrame == nullptr || pFrame->kind != WindowKind::Frame) return FailWith(PMERR_INVALID_HWND, FALSE);
    pFrame->hwndHelp = hwndHelpInstance;
    // The instance remembers only the frame of the latest association.
    if (pwnd) pwnd->pHelp->hwndFrame = pFrame;
    return TRUE;
}

BOOL WinDestroyHelpInstance(HWND hwndHelpInstance) {
    Window* pwnd = AsWindow(hwndHelpInstance);
    if (pwnd == nullptr || pwnd->pHelp == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    // Runs at most once. The frame's link is cleared only while it still names this instance.
    for (Window* pFrame = AsWindow(pwnd->pHelp->hwndFrame); pFrame; pFrame = nullptr)
        if (pFrame->hwndHelp == pwnd) pFrame->hwndHelp = nullptr;
    if (pwnd->pHelp->window) delete pwnd->pHelp->window.data();
    return WinDestroyWindow(pwnd);
}
