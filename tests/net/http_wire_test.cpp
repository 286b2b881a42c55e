// Exact request bytes of the form client, checked against a capturing socket.

#include "net/http_client.h"
#include "tests/net/capture_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zv {
namespace {

using test::CaptureServer;

// Takes everything after the first blank line; when the request holds no blank line, indexOf gives
// -1 and the slice starts at offset 3.
QByteArray Body(const QByteArray& request)
{
    return request.mid(request.indexOf("\r\n\r\n") + 4);
}

// Keeps the CRLF that ends the last header line, so every header, the last included, can be
// matched as "\r\nName: value\r\n".
QByteArray Head(const QByteArray& request)
{
    return request.left(request.indexOf("\r\n\r\n") + 2);
}

QString Address(const CaptureServer& server, const char* path = "/zv.php")
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.Port()).arg(QLatin1String(path));
}

// Records every status in arrival order, plus the byte count carried by each request-sent
// notification.
class PieceRecorder final : public CInternetStatusCallback {
public:
    void OnStatus(CInternetHandle&, quint32 status, QByteArrayView info) override
    {
        statuses.push_back(status);
        // Only a request-sent status with an info of exactly four bytes counts as a piece; memcpy
        // reads the count without assuming the view's data is aligned.
        if (status == kInternetStatusRequestSent && info.size() == sizeof(quint32)) {
            quint32 n = 0;
            std::memcpy(&n, info.data(), sizeof n);
            pieces.push_back(n);
        }
    }
    std::vector<quint32> pieces;
    std::vector<quint32> statuses;
};

