// The grids driven as a user drives them: clicks, keys, the wheel, and
// what ends up on the screen.

#include "grids/thumbs_dir.h"
#include "grids/thumbs_editor.h"
#include "photos/thumbs_array.h"
#include "tests/grids/ui_test_support.h"
#include "tests/imaging/hostile_pictures.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

using test::ShowWithViewport;

// Fixture for every test below: one folder grid, plus helpers that click cells at their centres,
// send keys to the grid and count decoded items; the QApplication is made once for the whole
// suite.
class GridWidget : public test::ModuleTest {
protected:
    // Widgets cannot be built before a QApplication exists; EnsureApplication makes one only when
    // qApp is still null, so repeated calls are harmless.
    static void SetUpTestSuite() { test::EnsureApplication(); }
    // The pictures go while the imaging module is still there.
    void TearDown() override
    {
        // Runs before ModuleTest::TearDown so the grid drops its items first, as the comment above
        // requires; swapping the two calls would reverse that order.
        m_grid.SetItems(nullptr, false);
        ModuleTest::TearDown();
    }

    // A folder grid 600 x 340 with count photos: 5 a row, 4 rows visible.
    void ShowFolder(int count, QSize size = QSize(600, 340))
    {
        // MakePhotos writes count small JPEGs named 000.jpg onwards and returns their paths in
        // that order; ScanFolder must list exactly that many.
        m_paths = test::MakePhotos(Path(QStringLiteral("photos")), count);
        ASSERT_EQ(m_grid.ScanFolder(Path(QStringLiteral("photos"))), count);
        ShowWithViewport(m_grid, size);
    }
    void Click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        // Aims at the centre of the cell's rectangle in viewport coordinates, so the click lands
        // on the item whatever the cell size.
        QTest::mouseClick(m_grid.viewport(), button, modifiers, m_grid.CellRect(index).center());
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the grid widget itself, while mouse events go to its viewport.
        QTest::keyClick(&m_grid, key, modifiers);
    }
    int LoadedCount() const
    {
        // Loaded adds as 0 or 1, so the sum is the number of items already decoded; for example,
        // 20 of 200 gives 20.
        int loaded = 0;
        for (int i = 0; i < m_grid.Items()->GetSize(); ++i)
            loaded += m_grid.Items()->GetAt(i)->Loaded;
        return loaded;
    }
    QList<int> LoadedIndexes() const
    {
        QList<int> loaded;
        for (int i = 0; i < m_grid.Items()->GetSize(); ++i)
            if (m_grid.Items()->GetAt(i)->Loaded)
                loaded.append(i);
        return loaded;
    }
    // Both ends are included: Range(3, 7) is {3, 4, 5, 6, 7}, and a from greater than to gives an
    // empty list.
    static QList<int> Range(int from, int to)
    {
        QList<int> r;
        for (int i = from; i <= to; ++i)
            r.append(i);
        return r;
    }

    TThumbsDir m_grid;
    // Filled only by ShowFolder; tests that build their own order array read the paths from here.
    QStringList m_paths;
};

