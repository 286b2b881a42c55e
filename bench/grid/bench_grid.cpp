// Grid speed on the window thread:
//   ScanAndLayout    a folder of 10 000 picture files listed into the folder
//                    grid and laid out (no decoding: the grid is hidden)
//   FullRepaint/...  one paint of a whole 1600 x 1000 grid with loaded
//                    thumbnails and every other photo selected
// With --show FOLDER [SECONDS] it shows the folder view and an order grid
// with that folder's photos side by side instead, for a look on a display.
#include "base/string_table.h"
#include "grids/dir_thumbs_list_view.h"
#include "grids/dir_tree_bar.h"
#include "grids/thumbs_dir.h"
#include "grids/thumbs_editor.h"
#include "imaging/imaging_library.h"
#include "photos/thumb_data.h"
#include "photos/thumbs_array.h"
#include "records/price_list.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMainWindow>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

using namespace zv;

// A function-local static temporary folder, made on the first call and shared by ManyFiles and
// LoadedPhotos for the whole run. Its destructor at program exit removes everything they wrote
// into it.
QTemporaryDir &Work()
{
    static QTemporaryDir dir;
    return dir;
}

// 10 000 files named like camera files; their content is never read here.
QString ManyFiles()
{
    // The folder starts empty and is filled on the first call only. Every later call, such as
    // another repetition of ScanAndLayout, gets the same path back without making the files again.
    static QString folder;
    if (folder.isEmpty()) {
        folder = Work().filePath(QStringLiteral("many"));
        QDir().mkpath(folder);
        // Opening for writing creates an empty file and nothing is written. The number is padded
        // to five digits, so i = 42 gives IMG_00042.JPG.
        for (int i = 0; i < 10000; ++i)
            QFile(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i, 5, 10, QLatin1Char('0'))).open(QIODevice::WriteOnly);
    }
    return folder;
}

// 300 small photos with long-ish names, decoded as the loader would.
std::map<int, std::unique_ptr<TThumbsArray>> g_loaded;

// Keeps one decoded array per box size in g_loaded, so the 90 box (folder grid) and the 180 box
// (order grid) are each decoded once, however often the benchmarks call this.
TThumbsArray &LoadedPhotos(int box)
{
    // operator[] inserts a null pointer for a box not seen before, and the check below fills it.
    auto &items = g_loaded[box];
    if (!items) {
        items = std::make_unique<TThumbsArray>();
        const QString folder = Work().filePath(QStringLiteral("small"));
        QDir().mkpath(folder);
        // Red rises with x and green with y, while blue stays at 128. At x = 319, red is 319 * 255
        // / 320 = 254.
        QImage picture(320, 240, QImage::Format_RGB32);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                picture.setPixel(x, y, qRgb(x * 255 / 320, y * 255 / 240, 128));
        for (int i = 0; i < 300; ++i) {
            const QString path = QStringLiteral("%1/holiday_at_the_lake_%2.jpg").arg(folder).arg(i);
            // Both boxes share the "small" folder, so the second box reuses the JPEGs written for
            // the first and only decodes them at its own size.
            if (!QFile::exists(path))
                QImageWriter(path, "jpeg").write(picture);
            // AddFile returns the new item's index, which is used to reach the item and decode it
            // fitted inside box x box.
            const int index = items->AddFile(path);
            TThumbData *item = items->GetAt(index);
            item->LoadImage();
            item->FitImage(box, box);
        }
    }
    return *items;
}

