// The folder view's tool bar with its format chooser, and the folder tree.

#include "grids/dir_thumbs_list_view.h"
#include "grids/dir_tree_bar.h"
#include "grids/thumbs_dir.h"
#include "photos/thumbs_array.h"
#include "records/price_list.h"
#include "tests/grids/ui_test_support.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {
namespace {

// Each test gets a fresh view with four host actions named like command ids. The tests expect the
// view to build a tool button with the last action's name, "32774", and FormatButton finds that
// button by name.
class FolderView : public ::testing::Test {
protected:
    // Widgets need a QApplication before they are built, and gtest runs this before any fixture is
    // constructed. That is why the m_view member can exist safely.
    static void SetUpTestSuite() { test::EnsureApplication(); }
    void SetUp() override
    {
        // The actions are parented to the view, so they are deleted with it. Object name and text
        // are the same id, so lookups by name find them.
        for (const char *id : {"32771", "32772", "32773", "32774"}) {
            auto *action = new QAction(QString::fromLatin1(id), &m_view);
            action->setObjectName(QString::fromLatin1(id));
            m_actions.append(action);
        }
        // The actions are handed over in order. The tool bar test expects five entries, with a
        // separator at index 3 before the fourth action.
        m_view.AddToolBarActions(m_actions);
    }
    QToolButton *FormatButton() { return m_view.findChild<QToolButton *>(QStringLiteral("32774")); }
    // Builds a price-list entry with only its name and default flag set; every other field keeps
    // its _format default.
    static _format Format(const char *name, bool isDefault = false)
    {
        _format f;
        f.name = QString::fromUtf8(name);
        f.isDefault = isDefault;
        return f;
    }

    TDirThumbsListView m_view;
    QList<QAction *> m_actions;
};

// Covers both having no list at all and having an empty list: the button reads "Brak" and stays
// disabled. The folder grid still exists as a child.
TEST_F(FolderView, WithoutFormatsTheAddButtonReadsBrakAndIsDisabled)
{
    ASSERT_NE(FormatButton(), nullptr);
    EXPECT_EQ(FormatButton()->text(), QStringLiteral("Brak"));
    EXPECT_FALSE(FormatButton()->isEnabled());
    TPriceList empty;
    m_view.SetPriceList(&empty);
    EXPECT_EQ(FormatButton()->text(), QStringLiteral("Brak"));
    EXPECT_FALSE(FormatButton()->isEnabled());
    EXPECT_NE(m_view.findChild<TThumbsDir *>(QStringLiteral("TThumbsDir")), nullptr);
}

// Two formats are marked default here, at indexes 1 and 2. The view picks the first one, index 1
// "10x15", not the last.
TEST_F(FolderView, TheDefaultFormatIsChosenFirstAndTheDropDownChangesIt)
{
    TPriceList list;
    list.Add(Format("9x13"));
    list.Add(Format("10x15", true));
    list.Add(Format("13x18", true));
    m_view.SetPriceList(&list);
    EXPECT_EQ(m_view.ChosenFormat(), 1);
    EXPECT_EQ(FormatButton()->text(), QStringLiteral("10x15"));
    EXPECT_TRUE(FormatButton()->isEnabled());

    // The spies are attached before any change, so their counts only cover what follows. Choosing
    // a format must emit chosenFormatChanged once with index 2, and must never trigger the add
    // action.
    QSignalSpy chosen(&m_view, &TDirThumbsListView::chosenFormatChanged);
    QSignalSpy added(m_actions[3], &QAction::triggered);
    const QList<QAction *> entries = FormatButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[1]->isChecked());
    entries[2]->trigger();
    EXPECT_EQ(m_view.ChosenFormat(), 2);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 2);
    EXPECT_EQ(FormatButton()->text(), QStringLiteral("13x18"));
    EXPECT_TRUE(entries[2]->isChecked());
    EXPECT_FALSE(entries[1]->isChecked());
    EXPECT_EQ(added.count(), 0) << "choosing a format adds nothing";
    // The list is renamed in place and the same list is handed over again. The chosen index 2
    // survives, and only the button text follows the new name.
    list.GetAt(2).name = QStringLiteral("13x19");
    m_view.SetPriceList(&list);
    EXPECT_EQ(m_view.ChosenFormat(), 2) << "the same list again keeps the choice";
    EXPECT_EQ(FormatButton()->text(), QStringLiteral("13x19"));

    // A click on the button is passed to the host's fourth action. Disabling that action then
    // disables the button, so the host's enabling rules still apply.
    FormatButton()->click();
    EXPECT_EQ(added.count(), 1);
    m_actions[3]->setEnabled(false);
    EXPECT_FALSE(FormatButton()->isEnabled()) << "the host's enabling rules";
}

