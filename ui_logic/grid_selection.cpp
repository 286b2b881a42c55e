/*
 * Keeps the selected item indexes in an ordered set, plus an anchor, and turns band releases,
 * right clicks, arrow keys and removals into changes of that set. ApplyBand is the common path:
 * ApplyRightClick sends a click on an unselected cell through it as a one-item plain band.
 * ItemRemoved is what keeps the stored indexes and the anchor naming the same items after a
 * removal.
 */
#include "ui_logic/grid_selection.h"

#include <algorithm>

namespace zv {

QList<int> TGridSelection::Indexes() const
{
    return QList<int>(m_selected.begin(), m_selected.end());
}

void TGridSelection::Set(int index, bool selected)
{
    if (index < 0)
        return;
    if (selected)
        m_selected.insert(index);
    else
        m_selected.erase(index);
}

void TGridSelection::SelectAll(int count)
{
    m_selected.clear();
    // Indexes arrive ascending, so the end() hint makes each insert cheap; a count of 0 or less
    // leaves the selection empty.
    for (int i = 0; i < count; ++i)
        m_selected.insert(m_selected.end(), i);
}

void TGridSelection::ApplyBand(const QList<int> &hits, bool ctrl, bool shift)
{
    // Saved before the hits move the anchor, so that a Shift range can start from the earlier
    // click.
    const int previousAnchor = m_anchor;
    if (!ctrl)
        m_selected.clear();
    for (int index : hits) {
        if (ctrl && Contains(index))
            m_selected.erase(index);
        else
            m_selected.insert(index);
    }
    if (!hits.isEmpty())
        m_anchor = hits.last();
    // Example: anchor 3 and a Shift-click on 7 leave the set {7}; then 3..7 are added and the
    // anchor goes back to 3, so the next Shift-click also ranges from 3.
    if (shift && m_selected.size() == 1) {
        const int from = std::min(previousAnchor, m_anchor), to = std::max(previousAnchor, m_anchor);
        for (int i = from; i <= to; ++i)
            m_selected.insert(i);
        m_anchor = previousAnchor;
    }
}

void TGridSelection::ApplyRightClick(int index)
{
    if (index >= 0 && Contains(index))
        return;
    ApplyBand(index >= 0 ? QList<int>{index} : QList<int>{}, false, false);
}

int TGridSelection::KeyTarget(TGridKey key, int perRow, int count) const
{
    const int current = Current();
    if (current < 0)
        return -1;
    int target = -1;
    switch (key) {
    case TGridKey::Left: target = current - 1; break;
    case TGridKey::Right: target = current + 1; break;
    case TGridKey::Up: target = current - perRow; break;
    case TGridKey::Down: target = current + perRow; break;
    }
    return target >= 0 && target < count ? target : -1;
}

void TGridSelection::SelectOnly(int index)
{
    m_selected.clear();
    if (index >= 0)
        m_selected.insert(index);
}

void TGridSelection::ItemRemoved(int index)
{
    std::set<int> moved;
    // Indexes above the removed one move down by one, and the removed index itself is dropped: {2,
    // 5, 7} with 5 removed becomes {2, 6}.
    for (int i : m_selected) {
        if (i < index)
            moved.insert(i);
        else if (i > index)
            moved.insert(i - 1);
    }
    m_selected.swap(moved);
    if (m_anchor > index)
        --m_anchor;
}

} // namespace zv
