// The client side of the upload benchmark.
//   zv_bench_upload make DIR COUNT MEGABYTES   incompressible photo-sized files
//   zv_bench_upload open ADDRESS NAME...       opens an order, prints its number
//   zv_bench_upload send ADDRESS ORDER FILE... sends the files as the dispatch
//                                              does (each with the next one named);
//                                              prints seconds, bytes, peak RSS

#include "net/server_address.h"
#include "net/server_connector.h"
#include "records/order_info.h"
#include "records/price_list.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <random>
#include <sys/resource.h>

using namespace zv;

namespace {

// Writes COUNT files named photo_NNN.jpg into DIR, each MEGABYTES MiB of output from a generator
// with a fixed seed, so every run makes the same bytes. It returns 1 at the first file that cannot
// be opened, and files already written stay.
int Make(const QString& dir, int count, int megabytes)
{
    std::mt19937_64 random(42);
    // One 1 MiB buffer is reused and refilled before each megabyte is written, so no two megabytes
    // of a file repeat.
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 1; i <= count; ++i) {
        // The index is padded to three digits: i = 7 gives photo_007.jpg, and i = 1000 gives
        // photo_1000.jpg.
        QFile file(QStringLiteral("%1/photo_%2.jpg").arg(dir).arg(i, 3, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (int m = 0; m < megabytes; ++m) {
            // 1 << 20 is a multiple of 8, so each 8-byte copy stays inside the buffer.
            for (qsizetype k = 0; k < block.size(); k += 8) {
                const quint64 v = random();
                memcpy(block.data() + k, &v, 8);
            }
            file.write(block);
        }
    }
    return 0;
}

// Prints the new order's number on stdout, for a script to pass to send. It returns 1 and prints
// nothing if BeginNewOrder fails.
int Open(const QStringList& names)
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
    if (!connector.BeginNewOrder(order, lines, QString(), prices))
        return 1;
    std::printf("%d\n", order.order_id);
    return 0;
}

// One connector sends every file. Each file is named the way the dispatch names it, and a failure
// is counted rather than ending the run.
int Send(int order, const QStringList& files)
{
    TServerConnector connector;
    QElapsedTimer timer;
    timer.start();
    qint64 bytes = 0;
    int failed = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        const QString name = QFileInfo(path).fileName();
        // With three files, i = 0 names files[1] as next, and i = 2 names nothing, because the
        // last file has no successor.
        const QString next = i + 1 < files.size() ? files[i + 1] : QString();
        connector.SetNextFile(next.isEmpty() ? QString() : QFileInfo(next).fileName(), next);
        if (!connector.SendOrderFile(QStringLiteral("demo"), QStringLiteral("demo"), order, name, path, nullptr))
            ++failed;
        // The size comes from disk, so a file that failed to send still counts in the bytes.
        bytes += QFileInfo(path).size();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The output is seconds, bytes, peak resident size (ru_maxrss, in kilobytes on Linux) and the
    // number of failed sends.
    std::printf("%.3f %lld %ld %d\n", seconds, static_cast<long long>(bytes), usage.ru_maxrss, failed);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // A mode with too few arguments falls through to the usage line and exit code 2. Non-numeric
    // counts become 0 through toInt.
    if (args.size() >= 4 && args[0] == u"make")
        return Make(args[1], args[2].toInt(), args[3].toInt());
    if (args.size() >= 3 && args[0] == u"open") {
        SetServerBaseAddressForTesting(args[1]);
        return Open(args.mid(2));
    }
    if (args.size() >= 4 && args[0] == u"send") {
        SetServerBaseAddressForTesting(args[1]);
        return Send(args[2].toInt(), args.mid(3));
    }
    std::fprintf(stderr, "usage: zv_bench_upload make DIR COUNT MB | open ADDRESS NAME... | send ADDRESS ORDER FILE...\n");
    return 2;
}