// The frame hands its document's list over while it is still empty and again
// once the start of work has filled it.
TEST_F(FolderView, AListFilledAfterItWasGivenStartsOnItsDefault)
{
    // With the empty list nothing can be chosen. Once the same list is filled and handed over
    // again, the choice must move to the default, index 1, and the check mark with it.
    TPriceList list;
    m_view.SetPriceList(&list);
    list.Add(Format("9x13"));
    list.Add(Format("10x15", true));
    m_view.SetPriceList(&list);
    EXPECT_EQ(m_view.ChosenFormat(), 1);
    EXPECT_EQ(FormatButton()->text(), QStringLiteral("10x15"));
    const QList<QAction *> entries = FormatButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_FALSE(entries[0]->isChecked());
    EXPECT_TRUE(entries[1]->isChecked());
}

TEST_F(FolderView, ToolBarHoldsTheHostsActionsInOrder)
{
    // Identity is compared, not text: the bar must hold the host's own QAction objects.
    const QList<QAction *> onBar = m_view.ToolBar()->actions();
    ASSERT_EQ(onBar.size(), 5);
    EXPECT_EQ(onBar[0], m_actions[0]);
    EXPECT_EQ(onBar[2], m_actions[2]);
    EXPECT_TRUE(onBar[3]->isSeparator());
}

// The tree over a folder made for the test: its places are the test's
// folders and a mount table the test changes.
class FolderTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }
    // The three folders include a hidden one under home. The place source lambda reads m_volumes
    // on every call, so a test changes the mounted volumes just by assigning m_volumes.
    void SetUp() override
    {
        for (const char *folder : {"home/Obrazy/lato/plaża", "home/Pulpit", "home/.ukryty/zdjęcia"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromUtf8(folder)));
        // The lambda captures this. m_bar is declared after m_root and m_volumes, so it is
        // destroyed before them and never calls the lambda on dead members.
        m_bar.SetPlaceSource([this] {
            TPlaceSources sources;
            sources.pictures = Path("home/Obrazy");
            sources.home = Path("home");
            sources.desktop = Path("home/Pulpit");
            sources.user = QStringLiteral("ala");
            sources.volumes = m_volumes;
            return sources;
        });
    }
    QString Path(const char *relative) const { return m_root.filePath(QString::fromUtf8(relative)); }
    // Reads only the first column of the top-level rows, which are the place names.
    QStringList TopRows() const
    {
        QStringList rows;
        const QAbstractItemModel *model = m_bar.Tree()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, 0).data().toString();
        return rows;
    }
    // The card is mounted where a desktop mounts it, its folders in the test's.
    void PlugCard(const QString &label)
    {
        // Replaces all volumes with one card mounted under /media/ala/, carrying the given label.
        m_volumes = {{QStringLiteral("/media/ala/") + label, label, QStringLiteral("vfat")}};
    }

    QTemporaryDir m_root;
    QList<TMountedVolume> m_volumes;
    TDirTreeBar m_bar;
};

