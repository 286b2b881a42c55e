/*
 * Carries out the controller's window-side work on the order: working out which photos the user
 * means, adding dropped or selected files, and changing quantities for the formats bar. Every
 * window is reached through IOrderViews, so a null views pointer turns each call into a no-op.
 * Every change of the order follows one path: the order grid's loader is stopped, each path goes
 * through setQuantity, which refuses unreadable newcomers, then the grid or preview is refreshed
 * and the totals are shown. Refused file names are collected along the way and reported in one
 * warning at the end.
 */
#include "app/order_views_controller.h"

#include "base/message_box.h"
#include "base/string_table.h"
#include "imaging/image.h"
#include "imaging/imaging_library.h"
#include "order/zelvio_doc.h"
#include "photos/thumbs_array.h"

#include <QFileInfo>
#include <QImageReader>
#include <QSet>

namespace zv {
namespace {

// String-table id of the warning about refused files; its %s is replaced by the refused names
// joined with commas.
constexpr int kUnreadablePicture = 32882;

// A file the laboratory could print: one the imaging module opens, its size
// within the budget (HEIC included, which Qt's readers do not know); without
// the module, one of Qt's readers knows.
bool IsReadablePicture(const QString& path)
{
    // With the imaging module loaded, its answer alone decides; Qt's readers are asked only
    // without it, and an invalid or empty size counts as unreadable.
    if (IsImagingLibraryLoaded())
        return IsDecodable(path);
    QImageReader reader(path);
    return reader.canRead() && reader.size().isValid() && !reader.size().isEmpty();
}

} // namespace

TOrderViewsController::TOrderViewsController(TZelvioDoc& doc, IOrderViews* views)
    : m_doc(doc)
    , m_views(views)
{
}

QList<TThumbData*> TOrderViewsController::GetSelectedPhotos(bool usePreview, bool fallBackToPreview) const
{
    QList<TThumbData*> photos;
    if (!m_views)
        return photos;
    // The previewed photo is noted first but used only as the last resort, after both grid
    // selections came up empty.
    TThumbData* previewed = nullptr;
    if (usePreview && m_views->PreviewVisible())
        previewed = m_views->PreviewPhoto();

    // Paths already taken are skipped, so a folder photo and its twin in the order count once.
    QSet<QString> paths;
    auto add = [&](TThumbData* photo) {
        if (photo && !paths.contains(photo->WorkPath)) {
            paths.insert(photo->WorkPath);
            photos << photo;
        }
    };
    if (m_views->OrderGridVisible())
        for (TThumbData* photo : m_views->OrderSelection())
            add(photo);
    if (photos.isEmpty()) {
        for (TThumbData* photo : m_views->FolderSelection()) {
            // A folder photo that is also in the order is swapped for the order's object, so
            // quantities are read from and written to the order's entry.
            TThumbData* inOrder = photo ? m_doc.photos().Find(photo->WorkPath) : nullptr;
            add(inOrder ? inOrder : photo);
        }
    }
    if (photos.isEmpty() && fallBackToPreview && previewed)
        photos << previewed;
    return photos;
}

int TOrderViewsController::PrintQuality(const TThumbData& photo, int width, int height)
{
    // Only an unloaded photo borrows: a loaded photo of the same path from the folder selection or
    // the preview answers; otherwise the photo's own figure stands.
    if (!photo.Loaded && m_views) {
        QList<TThumbData*> seen = m_views->FolderSelection();
        seen << m_views->PreviewPhoto();
        for (const TThumbData* other : seen)
            if (other && other != &photo && other->Loaded && other->WorkPath == photo.WorkPath)
                return other->GetPrintQuality(width, height);
    }
    return photo.GetPrintQuality(width, height);
}

void TOrderViewsController::SyncSelection(Source source)
{
    if (!m_views || m_syncing)
        return;
    // Clearing one grid's selection reports back into this method from the other side; the flag
    // makes that nested call return, so the selection that started it survives.
    m_syncing = true;
    if (source == Source::MainView) {
        m_views->ClearFolderSelection();
    } else {
        m_views->ClearOrderSelection();
        // A folder-side change also points a visible preview at the first selected photo, or at
        // nothing, without falling back to the old preview.
        if (m_views->PreviewVisible()) {
            const QList<TThumbData*> photos = GetSelectedPhotos(true, false);
            m_views->ShowInPreview(photos.isEmpty() ? nullptr : photos.front());
        }
    }
    m_views->RefreshFormats(nullptr);
    m_syncing = false;
}

void TOrderViewsController::ShowFolder(const QString& path, const QString& selected)
{
    if (!m_views || !m_views->HasFolderGrid())
        return;
    m_views->LoadFolder(path, selected);
    SyncSelection(Source::FolderView);
}

bool TOrderViewsController::CanAddToOrder() const
{
    // An empty price list means there are no formats to add in.
    return m_doc.priceList().GetSize() > 0;
}

bool TOrderViewsController::setQuantity(const QString& path, int format, int quantity, QStringList& refused)
{
    TThumbData* inOrder = m_doc.photos().Find(path);
    // Only a file entering the order is checked for readability; raising or lowering an existing
    // entry is never refused. Zero for a file not in the order changes nothing and refuses
    // nothing.
    if (!inOrder && quantity > 0 && !IsReadablePicture(path)) {
        refused << QFileInfo(path).fileName();
        return false;
    }
    if (!inOrder && quantity <= 0)
        return false; // nothing to take out of the order
    return m_doc.SetQuantity(path, format, quantity);
}

void TOrderViewsController::warnRefused(const QStringList& refused) const
{
    if (refused.isEmpty())
        return;
    ShowMessage(LoadString(kUnreadablePicture).replace(QLatin1String("%s"), refused.join(QLatin1String(", "))),
                MsgIcon::Warning);
}

void TOrderViewsController::AddSelectedToOrder()
{
    if (!m_views || !m_views->HasFolderGrid() || !m_views->HasOrderGrid() || !CanAddToOrder())
        return;
    const int format = m_views->ChosenFormat();
    if (!m_doc.priceList().IsValidIndex(format))
        return;
    QStringList paths;
    QStringList refused;
    for (TThumbData* photo : m_views->FolderSelection()) {
        if (!photo)
            continue;
        // Decoded for its thumbnail and found to be no picture (the header
        // promised one): the laboratory could not print it either.
        if (IsImagingLibraryLoaded() && photo->Loaded && photo->Ready && photo->Width <= 0 &&
            !m_doc.photos().Find(photo->WorkPath))
            refused << photo->DisplayName;
        else
            paths << photo->WorkPath;
    }
    warnRefused(refused);
    AddFiles(paths, format);
}

void TOrderViewsController::AddFiles(const QStringList& dropped, int format)
{
    if (!m_views || !CanAddToOrder())
        return;
    // Any negative format means the folder view's chosen one; an invalid index then ends the call
    // with no change.
    if (format < 0)
        format = m_views->ChosenFormat();
    if (!m_doc.priceList().IsValidIndex(format))
        return;

    QStringList paths;
    for (const QString& path : dropped) {
        if (QFileInfo(path).isDir()) {
            for (const QString& file : ListPictureFiles(path))
                paths << file;
        } else {
            paths << path;
        }
    }
    if (paths.isEmpty())
        return;

    // Stopped before the first quantity changes, since the grid's loader must not run while the
    // order's photos change.
    m_views->StopOrderLoader();
    QStringList refused;
    QString last;
    for (const QString& path : paths) {
        const TThumbData* inOrder = m_doc.photos().Find(path);
        const int current = inOrder ? inOrder->GetQuantity(format) : 0;
        // Each path gains one print, for example 2 becomes 3; a path already at kMaxPrintQuantity
        // is skipped silently rather than refused.
        if (current >= kMaxPrintQuantity)
            continue; // already as many as a quantity may hold
        if (setQuantity(path, format, current + 1, refused))
            last = path;
    }
    // last is the last path actually changed; it is looked up again after the whole loop, so the
    // formats bar gets the order's current object.
    refreshAfterAdding(last.isEmpty() ? nullptr : m_doc.photos().Find(last));
    warnRefused(refused);
}

void TOrderViewsController::refreshAfterAdding(TThumbData* last)
{
    if (m_views->OrderGridVisible()) {
        m_views->ShowOrderInGrid();
    } else if (m_views->PreviewVisible()) {
        const QList<TThumbData*> photos = GetSelectedPhotos(false, false);
        m_views->ShowInPreview(photos.isEmpty() ? nullptr : photos.front());
    }
    m_views->RefreshFormats(last);
    m_views->ShowTotals(m_doc.ComputeTotals(false));
}

void TOrderViewsController::SetQuantities(const QList<TThumbData*>& photos, int format,
                                          const std::function<int(int current)>& quantity)
{
    if (!m_views || photos.isEmpty() || !m_doc.priceList().IsValidIndex(format))
        return;
    QStringList paths;
    for (TThumbData* photo : photos)
        if (photo)
            paths << photo->WorkPath;
    // The preview may show an order photo that leaves the order below; a
    // folder photo stays valid.
    TThumbData* previewed = m_views->PreviewVisible() ? m_views->PreviewPhoto() : nullptr;
    // The path and whether the preview shows the order's own object are noted before any change,
    // because a quantity of zero may take that photo out of the order.
    const QString previewedPath = previewed ? previewed->WorkPath : QString();
    const bool previewedInOrder = previewed && m_doc.photos().Find(previewedPath) == previewed;

    m_views->StopOrderLoader();
    QStringList refused;
    for (const QString& path : paths) {
        const TThumbData* inOrder = m_doc.photos().Find(path);
        // The callback gets the current quantity in this format, 0 for a file not in the order,
        // and returns the new one.
        setQuantity(path, format, quantity(inOrder ? inOrder->GetQuantity(format) : 0), refused);
    }
    const _OrderTotals totals = m_doc.ComputeTotals(true);
    if (m_views->OrderGridVisible()) {
        m_views->ShowOrderInGrid();
    } else if (m_views->PreviewVisible()) {
        // An order photo is looked up again by path; if it has left the order, the folder
        // selection's photo of the same path takes its place, else the preview is cleared.
        TThumbData* again = previewedInOrder ? m_doc.photos().Find(previewedPath) : previewed;
        if (!again && previewedInOrder) {
            for (TThumbData* photo : m_views->FolderSelection())
                if (photo && photo->WorkPath == previewedPath)
                    again = photo;
        }
        m_views->ShowInPreview(again);
    }
    m_views->ShowTotals(totals);
    warnRefused(refused);
}

} // namespace zv
