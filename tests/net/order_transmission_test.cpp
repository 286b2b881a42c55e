// Opening, sending and withdrawing orders against the reference server:
// packed entries, whole files, parts, FTP with its HTTP fallback, statuses.

#include "base/build_info.h"
#include "net/error_log.h"
#include "net/internet_handle.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "records/order_info.h"
#include "records/price_list.h"
#include "tests/net/labserver_process.h"
#include "tests/net/order_servers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zv {
namespace {

using test::FtpServerProcess;
using test::LabServerProcess;

// One recorded call to SendPartOrderFile: part index and part count (both 0 for a whole file), the
// bytes it carried, the name it was sent under, and whether the base class reported success.
struct PartCall {
    int part;
    int parts;
    qint64 size;
    QString name;
    // Set only after the base call returns, so a call still in progress reads as refused.
    bool accepted = false;
};

// Records every request the file upload makes.
class RecordingConnector final : public TServerConnector {
public:
    // Kept in call order; tests compare the (part, parts) pairs and sizes against expected lists
    // and count the refusals in it.
    std::vector<PartCall> calls;

protected:
    // Records the request first and then forwards it to the base class, so the real request still
    // reaches the server and its reply decides the result.
    bool SendPartOrderFile(const QString& login, const QString& password, int order, const QString& name,
                           const QString& path, IUploadProgress* dialog, int part, int parts,
                           const QByteArray& bytes) override
    {
        // A part's size is the byte array handed in, while a whole file (parts 0) is measured on
        // disk; for example, a 250 KB whole file records 256000 bytes.
        calls.push_back({part, parts, parts ? bytes.size() : QFileInfo(path).size(), name});
        calls.back().accepted = TServerConnector::SendPartOrderFile(login, password, order, name, path, dialog, part,
                                                                    parts, bytes);
        return calls.back().accepted;
    }
};

// Deterministic pseudo-random bytes, so stored files can be compared byte for byte and different
// seeds give contents that cannot be mistaken for one another.
QByteArray Pattern(qint64 size, int seed = 7)
{
    QByteArray data(size, Qt::Uninitialized);
    // The quint32 arithmetic wraps modulo 2^32, so the same seed always yields the same sequence;
    // seed 7 starts the state at 1401181144.
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Only the top byte of each state is kept, since the low bits of this kind of generator
        // repeat with short periods.
        data[i] = char(x >> 24);
    }
    return data;
}

// Owns a temporary folder with data, store, ftp and program subfolders and one reference server
// process; the helpers start the server, write local files, open orders and read back what the
// server stored.
class OrderTransmission : public testing::Test {
protected:
    // Starts the server with extra configuration values (null: removed).
    void StartServer(const QList<std::pair<QString, QString>>& config, const QStringList& faults = {},
                     const QStringList& link = {})
    {
        ASSERT_TRUE(test::CopySampleData(m_dir.filePath("data")));
        ASSERT_TRUE(test::SetConfigValues(m_dir.filePath("data"), config));
        // The server's FTP root is always ftp/ under the temporary folder; link options such as
        // latency and read rate follow it.
        QStringList extra = QStringList{"--ftp-root", m_dir.filePath("ftp")} + link;
        // Each fault becomes its own "--fault" argument pair.
        for (const QString& f : faults)
            extra << "--fault" << f;
        // Both folders must exist before the server and the connector code use them.
        QDir().mkpath(m_dir.filePath("ftp"));
        QDir().mkpath(m_dir.filePath("program"));
        ASSERT_TRUE(m_server.Start(m_dir.filePath("data"), m_dir.filePath("store"), extra));
        // Taken after Start, so the connector code in the test is aimed at the running server and
        // at program/ for its own files.
        SetServerBaseAddressForTesting(m_server.BaseAddress());
        SetNetProgramFolderForTesting(m_dir.filePath("program"));
    }

