/*
 * Shows a dock holding a tree of places with their sub-folders below them. Places come from
 * m_source through ListPlaces, are read again on a timer, and RefreshPlaces diffs them against
 * m_places, whose order always matches the model's top rows. Each folder item starts with a single
 * placeholder child; Expanded lists the folder on a worker thread and Fill swaps the placeholder
 * for the real children, while SetCurrentFolder fills synchronously through FillNow as it walks a
 * path by name bytes. m_pending holds paths being read and drives the busy row, and m_quiet keeps
 * folderChosen from firing while the code itself moves the current row.
 */
#include "grids/dir_tree_bar.h"

#include "base/string_table.h"
#include "photos/thumbs_array.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace zv {

namespace {
constexpr int kTitle = 32822;
constexpr int kLoading = 32805;
constexpr int kLoadingTimeoutMs = 15000;
// Media come and go while the program runs; two seconds is the promise.
constexpr int kPlacesPollMs = 1000;

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kPlaceholderRole = Qt::UserRole + 2;
constexpr int kKindRole = Qt::UserRole + 3;

constexpr int kNameBytesRole = Qt::UserRole + 4;

// The sub-folders of a folder by name, as a person sorts them; hidden ones
// left out like a file manager does. Read with the system's own listing, so
// that names that are not UTF-8 come through as their bytes.
QList<TSubfolder> ListSubfolders(const QString &path, const QString &standIns)
{
    QList<TSubfolder> folders;
    const QByteArray folderBytes = QFile::encodeName(QDir::cleanPath(path));
    DIR *dir = ::opendir(folderBytes.constData());
    if (!dir)
        return folders;
    // For "/" the prefix is empty, so children come out as "/name" rather than "//name".
    const QByteArray parent = folderBytes == "/" ? QByteArray() : folderBytes;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        // A leading dot also skips the "." and ".." entries.
        if (name.startsWith('.'))
            continue;
        struct stat st {};
        // Links to folders are folders here too.
        if (::stat((parent + '/' + name).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // An empty result leaves that folder out of the list.
        const QString reachable = ReachablePath(folderBytes, name, standIns);
        if (!reachable.isEmpty())
            folders.append({QFileInfo(reachable).fileName(), reachable, name});
    }
    ::closedir(dir);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(folders.begin(), folders.end(),
              [&](const TSubfolder &a, const TSubfolder &b) { return collator.compare(a.name, b.name) < 0; });
    return folders;
}

QIcon PlaceIcon(TPlace::Kind kind)
{
    // Theme icons are preferred, with the style's icon as fallback; FileSystem and any other kind
    // fall through to the hard-disk icon.
    QStyle *style = QApplication::style();
    switch (kind) {
    case TPlace::Kind::Pictures:
        return QIcon::fromTheme(QStringLiteral("folder-pictures"), style->standardIcon(QStyle::SP_DirIcon));
    case TPlace::Kind::Home:
        return QIcon::fromTheme(QStringLiteral("user-home"), style->standardIcon(QStyle::SP_DirHomeIcon));
    case TPlace::Kind::Desktop:
        return QIcon::fromTheme(QStringLiteral("user-desktop"), style->standardIcon(QStyle::SP_DesktopIcon));
    case TPlace::Kind::Medium:
        return QIcon::fromTheme(QStringLiteral("drive-removable-media"), style->standardIcon(QStyle::SP_DriveFDIcon));
    case TPlace::Kind::FileSystem:
        break;
    }
    return QIcon::fromTheme(QStringLiteral("drive-harddisk"), style->standardIcon(QStyle::SP_DriveHDIcon));
}

} // namespace

TDirTreeBar::TDirTreeBar(QWidget *parent)
    : QDockWidget(LoadString(kTitle), parent), m_source(SystemPlaceSources), m_standIns(DefaultStandInFolder())
{
    setObjectName(QStringLiteral("123"));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);

    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_model = new QStandardItemModel(this);
    m_tree = new QTreeView(body);
    m_tree->setObjectName(QStringLiteral("dirTree"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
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

    connect(m_tree, &QTreeView::expanded, this, &TDirTreeBar::Expanded);
    // Placeholder rows and changes made while m_quiet is set never emit folderChosen.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (!m_quiet && current.isValid() && !current.data(kPlaceholderRole).toBool())
                    emit folderChosen(current.data(kPathRole).toString());
            });

    // Read once before the timer starts, so the places are there at once rather than after the
    // first tick.
    RefreshPlaces();
    m_poll = new QTimer(this);
    m_poll->setInterval(kPlacesPollMs);
    connect(m_poll, &QTimer::timeout, this, &TDirTreeBar::RefreshPlaces);
    m_poll->start();
}

