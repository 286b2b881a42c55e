/*
 * Turns a configured address into scheme, host, port and raw path bytes, and builds each POST body
 * from the client's fields, URL-encoded or multipart. It then hands the body to a request opened
 * on the client's connection. Open must succeed before Start; Finish, called once or through Send,
 * waits for the reply and fills the outcome, and ReadReply reads the reply text only after that.
 * Fields and extra headers persist across requests until ResetParams. THttpCompressedClient
 * diverts plain fields into a map and, on Start, sends them as one XML text attached as an
 * in-memory file part.
 */
#include "net/http_client.h"

#include "base/url_encode.h"

#include "base/cp1250.h"
#include "xml/xml_node.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtDebug>

#include <algorithm>
#include <cctype>

namespace zv {

namespace {

// Byte limits on the host and on the encoded path; Split rejects an address that exceeds either.
constexpr qsizetype kMaxHost = 256;
constexpr qsizetype kMaxPath = 2048;

// The scheme is lower-cased. The port is 0 when none is given and the scheme is neither http nor
// https.
struct SplitAddress {
    QByteArray scheme, host, path;
    quint16 port = 0;
};

// Splits an address by hand: its path goes to the wire as configured, with
// only its blanks encoded. (A URL library resolves "." and ".." segments and
// percent-encodes letters outside ASCII, so the server would be asked for
// another path than the one configured.)
std::optional<SplitAddress> Split(const QString& address)
{
    // Any control character or DEL rejects the whole address before any splitting.
    for (QChar c : address)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt; // a line break would end the request line
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    // Rejects both a missing "://" and an empty scheme: "://host" gives index 0.
    if (schemeEnd <= 0)
        return std::nullopt;
    SplitAddress out;
    // Characters outside Latin-1 become '?' here, which the check below rejects.
    out.scheme = address.left(schemeEnd).toLatin1().toLower();
    for (char c : out.scheme)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    const QString rest = address.mid(schemeEnd + 3);
    qsizetype pathStart = rest.size();
    for (const QChar stop : {u'/', u'?', u'#'})
        if (const qsizetype at = rest.indexOf(stop); at >= 0)
            pathStart = std::min(pathStart, at);
    QString authority = rest.left(pathStart);
    QString path = rest.mid(pathStart);
    if (const qsizetype fragment = path.indexOf(u'#'); fragment >= 0)
        path.truncate(fragment); // never sent
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    // Drops user information; taking the last '@' also drops an '@' inside a password.
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);

    QString host = authority;
    QString port;
    // A bracketed literal such as "[::1]:8080" gives host "::1" and port "8080"; anything after
    // ']' must be empty or start with ':'.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(u':'))
            return std::nullopt;
        port = after.mid(1);
    } else if (const qsizetype colon = authority.lastIndexOf(u':'); colon >= 0) {
        host = authority.left(colon);
        port = authority.mid(colon + 1);
    }
    if (host.isEmpty() || host.contains(u' '))
        return std::nullopt;
    out.host = host.toUtf8();
    if (!port.isEmpty()) {
        bool ok = false;
        // toUInt fails on non-digits; 0 and values above 65535 are refused as well.
        const uint number = port.toUInt(&ok);
        if (!ok || number == 0 || number > 65535)
            return std::nullopt;
        out.port = quint16(number);
    } else {
        // Any other scheme gets port 0, which Open treats as unusable.
        out.port = out.scheme == "http" ? 80 : out.scheme == "https" ? 443 : 0;
    }
    // The path's bytes in the program's code page, as every text it sends.
    const std::optional<QByteArray> bytes = cp1250::encode(path);
    // Falls back to UTF-8 when code page 1250 cannot hold the path.
    out.path = bytes ? *bytes : path.toUtf8();
    out.path.replace(" ", "%20");
    // The limits apply to the encoded bytes, so each blank counts as the three bytes of "%20".
    if (out.host.size() > kMaxHost || out.path.size() > kMaxPath)
        return std::nullopt;
    return out;
}

// A name for the packed fields' part: the form of a temporary file, though
// none is made.
QString PackedPartName()
{
    // 62 characters; sizeof counts the terminating zero, hence the minus one in the bound.
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name;
    for (int i = 0; i < 6; ++i)
        name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    // Yields something like "<temp dir>/aB3xY9.tmp"; it serves only as the part's filename label.
    return QDir::tempPath() + u'/' + name + QStringLiteral(".tmp");
}

} // namespace

