#pragma once

// Accounts and orders kept in the store folder so that they survive a
// restart: accounts.tsv, and per order orders/<id>/ with order.ini, the
// packed request as received (params.xml), files.tsv (name, status, size,
// SHA-256 of every received file) and the files themselves. Uploads arrive
// as files in incoming/ and are moved into place, never held in memory.

#include "labserver/lab_data.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace labserver {

struct StoredFile {
    QString name;
    QString status = QStringLiteral("toupload"); // "uploaded" once it has fully arrived
    qint64 size = 0;
    QString sha256;
};

struct Order {
    int id = 0;
    QString login;
    QString clientId;
    QString labId, paymentId, paymentExtengine, price, remarks, correctcolors, sendfacture;
    QString createDate; // "yyyy-MM-dd HH:mm"
    QString status = QStringLiteral("toupload");
    std::vector<StoredFile> files;

    StoredFile* File(const QString& name);
};

class Store {
public:
    // Opens (and creates) the folder; seeds the accounts when there are none.
    static std::optional<Store> Open(const QString& folder, const std::vector<Account>& seed, QString& error);

    Account* FindLogin(const QString& login);
    Account* FindEmail(const QString& email);
    Account* FindById(const QString& id);
    Account& AddAccount(Account account); // gives it the next id
    bool SaveAccounts();

    Order* FindOrder(int id);
    // Opening an order in three steps, so that the caller holds its lock
    // only for the first and the last: a number, the order's folder and
    // files (no shared state touched), then the order becomes visible.
    int ReserveOrderId();
    bool WriteNewOrder(Order& order, int id, const QByteArray& params) const;
    Order& InsertOrder(Order order);
    bool SaveOrder(const Order& order) const;
    const std::map<int, Order>& Orders() const { return m_orders; }

    // A fresh path in incoming/ for one upload being received.
    QString IncomingPath();
    // Moves a received file into place; updates the order's status.
    bool PutFile(Order& order, const QString& name, const QString& received, qint64 size, const QString& sha256);
    // Moves part index of count into the file's parts folder. True with
    // complete set when every part of the file is there.
    bool PutPart(Order& order, const QString& name, int index, int count, const QString& received, bool& complete);
    // Joins the parts of a file, in order, into a new file in incoming/;
    // touches no shared state, so it may run without the caller's lock.
    bool JoinParts(int orderId, const QString& name, int count, QString& joined, qint64& size,
                   QString& sha256);

    // Removes part folders nobody will finish: of cancelled or complete
    // orders, of files that arrived whole, and those untouched for maxAgeSeconds.
    void SweepParts(qint64 maxAgeSeconds);

    QString OrderFolder(int id) const;
    QString PartsFolder(int id, const QString& name) const;

private:
    bool LoadOrders(QString& error);
    void UpdateStatus(Order& order);

    QString m_folder;
    std::vector<Account> m_accounts;
    std::map<int, Order> m_orders;
    int m_nextId = 1001;
    quint64 m_incoming = 0;
};

} // namespace labserver
