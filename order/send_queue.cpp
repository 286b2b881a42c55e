/*
 * Keeps a queue of orders whose files are uploaded in the background on one worker thread, with
 * each order's state mirrored on disk. Queue.txt lists the live orders, and each order's folder
 * under "Queue" holds files.txt, payment.txt and, for an order made without the server, order.json
 * and order.xml. Add and AddOffline write that folder, put an Entry in m_entries and wake the
 * worker. Run takes the first runnable entry and SendEntry then opens it at the server if needed,
 * skips files already there, uploads the rest with retries and finishes, cancels or leaves it
 * waiting. The window thread and the worker share each Entry's state under m_mutex, signal each
 * other through m_wake, and the window reads snapshots through Orders and TakeSteps.
 */
#include "order/send_queue.h"

#include "base/rc4.h"
#include "net/internet_handle.h"
#include "net/kept_replies.h"
#include "net/server_connector.h"
#include "net/upload_progress.h"
#include "order/incomplete_orders.h"
#include "order/internet_status_dispatcher.h"
#include "order/order_file.h"
#include "records/price_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtDebug>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unistd.h>

namespace zv {

namespace {

// Lines of "number<tab>folder" for entries that are neither ended nor superseded, read back by
// Load and QueuedNumbers.
constexpr auto kListName = "Queue.txt";
// The login, the password line, then one "name<tab>path<tab>size" line per file.
constexpr auto kFilesName = "files.txt";
// Written by PaymentRecord and read by ReadPaymentRecord, so that an order finished after a
// restart can still open its payment page.
constexpr auto kPaymentName = "payment.txt";
// An offline order's record and the customer's own order file.
constexpr auto kOfflineName = "order.json";
// A copy of the customer's order file. Once the order gets its server number, KeepSentOrderFile
// keeps it as "<number>.xml" in the working folder.
constexpr auto kOrderFileName = "order.xml";
// Progress reaches the windows at most this often.
constexpr qint64 kChangedIntervalMs = 200;

// The password line of files.txt is enciphered behind this; a line
// without it is a password kept plain by an earlier version.
constexpr QByteArrayView kHiddenMark = "rc4:";

// The mark is prepended so that ShownPassword can tell this form from a plain line.
QByteArray HiddenPassword(const QString& password)
{
    return kHiddenMark.toByteArray() + HiddenText(password);
}

// A line with the mark has it cut off before ShownText; any other line is taken whole as UTF-8.
QString ShownPassword(const QByteArray& line)
{
    return line.startsWith(kHiddenMark) ? ShownText(line.mid(kHiddenMark.size())) : QString::fromUtf8(line);
}

// What the payment page needs of an order and its client, kept beside the
// order's files so that an order finished after a restart still opens it.
// One listing serves writing and reading.
template <typename Visit>
void VisitPaymentFields(_OrderInfo& o, _ClientInfo& c, Visit&& visit)
{
    // The order of these calls is the order of the record's lines, and a field added here is both
    // written and read. The reader leaves a field alone when its key is missing, so a record
    // written before the field existed still loads.
    visit("order.clientId", o.clientId);
    visit("order.login", o.login);
    visit("order.usepoints", o.usepoints);
    visit("order.order_id", o.order_id);
    visit("order.price", o.price);
    visit("order.correctionPrice", o.correctionPrice);
    visit("order.lab_id", o.lab_id);
    visit("order.payment_id", o.payment_id);
    visit("order.payment_extengine", o.payment_extengine);
    visit("client.id", c.id);
    visit("client.login", c.login);
    visit("client.partner_id", c.partner_id);
    visit("client.punkty", c.punkty);
    visit("client.imie", c.imie);
    visit("client.nazwisko", c.nazwisko);
    visit("client.ulica", c.ulica);
    visit("client.kod", c.kod);
    visit("client.miasto", c.miasto);
    visit("client.telefon", c.telefon);
    visit("client.komorka", c.komorka);
    visit("client.email", c.email);
    visit("client.firma", c.firma);
    visit("client.nip", c.nip);
}

// Text fields pass unchanged. Every number goes through the double overload with 12 significant
// digits, so a bool is written as "1" or "0", and an int order_id of 12345 as "12345".
QString FieldText(const QString& value) { return value; }
template <typename Number>
QString FieldText(Number value)
{
    return QString::number(value, 'g', 12);
}
void SetField(QString& field, const QString& text) { field = text; }
template <typename Number>
void SetField(Number& field, const QString& text)
{
    field = Number(text.toDouble());
}

// "key<tab>value" lines; a value's backslashes, tabs and line ends escaped.
QByteArray PaymentRecord(_OrderInfo order, _ClientInfo client)
{
    // Takes copies because VisitPaymentFields hands out non-const references.
    QByteArray text;
    VisitPaymentFields(order, client, [&](const char* key, const auto& field) {
        QString value = FieldText(field);
        // Backslashes are doubled first; otherwise the backslash that each later escape adds would
        // be doubled too. A value "a<tab>b" is written as "a\tb".
        value.replace(u'\\', QStringLiteral("\\\\"))
            .replace(u'\t', QStringLiteral("\\t"))
            .replace(u'\n', QStringLiteral("\\n"))
            .replace(u'\r', QStringLiteral("\\r"));
        text += QByteArray(key) + '\t' + value.toUtf8() + '\n';
    });
    return text;
}

void ReadPaymentRecord(const QByteArray& text, _OrderInfo& order, _ClientInfo& client)
{
    QHash<QByteArray, QString> values;
    // A line without a tab, such as the empty one after the last line end, is skipped. The key is
    // the text before the first tab.
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QString escaped = QString::fromUtf8(line.mid(tab + 1));
        QString value;
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            // A backslash at the very end is kept as it is. An escape other than t, n or r yields
            // the character itself, so "\\" turns back into a single backslash.
            if (escaped[i] != u'\\' || i + 1 == escaped.size()) {
                value += escaped[i];
                continue;
            }
            const QChar c = escaped[++i];
            value += c == u't' ? QChar(u'\t') : c == u'n' ? QChar(u'\n') : c == u'r' ? QChar(u'\r') : c;
        }
        // A key that appears twice keeps its last value, because insert replaces the earlier one.
        values.insert(line.left(tab), value);
    }
    // Fields with no line in the record keep whatever value the caller passed in.
    VisitPaymentFields(order, client, [&](const char* key, auto& field) {
        if (const auto it = values.constFind(QByteArray(key)); it != values.constEnd())
            SetField(field, *it);
    });
}

} // namespace

