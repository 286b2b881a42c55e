#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace zv {

// Sizes of a thumbnail grid, in pixels.
struct TGridMetrics {
    int MarginLeft = 10, MarginTop = 10, MarginRight = 10, MarginBottom = 10;
    int ThumbWidth = 160, ThumbHeight = 120;
    int GapX = 20, GapY = 20;
    int LabelOffsetX = 2; // the name label starts this far left of the cell
    int LabelLift = 3;    // and is raised by this much
    int TextPadX = 2, TextPadY = 2;
    int CellPadLeft = 2, CellPadTop = 2, CellPadRight = 2, CellPadBottom = 2;

    int PitchX() const { return ThumbWidth + GapX + CellPadLeft + CellPadRight; }
    int PitchY() const { return ThumbHeight + GapY + CellPadTop + CellPadBottom; }
};

// The folder grid's and the order grid's sizes.
TGridMetrics FolderGridMetrics();
TGridMetrics OrderGridMetrics();

// Where the cells of a vertically scrolling grid lie: rows of equal cells
// inside the client area less the margins, scrolled by whole rows.
// Positions are in client coordinates. Plain arithmetic, no window.
class TGridLayout {
public:
    void SetMetrics(const TGridMetrics &metrics) { m_m = metrics; }
    const TGridMetrics &Metrics() const { return m_m; }

    // Lays count items out in a client area of that size; keeps the scroll
    // position within the new range.
    void Layout(QSize client, int count);

    int Count() const { return m_count; }
    QSize ClientSize() const { return m_client; }
    // At least 1, also when the area is narrower than one cell, so that
    // every item stays reachable.
    int ItemsPerRow() const { return m_perRow; }
    int VisibleColumns() const { return m_perRow; }
    int TotalRows() const { return m_totalRows; }
    // Rows that fit, plus one partly visible row.
    int VisibleRows() const { return m_visibleRows; }

    // The scroll bar is needed while not every row fits; positions are rows.
    bool ScrollBarNeeded() const { return ScrollMax() > 0; }
    int ScrollMax() const;
    int ScrollPos() const { return m_pos; }
    int PageStep() const;
    // Clamps to 0..ScrollMax; true when the position changed.
    bool SetScrollPos(int row);
    int FirstVisibleIndex() const { return m_pos * m_perRow; }

    // The cell of an item (pitch-sized), relative to the first visible one;
    // empty for an index before the first visible or outside the collection.
    QRect CellRect(int index) const;
    // The cell meets the client area.
    bool IsCellVisible(int index) const;
    // The photo's box inside the cell.
    QRect ThumbRect(const QRect &cell) const;
    // The name label for a text of that size (width capped by the box).
    QRect LabelRect(const QRect &cell, int textWidth, int textHeight) const;
    // Widest text the label can hold.
    int LabelTextWidth() const;
    // The selection frame around a cell.
    QRect SelectionFrame(const QRect &cell) const;
    // Everything a cell paints (label and frame stick out of the cell).
    QRect PaintBounds(const QRect &cell) const;

    // The item whose cell holds the point, or -1.
    int IndexAt(QPoint point) const;
    // Items of visible cells that meet the rectangle, in index order.
    QList<int> IndexesIn(const QRect &rect) const;
    // Items of every cell that meets the client area.
    QList<int> VisibleIndexes() const;
    // The nearest scroll position at which the item's cell is visible.
    int ScrollPosShowing(int index) const;

private:
    QRect Area() const;

    TGridMetrics m_m;
    QSize m_client;
    int m_count = 0;
    int m_perRow = 1;
    int m_totalRows = 0;
    int m_visibleRows = 1;
    int m_pos = 0;
};

} // namespace zv