// The expected order is pictures, home, desktop, then the file system root. The root is listed
// closed but reports children, so its contents are read only when it is opened.
TEST_F(FolderTree, PlacesComeFirstAndTheFileSystemIsClosed)
{
    EXPECT_EQ(m_bar.objectName(), QStringLiteral("123"));
    EXPECT_EQ(m_bar.windowTitle(), QStringLiteral("Drzewo katalogów"));
    EXPECT_EQ(m_bar.allowedAreas(), Qt::AllDockWidgetAreas);
    EXPECT_TRUE(m_bar.features() & QDockWidget::DockWidgetFloatable);
    m_bar.show();
    EXPECT_EQ(TopRows(), (QStringList{"Obrazy", "Katalog domowy", "Pulpit", "System plików"}));
    // Row 3 is "System plików" in the four-row list shown above.
    const QModelIndex root = m_bar.Tree()->model()->index(3, 0);
    EXPECT_FALSE(m_bar.Tree()->isExpanded(root));
    EXPECT_TRUE(m_bar.Tree()->model()->hasChildren(root));
    EXPECT_EQ(m_bar.CurrentFolder(), QString()) << "nothing is chosen before the window asks";
}

// The beach folder lies under both home and pictures. The trail, walked from the current index up
// to the top, must start at "Obrazy", the place nearest to it.
TEST_F(FolderTree, AFolderIsChosenUnderThePlaceThatHoldsItMostClosely)
{
    m_bar.show();
    QSignalSpy chosen(&m_bar, &TDirTreeBar::folderChosen);
    const QString beach = Path("home/Obrazy/lato/plaża");
    ASSERT_TRUE(m_bar.SetCurrentFolder(beach));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.last().at(0).toString(), beach);
    EXPECT_EQ(m_bar.CurrentFolder(), beach);
    QModelIndex index = m_bar.Tree()->currentIndex();
    QStringList trail;
    for (; index.isValid(); index = index.parent())
        trail.prepend(index.data().toString());
    EXPECT_EQ(trail, (QStringList{"Obrazy", "lato", "plaża"}));

    // A hidden folder is reached too, though the tree does not list it.
    const QString hidden = Path("home/.ukryty/zdjęcia");
    // A hidden folder can still be chosen. After a failed choice, false is returned and the
    // previous current folder stays.
    ASSERT_TRUE(m_bar.SetCurrentFolder(hidden));
    EXPECT_EQ(chosen.last().at(0).toString(), hidden);
    EXPECT_FALSE(m_bar.SetCurrentFolder(Path("home/nie ma"))) << "no folder, no change";
    EXPECT_EQ(m_bar.CurrentFolder(), hidden);
}

// Before it is opened, home holds a single "Ladowanie"-style placeholder row, "Ładowanie". Opening
// it starts the background read, and the test waits up to 10 s for IsLoading to turn false.
TEST_F(FolderTree, AnOpenedBranchIsReadInTheBackground)
{
    m_bar.show();
    QAbstractItemModel *model = m_bar.Tree()->model();
    const QModelIndex home = model->index(1, 0);
    ASSERT_EQ(model->rowCount(home), 1);
    EXPECT_EQ(model->index(0, 0, home).data().toString(), QStringLiteral("Ładowanie"));
    m_bar.Tree()->expand(home);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_bar.IsLoading(); }, 10000)) << "the busy mark goes away";
    QStringList children;
    for (int row = 0; row < model->rowCount(home); ++row)
        children << model->index(row, 0, home).data().toString();
    EXPECT_EQ(children, (QStringList{"Obrazy", "Pulpit"})) << "sorted, hidden folders left out";
}

// RefreshPlaces is never called here, so the bar must notice the changed place source by itself
// within two seconds. The card sits just before the file system root.
TEST_F(FolderTree, ACardAppearsAndGoesWithinTwoSeconds)
{
    m_bar.show();
    PlugCard(QStringLiteral("NIKON"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return TopRows().contains(QStringLiteral("NIKON")); }, 2000));
    EXPECT_EQ(TopRows(), (QStringList{"Obrazy", "Katalog domowy", "Pulpit", "NIKON", "System plików"}));
    m_volumes.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !TopRows().contains(QStringLiteral("NIKON")); }, 2000));
}

