// The order commands of TServerConnector: opening an order, sending its
// files (whole, in parts, by FTP) and withdrawing it.

#include "net/server_connector.h"

#include "base/build_info.h"
#include "base/cp1250.h"
#include "base/event_pump.h"
#include "net/error_log.h"
#include "net/internet_handle.h"
#include "net/server_address.h"
#include "net/upload_progress.h"
#include "records/order_info.h"
#include "records/price_list.h"
#include "xml/xml_node.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <algorithm>
#include <cstdlib>

namespace zv {

namespace {

// Used as the port whenever FTP_SERVER names none, or names one that SplitFtpServer rejects.
constexpr quint16 kFtpPort = 21;
// The pause after the first refused try of a part; it doubles after each.
constexpr int kPartRetryWaitSeconds = 1;

QString Num(int value)
{
    return QString::number(value);
}

QString Money(double value)
{
    // Amounts always go with two decimals, so 12.5 is sent as "12.50".
    return QString::asprintf("%.2f", value);
}

// FTP_SERVER is a host name; "host:port" names another port than 21 (a
// test or an unusual laboratory setup).
void SplitFtpServer(const QString& server, QByteArray& host, quint16& port)
{
    host = server.toLatin1();
    port = kFtpPort;
    // Only a single colon after a non-empty host splits off a port: "host:2121" gives host "host"
    // and port 2121. A leading colon, several colons, or a port that is not a number from 1 to
    // 65535 leave the whole text as the host on port 21.
    const qsizetype colon = server.lastIndexOf(u':');
    if (colon > 0 && server.count(u':') == 1) {
        bool ok = false;
        const uint p = server.mid(colon + 1).toUInt(&ok);
        if (ok && p > 0 && p < 65536) {
            host = server.left(colon).toLatin1();
            port = quint16(p);
        }
    }
}

QByteArray ProgramBaseName()
{
    // Without an application object, or when the file has no base name, a fixed name is used; the
    // result names the FTP session.
    const QString file = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    const QString base = QFileInfo(file).completeBaseName();
    return base.isEmpty() ? QByteArrayLiteral("zelvio") : base.toLocal8Bit();
}

} // namespace

void TServerConnector::SetStatusObserver(CInternetStatusCallback* observer)
{
    // What went ahead reports to the observer it started with.
    if (observer != m_statusObserver)
        m_ahead.clear();
    m_statusObserver = observer;
    // The HTTP client and any FTP session and connection all report to the same observer; an FTP
    // link made later takes it in ConnectFtp.
    m_client.SetStatusObserver(observer);
    if (m_ftpSession)
        m_ftpSession->SetStatusObserver(observer);
    if (m_ftpConnection)
        m_ftpConnection->SetStatusObserver(observer);
}

bool TServerConnector::BeginNewOrder(_OrderInfo& order, const QList<TPrintLine>& lines, const QString& promoCode,
                                     const TPriceList& prices)
{
    // Every entry must name a format of the list: the server cannot price
    // or print an entry without one, so such an order is not opened at all.
    for (const TPrintLine& line : lines) {
        if (!prices.IsValidIndex(line.format)) {
            LogError("Response:\n\tformat index " + QByteArray::number(line.format) +
                         " of an order entry is outside the price list",
                     "?BeginNewOrder", 789);
            return false;
        }
    }

    // Compressed requests never match a gone-ahead request in Exchange, and earlier ones belong to
    // other orders. So the list is emptied, and compression is on only for this command and off
    // again after the reply, whatever its outcome.
    m_ahead.clear();
    m_client.SetCompress(true);
    BeginCommand("BeginNewOrder");
    AddField("login", order.login);
    AddField("password", order.password);
    AddField("remarks", order.remarks);
    // The sent total includes the correction: a price of 40 with a correction of -5 goes as
    // "35.00".
    AddField("price", Money(double(order.price + order.correctionPrice)));
    AddField("lab_id", Num(order.lab_id));
    AddField("payment_id", Num(order.payment_id));
    AddField("payment_extengine", order.payment_extengine);
    AddField("kodpromocji", promoCode);
    AddField("correctcolors", Num(order.correctcolors ? 1 : 0));
    AddField("sendfacture", Num(order.sendfacture ? 1 : 0));
    AddField("usepoints", order.usepoints ? QStringLiteral("1") : QStringLiteral("0"));
    // The order's current id goes along; it is replaced only by the number the server returns.
    AddField("order_id", Num(order.order_id));
    AddPartnerId();
    // The promotion code goes a second time under this name.
    AddField("singlecode", promoCode);

    // Entries are numbered from 1 in list order, so the first entry's fields are print_name1,
    // print_format1 and so on; the price sent is the format's unit price for that entry's
    // quantity.
    int n = 0;
    for (const TPrintLine& line : lines) {
        const _format& f = prices.GetAt(line.format);
        const QString k = Num(++n);
        m_client.AddParam("print_name" + k, line.name);
        m_client.AddParam("print_format" + k, f.name);
        m_client.AddParam("print_price" + k, Money(double(f.GetUnitPrice(line.quantity))));
        m_client.AddParam("print_quantity" + k, Num(line.quantity));
        if (line.info) {
            m_client.AddParam("print_paper" + k, line.info->Gradation);
            m_client.AddParam("print_efect" + k, line.info->ColorMode);
            m_client.AddParam("print_kadr" + k, line.info->Cropping);
            // Without a crop rectangle, all four corners go as 0.
            const TRect r = line.info->HasCropRect ? line.info->CropRect : TRect{};
            m_client.AddParam("print_x1" + k, Num(r.left));
            m_client.AddParam("print_y1" + k, Num(r.top));
            m_client.AddParam("print_x2" + k, Num(r.right));
            m_client.AddParam("print_y2" + k, Num(r.bottom));
        }
    }

    int number = 0;
    // Only a NewOrder element's id is read; with no such element the number stays 0 and the check
    // below fails the call.
    bool ok = RunEnvelope("?BeginNewOrder", 789, [&](const TXmlNode& e) {
        if (NameIs(e, "NewOrder"))
            number = AttrInt(e, "id");
    });
    m_client.SetCompress(false);
    // A reply without a usable number opened nothing this program can send to.
    if (ok && number <= 0) {
        LogError("Response:\n\tno order number in the reply", "?BeginNewOrder", 789);
        ok = false;
    }
    if (ok)
        order.order_id = number;
    return ok;
}

bool TServerConnector::GetFileStatus(int order, const QString& name, QString& status)
{
    // The status is cleared first, so a failed query leaves it empty; order 0 means no order was
    // opened, and nothing is asked.
    status.clear();
    if (order == 0)
        return false;
    // StatusFields builds the same fields that StepAhead starts ahead for the next file, which is
    // what lets Exchange match the two.
    UseFields(StatusFields(order, name));
    return RunEnvelope("?GetFileStatus", 347, [&](const TXmlNode& e) {
        if (NameIs(e, "filestat"))
            status = AttrText(e, "value");
    });
}

bool TServerConnector::CancelNewOrder(const QString& login, const QString& password, int order)
{
    // A null login or password sends nothing; empty but non-null strings still go to the server.
    if (login.isNull() || password.isNull())
        return false;
    // Gone-ahead requests belong to the order being withdrawn and are dropped before the command.
    m_ahead.clear();
    BeginCommand("CancelNewOrder");
    AddField("login", login);
    AddField("password", password);
    AddField("order_id", Num(order));
    AddPartnerId();
    return RunEnvelope("?CancelNewOrder", 855);
}

void TServerConnector::ConnectFtp()
{
    // The flag is cleared before anything is tried, so a failed attempt is not repeated until a
    // failed FTP upload sets it again.
    if (!m_ftpPending)
        return;
    m_ftpPending = false;
    const QString server = ConfigValue("FTP_SERVER").text;
    const QString user = ConfigValue("FTP_USER").text;
    const QString password = ConfigValue("FTP_PASSWORD").text;
    // The old connection and session are dropped even when the settings are unchanged; an empty
    // FTP_SERVER leaves both empty, and uploads then go by HTTP.
    m_ftpDirectory = ConfigValue("FTP_DIRECTORY").text;
    m_ftpConnection.reset();
    m_ftpSession.reset();
    if (server.isEmpty())
        return;
    try {
        m_ftpSession = std::make_unique<CInternetSession>(ProgramBaseName());
        m_ftpSession->SetStatusObserver(m_statusObserver);
        QByteArray host;
        quint16 port = kFtpPort;
        SplitFtpServer(server, host, port);
        const auto userBytes = cp1250::encode(user);
        const auto passwordBytes = cp1250::encode(password);
        // The login and password must be representable in code page 1250; if either is not, no
        // connection is made and the session goes too.
        if (!userBytes || !passwordBytes) {
            m_ftpSession.reset();
            return;
        }
        m_ftpConnection = std::make_unique<CFtpConnection>(*m_ftpSession, host, port, *userBytes, *passwordBytes);
        m_ftpConnection->SetStatusObserver(m_statusObserver);
    } catch (const CInternetException& e) {
        qWarning() << "FTP connection failed:" << e.message << e.responseText;
        m_ftpConnection.reset();
        m_ftpSession.reset();
    }
}

bool TServerConnector::SendPartOrderFile(const QString& login, const QString& password, int order,
                                         const QString& name, const QString& path, IUploadProgress*, int part,
                                         int parts, const QByteArray& bytes)
{
    // A null login, password, name or path sends nothing and reports failure.
    if (login.isNull() || password.isNull() || name.isNull() || path.isNull())
        return false;
    ConnectFtp();
    bool sentByFtp = false;
    // Only whole files go by FTP; parts always go by HTTP in the request body.
    if (m_ftpConnection && parts == 0) {
        // The remote path is the build id, the order number and the file name, under FTP_DIRECTORY
        // when it is set: order 17 and file a.jpg give "<build id>/17/a.jpg".
        const QString remote = m_ftpDirectory.isEmpty()
                                   ? QStringLiteral("%1/%2/%3").arg(QLatin1String(kBuildId)).arg(order).arg(name)
                                   : QStringLiteral("%1/%2/%3/%4")
                                         .arg(m_ftpDirectory, QLatin1String(kBuildId))
                                         .arg(order)
                                         .arg(name);
        try {
            const auto remoteBytes = cp1250::encode(remote);
            // A path that cannot be encoded is handled like a failed upload by the catch below.
            if (!remoteBytes)
                throw CInternetException(m_ftpConnection.get(), 0, "Unknown error",
                                         QStringLiteral("remote path not in code page 1250: %1").arg(remote));
            m_ftpConnection->UploadFile(path, *remoteBytes);
            sentByFtp = true;
        } catch (const CInternetException& e) {
            qWarning() << "FTP upload failed, sending by HTTP:" << e.message << e.responseText;
            // The connection is rebuilt from fresh settings at the next ConnectFtp call; this file
            // still goes by HTTP below.
            m_ftpPending = true;
        }
    }

    // After an FTP upload, the HTTP request only reports it through ftp_upload, without the file.
    UseFields(UploadFields(login, password, order, name, path, part, parts, sentByFtp, bytes));
    // While this flag is set, Exchange lets StepAhead start follow-up requests during the
    // transfer.
    m_uploading = true;
    const bool accepted = RunEnvelope("?SendPartOrderFile", 632);
    m_uploading = false;
    // Only an accepted upload lets StepAhead start another upload ahead.
    m_aheadAllowed = accepted;
    // A refusal or failure ends what went ahead before anything is tried
    // again: nothing stays half sent through a pause.
    if (!accepted)
        FinishAhead();
    return accepted;
}

TServerConnector::Fields TServerConnector::StatusFields(int order, const QString& name)
{
    // Gone-ahead requests are found by comparing fields as a whole, so these must match exactly
    // what GetFileStatus sends.
    Fields f = CommandFields("GetFileStatus");
    Put(f, "id", Num(order));
    Put(f, "name", name);
    Put(f, "partner_id", Num(GetPartnerId()));
    return f;
}

TServerConnector::Fields TServerConnector::UploadFields(const QString& login, const QString& password, int order,
                                                        const QString& name, const QString& path, int part,
                                                        int parts, bool byFtp, const QByteArray& bytes)
{
    Fields f = CommandFields("SendOrderFile");
    Put(f, "login", login);
    Put(f, "password", password);
    Put(f, "order_id", Num(order));
    Put(f, "filename", name);
    Put(f, "partner_id", Num(GetPartnerId()));
    // There are three shapes: an FTP notice without data, the whole file read from the path, or
    // one part's bytes with its index and count.
    if (byFtp) {
        Put(f, "ftp_upload", QStringLiteral("1"));
    } else if (parts == 0) {
        Put(f, "orderfile", path, true);
    } else {
        // Labelled "j.count", as parts were named when cut into files.
        f.push_back({QStringLiteral("orderfile"), QStringLiteral("%1.%2").arg(part).arg(parts), true, bytes});
        Put(f, "part_index", Num(part));
        Put(f, "nb_parts", Num(parts));
    }
    return f;
}

void TServerConnector::SetNextFile(const QString& name, const QString& path)
{
    // Naming the same file again keeps what was already asked or started for it; a new name or
    // path resets both flags, so StepAhead asks its status and may start its upload once.
    if (name == m_nextName && path == m_nextPath)
        return;
    m_nextName = name;
    m_nextPath = path;
    m_nextStatusAsked = false;
    m_nextUploadStarted = false;
}

bool TServerConnector::Exchange()
{
    // A gone-ahead request answers this one only when its fields are exactly this request's and
    // compression is off.
    const auto ahead = std::find_if(m_ahead.begin(), m_ahead.end(), [this](const TAhead& a) {
        return !m_client.Compress() && a.fields == m_client.Fields();
    });
    if (ahead != m_ahead.end()) {
        // The very request went ahead: its reply is this one's. Our former
        // connection serves the next one to go ahead.
        std::unique_ptr<THttpClient> client = std::move(ahead->client);
        m_ahead.erase(ahead);
        m_client.Adopt(*client);
        // The adopted client object goes to the spare pool, for StartAhead to reuse.
        m_spareClients.push_back(std::move(client));
    } else if (!m_client.Start()) {
        return false;
    }
    // Transfers run until this request ends; while an upload runs, each turn also lets StepAhead
    // start requests for the next part or file.
    DriveTransfers([this] {
        if (m_uploading && !m_client.Ended())
            StepAhead();
        return m_client.Ended();
    });
    return m_client.Finish();
}

void TServerConnector::StepAhead()
{
    // Nothing goes ahead while an FTP connection exists or after the user cancelled.
    if (m_ftpConnection || (m_sending.dialog && m_sending.dialog->IsCancelled()))
        return;
    // The next file counts only when it is named and differs from the file being sent; its status
    // fields are built here so its reply can be found again below.
    const bool nextFile = !m_nextName.isEmpty() && m_nextName != m_sending.name;
    const Fields status = nextFile ? StatusFields(m_sending.order, m_nextName) : Fields{};
    // The next file's status is small: it is asked at once.
    if (nextFile && !m_nextStatusAsked) {
        m_nextStatusAsked = true;
        StartAhead(status, false, m_nextName);
    }
    // A second upload only after an accepted one, once this one's body is
    // out, and one at a time.
    if (!m_aheadAllowed || !m_client.BodyOut() || std::any_of(m_ahead.begin(), m_ahead.end(), [](const TAhead& a) {
            return a.upload && !a.client->Ended();
        }))
        return;
    // A part prepared by SendInParts goes first, and it is cleared once started so it is not sent
    // twice.
    if (m_nextPart) {
        StartAhead(std::move(*m_nextPart), true, m_sending.name);
        m_nextPart.reset();
        return;
    }
    // The next file, whole over HTTP or its first part, once the server
    // said it waits for it.
    if (!nextFile || m_nextUploadStarted || !m_partSize)
        return;
    // The reply used is the one from the status request started above; until it has ended, later
    // calls try again.
    const auto asked = std::find_if(m_ahead.begin(), m_ahead.end(), [&](const TAhead& a) { return a.fields == status; });
    if (asked == m_ahead.end() || !asked->client->Ended())
        return;
    // This is marked before the reply is judged, so a failed reply or another status does not make
    // later calls try this file again.
    m_nextUploadStarted = true;
    QByteArray reply;
    QString value;
    const bool answered = asked->client->Finish() && asked->client->ReadReply(reply) &&
                          JudgeReply(reply, [&](const TXmlNode& e) {
                              if (NameIs(e, "filestat"))
                                  value = AttrText(e, "value");
                          });
    // Only a "toupload" status starts the upload; any other value means the server is not waiting
    // for this file.
    if (!answered || value != u"toupload")
        return;
    // A non-negative part size sends the whole file. A negative one means parts of that many
    // bytes: only the first part is started, and its cut is kept so SendInParts can reuse it.
    if (*m_partSize >= 0) {
        StartAhead(UploadFields(m_sending.login, m_sending.password, m_sending.order, m_nextName, m_nextPath, 0, 0,
                                false),
                   true, m_nextName);
    } else if (const std::optional<TParts> parts = CutParts(m_nextPath, -*m_partSize)) {
        if (const std::optional<QByteArray> first = parts->Read(1)) {
            m_cutAhead = parts;
            StartAhead(UploadFields(m_sending.login, m_sending.password, m_sending.order, m_nextName, m_nextPath, 1,
                                    parts->count, false, *first),
                       true, m_nextName);
        }
    }
}

void TServerConnector::StartAhead(Fields fields, bool upload, const QString& name)
{
    // A spare client left by Exchange is reused before a new one is made.
    std::unique_ptr<THttpClient> client;
    if (m_spareClients.empty()) {
        client = std::make_unique<THttpClient>();
    } else {
        client = std::move(m_spareClients.back());
        m_spareClients.pop_back();
    }
    client->SetStatusObserver(m_statusObserver);
    client->ResetParams();
    // Without an open connection, the client is dropped and nothing is recorded.
    if (!client->Open(ServerScriptAddress()))
        return;
    for (const THttpClient::Field& f : fields)
        client->AddField(f);
    // One that cannot start is simply made in its turn.
    if (client->Start())
        m_ahead.push_back({std::move(fields), std::move(client), upload, name});
}

void TServerConnector::FinishAhead()
{
    DriveTransfers([this] {
        // This returns only when every gone-ahead request has ended, so none is still transferring
        // when the caller tries again.
        return std::all_of(m_ahead.begin(), m_ahead.end(), [](const TAhead& a) { return a.client->Ended(); });
    });
}

bool TServerConnector::SendOrderFile(const QString& login, const QString& password, int order,
                                     const QString& name, const QString& path, IUploadProgress* dialog)
{
    // What went ahead for files other than this one and the next is of no use.
    std::erase_if(m_ahead, [&](const TAhead& a) {
        // Unnamed entries are configuration requests and are kept for any file.
        return !a.name.isEmpty() && a.name != name && a.name != m_nextName;
    });
    // m_sending tells StepAhead which file, order and credentials are in use; the Done guard
    // clears it and any prepared part on every return, so nothing goes ahead for a finished file.
    m_sending = {login, password, name, order, dialog};
    struct Done {
        TServerConnector& self;
        ~Done()
        {
            self.m_sending = {};
            self.m_nextPart.reset();
        }
    } done{*this};

    // The settings asked once per connector go together with the status.
    if (!m_ftpConnection && !(dialog && dialog->IsCancelled())) {
        // Each setting is started ahead only if an identical request is not already waiting.
        const auto ask = [this](const char* key) {
            Fields fields = ConfigFields(QString::fromLatin1(key));
            if (std::none_of(m_ahead.begin(), m_ahead.end(), [&](const TAhead& a) { return a.fields == fields; }))
                StartAhead(std::move(fields), false, QString());
        };
        if (!m_partSize)
            ask("POST_PART_SIZE");
        if (m_ftpPending)
            for (const char* key : {"FTP_SERVER", "FTP_USER", "FTP_PASSWORD", "FTP_DIRECTORY"})
                ask(key);
    }
    QString status;
    // A status other than "toupload" counts as success, since the server is not waiting for this
    // file; a failed query goes on and sends anyway.
    if (GetFileStatus(order, name, status) && status != u"toupload")
        return true;

    // POST_PART_SIZE is in KiB and kept once found: -512 gives -524288, meaning 512 KiB parts with
    // no whole try. If it is missing, it is asked again next time and the file goes whole.
    if (!m_partSize) {
        const _ConfigValue value = ConfigValue("POST_PART_SIZE");
        if (value.found)
            m_partSize = qint64(value.ToInt()) * 1024;
    }
    qint64 partSize = m_partSize.value_or(0);

    ConnectFtp();
    const quint64 start = dialog ? dialog->GetProgress() : 0;
    bool sent = false;
    // A positive size tries the whole file and falls back to parts; zero means whole only; a
    // negative size skips the whole try and is made positive for the parts.
    if (partSize >= 0)
        sent = SendPartOrderFile(login, password, order, name, path, dialog, 0, 0, {});
    else
        partSize = -partSize;
    if (partSize > 0 && !sent) {
        // Progress made by a failed whole try is wound back to where this file started.
        if (dialog)
            dialog->SetProgress(start, false);
        sent = SendInParts(login, password, order, name, path, dialog, partSize);
    }
    return sent;
}

std::optional<TServerConnector::TParts> TServerConnector::CutParts(const QString& path, qint64 partSize)
{
    const QFileInfo info(path);
    // A path that is not a regular file, or a non-positive size, gives no cut.
    if (partSize <= 0 || !info.isFile())
        return std::nullopt;
    TParts parts;
    parts.path = path;
    parts.size = info.size();
    parts.partSize = partSize;
    // 2500 bytes in 1024-byte parts give 3 parts, of 1024, 1024 and 452 bytes.
    parts.count = int(parts.size / partSize) + 1;
    return parts;
}

std::optional<QByteArray> TServerConnector::TParts::Read(int j) const
{
    QFile file(path);
    // Parts are numbered from 1, so part 3 of 1024-byte parts starts at byte 2048.
    const qint64 at = qint64(j - 1) * partSize;
    const qint64 length = std::min(partSize, size - at);
    // A file whose size has changed since it was cut is refused, as is a part number outside 1 to
    // count.
    if (j < 1 || j > count || !file.open(QIODevice::ReadOnly) || file.size() != size || !file.seek(at)) {
        qWarning() << "cannot read part" << j << "of" << path;
        return std::nullopt;
    }
    QByteArray bytes = file.read(length);
    // A short read fails the part rather than sending fewer bytes.
    if (bytes.size() != length) {
        qWarning() << "cannot read part" << j << "of" << path;
        return std::nullopt;
    }
    return bytes;
}

bool TServerConnector::SendInParts(const QString& login, const QString& password, int order, const QString& name,
                                   const QString& path, IUploadProgress* dialog, qint64 partSize)
{
    std::optional<TParts> parts;
    // A cut made by StepAhead for the same file and part size is reused, and any stored cut is
    // dropped either way.
    if (m_cutAhead && m_cutAhead->path == path && m_cutAhead->partSize == partSize)
        parts = m_cutAhead;
    else
        parts = CutParts(path, partSize);
    m_cutAhead.reset();
    if (!parts)
        return false;
    const int count = parts->count;

    bool accepted = false;
    // The next part is read before the current one is sent, so it can be offered to StepAhead
    // through m_nextPart while this one transfers; a part that cannot be read ends the upload when
    // its turn comes.
    std::optional<QByteArray> bytes = parts->Read(1);
    for (int j = 1; j <= count; ++j) {
        if (!bytes)
            return false;
        std::optional<QByteArray> next;
        m_nextPart.reset();
        if (j < count && (next = parts->Read(j + 1)))
            m_nextPart = UploadFields(login, password, order, name, path, j + 1, count, false, *next);
        for (int attempt = 1;; ++attempt) {
            // Each try remembers the progress before it, so a refused try is wound back before the
            // wait.
            const quint64 position = dialog ? dialog->GetProgress() : 0;
            accepted = SendPartOrderFile(login, password, order, name, path, dialog, j, count, *bytes);
            if (dialog && dialog->IsCancelled())
                return false;
            if (accepted)
                break;
            if (dialog)
                dialog->SetProgress(position, false);
            // After kPartAttempts refused tries, the whole upload fails.
            if (attempt >= kPartAttempts)
                return false;
            // The waits double: 1, 2 and 4 seconds after the first, second and third refusal.
            const int seconds = kPartRetryWaitSeconds << (attempt - 1);
            // A retry-wait hook replaces the event-pumping pause, and returning false from it ends
            // the upload.
            if (m_retryWait) {
                if (!m_retryWait(seconds))
                    return false;
            } else {
                PumpEventsFor(std::chrono::seconds(seconds));
            }
        }
        bytes = std::move(next);
    }
    // Reaching here means every part was accepted, the last one included.
    return accepted;
}

} // namespace zv