// One queued order. It is held through shared_ptr so that the worker keeps its entry alive after
// it leaves m_entries, and the window thread reads the fields marked as under the mutex.
struct TSendQueue::Entry {
    struct File {
        QString name;
        QString path;
        qint64 size = 0;
        // Only a frozen path is deleted after its upload; an unfrozen one is the user's or a
        // temporary file, sent from where it is.
        bool frozen = false; // a link of ours, removed once the server has it
        // Set by the server check or after a successful upload, so a later run skips the file.
        bool sent = false;   // worker only
    };

    int number = 0;
    // Differs from the number when an earlier copy's folder still existed, e.g. "57_2".
    QString folder; // the order's folder name under "Queue"
    QString login;
    QString password;
    // The worker reads and marks these without the lock once the entry is queued.
    std::vector<File> files; // the worker's once queued
    _OrderInfo order;
    _ClientInfo client;
    TQueueSeams seams;
    // Set by Load for orders that already have a server number, and kept set when the check was
    // interrupted.
    bool checkServer = false; // a previous run may have sent some files
    // Made without the server and not opened yet (worker's once queued).
    std::shared_ptr<TOfflineOrder> offline;

    // Under the queue's mutex.
    QueueState state = QueueState::Waiting;
    // A paused entry is skipped by Run unless cancel is also set.
    bool paused = false;
    bool cancel = false;
    // Set when the same number is queued again. FindLocked, Orders, Pending and the saved list
    // then ignore this copy.
    bool superseded = false; // queued again: this copy ends silently
    // Set once the order reached its end state. It stays in m_entries until TakeEnded removes it.
    bool ended = false;
    int filesSent = 0;
    quint64 bytes = 0;
    // Rolled back to a file's starting value after a failed try, through SetProgress.
    quint64 position = 0; // bytes of the files the server confirmed
    // Grows with each OnRequestSent and is reset when a file's position is set.
    quint64 inFlight = 0; // bytes of the file going now
    TRecentRate rate;
    QString finishText;
    // Steps are collected, and CurrentFile waits for the window, only while this is set.
    bool record = false;
    std::vector<TProgressStep> steps;
    // A file's try waits until the window has shown its start (and had its
    // chance to cancel), as when the window itself sent.
    bool awaitingWindow = false;
    // Offline orders: the customer's "Spróbuj teraz", the price question
    // and its answer (-1: none yet), why the order is held.
    bool retryNow = false;
    // The old and new price shown to the customer, before and now.
    std::optional<std::pair<double, double>> priceQuestion;
    int priceAnswer = -1;
    QString note;
};

// The worker's side of one order's upload: the progress the upload commands
// drive, the status observer that counts the bytes, and the transfer waiter
// that gives the file in flight up on a pause, a cancel or a stop.
class TSendQueue::Worker final : public IUploadProgress, public CInternetStatusDispatcher, public ITransferWait {
public:
    // The worker installs itself as the thread's transfer waiter and the destructor puts the
    // previous one back, so Worker objects on one thread must end in the reverse order of their
    // making.
    Worker(TSendQueue& queue, std::shared_ptr<Entry> entry)
        : m_queue(queue), m_entry(std::move(entry)), m_previous(SetThreadTransferWait(this))
    {
    }
    ~Worker() override { SetThreadTransferWait(m_previous); }

    // IUploadProgress
    quint64 GetProgress() const override
    {
        // Confirmed bytes plus the bytes of the file in flight.
        std::lock_guard lock(m_queue.m_mutex);
        return m_entry->position + m_entry->inFlight;
    }
    // Clears inFlight because position now includes or replaces it. retry marks the rollback to a
    // file's start after a failed try.
    void SetProgress(quint64 position, bool retry) override
    {
        std::lock_guard lock(m_queue.m_mutex);
        m_entry->position = position;
        m_entry->inFlight = 0;
        StepLocked({TProgressStep::Position, {}, position, retry});
    }
    bool IsCancelled() const override
    {
        // True when the entry is paused, cancelled or superseded, or the queue is stopping.
        std::lock_guard lock(m_queue.m_mutex);
        return InterruptedLocked();
    }

    // CInternetStatusDispatcher
    void OnRequestSent(quint32 bytes) override
    {
        {
            std::lock_guard lock(m_queue.m_mutex);
            m_entry->inFlight += bytes;
            m_entry->rate.Add(SystemTickCount(), m_entry->position + m_entry->inFlight);
            StepLocked({TProgressStep::BytesSent, {}, bytes, false});
        }
        Changed(false);
    }

    // ITransferWait: only uploads are given up; the withdrawal runs to its end.
    bool Waiting(const TransferWaitState&) override { return !(m_uploading && IsCancelled()); }
    void Done() override {}

    void SetUploading(bool uploading) { m_uploading = uploading; }

    // When the window records steps, the worker blocks here until StepsShown clears
    // awaitingWindow, RecordSteps stops recording, or the order is interrupted. Each of these
    // notifies m_wake.
    void CurrentFile(const QString& name)
    {
        std::unique_lock lock(m_queue.m_mutex);
        if (!m_entry->record)
            return;
        StepLocked({TProgressStep::CurrentFile, name, 0, false});
        m_entry->awaitingWindow = true;
        m_queue.m_wake.wait(lock, [this] {
            return !m_entry->awaitingWindow || !m_entry->record || InterruptedLocked();
        });
    }

    // The pause between tries; false when the order was interrupted.
    bool Pause(int seconds)
    {
        // A customer who just paused or cancelled is not kept waiting for a try that will not be made.
        if (IsCancelled())
            return false;
        // A wait given through the seams replaces the timed wait, and interruption is checked only
        // after it returns.
        if (m_entry->seams.wait) {
            m_entry->seams.wait(seconds);
            return !IsCancelled();
        }
        std::unique_lock lock(m_queue.m_mutex);
        // Pause, Cancel, Stop and the other setters notify m_wake, so the wait ends early on an
        // interruption.
        m_queue.m_wake.wait_for(lock, std::chrono::seconds(seconds), [this] { return InterruptedLocked(); });
        return !InterruptedLocked();
    }