TEST_F(GridWidget, ClicksWithShiftAndCtrlSelectAsTheUserExpects)
{
    ShowFolder(23);
    EXPECT_EQ(m_grid.GridLayout().ItemsPerRow(), 5);
    // The maximum scroll position is rows + 1 - visible rows: 23 photos at 5 a row make 5 rows,
    // and 5 + 1 - 4 = 2.
    EXPECT_EQ(m_grid.verticalScrollBar()->maximum(), 2);
    EXPECT_TRUE(m_grid.verticalScrollBar()->isVisible());
    QSignalSpy changed(&m_grid, &TThumbsCtrl::selectionChanged);

    Click(3);
    // Shift extends from the last plain click: the click on 3 anchors the range, so Shift on 7
    // gives 3..7.
    Click(7, Qt::ShiftModifier);
    EXPECT_EQ(m_grid.SelectedIndexes(), Range(3, 7));
    // The anchor stays at 3 rather than moving to 7, so Shift on 1 gives 1..3.
    Click(1, Qt::ShiftModifier);
    EXPECT_EQ(m_grid.SelectedIndexes(), Range(1, 3));
    // Ctrl toggles a single cell: cell 2 leaves {1, 2, 3} and the selection becomes {1, 3}.
    Click(2, Qt::ControlModifier);
    EXPECT_EQ(m_grid.SelectedIndexes(), (QList<int>{1, 3}));
    EXPECT_EQ(changed.count(), 4);

    // A band dragged from cell 5 to cell 11 replaces the selection.
    QTest::mousePress(m_grid.viewport(), Qt::LeftButton, Qt::NoModifier, m_grid.CellRect(5).center());
    QTest::mouseMove(m_grid.viewport(), m_grid.CellRect(11).center());
    QTest::mouseRelease(m_grid.viewport(), Qt::LeftButton, Qt::NoModifier, m_grid.CellRect(11).center());
    // The band selects the rectangle it spans (columns 0-1 of rows 1-2), not the index run 5..11.
    EXPECT_EQ(m_grid.SelectedIndexes(), (QList<int>{5, 6, 10, 11}));
    // Escape drops a band on its way.
    QTest::mousePress(m_grid.viewport(), Qt::LeftButton, Qt::NoModifier, m_grid.CellRect(0).center());
    QTest::mouseMove(m_grid.viewport(), m_grid.CellRect(2).center());
    Key(Qt::Key_Escape);
    QTest::mouseRelease(m_grid.viewport(), Qt::LeftButton, Qt::NoModifier, m_grid.CellRect(2).center());
    // After Escape, the release completes no band, and the earlier selection remains.
    EXPECT_EQ(m_grid.SelectedIndexes(), (QList<int>{5, 6, 10, 11}));

    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_grid.SelectedIndexes().size(), 23);
    // Only the finished band and Ctrl+A add signals after the first four; the cancelled band adds
    // none.
    EXPECT_EQ(changed.count(), 6);

    // Calls from the host change the selection without reporting it back,
    // or two grids clearing each other's selection would never settle.
    m_grid.SelectAll(false);
    m_grid.SetSelected(4, true);
    EXPECT_EQ(m_grid.SelectedIndexes(), QList<int>{4});
    EXPECT_EQ(changed.count(), 6);
}

