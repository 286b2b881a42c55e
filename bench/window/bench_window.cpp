// Does the window thread keep answering while a folder of photos loads?
// Opens the main window on an order with a price list, shows a folder of
// large JPEGs the way the folder tree does, and records the gaps between two
// ticks of a 10 ms timer: during the folder change itself (listing, first
// photo into the preview) and afterwards while the thumbnail loader decodes
// every visible photo. Prints the longest and the median gap of each phase.
//
// usage: zv_bench_window [FOLDER]   (default: 60 made 24-megapixel JPEGs)

#include "app/main_frame.h"
#include "app/order_views_controller.h"
#include "order/zelvio_doc.h"
#include "photos/ui/dir_thumbs_list_view.h"
#include "photos/thumb_data.h"
#include "photos/thumbs_array.h"
#include "photos/ui/thumbs_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString MakePhotos(const QString& folder, int count)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, image.width(), image.height());
        gradient.setColorAt(0, QColor::fromHsv((i * 29) % 360, 140, 240));
        gradient.setColorAt(1, QColor::fromHsv((i * 29 + 150) % 360, 200, 90));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        image.save(QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0')), "JPEG", 90);
    }
    return folder;
}

struct Gaps {
    std::vector<qint64> ms;
    qint64 Longest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    qint64 Median() const
    {
        if (ms.empty())
            return 0;
        std::vector<qint64> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qunsetenv("ZELVIO_SERVER");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (folder.isEmpty()) {
        std::printf("making 60 photos of 6000 x 4000...\n");
        folder = MakePhotos(scratch.path(), 60);
    }

    zv::TZelvioDoc doc;
    zv::_format format;
    format.name = QStringLiteral("10x15");
    format.width = 100;
    format.height = 150;
    format.minPrices = {{1, 0, 0.69f}};
    doc.priceList().Add(format);
    zv::TMainFrame frame(&doc);
    frame.InitialUpdate({});
    frame.resize(1600, 1000);
    frame.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        app.processEvents();

    // Every gap with the time its tick came; classified once the change ends.
    std::vector<std::pair<qint64, qint64>> ticks;
    QElapsedTimer clock;
    qint64 last = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        ticks.push_back({now, now - last});
        last = now;
    });

    bool idle = false;
    QObject::connect(frame.FolderView()->Grid(), &zv::TThumbsCtrl::loaderIdle, [&] { idle = true; });
    clock.start();
    ticker.start();
    // The folder change runs as the tree's signal would run it: from the loop.
    qint64 changeEnd = -1;
    QTimer::singleShot(50, [&] {
        const qint64 start = clock.elapsed();
        frame.Controller()->ShowFolder(folder);
        changeEnd = clock.elapsed();
        idle = false; // an idle before now belongs to the empty collection
        std::printf("folder change (listing, first photo into the preview): %lld ms\n",
                    (long long)(changeEnd - start));
    });
    while (changeEnd < 0)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    // Then the user pages down through the folder while it loads.
    zv::TThumbsDir* grid = frame.FolderView()->Grid();
    auto allLoaded = [grid] {
        zv::TThumbsArray* items = grid->Items();
        for (int i = 0; items && i < items->GetSize(); ++i)
            if (!items->GetAt(i)->Loaded)
                return false;
        return true;
    };
    while (clock.elapsed() - changeEnd < 120000) {
        while (!idle && clock.elapsed() - changeEnd < 120000)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        if (allLoaded() || grid->verticalScrollBar()->value() >= grid->verticalScrollBar()->maximum())
            break;
        idle = false;
        grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    const qint64 loadEnd = clock.elapsed();
    ticker.stop();

    Gaps change, loading;
    for (const auto& [at, gap] : ticks) {
        if (at < changeEnd - 0)
            continue; // before the change: the window settling
        // The first tick after the change closes the gap that holds it.
        (change.ms.empty() ? change : loading).ms.push_back(gap);
    }

    int loaded = 0;
    zv::TThumbsArray* items = frame.FolderView()->Grid()->Items();
    for (int i = 0; items && i < items->GetSize(); ++i)
        loaded += items->GetAt(i)->Loaded ? 1 : 0;
    std::printf("photos: %d, thumbnails loaded (%d, paging down) in %lld ms%s\n",
                items ? items->GetSize() : 0, loaded, (long long)(loadEnd - changeEnd), idle ? "" : " (not finished)");
    std::printf("the gap that holds the change: %lld ms\n", (long long)change.Longest());
    std::printf("ticks of a 10 ms timer while loading: longest gap %lld ms, median %lld ms (%zu ticks)\n",
                (long long)loading.Longest(), (long long)loading.Median(), loading.ms.size());
    frame.hide();
    return 0;
}