    // Tells the windows, at most every kChangedIntervalMs unless now.
    void Changed(bool now)
    {
        // m_lastChanged starts at the clock's epoch, so the first call always emits. Calls at 0,
        // 150 and 250 ms emit at 0 and 250.
        const auto t = std::chrono::steady_clock::now();
        if (!now && t - m_lastChanged < std::chrono::milliseconds(kChangedIntervalMs))
            return;
        m_lastChanged = t;
        emit m_queue.changed();
    }

private:
    bool InterruptedLocked() const
    {
        // The one definition of interruption used by every wait and by IsCancelled; the caller
        // must hold m_mutex.
        return m_entry->paused || m_entry->cancel || m_entry->superseded || m_queue.m_stopping;
    }
    void StepLocked(TProgressStep step)
    {
        if (m_entry->record)
            m_entry->steps.push_back(std::move(step));
    }

    TSendQueue& m_queue;
    std::shared_ptr<Entry> m_entry;
    ITransferWait* m_previous;
    bool m_uploading = false;
    std::chrono::steady_clock::time_point m_lastChanged{};
};

// 2.5e6 gives "2.5 MB/s" and 450000 gives "450 kB/s". Zero or a negative rate gives an empty text,
// which QueueStatusText leaves out.
QString RateText(double bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return {};
    if (bytesPerSecond >= 1e6)
        return QString::asprintf("%.1f MB/s", bytesPerSecond / 1e6);
    return QString::asprintf("%.0f kB/s", bytesPerSecond / 1e3);
}

