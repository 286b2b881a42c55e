#pragma once

// Thumbnail grids.
//
//   TThumbsCtrl    the grid: layout, painting, selection, keys, scrolling,
//                  one background loader of the visible thumbnails.
//   TThumbsDir     the folder grid (objectName "TThumbsDir"): 90 x 90 boxes,
//                  owns its collection, ScanFolder; double click or right
//                  click on a photo -> commandRequested(32774); photos can be
//                  dragged out as text/uri-list.
//   TThumbsEditor  the order grid (objectName "TThumbsEditor"; a host may
//                  rename it "1000"): 180 x 180 boxes, shows the order's
//                  collection (not owned), SetItems keeps the selection by
//                  WorkPath; double click with a selection ->
//                  commandRequested(32787).
//
// Use (window thread only):
//   SetItems(items, owns)   show a collection; owns: the grid deletes it when
//                           replaced or destroyed. SetItems(nullptr, true)
//                           shows a new empty collection of its own.
//   Items()                 the shown collection (may be null).
//   SelectAll(bool), SetSelected(index, bool), HasSelection(),
//   SelectedIndexes(), SelectedPhotos()   selection, in index order. These
//                           calls do not emit selectionChanged().
//   InvalidateItem(index)   repaint the item's cell when it is visible.
//   StartLoader()/StopLoader()   decode the visible thumbnails / stop
//                           (waits, keeping the window alive). The grid also
//                           starts the loader itself on show, resize, scroll
//                           and collection changes; a hidden grid loads
//                           nothing.
// Signals:
//   selectionChanged()      the user changed the selection (mouse, keys,
//                           Ctrl+A); the host tells the document.
//   commandRequested(int)   the grid asks the host to run a command.
//   loaderIdle()            the loader has done the cells asked for.

#include "ui_logic/grid_layout.h"
#include "ui_logic/grid_selection.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QStaticText>
#include <QList>

#include <vector>

namespace zv {

class TFaceFinder;
class TThumbData;
class TThumbLoader;
class TThumbsArray;

class TThumbsCtrl : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TThumbsCtrl(QWidget *parent = nullptr);
    // Stops the loader and deletes an owned collection.
    ~TThumbsCtrl() override;

    virtual void SetItems(TThumbsArray *items, bool owns);
    TThumbsArray *Items() const { return m_items; }

    void SelectAll(bool select);
    void SetSelected(int index, bool selected);
    // Scrolls so that the item's row is in sight.
    void ScrollToShow(int index);
    bool HasSelection() const { return !m_selection.IsEmpty(); }
    QList<int> SelectedIndexes() const { return m_selection.Indexes(); }
    QList<TThumbData *> SelectedPhotos() const;

    void InvalidateItem(int index);
    void StartLoader();
    void StopLoader();
    // The loader hands the finder the decodes of files it waits for.
    void SetFaceFinder(TFaceFinder *finder);

    // Sizes; lays the grid out again.
    void SetMetrics(const TGridMetrics &metrics);
    const TGridLayout &GridLayout() const { return m_layout; }
    // The cell of an item in viewport coordinates (empty when scrolled away).
    QRect CellRect(int index) const { return m_layout.CellRect(index); }
    // The name as the label shows it (cut with an ellipsis when too long).
    QString ShownName(int index);
    // Room for one cell beside the scroll bar; by default three columns.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    void SetSelectable(bool selectable) { m_selectable = selectable; }
    QColor SelectionColor() const { return m_selectionColor; }
    // What an empty grid says in its middle (nothing when empty).
    void SetEmptyText(const QString &text);
    QString EmptyText() const { return m_emptyText; }

signals:
    void selectionChanged();
    void commandRequested(int id);
    void loaderIdle();

protected:
    // What a double click and a right click on a photo do (index -1: none).
    virtual void OnDoubleClick(int index) {}
    virtual void OnRightClick(int index) {}
    // A left press on a selected photo may become a drag (folder grid).
    virtual bool CanDragOut() const { return false; }
    virtual void StartDragOut() {}

    // Adds the indexes (those within the collection) to the selection.
    void SelectIndexes(const QList<int> &indexes);
    // After every change of the selection, by the user or by a call.
    virtual void SelectionMutated() {}

    // Changes of the collection go through here: the loader forgets the
    // old one first.
    void ResetLoader();
    void Relayout();
    void NotifySelectionChanged();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Label {
        QString name;     // the DisplayName it was made from
        QString shown;    // elided
        QStaticText text; // shown, laid out once
        int width = 0;
    };

    int ItemCount() const;
    void PaintCell(QPainter &painter, int index, const QRect &cell);
    const Label &LabelOf(int index, const TThumbData &item);
    void EnsureBackground();
    void UpdateBand(const QRect &before);
    void CancelBand();

    TThumbsArray *m_items = nullptr;
    bool m_owns = false;
    TThumbLoader *m_loader = nullptr;
    TGridLayout m_layout;
    TGridSelection m_selection;
    bool m_selectable = true;
    QColor m_selectionColor{30, 20, 200};

    // Painting state kept between paints: no big allocation per paint.
    QImage m_background;
    QFont m_font;
    int m_textHeight = 0;
    std::vector<Label> m_labels;
    QString m_emptyText;

    // Rubber band and drag.
    bool m_banding = false;
    bool m_dragArmed = false;
    QPoint m_pressPos;
    QPoint m_bandEnd;
    int m_wheelRemainder = 0;
    bool m_syncingBar = false;
};

} // namespace zv