void TDirTreeBar::SetPlaceSource(std::function<TPlaceSources()> source)
{
    m_source = std::move(source);
    RefreshPlaces();
}

QList<TPlace> TDirTreeBar::Places() const
{
    return m_places;
}

QStandardItem *TDirTreeBar::MakeFolderItem(const TSubfolder &folder) const
{
    auto *item = new QStandardItem(QApplication::style()->standardIcon(QStyle::SP_DirIcon), folder.name);
    item->setData(folder.path, kPathRole);
    item->setData(folder.bytes, kNameBytesRole);
    item->setEditable(false);
    // Whether it has sub-folders is found out when it is opened: reading
    // every folder shown to draw its arrow would cost a listing each.
    auto *placeholder = new QStandardItem(LoadString(kLoading));
    placeholder->setData(true, kPlaceholderRole);
    placeholder->setEditable(false);
    placeholder->setSelectable(false);
    item->appendRow(placeholder);
    return item;
}

QStandardItem *TDirTreeBar::MakePlaceItem(const TPlace &place) const
{
    // Empty name bytes: a place is found by its path prefix in SetCurrentFolder, never by name.
    QStandardItem *item = MakeFolderItem({place.name, place.path, {}});
    item->setIcon(PlaceIcon(place.kind));
    item->setData(int(place.kind), kKindRole);
    item->setToolTip(place.path);
    return item;
}

bool TDirTreeBar::HasPlaceholder(const QStandardItem *item)
{
    // Recognised only as the sole child; once filled, a folder with no sub-folders has no children
    // and is never listed again.
    return item && item->rowCount() == 1 && item->child(0)->data(kPlaceholderRole).toBool();
}

void TDirTreeBar::RefreshPlaces()
{
    const QList<TPlace> places = ListPlaces(m_source());
    // Equal lists return early, so most timer ticks change nothing.
    if (places == m_places)
        return;
    // The place the current folder lies under (a stand-in's path does not
    // say it).
    QModelIndex top = m_tree->currentIndex();
    while (top.isValid() && top.parent().isValid())
        top = top.parent();
    // -1 when nothing is current, so no removed row can match it.
    const int currentPlace = top.isValid() ? top.row() : -1;
    QString goneName;
    QString gonePath;
    // Rows of places still there stay as they are, with their open branches.
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        // Rows go from the end so a removal does not shift rows yet to be checked; m_places and
        // the model rows change together, keeping index row valid for both.
        const TPlace &old = m_places.at(row);
        if (places.contains(old))
            continue;
        // Only a removed medium under the current folder is reported; a vanished place of another
        // kind is dropped silently.
        if (row == currentPlace && old.kind == TPlace::Kind::Medium) {
            goneName = old.name;
            gonePath = old.path;
        }
        m_quiet = true; // the tree's next row is no folder the user chose
        m_model->removeRow(row);
        m_places.removeAt(row);
        m_quiet = false;
    }
    for (int row = 0; row < places.size(); ++row) {
        // Example: old [A, C], new [A, B, C]: row 0 matches, row 1 gets B inserted before C, row 2
        // now matches C, so C keeps its open branches.
        if (row < m_places.size() && m_places.at(row) == places.at(row))
            continue;
        m_model->insertRow(row, MakePlaceItem(places.at(row)));
        m_places.insert(row, places.at(row));
    }
    if (!gonePath.isEmpty()) {
        // The selection is cleared quietly, so listeners hear mediumRemoved rather than
        // folderChosen with an empty path.
        m_quiet = true;
        m_tree->selectionModel()->clear();
        m_tree->setCurrentIndex(QModelIndex());
        m_quiet = false;
        emit mediumRemoved(goneName, gonePath);
    }
}

void TDirTreeBar::Fill(QStandardItem *item, const QList<TSubfolder> &folders)
{
    // A late background result for a branch that FillNow already filled is dropped here instead of
    // adding the folders twice.
    if (!HasPlaceholder(item))
        return;
    QList<QStandardItem *> children;
    for (const TSubfolder &folder : folders)
        children.append(MakeFolderItem(folder));
    // The placeholder goes only after the children are built, so the item is never briefly
    // childless.
    item->removeRow(0);
    for (QStandardItem *child : children)
        item->appendRow(child);
}

void TDirTreeBar::FillNow(QStandardItem *item)
{
    // Lists on the calling thread, so SetCurrentFolder can match children straight away.
    if (HasPlaceholder(item))
        Fill(item, ListSubfolders(item->data(kPathRole).toString(), m_standIns));
}

