#pragma once

#include "grids/thumbs_ctrl.h"

#include <QStringList>

class QMimeData;

namespace zv {

// The folder grid: the picture files of one folder. See thumbs_ctrl.h.
class TThumbsDir : public TThumbsCtrl {
    Q_OBJECT
public:
    explicit TThumbsDir(QWidget *parent = nullptr);

    // Adds the folder's picture files (unsorted, as the file system lists
    // them) to the collection and shows the first row; returns how many were
    // added. An empty or unreadable folder adds none. The grid's empty text
    // follows: "choose a folder" without a path, "no photos" with one.
    int ScanFolder(const QString &path);
    // The extensions ScanFolder lists (by default DefaultPictureExtensions).
    void SetExtensions(const QStringList &extensions) { m_extensions = extensions; }
    // What a drag out of the grid carries: the selected photos' files as
    // text/uri-list; null without a selection.
    QMimeData *CreateDragData() const;

protected:
    void OnDoubleClick(int index) override;
    void OnRightClick(int index) override;
    bool CanDragOut() const override { return true; }
    void StartDragOut() override;

private:
    QStringList m_extensions;
};

} // namespace zv
