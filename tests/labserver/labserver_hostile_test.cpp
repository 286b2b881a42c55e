// The reference server facing clients that do not play by the rules: paths
// out of the FTP root, names the store cannot hold or its tables misread,
// huge and stalled requests, a second server on the same port, and parts
// nobody finishes.

#include "tests/labserver/labserver_fixture.h"
#include "tests/support/file_edit.h"

#include <QDateTime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace zv {
namespace {

using test::kVersion;
using test::LabServerOrders;
using test::LabServerProcess;

// A plain TCP connection to the server, for requests no client would send.
class RawClient {
public:
    // Connects to the loopback address on port. On failure m_fd is -1 and connected() is false. A
    // 15 s receive timeout keeps reads from waiting forever when the server never answers or
    // closes.
    explicit RawClient(int port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(quint16(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(m_fd);
            m_fd = -1;
        }
        timeval tv{15, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // MSG_NOSIGNAL makes a send to a closed connection return an error instead of raising SIGPIPE,
    // which would end the test run. A partial send counts as failure.
    bool Write(const std::string& bytes) { return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    // The reply up to the server's closing, or whatever came within 15 s.
    std::string ReadAll()
    {
        std::string out;
        char buffer[4096];
        ssize_t n = 0;
        // recv returns 0 when the server closes and -1 when the timeout runs out, and either ends
        // the loop.
        while ((n = recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            out.append(buffer, size_t(n));
        return out;
    }

private:
    int m_fd = -1;
};

// The status code of a raw reply ("413"), empty when there was none.
std::string StatusCode(const std::string& reply)
{
    const size_t space = reply.find(' ');
    // Only a reply that starts with "HTTP/" counts; the three characters after the first space are
    // taken, e.g. "HTTP/1.0 413 ..." gives "413".
    return reply.rfind("HTTP/", 0) == 0 && space != std::string::npos ? reply.substr(space + 1, 3) : std::string();
}

// Peak resident memory of a process, in kB.
long PeakKb(pid_t pid)
{
    // VmHWM in /proc/<pid>/status is the peak resident set size in kB. atol skips the spaces after
    // the colon, and -1 means the process or the line was not found.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

TEST_F(LabServerOrders, FtpHandOverStaysInsideTheFtpRoot)
{
    const int order = BeginOrder({"f.jpg"});
    // What a hostile build identifier would reach: store/../<order>/f.jpg
    // relative to the FTP root, planted outside it.
    const QString outside = m_dir.filePath(QStringLiteral("secret/%1").arg(order));
    QDir().mkpath(outside);
    QFile secret(outside + "/f.jpg");
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not for the laboratory");
    secret.close();

    // Each build identifier tries another way to name a folder outside the FTP root, through ..
    // steps or a leading dash; every one must be refused with return code 1.
    for (const QString& zvver : {QStringLiteral("../secret-47"), QStringLiteral("../../secret-47"),
                                 QStringLiteral("a/../../secret-47"), QStringLiteral("-47")}) {
        const QByteArray reply = SendFile(order, "f.jpg", QString(), 0, 0, zvver);
        EXPECT_TRUE(reply.contains("<ReturnValue code=\"1\"")) << zvver.toStdString() << ": " << reply.constData();
    }
    // Nothing was taken over: the file is still waiting and the order's store holds no copy of it.
    EXPECT_EQ(Status(order, "f.jpg"), "toupload");
    EXPECT_EQ(Stored(order, "f.jpg"), "<missing>");
}

TEST_F(LabServerOrders, NamesStartingWithHashKeepTheirRecordOverARestart)
{
    const int order = BeginOrder({"#1.jpg", "#", "a.jpg"});
    ASSERT_GT(order, 0);
    ASSERT_TRUE(Ok(SendFile(order, "#1.jpg", WriteFile("h", "hash"))));
    // The server is stopped before its table is edited and started again afterwards, so it reads
    // the edited table.
    ASSERT_EQ(m_server.Stop(), 0);
    // The name "#" as an older server wrote it, unescaped.
    ASSERT_TRUE(test::ReplaceInFile(m_dir.filePath(QStringLiteral("store/orders/%1/files.tsv").arg(order)),
                                    "\n\\#\ttoupload", "\n#\ttoupload"));
    ASSERT_TRUE(m_server.Start(m_dir.filePath("data"), m_dir.filePath("store")));
    EXPECT_EQ(Status(order, "#1.jpg"), "uploaded");
    EXPECT_EQ(Status(order, "#"), "toupload");
    EXPECT_EQ(Stored(order, "#1.jpg"), "hash");
    // The order still waits for its other files, and "#" is one of them.
    const QByteArray history = Post({{"command", "GetOrderHist"}, {"zvver", kVersion}, {"partner_id", "0"}, {"user_id", "1"}});
    EXPECT_TRUE(history.contains(QStringLiteral("<object id=\"%1\" status=\"toupload\"").arg(order).toLatin1()));
    // filescount 3 shows that none of the three names was lost or merged with another.
    EXPECT_TRUE(history.contains("filescount=\"3\"")) << history.constData();
}

TEST_F(LabServerOrders, NamesTheStoreCannotHoldAreRefusedWhenTheOrderOpens)
{
    const QString longest = QString(251, u'n') + ".jpg";    // 255 bytes
    const QString tooLong = QString(252, u'n') + ".jpg";    // 256 bytes
    const QString wideLetters = QString(125, u'ł') + ".jpg"; // 254 bytes as the store writes it
    const QString tooWide = QString(126, u'ł') + ".jpg";     // 256 bytes
    // The longest names that fit open and upload. One byte more, by plain letters or by two-byte
    // letters, makes BeginOrder return 0 for the whole order, even beside a valid name.
    const int order = BeginOrder({longest, wideLetters});
    ASSERT_GT(order, 0);
    ASSERT_TRUE(Ok(SendFile(order, longest, WriteFile("l", "long"))));
    EXPECT_EQ(Status(order, longest), "uploaded");
    EXPECT_EQ(BeginOrder({"a.jpg", tooLong}), 0);
    EXPECT_EQ(BeginOrder({tooWide}), 0);
}

TEST_F(LabServerOrders, LargeOrderOpensWithEveryEntryOnce)
{
    QStringList names;
    for (int i = 0; i < 32000; ++i)
        names << QStringLiteral("photo_%1.jpg").arg(i);
    names << "photo_7.jpg"; // one photo in a second format
    // The repeated photo_7.jpg must not add a second row: 32000 distinct names plus the header
    // make the 32001 lines counted below.
    const int order = BeginOrder(names);
    ASSERT_GT(order, 0);
    EXPECT_EQ(Status(order, "photo_31999.jpg"), "toupload");
    QFile table(m_dir.filePath(QStringLiteral("store/orders/%1/files.tsv").arg(order)));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EXPECT_EQ(table.readAll().count('\n'), 32001); // header and one line per file
}

TEST_F(LabServerOrders, StalledClientsDoNotKeepOthersWaiting)
{
    std::vector<std::unique_ptr<RawClient>> stalled;
    // Twelve connections each promise a 100000000-byte body, send only a few bytes of it and stay
    // open while the ordinary request is made.
    for (int i = 0; i < 12; ++i) {
        stalled.push_back(std::make_unique<RawClient>(m_server.Port()));
        ASSERT_TRUE(stalled.back()->Write("POST /zv.php HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                          "Content-Length: 100000000\r\n\r\ncommand=GetFileSt"));
    }
    // A client that gives up after 5 s without progress must still be served.
    SetTransferTimeoutsForTesting({5, 1, 5});
    const int order = BeginOrder({"a.jpg"});
    // The default timeouts are restored right after the one request, so later tests run with them.
    SetTransferTimeoutsForTesting({});
    EXPECT_GT(order, 0);
}

TEST_F(LabServerOrders, OversizedRequestsAreRefusedBeforeTheirBody)
{
    RawClient huge(m_server.Port());
    // The headers alone must draw the answer. A 4000000000-byte form body and a 50000000-byte body
    // to a page both get 413 with no body sent, and 500 header lines of about 75 bytes each, some
    // 37 kB, get 431.
    ASSERT_TRUE(huge.Write("POST /zv.php HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: 4000000000\r\n\r\n"));
    EXPECT_EQ(StatusCode(huge.ReadAll()), "413");

    RawClient page(m_server.Port());
    ASSERT_TRUE(page.Write("POST /index.php HTTP/1.0\r\nContent-Length: 50000000\r\n\r\n"));
    EXPECT_EQ(StatusCode(page.ReadAll()), "413");

    RawClient headers(m_server.Port());
    std::string request = "GET /pages/banner.html HTTP/1.0\r\n";
    for (int i = 0; i < 500; ++i)
        request += "X-Filler-" + std::to_string(i) + ": " + std::string(60, 'x') + "\r\n";
    ASSERT_TRUE(headers.Write(request + "\r\n"));
    EXPECT_EQ(StatusCode(headers.ReadAll()), "431");
}

TEST_F(LabServerOrders, LargeUploadGoesToDiskNotToMemory)
{
    const int order = BeginOrder({"big.jpg"});
    // VmHWM is a peak, so the difference measures how far the upload raised it; a rise under 32 MB
    // for a 96 MB body shows the body went to disk.
    const long before = PeakKb(m_server.Pid());
    ASSERT_GT(before, 0);
    const QByteArray content = Pattern(96 * 1024 * 1024);
    const QString path = WriteFile("big.jpg", content);
    ASSERT_TRUE(Ok(SendFile(order, "big.jpg", path)));
    const long after = PeakKb(m_server.Pid());
    std::printf("  server peak memory: %ld kB before, %ld kB after a 96 MB upload\n", before, after);
    EXPECT_LT(after - before, 32 * 1024) << "the upload was held in memory";
    EXPECT_EQ(Status(order, "big.jpg"), "uploaded");
    QFile list(m_dir.filePath(QStringLiteral("store/orders/%1/files.tsv").arg(order)));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // 100663296 is 96*1024*1024, the stored size, and it is followed by the content's SHA-256 in
    // hex. The empty incoming folder shows that nothing was left behind.
    EXPECT_TRUE(list.readAll().contains("big.jpg\tuploaded\t100663296\t" +
                                        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    EXPECT_TRUE(QDir(m_dir.filePath("store/incoming")).isEmpty());
}

class LabServerSlowSenders : public LabServerOrders {
protected:
    // These arguments replace the defaults entirely, so this server runs without --ftp-root.
    QStringList ServerArgs() override { return {"--min-rate", "1000", "--rate-grace", "1"}; }
};

TEST_F(LabServerSlowSenders, TrickledBodyIsDropped)
{
    RawClient slow(m_server.Port());
    ASSERT_TRUE(slow.Write("POST /zv.php HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                           "Content-Length: 1000\r\n\r\n"));
    std::string reply;
    // Ten bytes every 100 ms for at most 40 rounds, about 4 s, sends no more than 400 of the 1000
    // promised bytes. A non-blocking recv after each round catches the server's reply, which must
    // be 408.
    for (int i = 0; i < 40 && reply.empty(); ++i) {
        slow.Write("command=x&");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char buffer[256];
        const ssize_t n = recv(slow.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            reply.assign(buffer, size_t(n));
    }
    EXPECT_EQ(StatusCode(reply), "408");
}

TEST_F(LabServerOrders, PartsNobodyFinishesAreRemoved)
{
    // Three files of one order and one file of another each get part 1 of 2. Then whole.jpg
    // arrives whole, stale.jpg's part folder is dated back, and the other order is cancelled.
    // After the restart only fresh.jpg's part may remain.
    const int open = BeginOrder({"stale.jpg", "fresh.jpg", "whole.jpg"});
    const int cancelled = BeginOrder({"c.jpg"});
    const QString part = WriteFile("1.2", "half");
    for (const char* name : {"stale.jpg", "fresh.jpg", "whole.jpg"})
        ASSERT_TRUE(Ok(SendFile(open, name, part, 1, 2)));
    ASSERT_TRUE(Ok(SendFile(cancelled, "c.jpg", part, 1, 2)));
    // The whole file arrives after all, and a part folder goes stale.
    ASSERT_TRUE(Ok(SendFile(open, "whole.jpg", WriteFile("w", "whole"))));
    const QString parts = m_dir.filePath(QStringLiteral("store/orders/%1/parts/").arg(open));
    const QByteArray stale = QFile::encodeName(parts + "stale.jpg");
    // Three days back is 3*24*3600 = 259200 seconds, set on the part folder itself.
    const utimbuf longAgo{std::time(nullptr) - 3 * 24 * 3600, std::time(nullptr) - 3 * 24 * 3600};
    ASSERT_EQ(utime(stale.constData(), &longAgo), 0);
    EXPECT_TRUE(Ok(Post({{"command", "CancelNewOrder"}, {"zvver", kVersion}, {"login", "demo"}, {"password", "demo"},
                         {"order_id", QString::number(cancelled)}, {"partner_id", "0"}})));

    ASSERT_EQ(m_server.Stop(), 0);
    ASSERT_TRUE(m_server.Start(m_dir.filePath("data"), m_dir.filePath("store")));
    EXPECT_FALSE(QFileInfo::exists(parts + "stale.jpg"));
    EXPECT_FALSE(QFileInfo::exists(parts + "whole.jpg"));
    EXPECT_TRUE(QFileInfo::exists(parts + "fresh.jpg/1.2"));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("store/orders/%1/parts").arg(cancelled))));
    // The fresh one can still be finished.
    ASSERT_TRUE(Ok(SendFile(open, "fresh.jpg", WriteFile("2.2", "-rest"), 2, 2)));
    // Part 1 "half" and part 2 "-rest" are joined in order.
    EXPECT_EQ(Stored(open, "fresh.jpg"), "half-rest");
}

TEST(LabServer, SecondServerOnATakenPortFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(test::CopySampleData(dir.filePath("data")));
    LabServerProcess first;
    ASSERT_TRUE(first.Start(dir.filePath("data"), dir.filePath("store")));
    LabServerProcess second;
    // A second process given the running server's port must not start. Its Stop returns 1 where
    // the first returns 0, so the failed start left the running server undisturbed.
    EXPECT_FALSE(second.Start(dir.filePath("data"), dir.filePath("store2"), {"--port", QString::number(first.Port())}));
    EXPECT_EQ(second.Stop(), 1);
    EXPECT_EQ(first.Stop(), 0);
}

} // namespace
} // namespace zv