void ScanAndLayout(benchmark::State &state)
{
    // The files are made before the timed loop, so their creation is not counted.
    const QString folder = ManyFiles();
    TThumbsDir grid;
    grid.resize(1600, 1000);
    int count = 0;
    for (auto _ : state) {
        // The items are detached before each scan, so every timed iteration includes a whole
        // ScanFolder of the 10 000 names.
        grid.SetItems(nullptr, true);
        count = grid.ScanFolder(folder);
        // The row count is read inside the loop so that the layout's result is used in each timed
        // iteration.
        benchmark::DoNotOptimize(grid.GridLayout().TotalRows());
    }
    // Both counters report the last iteration.
    state.counters["files"] = count;
    state.counters["rows"] = grid.GridLayout().TotalRows();
}
// Iterations repeat for at least two seconds.
BENCHMARK(ScanAndLayout)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Shared by both grid types. box picks which cached array of LoadedPhotos the grid shows.
template <class Grid>
void FullRepaint(benchmark::State &state, int box)
{
    Grid grid;
    grid.SetItems(&LoadedPhotos(box), false);
    // The frame width is added on each side so the viewport inside the frame is 1600 x 1000. For
    // example, a frame width of 1 gives a 1602 x 1002 widget.
    grid.resize(1600 + 2 * grid.frameWidth(), 1000 + 2 * grid.frameWidth());
    grid.show();
    // Pending events from show are handled, and StopLoader is called, before any selection or
    // timing.
    QCoreApplication::processEvents();
    grid.StopLoader();
    // Stepping by 2 selects indexes 0, 2, 4 and so on, which is 150 of the 300 photos.
    for (int i = 0; i < grid.Items()->GetSize(); i += 2)
        grid.SetSelected(i, true);
    // The target matches the viewport's size and is allocated once, outside the timed loop.
    QImage target(grid.viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        grid.viewport()->render(&target);
        // Tells the benchmark library that memory was written, so the render into target counts as
        // used.
        benchmark::ClobberMemory();
    }
    state.counters["cells"] = grid.GridLayout().VisibleIndexes().size();
    state.counters["viewport_w"] = grid.viewport()->width();
    // The array belongs to g_loaded and outlives this grid. Detaching it before the grid is
    // destroyed leaves it whole for the next benchmark.
    grid.SetItems(nullptr, false);
}
// Folder grid with 90-pixel thumbnails.
void FolderGrid(benchmark::State &state) { FullRepaint<TThumbsDir>(state, 90); }
// The same 1600 x 1000 paint with no items set, as a baseline for the two full-grid figures.
void BackgroundOnly(benchmark::State &state)
{
    TThumbsDir grid;
    grid.resize(1600 + 2 * grid.frameWidth(), 1000 + 2 * grid.frameWidth());
    grid.show();
    QCoreApplication::processEvents();
    QImage target(grid.viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        grid.viewport()->render(&target);
        benchmark::ClobberMemory();
    }
}
// The name groups this result with the FullRepaint results in the output.
BENCHMARK(BackgroundOnly)->Name("FullRepaint/EmptyGrid1600x1000")->Unit(benchmark::kMillisecond);
// Order grid with 180-pixel thumbnails.
void OrderGrid(benchmark::State &state) { FullRepaint<TThumbsEditor>(state, 180); }
BENCHMARK(FolderGrid)->Name("FullRepaint/FolderGrid1600x1000")->Unit(benchmark::kMillisecond);
BENCHMARK(OrderGrid)->Name("FullRepaint/OrderGrid1600x1000")->Unit(benchmark::kMillisecond);

} // namespace

