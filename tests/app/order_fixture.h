#pragma once

// A small order world for window tests: pictures on disk, a document with a
// price list, a folder collection and views that answer from plain lists.

#include "app/order_views_controller.h"
#include "order/zelvio_doc.h"
#include "photos/thumbs_array.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace zv::test {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "Zelvio";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

// Views made of lists: what the user selected where, what is shown.
class FakeOrderViews final : public IOrderViews {
public:
    bool HasFolderGrid() const override { return true; }
    QList<TThumbData*> FolderSelection() const override { return folderSelection; }
    void ClearFolderSelection() override
    {
        folderSelection.clear();
        ++folderClears;
    }
    int ChosenFormat() const override { return chosenFormat; }
    void LoadFolder(const QString& path, const QString&) override { loadedFolder = path; }
    bool HasOrderGrid() const override { return true; }
    bool OrderGridVisible() const override { return orderGridVisible; }
    QList<TThumbData*> OrderSelection() const override { return orderSelection; }
    void ClearOrderSelection() override
    {
        orderSelection.clear();
        ++orderClears;
    }
    void StopOrderLoader() override { ++loaderStops; }
    void ShowOrderInGrid() override { ++gridRefreshes; }
    bool PreviewVisible() const override { return !orderGridVisible; }
    TThumbData* PreviewPhoto() const override { return previewed; }
    void ShowInPreview(TThumbData* photo) override { previewed = photo; }
    void RefreshFormats(TThumbData*) override { ++formatRefreshes; }
    void ShowTotals(const _OrderTotals& totals) override { shownPrints = totals.prints; }

    QList<TThumbData*> folderSelection;
    QList<TThumbData*> orderSelection;
    bool orderGridVisible = false;
    TThumbData* previewed = nullptr;
    int chosenFormat = 0;
    QString loadedFolder;
    int folderClears = 0, orderClears = 0, loaderStops = 0, gridRefreshes = 0, formatRefreshes = 0;
    int shownPrints = -1;
};

// Pictures of a given size in a scratch folder, the document with formats
// 9x13 (tiers 1: 0.50, 50: 0.40) and 10x15 (one price 0.70), and a folder
// collection of the pictures.
class OrderWorld {
public:
    OrderWorld()
    {
        EnsureApplication();
        _format small;
        small.name = QStringLiteral("9x13");
        small.width = 90;
        small.height = 130;
        small.minPrices = {{1, 0, 0.50f}, {50, 0, 0.40f}};
        doc.priceList().Add(small);
        _format large;
        large.name = QStringLiteral("10x15");
        large.width = 100;
        large.height = 150;
        large.minPrices = {{1, 0, 0.70f}};
        doc.priceList().Add(large);
        // Stands for the order grid: photos without prints leave the order.
        QObject::connect(&doc.events(), &TOrderEvents::photoAboutToBeRemoved, &doc.events(),
                         [this](const TThumbData*) { ++removed; });
    }

    // A picture file of size; added to the folder collection.
    TThumbData* Picture(const QString& name, QSize size = {1200, 1800})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(90, 140, 200));
        const QString path = dir.filePath(name);
        image.save(path, "JPEG");
        return folder.GetAt(folder.AddFile(path));
    }
    // A file named like a picture that holds none.
    QString NotAPicture(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("this is a shopping list, not a photo\n");
        return path;
    }
    int Quantity(const TThumbData* photo, int format) const
    {
        const TThumbData* inOrder = doc.photos().Find(photo->WorkPath);
        return inOrder ? inOrder->GetQuantity(format) : 0;
    }

    QTemporaryDir dir;
    TZelvioDoc doc;
    TThumbsArray folder;
    FakeOrderViews views;
    int removed = 0;
    TOrderViewsController controller{doc, &views};
};

} // namespace zv::test