// The request holds a reference to the connection and may still sit in the thread's transfer group
// on the connection's handle, so it has to go before the connection.
THttpClient::~THttpClient()
{
    // Request, connection, session: in this order.
    m_request.reset();
    m_connection.reset();
    m_session.reset();
}

bool THttpClient::Open(const QString& address)
{
    // The session is made once and keeps the observer set at that moment.
    if (!m_session) {
        m_session = std::make_unique<CInternetSession>(QByteArray(kUserAgent));
        m_session->SetStatusObserver(m_statusObserver);
    }
    if (const auto split = Split(address)) {
        // The path is replaced whenever the address splits, even when the connection already
        // exists; an address that fails to split leaves the old path.
        m_path = split->path;
        const bool usable = (split->scheme == "http" || split->scheme == "https") && split->port != 0;
        // The connection is made only once. A failure is logged and leaves no connection, so a
        // later Open can try again.
        if (usable && !m_connection) {
            try {
                m_connection = std::make_unique<CHttpConnection>(*m_session, split->scheme,
                                                                 split->host, split->port);
                m_connection->SetStatusObserver(m_statusObserver);
            } catch (const CInternetException& e) {
                qWarning() << e.message;
                m_connection.reset();
            }
        }
    }
    // True whenever a connection exists, including one made by an earlier call, even if this
    // address did not split.
    return m_session && m_connection;
}

void THttpClient::AddParam(const QString& name, const QString& value, bool isFile)
{
    if (name.isEmpty())
        return;
    // A null value is stored as empty text; plain and path-based file fields carry no content.
    m_fields.push_back({name, value.isNull() ? QStringLiteral("") : value, isFile, std::nullopt});
}

void THttpClient::AddField(const Field& field)
{
    // Without content, the field goes through the virtual AddParam, so the compressed client can
    // divert it; with content, it is appended directly, provided it has a name.
    if (!field.content)
        AddParam(field.name, field.value, field.isFile);
    else if (!field.name.isEmpty())
        m_fields.push_back(field);
}

void THttpClient::AddHeader(const QString& name, const QString& value)
{
    // QMap keeps one value per exact key and iterates in key order, so extra headers go out sorted
    // by name.
    m_headers[name] = value;
}

void THttpClient::ResetParams()
{
    m_fields.clear();
    m_headers.clear();
}

bool THttpClient::Start()
{
    return StartFields(m_fields);
}