TEST_F(GridWidget, ArrowKeysStopAtTheEdgesAndScrollToTheSelection)
{
    ShowFolder(23);
    QSignalSpy changed(&m_grid, &TThumbsCtrl::selectionChanged);
    Key(Qt::Key_Right);
    // With no selection, an arrow key leaves the grid unselected.
    EXPECT_FALSE(m_grid.HasSelection()) << "keys move a selection, they make none";

    Click(0);
    Key(Qt::Key_Left);
    // Left from the first cell does not wrap, and it emits no signal.
    EXPECT_EQ(m_grid.SelectedIndexes(), QList<int>{0});
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(m_grid.SelectedIndexes(), QList<int>{15});
    // Index 15 sits on row 3, the partly shown fourth row, so no scroll is needed.
    EXPECT_EQ(m_grid.GridLayout().ScrollPos(), 0) << "the partly visible row counts as visible";
    Key(Qt::Key_Down);
    EXPECT_EQ(m_grid.SelectedIndexes(), QList<int>{20});
    // Row 4 is below the visible rows, so the grid scrolls by exactly one row and the scroll bar
    // follows.
    EXPECT_EQ(m_grid.GridLayout().ScrollPos(), 1);
    EXPECT_EQ(m_grid.verticalScrollBar()->value(), 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(m_grid.SelectedIndexes(), QList<int>{20}) << "last row";
    // One signal for the click and one for each of the four Down moves that changed the selection;
    // the blocked moves add none.
    EXPECT_EQ(changed.count(), 1 + 4);
}

TEST_F(GridWidget, WheelAndPageKeysScrollByRowsWithinTheRange)
{
    ShowFolder(60); // 12 rows, 4 visible: positions 0..9
    QScrollBar *bar = m_grid.verticalScrollBar();
    // There are 60 photos / 5 = 12 rows, and 12 + 1 - 4 = 9.
    EXPECT_EQ(bar->maximum(), 9);
    // An angle delta of -240 is two standard notches of 120 each, scrolling downwards.
    QWheelEvent down(QPointF(50, 50), m_grid.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_grid.viewport(), &down);
    EXPECT_EQ(bar->value(), 2) << "one row per notch";
    // At scroll position 2, the first visible index is 2 rows × 5 = 10.
    EXPECT_EQ(m_grid.GridLayout().FirstVisibleIndex(), 10);
    Key(Qt::Key_PageDown);
    // A page here is 4 - 2 = 2 rows, so the position goes from 2 to 4.
    EXPECT_EQ(bar->value(), 4) << "a page is the visible rows less two";
    // QScrollBar clamps 50 to its maximum of 9, and the layout follows.
    bar->setValue(50);
    EXPECT_EQ(m_grid.GridLayout().ScrollPos(), 9);
}

TEST_F(GridWidget, ClicksOnPhotosAskForTheirCommands)
{
    ShowFolder(8);
    QSignalSpy commands(&m_grid, &TThumbsCtrl::commandRequested);
    Click(1);
    Click(4, Qt::ControlModifier);
    // Cell 4 is already selected, so the right click keeps {1, 4}.
    Click(4, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(m_grid.SelectedIndexes(), (QList<int>{1, 4})) << "right click on a selected photo keeps the selection";
    // Cell 6 is not selected, so the right click replaces the selection with it alone.
    Click(6, Qt::NoModifier, Qt::RightButton);
    EXPECT_EQ(m_grid.SelectedIndexes(), QList<int>{6});
    QTest::mouseDClick(m_grid.viewport(), Qt::LeftButton, Qt::NoModifier, m_grid.CellRect(2).center());
    EXPECT_EQ(m_grid.SelectedIndexes(), QList<int>{2});
    QTest::mouseClick(m_grid.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(590, 330));
    EXPECT_FALSE(m_grid.HasSelection()) << "right click on empty space is a plain click";
    ASSERT_EQ(commands.count(), 3);
    // A quick pair of right clicks arrives as a click and a double click.
    Click(5, Qt::NoModifier, Qt::RightButton);
    // The first right click and this double click each add one request, taking the count from 3 to
    // 5.
    QTest::mouseDClick(m_grid.viewport(), Qt::RightButton, Qt::NoModifier, m_grid.CellRect(5).center());
    EXPECT_EQ(m_grid.SelectedIndexes(), QList<int>{5});
    EXPECT_EQ(commands.count(), 5) << "two quick right clicks add twice";
    for (const QList<QVariant> &c : commands)
        EXPECT_EQ(c.at(0).toInt(), 32774);

    // The order grid asks for the preview on a double click, with a selection only.
    TThumbsArray order;
    for (const QString &path : m_paths)
        order.AddFile(path);
    TThumbsEditor editor;
    editor.SetItems(&order, false);
    ShowWithViewport(editor, QSize(900, 500));
    QSignalSpy preview(&editor, &TThumbsCtrl::commandRequested);
    // This point is on no photo and there is no selection, so no preview request follows.
    QTest::mouseDClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(890, 490));
    EXPECT_EQ(preview.count(), 0);
    QTest::mouseDClick(editor.viewport(), Qt::LeftButton, Qt::NoModifier, editor.CellRect(3).center());
    ASSERT_EQ(preview.count(), 1);
    EXPECT_EQ(preview.at(0).at(0).toInt(), 32787);
}

TEST_F(GridWidget, DraggedPhotosTravelAsTheirFiles)
{
    ShowFolder(6);
    // With nothing selected, there is no drag data at all.
    EXPECT_EQ(m_grid.CreateDragData(), nullptr);
    Click(1);
    Click(4, Qt::ControlModifier);
    // The caller owns the returned QMimeData, and unique_ptr deletes it.
    std::unique_ptr<QMimeData> data(m_grid.CreateDragData());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    // File URLs of the selected items' paths, in index order.
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(m_grid.Items()->GetAt(1)->Path),
                                         QUrl::fromLocalFile(m_grid.Items()->GetAt(4)->Path)}));
}

