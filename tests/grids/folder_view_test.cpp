// The folder view's tool bar with its format chooser, and the folder tree.

#include "grids/dir_thumbs_list_view.h"
#include "grids/dir_tree_bar.h"
#include "grids/thumbs_dir.h"
#include "records/price_list.h"
#include "tests/grids/ui_test_support.h"

#include <QAction>
#include <QFileSystemModel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace zv {
namespace {

class FolderView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }
    void SetUp() override
    {
        for (const char *id : {"32771", "32772", "32773", "32774"}) {
            auto *action = new QAction(QString::fromLatin1(id), &m_view);
            action->setObjectName(QString::fromLatin1(id));
            m_actions.append(action);
        }
        m_view.AddToolBarActions(m_actions);
    }
    QToolButton *FormatButton() { return m_view.findChild<QToolButton *>(QStringLiteral("32774")); }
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
    list.GetAt(2).name = QStringLiteral("13x19");
    m_view.SetPriceList(&list);
    EXPECT_EQ(m_view.ChosenFormat(), 2) << "the same list again keeps the choice";
    EXPECT_EQ(FormatButton()->text(), QStringLiteral("13x19"));

    FormatButton()->click();
    EXPECT_EQ(added.count(), 1);
    m_actions[3]->setEnabled(false);
    EXPECT_FALSE(FormatButton()->isEnabled()) << "the host's enabling rules";
}

// The frame hands its document's list over while it is still empty and again
// once the start of work has filled it.
TEST_F(FolderView, AListFilledAfterItWasGivenStartsOnItsDefault)
{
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
    const QList<QAction *> onBar = m_view.ToolBar()->actions();
    ASSERT_EQ(onBar.size(), 5);
    EXPECT_EQ(onBar[0], m_actions[0]);
    EXPECT_EQ(onBar[2], m_actions[2]);
    EXPECT_TRUE(onBar[3]->isSeparator());
}

TEST(FolderTree, ChoosingAFolderReportsItsPath)
{
    test::EnsureApplication();
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("trip/day one")));
    TDirTreeBar bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("123"));
    EXPECT_EQ(bar.windowTitle(), QStringLiteral("Drzewo katalogów"));
    EXPECT_EQ(bar.allowedAreas(), Qt::AllDockWidgetAreas);
    EXPECT_TRUE(bar.features() & QDockWidget::DockWidgetFloatable);
    bar.show();

    QSignalSpy chosen(&bar, &TDirTreeBar::folderChosen);
    const QString folder = root.filePath(QStringLiteral("trip/day one"));
    // The model reads folders in the background; wait until it knows this one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bar.SetCurrentFolder(folder);
            return !chosen.isEmpty();
        },
        10000));
    EXPECT_EQ(chosen.last().at(0).toString(), folder);
    EXPECT_EQ(bar.CurrentFolder(), folder);
    auto *model = qobject_cast<QFileSystemModel *>(bar.Tree()->model());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->filter() & QDir::AllDirs);
    EXPECT_FALSE(model->filter() & QDir::Files) << "folders only";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar.IsLoading(); }, 10000)) << "the busy mark goes away";
}

} // namespace
} // namespace zv
