#pragma once

// The laboratory's catalogue as the program last heard it: the replies of
// the commands the order needs from the server (configuration values, price
// list, pickup points, payment types, crop options, papers), kept in one
// file with the date they came, so that an order can be made while the
// server cannot be reached. Every good reply of those commands replaces its
// kept copy (the file is replaced atomically); while offline they are
// answered from the file without asking the server.

#include <QByteArray>
#include <QDate>
#include <QString>

#include <map>
#include <mutex>
#include <optional>

namespace zv {

class TKeptReplies {
public:
    // path: the file; empty keeps nothing on disk. Reads what it holds.
    explicit TKeptReplies(QString path);

    // While offline the kept commands are answered from here.
    void SetOffline(bool offline);
    bool Offline() const;
    // Nothing kept yet (a first start without the server).
    bool Empty() const;
    // When the price list was kept; null without one.
    QDate PricesDate() const;

    // The day the whole catalogue an order needs was last asked for
    // (null: never); kept with the replies.
    QDate CatalogueDate() const;
    void SetCatalogueDate(QDate date);

    // key: the command and its fields, as KeyOf makes it.
    void Keep(const QByteArray& key, const QByteArray& reply, QDate date = QDate::currentDate());
    std::optional<QByteArray> Find(const QByteArray& key) const;

    // The key of a command's fields (name, value pairs in the order sent);
    // empty for a command that is not kept. Credentials and the client's
    // version do not belong to the key: the catalogue is the laboratory's.
    static QByteArray KeyOf(const QList<std::pair<QString, QString>>& fields);

private:
    struct Reply {
        QByteArray text;
        QDate date;
    };
    void SaveLocked() const;

    const QString m_path;
    mutable std::mutex m_mutex;
    std::map<QByteArray, Reply> m_replies;
    bool m_offline = false;
    QDate m_catalogueDate;
};

// The program's store, used by every connector; null: nothing is kept.
TKeptReplies* KeptReplies();
void SetKeptReplies(TKeptReplies* replies);

// "12.12.2026"
QString KeptDateText(QDate date);

} // namespace zv