// The folder view beside an order grid holding the folder's first photos.
int Show(const QString &folder, int seconds)
{
    // The tree, central widget, layout, view, order grid and actions are all parented to frame or
    // window, so frame's destructor deletes them.
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("grids"));
    auto *tree = new TDirTreeBar(&frame);
    frame.addDockWidget(Qt::LeftDockWidgetArea, tree);
    auto *central = new QWidget(&frame);
    frame.setCentralWidget(central);
    QWidget &window = *central;
    auto *layout = new QHBoxLayout(&window);
    auto *view = new TDirThumbsListView(&window);
    QList<QAction *> actions;
    // Indexed by actions.size() below, so the n-th id gets the n-th icon. Both lists have four
    // entries.
    const char *const icons[] = {"folder-tree", "select-all", "select-none", "add"};
    for (const char *id : {"32771", "32772", "32773", "32774"}) {
        // The action text is the first line of LoadString's result, cut at the first newline. The
        // id stays on as the object name.
        auto *action = new QAction(LoadString(QByteArray(id).toInt()).section(QLatin1Char('\n'), 0, 0), &window);
        action->setIcon(QIcon(QStringLiteral(ZV_BENCH_SOURCE_DIR "/resources/icons/%1.png")
                                  .arg(QLatin1String(icons[actions.size()]))));
        action->setObjectName(QString::fromLatin1(id));
        actions.append(action);
    }
    view->AddToolBarActions(actions);
    // Three formats, with 10x15 marked as the default.
    TPriceList prices;
    for (const char *name : {"9x13", "10x15", "13x18"}) {
        _format f;
        f.name = QString::fromLatin1(name);
        f.isDefault = f.name == QLatin1String("10x15");
        prices.Add(f);
    }
    // prices and orderPhotos are locals that stay alive until after exec returns, so the widgets
    // may keep the pointers they are given.
    view->SetPriceList(&prices);
    layout->addWidget(view, 1);
    auto *order = new TThumbsEditor(&window);
    layout->addWidget(order, 2);
    TThumbsArray orderPhotos;
    // At most the folder's first five picture files go into the order grid.
    const QStringList files = ListPictureFiles(folder);
    for (int i = 0; i < files.size() && i < 5; ++i)
        orderPhotos.AddFile(files[i]);
    order->SetItems(&orderPhotos, false);
    // Each chosen folder replaces the grid's items with a fresh scan and selects items 1 and 2.
    QObject::connect(tree, &TDirTreeBar::folderChosen, view, [view](const QString &path) {
        view->Grid()->SetItems(nullptr, true);
        view->Grid()->ScanFolder(path);
        view->Grid()->SetSelected(1, true);
        view->Grid()->SetSelected(2, true);
    });
    // The folder is set once before the window is shown and again one second after the event loop
    // starts.
    tree->SetCurrentFolder(folder);
    order->SetSelected(0, true);
    frame.resize(1580, 960);
    frame.show();
    QTimer::singleShot(1000, tree, [tree, folder] { tree->SetCurrentFolder(folder); });
    // exec returns once the frame closes after the given number of seconds.
    QTimer::singleShot(seconds * 1000, &frame, &QWidget::close);
    QApplication::exec();
    // orderPhotos is destroyed before the widgets that point at it. Both grids are detached here,
    // while every object is still alive.
    order->SetItems(nullptr, false);
    view->Grid()->SetItems(nullptr, false);
    return 0;
}

int main(int argc, char **argv)
{
    // --show needs a folder. The seconds are optional and default to 10.
    if (argc >= 3 && qstrcmp(argv[1], "--show") == 0) {
        QApplication app(argc, argv);
        SetImagingLibraryFolder(QStringLiteral(ZV_BENCH_BIN_DIR));
        uintptr_t token = 0;
        ImagingStartup(&token);
        const int result = Show(QString::fromLocal8Bit(argv[2]), argc >= 4 ? atoi(argv[3]) : 10);
        ImagingShutdown(token);
        return result;
    }
    // Uses the offscreen platform unless the caller set one, so the benchmarks run without a
    // display. It must be set before QApplication is constructed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    SetImagingLibraryFolder(QStringLiteral(ZV_BENCH_BIN_DIR));
    uintptr_t token = 0;
    // Imaging is started before any benchmark runs, because LoadedPhotos decodes through it.
    ImagingStartup(&token);
    // Removes the benchmark library's own flags from argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The pictures go while the module that made them is there.
    g_loaded.clear();
    // Shut down only after g_loaded is emptied.
    ImagingShutdown(token);
    return 0;
}
