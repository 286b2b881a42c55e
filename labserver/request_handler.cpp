/*
 * Serves the laboratory order protocol on one POST script, and also a fault-control URL, static
 * pages and echo pages for payments. Script reads the form, either multipart or URL-encoded, and
 * streams an "orderfile" upload into a store incoming file with its SHA-256. It then unpacks any
 * compressed_params XML into the fields and dispatches on the command field. Replies are XML built
 * by Elem and Xml and encoded in code page 1250, and Send may then damage them according to a
 * one-shot fault. m_mutex guards the store and m_joining. BeginNewOrder and SendOrderFile hold it
 * only for short steps, and every other command runs wholly under it. Throttle shares one
 * simulated link among all readers through m_linkMutex.
 */
#include "labserver/request_handler.h"

#include "base/cp1250.h"
#include "labserver/sha256.h"
#include "xml/xml_node.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <httplib.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace labserver {

namespace {

using Reply = RequestHandler::Reply;
using Form = RequestHandler::Form;

// Code page 1250 bytes; characters it lacks become '?' (the data is ours).
QByteArray Cp(const QString& text)
{
    // The whole text is encoded at once when it can be. Only when that fails is each UTF-16 unit
    // encoded alone, so one unmappable character costs a '?' rather than the whole reply.
    if (const auto bytes = zv::cp1250::encode(text))
        return *bytes;
    QByteArray out;
    for (QChar c : text)
        out += zv::cp1250::encode(QString(c)).value_or("?");
    return out;
}

QString Esc(const QString& text)
{
    QString out = text;
    // The '&' is replaced first, so the entities inserted afterwards are not escaped a second
    // time. For example, "a<b" becomes "a&lt;b".
    out.replace(u'&', "&amp;").replace(u'<', "&lt;").replace(u'>', "&gt;").replace(u'"', "&quot;");
    out.replace(u'\'', "&apos;");
    return out;
}

// One empty element with attributes given as name, value, name, value...
QString Elem(const QString& name, const QStringList& attrs, const QString& inner = {})
{
    // Attributes are taken in pairs, and a trailing name without a value is ignored. Values are
    // escaped but inner is not, because inner is markup already built by Elem. For example,
    // Elem("x", {"a","1"}) gives <x a="1"/>.
    QString out = u'<' + name;
    for (qsizetype i = 0; i + 1 < attrs.size(); i += 2)
        out += u' ' + attrs[i] + "=\"" + Esc(attrs[i + 1]) + u'"';
    if (inner.isEmpty())
        return out + "/>";
    return out + u'>' + inner + "</" + name + u'>';
}

Reply Xml(int code, const QString& payload = {}, const QString& message = {})
{
    // The result has the shape <reply><ReturnValue code="N" [message="..."]/>payload</reply>. Ok
    // uses code 0 and Refuse uses code 1 with a message.
    QString text = "<reply>" + Elem(QStringLiteral("ReturnValue"), message.isEmpty()
                                                                         ? QStringList{"code", QString::number(code)}
                                                                         : QStringList{"code", QString::number(code), "message", message});
    text += payload + "</reply>\n";
    Reply reply;
    reply.body = Cp(text);
    return reply;
}

Reply Ok(const QString& payload = {})
{
    return Xml(0, payload);
}

Reply Refuse(const QString& message)
{
    return Xml(1, {}, message);
}

// A file name that stays inside its folder.
bool PlainName(const QString& name)
{
    // A name without separators, NUL, "." or ".." joins its folder at exactly one level below it.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0));
}

QString Field(const Form& f, const char* name)
{
    return f.fields.value(QLatin1String(name));
}

// The build number is the text after the last '-' and the build identifier is the text before it.
// For example, "AB-CD-57" gives number "57" and identifier "AB-CD".
QString BuildNumber(const QString& zvver)
{
    return zvver.section(u'-', -1);
}

QString BuildId(const QString& zvver)
{
    return zvver.section(u'-', 0, -2);
}

// A build identifier names a folder of the FTP root; only the characters of
// a GUID text may make it, so it can never lead out of that root.
bool PlainBuildId(const QString& id)
{
    // The pattern allows 1 to 64 letters, digits, braces and hyphens, so neither '.' nor '/' can
    // appear.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9{}-]{1,64}$"));
    return plain.match(id).hasMatch();
}

// The longest file name the store's file system holds, in bytes.
constexpr qsizetype kMaxNameBytes = 255;

// Removes a received upload that was not moved into the store.
struct UploadGuard {
    // The guard holds a reference, so it sees a path assigned after it was built, by ReadForm or
    // TakeFtpFile. Whatever path is there when the scope ends is removed.
    const QString& path;
    ~UploadGuard()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

// Decoded as PHP decodes a form: "+" is a blank, "%XX" a byte. The client
// writes values as they are but for "%", "&", "+" and "=", which it
// percent-encodes; other bytes (code page 1250 letters, blanks) come raw.
QByteArray FormDecode(QByteArray text)
{
    // '+' is turned into a blank before percent-decoding, so an encoded "%2B" stays a plus. For
    // example, "a+b%2Bc" becomes "a b+c".
    text.replace('+', ' ');
    return QByteArray::fromPercentEncoding(text);
}

void ParseUrlEncoded(const QByteArray& body, Form& form)
{
    // A pair without '=' becomes a field with an empty value, and empty pairs from "&&" are
    // skipped. A repeated name keeps its last value. Code page 1250 decoding comes after
    // percent-decoding because the bytes are only whole then.
    for (const QByteArray& pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        form.fields[zv::cp1250::decode(FormDecode(name))] = zv::cp1250::decode(FormDecode(value));
    }
}

bool ParsePacked(const QByteArray& packed, Form& form)
{
    zv::TXmlNode root;
    zv::_XmlParseInfo info;
    info.entities = &zv::TXmlEntityTable::Default();
    if (!root.Parse(packed, info))
        return false;
    // Only direct element children of the root become fields. They overwrite same-named fields of
    // the form, because this runs after ReadForm.
    for (const auto& child : root.children)
        if (child->type == zv::XmlNodeType::Element)
            form.fields[zv::cp1250::decode(child->name)] = zv::cp1250::decode(child->value);
    return true;
}

std::string MimeOf(const QString& name)
{
    // The suffix is matched without regard to case, and any unknown suffix is served as UTF-8
    // plain text.
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (suffix == "html" || suffix == "htm")
        return "text/html; charset=utf-8";
    if (suffix == "css")
        return "text/css";
    if (suffix == "png")
        return "image/png";
    if (suffix == "jpg" || suffix == "jpeg")
        return "image/jpeg";
    return "text/plain; charset=utf-8";
}

QString HtmlEsc(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

RequestHandler::RequestHandler(LabData data, Store store, Faults& faults, QString ftpRoot,
                               const std::atomic<bool>& stopping, RequestLimits limits)
    : m_data(std::move(data)), m_store(std::move(store)), m_faults(faults), m_ftpRoot(std::move(ftpRoot)),
      m_stopping(stopping), m_limits(limits), m_lastSweep(std::chrono::steady_clock::now())
{
    // The parts are swept once at start. After that, Script sweeps at most once a minute.
    m_store.SweepParts(m_limits.partsMaxAgeSeconds);
}

void RequestHandler::Register(httplib::Server& server)
{
    // The handler takes a content reader, so the body is streamed through ReadForm instead of
    // being buffered by the library.
    server.Post("/zv.php", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) { Script(req, res, reader); });

    // Every request: bounded headers; only the script takes large bodies
    // (the other handlers read theirs into memory).
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The latency is applied before the checks, so a refused request is delayed as well.
        DelayRequest(req);
        qint64 headerBytes = 0;
        for (const auto& [name, value] : req.headers)
            headerBytes += qint64(name.size() + value.size()) + 4;
        if (qint64(req.headers.size()) > m_limits.maxHeaders || headerBytes > m_limits.maxHeaderBytes) {
            res.status = 431;
            res.set_content("request headers too large\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        const bool script = req.path == "/zv.php";
        const qint64 limit = script ? m_limits.maxRequestBytes : m_limits.maxOtherBytes;
        // Only the script accepts a chunked body, because ReadForm counts its bytes as they
        // arrive. Other handlers are judged by Content-Length alone, and a negative length is
        // refused.
        const bool chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
        const qint64 length = req.has_header("Content-Length")
                                  ? QByteArray::fromStdString(req.get_header_value("Content-Length")).toLongLong()
                                  : 0;
        if (length > limit || length < 0 || (chunked && !script)) {
            res.status = 413;
            res.set_content("request too large\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    const auto control = [this](const httplib::Request& req, httplib::Response& res) {
        // A missing fault parameter or "none" clears every fault. n defaults to 0 and count
        // defaults to 1. A kind that Add rejects gets a 400.
        const QString kind = QString::fromStdString(req.get_param_value("fault"));
        if (kind == "none" || kind.isEmpty()) {
            m_faults.Clear();
        } else {
            Fault f;
            f.kind = kind;
            f.n = QString::fromStdString(req.get_param_value("n")).toLongLong();
            f.count = req.has_param("count") ? QString::fromStdString(req.get_param_value("count")).toInt() : 1;
            f.command = QString::fromStdString(req.get_param_value("command"));
            if (!m_faults.Add(f)) {
                res.status = 400;
                res.set_content("unknown fault\n", "text/plain");
                return;
            }
        }
        res.set_content("ok\n", "text/plain");
    };
    server.Get("/control", control);
    server.Post("/control", control);

    const auto page = [this](const QString& name, httplib::Response& res) {
        QFile file(m_data.folder + "/pages/" + name);
        // PlainName is checked in the same condition before open, so a bad name never touches the
        // file system. The route pattern already excludes '/', but this also rejects "..", "." and
        // backslashes.
        if (!PlainName(name) || !file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        }
        const QByteArray content = file.readAll();
        res.set_content(content.constData(), size_t(content.size()), MimeOf(name));
    };
    server.Get(R"(/pages/([^/]+))", [page](const httplib::Request& req, httplib::Response& res) {
        page(QString::fromStdString(req.matches[1]), res);
    });
    server.Get("/zvhelp.php", [page](const httplib::Request&, httplib::Response& res) { page("zvhelp.html", res); });

    // Test payment pages and return pages: they show what they were sent.
    const auto echo = [](const httplib::Request& req, httplib::Response& res) {
        // Query and form parameters are listed HTML-escaped. The raw body is split on '&' and
        // decoded from code page 1250 without percent-decoding, so it shows the bytes as the
        // client sent them.
        QString html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Test payment</title></head><body>";
        html += "<h1>Test payment page</h1><p>" + HtmlEsc(QString::fromStdString(req.method + " " + req.path)) +
                "</p><table border=\"1\">";
        for (const auto& [name, value] : req.params)
            html += "<tr><td>" + HtmlEsc(QString::fromStdString(name)) + "</td><td>" +
                    HtmlEsc(QString::fromStdString(value)) + "</td></tr>";
        html += "</table>";
        if (!req.body.empty()) {
            html += "<h2>Form data as sent</h2><pre>";
            for (const QByteArray& pair : QByteArray::fromStdString(req.body).split('&'))
                html += HtmlEsc(zv::cp1250::decode(pair)) + "\n";
            html += "</pre>";
        }
        html += "</body></html>\n";
        res.set_content(html.toStdString(), "text/html; charset=utf-8");
    };
    for (const char* path : {"/", "/index.php", "/mtransfer.asp", "/przelewy24.php", "/allpay.php"}) {
        server.Get(path, echo);
        server.Post(path, echo);
    }
}

bool RequestHandler::ReadForm(const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader, Form& form)
{
    const auto started = std::chrono::steady_clock::now();
    qint64 received = 0;
    qint64 inMemory = 0;
    enum class Stop { None, Slow, Large, Disk } stop = Stop::None;
    // Counts every piece against the limits; false stops the reading.
    const auto account = [&](size_t n, bool memory) {
        Throttle(n);
        received += qint64(n);
        if (memory)
            inMemory += qint64(n);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (received > m_limits.maxRequestBytes || inMemory > m_limits.maxFieldBytes)
            stop = Stop::Large;
        else if (seconds > m_limits.rateGraceSeconds && double(received) < seconds * double(m_limits.minRate))
            stop = Stop::Slow;
        return stop == Stop::None;
    };

    bool ok = true;
    if (req.is_multipart_form_data()) {
        // One part at a time: plain fields and small files in memory, the
        // upload into a file of incoming/.
        std::string field;
        bool isFile = false;
        QByteArray memory;
        std::unique_ptr<QFile> disk;
        Sha256 hash;
        // Closes the current part. An upload is flushed and its hash recorded. Another part is
        // stored as a file when it had a filename, and otherwise as a code page 1250 field. It is
        // called at each new part header and once after the reader ends.
        const auto finish = [&] {
            if (disk) {
                if (!disk->flush())
                    stop = Stop::Disk;
                disk.reset();
                form.uploadSha256 = QString::fromLatin1(hash.result().toHex());
            } else if (!field.empty()) {
                const QString name = QString::fromStdString(field);
                if (isFile)
                    form.files[name] = memory;
                else
                    form.fields[name] = zv::cp1250::decode(memory);
            }
            field.clear();
            memory.clear();
        };
        ok = reader(
            [&](const httplib::MultipartFormData& part) {
                finish();
                field = part.name;
                isFile = !part.filename.empty();
                // Only a file part named orderfile goes to disk. Any other file part, such as
                // compressed_params, stays in memory and counts against maxFieldBytes.
                if (isFile && field == "orderfile") {
                    if (!form.upload.isEmpty())
                        QFile::remove(form.upload); // a second upload field replaces the first
                    {
                        // IncomingPath uses the shared store, so it is called under m_mutex like
                        // every other store access.
                        std::lock_guard lock(m_mutex);
                        form.upload = m_store.IncomingPath();
                    }
                    disk = std::make_unique<QFile>(form.upload);
                    hash.reset();
                    form.uploadSize = 0;
                    if (!disk->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                        stop = Stop::Disk;
                        return false;
                    }
                }
                return true;
            },
            [&](const char* data, size_t length) {
                // Bytes bound for disk count toward the request total but not toward the in-memory
                // limit.
                if (!account(length, !disk))
                    return false;
                if (disk) {
                    if (disk->write(data, qint64(length)) != qint64(length)) {
                        stop = Stop::Disk;
                        return false;
                    }
                    hash.addData(QByteArrayView(data, qsizetype(length)));
                    form.uploadSize += qint64(length);
                } else {
                    memory.append(data, qsizetype(length));
                }
                return true;
            });
        finish();
    } else {
        // A URL-encoded body is held whole in memory, so all of it counts against maxFieldBytes.
        QByteArray body;
        ok = reader([&](const char* data, size_t length) {
            if (!account(length, true))
                return false;
            body.append(data, qsizetype(length));
            return true;
        });
        ParseUrlEncoded(body, form);
    }
    if (ok && stop == Stop::None)
        return true;
    switch (stop) {
    case Stop::Large:
        res.status = 413;
        res.set_content("request too large\n", "text/plain");
        break;
    case Stop::Slow:
        res.status = 408;
        res.set_content("request too slow\n", "text/plain");
        break;
    default:
        // A reader that failed with no limit crossed, such as a client that left or a broken body,
        // gets 400.
        res.status = stop == Stop::Disk ? 507 : 400;
        res.set_content("request not received\n", "text/plain");
        break;
    }
    // Whatever is left of the body is unread, so the connection cannot carry another request.
    res.set_header("Connection", "close");
    return false;
}

void RequestHandler::Throttle(size_t n)
{
    // m_linkFree is the moment the simulated link becomes free. Each piece pushes it on by
    // n/readRate seconds, and the caller sleeps until then, so all readers together get readRate.
    // For example, with readRate 1000, a 500-byte piece adds 0.5 s.
    if (m_limits.readRate <= 0)
        return;
    using namespace std::chrono;
    steady_clock::time_point until;
    {
        std::lock_guard lock(m_linkMutex);
        // A link idle for a while saves up no time for later; a reader that
        // merely woke late (a busy machine) has not left it idle.
        const steady_clock::time_point now = steady_clock::now();
        // If the link went idle more than 100 ms ago, its clock restarts at now.
        if (now - m_linkFree > milliseconds(100))
            m_linkFree = now;
        m_linkFree += duration_cast<steady_clock::duration>(duration<double>(double(n) / double(m_limits.readRate)));
        until = m_linkFree;
    }
    std::this_thread::sleep_until(until);
}

void RequestHandler::DelayRequest(const httplib::Request& req)
{
    if (m_limits.latencyMs <= 0)
        return;
    // A worker serves one connection at a time, all its requests in turn: a
    // request from another client port than this worker's last one opened a
    // new connection, whose handshake took a round trip first.
    thread_local std::string lastPeer;
    const std::string peer = req.remote_addr + ':' + std::to_string(req.remote_port);
    const bool opened = peer != lastPeer;
    lastPeer = peer;
    // With latencyMs 50, the first request of a connection waits 150 ms and later ones wait 50 ms.
    // lastPeer is per worker thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(m_limits.latencyMs * (opened ? 3 : 1)));
}

void RequestHandler::DelayReply()
{
    if (m_limits.latencyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_limits.latencyMs));
}

void RequestHandler::Script(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
{
    Form form;
    // The guard is declared before ReadForm, so the received upload is removed on every return
    // path.
    const UploadGuard guard{form.upload};
    if (!ReadForm(req, res, reader, form))
        return;
    // The compressed_params file part holds the packed fields. They are kept in form.packed, which
    // BeginNewOrder requires.
    if (form.files.contains("compressed_params")) {
        form.packed = form.files.value("compressed_params");
        if (!ParsePacked(form.packed, form)) {
            Send(Refuse("compressed_params is not readable"), {}, res);
            return;
        }
    }
    const QString command = Field(form, "command");
    Reply reply;
    // These two commands lock step by step themselves. All other commands run under m_mutex, and
    // the part sweep is folded in there.
    if (command == "BeginNewOrder") {
        reply = BeginNewOrder(form);
    } else if (command == "SendOrderFile") {
        reply = SendOrderFile(form);
    } else {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastSweep > std::chrono::minutes(1)) {
            m_store.SweepParts(m_limits.partsMaxAgeSeconds);
            m_lastSweep = now;
        }
        reply = Dispatch(command, form, req);
    }
    Send(std::move(reply), command, res);
}

void RequestHandler::Send(Reply reply, const QString& command, httplib::Response& res)
{
    // A fault is taken per command. "code" rewrites only code="0", so with n=5 an Ok reply reports
    // code 5 while a Refuse reply stays unchanged. "malformed" keeps the first half of the bytes.
    const auto fault = m_faults.TakeReplyFault(command);
    const QString kind = fault ? fault->kind : QString();
    if (!reply.disposition.empty())
        res.set_header("Content-Disposition", reply.disposition);
    if (kind == "nontext") {
        reply.contentType = "application/octet-stream";
    } else if (kind == "empty") {
        reply.body.clear();
        reply.contentType = "text/html";
    } else if (kind == "malformed") {
        reply.body = reply.body.left(reply.body.size() / 2);
    } else if (kind == "code") {
        reply.body.replace("code=\"0\"", "code=\"" + QByteArray::number(fault->n) + "\"");
    }

    // The body is shared because the provider lambdas run after Send returns, and they may be
    // copied by the library.
    const auto body = std::make_shared<QByteArray>(std::move(reply.body));
    const std::atomic<bool>& stopping = m_stopping;
    // The pause sleeps in 10 ms steps and ends early once stopping is set, so a stalled reply does
    // not hold up shutdown.
    const auto pause = [&stopping](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (!stopping && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    if (kind == "drop") {
        // The full length is announced but only keep bytes are written, clamped to between 0 and
        // the body size. The provider then returns false, which closes the connection. For
        // example, n=10 sends 10 bytes.
        const size_t keep = size_t(std::clamp<long long>(fault->n, 0, body->size()));
        res.set_content_provider(size_t(body->size()), reply.contentType,
                                 [body, keep](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset < keep)
                                         sink.write(body->constData() + offset, keep - offset);
                                     return false; // close the connection mid-reply
                                 });
    } else if (kind == "huge") {
        // The size is n MiB, or 40 MiB when n is 0 or less. Each chunk is '<', 1022 'x' and a
        // newline, 1024 bytes in all, so the total is filled exactly.
        const size_t total = size_t(fault->n > 0 ? fault->n : 40) * 1024 * 1024;
        res.set_content_provider(total, "text/xml", [total](size_t offset, size_t, httplib::DataSink& sink) {
            static const std::string line(1023, 'x');
            const std::string chunk = "<" + line.substr(0, 1022) + "\n";
            const size_t n = std::min(chunk.size(), total - offset);
            return sink.write(chunk.data(), n);
        });
    } else if (kind == "slow" || kind == "stall") {
        // "slow" sends 64-byte pieces with a pause of n ms each, 200 ms by default; a 1000-byte
        // body takes 16 pieces, about 3.2 s. "stall" sends the first half without pausing, then
        // waits up to 10 minutes and closes.
        const bool stall = kind == "stall";
        const long long ms = fault->n > 0 ? fault->n : 200;
        res.set_content_provider(size_t(body->size()), reply.contentType,
                                 [body, stall, ms, pause, &stopping](size_t offset, size_t, httplib::DataSink& sink) {
                                     const size_t size = size_t(body->size());
                                     if (stall && offset >= size / 2) {
                                         pause(std::chrono::minutes(10));
                                         return false;
                                     }
                                     const size_t limit = stall ? size / 2 : size;
                                     const size_t n = std::min<size_t>(64, limit - offset);
                                     if (n > 0 && !sink.write(body->constData() + offset, n))
                                         return false;
                                     pause(std::chrono::milliseconds(stall ? 0 : ms));
                                     return !stopping;
                                 });
    } else {
        res.set_content(body->constData(), size_t(body->size()), reply.contentType);
    }
}

// Runs under m_mutex, which Script holds. The base address comes from the Host header and replaces
// "{base}" in the banner link and config values. Any other command is refused.
Reply RequestHandler::Dispatch(const QString& command, const Form& f, const httplib::Request& req)
{
    const QString base = "http://" + QString::fromStdString(req.get_header_value("Host")) + "/";
    if (command == "GetBanner")
        return Banner(base);
    if (command == "GetConfigVal")
        return ConfigVal(f, base);
    if (command == "GetLaboratories")
        return Laboratories();
    if (command == "GetPaymentTypes")
        return PaymentTypes();
    if (command == "GetKadrowania")
        return Kadrowania();
    if (command == "GetGradations")
        return Gradations(f);
    if (command == "GetPromotion")
        return Promotions(f);
    if (command == "GetPrices")
        return Prices(f);
    if (command == "RemindPassword")
        return RemindPassword(f);
    if (command == "IsClientLoginExist")
        return IsClientLoginExist(f);
    if (command == "GetClientInfo")
        return GetClientInfo(f);
    if (command == "CreateNewClient")
        return CreateNewClient(f);
    if (command == "UpdateClientInfo")
        return UpdateClientInfo(f);
    if (command == "GetFileStatus")
        return GetFileStatus(f);
    if (command == "CancelNewOrder")
        return CancelNewOrder(f);
    if (command == "GetOrderHist")
        return GetOrderHist(f);
    if (command == "IsUpdateAvaliable")
        return IsUpdateAvaliable(f);
    if (command == "CheckForUpdate")
        return CheckForUpdate(req);
    if (command == "GetNewGDIPlus")
        return GetNewGDIPlus();
    return Refuse("unknown command " + command);
}

Reply RequestHandler::Banner(const QString& base)
{
    QString link = m_data.bannerLink;
    link.replace("{base}", base);
    return Ok(Elem("Banner", {"link", link}));
}

Reply RequestHandler::ConfigVal(const Form& f, const QString& base)
{
    const QString key = Field(f, "id");
    // An Ok reply with no payload means the key is unknown.
    if (!m_data.config.contains(key))
        return Ok(); // an unknown key has no value: the client keeps its default
    QString value = m_data.config.value(key);
    value.replace("{base}", base);
    return Ok(Elem("configval", {"value", value}));
}

Reply RequestHandler::Laboratories()
{
    QString inner;
    for (const Lab& l : m_data.labs)
        inner += Elem("laboratory", {"id", l.id, "name", l.name, "miasto", l.town, "description", l.description});
    return Ok(Elem("laboratories", {}, inner));
}

Reply RequestHandler::PaymentTypes()
{
    QString inner;
    for (const Payment& p : m_data.payments) {
        QString labs;
        // An empty lab list is expanded to every lab's id at reply time.
        const QStringList where = p.labs.isEmpty() ? [&] {
            QStringList all;
            for (const Lab& l : m_data.labs)
                all << l.id;
            return all;
        }()
                                                   : p.labs;
        for (const QString& id : where)
            labs += Elem("labid", {"id", id});
        inner += Elem("paymenttype", {"id", p.id, "name", p.name, "extengine", p.extengine, "add_price", p.addPrice},
                      Elem("labsids", {}, labs));
    }
    return Ok(Elem("paymenttypes", {}, inner));
}

Reply RequestHandler::Kadrowania()
{
    QString inner;
    for (const CropOption& c : m_data.crops)
        inner += Elem("kadr", {"name", c.name, "code", c.code});
    return Ok(Elem("kadry", {}, inner));
}

Reply RequestHandler::Gradations(const Form& f)
{
    const QString format = Field(f, "format_id");
    QString inner;
    for (const Paper& p : m_data.papers)
        if (p.formatId == format)
            inner += Elem("grad", {"name", p.name});
    return Ok(Elem("grads", {}, inner));
}

Reply RequestHandler::Promotions(const Form& f)
{
    const QString lab = Field(f, "lab_id");
    QString inner;
    for (const Promotion& p : m_data.promotions)
        if (p.labId.isEmpty() || lab.isEmpty() || p.labId == lab)
            inner += Elem("promotion", {"code", p.code});
    return Ok(Elem("promotions", {}, inner));
}

Reply RequestHandler::Prices(const Form& f)
{
    const QString code = Field(f, "kodpromocji");
    const QString lab = Field(f, "lab_id");
    const Promotion* promotion = nullptr;
    // The code is matched without regard to case, and the last matching promotion wins. With 15
    // percent the factor is 0.85, so a price of "10.00" becomes "8.50". A price that is not a
    // number becomes "0.00".
    for (const Promotion& p : m_data.promotions)
        if (!code.isEmpty() && p.code.compare(code, Qt::CaseInsensitive) == 0 &&
            (p.labId.isEmpty() || lab.isEmpty() || p.labId == lab))
            promotion = &p;
    const double factor = promotion ? 1.0 - promotion->percent / 100.0 : 1.0;
    QString inner;
    for (const PriceRow& r : m_data.prices) {
        const QString price = QString::number(r.price.toDouble() * factor, 'f', 2);
        inner += Elem("format", {"id", r.id, "format_id", r.formatId, "name", r.name, "width", r.width, "height",
                                 r.height, "isdefault", r.isDefault, "minquant", r.minQuant, "maxquant", r.maxQuant,
                                 "price", price});
    }
    QString payload = Elem("prices", {"id", m_data.priceListId}, inner);
    if (promotion)
        payload += Elem("kodpromocji", {"code", promotion->code});
    return Ok(payload);
}

Reply RequestHandler::RemindPassword(const Form& f)
{
    // Only whether an account has this e-mail is answered.
    return m_store.FindEmail(Field(f, "email")) ? Ok() : Refuse("no account with this e-mail");
}

Reply RequestHandler::IsClientLoginExist(const Form& f)
{
    const QString user = Field(f, "user");
    Account* a = m_store.FindLogin(user);
    // The fields present choose the check. With a password, the credentials are checked. With an
    // e-mail, the reply is Ok if either the login or the e-mail is taken. Otherwise only the login
    // is checked.
    if (f.fields.contains("password"))
        return a && a->password == Field(f, "password") ? Ok() : Refuse("wrong login or password");
    if (f.fields.contains("email"))
        return a || m_store.FindEmail(Field(f, "email")) ? Ok() : Refuse("login and e-mail are free");
    return a ? Ok() : Refuse("no such login");
}

Account* RequestHandler::CheckLogin(const Form& f, const char* loginField)
{
    Account* a = m_store.FindLogin(Field(f, loginField));
    // An account is returned only when the login exists and the password is exactly equal.
    return a && a->password == Field(f, "password") ? a : nullptr;
}

Reply RequestHandler::GetClientInfo(const Form& f)
{
    const Account* a = CheckLogin(f, "user");
    if (!a)
        return Refuse("wrong login or password");
    return Ok(Elem("ClientInfo", {"id", a->id, "login", a->login, "partner_id", a->partnerId, "punkty", a->punkty,
                                  "imie", a->imie, "nazwisko", a->nazwisko, "ulica", a->ulica, "kod", a->kod,
                                  "miasto", a->miasto, "telefon", a->telefon, "komorka", a->komorka, "email",
                                  a->email, "firma", a->firma, "nip", a->nip}));
}

namespace {

void CopyContact(const Form& f, Account& a)
{
    a.imie = Field(f, "imie");
    a.nazwisko = Field(f, "nazwisko");
    a.ulica = Field(f, "ulica");
    a.kod = Field(f, "kod");
    a.miasto = Field(f, "miasto");
    a.telefon = Field(f, "telefon");
    a.komorka = Field(f, "komorka");
    a.email = Field(f, "email");
    a.firma = Field(f, "firma");
    a.nip = Field(f, "nip");
}

} // namespace

Reply RequestHandler::CreateNewClient(const Form& f)
{
    const QString login = Field(f, "login");
    if (login.isEmpty() || Field(f, "password").isEmpty())
        return Refuse("login and password are needed");
    if (m_store.FindLogin(login))
        return Refuse("login already registered");
    Account a;
    a.login = login;
    a.password = Field(f, "password");
    a.partnerId = Field(f, "partner_id");
    // A new account starts with the points in CLIENT_START_POINTS from config, or "0" when that
    // key is absent.
    a.punkty = m_data.config.value("CLIENT_START_POINTS", "0");
    CopyContact(f, a);
    m_store.AddAccount(a);
    return m_store.SaveAccounts() ? Ok() : Refuse("cannot store the account");
}

Reply RequestHandler::UpdateClientInfo(const Form& f)
{
    Account* a = CheckLogin(f, "login");
    // Besides the login and password, the id sent must be the account's own.
    if (!a || a->id != Field(f, "id"))
        return Refuse("wrong login, password or id");
    CopyContact(f, *a);
    return m_store.SaveAccounts() ? Ok() : Refuse("cannot store the account");
}

// Runs without the lock but for two short steps: the account check with
// the number, and making the order visible. Names, folders and files are
// done meanwhile, so other clients are not kept waiting by a large order.
Reply RequestHandler::BeginNewOrder(const Form& f)
{
    if (f.packed.isEmpty())
        return Refuse("order fields must come packed");
    Order o;
    int id = 0;
    {
        std::lock_guard lock(m_mutex);
        const Account* a = CheckLogin(f, "login");
        if (!a)
            return Refuse("wrong login or password");
        // The login and id are copied under the lock, so no account pointer is used after the lock
        // is released.
        o.login = a->login;
        o.clientId = a->id;
    }
    o.labId = Field(f, "lab_id");
    o.paymentId = Field(f, "payment_id");
    o.paymentExtengine = Field(f, "payment_extengine");
    o.price = Field(f, "price");
    o.remarks = Field(f, "remarks");
    o.correctcolors = Field(f, "correctcolors");
    o.sendfacture = Field(f, "sendfacture");
    QSet<QString> seen;
    // Names are read from print_name1, print_name2 and so on, stopping at the first missing
    // number. A present but empty name is refused by PlainName. A repeated name is kept once. For
    // example, names 1 and 2 both "a.jpg" plus name 4 "b.jpg" give one file, because 3 stops the
    // loop.
    for (int n = 1;; ++n) {
        const QString name = f.fields.value("print_name" + QString::number(n));
        if (name.isNull())
            break;
        if (!PlainName(name))
            return Refuse("bad file name " + name);
        // A name the store cannot hold would make an order that never completes.
        if (QFile::encodeName(name).size() > kMaxNameBytes)
            return Refuse("file name too long: " + name);
        if (!seen.contains(name)) {
            seen.insert(name);
            o.files.push_back(StoredFile{name, QStringLiteral("toupload"), 0, {}});
        }
    }
    {
        std::lock_guard lock(m_mutex);
        // The id is reserved under the lock, the files are written without it, and the order
        // becomes findable only by InsertOrder.
        id = m_store.ReserveOrderId();
    }
    if (!m_store.WriteNewOrder(o, id, f.packed))
        return Refuse("cannot store the order");
    {
        std::lock_guard lock(m_mutex);
        m_store.InsertOrder(std::move(o));
    }
    return Ok(Elem("NewOrder", {"id", QString::number(id)}));
}

bool RequestHandler::TakeFtpFile(const QString& buildId, int order, const QString& name, Form& into)
{
    // The folder is the FTP root, then the build identifier, then the order number.
    const QString folder = QStringLiteral("%1/%2/%3").arg(m_ftpRoot, buildId, QString::number(order));
    // Clients send FTP names in code page 1250 and an FTP server on this
    // machine stores those bytes as they came; such a name is not UTF-8,
    // so it is opened by its bytes.
    QByteArray path = QFile::encodeName(folder + "/" + name);
    if (!QFileInfo::exists(QFile::decodeName(path))) {
        const auto bytes = zv::cp1250::encode(name);
        if (!bytes)
            return false;
        // If the name is not found as given, its code page 1250 bytes are tried. A name that
        // cannot be encoded counts as not found.
        path = QFile::encodeName(folder) + '/' + *bytes;
    }
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in)
        return false;
    {
        std::lock_guard lock(m_mutex);
        // The file is copied into an incoming file with its hash and size, exactly as an HTTP
        // upload is received, so StoreUpload treats both the same.
        into.upload = m_store.IncomingPath();
    }
    QFile out(into.upload);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    Sha256 hash;
    std::vector<char> buffer(1 << 20);
    into.uploadSize = 0;
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        const std::streamsize n = in.gcount();
        if (n <= 0)
            break;
        if (out.write(buffer.data(), n) != n)
            return false;
        hash.addData(QByteArrayView(buffer.data(), qsizetype(n)));
        into.uploadSize += n;
    }
    into.uploadSha256 = QString::fromLatin1(hash.result().toHex());
    // Success requires no read error and a successful flush. Reaching end of file alone is not a
    // failure.
    return !in.bad() && out.flush();
}

// The received file, whole or one part, goes into the store. Joining parts
// reads the whole file again, so it is done outside the lock.
Reply RequestHandler::StoreUpload(int orderId, const QString& name, const Form& f)
{
    // Either field marks a part. part_index counts from 1, and nb_parts must be from 1 to 100000.
    // For example, part 3 of 2 is refused.
    const bool isPart = f.fields.contains("part_index") || f.fields.contains("nb_parts");
    const int part = Field(f, "part_index").toInt();
    const int parts = Field(f, "nb_parts").toInt();
    if (isPart && (parts < 1 || parts > 100000 || part < 1 || part > parts))
        return Refuse("bad part number");
    // The fault switch is consulted only after the part numbers are valid, and before anything
    // reaches the store.
    if (m_faults.TakeRefusal(isPart))
        return Refuse("refused by fault switch");

    const QString key = QString::number(orderId) + u'/' + name;
    QString joined;
    {
        std::lock_guard lock(m_mutex);
        Order* o = m_store.FindOrder(orderId);
        if (!isPart)
            return m_store.PutFile(*o, name, f.upload, f.uploadSize, f.uploadSha256) ? Ok()
                                                                                     : Refuse("cannot store the file");
        bool complete = false;
        if (!m_store.PutPart(*o, name, part, parts, f.upload, complete))
            return Refuse("cannot store the part");
        // The key "order/name" in m_joining ensures that only one request joins a given file. A
        // last part that arrives while a join runs is kept and answered Ok.
        if (!complete || m_joining.contains(key))
            return Ok(); // the part is kept; whoever brings the last one joins them
        m_joining.insert(key);
        joined = m_store.IncomingPath();
    }
    qint64 size = 0;
    QString sha;
    // Joining runs without the lock. The key is removed under the lock again, and a joined file
    // that could not be stored is deleted.
    const bool ok = m_store.JoinParts(orderId, name, parts, joined, size, sha);
    std::lock_guard lock(m_mutex);
    m_joining.remove(key);
    if (!ok || !m_store.PutFile(*m_store.FindOrder(orderId), name, joined, size, sha)) {
        QFile::remove(joined);
        return Refuse("cannot store the part");
    }
    return Ok();
}

Reply RequestHandler::SendOrderFile(const Form& f)
{
    const int orderId = Field(f, "order_id").toInt();
    {
        std::lock_guard lock(m_mutex);
        const Account* a = CheckLogin(f, "login");
        const Order* o = m_store.FindOrder(orderId);
        // The order must exist, belong to the logged-in account and not be cancelled.
        if (!a || !o || o->login != a->login)
            return Refuse("no such order for this login");
        if (o->status == "cancelled")
            return Refuse("the order was cancelled");
    }
    const QString name = Field(f, "filename");
    if (!PlainName(name))
        return Refuse("bad file name");
    // With ftp_upload=1, the file is copied from the FTP root instead of the form. Its own Form
    // and guard remove that copy afterwards.
    if (Field(f, "ftp_upload") == "1") {
        if (m_ftpRoot.isEmpty())
            return Refuse("no FTP folder configured");
        const QString buildId = BuildId(Field(f, "zvver"));
        if (!PlainBuildId(buildId))
            return Refuse("bad build identifier");
        Form ftp;
        const UploadGuard guard{ftp.upload};
        if (!TakeFtpFile(buildId, orderId, name, ftp))
            return Refuse("file not found on the FTP server");
        return StoreUpload(orderId, name, ftp);
    }
    if (f.upload.isEmpty())
        return Refuse("no file sent");
    return StoreUpload(orderId, name, f);
}

Reply RequestHandler::GetFileStatus(const Form& f)
{
    Order* o = m_store.FindOrder(Field(f, "id").toInt());
    if (!o)
        return Refuse("no such order");
    const StoredFile* file = o->File(Field(f, "name"));
    // A file name the order does not hold reports "toupload".
    return Ok(Elem("filestat", {"value", file ? file->status : QStringLiteral("toupload")}));
}

Reply RequestHandler::CancelNewOrder(const Form& f)
{
    const Account* a = CheckLogin(f, "login");
    Order* o = m_store.FindOrder(Field(f, "order_id").toInt());
    if (!a || !o || o->login != a->login)
        return Refuse("no such order for this login");
    o->status = QStringLiteral("cancelled");
    // Received parts are discarded, and the cancelled status is then saved.
    QDir(m_store.OrderFolder(o->id) + "/parts").removeRecursively();
    return m_store.SaveOrder(*o) ? Ok() : Refuse("cannot store the order");
}

Reply RequestHandler::GetOrderHist(const Form& f)
{
    const QString user = Field(f, "user_id");
    const QString from = Field(f, "date_from");
    const QString to = Field(f, "date_to");
    if (user.isEmpty())
        return Refuse("user_id is needed");
    QString inner;
    for (const auto& [id, o] : m_store.Orders()) {
        // Dates are compared as text on the first 10 characters, and both bounds are inclusive. An
        // empty bound is ignored.
        const QString day = o.createDate.left(10);
        if (o.clientId != user || (!from.isEmpty() && day < from) || (!to.isEmpty() && day > to))
            continue;
        QString payment, lab;
        // An unknown id leaves the name empty. If ids repeat, the last match wins.
        for (const Payment& p : m_data.payments)
            if (p.id == o.paymentId)
                payment = p.name;
        for (const Lab& l : m_data.labs)
            if (l.id == o.labId)
                lab = l.name;
        inner += Elem("object", {"id", QString::number(o.id), "status", o.status, "create_date", o.createDate,
                                 "filescount", QString::number(o.files.size()), "price", o.price, "payment_name",
                                 payment, "lab_name", lab, "paymentext_name", o.paymentExtengine,
                                 "paymentext_status", o.paymentExtengine.isEmpty() ? QString() : QStringLiteral("unknown"),
                                 "remarks", o.remarks, "correctcolors", o.correctcolors, "sendfacture",
                                 o.sendfacture});
    }
    return Ok(Elem("objects", {}, inner));
}

Reply RequestHandler::IsUpdateAvaliable(const Form& f)
{
    const int client = BuildNumber(Field(f, "zvver")).toInt();
    // An update is offered only when packets exist and the configured build is greater than the
    // client's. The count sent is one less than the number of packets, so 3 packets report count
    // 2.
    if (m_data.update.packets.isEmpty() || m_data.update.build <= client)
        return Refuse("no update");
    return Ok(Elem("packets", {"count", QString::number(m_data.update.packets.size() - 1)}));
}

Reply RequestHandler::CheckForUpdate(const httplib::Request& req)
{
    // PacketIndex counts from 1 into packets. A missing or non-numeric header gives 0, which is
    // refused.
    const int index = QString::fromStdString(req.get_header_value("PacketIndex")).toInt();
    if (index < 1 || index > m_data.update.packets.size())
        return Refuse("no such packet");
    QFile file(m_data.folder + "/" + m_data.update.packets[index - 1]);
    if (!file.open(QIODevice::ReadOnly))
        return Refuse("packet missing");
    return {file.readAll(), "application/exe", "attachment; filename=" + m_data.update.fileName.toStdString()};
}

Reply RequestHandler::GetNewGDIPlus()
{
    QFile file(m_data.folder + "/" + m_data.module.path);
    // An empty path is refused before any attempt to open the file.
    if (m_data.module.path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return Refuse("no imaging module offered");
    return {file.readAll(), "application/exe", "attachment; filename=" + m_data.module.fileName.toStdString()};
}

} // namespace labserver
