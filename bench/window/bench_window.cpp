// Does the window thread keep answering while a folder of photos loads?
// Opens the main window on an order with a price list, shows a folder of
// large JPEGs the way the folder tree does, and records the gaps between two
// ticks of a 10 ms timer: during the folder change itself (listing, first
// photo into the preview) and afterwards while the thumbnail loader decodes
// every visible photo. Prints the longest and the median gap of each phase,
// what the window thread was dispatching during the longest gaps and the
// peak memory after paging through the whole folder. For each long gap it
// also gives the window thread's own CPU time, its wait for a CPU on the
// run queue, what a watcher saw it doing 30 ms in, and the machine's steal
// time: a gap with neither CPU nor run-queue wait while "running" is the
// hypervisor, not our work.
//
// With --first-screen FOLDER it only shows the folder and times the first
// screen: from the folder change to the last visible thumbnail painted. It
// prints the visible files ("file PATH") so a script can hand the same files
// to a reference tool (bench/run_first_screen.sh).
//
// With --grid the folder grid fills the window alone instead of the main
// window's folder pane.
//
// usage: zv_bench_window [--first-screen] [--grid] [FOLDER]
//        (default FOLDER: 60 made 24-megapixel JPEGs)

#include "app/main_frame.h"
#include "app/order_views_controller.h"
#include "grids/dir_thumbs_list_view.h"
#include "grids/thumbs_dir.h"
#include "order/zelvio_doc.h"
#include "photos/thumb_data.h"
#include "photos/thumbs_array.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMetaEnum>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

namespace {

qint64 ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Time this thread has spent runnable but waiting for a CPU, in us.
qint64 RunQueueWaitUs()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    long long run = 0, wait = 0;
    stat >> run >> wait;
    return wait / 1000;
}

// Steal time of the whole machine (the hypervisor ran something else on
// our CPUs), in ms; /proc/stat counts in 10 ms units.
qint64 StealMs()
{
    std::ifstream stat("/proc/stat");
    std::string cpu;
    long long v[8] = {};
    stat >> cpu;
    for (long long& x : v)
        stat >> x;
    return v[7] * 10;
}

// VmHWM of this process in KB.
long PeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Times every outermost event dispatch on the window thread, so a long gap
// between ticks can be put down to what ran in it.
class TimedApp : public QApplication {
public:
    using QApplication::QApplication;
    struct Dispatch {
        qint64 startUs, endUs, cpuUs;
        QString what;
        bool nested; // a paint within an outer dispatch (the window's repaint)
    };
    QElapsedTimer clock;
    std::vector<Dispatch> log; // outermost dispatches and paints of 2 ms or more
    QObject* watched = nullptr; // its paints are kept in lastPaintEndUs
    qint64 lastPaintEndUs = -1;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!clock.isValid() || (depth > 0 && event->type() != QEvent::Paint) ||
            QThread::currentThread() != thread()) {
            ++depth;
            const bool done = QApplication::notify(receiver, event);
            --depth;
            return done;
        }
        // Taken before: the receiver may delete itself (a single shot timer).
        const QEvent::Type type = event->type();
        const char* className = receiver->metaObject()->className();
        const QString objectName = receiver->objectName();
        const char* parentName = receiver->parent() ? receiver->parent()->metaObject()->className() : nullptr;
        const qint64 start = clock.nsecsElapsed() / 1000;
        const qint64 cpu0 = ThreadCpuUs();
        const bool nested = depth > 0;
        ++depth;
        const bool done = QApplication::notify(receiver, event);
        --depth;
        const qint64 end = clock.nsecsElapsed() / 1000;
        if (receiver == watched && type == QEvent::Paint)
            lastPaintEndUs = end;
        if (end - start >= 2000) {
            QString name = QString::fromLatin1(className);
            if (!objectName.isEmpty())
                name += QLatin1Char('"') + objectName + QLatin1Char('"');
            if (parentName)
                name += QLatin1String(" in ") + QString::fromLatin1(parentName);
            log.push_back({start, end, ThreadCpuUs() - cpu0,
                           name + QLatin1Char(' ') +
                               QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type)),
                           nested});
        }
        return done;
    }

private:
    int depth = 0;
};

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

// What the window thread dispatched during the gap that ended at endUs.
void PrintGap(const TimedApp& app, qint64 endUs, qint64 gapUs, std::pair<qint64, qint64> cpuWait)
{
    const qint64 startUs = endUs - gapUs;
    std::printf("  gap of %.1f ms ending at %.1f ms; the window thread ran %.1f ms of it and waited for a CPU "
                "%.1f ms:\n",
                gapUs / 1000.0, endUs / 1000.0, cpuWait.first / 1000.0, cpuWait.second / 1000.0);
    qint64 covered = 0;
    for (const auto& d : app.log) {
        const qint64 from = std::max(d.startUs, startUs), to = std::min(d.endUs, endUs);
        if (to <= from)
            continue;
        if (!d.nested)
            covered += to - from;
        std::printf("%s%6.1f ms (thread CPU %5.1f ms)  %s\n", d.nested ? "      within: " : "    ",
                    (d.endUs - d.startUs) / 1000.0, d.cpuUs / 1000.0, qPrintable(d.what));
    }
    std::printf("    dispatches of 2 ms or more cover %.1f ms of it; the rest is the loop, short events "
                "or waiting for the CPU\n",
                covered / 1000.0);
}

