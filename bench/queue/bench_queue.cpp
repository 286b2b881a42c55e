// The send queue beside a busy event loop.
//   zv_bench_queue ADDRESS FILE...
// Opens two orders of the same files. The first is sent on this thread, as
// the sending window's thread did before the queue (the reference); the
// second through the send queue while this thread runs a 10 ms timer whose
// tick gaps are recorded. Then a queue of 5 orders of 500 files each is
// loaded (paused, nothing sent) and the growth of the resident memory taken.
// Prints one line per figure.

#include "net/server_address.h"
#include "net/server_connector.h"
#include "order/order_file.h"
#include "order/send_queue.h"
#include "records/order_info.h"
#include "records/price_list.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zv;

namespace {

int OpenOrder(const QStringList& names)
{
    TPriceList prices;
    _format format;
    format.name = QStringLiteral("10x15");
    format.width = 102;
    format.height = 152;
    format.minPrices = {{1, 0, 0.69f}};
    prices.Add(format);
    QList<TPrintLine> lines;
    for (const QString& name : names)
        lines.append({name, 0, 1, _FormatInfo{}});
    _OrderInfo order;
    order.login = order.password = QStringLiteral("demo");
    TServerConnector connector;
    return connector.BeginNewOrder(order, lines, QString(), prices) ? order.order_id : 0;
}

long ResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zv_bench_queue ADDRESS FILE...\n");
        return 2;
    }
    SetServerBaseAddressForTesting(args[0]);
    const QStringList files = args.mid(1);
    QStringList names;
    qint64 bytes = 0;
    for (const QString& f : files) {
        names << QFileInfo(f).fileName();
        bytes += QFileInfo(f).size();
    }

    // The reference: the files one after another on this thread.
    const int direct = OpenOrder(names);
    QElapsedTimer timer;
    timer.start();
    {
        TServerConnector connector;
        for (const QString& f : files)
            if (!connector.SendOrderFile(QStringLiteral("demo"), QStringLiteral("demo"), direct,
                                         QFileInfo(f).fileName(), f, nullptr))
                return 1;
    }
    const double directSeconds = timer.nsecsElapsed() / 1e9;

    // The queue, beside a 10 ms timer on this thread.
    QTemporaryDir work;
    TSendQueue queue(work.path());
    const int queued = OpenOrder(names);
    QList<TQueuedFile> list;
    for (const QString& f : files)
        list << TQueuedFile{QFileInfo(f).fileName(), f, false};
    std::vector<qint64> gaps;
    QElapsedTimer ticks;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        gaps.push_back(ticks.restart());
        const auto order = queue.Order(queued);
        if (order && order->state != QueueState::Waiting && order->state != QueueState::Sending)
            app.quit();
    });
    timer.restart();
    ticks.start();
    tick.start();
    if (!queue.Add(queued, QStringLiteral("demo"), QStringLiteral("demo"), list))
        return 1;
    app.exec();
    const double queueSeconds = timer.nsecsElapsed() / 1e9;
    if (queue.Order(queued)->state != QueueState::Sent)
        return 1;
    std::sort(gaps.begin(), gaps.end());
    const double mb = bytes / 1048576.0;
    std::printf("direct  %6.2f s %7.2f MB/s (reference)\n", directSeconds, mb / directSeconds);
    std::printf("queue   %6.2f s %7.2f MB/s  rate ratio queue/reference %.3f\n", queueSeconds, mb / queueSeconds,
                directSeconds / queueSeconds);
    std::printf("ticks   %zu, longest gap %lld ms, median %lld ms (timer 10 ms)\n", gaps.size(),
                static_cast<long long>(gaps.back()), static_cast<long long>(gaps[gaps.size() / 2]));

    // Memory of 5 queued orders of 500 files, loaded as a restart finds them.
    QTemporaryDir big;
    QByteArray listText;
    for (int o = 1; o <= 5; ++o) {
        const QString folder = big.filePath(QStringLiteral("Queue/%1").arg(2000 + o));
        QDir().mkpath(folder);
        QByteArray manifest = "demo\ndemo\n";
        for (int i = 0; i < 500; ++i)
            manifest += QStringLiteral("IMG_%1_%2.jpg\t%3/IMG_%1_%2.jpg\t5242880\n").arg(o).arg(i, 4, 10, QLatin1Char('0')).arg(folder).toUtf8();
        order_file::WriteAtomically(folder + QStringLiteral("/files.txt"), manifest);
        listText += QByteArray::number(2000 + o) + '\t' + QByteArray::number(2000 + o) + '\n';
    }
    order_file::WriteAtomically(big.filePath(QStringLiteral("Queue.txt")), listText);
    const long before = ResidentKb();
    TSendQueue large(big.path());
    const int loaded = large.Load();
    const auto views = large.Orders();
    const long after = ResidentKb();
    std::printf("memory  %d orders, %d files: resident +%.2f MB (%ld kB before)\n", loaded,
                int(views.size()) * views.value(0).files, (after - before) / 1024.0, before);
    return 0;
}