bool THttpClient::StartFields(const std::vector<Field>& fields)
{
    // The outcome and the previous request are dropped first, so any failure below leaves
    // Request() null and only this attempt's message.
    m_outcome = _HttpOutcome{};
    m_finished = false;
    m_request.reset();
    if (!m_connection) {
        m_outcome.transportMessage = QStringLiteral("no connection to the server");
        return false;
    }

    // A single file field switches the whole body to multipart.
    const bool multipart = std::any_of(fields.begin(), fields.end(), [](const Field& f) { return f.isFile; });
    QByteArray body;
    // Room for the files up front: growing a photo-sized body step by step
    // copies it several times over.
    qint64 room = 1024;
    // Estimates the space the body needs: 1024 bytes, plus, for each file, 256 bytes, twice the
    // name length and the content or on-disk size. For example, a 3,000,000-byte photo at a
    // 40-character path adds 3,000,336. A missing file counts as 0.
    for (const Field& f : fields)
        if (f.isFile)
            room += 256 + f.value.size() * 2 + (f.content ? f.content->size() : QFileInfo(f.value).size());
    // Capped at 1 GiB so the reservation stays within a qsizetype.
    body.reserve(qsizetype(std::min<qint64>(room, qint64(1) << 30)));
    for (const Field& f : fields) {
        const auto name = cp1250::encode(f.name);
        auto value = cp1250::encode(f.value);
        if (!value && f.isFile) {
            // A file's name is only a label on the wire (the file is read
            // from its path): what code page 1250 cannot hold becomes "_".
            QByteArray label;
            for (const QChar c : f.value)
                label += cp1250::encode(QStringView(&c, 1)).value_or(QByteArray("_"));
            value = label;
        }
        // One unrepresentable name or value fails the whole Start before any request is opened.
        if (!name || !value) {
            m_outcome.transportMessage = QStringLiteral("field not representable in code page 1250: ") + f.name;
            qWarning().noquote() << m_outcome.transportMessage;
            return false;
        }
        // Pairs are joined with '&', with no leading separator.
        if (!multipart) {
            if (!body.isEmpty())
                body += '&';
            // A value holding "&", "=", "+" or "%" would be cut or changed by
            // the server's form decoding: those (and only those) are encoded.
            body += EscapeFormBytes(*name) + '=' + EscapeFormBytes(*value);
        } else if (!f.isFile) {
            body += "--" + QByteArray(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" + *name +
                    "\"\r\n\r\n" + *value + "\r\n";
        } else {
            body += "--" + QByteArray(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" + *name +
                    "\"; filename=\"" + *value + "\"\r\n\r\n";
            if (f.content) {
                body += *f.content;
            } else {
                // A file that cannot be opened yields an empty part rather than a failure.
                QFile file(f.value);
                if (file.open(QIODevice::ReadOnly)) {
                    // Straight into the body, not through a copy of the file.
                    const qsizetype at = body.size();
                    // Reads only as much as fits in the reserved room, so the read does not
                    // trigger a reallocation; a read error is clamped to 0 and the body shrinks
                    // back.
                    const qint64 size = std::min<qint64>(file.size(), body.capacity() - at);
                    body.resize(at + qsizetype(std::max<qint64>(size, 0)));
                    const qint64 got = size > 0 ? file.read(body.data() + at, size) : 0;
                    body.resize(at + qsizetype(std::max<qint64>(got, 0)));
                    body += file.readAll(); // whatever lies beyond the size it had
                }
            }
            body += "\r\n";
        }
    }
    // The closing boundary ends the multipart body.
    if (multipart)
        body += "--" + QByteArray(kBoundary) + "--\r\n";

    try {
        auto request = m_connection->OpenRequest("POST", m_path);
        request->SetStatusObserver(m_statusObserver);
        request->AddRequestHeader("Accept: */*");
        // The next request goes on the same connection: no new handshake.
        request->AddRequestHeader("Connection: Keep-Alive");
        if (multipart) {
            // The URL-encoded body gets its length from the size the request declares to the
            // transfer.
            request->AddRequestHeader("Content-Type: multipart/form-data; boundary=" + QByteArray(kBoundary));
            request->AddRequestHeader("Content-Length: " + QByteArray::number(body.size()));
        }
        // Extra headers come after the fixed ones, and AddRequestHeader replaces any earlier line
        // with the same name. An extra "Accept" therefore wins, and so does a multipart body's
        // extra Content-Type, but the form Content-Type added below overrides an extra one.
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
            const auto name = cp1250::encode(it.key());
            const auto value = cp1250::encode(it.value());
            if (!name || !value) {
                m_outcome.transportMessage = QStringLiteral("header not representable in code page 1250: ") + it.key();
                qWarning().noquote() << m_outcome.transportMessage;
                return false;
            }
            request->AddRequestHeader(*name + ": " + *value);
        }
        if (!multipart)
            request->AddRequestHeader("Content-Type: application/x-www-form-urlencoded");
        // Start only queues the transfer in the thread's group; the bytes move while Finish waits.
        // m_request is set only once it has started.
        request->Start(body);
        m_request = std::move(request);
        return true;
    } catch (const CInternetException& e) {
        NoteTransportFailure(e);
        qWarning().noquote() << m_outcome.transportMessage << "( code" << e.lastError << ")";
        return false;
    }
}

bool THttpClient::Finish()
{
    // A repeated call does not wait again; it returns the transported flag recorded the first
    // time.
    if (m_finished)
        return m_outcome.transported;
    m_finished = true;
    // Covers a Start that failed; m_finished is still set.
    if (!m_request)
        return false;
    try {
        m_request->Wait();
        m_outcome.transported = true;
        m_outcome.status = m_request->StatusCode();
        return true;
    } catch (const CInternetException& e) {
        // The request is dropped, so Request() is null and ReadReply returns false.
        m_request.reset();
        NoteTransportFailure(e);
        qWarning().noquote() << m_outcome.transportMessage << "( code" << e.lastError << ")";
        return false;
    }
}

void THttpClient::Adopt(THttpClient& other)
{
    // The request travels with the connection it references. The path, fields, headers and session
    // stay with each client.
    std::swap(m_connection, other.m_connection);
    std::swap(m_request, other.m_request);
    std::swap(m_outcome, other.m_outcome);
    std::swap(m_finished, other.m_finished);
}

bool THttpClient::SendHead()
{
    m_outcome = _HttpOutcome{};
    m_request.reset();
    if (!m_connection) {
        m_outcome.transportMessage = QStringLiteral("no connection to the server");
        return false;
    }
    try {
        auto request = m_connection->OpenRequest("HEAD", m_path);
        request->SetStatusObserver(m_statusObserver);
        request->AddRequestHeader("Accept: */*");
        // The status is read once SendRequest returns; an exception leaves m_request null.
        request->SendRequest({});
        m_outcome.transported = true;
        m_outcome.status = request->StatusCode();
        m_request = std::move(request);
        return true;
    } catch (const CInternetException& e) {
        NoteTransportFailure(e);
        return false;
    }
}

void THttpClient::NoteTransportFailure(const CInternetException& e)
{
    // Wait stores the HTTP status in extendedError, so a failed transfer may still report a
    // nonzero status while transported stays false.
    m_outcome.transportError = e.lastError;
    m_outcome.transportMessage = e.message + QStringLiteral(": ") + QString::fromLatin1(e.responseText);
    m_outcome.status = int(e.extendedError);
}

bool THttpClient::ReadReply(QByteArray& text)
{
    if (!m_request)
        return false;
    QByteArray type;
    try {
        // Throws when the request has not completed or the reply has no Content-Type. text is
        // untouched on that path, because it is cleared only after the type is found.
        type = m_request->QueryInfo(HttpQuery::ContentType);
    } catch (const CInternetException& e) {
        qWarning().noquote() << "reply not read:" << e.message;
        return false;
    }
    text.clear();
    // The prefix is compared case-insensitively, so "Text/HTML; charset=..." passes.
    if (!type.toLower().startsWith("text/"))
        return false;
    char buffer[1024];
    m_request->Rewind();
    try {
        // Read returns 0 at the end of the reply; the text grows in 1 KiB steps.
        while (const qint64 n = m_request->Read(buffer, sizeof buffer))
            text.append(buffer, qsizetype(n));
    } catch (const CInternetException& e) {
        // The reply did not come whole: a transport failure, with the bytes
        // that came left in text.
        m_outcome.transported = false;
        m_outcome.transportError = e.lastError;
        m_outcome.transportMessage = e.message;
        qWarning().noquote() << "reply cut short:" << e.message;
        return false;
    }
    return true;
}

void THttpCompressedClient::AddParam(const QString& name, const QString& value, bool isFile)
{
    // Plain fields go into a map keyed by name: a repeated name replaces the earlier value, and
    // the packed order is name order. File fields still go to the base list.
    if (m_compress && !isFile) {
        if (name.isEmpty())
            return;
        m_compressedFields[name] = value.isNull() ? QStringLiteral("") : value;
        return;
    }
    THttpClient::AddParam(name, value, isFile);
}

void THttpCompressedClient::ResetParams()
{
    THttpClient::ResetParams();
    m_compressedFields.clear();
}

std::optional<QByteArray> THttpCompressedClient::PackedText() const
{
    // Each field becomes one child element, followed by a newline, inside the root element.
    QByteArray text = "<compressed_params>";
    const _XmlWriteOptions options = _XmlWriteOptions::PackedFields();
    for (auto it = m_compressedFields.cbegin(); it != m_compressedFields.cend(); ++it) {
        const auto name = cp1250::encode(it.key());
        const auto value = cp1250::encode(it.value());
        if (!name || !value)
            return std::nullopt;
        text += TXmlNode::MakeChild(*name, *value)->Write(options);
        text += '\n';
    }
    text += "</compressed_params>";
    return text;
}

bool THttpCompressedClient::Start()
{
    if (!m_compress)
        return THttpClient::Start();
    const auto packed = PackedText();
    // Returns before StartFields runs, so LastOutcome still holds the previous request's outcome.
    if (!packed)
        return false;
    // The packed fields hold the login and password: they go from memory,
    // never through a file that a killed program would leave behind.
    std::vector<Field> fields = m_fields;
    fields.push_back({QStringLiteral("compressed_params"), PackedPartName(), true, *packed});
    return StartFields(fields);
}

} // namespace zv