    // Writes into the root of the temporary folder and returns the full path for SendOrderFile.
    QString WriteFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return path;
    }

    // Opens an order with one entry per name.
    int Open(TServerConnector& connector, const QStringList& names)
    {
        TPriceList prices;
        _format format;
        format.name = "10x15";
        format.width = 100;
        format.height = 150;
        format.minPrices = {{1, 0, 0.5f}};
        prices.Add(format);
        QList<TPrintLine> lines;
        for (const QString& name : names)
            lines.append({name, 0, 1, _FormatInfo{}});
        _OrderInfo order;
        order.login = order.password = "demo";
        EXPECT_TRUE(connector.BeginNewOrder(order, lines, QString(), prices));
        return order.order_id;
    }

    // Reads the server's own store, orders/<id>/files/<name>; the "<missing>" text keeps an absent
    // file from matching any expected content, even an empty one.
    QByteArray Stored(int order, const QString& name)
    {
        QFile file(m_dir.filePath(QStringLiteral("store/orders/%1/files/%2").arg(order).arg(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Members are destroyed in reverse order, so the server process stops before its folder is
    // removed.
    QTemporaryDir m_dir;
    LabServerProcess m_server;
};

// Checks the params.xml the server keeps for the order against what BeginNewOrder packed, then
// checks that an unknown format stops a second order.
TEST_F(OrderTransmission, BeginNewOrderPacksHeaderAndOnlyEntriesWithQuantities)
{
    StartServer({});
    TPriceList prices;
    // Three formats at positions 0, 1 and 2; each costs 0.60 from one print and 0.45 from five
    // prints on.
    for (const auto& [name, w, h] : {std::tuple{"9x13", 90, 130}, {"10x15", 100, 150}, {"13x18", 130, 180}}) {
        _format format;
        format.name = name;
        format.width = w;
        format.height = h;
        format.minPrices = {{1, 0, 0.60f}, {5, 0, 0.45f}};
        prices.Add(format);
    }
    // Only this entry carries a crop rectangle and paper, colour and cropping values; the others
    // are plain quantities.
    _FormatInfo entry;
    entry.Quantity = 6;
    entry.Gradation = "Matowy";
    entry.ColorMode = "kolor";
    entry.Cropping = "2";
    entry.CropRect = {10, 20, 110, 220};
    entry.HasCropRect = true;
    auto plain = [](int quantity) {
        _FormatInfo info;
        info.Quantity = quantity;
        return info;
    };
    // Four lines become entries print_name1 to print_name4, numbered from 1 in list order.
    QList<TPrintLine> lines = {{"a.jpg", 0, 6, entry},
                               {"a.jpg", 1, 1, plain(1)},
                               {"b.jpg", 0, 2, plain(2)},
                               {"b.jpg", 1, 3, plain(3)}};

    _OrderInfo order;
    order.login = order.password = "demo";
    // The test expects price plus correction in <price>: 12.5 + 5.0 gives 17.50.
    order.price = 12.5f;
    order.correctionPrice = 5.0f;
    order.lab_id = 3;
    order.payment_id = 5;
    order.payment_extengine = "mtransfer";
    order.remarks = "Proszę o staranne wywołanie";
    order.sendfacture = true;
    order.usepoints = true;
    TServerConnector connector;
    // The promotion code "LATO" is expected in both kodpromocji and singlecode.
    ASSERT_TRUE(connector.BeginNewOrder(order, lines, "LATO", prices));
    ASSERT_GT(order.order_id, 0);
    // The test expects the client to be out of compressed mode once the order is open.
    EXPECT_FALSE(connector.client().Compress());

    QFile params(m_dir.filePath(QStringLiteral("store/orders/%1/params.xml").arg(order.order_id)));
    ASSERT_TRUE(params.open(QIODevice::ReadOnly));
    const QByteArray text = params.readAll();
    // Each tag is checked on its own; a failure prints the missing tag and the whole stored text.
    for (const char* expected :
         {"<command>BeginNewOrder</command>", "<price>17.50</price>", "<lab_id>3</lab_id>", "<payment_id>5</payment_id>",
          "<payment_extengine>mtransfer</payment_extengine>", "<kodpromocji>LATO</kodpromocji>",
          "<singlecode>LATO</singlecode>", "<correctcolors>0</correctcolors>", "<sendfacture>1</sendfacture>",
          "<usepoints>1</usepoints>", "<order_id>0</order_id>", "<partner_id>0</partner_id>",
          // Entry 1: the first photo's first format, its crop and its own tier (6 prints).
          "<print_name1>a.jpg</print_name1>", "<print_format1>9x13</print_format1>",
          "<print_price1>0.45</print_price1>", "<print_quantity1>6</print_quantity1>",
          "<print_paper1>Matowy</print_paper1>", "<print_efect1>kolor</print_efect1>", "<print_kadr1>2</print_kadr1>",
          "<print_x11>10</print_x11>", "<print_y11>20</print_y11>", "<print_x21>110</print_x21>",
          "<print_y21>220</print_y21>",
          // Entry 2: no crop rectangle sends zeros; one print is the first tier.
          "<print_format2>10x15</print_format2>", "<print_price2>0.60</print_price2>", "<print_x12>0</print_x12>",
          "<print_y22>0</print_y22>", "<print_name3>b.jpg</print_name3>", "<print_name4>b.jpg</print_name4>",
          "<print_format4>10x15</print_format4>", "<print_quantity4>3</print_quantity4>"})
        EXPECT_TRUE(text.contains(expected)) << expected << "\n" << text.constData();
    // Four lines give exactly four entries, so no fifth may appear.
    EXPECT_FALSE(text.contains("print_name5"));
    // The remarks are accepted either as UTF-8 or as the single-byte text of the second literal.
    EXPECT_TRUE(text.contains(QStringLiteral("<remarks>Proszę o staranne wywołanie</remarks>").toUtf8()) ||
                text.contains("<remarks>Prosz\xea o staranne wywo\xb3" "anie</remarks>"));

    // An entry outside the price list is refused before anything is sent.
    lines.append({"b.jpg", 7, 1, plain(1)});
    // Reuses the same connector; format position 7 lies beyond the three formats, and the test
    // expects order_id to stay 0.
    _OrderInfo again;
    again.login = again.password = "demo";
    EXPECT_FALSE(connector.BeginNewOrder(again, lines, QString(), prices));
    EXPECT_EQ(again.order_id, 0);
}

// One splitting scenario: the server's part size setting, the file size, whether whole files are
// refused, and the calls and sizes expected in order.
struct PartsCase {
    const char* name;
    const char* partSize;  // POST_PART_SIZE; null: not configured
    qint64 fileSize;
    bool refuseWhole;      // the server refuses whole files
    bool expectSent;
    std::vector<std::pair<int, int>> expectCalls; // (part_index, nb_parts), 0/0 whole
    // Byte counts, one per expected call and in the same order.
    std::vector<qint64> expectSizes;
};

class OrderFileParts : public OrderTransmission, public testing::WithParamInterface<PartsCase> {};

TEST_P(OrderFileParts, SplitsAsConfigured)
{
    const PartsCase& c = GetParam();
    // A null partSize becomes a null QString, which removes the setting; refuseWhole adds the
    // fault that makes the server turn down whole files.
    StartServer({{"POST_PART_SIZE", c.partSize ? QString::fromLatin1(c.partSize) : QString()}},
                c.refuseWhole ? QStringList{"refuse_files:0:0"} : QStringList{});
    RecordingConnector connector;
    const int order = Open(connector, {"p.jpg"});
    const QByteArray content = Pattern(c.fileSize);
    const QString path = WriteFile("local.jpg", content);

    // No progress dialog is given.
    EXPECT_EQ(connector.SendOrderFile("demo", "demo", order, "p.jpg", path, nullptr), c.expectSent);
    std::vector<std::pair<int, int>> calls;
    std::vector<qint64> sizes;
    for (const auto& call : connector.calls) {
        calls.emplace_back(call.part, call.parts);
        sizes.push_back(call.size);
    }
    EXPECT_EQ(calls, c.expectCalls);
    EXPECT_EQ(sizes, c.expectSizes);
    if (c.expectSent) {
        // Content is compared only when the upload is expected to succeed.
        EXPECT_EQ(Stored(order, "p.jpg"), content);
    }
    // Parts are sent from the file itself, never through copies on disk.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("program/__temp__")));
}

// Sizes in the table are in bytes, so 250 * KB is 256000.
constexpr qint64 KB = 1024;
// With part size 100, a refused 256000-byte file goes as 102400, 102400 and 51200; a negative size
// skips the whole-file attempt; 204800 bytes gives 204800 / 102400 + 1 = 3 parts, the last one
// empty; with no part size the refused whole file is the only call.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderFileParts,
    testing::Values(
        PartsCase{"WholeWhenAccepted", "100", 250 * KB, false, true, {{0, 0}}, {250 * KB}},
        PartsCase{"RefusedWholeGoesInThreeParts", "100", 250 * KB, true, true,
                  {{0, 0}, {1, 3}, {2, 3}, {3, 3}}, {250 * KB, 100 * KB, 100 * KB, 50 * KB}},
        PartsCase{"NegativeSizeSkipsTheWholeFile", "-100", 250 * KB, false, true, {{1, 3}, {2, 3}, {3, 3}},
                  {100 * KB, 100 * KB, 50 * KB}},
        PartsCase{"ExactMultipleEndsWithEmptyPart", "-100", 200 * KB, false, true, {{1, 3}, {2, 3}, {3, 3}},
                  {100 * KB, 100 * KB, 0}},
        PartsCase{"NoPartSizeNoSplitting", nullptr, 250 * KB, true, false, {{0, 0}}, {250 * KB}}),
    [](const auto& info) { return std::string(info.param.name); });

// Part size -64 sends 153600 bytes straight in parts: 153600 / 65536 + 1 = 3, sized 65536, 65536
// and 22528.
TEST_F(OrderTransmission, RefusedPartIsSentAgainAndFileSkippedOnceOnServer)
{
    StartServer({{"POST_PART_SIZE", "-64"}}, {"refuse_parts:2"});
    RecordingConnector connector;
    const int order = Open(connector, {"r.jpg"});
    const QByteArray content = Pattern(150 * KB, 3);
    const QString path = WriteFile("r-local.jpg", content);

    ASSERT_TRUE(connector.SendOrderFile("demo", "demo", order, "r.jpg", path, nullptr));
    ASSERT_EQ(connector.calls.size(), 5u); // part 1 refused twice, then 1, 2, 3
    // Calls 0 and 1 are both part 1 refused, and call 2 is part 1 accepted.
    EXPECT_EQ(connector.calls[0].part, 1);
    EXPECT_EQ(connector.calls[2].part, 1);
    EXPECT_EQ(connector.calls[4].part, 3);
    EXPECT_EQ(Stored(order, "r.jpg"), content);

    QString status;
    // Once every part is in, the server reports the file as uploaded.
    ASSERT_TRUE(connector.GetFileStatus(order, "r.jpg", status));
    EXPECT_EQ(status, "uploaded");
    connector.calls.clear();
    // A second send of the same file makes no upload call, because the status is checked first.
    EXPECT_TRUE(connector.SendOrderFile("demo", "demo", order, "r.jpg", path, nullptr));
    EXPECT_TRUE(connector.calls.empty()) << "the server had the file already";
}

// A slow link far away (500 kB/s, 20 ms each way): while an upload's reply
// is awaited, the next file's status and the file itself go ahead on a
// second connection; each request is still made once, in the protocol's
// order for its file, and the part size is asked once.
TEST_F(OrderTransmission, NextFileGoesAheadWhileTheReplyIsAwaited)
{
    // Removing the part size makes every file go whole; at 500000 bytes per second the 1 MB file
    // alone takes about 2.1 seconds, long enough for the small file to pass it.
    StartServer({{"POST_PART_SIZE", QString()}}, {}, {"--latency", "20", "--read-rate", "500000"});
    RecordingConnector connector;
    const int order = Open(connector, {"a.jpg", "b.jpg", "c.jpg"});
    const QList<QByteArray> contents = {Pattern(20 * KB, 1), Pattern(1024 * KB, 2), Pattern(4 * KB, 3)};
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths << WriteFile(QStringLiteral("local%1.jpg").arg(i), contents[i]);
    const QStringList names = {"a.jpg", "b.jpg", "c.jpg"};
    // A separate connector, so its status request stays out of the recorded calls; it still counts
    // as one started transfer.
    TServerConnector observer;
    // The transfer counter is global and Open has already used it, so only the difference is
    // checked.
    const quint64 before = TransfersStarted();
    for (int i = 0; i < 3; ++i) {
        // Before each send the connector is told which file comes next; after the last file, empty
        // strings.
        connector.SetNextFile(i < 2 ? names[i + 1] : QString(), i < 2 ? paths[i + 1] : QString());
        ASSERT_TRUE(connector.SendOrderFile("demo", "demo", order, names[i], paths[i], nullptr)) << i;
        // Checked just after the large file's send returns, while the small file's own send has
        // not yet been called.
        if (i == 1) {
            QString status;
            ASSERT_TRUE(observer.GetFileStatus(order, "c.jpg", status));
            EXPECT_EQ(status, "uploaded") << "the small file went while the large one's reply was awaited";
        }
    }
    // Three statuses, the part size and the four FTP settings once, three
    // uploads, and the observer's status.
    EXPECT_EQ(TransfersStarted() - before, 3u + 1u + 4u + 3u + 1u);
    // Each file is uploaded once, whole (parts 0), and in name order.
    ASSERT_EQ(connector.calls.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(connector.calls[size_t(i)].name, names[i]);
        EXPECT_EQ(connector.calls[size_t(i)].parts, 0);
        EXPECT_EQ(Stored(order, names[i]), contents[i]);
    }
}

// Uploads that went ahead are judged on their own replies: when the server
// refuses one while another is under way, the refused one reports failure
// and is sent again, and every file ends exactly as sent.
TEST_F(OrderTransmission, RefusalsAmongUploadsGoneAheadKeepTheFileStatesExact)
{
    // The same run happens twice: with no part size (whole files) and with -64 (parts only).
    for (const char* partSize : {"", "-64"}) {
        SCOPED_TRACE(partSize);
        // Stops the previous round's server before starting a new one on fresh data.
        m_server.Stop();
        StartServer({{"POST_PART_SIZE", *partSize ? QString::fromLatin1(partSize) : QString()}}, {},
                    {"--latency", "10", "--read-rate", "2000000"});
        RecordingConnector connector;
        // The retry wait is replaced by a callback that returns true at once for any argument.
        connector.SetRetryWait([](int) { return true; });
        const QStringList names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
        const int order = Open(connector, names);
        QStringList paths;
        QList<QByteArray> contents;
        for (int i = 0; i < 4; ++i) {
            // Files of 200, 250, 300 and 350 KB, each from its own seed.
            contents << Pattern((200 + 50 * i) * KB, 10 + i);
            paths << WriteFile(QStringLiteral("r%1.jpg").arg(i), contents[i]);
        }
        for (int i = 0; i < 4; ++i) {
            // Once the first file is in, the server refuses the next upload
            // that reaches it, whichever of those under way that is.
            if (i == 1) {
                // The fault is armed once, for parts or for whole files to match how this round
                // sends.
                ASSERT_TRUE(m_server.Control(*partSize ? "fault=refuse_parts&n=1" : "fault=refuse_files&n=1"));
            }
            connector.SetNextFile(i < 3 ? names[i + 1] : QString(), i < 3 ? paths[i + 1] : QString());
            bool sent = connector.SendOrderFile("demo", "demo", order, names[i], paths[i], nullptr);
            QString status;
            ASSERT_TRUE(connector.GetFileStatus(order, names[i], status));
            // The send's result must agree with the server's status for that file.
            EXPECT_EQ(status == "uploaded", sent) << names[i].toStdString() << ": success only when the lab has it";
            if (!sent)
                sent = connector.SendOrderFile("demo", "demo", order, names[i], paths[i], nullptr);
            EXPECT_TRUE(sent) << names[i].toStdString();
        }
        int refused = 0;
        // Counts the recorded calls the base class reported as refused.
        for (const PartCall& call : connector.calls)
            refused += call.accepted ? 0 : 1;
        EXPECT_EQ(refused, 1) << "one refusal, seen once";
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Stored(order, names[i]), contents[i]) << names[i].toStdString();
    }
}

// Covers the guards of GetFileStatus and CancelNewOrder, then a cancel and a send to the cancelled
// order.
TEST_F(OrderTransmission, StatusAndCancelGuardsAndCancel)
{
    StartServer({});
    TServerConnector connector;
    const int order = Open(connector, {"c.jpg"});
    QString status = "stale";
    // Order 0 fails, and the stale text is cleared instead of being left in place.
    EXPECT_FALSE(connector.GetFileStatus(0, "c.jpg", status));
    EXPECT_TRUE(status.isEmpty());
    ASSERT_TRUE(connector.GetFileStatus(order, "c.jpg", status));
    // A file of a freshly opened order waits as "toupload".
    EXPECT_EQ(status, "toupload");

    // An empty login and a wrong password must both fail before the correct cancel.
    EXPECT_FALSE(connector.CancelNewOrder(QString(), "demo", order));
    EXPECT_FALSE(connector.CancelNewOrder("demo", "wrong", order));
    ASSERT_TRUE(connector.CancelNewOrder("demo", "demo", order));
    // Reads the order.ini the server keeps in its store for the order.
    QSettings ini(m_dir.filePath(QStringLiteral("store/orders/%1/order.ini").arg(order)), QSettings::IniFormat);
    EXPECT_EQ(ini.value("order/status").toString(), "cancelled");
    const QString path = WriteFile("c-local.jpg", "data");
    // A cancelled order takes no more files.
    EXPECT_FALSE(connector.SendOrderFile("demo", "demo", order, "c.jpg", path, nullptr));
}

TEST_F(OrderTransmission, WholeFilesGoByFtpAndFallBackToHttpWhenFtpFails)
{
    // The FTP server is started first, since its address goes into the lab server's settings.
    FtpServerProcess ftp;
    QDir().mkpath(m_dir.filePath("ftp"));
    ASSERT_TRUE(ftp.Start(m_dir.filePath("ftp")));
    // Removing the part size leaves whole files only, so every file is a candidate for FTP.
    StartServer({{"FTP_SERVER", ftp.Address()}, {"FTP_USER", "lab"}, {"FTP_PASSWORD", "secret"},
                 {"POST_PART_SIZE", QString()}});
    RecordingConnector connector;
    const int order = Open(connector, {"f1.jpg", "f2.jpg", "f3.jpg"});
    const QByteArray one = Pattern(300 * KB, 1);
    const QByteArray two = Pattern(10 * KB, 2);
    const QByteArray three = Pattern(20 * KB, 3);

    ASSERT_TRUE(connector.SendOrderFile("demo", "demo", order, "f1.jpg", WriteFile("l1.jpg", one), nullptr));
    // The remote path is <ftp root>/<build id>/<order>/<name>; the file must also reach the
    // server's store.
    const QString remote = m_dir.filePath(QStringLiteral("ftp/%1/%2/f1.jpg").arg(QLatin1String(kBuildId)).arg(order));
    EXPECT_TRUE(QFileInfo::exists(remote)) << "sent to build id / order / name";
    EXPECT_EQ(Stored(order, "f1.jpg"), one);

    // The FTP server goes away: the next file falls back to HTTP, and the
    // connection is set up anew for the file after it.
    ftp.Stop();
    ASSERT_TRUE(connector.SendOrderFile("demo", "demo", order, "f2.jpg", WriteFile("l2.jpg", two), nullptr));
    EXPECT_EQ(Stored(order, "f2.jpg"), two);
    // chopped(6) drops "f1.jpg" and leaves the order folder, where f2.jpg must not appear.
    EXPECT_FALSE(QFileInfo::exists(remote.chopped(6) + "f2.jpg"));
    ASSERT_TRUE(connector.SendOrderFile("demo", "demo", order, "f3.jpg", WriteFile("l3.jpg", three), nullptr));
    EXPECT_EQ(Stored(order, "f3.jpg"), three);
}

// Checks that FTP_DIRECTORY becomes the first folder of the remote path.
TEST_F(OrderTransmission, FtpDirectoryPrefixesTheRemotePath)
{
    FtpServerProcess ftp;
    QDir().mkpath(m_dir.filePath("ftp-root"));
    ASSERT_TRUE(ftp.Start(m_dir.filePath("ftp-root")));
    StartServer({{"FTP_SERVER", ftp.Address()}, {"FTP_USER", "lab"}, {"FTP_PASSWORD", "secret"},
                 {"FTP_DIRECTORY", "incoming"}});
    TServerConnector connector;
    const int order = Open(connector, {"d.jpg"});
    // labserver reads FTP files from its own folder, so the upload lands
    // under incoming/ and the request that names it is refused.
    connector.SendOrderFile("demo", "demo", order, "d.jpg", WriteFile("ld.jpg", Pattern(KB)), nullptr);
    // Expected at ftp-root/incoming/<build id>/<order>/d.jpg.
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath(
        QStringLiteral("ftp-root/incoming/%1/%2/d.jpg").arg(QLatin1String(kBuildId)).arg(order))));
}

} // namespace
} // namespace zv
