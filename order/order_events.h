#pragma once

#include <QObject>
#include <QString>

namespace zv {

class TThumbData;
struct _OrderTotals;

// What changed in the order, for the windows that show it (grids, bars,
// preview). Owned by the document; emitted on the window thread only.
class TOrderEvents final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Some view shows the order's photos: a view that does listens to
    // photoAboutToBeRemoved, as it must drop a photo before it goes.
    bool HasOrderView() const;

signals:
    // A photo joined the order at index.
    void photoAdded(int index);
    // The photo is about to leave the order (it is still valid here).
    void photoAboutToBeRemoved(const zv::TThumbData *photo);
    // Quantities, order entries or edits (crop, red eyes, colours) of a
    // photo of the order changed; the preview's edits come this way too.
    void photoChanged(const zv::TThumbData *photo);
    // The order's figures after ComputeTotals.
    void totalsChanged(const zv::_OrderTotals &totals);
    // The order was replaced as a whole (a restore) or emptied after sending.
    void orderReset();
    // The client's points text ("%dpkt = %.2f%s") changed.
    void pointsChanged(const QString &text);
    // The login changed (empty: not logged in).
    void loginChanged(const QString &login);
    // The document asks the main view to show the order contents.
    void showOrderContentsRequested();
    // Sending hides the main window while the progress window runs.
    void mainWindowVisibilityRequested(bool visible);
};

} // namespace zv
