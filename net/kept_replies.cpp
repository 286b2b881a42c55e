/*
 * Keeps the replies of a fixed set of server commands in memory and in one JSON file, each under a
 * key made of the command and its fields, with the date it came. The constructor reads the file
 * once. Keep and SetCatalogueDate rewrite the whole file through SaveLocked while holding the
 * store's mutex, and every other public method takes the same mutex. KeyOf builds the keys that
 * Keep and Find take, and the process-wide pointer set by SetKeptReplies lets every caller reach
 * the one store.
 */
#include "net/kept_replies.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>
#include <atomic>

namespace zv {

namespace {

// Atomic so that the store can be installed on one thread and read from others; only the pointer
// is shared here, and SetKeptReplies never deletes the store it replaces.
std::atomic<TKeptReplies*> g_replies{nullptr};

// What the order needs of the server when it is not there.
constexpr const char* kKeptCommands[] = {"GetConfigVal", "GetPrices", "GetLaboratories", "GetPaymentTypes",
                                         "GetKadrowania", "GetGradations"};

} // namespace

TKeptReplies* KeptReplies()
{
    return g_replies.load();
}

void SetKeptReplies(TKeptReplies* replies)
{
    g_replies.store(replies);
}

// Day and month are padded to two digits and the year has four, in the form the header's example
// shows.
QString KeptDateText(QDate date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

TKeptReplies::TKeptReplies(QString path) : m_path(std::move(path))
{
    QFile file(m_path);
    // An empty path, or a file that is missing or cannot be opened, leaves the store empty with a
    // null catalogue date; nothing is written until the first change.
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    // Text that is not a JSON object gives an empty object here, so the store starts empty.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    m_catalogueDate = QDate::fromString(root.value("catalogue").toString(), Qt::ISODate);
    const QJsonArray replies = root.value("replies").toArray();
    for (const QJsonValue& value : replies) {
        const QJsonObject o = value.toObject();
        const QByteArray key = o.value("key").toString().toUtf8();
        const QDate date = QDate::fromString(o.value("date").toString(), Qt::ISODate);
        // Entries without a key or with an unreadable date are dropped; a later entry with the
        // same key replaces an earlier one.
        if (key.isEmpty() || !date.isValid())
            continue;
        // The reply is held in base64 in the file, so any bytes survive inside a JSON string.
        m_replies[key] = {QByteArray::fromBase64(o.value("reply").toString().toLatin1()), date};
    }
}

void TKeptReplies::SetOffline(bool offline)
{
    std::lock_guard lock(m_mutex);
    m_offline = offline;
}

bool TKeptReplies::Offline() const
{
    std::lock_guard lock(m_mutex);
    return m_offline;
}

bool TKeptReplies::Empty() const
{
    std::lock_guard lock(m_mutex);
    return m_replies.empty();
}

QDate TKeptReplies::PricesDate() const
{
    std::lock_guard lock(m_mutex);
    QDate date;
    // Price-list keys begin with the command name and a newline (see KeyOf), so this takes the
    // newest date among every kept price-list variant.
    for (const auto& [key, reply] : m_replies)
        if (key.startsWith("GetPrices\n") && (date.isNull() || reply.date > date))
            date = reply.date;
    return date;
}

QDate TKeptReplies::CatalogueDate() const
{
    std::lock_guard lock(m_mutex);
    return m_catalogueDate;
}

void TKeptReplies::SetCatalogueDate(QDate date)
{
    std::lock_guard lock(m_mutex);
    m_catalogueDate = date;
    // The file is rewritten even when the date has not changed.
    SaveLocked();
}

void TKeptReplies::Keep(const QByteArray& key, const QByteArray& reply, QDate date)
{
    if (key.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    // A new key first gets a default entry; when the reply and date equal what is already kept,
    // the file is not rewritten.
    Reply& kept = m_replies[key];
    if (kept.text == reply && kept.date == date)
        return;
    kept = {reply, date};
    SaveLocked();
}

std::optional<QByteArray> TKeptReplies::Find(const QByteArray& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_replies.find(key);
    if (key.isEmpty() || it == m_replies.end())
        return std::nullopt;
    return it->second.text;
}

// The caller must hold m_mutex. The whole map is written each time.
void TKeptReplies::SaveLocked() const
{
    if (m_path.isEmpty())
        return;
    QJsonArray replies;
    for (const auto& [key, reply] : m_replies)
        replies.append(QJsonObject{{"key", QString::fromUtf8(key)},
                                   {"date", reply.date.toString(Qt::ISODate)},
                                   {"reply", QString::fromLatin1(reply.text.toBase64())}});
    // The folder is made first so that opening the file does not fail for a missing folder.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // A kill while writing leaves the previous file whole.
    QSaveFile file(m_path);
    // A failed write only logs a warning; memory keeps the new reply, so the file lags behind
    // until the next save that succeeds.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{"catalogue", m_catalogueDate.toString(Qt::ISODate)}, {"replies", replies}})
                       .toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit())
        qWarning().noquote() << "the laboratory's data could not be kept in" << m_path;
}

// The first field must be named command and carry a kept command name. Example: (command,
// GetPrices), (user, x), (lab, 5) give "GetPrices\nlab=5". The order of the fields is part of the
// key.
QByteArray TKeptReplies::KeyOf(const QList<std::pair<QString, QString>>& fields)
{
    if (fields.isEmpty() || fields.first().first != u"command")
        return {};
    const QByteArray command = fields.first().second.toUtf8();
    if (std::find(std::begin(kKeptCommands), std::end(kKeptCommands), command) == std::end(kKeptCommands))
        return {};
    QByteArray key = command;
    for (const auto& [name, value] : fields.mid(1)) {
        if (name == u"user" || name == u"password" || name == u"login" || name == u"zvver")
            continue;
        key += '\n' + name.toUtf8() + '=' + value.toUtf8();
    }
    return key;
}

} // namespace zv