// 59 gives "59 s", 61 rounds up to "2 min", and 3601 gives (3601 + 59) / 60 = 61 minutes, "1 h 1
// min". A negative value, meaning unknown, gives an empty text.
QString TimeLeftText(qint32 seconds)
{
    if (seconds < 0)
        return {};
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    // Rounded up: "zostało 0 min" would be a lie.
    const qint32 minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

// Decimal megabytes: 1500000 bytes give "1.5 MB".
QString BytesText(quint64 bytes)
{
    return QString::asprintf("%.1f MB", double(bytes) / 1e6);
}

QString QueueNumberText(const TQueuedOrderView& order)
{
    // An order made without the server has no server number to show yet.
    return order.offline ? QStringLiteral("czeka na połączenie") : QString::number(order.number);
}

QString QueueStateText(const TQueuedOrderView& order)
{
    // For such an order, a pending price question outranks a pause, and a pause with a note shows
    // that note.
    if (order.offline) {
        if (order.priceQuestion)
            return QStringLiteral("zmieniona cena: czeka na odpowiedź");
        if (order.paused && !order.note.isEmpty())
            return QStringLiteral("wstrzymane: ") + order.note;
        return order.paused ? QStringLiteral("wstrzymane") : QStringLiteral("czeka na połączenie");
    }
    switch (order.state) {
    case QueueState::Waiting:
        return order.paused ? QStringLiteral("wstrzymane") : QStringLiteral("czeka w kolejce");
    case QueueState::Sending:
        return order.paused ? QStringLiteral("wstrzymywanie...") : QStringLiteral("wysyłanie");
    case QueueState::Sent:
        return QStringLiteral("wysłane");
    case QueueState::Incomplete:
        return QStringLiteral("niekompletne");
    case QueueState::Cancelled:
        return QStringLiteral("anulowane");
    case QueueState::CancelRefused:
        return QStringLiteral("nie anulowane");
    }
    return {};
}

QString QueueStatusText(const TQueuedOrderView& order)
{
    if (order.offline) {
        const QString text =
            QStringLiteral("Wysyłanie w tle: zlecenie czeka na połączenie, %1 plików").arg(order.files);
        return order.paused || order.priceQuestion ? text + QStringLiteral(", ") + QueueStateText(order) : text;
    }
    // E.g. "zlecenie 123, 2 z 5 plików", followed by the rate and the time left only while the
    // order is sending and not paused.
    QString text = QStringLiteral("Wysyłanie w tle: zlecenie %1, %2 z %3 plików")
                       .arg(QueueNumberText(order))
                       .arg(order.filesSent)
                       .arg(order.files);
    // A waiting, ended or paused order shows its state text in place of the rate.
    if (order.state != QueueState::Sending || order.paused)
        return text + QStringLiteral(", ") + QueueStateText(order);
    if (const QString rate = RateText(order.bytesPerSecond); !rate.isEmpty())
        text += QStringLiteral(", ") + rate;
    if (const QString left = TimeLeftText(order.secondsLeft); !left.isEmpty())
        text += QStringLiteral(", zostało ") + left;
    return text;
}

TSendQueue::TSendQueue(QString workingFolder, TQueueSeams seams)
    : m_folder(std::move(workingFolder)), m_seams(std::move(seams))
{
}

TSendQueue::~TSendQueue()
{
    // Joins the worker, so every upload in progress is interrupted before the queue goes away.
    Stop();
}

// Empty when the number is unknown or only a superseded copy holds it.
QString TSendQueue::OrderFolder(int number) const
{
    std::lock_guard lock(m_mutex);
    const auto entry = FindLocked(number);
    return entry ? m_folder + QStringLiteral("/Queue/") + entry->folder : QString();
}

// A superseded copy may share its number with its replacement; skipping it makes every lookup by
// number reach the live copy.
std::shared_ptr<TSendQueue::Entry> TSendQueue::FindLocked(int number) const
{
    for (const auto& entry : m_entries)
        if (entry->number == number && !entry->superseded)
            return entry;
    return nullptr;
}

void TSendQueue::SaveListLocked() const
{
    // With no working folder the queue lives in memory only, and nothing is written here or
    // elsewhere.
    if (m_folder.isEmpty())
        return;
    QByteArray text;
    for (const auto& entry : m_entries)
        if (!entry->ended && !entry->superseded)
            text += QByteArray::number(entry->number) + '\t' + entry->folder.toUtf8() + '\n';
    // Rewritten whole on every change; the folder is synced after the write.
    if (!order_file::WriteAtomically(m_folder + QLatin1Char('/') + QLatin1String(kListName), text))
        qWarning() << "send queue: the list could not be written";
    order_file::SyncFolder(m_folder);
}

// Reads the saved list without loading it. Only positive numbers are returned, so the negative
// keys of orders made without the server are left out.
QList<int> TSendQueue::QueuedNumbers(const QString& workingFolder)
{
    QList<int> numbers;
    QFile list(workingFolder + QLatin1Char('/') + QLatin1String(kListName));
    if (workingFolder.isEmpty() || !list.open(QIODevice::ReadOnly))
        return numbers;
    for (const QByteArray& line : list.readAll().split('\n')) {
        bool ok = false;
        const int number = line.split('\t').value(0).toInt(&ok);
        if (ok && number > 0)
            numbers << number;
    }
    return numbers;
}

// A folder under "Queue" that this call does not keep is removed at the end, so Load must run
// before any Add or AddOffline whose folder should survive.
int TSendQueue::Load()
{
    if (m_folder.isEmpty())
        return 0;
    QFile list(m_folder + QLatin1Char('/') + QLatin1String(kListName));
    QStringList kept;
    std::lock_guard lock(m_mutex);
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : list.readAll().split('\n')) {
            const QList<QByteArray> cells = line.split('\t');
            bool ok = false;
            int number = cells.value(0).toInt(&ok);
            // Skips unparsable lines, number 0, lines without a folder and numbers already loaded.
            // A skipped order's folder is then removed below.
            if (!ok || number == 0 || cells.size() < 2 || FindLocked(number))
                continue;
            auto entry = std::make_shared<Entry>();
            entry->number = number;
            entry->folder = QString::fromUtf8(cells[1]);
            QFile files(m_folder + QStringLiteral("/Queue/") + entry->folder + QLatin1Char('/') +
                        QLatin1String(kFilesName));
            if (!files.open(QIODevice::ReadOnly))
                continue; // the order's incomplete marker offers it instead
            const QList<QByteArray> lines = files.readAll().split('\n');
            // Without both a login line and a password line, the order cannot be sent.
            if (lines.size() < 2)
                continue;
            entry->login = QString::fromUtf8(lines[0]);
            entry->password = ShownPassword(lines[1]);
            QFile payment(m_folder + QStringLiteral("/Queue/") + entry->folder + QLatin1Char('/') +
                          QLatin1String(kPaymentName));
            if (payment.open(QIODevice::ReadOnly))
                ReadPaymentRecord(payment.readAll(), entry->order, entry->client);
            QFile offline(m_folder + QStringLiteral("/Queue/") + entry->folder + QLatin1Char('/') +
                          QLatin1String(kOfflineName));
            // An offline record overrides the login, password and order read from files.txt and
            // payment.txt.
            if (offline.open(QIODevice::ReadOnly)) {
                std::optional<TOfflineOrder> made = ParseOfflineOrder(offline.readAll());
                // An unreadable offline record drops the entry, and its folder is removed below.
                if (!made)
                    continue;
                entry->login = made->order.login;
                entry->password = made->order.password;
                entry->order = made->order;
                // Opened just before a kill that left the list as it was.
                if (number < 0 && made->order.order_id > 0) {
                    number = entry->number = made->order.order_id;
                    KeepSentOrderFile(*entry);
                }
                // An order still without a server number keeps order_id 0.
                entry->order.order_id = std::max(number, 0);
                // The next key moves below every key loaded: keys -1 and -3 make the next one -4.
                if (number < 0) {
                    entry->offline = std::make_shared<TOfflineOrder>(std::move(*made));
                    m_nextOfflineKey = std::min(m_nextOfflineKey, number - 1);
                }
            } else if (number < 0) {
                continue;
            }
            // File lines start at the third line. A line with fewer than three cells is skipped,
            // and so is its size.
            for (qsizetype i = 2; i < lines.size(); ++i) {
                const QList<QByteArray> f = lines[i].split('\t');
                if (f.size() < 3)
                    continue;
                Entry::File file;
                file.name = QString::fromUtf8(f[0]);
                file.path = QString::fromUtf8(f[1]);
                file.size = f[2].toLongLong();
                // Only a file inside the queue's own folder is one of its links, to be removed
                // after upload.
                file.frozen = file.path.startsWith(m_folder + QStringLiteral("/Queue/"));
                entry->bytes += quint64(file.size);
                entry->files.push_back(file);
            }
            entry->checkServer = number > 0;
            // Every loaded order starts paused, so nothing is sent until Resume or ResumeAll.
            entry->paused = true; // until the customer says so
            kept << entry->folder;
            m_entries.push_back(entry);
        }
    }
    // Folders of orders that ended just before a kill.
    const QDir queueDir(m_folder + QStringLiteral("/Queue"));
    // Removes every folder the list did not account for, including those of entries skipped above.
    for (const QString& name : queueDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!kept.contains(name))
            QDir(queueDir.filePath(name)).removeRecursively();
    return int(m_entries.size());
}

// Queues an order that already has its server number. recordSteps starts step recording, so the
// first file waits for StepsShown.
bool TSendQueue::Add(int number, const QString& login, const QString& password, const QList<TQueuedFile>& files,
                     const _OrderInfo& order, const _ClientInfo& client, TQueueSeams seams, bool recordSteps)
{
    auto entry = std::make_shared<Entry>();
    entry->number = number;
    entry->login = login;
    entry->password = password;
    entry->order = order;
    entry->client = client;
    entry->seams = std::move(seams);
    entry->record = recordSteps;
    return AddEntry(entry, files);
}

