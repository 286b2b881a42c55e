/*
 * Folder grid with folder metrics and its own collection, filled by scanning a folder. A double
 * click or right click on a photo asks the host for kAddToOrder, and selected photos can be
 * dragged out as local file URLs.
 */
#include "grids/thumbs_dir.h"

#include "base/string_table.h"
#include "photos/thumbs_array.h"

#include <QDrag>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

namespace zv {

namespace {
constexpr int kAddToOrder = 32774;
constexpr int kChooseFolder = 34005;
constexpr int kNoPhotos = 34006;
} // namespace

TThumbsDir::TThumbsDir(QWidget *parent) : TThumbsCtrl(parent), m_extensions(DefaultPictureExtensions())
{
    setObjectName(QStringLiteral("TThumbsDir"));
    setAccessibleName(QStringLiteral("TThumbsDir"));
    SetMetrics(FolderGridMetrics());
    SetEmptyText(LoadString(kChooseFolder));
}

int TThumbsDir::ScanFolder(const QString &path)
{
    // The loader must let go of the collection before it grows.
    ResetLoader();
    // After SetItems(nullptr, false) there is no collection, so an owned empty one is made first.
    if (!Items())
        SetItems(nullptr, true);
    // Files are added to the current collection; it is not cleared first.
    const int added = zv::ScanFolder(*Items(), path, m_extensions);
    SetEmptyText(LoadString(path.isEmpty() ? kChooseFolder : kNoPhotos));
    // Scrolls to the top, then Relayout sets the range for the added items and restarts the
    // loader.
    verticalScrollBar()->setValue(0);
    Relayout();
    return added;
}

void TThumbsDir::OnDoubleClick(int index)
{
    if (index >= 0)
        emit commandRequested(kAddToOrder);
}

void TThumbsDir::OnRightClick(int index)
{
    if (index >= 0)
        emit commandRequested(kAddToOrder);
}

QMimeData *TThumbsDir::CreateDragData() const
{
    QList<QUrl> urls;
    for (const TThumbData *photo : SelectedPhotos())
        urls.append(QUrl::fromLocalFile(photo->Path));
    // Null without a selection, which makes StartDragOut do nothing.
    if (urls.isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

void TThumbsDir::StartDragOut()
{
    QMimeData *mime = CreateDragData();
    if (!mime)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // Only copying is offered, so a drop never moves the files.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

} // namespace zv
