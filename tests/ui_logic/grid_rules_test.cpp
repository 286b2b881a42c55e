/*
 * Checks the pure logic behind the thumbnail grid. TGridLayout turns a viewport size and item
 * count into columns, rows, a scroll range in whole rows, cell rectangles and hit tests.
 * TGridSelection turns clicks, rubber bands, keys and removals into ascending selected indexes
 * plus an anchor. SetMetrics comes before Layout, and each Layout call re-clamps the scroll
 * position; single clicks go through ApplyBand as one-item bands.
 */
#include "ui_logic/grid_layout.h"
#include "ui_logic/grid_selection.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

struct LayoutCase {
    const char *name;
    bool folder;
    int width, height, count;
    int perRow, visibleRows, totalRows, scrollMax;
};

class GridLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(GridLayoutTable, RowsAndScrollRange)
{
    const LayoutCase &c = GetParam();
    TGridLayout layout;
    layout.SetMetrics(c.folder ? FolderGridMetrics() : OrderGridMetrics());
    layout.Layout(QSize(c.width, c.height), c.count);
    EXPECT_EQ(layout.ItemsPerRow(), c.perRow);
    EXPECT_EQ(layout.VisibleRows(), c.visibleRows);
    EXPECT_EQ(layout.TotalRows(), c.totalRows);
    // Traced for Folder600WideHoldsFive: five 99-wide columns fit in 600, and 340 holds three
    // whole 100-high rows and part of a fourth. 23 items need 5 rows, so the scroll range is 5 - 3
    // = 2. The partly visible row counts in VisibleRows but not against ScrollMax.
    EXPECT_EQ(layout.ScrollMax(), c.scrollMax);
    EXPECT_EQ(layout.ScrollBarNeeded(), c.scrollMax > 0);
}