// Writes the order's folder first and only then makes the entry visible. On any failure it returns
// false before the entry joins m_entries.
bool TSendQueue::AddEntry(const std::shared_ptr<Entry>& entry, const QList<TQueuedFile>& files,
                          const QString& orderFilePath)
{
    const int number = entry->number;
    const QString& login = entry->login;
    const QString& password = entry->password;
    // A previous copy of this order may still be sending from its folder.
    QString folder = number > 0 ? QString::number(number) : QStringLiteral("offline_%1").arg(-number);
    // A folder left by an earlier copy still sending is not reused: number 57 becomes "57", then
    // "57_2", "57_3" and so on.
    for (int n = 2; !m_folder.isEmpty() && QFileInfo::exists(m_folder + QStringLiteral("/Queue/") + folder); ++n)
        folder = QStringLiteral("%1_%2").arg(number).arg(n);
    entry->folder = folder;
    const QString path = m_folder + QStringLiteral("/Queue/") + folder;
    // A folder that cannot be made means the order is not queued.
    if (!m_folder.isEmpty() && !QDir().mkpath(path))
        return false;

    QByteArray manifest = login.toUtf8() + '\n' + HiddenPassword(password) + '\n';
    for (const TQueuedFile& f : files) {
        // The size is measured from the file as it is now, and is recorded even if the link below
        // fails.
        Entry::File file{f.name, f.path, QFileInfo(f.path).size()};
        // A link keeps the prepared file as it is now, whatever happens to
        // the temporary folder or the photo; across file systems the file
        // is sent from where it is.
        if (!m_folder.isEmpty()) {
            const QString link = path + QLatin1Char('/') + f.name;
            // A stale link of the same name would make link fail, so it is removed first. A
            // temporary file falls back to a copy; any other file keeps its own path and stays
            // unfrozen.
            QFile::remove(link);
            if (::link(QFile::encodeName(f.path).constData(), QFile::encodeName(link).constData()) == 0 ||
                (f.temporary && QFile::copy(f.path, link))) {
                file.path = link;
                file.frozen = true;
            }
        }
        manifest += file.name.toUtf8() + '\t' + file.path.toUtf8() + '\t' + QByteArray::number(file.size) + '\n';
        entry->bytes += quint64(file.size);
        entry->files.push_back(file);
    }
    if (!m_folder.isEmpty()) {
        // The folder is restricted to its owner because files.txt holds the login and the
        // password.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // payment.txt and files.txt are each written atomically; either failing returns false.
        if (!order_file::WriteAtomically(path + QLatin1Char('/') + QLatin1String(kPaymentName),
                                         PaymentRecord(entry->order, entry->client)) ||
            !order_file::WriteAtomically(path + QLatin1Char('/') + QLatin1String(kFilesName), manifest))
            return false;
        if (entry->offline) {
            // The customer's order file is copied if given, and a failed copy is not an error. The
            // offline record, however, must be written.
            if (!orderFilePath.isEmpty())
                QFile::copy(orderFilePath, path + QLatin1Char('/') + QLatin1String(kOrderFileName));
            if (!order_file::WriteAtomically(path + QLatin1Char('/') + QLatin1String(kOfflineName),
                                             OfflineOrderText(*entry->offline)))
                return false;
        }
        order_file::SyncFolder(path);
    }
    QString dropFolder;
    {
        std::lock_guard lock(m_mutex);
        std::shared_ptr<Entry> sending;
        bool replaced = false;
        // The first live entry with this number is replaced in place, so the new copy keeps the
        // old one's place in the line.
        for (auto& old : m_entries) {
            if (old->number == number && !old->superseded && !old->ended) {
                // The new copy takes its place in the line; one being sent
                // is given up and dropped by the worker.
                old->superseded = true;
                // A copy being sent stays in m_entries, marked superseded, until its worker sees
                // the interruption and erases it. A copy not being sent has its folder removed
                // here.
                if (old->state == QueueState::Sending)
                    sending = old;
                else
                    dropFolder = old->folder;
                old = entry;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_entries.push_back(entry);
        if (sending)
            m_entries.push_back(sending);
        // Saved after the replacement, so the list names the new copy's folder.
        SaveListLocked();
    }
    // The folder is removed after the lock is released, keeping file work out of the critical
    // section.
    if (!dropFolder.isEmpty() && !m_folder.isEmpty())
        QDir(m_folder + QStringLiteral("/Queue/") + dropFolder).removeRecursively();
    m_wake.notify_all();
    EnsureWorker();
    emit changed();
    return true;
}

int TSendQueue::AddOffline(const TOfflineOrder& order, const QList<TQueuedFile>& files, const QString& orderFilePath)
{
    auto entry = std::make_shared<Entry>();
    {
        std::lock_guard lock(m_mutex);
        // Offline keys count down from m_nextOfflineKey, and a key is used up even when AddEntry
        // then fails.
        entry->number = m_nextOfflineKey--;
    }
    entry->offline = std::make_shared<TOfflineOrder>(order);
    entry->order = order.order;
    if (order.newClient)
        entry->client = *order.newClient;
    // Returns the negative key, or 0 when the order could not be queued.
    return AddEntry(entry, files, orderFilePath) ? entry->number : 0;
}

void TSendQueue::RetryNow()
{
    {
        std::lock_guard lock(m_mutex);
        // Every entry is flagged, but only OpenOffline's wait between tries reads the flag, and it
        // clears it.
        for (const auto& entry : m_entries)
            entry->retryNow = true;
    }
    m_wake.notify_all();
}

void TSendQueue::AnswerPrice(int key, bool send)
{
    {
        std::lock_guard lock(m_mutex);
        // An answer is taken only while a price question is pending: 1 to send, 0 to refuse.
        if (const auto entry = FindLocked(key); entry && entry->priceQuestion)
            entry->priceAnswer = send ? 1 : 0;
    }
    m_wake.notify_all();
}

void TSendQueue::KeepSentOrderFile(const Entry& entry) const
{
    // The customer's own order file becomes the sent order's, as for an order opened at once.
    if (m_folder.isEmpty())
        return;
    const QString sent = m_folder + QStringLiteral("/%1.xml").arg(entry.number);
    const QString own = m_folder + QStringLiteral("/Queue/") + entry.folder + QLatin1Char('/') + QLatin1String(kOrderFileName);
    // Never overwrites: the copy is made only when "<number>.xml" is absent and the own file
    // exists.
    if (!QFileInfo::exists(sent) && QFileInfo::exists(own) && !QFile::copy(own, sent))
        qWarning() << "send queue: the sent order's file could not be kept";
}

void TSendQueue::SaveOffline(const Entry& entry) const
{
    if (m_folder.isEmpty() || !entry.offline)
        return;
    TOfflineOrder kept = *entry.offline;
    // A copy is written so that the stored order_id is the server number once there is one, and 0
    // while the key is negative.
    kept.order.order_id = entry.number > 0 ? entry.number : 0;
    const QString path = m_folder + QStringLiteral("/Queue/") + entry.folder;
    if (!order_file::WriteAtomically(path + QLatin1Char('/') + QLatin1String(kOfflineName), OfflineOrderText(kept)))
        qWarning() << "send queue: an offline order's record could not be written";
}

TSendQueue::OfflineEnd TSendQueue::OpenOffline(const std::shared_ptr<Entry>& entry, TServerConnector& connector)
{
    TOfflineOrder& made = *entry->offline;
    // Superseded is not part of this interruption test, unlike InterruptedLocked.
    const auto interruptedLocked = [&] { return entry->paused || entry->cancel || m_stopping; };
    // A held order ends paused, with the reason shown as its note.
    const auto hold = [&](const QString& note) {
        std::lock_guard lock(m_mutex);
        entry->paused = true;
        entry->note = note;
        return OfflineEnd::Held;
    };
    // The pause between tries doubles after each failed round, up to kConnectLongestWaitSeconds.
    int wait = kConnectFirstWaitSeconds;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            // Cancel is tested before the other interruptions, so a cancelled order is dropped
            // rather than held.
            if (entry->cancel)
                return OfflineEnd::Dropped;
            if (interruptedLocked())
                return OfflineEnd::Held;
            // Each round shows the order as waiting again and clears the last round's note.
            entry->state = QueueState::Waiting;
            entry->note.clear();
        }
        emit changed();
        // While the server does not answer, the loop only waits and tries again.
        if (ServerAnswers()) {
            // The first answer after an offline spell clears the kept replies' offline flag and
            // announces the connection.
            if (TKeptReplies* kept = KeptReplies(); kept && kept->Offline()) {
                kept->SetOffline(false);
                emit connected();
            }
            TPriceList prices;
            QString promo = made.promoCode;
            // A failed or empty price list is not an error: the round falls through to the wait
            // and the next round asks again.
            const bool priced = connector.GetPrices(made.order.login, made.order.password, promo, prices,
                                                    made.priceListLab) &&
                                prices.GetSize() > 0;
            const double openPrice = connector.ConfigValue("SESSION_OPEN_PRICE").ToDouble();
            if (priced) {
                const std::optional<float> amount = OfflineAmount(made.lines, prices, openPrice);
                if (!amount)
                    return hold(QStringLiteral("formatu nie ma już w cenniku"));
                // What the customer pays: the prints and the colour correction.
                const float correction =
                    OfflineCorrection(made, !connector.ConfigValue("HIDE_CORRECT_COLORS_OPTION").IsOn(),
                                      connector.ConfigValue("CORRECTION_ADD_PRICE").ToDouble());
                const double before = double(made.order.price) + double(made.order.correctionPrice);
                const double now = double(*amount) + double(correction);
                // Half a grosz is the tolerance: with 40.00 before, 40.004 now passes silently,
                // while 40.01 asks the customer.
                if (std::abs(now - before) >= 0.005) {
                    {
                        std::lock_guard lock(m_mutex);
                        entry->priceQuestion = std::pair{before, now};
                        entry->priceAnswer = -1;
                    }
                    emit changed();
                    // The signals go out without the lock. The worker then blocks until
                    // AnswerPrice, a pause, a cancel or Stop.
                    emit priceChanged(entry->number, before, now);
                    std::unique_lock lock(m_mutex);
                    m_wake.wait(lock, [&] { return entry->priceAnswer >= 0 || interruptedLocked(); });
                    const int answer = entry->priceAnswer;
                    entry->priceQuestion.reset();
                    entry->priceAnswer = -1;
                    // An answer of -1 means the wait ended by interruption: a cancelled order is
                    // dropped, anything else is held with no note.
                    if (answer != 1) {
                        lock.unlock();
                        if (answer == 0)
                            return hold(QStringLiteral("nowa cena nie przyjęta"));
                        return entry->cancel ? OfflineEnd::Dropped : OfflineEnd::Held;
                    }
                    lock.unlock();
                    // The accepted prices are stored and saved before the order is opened, so a
                    // restart does not ask again.
                    made.order.price = *amount;
                    made.order.correctionPrice = correction;
                    SaveOffline(*entry);
                }
                // The callback lets the opening save the offline record at each step it reaches.
                const OfflineOpen opened =
                    OpenOfflineOrder(connector, made, prices, m_folder, [&] { SaveOffline(*entry); });
                // The account may be made now, whatever came next.
                SaveOffline(*entry);
                if (opened == OfflineOpen::Opened) {
                    const int number = made.order.order_id;
                    {
                        // The entry takes the server's number, login, password and order under the
                        // lock, because Orders reads them.
                        std::lock_guard lock(m_mutex);
                        entry->number = number;
                        entry->login = made.order.login;
                        entry->password = made.order.password;
                        entry->order = made.order;
                    }
                    // Its number first: a kill from here on resumes it as opened.
                    SaveOffline(*entry);
                    KeepSentOrderFile(*entry);
                    {
                        std::lock_guard lock(m_mutex);
                        // The offline part is dropped and the list is rewritten with the new
                        // number. Until then a kill leaves the negative key listed, with order_id
                        // in the record, which Load turns into the opened order.
                        entry->offline.reset();
                        SaveListLocked();
                    }
                    emit changed();
                    return OfflineEnd::Opened;
                }
                // Each named refusal holds the order with its reason; any other result falls
                // through to the wait and another round.
                if (opened == OfflineOpen::LoginRefused)
                    return hold(QStringLiteral("logowanie nieudane"));
                if (opened == OfflineOpen::FormatGone)
                    return hold(QStringLiteral("formatu nie ma już w cenniku"));
                if (opened == OfflineOpen::Refused)
                    return hold(QStringLiteral("serwer nie przyjął zlecenia"));
            }
        }
        // The wait ends early on RetryNow or an interruption, and the flag is cleared for the next
        // round.
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, std::chrono::seconds(wait), [&] { return entry->retryNow || interruptedLocked(); });
        entry->retryNow = false;
        wait = std::min(wait * 2, int(kConnectLongestWaitSeconds));
    }
}

