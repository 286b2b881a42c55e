#pragma once

#include <QList>

#include <set>

namespace zv {

// Arrow keys that move the selection.
enum class TGridKey { Left, Right, Up, Down };

// The selected items of a grid and the rules by which the mouse and the keys
// change them. Items are indexes into the grid's collection. Plain logic,
// no window.
class TGridSelection {
public:
    bool IsEmpty() const { return m_selected.empty(); }
    int Count() const { return int(m_selected.size()); }
    bool Contains(int index) const { return m_selected.count(index) != 0; }
    // In index order.
    QList<int> Indexes() const;
    // The item the keys move from: the first in index order, or -1.
    int Current() const { return m_selected.empty() ? -1 : *m_selected.begin(); }

    void Set(int index, bool selected);
    void Clear() { m_selected.clear(); }
    void SelectAll(int count);

    // The item last clicked without Shift.
    int Anchor() const { return m_anchor; }
    void SetAnchor(int index) { m_anchor = index; }

    // A released rubber band (a plain click is a 1 x 1 band) met the cells
    // hits, in index order. Without Ctrl they become the selection, with
    // Ctrl each is toggled; the anchor becomes the last one met. With Shift,
    // when exactly one item is then selected, the range from the previous
    // anchor to it is selected too and the anchor stays where it was.
    void ApplyBand(const QList<int> &hits, bool ctrl, bool shift);
    // The right button at index (-1: no cell): a selected item keeps the
    // selection, anything else acts as a plain click.
    void ApplyRightClick(int index);

    // Where an arrow key moves from the current item in a grid of count
    // items with perRow items a row; -1 when there is no such item (edges)
    // or nothing is selected.
    int KeyTarget(TGridKey key, int perRow, int count) const;
    // The selection becomes that item alone.
    void SelectOnly(int index);

    // Keeps the selection pointing at the same items when the item at index
    // leaves the collection.
    void ItemRemoved(int index);

private:
    std::set<int> m_selected;
    int m_anchor = 0;
};

} // namespace zv
