#pragma once

// The folder tree: a docking bar (objectName "123", title from string
// 32822) with the file system's folders. Choosing a folder emits
// folderChosen(path). While a branch is being read it shows "Ładowanie"
// (string 32805) with a busy indicator.

#include <QDockWidget>
#include <QSet>
#include <QString>

class QFileSystemModel;
class QLabel;
class QProgressBar;
class QTreeView;

namespace zv {

class TDirTreeBar : public QDockWidget {
    Q_OBJECT
public:
    explicit TDirTreeBar(QWidget *parent = nullptr);

    // Selects and shows a folder (emits folderChosen when it changes).
    void SetCurrentFolder(const QString &path);
    QString CurrentFolder() const;
    QTreeView *Tree() const { return m_tree; }
    // True while a branch is being read.
    bool IsLoading() const { return !m_pending.isEmpty(); }

signals:
    void folderChosen(const QString &path);

private:
    void BranchRequested(const QString &path);
    void BranchLoaded(const QString &path);

    QFileSystemModel *m_model = nullptr;
    QTreeView *m_tree = nullptr;
    QWidget *m_busy = nullptr;
    QLabel *m_busyText = nullptr;
    QProgressBar *m_busyBar = nullptr;
    QSet<QString> m_pending;
};

} // namespace zv
