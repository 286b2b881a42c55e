#include "grids/dir_tree_bar.h"

#include "base/string_table.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace zv {

namespace {
constexpr int kTitle = 32822;
constexpr int kLoading = 32805;
constexpr int kLoadingTimeoutMs = 15000;
} // namespace

TDirTreeBar::TDirTreeBar(QWidget *parent) : QDockWidget(LoadString(kTitle), parent)
{
    setObjectName(QStringLiteral("123"));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setReadOnly(true);
    m_tree = new QTreeView(body);
    m_tree->setObjectName(QStringLiteral("dirTree"));
    m_tree->setModel(m_model);
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_tree, 1);

    m_busy = new QWidget(body);
    m_busy->setObjectName(QStringLiteral("busy"));
    auto *busyLayout = new QHBoxLayout(m_busy);
    busyLayout->setContentsMargins(4, 0, 4, 2);
    m_busyText = new QLabel(LoadString(kLoading), m_busy);
    m_busyBar = new QProgressBar(m_busy);
    m_busyBar->setRange(0, 0); // moves without a known end
    m_busyBar->setTextVisible(false);
    m_busyBar->setMaximumHeight(10);
    busyLayout->addWidget(m_busyText);
    busyLayout->addWidget(m_busyBar, 1);
    m_busy->hide();
    layout->addWidget(m_busy);
    setWidget(body);

    connect(m_model, &QFileSystemModel::directoryLoaded, this, &TDirTreeBar::BranchLoaded);
    connect(m_tree, &QTreeView::expanded, this,
            [this](const QModelIndex &index) {
                // A branch read before has its rows already.
                if (m_model->rowCount(index) == 0 && m_model->hasChildren(index))
                    BranchRequested(m_model->filePath(index));
            });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    emit folderChosen(m_model->filePath(current));
            });

    BranchRequested(QDir::rootPath());
    m_model->setRootPath(QDir::rootPath());
    const QModelIndex home = m_model->index(QDir::homePath());
    m_tree->expand(home.parent());
    m_tree->scrollTo(home);
}

void TDirTreeBar::SetCurrentFolder(const QString &path)
{
    const QModelIndex index = m_model->index(path);
    if (!index.isValid())
        return;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index);
}

QString TDirTreeBar::CurrentFolder() const
{
    const QModelIndex current = m_tree->currentIndex();
    return current.isValid() ? m_model->filePath(current) : QString();
}

void TDirTreeBar::BranchRequested(const QString &path)
{
    m_pending.insert(path);
    m_busy->show();
    // A branch the model never reports (a folder gone meanwhile) must not
    // leave the mark up for good.
    QTimer::singleShot(kLoadingTimeoutMs, this, [this, path] { BranchLoaded(path); });
}

void TDirTreeBar::BranchLoaded(const QString &path)
{
    m_pending.remove(path);
    if (m_pending.isEmpty())
        m_busy->hide();
}

} // namespace zv