void TSendQueue::EnsureWorker()
{
    // Starts the worker once. After Stop has joined it the thread is no longer joinable, so a
    // later call starts a new one.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void TSendQueue::Pause(int number)
{
    {
        std::lock_guard lock(m_mutex);
        // Ended entries are left as they are.
        if (const auto entry = FindLocked(number); entry && !entry->ended)
            entry->paused = true;
    }
    m_wake.notify_all();
    emit changed();
}

void TSendQueue::Resume(int number)
{
    {
        std::lock_guard lock(m_mutex);
        if (const auto entry = FindLocked(number); entry && !entry->ended)
            entry->paused = false;
    }
    m_wake.notify_all();
    // After Stop the worker is gone, so it is started again here.
    EnsureWorker();
    emit changed();
}

void TSendQueue::ResumeAll()
{
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_entries)
            entry->paused = false;
    }
    m_wake.notify_all();
    EnsureWorker();
    emit changed();
}

void TSendQueue::Cancel(int number)
{
    {
        std::lock_guard lock(m_mutex);
        // A cancel also makes a paused entry runnable, so the worker can withdraw it at the
        // server.
        if (const auto entry = FindLocked(number); entry && !entry->ended)
            entry->cancel = true;
    }
    m_wake.notify_all();
    EnsureWorker();
    emit changed();
}