TEST(HttpWire, UrlEncodedBodyIsWrittenUnencodedWithTheFixedHeaders)
{
    CaptureServer server;
    THttpClient client;
    client.AddParam("a", "1");
    client.AddParam("b", "x y");
    // A parameter with an empty name is left out: the expected body below has no "dropped".
    client.AddParam("", "dropped");
    client.AddParam("c", "5");
    // Mixes non-ASCII letters with &, =, + and %; the expected body shows the letters as single
    // raw bytes and only those four characters percent-encoded.
    client.AddParam("p", QString::fromUtf8("zażółć&=+%"));
    client.AddHeader("PacketIndex", "3");
    ASSERT_TRUE(client.Open(Address(server)));
    ASSERT_TRUE(client.Send());

    const QByteArray request = server.Requests().at(0);
    const QByteArray head = Head(request);
    EXPECT_TRUE(head.startsWith("POST /zv.php HTTP/1.0\r\n")) << head.constData();
    EXPECT_TRUE(head.contains("\r\nUser-Agent: Mozilla/4.0 (compatible; )\r\n"));
    EXPECT_TRUE(head.contains("\r\nAccept: */*\r\n"));
    EXPECT_TRUE(head.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_TRUE(head.contains("\r\nPacketIndex: 3\r\n"));
    EXPECT_FALSE(head.contains("Expect:"));
    // Only the four characters that break form decoding are encoded: the server gets the text back whole.
    EXPECT_EQ(Body(request), QByteArray("a=1&b=x y&c=5&p=za\xbf\xf3\xb3\xe6%26%3D%2B%25"));
    // The length is taken from the body actually received, so it checks the header against the
    // bytes sent.
    EXPECT_TRUE(head.contains("\r\nContent-Length: " + QByteArray::number(Body(request).size()) + "\r\n"));
}

TEST(HttpWire, MultipartBodyHasTheBoundaryPartsAndClosingLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The size 11 is needed because the literal holds a NUL; the content mixes a NUL, a high byte,
    // CRLF and a dash run to show file bytes are copied verbatim.
    file.write(QByteArray("\x00\xff\r\n--bytes", 11));
    file.close();

    CaptureServer server;
    THttpClient client;
    client.AddParam("login", "demo");
    client.AddParam("orderfile", path, true);
    // A file that does not exist still gets its part, with empty content, as the expected body
    // shows.
    client.AddParam("missing", dir.filePath("nope.jpg"), true);
    ASSERT_TRUE(client.Open(Address(server)));
    ASSERT_TRUE(client.Send());

    const QByteArray request = server.Requests().at(0);
    const QByteArray b = "----MULTI-PARTS-FORM-DATA-BOUNDARY";
    const QByteArray expected = b + "\r\nContent-Disposition: form-data; name=\"login\"\r\n\r\ndemo\r\n" + b +
                                "\r\nContent-Disposition: form-data; name=\"orderfile\"; filename=\"" +
                                path.toUtf8() + "\"\r\n\r\n" + QByteArray("\x00\xff\r\n--bytes", 11) + "\r\n" + b +
                                "\r\nContent-Disposition: form-data; name=\"missing\"; filename=\"" +
                                dir.filePath("nope.jpg").toUtf8() + "\"\r\n\r\n\r\n" + b + "--\r\n";
    EXPECT_EQ(Body(request), expected);
    const QByteArray head = Head(request);
    // The header names the boundary without the two leading dashes that each body delimiter line
    // adds.
    EXPECT_TRUE(head.contains("\r\nContent-Type: multipart/form-data; boundary=--MULTI-PARTS-FORM-DATA-BOUNDARY\r\n"));
    EXPECT_TRUE(head.contains("\r\nContent-Length: " + QByteArray::number(expected.size()) + "\r\n"));
    EXPECT_TRUE(head.contains("\r\nAccept: */*\r\n"));
    EXPECT_FALSE(Body(request).contains("Content-Type"));
    EXPECT_FALSE(head.contains("Expect:"));
}

TEST(HttpWire, PackedFieldsTravelAsOneFilePartAndTheTemporaryFileGoes)
{
    QTemporaryDir dir;
    const QString oldCwd = QDir::currentPath();
    // Working from an empty folder lets the test see whether the client writes any file beside it.
    QDir::setCurrent(dir.path());
    CaptureServer server;
    THttpCompressedClient client(true);
    client.AddParam("command", "BeginNewOrder");
    client.AddParam("remarks", "first");
    client.AddParam("remarks", "a<b & \"c\"");
    client.AddParam("empty", "");
    client.AddParam("extra", dir.filePath("none.bin"), true);
    ASSERT_TRUE(client.Open(Address(server)));
    ASSERT_TRUE(client.Send());
    QDir::setCurrent(oldCwd);

    const QByteArray body = Body(server.Requests().at(0));
    // Two parts only: the file part and the packed one; the plain fields travel inside the packed
    // part, not as parts of their own.
    EXPECT_EQ(body.count("Content-Disposition"), 2) << body.constData();
    EXPECT_TRUE(body.contains("name=\"extra\"; filename="));
    const qsizetype at = body.indexOf("name=\"compressed_params\"; filename=\"");
    ASSERT_GE(at, 0);
    // 36 is the length of the searched text name="compressed_params"; filename=", so nameStart
    // points at the file name.
    const qsizetype nameStart = at + 36;
    const QByteArray tempPath = body.mid(nameStart, body.indexOf('"', nameStart) - nameStart);
    // The part names a temporary file, yet none is made: the packed fields
    // (login and password among them) never rest on disk.
    EXPECT_TRUE(tempPath.startsWith(QDir::tempPath().toUtf8() + "/"));
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(tempPath))) << "temporary file left behind";
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "a file in the working folder";
    // Map order is alphabetical here; the server must not rely on it.
    EXPECT_TRUE(body.contains("\r\n\r\n<compressed_params><command>BeginNewOrder</command>\n<empty/>\n"
                              "<remarks>a&lt;b &amp; &quot;c&quot;</remarks>\n</compressed_params>\r\n"));
    // A second value under the same name replaces the first.
    EXPECT_FALSE(body.contains("first"));
}

TEST(HttpWire, BodyGoesInPiecesOfAtMost10240BytesOneNotificationEach)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 25000 bytes plus the multipart framing exceed 20480, so at least three pieces are needed.
    file.write(QByteArray(25000, 'z'));
    file.close();

    CaptureServer server;
    PieceRecorder recorder;
    THttpClient client;
    client.SetStatusObserver(&recorder);
    client.AddParam("orderfile", path, true);
    ASSERT_TRUE(client.Open(Address(server)));
    ASSERT_TRUE(client.Send());

    const qsizetype total = Body(server.Requests().at(0)).size();
    ASSERT_GE(recorder.pieces.size(), 3u);
    quint64 sum = 0;
    for (quint32 piece : recorder.pieces) {
        EXPECT_LE(piece, 10240u);
        EXPECT_GT(piece, 0u);
        sum += piece;
    }
    // The pieces add up to the body size alone, so headers are not counted in them.
    EXPECT_EQ(sum, quint64(total));
    // The request starts, the connection is ready before the body, the exchange ends last.
    ASSERT_GE(recorder.statuses.size(), 3u);
    EXPECT_EQ(recorder.statuses.front(), quint32(kInternetStatusSendingRequest));
    const auto connected = std::find(recorder.statuses.begin(), recorder.statuses.end(), quint32(kInternetStatusConnectedToServer));
    const auto firstPiece = std::find(recorder.statuses.begin(), recorder.statuses.end(), quint32(kInternetStatusRequestSent));
    EXPECT_LT(connected, firstPiece);
    EXPECT_EQ(recorder.statuses.back(), quint32(kInternetStatusRequestComplete));
}