TEST_F(FolderTree, TakingAwayTheShownCardSaysSoAndChoosesNoOtherFolder)
{
    // This time the places are refreshed directly, so no waiting is needed.
    m_volumes = {{QStringLiteral("/mnt/karta"), QStringLiteral("CANON"), QStringLiteral("exfat")}};
    m_bar.RefreshPlaces();
    ASSERT_TRUE(TopRows().contains(QStringLiteral("CANON")));
    m_bar.show();
    QSignalSpy chosen(&m_bar, &TDirTreeBar::folderChosen);
    QSignalSpy removed(&m_bar, &TDirTreeBar::mediumRemoved);
    // The current folder is the medium's root as the tree knows it.
    const int cardRow = int(TopRows().indexOf(QStringLiteral("CANON")));
    m_bar.Tree()->setCurrentIndex(m_bar.Tree()->model()->index(cardRow, 0));
    ASSERT_EQ(m_bar.CurrentFolder(), QStringLiteral("/mnt/karta"));
    // The spy is cleared after choosing the card, so only signals caused by the removal are
    // counted. mediumRemoved carries the label first and then the mount path.
    chosen.clear();
    m_volumes.clear();
    m_bar.RefreshPlaces();
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(0).toString(), QStringLiteral("CANON"));
    EXPECT_EQ(removed.at(0).at(1).toString(), QStringLiteral("/mnt/karta"));
    EXPECT_EQ(chosen.count(), 0) << "no neighbour folder is shown in its place";
    EXPECT_EQ(m_bar.CurrentFolder(), QString());
}

// Names copied from an old Windows disc: code page 1250 bytes, not UTF-8.
struct TBadNameCase {
    const char *label;
    QByteArray folder;
    QByteArray file;
    QString shownFolder;
    QString shownFile;
};

// Such a folder shows under a readable name and opens; its photos list
// through a path the program opens, the same on every listing, so an order
// that keeps it opens again; and the tree finds the folder by that path, as a
// later start does with the last folder shown.
TEST_F(FolderTree, NamesThatAreNotUtf8ShowOpenAndListTheirPhotos)
{
    const TBadNameCase cases[] = {
        {"folder", "Zdj\xea" "cia z \xb3\xb9ki", "plaza.jpg", QStringLiteral("Zdjęcia z łąki"), QStringLiteral("plaza.jpg")},
        {"file", "lato", "pla\xbf" "a.jpg", QStringLiteral("lato"), QStringLiteral("plaża.jpg")},
        {"both", "Wczasy \xb3\xf3" "d\x9f", "zdj\xea" "cie.jpg", QStringLiteral("Wczasy łódź"),
         QStringLiteral("zdjęcie.jpg")},
    };
    // This folder outlives every loop pass, so the paths handed out in one case stay valid while
    // they are listed and compared again.
    QTemporaryDir standIns;
    m_bar.SetStandInFolder(standIns.path());
    m_bar.show();
    const QByteArray pictures = QFile::encodeName(Path("home/Obrazy"));
    const QByteArray content("\xff\xd8\xff picture bytes");
    for (const TBadNameCase &c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray folder = pictures + '/' + c.folder;
        const QByteArray file = folder + '/' + c.file;
        // Qt cannot name them to remove them with the test's folder.
        struct Remove {
            QByteArray file, folder;
            ~Remove()
            {
                ::unlink(file.constData());
                ::rmdir(folder.constData());
            }
        } remove{file, folder};
        ::mkdir(folder.constData(), 0755);
        // POSIX calls are used with the raw bytes because a QString path could not produce these
        // names.
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);

        // Reached from another folder, as the user clicks through the tree.
        ASSERT_TRUE(m_bar.SetCurrentFolder(Path("home/Pulpit")));
        // The new bar has only the pictures and home places, so top row 0 is "Obrazy". Opening
        // that row lists the folder made in this pass.
        TDirTreeBar fresh;
        fresh.SetStandInFolder(standIns.path());
        fresh.SetPlaceSource([this] {
            TPlaceSources sources;
            sources.pictures = Path("home/Obrazy");
            sources.home = Path("home");
            return sources;
        });
        QAbstractItemModel *model = fresh.Tree()->model();
        const QModelIndex top = model->index(0, 0);
        fresh.Tree()->expand(top);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fresh.IsLoading(); }, 10000));
        QModelIndex shown;
        for (int row = 0; row < model->rowCount(top); ++row)
            if (model->index(row, 0, top).data().toString() == c.shownFolder)
                shown = model->index(row, 0, top);
        ASSERT_TRUE(shown.isValid()) << "the folder shows under a readable name";
        QSignalSpy chosen(&fresh, &TDirTreeBar::folderChosen);
        // Setting the current index must emit folderChosen once. The opened path ends in the
        // readable name.
        fresh.Tree()->setCurrentIndex(shown);
        ASSERT_EQ(chosen.count(), 1);
        const QString opened = chosen.at(0).at(0).toString();
        EXPECT_EQ(QFileInfo(opened).fileName(), c.shownFolder);

        // Listing twice must give equal lists, so a path stored in an order finds the same photo
        // again.
        const QStringList photos = ListPictureFiles(opened, DefaultPictureExtensions(), standIns.path());
        ASSERT_EQ(photos.size(), 1);
        EXPECT_EQ(QFileInfo(photos[0]).fileName(), c.shownFile);
        QFile photo(photos[0]);
        ASSERT_TRUE(photo.open(QIODevice::ReadOnly)) << "the photo is read through its path";
        EXPECT_EQ(photo.readAll(), content);
        EXPECT_EQ(ListPictureFiles(opened, DefaultPictureExtensions(), standIns.path()), photos)
            << "the same path on the next listing";

        // The remembered folder opens where it lies in the tree.
        ASSERT_TRUE(m_bar.SetCurrentFolder(opened));
        EXPECT_EQ(m_bar.CurrentFolder(), opened);
        QStringList trail;
        for (QModelIndex index = m_bar.Tree()->currentIndex(); index.isValid(); index = index.parent())
            trail.prepend(index.data().toString());
        EXPECT_EQ(trail, (QStringList{QStringLiteral("Obrazy"), c.shownFolder}));
    }
}