// Folder cells are 99 x 100, order cells 204 x 204, margins 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridLayoutTable,
    ::testing::Values(LayoutCase{"Folder600WideHoldsFive", true, 600, 340, 23, 5, 4, 5, 2},
                      LayoutCase{"AllRowsFitNoBar", true, 600, 340, 10, 5, 4, 2, 0},
                      LayoutCase{"ExactlyFullRows", true, 600, 340, 15, 5, 4, 3, 0},
                      LayoutCase{"EmptyCollection", true, 600, 340, 0, 5, 4, 0, 0},
                      LayoutCase{"NarrowerThanACellKeepsOneColumn", true, 50, 340, 3, 1, 4, 3, 0},
                      LayoutCase{"LowerThanARowShowsOnePartlyVisibleRow", true, 600, 30, 6, 5, 1, 2, 2},
                      LayoutCase{"OrderGrid1000Wide", false, 1000, 700, 9, 4, 4, 3, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GridLayout, CellsFollowTheScrollPosition)
{
    TGridLayout layout;
    layout.SetMetrics(FolderGridMetrics());
    layout.Layout(QSize(600, 340), 23);
    EXPECT_EQ(layout.CellRect(7), QRect(10 + 2 * 99, 10 + 100, 99, 100));
    EXPECT_EQ(layout.VisibleIndexes().size(), 20) << "three whole rows and a partly visible one";
    EXPECT_EQ(layout.IndexAt(QPoint(5, 50)), -1) << "margin";
    EXPECT_EQ(layout.IndexAt(QPoint(10 + 5 * 99 + 3, 50)), -1) << "right of the last column";
    EXPECT_EQ(layout.IndexAt(QPoint(10 + 2 * 99 + 1, 10 + 100 + 1)), 7);

    // The position is in whole rows and 9 is clamped to 2, so items 0 to 9 leave the view. Cell 7
    // gets an empty rectangle, and item 12 moves into the first row.
    EXPECT_TRUE(layout.SetScrollPos(9));
    EXPECT_EQ(layout.ScrollPos(), 2) << "clamped to the range";
    EXPECT_EQ(layout.FirstVisibleIndex(), 10);
    EXPECT_TRUE(layout.CellRect(7).isEmpty());
    EXPECT_EQ(layout.CellRect(12), QRect(10 + 2 * 99, 10, 99, 100));
    EXPECT_EQ(layout.IndexAt(QPoint(10 + 2 * 99 + 1, 10 + 2 * 100 + 1)), 22);
    EXPECT_EQ(layout.IndexAt(QPoint(10 + 3 * 99 + 1, 10 + 2 * 100 + 1)), -1) << "past the last item";

    // A taller window needs fewer rows scrolled away.
    layout.Layout(QSize(600, 600), 23);
    // At 600 high five whole rows fit, so the range drops to 0 and the position is pulled down
    // with it.
    EXPECT_EQ(layout.ScrollMax(), 0);
    EXPECT_EQ(layout.ScrollPos(), 0);
}

TEST(GridLayout, BandMeetsCellsItSpans)
{
    TGridLayout layout;
    layout.SetMetrics(FolderGridMetrics());
    layout.Layout(QSize(600, 340), 23);
    // From inside cell 1 to inside cell 7, drawn either way.
    const QRect band(QPoint(10 + 99 + 50, 40), QPoint(10 + 2 * 99 + 10, 10 + 100 + 30));
    EXPECT_EQ(layout.IndexesIn(band), (QList<int>{1, 2, 6, 7}));
    EXPECT_EQ(layout.IndexesIn(QRect(band.bottomRight(), band.topLeft())), (QList<int>{1, 2, 6, 7}));
    EXPECT_TRUE(layout.IndexesIn(QRect(1, 1, 5, 300)).isEmpty()) << "inside the left margin";
    EXPECT_EQ(layout.IndexesIn(QRect(0, 0, 600, 340)), layout.VisibleIndexes());
}

TEST(GridLayout, ScrollingToShowAnItemMovesTheLeastNeeded)
{
    TGridLayout layout;
    layout.SetMetrics(FolderGridMetrics());
    layout.Layout(QSize(600, 340), 50);
    // 50 items make 10 rows, with four visible rows. An item below the view lands in the last,
    // partly visible row, so row 9 needs 9 - 3 = 6 and row 4 needs 1; an item above becomes the
    // first row.
    EXPECT_EQ(layout.ScrollPosShowing(17), 0) << "the partly visible row counts as visible";
    EXPECT_EQ(layout.ScrollPosShowing(22), 1) << "one row down";
    layout.SetScrollPos(5);
    EXPECT_EQ(layout.ScrollPosShowing(22), 4) << "one row up";
    EXPECT_EQ(layout.ScrollPosShowing(3), 0) << "far above";
    EXPECT_EQ(layout.ScrollPosShowing(49), 6) << "far below";
}

TEST(GridLayout, NameLabelSitsOnTheBoxBottomAndIsCappedAtTheBoxWidth)
{
    TGridLayout layout;
    layout.SetMetrics(FolderGridMetrics());
    const QRect cell(10, 10, 99, 100);
    // left = x - 2; top = y + 2 + 90 + 2 - h + 4 - 3; width = text + 4 + 2.
    EXPECT_EQ(layout.LabelRect(cell, 40, 13), QRect(8, 10 + 95 - 13, 46, 17));
    // A 400-wide text is capped at the 90 thumbnail width, and 84 remains for the text after the 6
    // of padding.
    EXPECT_EQ(layout.LabelRect(cell, 400, 13).width(), 90);
    EXPECT_EQ(layout.LabelTextWidth(), 84);
    EXPECT_EQ(layout.ThumbRect(cell), QRect(12, 12, 90, 90));
    // The thumbnail is inset 2 from the cell; the selection frame keeps the cell size but moves 2
    // left and 3 up.
    EXPECT_EQ(layout.SelectionFrame(cell), QRect(8, 7, 99, 100));
}

struct Click {
    int index; // -1: empty space
    bool ctrl = false;
    bool shift = false;
};

struct SelectionCase {
    const char *name;
    QList<Click> clicks;
    QList<int> selected;
    int anchor;
};

class GridSelectionTable : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(GridSelectionTable, ClicksWithModifiers)
{
    TGridSelection selection;
    for (const Click &c : GetParam().clicks)
        selection.ApplyBand(c.index < 0 ? QList<int>{} : QList<int>{c.index}, c.ctrl, c.shift);
    EXPECT_EQ(selection.Indexes(), GetParam().selected);
    EXPECT_EQ(selection.Anchor(), GetParam().anchor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridSelectionTable,
    ::testing::Values(
        SelectionCase{"PlainClickSelectsOnlyIt", {{2}, {5}}, {5}, 5},
        SelectionCase{"ShiftClickSelectsFromTheAnchor", {{3}, {7, false, true}}, {3, 4, 5, 6, 7}, 3},
        SelectionCase{"SecondShiftClickKeepsTheAnchor", {{3}, {7, false, true}, {1, false, true}}, {1, 2, 3}, 3},
        SelectionCase{"CtrlClickAddsAndToggles", {{2}, {4, true}, {6, true}, {4, true}}, {2, 6}, 4},
        SelectionCase{"ClickOnEmptySpaceClears", {{2}, {-1}}, {}, 2},
        SelectionCase{"CtrlClickOnEmptySpaceKeeps", {{2}, {-1, true}}, {2}, 2},
        SelectionCase{"ShiftWithSeveralSelectedAddsNoRange", {{2}, {5, true}, {8, true, true}}, {2, 5, 8}, 8}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GridSelection, BandWithoutCtrlReplacesAndWithCtrlToggles)
{
    TGridSelection selection;
    selection.ApplyBand({1, 2, 6, 7}, false, false);
    EXPECT_EQ(selection.Indexes(), (QList<int>{1, 2, 6, 7}));
    EXPECT_EQ(selection.Anchor(), 7);
    // With Ctrl each band index toggles: 2 was selected and goes, 3 comes in.
    selection.ApplyBand({2, 3}, true, false);
    EXPECT_EQ(selection.Indexes(), (QList<int>{1, 3, 6, 7}));
}

TEST(GridSelection, RightClickKeepsASelectedItemElseActsAsAClick)
{
    TGridSelection selection;
    selection.ApplyBand({1, 2, 3}, false, false);
    selection.ApplyRightClick(2);
    EXPECT_EQ(selection.Indexes(), (QList<int>{1, 2, 3}));
    selection.ApplyRightClick(9);
    EXPECT_EQ(selection.Indexes(), (QList<int>{9}));
    selection.ApplyRightClick(-1);
    EXPECT_TRUE(selection.IsEmpty());
}

struct KeyCase {
    const char *name;
    int current;
    TGridKey key;
    int target; // -1: nothing changes
};

class GridKeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GridKeyTable, MovesWithinTheCollection)
{
    TGridSelection selection;
    selection.SelectOnly(GetParam().current);
    // KeyTarget takes items per row and the item count. Leaving either end, or going Down past a
    // short last row, gives -1, and Left at a row's start wraps to the previous row's end.
    EXPECT_EQ(selection.KeyTarget(GetParam().key, 5, 23), GetParam().target);
}

// 23 items, 5 a row: the last row holds 20, 21, 22.
INSTANTIATE_TEST_SUITE_P(Cases, GridKeyTable,
                         ::testing::Values(KeyCase{"LeftOnTheFirst", 0, TGridKey::Left, -1},
                                           KeyCase{"LeftWrapsToThePreviousRow", 5, TGridKey::Left, 4},
                                           KeyCase{"RightOnTheLast", 22, TGridKey::Right, -1},
                                           KeyCase{"UpOnTheFirstRow", 3, TGridKey::Up, -1},
                                           KeyCase{"UpOneRow", 8, TGridKey::Up, 3},
                                           KeyCase{"DownOnTheLastRow", 21, TGridKey::Down, -1},
                                           KeyCase{"DownPastTheEndOfAShortLastRow", 18, TGridKey::Down, -1},
                                           KeyCase{"DownOneRow", 17, TGridKey::Down, 22}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(GridSelection, KeysNeedASelectionAndStartFromTheFirstSelected)
{
    TGridSelection selection;
    EXPECT_EQ(selection.KeyTarget(TGridKey::Right, 5, 23), -1);
    selection.ApplyBand({9, 4}, false, false);
    // The band lists 9 before 4, yet Right starts from 4, the lowest selected.
    EXPECT_EQ(selection.KeyTarget(TGridKey::Right, 5, 23), 5);
}

TEST(GridSelection, RemovingAnItemKeepsTheOthersSelected)
{
    TGridSelection selection;
    selection.ApplyBand({2, 5, 8}, false, false);
    // Indexes after the removed one shift down by one, and the anchor does too: 8 becomes 7.
    selection.ItemRemoved(5);
    EXPECT_EQ(selection.Indexes(), (QList<int>{2, 7}));
    EXPECT_EQ(selection.Anchor(), 7);
}

} // namespace
} // namespace zv
