#pragma once

// The folder view: a tool bar above the folder grid.
//
//   AddToolBarActions(actions)  puts the host's command actions on the tool
//       bar in the order given. The action of command 32774 (recognised by
//       objectName "32774" or data() == 32774) becomes a button with a
//       drop-down of the price list's formats; the button (objectName
//       "32774") shows the chosen format's name, or "Brak" and is disabled
//       when the price list has no formats; a click triggers the action.
//       A separator goes before it.
//   SetPriceList(list)   the formats of the drop-down; the chosen format
//       becomes the first the list marks as default (else 0). Given the same
//       list again it refreshes the names and keeps the chosen format, unless
//       the list had no formats the last time (then as a new list). The
//       list must outlive the view or be replaced first.
//   ChosenFormat()       the chosen format index; chosenFormatChanged(int)
//       when the user picks another one.
//   Grid()               the folder grid (see thumbs_ctrl.h).

#include <QList>
#include <QWidget>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace zv {

class TPriceList;
class TThumbsDir;

class TDirThumbsListView : public QWidget {
    Q_OBJECT
public:
    explicit TDirThumbsListView(QWidget *parent = nullptr);

    void AddToolBarActions(const QList<QAction *> &actions);
    void SetPriceList(const TPriceList *priceList);
    int ChosenFormat() const { return m_chosenFormat; }
    // Makes index the chosen format when the price list has it.
    void SetChosenFormat(int index);
    TThumbsDir *Grid() const { return m_grid; }
    QToolBar *ToolBar() const { return m_toolBar; }

signals:
    void chosenFormatChanged(int index);

private:
    void UpdateFormatButton();
    void RebuildFormatMenu();
    int FormatCount() const;

    QToolBar *m_toolBar = nullptr;
    TThumbsDir *m_grid = nullptr;
    QToolButton *m_formatButton = nullptr;
    QMenu *m_formatMenu = nullptr;
    QAction *m_addAction = nullptr;
    const TPriceList *m_priceList = nullptr;
    int m_chosenFormat = 0;
    // Formats of the list when it was last given.
    int m_formatsShown = 0;
};

} // namespace zv