void TDirTreeBar::Expanded(const QModelIndex &index)
{
    QStandardItem *item = m_model->itemFromIndex(index);
    if (!HasPlaceholder(item))
        return;
    const QString path = item->data(kPathRole).toString();
    // A second expand while the branch is being read does not start another listing.
    if (m_pending.contains(path))
        return;
    // A slow card or a network folder must not stop the window.
    BranchRequested(path);
    auto *watcher = new QFutureWatcher<QList<TSubfolder>>(this);
    // A persistent index follows row moves and turns invalid if the row is removed (a medium
    // pulled out), in which case the result is dropped.
    const QPersistentModelIndex target(index);
    connect(watcher, &QFutureWatcher<QList<TSubfolder>>::finished, this, [this, watcher, target, path] {
        // deleteLater because this runs inside the watcher's own signal.
        watcher->deleteLater();
        if (target.isValid())
            Fill(m_model->itemFromIndex(target), watcher->result());
        // May come after the timeout already called it; removing a path no longer in the set
        // changes nothing.
        BranchLoaded(path);
    });
    watcher->setFuture(QtConcurrent::run(ListSubfolders, path, m_standIns));
}

bool TDirTreeBar::SetCurrentFolder(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    // Walked by the names' bytes: a stand-in lies where its folder does.
    const QByteArray folder = RealPathBytes(QDir::cleanPath(info.absoluteFilePath()), m_standIns);
    // The place that holds it most closely: a photo in Pictures opens under
    // "Obrazy", not under "Katalog domowy".
    int best = -1;
    // The longest matching root wins. Example: places "/home/u" (7 bytes) and "/home/u/Pictures"
    // (16) both hold "/home/u/Pictures/trip"; 16 > 7 picks the second.
    qsizetype bestLength = -1;
    for (int row = 0; row < m_places.size(); ++row) {
        const QByteArray root = QFile::encodeName(m_places.at(row).path);
        // The slash stops "/media/card" from claiming "/media/cards"; a root that already ends in
        // "/" is used as is.
        const QByteArray rootSlash = root.endsWith('/') ? root : root + '/';
        if ((folder == root || folder.startsWith(rootSlash)) && root.size() > bestLength) {
            best = row;
            bestLength = root.size();
        }
    }
    if (best < 0)
        return false;
    QStandardItem *item = m_model->item(best);
    // With the root "/home/u/Pictures", mid(16) leaves "/trip", which splits into "" (skipped) and
    // "trip".
    for (const QByteArray &name : folder.mid(bestLength).split('/')) {
        if (name.isEmpty())
            continue;
        // The children must exist before they can be matched by their name bytes.
        FillNow(item);
        QStandardItem *next = nullptr;
        for (int row = 0; row < item->rowCount() && !next; ++row)
            if (item->child(row)->data(kNameBytesRole).toByteArray() == name)
                next = item->child(row);
        if (!next) {
            // A hidden folder, or one made since the branch was read.
            const QByteArray parent = QFile::encodeName(item->data(kPathRole).toString());
            const QString reachable = ReachablePath(parent, name, m_standIns);
            if (reachable.isEmpty())
                return false;
            // The new item carries a placeholder too, so opening it later lists it.
            next = MakeFolderItem({QFileInfo(reachable).fileName(), reachable, name});
            item->appendRow(next);
        }
        // Expanding a filled item does not read it again, because Expanded finds no placeholder.
        m_tree->expand(item->index());
        item = next;
    }
    // Not done quietly, so folderChosen fires when the current row changes.
    m_tree->setCurrentIndex(item->index());
    m_tree->scrollTo(item->index());
    return true;
}

QString TDirTreeBar::CurrentFolder() const
{
    const QModelIndex current = m_tree->currentIndex();
    return current.isValid() ? current.data(kPathRole).toString() : QString();
}

void TDirTreeBar::BranchRequested(const QString &path)
{
    // The busy row stays up while any path is pending; the single shot drops this path after
    // kLoadingTimeoutMs even if the listing never returns.
    m_pending.insert(path);
    m_busy->show();
    // A listing that never ends (a dead network folder) must not leave the
    // mark up for good.
    QTimer::singleShot(kLoadingTimeoutMs, this, [this, path] { BranchLoaded(path); });
}

void TDirTreeBar::BranchLoaded(const QString &path)
{
    m_pending.remove(path);
    if (m_pending.isEmpty())
        m_busy->hide();
}

} // namespace zv