void TSendQueue::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Every wait of the worker checks m_stopping, so the join below returns once the file in
        // flight has been given up.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    // Cleared after the join, so EnsureWorker can start the queue again.
    m_stopping = false;
}

void TSendQueue::Run()
{
    for (;;) {
        std::shared_ptr<Entry> next;
        {
            std::unique_lock lock(m_mutex);
            // The first entry in m_entries order that is live and either unpaused or cancelled.
            const auto runnable = [this] {
                for (const auto& entry : m_entries)
                    if (!entry->ended && !entry->superseded && (!entry->paused || entry->cancel))
                        return entry;
                return std::shared_ptr<Entry>();
            };
            m_wake.wait(lock, [&] { return m_stopping || runnable(); });
            if (m_stopping)
                return;
            next = runnable();
            // Marked as sending under the same lock, so a concurrent AddEntry sees this copy as
            // being sent.
            next->state = QueueState::Sending;
        }
        emit changed();
        SendEntry(next);
    }
}

void TSendQueue::SendEntry(const std::shared_ptr<Entry>& entry)
{
    // The entry's own seams are used if they make a connector, otherwise the queue's. A missing
    // wait is taken from the queue's seams either way.
    const TQueueSeams& seams = entry->seams.makeConnector ? entry->seams : m_seams;
    if (!entry->seams.wait)
        entry->seams.wait = m_seams.wait;
    std::unique_ptr<TServerConnector> connector =
        seams.makeConnector ? seams.makeConnector() : std::make_unique<TServerConnector>();
    if (entry->offline) {
        const OfflineEnd end = OpenOffline(entry, *connector);
        // A held order goes back to Waiting and stays listed. A dropped one ends as Cancelled and
        // leaves the saved list.
        if (end != OfflineEnd::Opened) {
            // Nothing of a dropped order reached the server: it only leaves the queue.
            if (end == OfflineEnd::Dropped && !m_folder.isEmpty())
                QDir(m_folder + QStringLiteral("/Queue/") + entry->folder).removeRecursively();
            {
                std::lock_guard lock(m_mutex);
                entry->state = end == OfflineEnd::Dropped ? QueueState::Cancelled : QueueState::Waiting;
                entry->ended = end == OfflineEnd::Dropped;
                if (entry->ended)
                    SaveListLocked();
            }
            emit changed();
            if (end == OfflineEnd::Dropped)
                emit ended(entry->number, QueueState::Cancelled);
            return;
        }
        std::lock_guard lock(m_mutex);
        entry->state = QueueState::Sending;
    }
    // Made only after the offline opening, so the server check and the uploads below run under its
    // transfer waiter.
    Worker worker(*this, entry);

    if (entry->checkServer) {
        // What a previous run got to the server is not sent again.
        for (Entry::File& file : entry->files) {
            if (worker.IsCancelled())
                break;
            QString status;
            // Any status other than "toupload" counts as already on the server; a failed query
            // leaves the file to be sent.
            if (connector->GetFileStatus(entry->number, file.name, status) && status != u"toupload") {
                file.sent = true;
                std::lock_guard lock(m_mutex);
                ++entry->filesSent;
                entry->position += quint64(file.size);
            }
        }
        // An interrupted check is done again on the next run.
        entry->checkServer = worker.IsCancelled();
    }

    // The observer and retry wait refer to this stack Worker, so both are removed before it goes
    // out of scope.
    connector->SetStatusObserver(&worker);
    connector->SetRetryWait([&worker](int seconds) { return worker.Pause(seconds); });
    bool complete = true;
    for (auto it = entry->files.begin(); it != entry->files.end(); ++it) {
        Entry::File& file = *it;
        if (file.sent)
            continue;
        if (worker.IsCancelled()) {
            complete = false;
            break;
        }
        // The next file may go ahead while this one's reply is awaited.
        const auto next = std::find_if(std::next(it), entry->files.end(), [](const Entry::File& f) { return !f.sent; });
        // Names the next unsent file, or empty strings after the last one.
        connector->SetNextFile(next != entry->files.end() ? next->name : QString(),
                               next != entry->files.end() ? next->path : QString());
        // The progress before this file, restored after a failed try.
        const quint64 start = worker.GetProgress();
        bool sent = false;
        // Tries are spaced by kRetryWaitSeconds doubled each time: with a base of 5 the waits
        // would be 5, 10 and 20 seconds.
        for (int attempt = 1; attempt <= kAttempts && !sent; ++attempt) {
            // May block here until the window has shown this file's start.
            worker.CurrentFile(file.name);
            worker.SetUploading(true);
            sent = connector->SendOrderFile(entry->login, entry->password, entry->number, file.name, file.path,
                                            &worker);
            worker.SetUploading(false);
            if (sent)
                break;
            worker.SetProgress(start, true);
            // An interrupted file is no failed try: it goes again on resume.
            if (attempt == kAttempts || worker.IsCancelled() ||
                !worker.Pause(kRetryWaitSeconds << (attempt - 1)))
                break;
        }
        if (!sent) {
            complete = false;
            break;
        }
        file.sent = true;
        // The position is set exactly to the file's end, whatever the counted bytes reached.
        worker.SetProgress(start + quint64(file.size), false);
        {
            std::lock_guard lock(m_mutex);
            ++entry->filesSent;
        }
        // Only a link of the queue's own is deleted, and only after the server has the file.
        if (file.frozen)
            QFile::remove(file.path);
        worker.Changed(true);
    }
    connector->SetStatusObserver(nullptr);
    connector->SetRetryWait({});

    bool cancel = false;
    bool interrupted = true;
    {
        // A superseded copy leaves the list. An incomplete, uncancelled upload that was paused or
        // stopped goes back to Waiting. Everything else ends here: cancelled, sent, or incomplete
        // after its tries ran out.
        std::lock_guard lock(m_mutex);
        entry->inFlight = 0;
        if (entry->superseded) {
            // Its new copy goes on.
            std::erase(m_entries, entry);
        } else if (!complete && !entry->cancel && (entry->paused || m_stopping)) {
            entry->state = QueueState::Waiting;
        } else {
            // A cancel that comes after the last file was sent no longer withdraws the order: it
            // ends as Sent.
            cancel = entry->cancel && !complete;
            interrupted = false;
        }
    }
    if (interrupted) {
        // Only now that the worker is done with it is the superseded copy's folder removed.
        if (entry->superseded && !m_folder.isEmpty())
            QDir(m_folder + QStringLiteral("/Queue/") + entry->folder).removeRecursively();
        emit changed();
        return;
    }

    QueueState end;
    QString finishText;
    if (cancel) {
        // Whether the server withdrew the order decides between Cancelled and CancelRefused, and
        // only a withdrawal marks the order finished.
        end = connector->CancelNewOrder(entry->login, entry->password, entry->number) ? QueueState::Cancelled
                                                                                       : QueueState::CancelRefused;
        if (end == QueueState::Cancelled && !m_folder.isEmpty())
            MarkOrderFinished(m_folder, entry->number);
    } else if (complete) {
        end = QueueState::Sent;
        // The server's closing text, shown by the window when the order ends.
        finishText = connector->ConfigValue("SEND_ORDER_FINISH_TEXT").text;
        if (!m_folder.isEmpty())
            MarkOrderFinished(m_folder, entry->number);
    } else {
        // Its marker stays: the next start or the history finishes it.
        end = QueueState::Incomplete;
    }
    {
        std::lock_guard lock(m_mutex);
        entry->state = end;
        entry->finishText = finishText;
        // The entry stays in m_entries, ended, until TakeEnded. The list is saved without it and
        // the folder goes.
        entry->ended = true;
        SaveListLocked();
    }
    if (!m_folder.isEmpty())
        QDir(m_folder + QStringLiteral("/Queue/") + entry->folder).removeRecursively();
    emit changed();
    emit ended(entry->number, end);
}

