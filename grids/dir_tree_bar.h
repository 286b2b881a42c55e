#pragma once

// The folder tree: a docking bar (objectName "123", title from string
// 32822) with the places at the top ("Obrazy", "Katalog domowy", "Pulpit",
// the removable media by label, "System plików") and their folders below.
// Choosing a folder emits folderChosen(path). A branch is read in the
// background when first opened; meanwhile it shows "Ładowanie" (string
// 32805) with a busy indicator. The places are read again every second, so
// a card plugged in appears and one pulled out goes. A folder whose name is
// not UTF-8 shows and opens through its stand-in (see ReachablePath).

#include "ui_logic/places.h"

#include <QDockWidget>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class QLabel;
class QModelIndex;
class QProgressBar;
class QStandardItem;
class QStandardItemModel;
class QTimer;
class QTreeView;

namespace zv {

// A sub-folder as the tree shows it: its name as shown, the path Qt reaches
// it by (a stand-in's for a name that is not UTF-8) and its name's bytes.
struct TSubfolder {
    QString name;
    QString path;
    QByteArray bytes;
};

class TDirTreeBar : public QDockWidget {
    Q_OBJECT
public:
    explicit TDirTreeBar(QWidget *parent = nullptr);

    // Where the places come from; the machine's own by default (tests give
    // a fake mount table). Read again at once.
    void SetPlaceSource(std::function<TPlaceSources()> source);
    // The places at the top of the tree, in order.
    QList<TPlace> Places() const;
    // Reads the places again and updates the top of the tree (done every
    // second on its own).
    void RefreshPlaces();

    // Where stand-ins of folder names go; the user's cache by default.
    void SetStandInFolder(const QString &folder) { m_standIns = folder; }

    // Selects and shows a folder below the place that holds it (emits
    // folderChosen when it changes); a stand-in is shown where the folder it
    // stands for lies. False when it is no folder.
    bool SetCurrentFolder(const QString &path);
    QString CurrentFolder() const;
    QTreeView *Tree() const { return m_tree; }
    // True while a branch is being read.
    bool IsLoading() const { return !m_pending.isEmpty(); }

signals:
    void folderChosen(const QString &path);
    // The medium holding the folder shown was taken away; the tree then has
    // no current folder.
    void mediumRemoved(const QString &name, const QString &path);

private:
    QStandardItem *MakeFolderItem(const TSubfolder &folder) const;
    QStandardItem *MakePlaceItem(const TPlace &place) const;
    static bool HasPlaceholder(const QStandardItem *item);
    void Fill(QStandardItem *item, const QList<TSubfolder> &folders);
    void FillNow(QStandardItem *item);
    void Expanded(const QModelIndex &index);
    void BranchRequested(const QString &path);
    void BranchLoaded(const QString &path);

    std::function<TPlaceSources()> m_source;
    QList<TPlace> m_places;
    QStandardItemModel *m_model = nullptr;
    QTreeView *m_tree = nullptr;
    QWidget *m_busy = nullptr;
    QLabel *m_busyText = nullptr;
    QProgressBar *m_busyBar = nullptr;
    QTimer *m_poll = nullptr;
    QSet<QString> m_pending;
    QString m_standIns;
    bool m_quiet = false;
};

} // namespace zv
