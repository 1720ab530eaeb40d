// Controls (static text, entry fields, push buttons), presentation
// parameters, menus, dialogs from templates and message boxes.
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "platform/qt/button_row.h"
#include "platform/qt/window_system.h"

// Turns menu text, where '~' marks the mnemonic, into Qt's '&' form. Literal '&' is doubled first;
// otherwise the '&' made from '~' would be doubled too. Example: "Save ~As & Close" becomes "Save
// &As && Close". A null pointer gives an empty string.
QString MenuTextToQt(const char* psz) {
    QString str = QString::fromUtf8(psz ? psz : "");
    str.replace("&", "&&");
    str.replace("~", "&");
    return str;
}

// Undoes MenuTextToQt: "&&" becomes '&', and a lone '&' becomes '~'. Example: "&Open && Go"
// becomes "~Open & Go". The text is walked byte by byte in UTF-8, which is fine because '&' is
// ASCII and never appears inside a multi-byte character.
std::string QtTextToMenu(const QString& strQt) {
    std::string str;
    const std::string s = strQt.toStdString();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (i + 1 < s.size() && s[i + 1] == '&') {
                str += '&';
                ++i;
            } else {
                str += '~';
            }
        } else {
            str += s[i];
        }
    }
    return str;
}

namespace {

QPixmap IconPixmap(const char* pszRef) {
    // "#<id>" names an icon resource.
    if (pszRef == nullptr || pszRef[0] != '#') return QPixmap();
    // strtoul reads only the leading decimal digits after '#', so "#12x" gives id 12 and a bare
    // "#" gives 0.
    const IconTemplate* pIcon = FindIconResource(ULONG(std::strtoul(pszRef + 1, nullptr, 10)));
    if (pIcon == nullptr || pIcon->pulPixels == nullptr || pIcon->cx <= 0 || pIcon->cy <= 0) return QPixmap();
    // The QImage only wraps the resource's pixels as rows of cx*4 bytes. copy() gives the pixmap
    // its own data.
    const QImage image(reinterpret_cast<const uchar*>(pIcon->pulPixels), pIcon->cx, pIcon->cy, pIcon->cx * 4,
                       QImage::Format_ARGB32);
    return QPixmap::fromImage(image.copy());
}

// Same as IconPixmap but for a bitmap handle, read as RGB32 so alpha is ignored. copy() is needed
// because aul is freed on return. Any query failure gives a null pixmap.
QPixmap BitmapPixmap(HBITMAP hbm) {
    LONG cx = 0, cy = 0;
    std::vector<uint32_t> aul;
    if (!QueryBitmapPels(hbm, &cx, &cy, &aul)) return QPixmap();
    const QImage image(reinterpret_cast<const uchar*>(aul.data()), cx, cy, cx * 4, QImage::Format_RGB32);
    return QPixmap::fromImage(image.copy());
}

void PostCommand(HWND hwndTo, ULONG id, USHORT usSource) {
    // The id is cut to 16 bits and goes in the low short of mp1. The source goes in the low short
    // of mp2.
    WinPostMsg(hwndTo, WM_COMMAND, MpFrom2Short(uint16_t(id), 0), MpFrom2Short(usSource, 0));
}

}  // namespace

// ---- Controls ---------------------------------------------------------------------------

void ApplyFont(QWidget* pWidget, const char* pszFont) {
    if (pszFont == nullptr || *pszFont == '\0') return;
    // "points.Face name[.Bold][.Italic]"
    const QStringList parts = QString::fromUtf8(pszFont).split('.');
    if (parts.size() < 2) return;
    bool fOk = false;
    const int iPoints = parts[0].toInt(&fOk);
    // Sizes from 1 to 200 points are accepted; "0.Helv" or "x.Helv" leaves the widget's font
    // untouched.
    if (!fOk || iPoints <= 0 || iPoints > 200) return;
    QFont font = QApplication::font();
    const QString strFace = parts[1];
    // These three faces keep the application's default family and take only the size and style.
    // Example: "9.WarpSans.Bold" gives the default family at 9 pt, bold. Parts after the face
    // other than Bold and Italic are ignored.
    if (strFace != "System Proportional" && strFace != "Helv" && strFace != "WarpSans") font.setFamily(strFace);
    font.setPointSize(iPoints);
    for (int i = 2; i < parts.size(); ++i) {
        if (parts[i].compare("Bold", Qt::CaseInsensitive) == 0) font.setBold(true);
        if (parts[i].compare("Italic", Qt::CaseInsensitive) == 0) font.setItalic(true);
    }
    pWidget->setFont(font);
}