// MiddleHasText grabs the widget and scans a 16-row band around the middle, for example rows 142
// to 157 of a 300-high view. It looks for any pixel exactly equal to the palette's WindowText
// colour.
class EmptyViews : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }
    // Whether the middle band of the widget shows anything but background.
    static bool MiddleHasText(QWidget &widget)
    {
        const QImage shot = widget.grab().toImage();
        const int y0 = shot.height() / 2 - 8, y1 = shot.height() / 2 + 8;
        const QColor text = widget.palette().color(QPalette::WindowText);
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (QColor(shot.pixel(x, y)) == text)
                    return true;
        return false;
    }
};

// The grid is reset with SetItems(nullptr, true) before each ScanFolder. The hint text changes
// from "choose a folder" to "no photos here", and it vanishes once the scan returns two photos.
TEST_F(EmptyViews, TheFolderGridSaysWhatToDo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("puste")));
    test::MakePhotos(dir.filePath(QStringLiteral("zdjęcia")), 2);
    TThumbsDir grid;
    test::ShowWithViewport(grid, QSize(400, 300));
    EXPECT_EQ(grid.EmptyText(), QStringLiteral("Wybierz katalog ze zdjęciami w drzewie katalogów po lewej"));
    EXPECT_TRUE(MiddleHasText(grid));

    grid.SetItems(nullptr, true);
    grid.ScanFolder(dir.filePath(QStringLiteral("puste")));
    EXPECT_EQ(grid.EmptyText(), QStringLiteral("W tym katalogu nie ma zdjęć"));
    EXPECT_TRUE(MiddleHasText(grid));

    grid.SetItems(nullptr, true);
    ASSERT_EQ(grid.ScanFolder(dir.filePath(QStringLiteral("zdjęcia"))), 2);
    EXPECT_FALSE(MiddleHasText(grid)) << "photos, no text";
}

} // namespace
} // namespace zv
