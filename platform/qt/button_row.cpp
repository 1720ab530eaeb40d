// A row of picture buttons that wraps: see button_row.h.
#include "platform/qt/button_row.h"

#include <QAction>
#include <QActionEvent>
#include <QFrame>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

namespace {

// Around the buttons and between rows, as a tool bar spaces them.
constexpr int MARGIN = 2;
constexpr int SPACING = 1;
constexpr int SEPARATOR_WIDTH = 8;

}  // namespace

// The height is fixed for any given width, and heightForWidth tells the layout that a narrower row
// needs more height because it wraps.
ButtonRow::ButtonRow(QWidget* pParent) : QWidget(pParent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Changing the size changes every button's size hint, so updateGeometry lets the layout ask for a
// new height, and Arrange moves the buttons at once.
void ButtonRow::SetIconSize(QSize size) {
    sizeIcon = size;
    for (const Item& item : aItems)
        if (auto* pButton = qobject_cast<QToolButton*>(item.pWidget)) pButton->setIconSize(size);
    updateGeometry();
    Arrange(width(), true);
}

QWidget* ButtonRow::WidgetForAction(const QAction* pAction) const {
    for (const Item& item : aItems)
        if (item.pAction == pAction) return item.pWidget;
    return nullptr;
}

// Each action gets a child widget of this row: a sunken vertical line for a separator, or an
// auto-raised tool button for anything else.
void ButtonRow::actionEvent(QActionEvent* e) {
    QAction* pAction = e->action();
    switch (e->type()) {
        case QEvent::ActionAdded: {
            QWidget* pWidget;
            if (pAction->isSeparator()) {
                auto* pLine = new QFrame(this);
                pLine->setFrameShape(QFrame::VLine);
                pLine->setFrameShadow(QFrame::Sunken);
                pLine->setFixedWidth(SEPARATOR_WIDTH);
                pWidget = pLine;
            } else {
                auto* pButton = new QToolButton(this);
                pButton->setAutoRaise(true);
                pButton->setFocusPolicy(Qt::NoFocus);
                pButton->setIconSize(sizeIcon);
                pButton->setDefaultAction(pAction);
                connect(pButton, &QToolButton::triggered, this, [this](QAction* p) {
                    if (onTriggered) onTriggered(p);
                });
                pWidget = pButton;
            }
            // The new item goes before the action named by e->before(), or at the end when there
            // is none or it is not in the list.
            auto it = aItems.end();
            if (QAction* pBefore = e->before())
                it = std::find_if(aItems.begin(), aItems.end(), [pBefore](const Item& i) { return i.pAction == pBefore; });
            aItems.insert(it, Item{pAction, pWidget});
            pWidget->show();
            break;
        }
        case QEvent::ActionRemoved: {
            auto it = std::find_if(aItems.begin(), aItems.end(), [pAction](const Item& i) { return i.pAction == pAction; });
            if (it != aItems.end()) {
                // The widget was created here as this row's child, so removing the action also
                // deletes the widget.
                delete it->pWidget;
                aItems.erase(it);
            }
            break;
        }
        // Other action events, such as ActionChanged, go to QWidget and do not rearrange the row.
        default:
            QWidget::actionEvent(e);
            return;
    }
    updateGeometry();
    Arrange(width(), true);
}

void ButtonRow::resizeEvent(QResizeEvent*) { Arrange(width(), true); }

// With cx 100 and buttons 24 wide, they go at x 2, 27 and 52; the fourth would end at 101, past
// 98, so it starts a new row.
int ButtonRow::Arrange(int cx, bool fPlace) const {
    int x = MARGIN, y = MARGIN, cyRow = 0;
    for (const Item& item : aItems) {
        const QSize size = item.pWidget->sizeHint().expandedTo(item.pWidget->minimumSize());
        const int cxItem = item.pAction->isSeparator() ? SEPARATOR_WIDTH : size.width();
        // A row that would run past the width goes on below; a separator
        // that would begin a row is left out of it.
        if (x > MARGIN && x + cxItem > cx - MARGIN) {
            x = MARGIN;
            y += cyRow + SPACING;
            cyRow = 0;
        }
        // A separator at the start of a wrapped row is hidden and takes no width; only the first
        // row can begin with one.
        if (item.pAction->isSeparator() && x == MARGIN && y > MARGIN) {
            if (fPlace) item.pWidget->hide();
            continue;
        }
        if (fPlace) {
            item.pWidget->setGeometry(x, y, cxItem, size.height());
            item.pWidget->show();
        }
        x += cxItem + SPACING;
        cyRow = std::max(cyRow, size.height());
    }
    return y + cyRow + MARGIN;
}

int ButtonRow::heightForWidth(int cx) const { return Arrange(cx, false); }

// Each item's width plus one spacing, between two margins, leaves room for all items in one row,
// so Arrange answers a single row's height.
QSize ButtonRow::sizeHint() const {
    int cx = MARGIN;
    for (const Item& item : aItems)
        cx += (item.pAction->isSeparator() ? SEPARATOR_WIDTH : item.pWidget->sizeHint().width()) + SPACING;
    cx += MARGIN;
    return QSize(cx, Arrange(cx, false));
}

// The widest item plus margins is the narrowest width where every row still holds at least one
// item.
QSize ButtonRow::minimumSizeHint() const {
    int cx = 0;
    for (const Item& item : aItems) cx = std::max(cx, item.pWidget->sizeHint().width());
    return QSize(cx + 2 * MARGIN, Arrange(cx + 2 * MARGIN, false));
}
