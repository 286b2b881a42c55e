// The reference server's order side: opening orders from packed fields,
// whole, part and FTP uploads, file status, cancel, history, persistence.

#include "tests/labserver/labserver_fixture.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zv {
namespace {

using test::kVersion;
using test::LabServerOrders;
using test::LabServerProcess;

TEST_F(LabServerOrders, OrderOpensOnlyFromPackedFieldsOfAKnownAccount)
{
    EXPECT_GT(BeginOrder({"a.jpg", "b.jpg"}), 1000);
    EXPECT_EQ(BeginOrder({"a.jpg"}, "wrong"), 0);
    // The same command sent as plain form fields through Post, rather than through BeginOrder's
    // packing, must not get an Ok reply even with a known login and password.
    const QByteArray plain = Post({{"command", "BeginNewOrder"}, {"zvver", kVersion}, {"login", "demo"}, {"password", "demo"}});
    EXPECT_FALSE(Ok(plain));
    // A file name with a folder step in it is enough to refuse the whole order, so no id comes
    // back.
    EXPECT_EQ(BeginOrder({"../a.jpg"}), 0);
}

TEST_F(LabServerOrders, WholeFileArrivesWithItsChecksum)
{
    const int order = BeginOrder({"a.jpg", "b.jpg"});
    // Each file named when the order opens starts as "toupload", and storing one file leaves the
    // others in that state.
    EXPECT_EQ(Status(order, "a.jpg"), "toupload");
    // 300 * 1024 gives 307200 bytes, the size the files.tsv line below must record.
    const QByteArray content = Pattern(300 * 1024);
    ASSERT_TRUE(Ok(SendFile(order, "a.jpg", WriteFile("a.jpg", content))));
    EXPECT_EQ(Status(order, "a.jpg"), "uploaded");
    EXPECT_EQ(Status(order, "b.jpg"), "toupload");
    EXPECT_EQ(Stored(order, "a.jpg"), content);
    // The store keeps one files.tsv per order id, with a tab-separated line per file: its name,
    // its status, its size in bytes and the hex SHA-256 of its bytes.
    QFile list(m_dir.filePath(QStringLiteral("store/orders/%1/files.tsv").arg(order)));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray sha = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    EXPECT_TRUE(list.readAll().contains("a.jpg\tuploaded\t307200\t" + sha));
}

// One way of sending a file in parts: the content size, the size of each part, and the order in
// which the part numbers go out.
struct PartsCase {
    const char* name;
    int size;
    int partSize;
    std::vector<int> sendOrder; // part numbers, 1-based
};

class LabServerParts : public LabServerOrders, public testing::WithParamInterface<PartsCase> {};

TEST_P(LabServerParts, PartsAreJoinedInOrder)
{
    const PartsCase& p = GetParam();
    const int order = BeginOrder({"big.jpg"});
    const QByteArray content = Pattern(p.size);
    // The part count sent with every part is the length of sendOrder, not a count derived from
    // size and partSize.
    const int parts = int(p.sendOrder.size());
    for (size_t i = 0; i < p.sendOrder.size(); ++i) {
        const int j = p.sendOrder[i];
        // The file must stay "toupload" until the last missing part arrives, whichever order the
        // parts come in.
        EXPECT_EQ(Status(order, "big.jpg"), "toupload") << "before part " << j;
        // Part j carries the bytes from offset (j - 1) * partSize, and mid clamps at the end. For
        // 250 KiB in 100 KiB parts, part 3 starts at 204800 and gets the last 51200 bytes. For
        // exactly 200 KiB, part 3 starts at the end and is empty. Naming each file "j.parts" gives
        // every part a file of its own.
        const QString path = WriteFile(QStringLiteral("%1.%2").arg(j).arg(parts), content.mid((j - 1) * p.partSize, p.partSize));
        ASSERT_TRUE(Ok(SendFile(order, "big.jpg", path, j, parts)));
    }
    EXPECT_EQ(Status(order, "big.jpg"), "uploaded");
    EXPECT_EQ(Stored(order, "big.jpg"), content);
}

// The name field of each case becomes the test's suffix through the lambda. This is why names must
// be valid identifiers without spaces.
INSTANTIATE_TEST_SUITE_P(Uploads, LabServerParts,
                         testing::Values(PartsCase{"ThreeInOrder", 250 * 1024, 100 * 1024, {1, 2, 3}},
                                         PartsCase{"OutOfOrder", 250 * 1024, 100 * 1024, {3, 1, 2}},
                                         PartsCase{"ExactMultipleEndsWithEmptyPart", 200 * 1024, 100 * 1024, {1, 2, 3}},
                                         PartsCase{"EmptyFileOneEmptyPart", 0, 100 * 1024, {1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LabServerOrders, FaultSwitchesRefuseTheNextPartsAndFiles)
{
    const int order = BeginOrder({"a.jpg", "b.jpg"});
    const QString a = WriteFile("a", "aaaa");
    THttpClient control;
    // The server's control address switches faults on. Here refuse_parts with n=2 makes it refuse
    // the next two part uploads.
    ASSERT_TRUE(control.Open(m_server.BaseAddress() + "control"));
    control.AddParam("fault", "refuse_parts");
    control.AddParam("n", "2");
    ASSERT_TRUE(control.Send());
    // Part 1 of 1 carries the whole file as a single part, so it counts as a part upload and is
    // refused twice.
    EXPECT_FALSE(Ok(SendFile(order, "a.jpg", a, 1, 1)));
    EXPECT_FALSE(Ok(SendFile(order, "a.jpg", a, 1, 1)));
    // A whole-file send is not refused while the switch is on. The part upload after it then goes
    // through, because the two refusals are used up.
    EXPECT_TRUE(Ok(SendFile(order, "b.jpg", a))); // whole files are not affected
    EXPECT_TRUE(Ok(SendFile(order, "a.jpg", a, 1, 1)));
    EXPECT_EQ(Status(order, "a.jpg"), "uploaded");
}

TEST_F(LabServerOrders, BadUploadsAreRefused)
{
    const int order = BeginOrder({"a.jpg"});
    const QString a = WriteFile("a", "aaaa");
    // Every upload is sent while the vector is built. The loop then checks that each reply carries
    // code="1", the server's refusal.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"folder in the name", SendFile(order, "../../etc/x", a)},
        {"unknown order", SendFile(999999, "a.jpg", a)},
        {"part beyond count", SendFile(order, "a.jpg", a, 4, 3)},
        {"part zero", SendFile(order, "a.jpg", a, 0, 3)},
        {"ftp file not there", SendFile(order, "a.jpg", QString())},
    };
    for (const auto& [name, reply] : cases)
        EXPECT_TRUE(reply.contains("<ReturnValue code=\"1\"")) << name << ": " << reply.constData();
    // Asking about an unknown order gives "<failed>". None of the refused uploads above moved
    // a.jpg out of "toupload".
    EXPECT_EQ(Status(999999, "a.jpg"), "<failed>");
    EXPECT_EQ(Status(order, "a.jpg"), "toupload");
}

TEST_F(LabServerOrders, CancelHistoryAndRestartKeepEverything)
{
    const int first = BeginOrder({"a.jpg", "b.jpg"});
    const int second = BeginOrder({"c.jpg"});
    ASSERT_TRUE(Ok(SendFile(second, "c.jpg", WriteFile("c", "cccc"))));
    EXPECT_TRUE(Ok(Post({{"command", "CancelNewOrder"}, {"zvver", kVersion}, {"login", "demo"}, {"password", "demo"},
                         {"order_id", QString::number(first)}, {"partner_id", "0"}})));
    EXPECT_FALSE(Ok(SendFile(first, "a.jpg", WriteFile("a", "aaaa"))));

    // Stop returning 0 means the server ended cleanly. Restarting on the same data and store
    // folders checks that orders, file states and the id counter were kept on disk.
    ASSERT_EQ(m_server.Stop(), 0);
    ASSERT_TRUE(m_server.Start(m_dir.filePath("data"), m_dir.filePath("store")));

    EXPECT_EQ(Status(second, "c.jpg"), "uploaded");
    const QByteArray history = Post({{"command", "GetOrderHist"}, {"zvver", kVersion}, {"partner_id", "0"}, {"user_id", "1"}});
    ASSERT_TRUE(Ok(history)) << history.constData();
    // Both orders appear in the history, the cancelled one included.
    EXPECT_EQ(history.count("<object "), 2);
    // The date must have the form YYYY-MM-DD HH:MM. The other attributes must match exactly, in
    // this order.
    const QRegularExpression object(QStringLiteral("<object id=\"%1\" status=\"uploaded\" create_date=\"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\" "
                                                   "filescount=\"1\" price=\"12.40\" payment_name=\"Przelewy24\" lab_name=\"Centrum Foto\" "
                                                   "paymentext_name=\"przelewy24\" paymentext_status=\"unknown\" remarks=\"Prosz\xea o matowe\" "
                                                   "correctcolors=\"1\" sendfacture=\"0\"/>").arg(second));
    // The reply bytes are read as Latin-1, so each single-byte character maps to the same code
    // point as the escaped character in the pattern.
    EXPECT_TRUE(object.match(QString::fromLatin1(history)).hasMatch()) << history.constData();
    EXPECT_TRUE(history.contains(QStringLiteral("<object id=\"%1\" status=\"cancelled\"").arg(first).toLatin1()));
    // A date_from far in the future filters out every order, yet the reply is still Ok, with zero
    // objects.
    const QByteArray future = Post({{"command", "GetOrderHist"}, {"zvver", kVersion}, {"partner_id", "0"}, {"user_id", "1"},
                                    {"date_from", "2999-01-01"}});
    EXPECT_TRUE(Ok(future));
    EXPECT_EQ(future.count("<object "), 0);
    // A new id above the previous one shows that the id counter survived the restart.
    EXPECT_GT(BeginOrder({"d.jpg"}), second);
}

TEST_F(LabServerOrders, FileSentByFtpIsTakenFromTheFtpFolder)
{
    const int order = BeginOrder({"f.jpg"});
    // The server looks for FTP uploads of an order in ftp/<kBuildId>/<order id> under the test
    // folder.
    const QString remoteDir = m_dir.filePath(QStringLiteral("ftp/%1/%2").arg(QLatin1String(kBuildId)).arg(order));

    // A real FTP server on loopback, serving the folder labserver reads.
    QDir().mkpath(m_dir.filePath("ftp"));
    test::FtpServerProcess ftp;
    ASSERT_TRUE(ftp.Start(m_dir.filePath("ftp"))) << "pyftpdlib did not start";
    const int port = ftp.Port();

    const QByteArray content = Pattern(50000);
    const QString local = WriteFile("f.jpg", content);
    bool uploaded = false;
    try {
        CInternetSession session("zelvio");
        // The connection is made with the FTP account's name and password. The same call with a
        // wrong password must throw, as checked below.
        CFtpConnection connection(session, "127.0.0.1", quint16(port), "lab", "secret");
        connection.UploadFile(local, QStringLiteral("%1/%2/f.jpg").arg(QLatin1String(kBuildId)).arg(order).toLatin1());
        uploaded = true;
        // Uploading a local file that does not exist must raise CInternetException rather than
        // report success.
        EXPECT_THROW(connection.UploadFile(m_dir.filePath("missing"), "x/y"), CInternetException);
        EXPECT_THROW(CFtpConnection(session, "127.0.0.1", quint16(port), "lab", "wrong"), CInternetException);
    } catch (const CInternetException& e) {
        ADD_FAILURE() << e.message.toStdString() << " " << e.responseText.constData();
    }
    ftp.Stop();
    // uploaded records only that the first upload got through. The two expected throws are checked
    // on their own.
    ASSERT_TRUE(uploaded);
    QFile arrived(remoteDir + "/f.jpg");
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), content);

    // An empty local path tells the server to take f.jpg from the FTP folder, checked into the
    // store with its exact bytes.
    EXPECT_TRUE(Ok(SendFile(order, "f.jpg", QString())));
    EXPECT_EQ(Status(order, "f.jpg"), "uploaded");
    EXPECT_EQ(Stored(order, "f.jpg"), content);
}

// The reply header of one request written on a fresh connection.
std::string Exchange(int port, const std::string& request)
{
    // A new socket for each call, so every request starts on a fresh connection. The reply is
    // empty when connect or send fails.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // A 15-second receive timeout makes recv fail if the server goes silent, so the loop cannot
    // hang.
    timeval tv{15, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buffer[4096];
        ssize_t n = 0;
        // Reading stops at the first blank line. Any body bytes that came in the same read are
        // dropped by the substr below.
        while (reply.find("\r\n\r\n") == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, size_t(n));
    }
    close(fd);
    // Without a blank line, find gives npos, and substr then returns everything read.
    return reply.substr(0, reply.find("\r\n\r\n"));
}

// A reply on a connection the server closes must say so: a client that takes
// it for kept alive writes its next upload into the closing socket.
TEST_F(LabServerOrders, RepliesSayConnectionCloseUnlessTheConnectionIsKept)
{
    // Only the reply header matters here, so the config id asked for is arbitrary.
    const std::string body = "command=GetConfigVal&zvver=" + kVersion.toStdString() + "&id=X&partner_id=0";
    const auto request = [&](const std::string& version, const std::string& connection) {
        return "POST /zv.php " + version + "\r\nHost: 127.0.0.1\r\n" + connection +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    // An HTTP/1.0 request without a Connection header is closed after the reply by default. The
    // header must say so.
    const std::string plain = Exchange(m_server.Port(), request("HTTP/1.0", ""));
    EXPECT_NE(plain.find("\r\nConnection: close"), std::string::npos) << plain;
    const std::string asked = Exchange(m_server.Port(), request("HTTP/1.1", "Connection: close\r\n"));
    EXPECT_NE(asked.find("\r\nConnection: close"), std::string::npos) << asked;
    // HTTP/1.0 with an explicit keep-alive is the one case where the reply must not announce a
    // close.
    const std::string kept = Exchange(m_server.Port(), request("HTTP/1.0", "Connection: keep-alive\r\n"));
    EXPECT_EQ(kept.find("Connection: close"), std::string::npos) << kept;
}

// One kept connection: requests written in turn, each reply read whole.
class KeptConnection {
public:
    // On a failed connect, m_fd is set back to -1, so every later Ask returns empty and the
    // destructor closes nothing.
    explicit KeptConnection(int port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(quint16(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{15, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~KeptConnection()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    // The reply's body, empty when none came whole.
    std::string Ask(const std::string& body)
    {
        // HTTP/1.0 with Connection: Keep-Alive asks the server to hold the socket open for the
        // next Ask.
        const std::string request = "POST /zv.php HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n"
                                    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        if (m_fd < 0 || send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return {};
        std::string reply;
        char buffer[4096];
        for (;;) {
            // Once the header is complete, the body length comes from Content-Length. The 16 skips
            // "Content-Length: ". If the header has none, the length is 0. Example: with the blank
            // line at 100 and a length of 50, the whole reply needs 154 bytes.
            const size_t end = reply.find("\r\n\r\n");
            if (end != std::string::npos) {
                const size_t at = reply.find("Content-Length: ");
                const size_t length = at < end ? std::stoul(reply.substr(at + 16)) : 0;
                if (reply.size() >= end + 4 + length)
                    return reply.substr(end + 4, length);
            }
            // recv returns 0 when the server closed, or below 0 on the timeout. Either way the
            // reply is incomplete, so Ask returns empty.
            const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return {};
            reply.append(buffer, size_t(n));
        }
    }

private:
    int m_fd = -1;
};

class LabServerFarAway : public LabServerOrders {
protected:
    // The server delays each direction by this many milliseconds, passed to it through --latency.
    static constexpr int kOneWayMs = 150;
    QStringList ServerArgs() override { return {"--latency", QString::number(kOneWayMs)}; }
};

// The link's delay: a request and its reply cost a round trip (two one-way
// delays), a new connection one round trip more; a kept connection saves it.
TEST_F(LabServerFarAway, ExchangesCostRoundTripsAndNewConnectionsOneMore)
{
    const std::string ask = "command=GetConfigVal&zvver=" + kVersion.toStdString() + "&id=POST_PART_SIZE&partner_id=0";
    KeptConnection connection(m_server.Port());
    QElapsedTimer clock;
    clock.start();
    EXPECT_NE(connection.Ask(ask).find("<ReturnValue code=\"0\""), std::string::npos);
    const qint64 first = clock.restart();
    EXPECT_NE(connection.Ask(ask).find("<ReturnValue code=\"0\""), std::string::npos);
    const qint64 second = clock.elapsed();
    std::printf("  one-way %d ms: first exchange %lld ms (new connection), second %lld ms (kept)\n", kOneWayMs,
                first, second);
    // A new connection pays the handshake plus the exchange: two round trips, so at least 4 * 150
    // = 600 ms. The kept connection pays one round trip, so it must land between 300 and 600 ms.
    EXPECT_GE(first, 4 * kOneWayMs);
    EXPECT_GE(second, 2 * kOneWayMs);
    EXPECT_LT(second, 4 * kOneWayMs) << "a kept connection pays no handshake";
}

TEST(LabServer, RefusesBadStartAndStopsCleanlyOnSigterm)
{
    QTemporaryDir dir;
    LabServerProcess missing;
    // A data folder that does not exist must make Start fail and Stop report a nonzero code.
    EXPECT_FALSE(missing.Start(dir.filePath("no-data"), dir.filePath("store")));
    EXPECT_NE(missing.Stop(), 0);

    ASSERT_TRUE(test::CopySampleData(dir.filePath("data")));
    LabServerProcess server;
    ASSERT_TRUE(server.Start(dir.filePath("data"), dir.filePath("store")));
    EXPECT_EQ(server.Stop(), 0);
    // A clean stop leaves accounts.tsv in the store, even though no request was made.
    EXPECT_TRUE(QFile::exists(dir.filePath("store/accounts.tsv")));
}

} // namespace
} // namespace zv
