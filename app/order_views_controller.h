#pragma once

#include "dialogs/formaty_bar.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace zv {

class TThumbData;
class TZelvioDoc;
struct _OrderTotals;

// What the controller needs of the windows that show photos: the folder view
// with its grid, the main view with its order grid and preview, and the two
// bars. The main view answers for the real widgets; tests answer with plain
// lists. A missing window answers empty.
class IOrderViews {
public:
    virtual ~IOrderViews() = default;

    // Folder view.
    virtual bool HasFolderGrid() const = 0;
    virtual QList<TThumbData*> FolderSelection() const = 0;
    virtual void ClearFolderSelection() = 0;
    // The format chosen in the folder view's tool bar; -1 without one.
    virtual int ChosenFormat() const = 0;
    // Loads the folder's photos into the folder grid and selects the photo
    // whose path is selected, scrolled into sight (the first one when it is
    // not among them).
    virtual void LoadFolder(const QString& path, const QString& selected = QString()) = 0;

    // Main view.
    virtual bool HasOrderGrid() const = 0;
    virtual bool OrderGridVisible() const = 0;
    virtual QList<TThumbData*> OrderSelection() const = 0;
    virtual void ClearOrderSelection() = 0;
    // Stops the order grid's loader and waits; the order may change after it.
    virtual void StopOrderLoader() = 0;
    // Gives the order grid the order's photos, restarts its loader, repaints.
    virtual void ShowOrderInGrid() = 0;
    virtual bool PreviewVisible() const = 0;
    virtual TThumbData* PreviewPhoto() const = 0;
    virtual void ShowInPreview(TThumbData* photo) = 0;

    // Bars.
    virtual void RefreshFormats(TThumbData* photo) = 0;
    virtual void ShowTotals(const _OrderTotals& totals) = 0;
};

// The document's window-side work: which photos the user means, adding them
// to the order, and keeping the two grids' selections apart. The formats bar
// changes quantities through it, so that every change of the order stops the
// order grid's loader first and ends with the totals shown. Window thread only.
class TOrderViewsController final : public IFormatsHost {
public:
    enum class Source { MainView, FolderView };

    // Neither is owned; views may be set later (null: no windows).
    explicit TOrderViewsController(TZelvioDoc& doc, IOrderViews* views = nullptr);
    void SetViews(IOrderViews* views) { m_views = views; }

    // The photos the user has selected: the order grid's when it is shown,
    // else the folder grid's (each replaced by the order's photo of the same
    // path), else, with fallBackToPreview, the previewed photo (only noted
    // with usePreview). Each path once.
    QList<TThumbData*> GetSelectedPhotos(bool usePreview, bool fallBackToPreview) const;

    // After a grid's selection changed: the other grid's selection is cleared
    // and the formats bar follows. Clearing the other grid reports a change
    // of its own; that echo is ignored.
    void SyncSelection(Source source);

    // The folder tree chose a folder: the folder grid shows it with its first
    // photo selected (or the photo named by selected), and the rest of the
    // window follows the selection.
    void ShowFolder(const QString& path, const QString& selected = QString());

    // Command 32774: each photo selected in the folder grid gets one more
    // print in the folder view's chosen format.
    void AddSelectedToOrder();
    bool CanAddToOrder() const;

    // Files and folders (their pictures, not their sub-folders) dropped on
    // the window: one more print of each in format. -1 takes the folder
    // view's chosen format.
    void AddFiles(const QStringList& paths, int format) override;

    // IFormatsHost
    QList<TThumbData*> SelectedPhotos() override { return GetSelectedPhotos(true, true); }
    // A photo just added has no picture of its own yet: the folder's picture
    // of the same file (or the previewed one) tells its quality meanwhile.
    int PrintQuality(const TThumbData& photo, int width, int height) override;
    void SetQuantities(const QList<TThumbData*>& photos, int format,
                       const std::function<int(int current)>& quantity) override;

private:
    struct Change;
    // Sets path's quantity in format; false when the file was refused.
    bool setQuantity(const QString& path, int format, int quantity, QStringList& refused);
    void warnRefused(const QStringList& refused) const;
    void refreshAfterAdding(TThumbData* last);

    TZelvioDoc& m_doc;
    IOrderViews* m_views = nullptr;
    bool m_syncing = false;
};

} // namespace zv