// Picks the widget by class name: WC_STATIC gives a label, WC_ENTRYFIELD gives a line edit, and
// any other class gives a push button.
QWidget* CreateControlWidget(Window* pwnd, const char* pszClass, QWidget* pParent) {
    const QString strText = QString::fromUtf8(pwnd->strText.c_str());
    if (std::strcmp(pszClass, WC_STATIC) == 0) {
        auto* pLabel = new QLabel(pParent);
        // Only the low byte of the style selects SS_ICON. The text is then a "#<id>" icon
        // reference, not a caption.
        if ((pwnd->flStyle & 0xFF) == SS_ICON) {
            pLabel->setPixmap(IconPixmap(pwnd->strText.c_str()));
        } else {
            QString str = strText;
            // Tildes are dropped rather than made into mnemonics. Plain-text format keeps
            // characters like '<' literal.
            if (pwnd->flStyle & DT_MNEMONIC) str.remove('~');
            pLabel->setText(str);
            pLabel->setTextFormat(Qt::PlainText);
        }
        Qt::Alignment align = Qt::AlignLeft;
        if (pwnd->flStyle & DT_CENTER) align = Qt::AlignHCenter;
        // DT_RIGHT is tested after DT_CENTER, so it wins when both are set. Vertically, DT_VCENTER
        // beats DT_BOTTOM, and the default is top.
        if (pwnd->flStyle & DT_RIGHT) align = Qt::AlignRight;
        align |= (pwnd->flStyle & DT_VCENTER) ? Qt::AlignVCenter : (pwnd->flStyle & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
        pLabel->setAlignment(align);
        pLabel->setWordWrap((pwnd->flStyle & DT_WORDBREAK) != 0);
        return pLabel;
    }
    if (std::strcmp(pszClass, WC_ENTRYFIELD) == 0) {
        auto* pEdit = new QLineEdit(strText, pParent);
        pEdit->setReadOnly((pwnd->flStyle & ES_READONLY) != 0);
        return pEdit;
    }
    auto* pButton = new QPushButton(MenuTextToQt(pwnd->strText.c_str()), pParent);
    pButton->setDefault((pwnd->flStyle & BS_DEFAULT) != 0);
    // Without this, whichever button has focus would act as default. Only BS_DEFAULT should.
    pButton->setAutoDefault(false);
    // The lambda holds a raw Window pointer. The AsWindow check drops clicks that arrive after the
    // window is gone. The command goes to the owner, or to the parent if there is no owner.
    QObject::connect(pButton, &QPushButton::clicked, [pwnd]() {
        if (AsWindow(pwnd) == nullptr) return;
        PostCommand(pwnd->hwndOwner ? pwnd->hwndOwner : pwnd->hwndParent, pwnd->id, CMDSRC_PUSHBUTTON);
    });
    return pButton;
}

void ApplyPresParams(Window* pwnd) {
    QWidget* pWidget = pwnd->widget;
    // Client windows keep their own look; a window without a widget has nothing to style.
    if (pWidget == nullptr || pwnd->kind == WindowKind::Client) return;
    QPalette palette = pWidget->palette();
    auto color = [pwnd](ULONG id, QColor* pColor) {
        auto it = pwnd->mapPresParams.find(id);
        if (it == pwnd->mapPresParams.end() || it->second.size() < 3) return false;
        const uint8_t* pb = it->second.data();
        *pColor = QColor(pb[2], pb[1], pb[0]);  // 0x00RRGGBB, little-endian
        return true;
    };
    QColor c;
    if (color(PP_FOREGROUNDCOLOR, &c)) {
        // All three text roles are set so labels, entry fields and buttons all take the colour.
        palette.setColor(QPalette::WindowText, c);
        palette.setColor(QPalette::Text, c);
        palette.setColor(QPalette::ButtonText, c);
    }
    if (color(PP_BACKGROUNDCOLOR, &c)) {
        palette.setColor(QPalette::Window, c);
        palette.setColor(QPalette::Base, c);
        palette.setColor(QPalette::Button, c);
        // Without auto-fill the widget would not paint the Window colour behind itself.
        pWidget->setAutoFillBackground(true);
    }
    pWidget->setPalette(palette);
    auto itFont = pwnd->mapPresParams.find(PP_FONTNAMESIZE);
    if (itFont != pwnd->mapPresParams.end()) {
        // The font entry is raw bytes; c_str() stops at a trailing NUL if one is stored.
        const std::string strFont(itFont->second.begin(), itFont->second.end());
        ApplyFont(pWidget, strFont.c_str());
    }
}

// ---- Menus -------------------------------------------------------------------------------------

namespace {

// Depth-first search, so the first match wins and an item is checked before its submenu.
// Separators carry no data and never match. Submenu actions do carry their id.
QAction* FindAction(const QList<QAction*>& aActions, ULONG id, bool fSubmenus) {
    for (QAction* pAction : aActions) {
        if (pAction->data().isValid() && pAction->data().toUInt() == id) return pAction;
        if (fSubmenus && pAction->menu())
            if (QAction* p = FindAction(pAction->menu()->actions(), id, true)) return p;
    }
    return nullptr;
}

// Rows of a bar come first, then the popup's items. A menu has one or the other.
QList<QAction*> TopActions(Window* pMenu) {
    QList<QAction*> aActions;
    for (QWidget* pRow : pMenu->aBarRows) aActions += pRow->actions();
    if (pMenu->pMenu) aActions += pMenu->pMenu->actions();
    return aActions;
}

// The picture of a bitmap resource named "#<id>".
QPixmap ResourcePixmap(const char* pszRef) {
    if (pszRef == nullptr || pszRef[0] != '#') return QPixmap();
    // The bitmap is deleted right after conversion, because the pixmap already holds its own copy
    // of the pixels.
    const HBITMAP hbm = GpiLoadBitmap(nullptr, nullptr, ULONG(std::strtoul(pszRef + 1, nullptr, 10)), 0, 0);
    if (hbm == nullptr) return QPixmap();
    const QPixmap pixmap = BitmapPixmap(hbm);
    GpiDeleteBitmap(hbm);
    return pixmap;
}

// An item's keys are shown in the menu's column for keys, after a tab.
const char* const KEYS = "kaviroKeys";

void SetItemText(QAction* pAction, const QString& strText) {
    const QString strKeys = pAction->property(KEYS).toString();
    // The keys follow a tab, so Qt shows them in its shortcut column. Example: "&Open" with keys
    // "Ctrl+O" becomes "&Open\tCtrl+O". ItemText takes the part before the tab.
    pAction->setText(strKeys.isEmpty() ? strText : strText + '\t' + strKeys);
}

QString ItemText(const QAction* pAction) { return pAction->text().section('\t', 0, 0); }

// The check mark is the owner's alone (MIA_CHECKED): choosing an item does
// not flip it, as Qt would for a checkable action before telling us.
const char* const CHECKED = "kaviroChecked";

void SetChecked(QAction* pAction, bool fChecked) {
    pAction->setProperty(CHECKED, fChecked);
    // Once set, an action stays checkable even when unchecked. The CHECKED property, not Qt's
    // state, is what gets reported.
    pAction->setCheckable(true);
    pAction->setChecked(fChecked);
}

void KeepCheckMark(QAction* pAction) {
    // Runs on every trigger to undo the toggle Qt has just made.
    if (pAction->isCheckable()) pAction->setChecked(pAction->property(CHECKED).toBool());
}

// A disabled item (MIA_DISABLED) is drawn greyed but stays choosable: its
// owner gets the WM_COMMAND and answers a request that is not possible now
// (the player with its alarm tone), so a choice is never met with silence.
const char* const GREYED = "kaviroGreyed";

bool IsGreyed(const QAction* pAction) { return pAction->property(GREYED).toBool(); }

void SetGreyed(QAction* pAction, bool fGreyed) {
    // The action itself stays enabled. Only the property changes, and its widgets are repainted so
    // ItemMenu can redraw it greyed.
    if (IsGreyed(pAction) == fGreyed) return;
    pAction->setProperty(GREYED, fGreyed);
    for (QObject* pObject : pAction->associatedObjects())
        if (auto* pWidget = qobject_cast<QWidget*>(pObject)) pWidget->update();
}

class ItemMenu : public QMenu {
  public:
    using QMenu::QMenu;

  protected:
    void initStyleOption(QStyleOptionMenuItem* pOption, const QAction* pAction) const override {
        QMenu::initStyleOption(pOption, pAction);
        if (pAction && IsGreyed(pAction)) {
            // The enabled state is cleared only in the style option used for drawing, so the item
            // looks disabled but can still be triggered.
            pOption->state &= ~QStyle::State_Enabled;
            pOption->palette.setCurrentColorGroup(QPalette::Disabled);
        }
    }
};

// F1 while an item is highlighted shows the item's help panel.
class MenuHelpFilter : public QObject {
  public:
    // The filter starts without a parent. BuildMenu later parents it to the menu's widget, so it
    // is deleted with that widget.
    explicit MenuHelpFilter(Window* pMenu) : QObject(nullptr), pMenu(pMenu) {}
    Window* pMenu;

    bool eventFilter(QObject* pObject, QEvent* e) override {
        // Only F1 key presses are taken; all other events pass through.
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_F1) return false;
        QAction* pAction = nullptr;
        // Button rows are neither QMenu nor QMenuBar, so they give no action, and help is asked
        // for id 0.
        if (auto* pQMenu = qobject_cast<QMenu*>(pObject)) pAction = pQMenu->activeAction();
        if (auto* pBar = qobject_cast<QMenuBar*>(pObject)) pAction = pBar->activeAction();
        // pMenu is a raw pointer and is checked before any use. Help goes to the owner's frame, or
        // failing that to the menu's own frame.
        if (AsWindow(pMenu) == nullptr) return false;
        Window* pFrame = FrameOf(AsWindow(pMenu->hwndOwner));
        if (pFrame == nullptr) pFrame = FrameOf(pMenu);
        if (pFrame == nullptr) return false;
        HelpForMenuItem(pFrame, pAction && pAction->data().isValid() ? pAction->data().toUInt() : 0);
        return true;
    }
};

void FillMenuItems(Window* pMenu, QWidget* pTarget, const MenuItemTemplate* pItems, ULONG cItems,
                   MenuHelpFilter* pFilter, int iDepth);

void FillMenu(Window* pMenu, QWidget* pTarget, const MenuTemplate* pTemplate, MenuHelpFilter* pFilter, int iDepth) {
    // Recursion stops past depth 8, so a submenu nested deeper is left empty. Top-level items are
    // at depth 0.
    if (pTemplate == nullptr || iDepth > 8) return;
    FillMenuItems(pMenu, pTarget, pTemplate->pItems, pTemplate->cItems, pFilter, iDepth);
}

void FillMenuItems(Window* pMenu, QWidget* pTarget, const MenuItemTemplate* pItems, ULONG cItems,
                   MenuHelpFilter* pFilter, int iDepth) {
    for (ULONG i = 0; pItems != nullptr && i < cItems; ++i) {
        const MenuItemTemplate& item = pItems[i];
        QAction* pAction = nullptr;
        if (item.afStyle & MIS_SEPARATOR) {
            pAction = new QAction(pTarget);
            pAction->setSeparator(true);
            pTarget->addAction(pAction);
            continue;
        }
        // An item marked MIS_SUBMENU but without a template falls through to a plain item.
        if ((item.afStyle & MIS_SUBMENU) && item.pSubmenu) {
            auto* pSub = new ItemMenu(MenuTextToQt(item.pszText), pTarget);
            // Each submenu gets the filter too, so F1 works at every level.
            pSub->installEventFilter(pFilter);
            FillMenu(pMenu, pSub, item.pSubmenu, pFilter, iDepth + 1);
            pAction = pSub->menuAction();
            pTarget->addAction(pAction);
        } else {
            const bool fBitmap = (item.afStyle & MIS_BITMAP) != 0;
            pAction = new QAction(pTarget);
            pAction->setProperty(KEYS, QString::fromUtf8(item.pszKeys ? item.pszKeys : ""));
            // In a menu a picture is shown with its action in words; in a
            // row of buttons alone.
            const bool fInMenu = qobject_cast<QMenu*>(pTarget) != nullptr;
            const QString strTipText = QString::fromUtf8(item.pszTip ? item.pszTip : "").replace("&", "&&");
            // A plain item shows its menu text. A picture in a popup shows its tip, with '&'
            // escaped so no mnemonic forms. A picture in a button row gets no text at all.
            SetItemText(pAction, !fBitmap ? MenuTextToQt(item.pszText) : fInMenu ? strTipText : QString());
            if (fBitmap) {
                QString strTip = QString::fromUtf8(item.pszTip ? item.pszTip : "");
                // Example: tip "Play" with keys "Space" becomes the tooltip "Play (Space)".
                if (item.pszKeys) strTip += QString(" (%1)").arg(QString::fromUtf8(item.pszKeys));
                pAction->setToolTip(strTip);
                // For a picture item, pszText holds the "#<id>" bitmap reference.
                pAction->setIcon(QIcon(ResourcePixmap(item.pszText)));
            }
            pTarget->addAction(pAction);
        }
        // Submenu actions get the id too, so attribute messages can reach them.
        pAction->setData(uint(item.id));
        if (item.afAttribute & MIA_CHECKED) {
            SetChecked(pAction, true);
        }
        if (item.afAttribute & MIA_DISABLED) SetGreyed(pAction, true);
    }
}

Window* BuildMenu(HWND hwndOwner, ULONG idMenu, bool fBar) {
    const MenuTemplate* pTemplate = FindMenuResource(idMenu);
    // The cast gives FailWith the Window* return type.
    if (pTemplate == nullptr) return FailWith(PMERR_RESOURCE_NOT_FOUND, static_cast<Window*>(nullptr));
    Window* pMenu = NewWindow(WindowKind::Menu);
    pMenu->pfnProc = MenuWindowProc;
    pMenu->id = idMenu;
    pMenu->hwndOwner = hwndOwner;
    pMenu->hwndParent = HWND_OBJECT;
    auto* pFilter = new MenuHelpFilter(pMenu);
    QWidget* pWidget;
    // The owner is read when an item is triggered, not when the menu is built, so WinPopupMenu's
    // new owner is used. The check mark is restored before the command is posted.
    auto postCommand = [pMenu](QAction* pAction) {
        KeepCheckMark(pAction);
        if (AsWindow(pMenu) && pAction->data().isValid())
            PostCommand(pMenu->hwndOwner, pAction->data().toUInt(), CMDSRC_MENU);
    };
    if (fBar) {
        // One row per MIS_BREAK; a row of pictures and separators only is a
        // tool bar of picture buttons at the pictures' size.
        pWidget = new QWidget(nullptr);
        auto* pLayout = new QVBoxLayout(pWidget);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->setSpacing(0);
        ULONG iFirst = 0;
        // Each MIS_BREAK item starts a new row; the first item always opens a row. Example: five
        // items with MIS_BREAK on index 3 give rows [0,3) and [3,5).
        while (iFirst < pTemplate->cItems) {
            ULONG iEnd = iFirst + 1;
            while (iEnd < pTemplate->cItems && !(pTemplate->pItems[iEnd].afStyle & MIS_BREAK)) ++iEnd;
            bool fPictures = true;
            // The icon size starts at 16x16 and grows to the largest picture in the row. Items
            // whose text is not "#<id>" give null pixmaps and add nothing.
            QSize sizePicture(16, 16);
            for (ULONG i = iFirst; i < iEnd; ++i) {
                const MenuItemTemplate& item = pTemplate->pItems[i];
                if (item.afStyle & MIS_SEPARATOR) continue;
                // A submenu or a word item turns the row into a menu bar. A row of separators only
                // stays a button row.
                if (!(item.afStyle & MIS_BITMAP) || (item.afStyle & MIS_SUBMENU)) fPictures = false;
                const QPixmap pixmap = ResourcePixmap(item.pszText);
                if (!pixmap.isNull()) sizePicture = sizePicture.expandedTo(pixmap.size());
            }
            QWidget* pRow;
            if (fPictures) {
                auto* pButtons = new ButtonRow(pWidget);
                pButtons->SetIconSize(sizePicture);
                pButtons->SetOnTriggered(postCommand);
                pRow = pButtons;
            } else {
                auto* pBar = new QMenuBar(pWidget);
                // Keeps the bar inside this widget instead of handing it to a global desktop menu
                // bar.
                pBar->setNativeMenuBar(false);
                QObject::connect(pBar, &QMenuBar::triggered, postCommand);
                // pMenuBar records only the first row of words.
                if (pMenu->pMenuBar == nullptr) pMenu->pMenuBar = pBar;
                pRow = pBar;
            }
            pRow->installEventFilter(pFilter);
            pLayout->addWidget(pRow);
            pMenu->aBarRows.push_back(pRow);
            FillMenuItems(pMenu, pRow, pTemplate->pItems + iFirst, iEnd - iFirst, pFilter, 0);
            iFirst = iEnd;
        }
        // Bar menus return here. The filter goes on each row, not on the container.
        pFilter->setParent(pWidget);
        pMenu->widget = pWidget;
        return pMenu;
    } else {
        pMenu->pMenu = new ItemMenu(nullptr);
        // Tooltips are turned on so picture items' tips appear in popups.
        pMenu->pMenu->setToolTipsVisible(true);
        QObject::connect(pMenu->pMenu, &QMenu::triggered, postCommand);
        pWidget = pMenu->pMenu;
    }
    pFilter->setParent(pWidget);
    pWidget->installEventFilter(pFilter);
    FillMenu(pMenu, pWidget, pTemplate, pFilter, 0);
    pMenu->widget = pWidget;
    return pMenu;
}

}  // namespace