QList<TQueuedOrderView> TSendQueue::Orders() const
{
    QList<TQueuedOrderView> views;
    // Taken before the lock, and used as the moment for every entry's rate.
    const quint32 now = SystemTickCount();
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_entries) {
        if (entry->superseded)
            continue;
        TQueuedOrderView view;
        view.number = entry->number;
        view.state = entry->state;
        view.paused = entry->paused;
        view.filesSent = entry->filesSent;
        view.files = int(entry->files.size());
        view.bytes = entry->bytes;
        // Capped at the total, because the counted bytes may run ahead of the recorded sizes.
        view.bytesSent = qMin(entry->position + entry->inFlight, entry->bytes);
        if (entry->state == QueueState::Sending) {
            const double perMs = entry->rate.Rate(now);
            // Rate reports bytes per millisecond.
            view.bytesPerSecond = perMs * 1000;
            view.secondsLeft = EstimateRemainingSeconds(view.bytes - view.bytesSent, perMs);
            // The last bytes counted may still wait in the socket's buffers.
            if (view.secondsLeft == 0 && view.filesSent < view.files)
                view.secondsLeft = -1;
        }
        view.finishText = entry->finishText;
        view.shown = entry->record;
        view.offline = entry->offline != nullptr;
        view.priceQuestion = entry->priceQuestion;
        view.note = entry->note;
        views << view;
    }
    return views;
}

// Builds the whole snapshot and picks one view from it.
std::optional<TQueuedOrderView> TSendQueue::Order(int number) const
{
    for (const TQueuedOrderView& view : Orders())
        if (view.number == number)
            return view;
    return std::nullopt;
}

int TSendQueue::Pending() const
{
    std::lock_guard lock(m_mutex);
    int pending = 0;
    for (const auto& entry : m_entries)
        pending += !entry->ended && !entry->superseded ? 1 : 0;
    return pending;
}

bool TSendQueue::TakeEnded(int number, _OrderInfo* order, _ClientInfo* client)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        // Removes the ended entry and hands back its order and client, e.g. for the payment page.
        // Either pointer may be null.
        if ((*it)->number == number && (*it)->ended && !(*it)->superseded) {
            if (order)
                *order = (*it)->order;
            if (client)
                *client = (*it)->client;
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<TProgressStep> TSendQueue::TakeSteps(int number)
{
    std::lock_guard lock(m_mutex);
    const auto entry = FindLocked(number);
    // Moves the recorded steps out, leaving the entry's list empty for the next batch.
    return entry ? std::exchange(entry->steps, {}) : std::vector<TProgressStep>{};
}

void TSendQueue::RecordSteps(int number, bool record)
{
    {
        std::lock_guard lock(m_mutex);
        if (const auto entry = FindLocked(number)) {
            entry->record = record;
            // Turning recording off drops the pending steps, and the notify below releases a
            // worker waiting in CurrentFile.
            if (!record)
                entry->steps.clear();
        }
    }
    m_wake.notify_all();
}

void TSendQueue::StepsShown(int number)
{
    {
        std::lock_guard lock(m_mutex);
        if (const auto entry = FindLocked(number))
            entry->awaitingWindow = false;
    }
    m_wake.notify_all();
}

} // namespace zv