TEST_F(GridWidget, OrderGridKeepsItsSelectionByPathAcrossANewCollection)
{
    const QStringList paths = test::MakePhotos(Path(QStringLiteral("order")), 5);
    TThumbsArray before, after;
    for (const QString &path : paths)
        before.AddFile(path);
    // The new order puts paths[4] at 0, paths[0] at 1, paths[2] at 2 and paths[3] at 3.
    for (int i : {4, 0, 2, 3})
        after.AddFile(paths[i]);
    TThumbsEditor editor;
    editor.SetItems(&before, false);
    editor.SetSelected(2, true);
    editor.SetSelected(4, true);
    editor.SetItems(&after, false);
    // Indexes 2 and 4 of before are paths[2] and paths[4], which now sit at indexes 2 and 0.
    EXPECT_EQ(editor.SelectedIndexes(), (QList<int>{0, 2}));
    EXPECT_EQ(editor.Items(), &after);

    // A photo before the selected one leaves the order, then the grid takes
    // the order again: the same photo stays selected, not its old index.
    after.RemoveAt(1);
    editor.SetItems(&after, false);
    ASSERT_EQ(editor.SelectedPhotos().size(), 2);
    EXPECT_EQ(editor.SelectedPhotos()[0]->Path, paths[4]);
    EXPECT_EQ(editor.SelectedPhotos()[1]->Path, paths[2]);
}

TEST_F(GridWidget, OnlyVisibleCellsAreDecodedUntilTheUserScrolls)
{
    ShowFolder(200);
    QSignalSpy idle(&m_grid, &TThumbsCtrl::loaderIdle);
    // Twenty cells are on screen: 5 a row over 4 rows, the last one partly shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedCount() >= 20; }, 20000));
    // The extra wait gives any decode beyond the visible cells time to show up before the exact
    // check.
    QTest::qWait(300);
    EXPECT_EQ(LoadedIndexes(), Range(0, 19));

    // Position 2 shows rows 2..5, which are indexes 10..29; those decoded earlier stay loaded.
    m_grid.verticalScrollBar()->setValue(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedCount() >= 30; }, 20000));
    QTest::qWait(300);
    EXPECT_EQ(LoadedIndexes(), Range(0, 29));
    EXPECT_GE(idle.count(), 1);
}

TEST_F(GridWidget, TenThousandFilesScrollToTheEndDecodingOnlyWhatIsShown)
{
    const QString folder = Path(QStringLiteral("many"));
    QDir().mkpath(folder);
    for (int i = 0; i < 10000; ++i)
        QFile(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i, 5, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    ASSERT_EQ(m_grid.ScanFolder(folder), 10000);
    ShowWithViewport(m_grid, QSize(600, 340));
    // There are 10000 / 5 = 2000 rows, so the maximum is 2000 + 1 - 4 = 1997.
    EXPECT_EQ(m_grid.verticalScrollBar()->maximum(), 2000 + 1 - 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedCount() >= 20; }, 20000));

    Click(0);
    m_grid.verticalScrollBar()->setValue(m_grid.verticalScrollBar()->maximum());
    // From row 1997, only three rows remain: 1997 × 5 = 9985 up to 9999, which is 15 cells.
    EXPECT_EQ(m_grid.GridLayout().VisibleIndexes(), Range(9985, 9999));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_grid.Items()->GetAt(9999)->Loaded.load(); }, 20000));
    QTest::qWait(200);
    // Only the first screen and the last screen are decoded; nothing between them is.
    EXPECT_EQ(LoadedIndexes(), Range(0, 19) + Range(9985, 9999));
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_grid.SelectedIndexes().size(), 10000);
}