HWND WinLoadMenu(HWND hwndOwner, HMODULE, ULONG idMenu) {
    // A frame's own menu is its bar; any other menu is a popup.
    Window* pOwner = AsWindow(hwndOwner);
    // A menu becomes a bar only when the owner is a frame whose hwndMenu is still null; any other
    // load gives a popup.
    const bool fBar = pOwner && pOwner->kind == WindowKind::Frame && pOwner->hwndMenu == nullptr;
    return BuildMenu(hwndOwner, idMenu, fBar);
}

int MenuBarHeight(Window* pMenu, int cxWidth) {
    int cy = 0;
    for (QWidget* pRow : pMenu->aBarRows) {
        // Rows of words and of buttons alike wrap when the width is short.
        const int cyRow =
            qobject_cast<QMenuBar*>(pRow) || dynamic_cast<ButtonRow*>(pRow) ? pRow->heightForWidth(cxWidth) : -1;
        // Rows whose heightForWidth gives no positive answer use their size hint. A popup has no
        // rows, so its height is 0.
        cy += cyRow > 0 ? cyRow : pRow->sizeHint().height();
    }
    return cy;
}

MRESULT MenuWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* pMenu = AsWindow(hwnd);
    if (pMenu == nullptr) return 0;
    // Actions are gathered again for each message, so changes to items are seen.
    const QList<QAction*> aActions = TopActions(pMenu);
    switch (msg) {
        case MM_SETITEMTEXT: {
            // Text lookups always search submenus. The item id is the low short of mp1.
            QAction* pAction = FindAction(aActions, Short1FromMp(mp1), true);
            if (pAction == nullptr) return FALSE;
            SetItemText(pAction, MenuTextToQt(PointerFromMp<const char>(mp2)));
            return TRUE;
        }
        case MM_QUERYITEMTEXT: {
            QAction* pAction = FindAction(aActions, Short1FromMp(mp1), true);
            char* pszBuffer = PointerFromMp<char>(mp2);
            // The buffer size is the high short of mp1. Text is cut to cchMax-1 and
            // NUL-terminated. Example: "~Open" in a 4-byte buffer gives "~Op" and returns 3. Keys
            // after the tab are not included.
            const size_t cchMax = Short2FromMp(mp1);
            if (pAction == nullptr || pszBuffer == nullptr || cchMax == 0) return 0;
            const std::string str = QtTextToMenu(ItemText(pAction));
            const size_t cch = std::min(str.size(), cchMax - 1);
            std::memcpy(pszBuffer, str.data(), cch);
            pszBuffer[cch] = '\0';
            return cch;
        }
        case MM_SETITEMATTR: {
            // A nonzero high short in mp1 includes submenus in the search.
            QAction* pAction = FindAction(aActions, Short1FromMp(mp1), Short2FromMp(mp1) != 0);
            if (pAction == nullptr) return FALSE;
            // Only the bits in the mask change. Example: mask MIA_CHECKED with value 0 unchecks
            // the item and leaves its greyed state alone.
            const USHORT usMask = Short1FromMp(mp2);
            const USHORT usValue = Short2FromMp(mp2);
            if (usMask & MIA_CHECKED) {
                SetChecked(pAction, (usValue & MIA_CHECKED) != 0);
            }
            if (usMask & MIA_DISABLED) SetGreyed(pAction, (usValue & MIA_DISABLED) != 0);
            return TRUE;
        }
        case MM_QUERYITEMATTR: {
            QAction* pAction = FindAction(aActions, Short1FromMp(mp1), Short2FromMp(mp1) != 0);
            if (pAction == nullptr) return 0;
            USHORT usAttr = 0;
            if (pAction->property(CHECKED).toBool()) usAttr |= MIA_CHECKED;
            if (IsGreyed(pAction)) usAttr |= MIA_DISABLED;
            // Only the bits asked for in mp2 are returned. The check comes from the property, not
            // from Qt's state.
            return usAttr & USHORT(mp2);
        }
        case MM_ISITEMVALID:
            return FindAction(aActions, Short1FromMp(mp1), Short2FromMp(mp1) != 0) ? TRUE : FALSE;
        case MM_SETITEM: {
            const MENUITEM* pItem = PointerFromMp<const MENUITEM>(mp2);
            if (pItem == nullptr) return FALSE;
            QAction* pAction = FindAction(aActions, pItem->id, Short2FromMp(mp1) != 0);
            if (pAction == nullptr) return FALSE;
            // Only the picture is applied from the MENUITEM. TRUE is returned even if nothing
            // changes.
            if ((pItem->afStyle & MIS_BITMAP) && pItem->hItem) pAction->setIcon(QIcon(BitmapPixmap(pItem->hItem)));
            return TRUE;
        }
        default:
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG, ULONG) {
    Window* pMenu = AsWindow(hwndMenu);
    // Only popups have pMenu, so bar menus are refused.
    if (pMenu == nullptr || pMenu->pMenu == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    POINTL pt{x, y};
    if (!WinMapWindowPoints(hwndParent, HWND_DESKTOP, &pt, 1)) return FALSE;
    pMenu->hwndOwner = hwndOwner;
    // y is flipped because these coordinates grow upward from the screen's bottom while Qt's grow
    // downward. Example: on a 1080-pel screen, y 100 becomes 980. exec() blocks until the menu
    // closes.
    pMenu->pMenu->exec(QPoint(pt.x, ScreenHeight() - pt.y));
    return TRUE;
}

// ---- Dialogs ------------------------------------------------------------------------------------

namespace {

DialogObserver pfnDialogObserver = nullptr;
void* pDialogObserverContext = nullptr;

class DialogWidget : public QDialog {
  public:
    explicit DialogWidget(Window* pwnd) : QDialog(nullptr), pwnd(pwnd) {}
    Window* pwnd;

    // Escape and the close button never close the dialog directly. They post DID_CANCEL as a
    // WM_COMMAND so the dialog procedure decides.
    void reject() override { PostCommand(pwnd, DID_CANCEL, CMDSRC_OTHER); }

  protected:
    void closeEvent(QCloseEvent* e) override {
        // Ignoring the event keeps the widget open until the procedure dismisses it.
        e->ignore();
        reject();
    }
};

// A dialog that its template or its procedure placed partly off the screen
// (below its bottom edge, say) is moved onto it, as a window manager would,
// so that none of its buttons is out of reach.
void KeepOnScreen(Window* pDlg) {
    SWP swp{};
    // Only dialogs parented to the desktop are moved.
    if (pDlg->hwndParent != HWND_DESKTOP || !WinQueryWindowPos(pDlg, &swp)) return;
    // The max(0, …) pins a dialog wider than the screen to 0. Example: screen 1920, x 1800, cx 400
    // gives x 1520.
    const LONG x = std::clamp(swp.x, LONG(0), std::max(LONG(0), LONG(ScreenWidth()) - swp.cx));
    const LONG y = std::clamp(swp.y, LONG(0), std::max(LONG(0), LONG(ScreenHeight()) - swp.cy));
    if (x != swp.x || y != swp.y) WinSetWindowPos(pDlg, nullptr, x, y, 0, 0, SWP_MOVE | SWP_NOADJUST);
}

}  // namespace

void SetDialogObserver(DialogObserver pfn, void* pContext) {
    pfnDialogObserver = pfn;
    pDialogObserverContext = pContext;
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg, void* pCreateParams) {
    const DialogTemplate* pTemplate = FindDialogResource(idDlg);
    // Failures return DID_ERROR instead of a button id.
    if (pTemplate == nullptr || pfnDlgProc == nullptr) return FailWith(PMERR_RESOURCE_NOT_FOUND, DID_ERROR);
    if (QCoreApplication::instance() == nullptr) return FailWith(PMERR_NO_WINDOW_SYSTEM, DID_ERROR);
    Window* pDlg = NewWindow(WindowKind::Dialog);
    pDlg->pfnProc = pfnDlgProc;
    pDlg->id = idDlg;
    pDlg->idTemplate = idDlg;
    pDlg->hwndParent = hwndParent ? hwndParent : HWND_DESKTOP;
    pDlg->hwndOwner = hwndOwner;
    pDlg->strText = pTemplate->pszTitle ? pTemplate->pszTitle : "";
    auto* pWidget = new DialogWidget(pDlg);
    pDlg->widget = pWidget;
    pWidget->setWindowModality(Qt::ApplicationModal);
    pWidget->setWindowTitle(QString::fromUtf8(pDlg->strText.c_str()));
    // CustomizeWindowHint keeps only the hints added below, so a frame without FCF_TITLEBAR gets
    // no title.
    Qt::WindowFlags fl = Qt::Dialog | Qt::CustomizeWindowHint;
    if (pTemplate->flFrame & FCF_TITLEBAR) fl |= Qt::WindowTitleHint;
    if (pTemplate->flFrame & FCF_SYSMENU) fl |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    pWidget->setWindowFlags(fl);
    ApplyFont(pWidget, pTemplate->pszFont);
    // Template sizes are in dialog units, scaled by DIALOG_UNIT_PELS. A fixed size prevents
    // resizing.
    const int cxDialog = pTemplate->cx * DIALOG_UNIT_PELS;
    const int cyDialog = pTemplate->cy * DIALOG_UNIT_PELS;
    pWidget->setFixedSize(cxDialog, cyDialog);
    WinSetWindowPos(pDlg, HWND_TOP, pTemplate->x * DIALOG_UNIT_PELS, pTemplate->y * DIALOG_UNIT_PELS, cxDialog,
                    cyDialog, SWP_MOVE | SWP_SIZE | SWP_NOADJUST);
    HWND hwndFocus = nullptr;
    // Items of any other class are skipped, and no window is made for them.
    for (ULONG i = 0; pTemplate->pItems && i < pTemplate->cItems; ++i) {
        const DialogItemTemplate& item = pTemplate->pItems[i];
        WindowKind kind;
        if (item.pszClass && std::strcmp(item.pszClass, WC_STATIC) == 0)
            kind = WindowKind::Static;
        else if (item.pszClass && std::strcmp(item.pszClass, WC_ENTRYFIELD) == 0)
            kind = WindowKind::EntryField;
        else if (item.pszClass && std::strcmp(item.pszClass, WC_BUTTON) == 0)
            kind = WindowKind::Button;
        else
            continue;
        Window* pItem = NewWindow(kind);
        pItem->strClass = item.pszClass;
        pItem->id = item.id;
        pItem->flStyle = item.flStyle;
        pItem->hwndParent = pDlg;
        pItem->hwndOwner = pDlg;
        pItem->strText = item.pszText ? item.pszText : "";
        pItem->widget = CreateControlWidget(pItem, item.pszClass, pWidget);
        if (item.pszFont) ApplyFont(pItem->widget, item.pszFont);
        const int cx = item.cx * DIALOG_UNIT_PELS, cy = item.cy * DIALOG_UNIT_PELS;
        // Template y runs from the dialog's bottom to the item's bottom edge, while Qt measures
        // from the top. Example: cyDialog 200, y 10, cy 20 gives a top of 170.
        pItem->widget->setGeometry(item.x * DIALOG_UNIT_PELS, cyDialog - item.y * DIALOG_UNIT_PELS - cy, cx, cy);
        pItem->widget->show();
        // The first control that is not static text is passed to WM_INITDLG in mp1.
        if (hwndFocus == nullptr && kind != WindowKind::Static) hwndFocus = pItem;
    }
    // The procedure runs before the dialog is shown and may dismiss it here. In that case there is
    // no observer call and no event loop.
    CallProc(pDlg, WM_INITDLG, MpFromPointer(hwndFocus), MpFromPointer(pCreateParams));
    KeepOnScreen(pDlg);
    // The observer sees the dialog after it is placed but before it is shown, and may dismiss it
    // too, so fDismissed is tested again.
    if (!pDlg->fDismissed && pfnDialogObserver) pfnDialogObserver(pDialogObserverContext, pDlg, idDlg);
    if (!pDlg->fDismissed) {
        QEventLoop loop;
        // pLoop lets WinDismissDlg end this nested loop, which blocks the caller until the dialog
        // is dismissed.
        pDlg->pLoop = &loop;
        pWidget->show();
        // raise() is skipped on the offscreen platform.
        if (QGuiApplication::platformName() != "offscreen") pWidget->raise();
        pWidget->activateWindow();
        loop.exec();
        pDlg->pLoop = nullptr;
    }
    // The result is read before the window is destroyed.
    const ULONG ulResult = pDlg->ulResult;
    WinDestroyWindow(pDlg);
    return ulResult;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_COMMAND:
            // Any command dismisses the dialog with its id, so a pushbutton's id becomes the
            // result.
            WinDismissDlg(hwndDlg, Short1FromMp(mp1));
            return 0;
        case WM_CLOSE:
            WinDismissDlg(hwndDlg, DID_CANCEL);
            return 0;
        case WM_INITDLG:
            return FALSE;
        default:
            return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
    }
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG ulResult) {
    Window* pDlg = AsWindow(hwndDlg);
    if (pDlg == nullptr || pDlg->kind != WindowKind::Dialog) return FailWith(PMERR_INVALID_HWND, FALSE);
    // A second dismissal changes nothing and keeps the first result. The window itself is
    // destroyed later, by WinDlgBox.
    if (pDlg->fDismissed) return TRUE;
    pDlg->fDismissed = true;
    pDlg->ulResult = ulResult;
    if (pDlg->widget) pDlg->widget->hide();
    // During WM_INITDLG there is no loop yet; the flag alone stops the loop from starting.
    if (pDlg->pLoop) pDlg->pLoop->exit(0);
    return TRUE;
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, const char* pszText) {
    HWND hwndItem = WinWindowFromID(hwndDlg, idItem);
    if (hwndItem == nullptr) return FailWith(PMERR_INVALID_HWND, FALSE);
    return WinSetWindowText(hwndItem, pszText);
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG cchBufferMax, char* pchBuffer) {
    HWND hwndItem = WinWindowFromID(hwndDlg, idItem);
    if (hwndItem == nullptr) {
        // On an unknown id, the buffer is emptied when it has room, and 0 is returned.
        if (pchBuffer && cchBufferMax > 0) *pchBuffer = '\0';
        return FailWith(PMERR_INVALID_HWND, ULONG(0));
    }
    return ULONG(WinQueryWindowText(hwndItem, cchBufferMax, pchBuffer));
}

