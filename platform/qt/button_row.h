// A row of picture buttons in a menu bar. Like the bar's rows of words, it
// wraps into further rows when the window is too narrow for it, so that
// every button stays one click away (a tool bar would hide the last ones
// behind a button of its own); its height for a width says how many rows
// that takes.
#pragma once

#include <QSize>
#include <QWidget>
#include <functional>
#include <vector>

class QAction;

class ButtonRow : public QWidget {
  public:
    explicit ButtonRow(QWidget* pParent);

    // The buttons' pictures are shown at this size.
    void SetIconSize(QSize size);
    QSize iconSize() const { return sizeIcon; }
    // Called with a button's action when the user presses it.
    void SetOnTriggered(std::function<void(QAction*)> fnTriggered) { onTriggered = std::move(fnTriggered); }
    // The widget that shows an action (a button, or a separator's gap).
    QWidget* WidgetForAction(const QAction* pAction) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int cx) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void actionEvent(QActionEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    struct Item {
        QAction* pAction;
        QWidget* pWidget;
    };
    std::vector<Item> aItems;
    QSize sizeIcon{16, 16};
    std::function<void(QAction*)> onTriggered;

    // Places the items in rows of width cx (only when fPlace); the height
    // they take.
    int Arrange(int cx, bool fPlace) const;
};