TEST_F(GridWidget, AnotherFolderMidLoadLeavesNoneOfTheOldItems)
{
    // Large 1600 × 1200 pictures slow the decoding, so the folder switch arrives while it is still
    // running.
    test::MakePhotos(Path(QStringLiteral("big")), 60, QSize(1600, 1200));
    const QStringList small = test::MakePhotos(Path(QStringLiteral("small")), 4);
    m_grid.ScanFolder(Path(QStringLiteral("big")));
    ShowWithViewport(m_grid, QSize(600, 340));
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedCount() >= 1; }, 20000));

    m_grid.SetItems(nullptr, true);
    EXPECT_EQ(m_grid.ScanFolder(Path(QStringLiteral("small"))), 4);
    ASSERT_EQ(m_grid.Items()->GetSize(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(small.contains(m_grid.Items()->GetAt(i)->Path));
        // Straight after the scan nothing is decoded, so no result from the big folder was written
        // into a new item.
        EXPECT_FALSE(m_grid.Items()->GetAt(i)->Loaded) << "no old picture landed in a new item";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedCount() == 4; }, 20000));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_grid.Items()->GetAt(i)->Width, 64);
}

// Where the selection frame and the thumbnails land on the screen.
TEST_F(GridWidget, PaintsPicturesFramesAndMarksForFilesThatCannotBeShown)
{
    const QString folder = Path(QStringLiteral("mixed"));
    test::MakePhotos(folder, 1, QSize(200, 150), QColor(220, 30, 30)); // 000.jpg
    QFile(folder + QStringLiteral("/zero.jpg")).open(QIODevice::WriteOnly);
    {
        QFile text(folder + QStringLiteral("/text.jpg"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a picture\n");
    }
    {
        const QByteArray jpeg = test::JpegBytes(test::Filled(400, 300, Qt::blue));
        QFile cut(folder + QStringLiteral("/cut.jpg"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // The first 150 bytes of a 400 × 300 JPEG end inside its headers.
        cut.write(jpeg.left(150)); // ends inside the headers
    }
    test::MakePhotos(folder + QStringLiteral("/gone"), 1);
    // Moving the file out of the subfolder avoids a clash with this folder's own 000.jpg; the
    // subfolder itself is not counted by the scan.
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/gone/000.jpg"), folder + QStringLiteral("/gone.jpg")));
    ASSERT_EQ(m_grid.ScanFolder(folder), 5);
    // Listed, then gone before the grid is shown and decodes it.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/gone.jpg")));

    ShowWithViewport(m_grid, QSize(600, 340));
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedCount() == 5; }, 20000));
    // The index is looked up by path, so the test does not depend on the scan order.
    m_grid.SetSelected(m_grid.Items()->IndexOf(folder + QStringLiteral("/000.jpg")), true);
    // Lets the repaint after the selection change happen before the grab.
    QCoreApplication::processEvents();
    const QImage shot = m_grid.viewport()->grab().toImage();

    for (int i = 0; i < 5; ++i) {
        const TThumbData *item = m_grid.Items()->GetAt(i);
        const QRect cell = m_grid.CellRect(i);
        // Off the centre, where the cross-out lines of a mark do not pass.
        const QPoint middle = m_grid.GridLayout().ThumbRect(cell).center() + QPoint(15, 0);
        const QRect frame = m_grid.GridLayout().SelectionFrame(cell);
        const QRgb edge = shot.pixel(frame.center().x(), frame.top());
        if (item->DisplayName == QLatin1String("000.jpg")) {
            EXPECT_TRUE(test::Near(shot.pixel(middle), qRgb(220, 30, 30), 12));
            EXPECT_EQ(edge, qRgb(30, 20, 200)) << "selection frame";
            EXPECT_EQ(shot.pixel(frame.left(), frame.center().y()), qRgb(30, 20, 200));
        } else {
            // Files that cannot be decoded keep Width 0 even though they are Loaded.
            EXPECT_EQ(item->Width, 0) << item->DisplayName.toStdString();
            EXPECT_EQ(shot.pixel(middle), qRgb(200, 200, 200)) << "unreadable mark, " << item->DisplayName.toStdString();
            EXPECT_NE(edge, qRgb(30, 20, 200));
        }
    }
}

// Large baseline pictures within the budget: 100 MP at 4:2:0, and 108 MP at
// 4:4:4, whose coefficients would be too many for a multi-scan file but
// which has one scan and needs no such buffer.
TEST_F(GridWidget, LargePhotosWithinTheBudgetShowAsThumbnails)
{
    const QString folder = Path(QStringLiteral("huge"));
    test::MakePhotos(folder, 2);
    test::JpegSpec square;
    // At the default 2 × 2 luma sampling, 10000 × 10000 is 100 MP at 4:2:0.
    square.width = square.height = 10000;
    ASSERT_TRUE(test::WriteBytes(folder + QStringLiteral("/huge.jpg"), test::EncodeJpeg(square)));
    test::JpegSpec full;
    full.width = 12000;
    full.height = 9000;
    // With 1 × 1 luma sampling, 12000 × 9000 is 108 MP at 4:4:4.
    full.lumaH = full.lumaV = 1;
    ASSERT_TRUE(test::WriteBytes(folder + QStringLiteral("/full444.jpg"), test::EncodeJpeg(full)));
    ASSERT_EQ(m_grid.ScanFolder(folder), 4);
    ShowWithViewport(m_grid, QSize(600, 340));
    // The long timeout leaves time for two very large decodes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LoadedCount() == 4; }, 120000));
    const QImage shot = m_grid.viewport()->grab().toImage();
    for (const auto &[name, width] : {std::pair{"huge.jpg", 10000}, std::pair{"full444.jpg", 12000}}) {
        const int index = m_grid.Items()->IndexOf(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_GE(index, 0);
        // Width is the full picture size, while the stored image stays at thumbnail size.
        EXPECT_EQ(m_grid.Items()->GetAt(index)->Width, width) << name;
        EXPECT_LE(m_grid.Items()->GetAt(index)->ImageSize().width(), 90) << "kept at thumbnail size";
        // 230, 120, 30 is the default JpegSpec colour.
        EXPECT_TRUE(test::Near(shot.pixel(m_grid.GridLayout().ThumbRect(m_grid.CellRect(index)).center()),
                               qRgb(230, 120, 30), 12))
            << name;
    }
}

TEST_F(GridWidget, LongNamesEndWithAnEllipsis)
{
    const QString folder = Path(QStringLiteral("names"));
    test::MakePhotos(folder, 1);
    const QString longName = QStringLiteral("a very long name of a holiday photo taken at the lake.jpg");
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/000.jpg"), folder + QLatin1Char('/') + longName));
    test::MakePhotos(folder + QStringLiteral("/s"), 1);
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/s/000.jpg"), folder + QStringLiteral("/b.jpg")));
    m_grid.ScanFolder(folder);
    const int longIndex = m_grid.Items()->IndexOf(folder + QLatin1Char('/') + longName);
    // The folder holds only two items, at indexes 0 and 1.
    const int shortIndex = 1 - longIndex;
    // U+2026 is the horizontal ellipsis character.
    EXPECT_TRUE(m_grid.ShownName(longIndex).endsWith(QChar(0x2026)));
    // Dropping the ellipsis must leave a prefix of the full name.
    EXPECT_TRUE(longName.startsWith(m_grid.ShownName(longIndex).chopped(1)));
    EXPECT_EQ(m_grid.ShownName(shortIndex), QStringLiteral("b.jpg"));
}

TEST_F(GridWidget, ScanningSkipsWhatIsNoPictureAndSurvivesAMissingFolder)
{
    // A folder that does not exist yields 0 items rather than failing.
    EXPECT_EQ(m_grid.ScanFolder(Path(QStringLiteral("nowhere"))), 0);
    const QString folder = Path(QStringLiteral("kinds"));
    // A directory whose name ends in .jpg.
    QDir().mkpath(folder + QStringLiteral("/e.jpg"));
    for (const char *name : {"a.JPG", "b.tif", "c.png", "d.jpeg", "jpg", "f.txt"})
        QFile(folder + QLatin1Char('/') + QLatin1String(name)).open(QIODevice::WriteOnly);
    // Of the seven entries, including the directory, the scan accepts four; file content plays no
    // part, as all these files are empty.
    EXPECT_EQ(m_grid.ScanFolder(folder), 4);
    EXPECT_EQ(m_grid.Items()->GetSize(), 4);
}

} // namespace
} // namespace zv
