/*
 * Pixel layout of a scrolled thumbnail grid, with metric presets for the folder and order views.
 * Layout has to run whenever the client size or the item count changes. It works out columns per
 * row, visible rows and total rows, and re-clamps the scroll position, which is counted in rows.
 * The other methods read that state to map between item indexes and cell rectangles, to hit-test
 * points and rubber-band rectangles, and to find the scroll position that brings an item into
 * view.
 */
#include "ui_logic/grid_layout.h"

#include <algorithm>

namespace zv {

TGridMetrics FolderGridMetrics()
{
    // Only the thumbnail size and gaps are set; every other field keeps TGridMetrics' defaults.
    TGridMetrics m;
    m.ThumbWidth = 90;
    m.ThumbHeight = 90;
    m.GapX = 5;
    m.GapY = 6;
    return m;
}

TGridMetrics OrderGridMetrics()
{
    TGridMetrics m;
    m.ThumbWidth = 180;
    m.ThumbHeight = 180;
    m.GapX = 20;
    m.GapY = 20;
    return m;
}

QRect TGridLayout::Area() const
{
    // The client rectangle minus the margins, in client coordinates.
    return QRect(0, 0, m_client.width(), m_client.height())
        .adjusted(m_m.MarginLeft, m_m.MarginTop, -m_m.MarginRight, -m_m.MarginBottom);
}

void TGridLayout::Layout(QSize client, int count)
{
    m_client = client;
    m_count = std::max(0, count);
    const QRect area = Area();
    // Adding one gap before dividing lets the last column fit without its trailing gap. Example:
    // area 280, gap 5 and pitch 95 give 285/95 = 3 columns. There is always at least one column,
    // however narrow the area.
    m_perRow = std::max(1, (m_m.GapX + area.width()) / m_m.PitchX());
    // The +1 counts a row that is only partly shown.
    m_visibleRows = std::max(0, (m_m.GapY + area.height()) / m_m.PitchY()) + 1;
    // Ceiling division; a count of 0 gives 0 rows.
    m_totalRows = (m_count + m_perRow - 1) / m_perRow;
    // Keeps the old scroll position valid after a resize or a smaller count.
    m_pos = std::clamp(m_pos, 0, ScrollMax());
}

int TGridLayout::ScrollMax() const
{
    // Example: 10 total rows with 4 visible give a maximum position of 7.
    return std::max(0, m_totalRows + 1 - m_visibleRows);
}

int TGridLayout::PageStep() const
{
    // A page is two rows fewer than the visible rows, but at least one row.
    return std::max(1, m_visibleRows - 2);
}

bool TGridLayout::SetScrollPos(int row)
{
    const int pos = std::clamp(row, 0, ScrollMax());
    // The return value lets the caller tell whether the position actually changed.
    if (pos == m_pos)
        return false;
    m_pos = pos;
    return true;
}

QRect TGridLayout::CellRect(int index) const
{
    // Items before the first visible one and indexes past the count get an empty QRect. Items
    // below the view still get rectangles, lying beyond the client area.
    const int k = index - FirstVisibleIndex();
    if (k < 0 || index >= m_count)
        return QRect();
    const QRect area = Area();
    return QRect(area.left() + (k % m_perRow) * m_m.PitchX(), area.top() + (k / m_perRow) * m_m.PitchY(),
                 m_m.PitchX(), m_m.PitchY());
}

bool TGridLayout::IsCellVisible(int index) const
{
    const QRect cell = CellRect(index);
    // An item counts as visible when its cell overlaps the client area even partly.
    return !cell.isEmpty() && cell.intersects(QRect(QPoint(0, 0), m_client));
}

QRect TGridLayout::ThumbRect(const QRect &cell) const
{
    return QRect(cell.left() + m_m.CellPadLeft, cell.top() + m_m.CellPadTop, m_m.ThumbWidth, m_m.ThumbHeight);
}

QRect TGridLayout::LabelRect(const QRect &cell, int textWidth, int textHeight) const
{
    // The label is never wider than the thumbnail.
    const int width = std::min(textWidth + 2 * m_m.TextPadX + m_m.LabelOffsetX, m_m.ThumbWidth);
    const int top = cell.top() + m_m.CellPadTop + m_m.ThumbHeight + m_m.CellPadBottom - textHeight +
                    2 * m_m.TextPadY - m_m.LabelLift;
    return QRect(cell.left() - m_m.LabelOffsetX, top, width, textHeight + 2 * m_m.TextPadY);
}

int TGridLayout::LabelTextWidth() const
{
    return std::max(0, m_m.ThumbWidth - 2 * m_m.TextPadX - m_m.LabelOffsetX);
}

QRect TGridLayout::SelectionFrame(const QRect &cell) const
{
    // The frame is centred on the gaps around the cell and is one pitch in each direction.
    return QRect(cell.left() - m_m.GapX / 2, cell.top() - m_m.GapY / 2, m_m.PitchX(), m_m.PitchY());
}

QRect TGridLayout::PaintBounds(const QRect &cell) const
{
    // The frame's pen is 2 wide and the label reaches left and down.
    const int left = std::max(m_m.GapX / 2, m_m.LabelOffsetX) + 2;
    return cell.adjusted(-left, -m_m.GapY / 2 - 2, 2, m_m.PitchY() / 2);
}

int TGridLayout::IndexAt(QPoint point) const
{
    const QRect area = Area();
    // Points in the slack right of the last whole column hit nothing.
    if (!area.contains(point) || point.x() >= area.left() + m_perRow * m_m.PitchX())
        return -1;
    const int column = (point.x() - area.left()) / m_m.PitchX();
    const int row = (point.y() - area.top()) / m_m.PitchY();
    const int index = FirstVisibleIndex() + row * m_perRow + column;
    return index < m_count ? index : -1;
}

QList<int> TGridLayout::IndexesIn(const QRect &rect) const
{
    QList<int> hits;
    const QRect client(QPoint(0, 0), m_client);
    // Normalizing lets a rubber band drawn up or to the left work; the result is clipped to the
    // client area.
    const QRect r = rect.normalized() & client;
    if (r.isEmpty())
        return hits;
    const QRect area = Area();
    const int pitchX = m_m.PitchX(), pitchY = m_m.PitchY();
    // Only the rows and columns the rectangle spans.
    const int firstRow = std::max(0, (r.top() - area.top()) / pitchY);
    // QRect::bottom() and right() are inclusive, so a band that ends on a cell's last pixel still
    // counts that cell.
    const int lastRow = std::max(-1, (r.bottom() - area.top()) / pitchY);
    const int firstColumn = std::max(0, (r.left() - area.left()) / pitchX);
    const int lastColumn = std::min(m_perRow - 1, (r.right() - area.left()) / pitchX);
    // A band entirely above or left of the area hits nothing. Truncating division would otherwise
    // map its negative offsets to row or column 0.
    if (r.bottom() < area.top() || r.right() < area.left())
        return hits;
    for (int row = firstRow; row <= lastRow && row < m_visibleRows + 1; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int index = FirstVisibleIndex() + row * m_perRow + column;
            // Indexes grow along each row, so the first one past the count ends the search.
            if (index >= m_count)
                return hits;
            const QRect cell = CellRect(index);
            // Cells the row and column range only overshoots are dropped here.
            if (cell.intersects(r))
                hits.append(index);
        }
    }
    return hits;
}

QList<int> TGridLayout::VisibleIndexes() const
{
    return IndexesIn(QRect(QPoint(0, 0), m_client));
}

int TGridLayout::ScrollPosShowing(int index) const
{
    if (index < 0 || index >= m_count)
        return m_pos;
    const int row = index / m_perRow;
    // An item above the view is brought in as the top row.
    if (row < m_pos)
        return row;
    if (IsCellVisible(index))
        return m_pos;
    // Rows whose top lies inside the client area.
    const int below = m_client.height() - Area().top();
    // Counts the rows whose tops fit below the area's top, rounding up. Example: client height
    // 500, area top 10 and pitch 100 give 5 rows, so target row 12 scrolls to 12-4 = 8, making it
    // the last of them.
    const int rowsShown = below > 0 ? (below + m_m.PitchY() - 1) / m_m.PitchY() : 1;
    return std::clamp(row - std::max(0, rowsShown - 1), 0, ScrollMax());
}

} // namespace zv