// ---- Message boxes -------------------------------------------------------------------------------

ULONG PresentMessageBox(const MessageBoxRecord& box) {
    QMessageBox messageBox;
    messageBox.setWindowTitle(QString::fromUtf8(box.pszTitle ? box.pszTitle : "Error"));
    messageBox.setText(QString::fromUtf8(box.pszText));
    messageBox.setTextFormat(Qt::PlainText);
    messageBox.setWindowModality(Qt::ApplicationModal);
    // Bits 4–7 choose the icon and bits 0–3 choose the buttons. Unknown values give no icon and a
    // single OK button.
    const ULONG flIcon = box.flStyle & 0x00F0;
    if (flIcon == MB_ERROR)
        messageBox.setIcon(QMessageBox::Critical);
    else if (flIcon == MB_WARNING)
        messageBox.setIcon(QMessageBox::Warning);
    else if (flIcon == MB_INFORMATION)
        messageBox.setIcon(QMessageBox::Information);
    switch (box.flStyle & 0x000F) {
        case MB_OKCANCEL:
            messageBox.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MB_YESNO:
            messageBox.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            messageBox.setStandardButtons(QMessageBox::Ok);
            break;
    }
    switch (messageBox.exec()) {
        case QMessageBox::Ok:
            return MBID_OK;
        case QMessageBox::Cancel:
            return MBID_CANCEL;
        case QMessageBox::Yes:
            return MBID_YES;
        case QMessageBox::No:
            return MBID_NO;
        default:
            // Any other result counts as OK for an MB_OK box and as Cancel otherwise.
            return (box.flStyle & 0x000F) == MB_OK ? MBID_OK : MBID_CANCEL;
    }
}