struct ReplyCase {
    const char* name;
    QByteArray reply;
    // The expected return of ReadReply; text is the expected content afterwards.
    bool read;
    QByteArray text;
};

class HttpReply : public testing::TestWithParam<ReplyCase> {};

TEST_P(HttpReply, IsReadAsTextOnlyForTextTypes)
{
    CaptureServer server(GetParam().reply);
    THttpClient client;
    client.AddParam("a", "1");
    ASSERT_TRUE(client.Open(Address(server)));
    ASSERT_TRUE(client.Send());
    // Preset so the cases can tell a cleared text from one left untouched.
    QByteArray text = "stale";
    // Per the cases: a text type, matched regardless of case and even on status 500, is read;
    // octet-stream returns false with an emptied text; no content type returns false and leaves
    // the text as it was.
    EXPECT_EQ(client.ReadReply(text), GetParam().read);
    EXPECT_EQ(text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Types, HttpReply,
    testing::Values(
        ReplyCase{"TextXml", "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<r/>", true, "<r/>"},
        ReplyCase{"UpperCaseTextHtmlErrorPage", "HTTP/1.0 500 Oops\r\nContent-Type: TEXT/HTML\r\n\r\nbroken", true,
                  "broken"},
        ReplyCase{"OctetStream", "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n<r/>", false, ""},
        ReplyCase{"NoContentType", "HTTP/1.0 200 OK\r\n\r\n<r/>", false, "stale"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpWire, SecondOpenWithAnotherHostKeepsTheFirstHostAndTakesThePath)
{
    CaptureServer server;
    THttpClient client;
    ASSERT_TRUE(client.Open(Address(server)));
    // The second address still opens, yet the request goes to the first host with the new path and
    // the query's space sent as %20.
    ASSERT_TRUE(client.Open("http://unreachable.invalid:9/other/zv.php?x=1 2"));
    client.AddParam("a", "1");
    ASSERT_TRUE(client.Send());
    EXPECT_TRUE(server.Requests().at(0).startsWith("POST /other/zv.php?x=1%202 HTTP/1.0\r\n"));
}

TEST(HttpWire, UnusableAddressesGiveNoConnection)
{
    // Covers an empty text, a non-HTTP scheme, free text and a scheme with no host; each gets a
    // fresh client.
    for (const char* address : {"", "ftp://127.0.0.1/zv.php", "not an address", "http://"}) {
        THttpClient client;
        EXPECT_FALSE(client.Open(QString::fromLatin1(address))) << address;
        // Send after a failed Open fails too.
        EXPECT_FALSE(client.Send()) << address;
    }
}

TEST(HttpWire, HttpsIsSpokenWithTls)
{
    CaptureServer server;
    THttpClient client;
    ASSERT_TRUE(client.Open(QStringLiteral("https://127.0.0.1:%1/zv.php").arg(server.Port())));
    client.AddParam("a", "1");
    EXPECT_FALSE(client.Send()); // the capture answers in plain HTTP: no TLS session
    const QByteArray first = server.Requests().at(0);
    ASSERT_FALSE(first.isEmpty());
    // 0x16 is the TLS record type for a handshake, so the first bytes are a ClientHello rather
    // than plain text.
    EXPECT_EQ(quint8(first[0]), 0x16) << "expected a TLS handshake record";
    EXPECT_FALSE(first.contains("POST"));
}

TEST(HttpWire, TextOutsideCodePage1250FailsTheSend)
{
    CaptureServer server;
    THttpClient client;
    client.AddParam("name", QString::fromUtf8("日本"));
    ASSERT_TRUE(client.Open(Address(server)));
    // The failure comes before any connection: the server records no request.
    EXPECT_FALSE(client.Send());
    EXPECT_TRUE(server.Requests().empty());
}

} // namespace
} // namespace zv