int main(int argc, char** argv)
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qunsetenv("ZELVIO_SERVER");
    TimedApp app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool firstScreen = args.removeAll(QStringLiteral("--first-screen")) > 0;
    const bool lone = args.removeAll(QStringLiteral("--grid")) > 0;
    QTemporaryDir scratch;
    QString folder = args.isEmpty() ? QString() : args.first();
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
    // --grid: a folder grid alone fills the 1600 x 1000 window.
    zv::TThumbsDir loneGrid;
    if (lone) {
        loneGrid.resize(1600, 1000);
        loneGrid.show();
    } else {
        frame.show();
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        app.processEvents();
    const long baseKb = PeakKb();
    zv::TThumbsDir* grid = lone ? &loneGrid : frame.FolderView()->Grid();
    app.watched = grid->viewport();

    // Every gap (us) with the time its tick came; classified once the change
    // ends. The window thread's CPU time in each gap tells work from waiting.
    std::vector<std::pair<qint64, qint64>> ticks;
    std::map<qint64, std::pair<qint64, qint64>> cpuOfGap; // tick time -> thread CPU, run-queue wait (us)
    std::map<qint64, qint64> stealOfGap; // tick time -> machine steal (ms)
    qint64 lastCpu = ThreadCpuUs(), lastWait = RunQueueWaitUs(), lastSteal = StealMs();
    // A watcher looks at the window thread 30 ms into a gap: what the kernel
    // has it doing (syscall number, wait channel), keyed by the gap's start.
    std::atomic<qint64> lastTickUs{0};
    std::atomic<bool> watching{true};
    std::mutex seenMutex;
    std::map<qint64, std::string> seenInGap;
    const long windowTid = syscall(SYS_gettid);
    std::thread watcher([&] {
        qint64 sampled = -1;
        while (watching) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            const qint64 tick = lastTickUs;
            if (tick == sampled || !app.clock.isValid() || app.clock.nsecsElapsed() / 1000 - tick < 30000)
                continue;
            sampled = tick;
            const std::string task = "/proc/self/task/" + std::to_string(windowTid);
            std::string call, wchan;
            std::getline(std::ifstream(task + "/syscall"), call);
            std::getline(std::ifstream(task + "/wchan"), wchan);
            std::lock_guard lock(seenMutex);
            seenInGap[tick] = "syscall " + call.substr(0, call.find(' ')) + ", wchan " + wchan;
        }
    });
    QElapsedTimer& clock = app.clock;
    qint64 last = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        ticks.push_back({now, now - last});
        last = now;
        lastTickUs = now;
        const qint64 cpu = ThreadCpuUs();
        const qint64 wait = RunQueueWaitUs();
        cpuOfGap[now] = {cpu - lastCpu, wait - lastWait};
        lastCpu = cpu;
        lastWait = wait;
        const qint64 steal = StealMs();
        stealOfGap[now] = steal - lastSteal;
        lastSteal = steal;
    });

    bool idle = false;
    QObject::connect(grid, &zv::TThumbsCtrl::loaderIdle, [&] { idle = true; });
    clock.start();
    ticker.start();
    // The folder change runs as the tree's signal would run it: from the loop.
    qint64 changeStart = -1, changeEnd = -1;
    QTimer::singleShot(50, [&] {
        changeStart = clock.nsecsElapsed() / 1000;
        if (lone) {
            grid->SetItems(nullptr, true);
            grid->ScanFolder(folder);
        } else {
            frame.Controller()->ShowFolder(folder);
        }
        changeEnd = clock.nsecsElapsed() / 1000;
        idle = false; // an idle before now belongs to the empty collection
        std::printf(lone ? "folder change (listing): %.1f ms\n"
                         : "folder change (listing, first photo into the preview): %.1f ms\n",
                    (changeEnd - changeStart) / 1000.0);
    });
    while (changeEnd < 0)
        app.processEvents(QEventLoop::WaitForMoreEvents);
    auto allLoaded = [grid] {
        zv::TThumbsArray* items = grid->Items();
        for (int i = 0; items && i < items->GetSize(); ++i)
            if (!items->GetAt(i)->Loaded)
                return false;
        return true;
    };
    const qint64 limitUs = 120000000;
    auto waitIdle = [&] {
        while (!idle && clock.nsecsElapsed() / 1000 - changeEnd < limitUs)
            app.processEvents(QEventLoop::WaitForMoreEvents);
    };

    if (firstScreen) {
        waitIdle();
        const qint64 idleAt = clock.nsecsElapsed() / 1000;
        // The repaint the last install asked for.
        QElapsedTimer flush;
        flush.start();
        while (flush.elapsed() < 300)
            app.processEvents();
        const QList<int> visible = grid->GridLayout().VisibleIndexes();
        int loaded = 0;
        for (int index : visible) {
            const zv::TThumbData* item = grid->Items()->GetAt(index);
            loaded += item->Loaded ? 1 : 0;
            std::printf("file %s\n", qPrintable(item->WorkPath));
        }
        const qint64 drawn = std::max(idleAt, std::min(app.lastPaintEndUs, idleAt + 300000));
        std::printf("first screen: %d of %d visible thumbnails loaded; loader idle after %.1f ms, "
                    "last paint of the grid %.1f ms after the folder change began\n",
                    loaded, int(visible.size()), (idleAt - changeStart) / 1000.0,
                    (drawn - changeStart) / 1000.0);
        std::printf("first-screen-ms %.1f visible %d grid %dx%d\n", (drawn - changeStart) / 1000.0,
                    int(visible.size()), grid->viewport()->width(), grid->viewport()->height());
        watching = false;
        watcher.join();
        frame.hide();
        return loaded == visible.size() ? 0 : 1;
    }

    // Then the user pages down through the folder while it loads.
    while (clock.nsecsElapsed() / 1000 - changeEnd < limitUs) {
        waitIdle();
        if (allLoaded() || grid->verticalScrollBar()->value() >= grid->verticalScrollBar()->maximum())
            break;
        idle = false;
        grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    const qint64 loadEnd = clock.nsecsElapsed() / 1000;
    ticker.stop();
    watching = false;
    watcher.join();

    Gaps change, loading;
    std::vector<std::pair<qint64, qint64>> loadingTicks;
    for (const auto& [at, gap] : ticks) {
        if (at < changeEnd)
            continue; // before the change: the window settling
        // The first tick after the change closes the gap that holds it.
        if (change.ms.empty()) {
            change.ms.push_back(gap / 1000);
        } else {
            loading.ms.push_back(gap / 1000);
            loadingTicks.push_back({at, gap});
        }
    }

    int loaded = 0;
    zv::TThumbsArray* items = grid->Items();
    for (int i = 0; items && i < items->GetSize(); ++i)
        loaded += items->GetAt(i)->Loaded ? 1 : 0;
    std::printf("photos: %d, thumbnails loaded (%d, paging down) in %.0f ms%s\n", items ? items->GetSize() : 0,
                loaded, (loadEnd - changeEnd) / 1000.0, idle ? "" : " (not finished)");
    std::printf("the gap that holds the change: %lld ms\n", (long long)change.Longest());
    std::printf("ticks of a 10 ms timer while loading: longest gap %lld ms, median %lld ms (%zu ticks)\n",
                (long long)loading.Longest(), (long long)loading.Median(), loading.ms.size());
    std::sort(loadingTicks.begin(), loadingTicks.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    std::printf("the three longest gaps while loading:\n");
    for (size_t i = 0; i < loadingTicks.size() && i < 3; ++i)
    {
        PrintGap(app, loadingTicks[i].first, loadingTicks[i].second, cpuOfGap[loadingTicks[i].first]);
        const auto seen = seenInGap.find(loadingTicks[i].first - loadingTicks[i].second);
        if (seen != seenInGap.end())
            std::printf("    30 ms into the gap the window thread was in %s\n", seen->second.c_str());
        std::printf("    steal time of the machine's CPUs in the gap: %lld ms (10 ms units)\n",
                    (long long)stealOfGap[loadingTicks[i].first]);
    }
    // Where the window thread's time went while loading, by kind of dispatch.
    std::vector<std::pair<QString, std::pair<qint64, int>>> kinds;
    for (const auto& d : app.log) {
        if (d.startUs < changeEnd)
            continue;
        const QString what = d.nested ? QLatin1String("within: ") + d.what : d.what;
        auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == what; });
        if (it == kinds.end())
            kinds.push_back({what, {0, 0}}), it = kinds.end() - 1;
        it->second.first = std::max(it->second.first, d.endUs - d.startUs);
        ++it->second.second;
    }
    std::printf("dispatches of 2 ms or more while loading (longest, count):\n");
    for (const auto& [what, stat] : kinds)
        std::printf("  %6.1f ms x%-4d %s\n", stat.first / 1000.0, stat.second, qPrintable(what));
    std::printf("peak memory (VmHWM): %ld KB before the folder, %ld KB after paging through it\n", baseKb, PeakKb());
    frame.hide();
    return 0;
}
