/*
 * Keeps the server's accounts and orders on disk under one folder: accounts in accounts.tsv, and
 * each order in orders/<id>/ with order.ini, files.tsv, params.xml, a files/ folder and a parts/
 * folder. Open creates the folder and loads or seeds the accounts, then loads every numeric order
 * folder and empties incoming/. Received uploads sit at paths from IncomingPath and are renamed
 * into an order by PutFile, or by PutPart into numbered parts that JoinParts later concatenates
 * and hashes. An order's status follows its files: "uploaded" once every file is uploaded,
 * otherwise "toupload", and "cancelled" is never changed. Nothing in this file takes a lock.
 */
#include "labserver/store.h"

#include "labserver/sha256.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QTextStream>

#include <cstdio>
#include <utime.h>

namespace labserver {

namespace {

// Column order must match AccountCells, because WriteTable writes cells by position while Open
// reads them back by header name.
const QStringList kAccountColumns = {"id", "login", "password", "partner_id", "punkty", "imie", "nazwisko",
                                     "ulica", "kod", "miasto", "telefon", "komorka", "email", "firma", "nip"};

QStringList AccountCells(const Account& a)
{
    return {a.id, a.login, a.password, a.partnerId, a.punkty, a.imie, a.nazwisko, a.ulica, a.kod,
            a.miasto, a.telefon, a.komorka, a.email, a.firma, a.nip};
}

// QSaveFile replaces the file only on commit, so a failed write leaves the previous table in
// place. Only the cells go through EscapeCell, not the header.
bool WriteTable(const QString& path, const QStringList& header, const std::vector<QStringList>& rows)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = header.join(u'\t').toUtf8() + '\n';
    for (const QStringList& row : rows) {
        QStringList cells;
        for (const QString& c : row)
            cells << EscapeCell(c);
        text += cells.join(u'\t').toUtf8() + '\n';
    }
    file.write(text);
    return file.commit();
}

// A short write also counts as failure, and the old file then stays as it was.
bool WriteFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

} // namespace

// Returns the first file with that name, or null.
StoredFile* Order::File(const QString& name)
{
    for (StoredFile& f : files)
        if (f.name == name)
            return &f;
    return nullptr;
}

// The seed is used and written only when accounts.tsv is missing; an existing file wins over it.
// Every failure returns nullopt with error set.
std::optional<Store> Store::Open(const QString& folder, const std::vector<Account>& seed, QString& error)
{
    Store s;
    s.m_folder = QDir(folder).absolutePath();
    if (!QDir().mkpath(s.m_folder + "/orders")) {
        error = "cannot create " + s.m_folder;
        return std::nullopt;
    }
    const QString accounts = s.m_folder + "/accounts.tsv";
    if (QFile::exists(accounts)) {
        const auto rows = ReadTable(accounts, error, false);
        if (!rows)
            return std::nullopt;
        for (const auto& r : *rows)
            s.m_accounts.push_back({r["id"], r["login"], r["password"], r["partner_id"], r["punkty"], r["imie"],
                                    r["nazwisko"], r["ulica"], r["kod"], r["miasto"], r["telefon"],
                                    r["komorka"], r["email"], r["firma"], r["nip"]});
    } else {
        s.m_accounts = seed;
        if (!s.SaveAccounts()) {
            error = "cannot write " + accounts;
            return std::nullopt;
        }
    }
    if (!s.LoadOrders(error))
        return std::nullopt;
    return s;
}

// The comparison is exact and case-sensitive, and the first match wins.
Account* Store::FindLogin(const QString& login)
{
    for (Account& a : m_accounts)
        if (a.login == login)
            return &a;
    return nullptr;
}

// An empty email matches nothing, even accounts whose email is also empty; otherwise the match
// ignores case.
Account* Store::FindEmail(const QString& email)
{
    for (Account& a : m_accounts)
        if (!email.isEmpty() && a.email.compare(email, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

Account* Store::FindById(const QString& id)
{
    for (Account& a : m_accounts)
        if (a.id == id)
            return &a;
    return nullptr;
}

// The new id is the highest numeric id plus one, and at least 1; for ids "1", "5" and "x" (which
// reads as 0) it is 6. The account is not saved here, so the caller must call SaveAccounts.
Account& Store::AddAccount(Account account)
{
    int next = 1;
    for (const Account& a : m_accounts)
        next = std::max(next, a.id.toInt() + 1);
    account.id = QString::number(next);
    m_accounts.push_back(account);
    return m_accounts.back();
}

bool Store::SaveAccounts()
{
    std::vector<QStringList> rows;
    for (const Account& a : m_accounts)
        rows.push_back(AccountCells(a));
    return WriteTable(m_folder + "/accounts.tsv", kAccountColumns, rows);
}

QString Store::OrderFolder(int id) const
{
    return m_folder + "/orders/" + QString::number(id);
}

// Only folders whose names parse as integers are loaded: "12" is loaded, "12a" is skipped. After
// orders 3 and 7, m_nextId is at least 8. A missing order.ini yields empty fields, but an
// unreadable files.tsv aborts the whole load.
bool Store::LoadOrders(QString& error)
{
    const QDir orders(m_folder + "/orders");
    for (const QString& entry : orders.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int id = entry.toInt(&ok);
        if (!ok)
            continue;
        QSettings ini(OrderFolder(id) + "/order.ini", QSettings::IniFormat);
        Order o;
        o.id = id;
        const auto v = [&](const char* key) { return ini.value(QLatin1String("order/") + key).toString(); };
        o.login = v("login");
        o.clientId = v("client_id");
        o.labId = v("lab_id");
        o.paymentId = v("payment_id");
        o.paymentExtengine = v("payment_extengine");
        o.price = v("price");
        o.remarks = v("remarks");
        o.correctcolors = v("correctcolors");
        o.sendfacture = v("sendfacture");
        o.createDate = v("create_date");
        o.status = v("status");
        // Rows an older server wrote unescaped, "#" names among them, count too.
        const auto files = ReadTable(OrderFolder(id) + "/files.tsv", error, false);
        if (!files)
            return false;
        for (const auto& r : *files)
            o.files.push_back({r["name"], r["status"], r["size"].toLongLong(), r["sha256"]});
        m_orders[id] = o;
        m_nextId = std::max(m_nextId, id + 1);
    }
    // Uploads a stopped server was receiving will never be finished.
    QDir(m_folder + "/incoming").removeRecursively();
    QDir().mkpath(m_folder + "/incoming");
    return true;
}

Order* Store::FindOrder(int id)
{
    const auto it = m_orders.find(id);
    return it == m_orders.end() ? nullptr : &it->second;
}

// Ids are not reused while the server runs. After a restart, m_nextId comes from the existing
// folders again, so an id that was reserved but never written can be handed out once more.
int Store::ReserveOrderId()
{
    return m_nextId++;
}

// Only writes to disk: the order still has to go into m_orders through InsertOrder. With no files,
// the order counts as "uploaded".
bool Store::WriteNewOrder(Order& order, int id, const QByteArray& params) const
{
    order.id = id;
    order.createDate = QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm");
    bool all = true;
    for (const StoredFile& f : order.files)
        all = all && f.status == u"uploaded";
    order.status = all ? QStringLiteral("uploaded") : QStringLiteral("toupload");
    return QDir().mkpath(OrderFolder(id) + "/files") && WriteFile(OrderFolder(id) + "/params.xml", params) &&
           SaveOrder(order);
}

Order& Store::InsertOrder(Order order)
{
    const int id = order.id;
    return m_orders[id] = std::move(order);
}

// The inner scope destroys the QSettings before files.tsv is written; its status is checked after
// an explicit sync.
bool Store::SaveOrder(const Order& o) const
{
    {
        QSettings ini(OrderFolder(o.id) + "/order.ini", QSettings::IniFormat);
        ini.beginGroup("order");
        ini.setValue("login", o.login);
        ini.setValue("client_id", o.clientId);
        ini.setValue("lab_id", o.labId);
        ini.setValue("payment_id", o.paymentId);
        ini.setValue("payment_extengine", o.paymentExtengine);
        ini.setValue("price", o.price);
        ini.setValue("remarks", o.remarks);
        ini.setValue("correctcolors", o.correctcolors);
        ini.setValue("sendfacture", o.sendfacture);
        ini.setValue("create_date", o.createDate);
        ini.setValue("status", o.status);
        ini.endGroup();
        ini.sync();
        if (ini.status() != QSettings::NoError)
            return false;
    }
    std::vector<QStringList> rows;
    for (const StoredFile& f : o.files)
        rows.push_back({f.name, f.status, QString::number(f.size), f.sha256});
    return WriteTable(OrderFolder(o.id) + "/files.tsv", {"name", "status", "size", "sha256"}, rows);
}

// An order with no files becomes "uploaded".
void Store::UpdateStatus(Order& order)
{
    if (order.status == u"cancelled")
        return;
    bool all = true;
    for (const StoredFile& f : order.files)
        all = all && f.status == u"uploaded";
    order.status = all ? QStringLiteral("uploaded") : QStringLiteral("toupload");
}

QString Store::PartsFolder(int id, const QString& name) const
{
    return OrderFolder(id) + "/parts/" + name;
}

// The process id keeps two servers that share the folder apart, and the counter keeps this store's
// own paths apart.
QString Store::IncomingPath()
{
    return m_folder + "/incoming/" + QString::number(QCoreApplication::applicationPid()) + "-" +
           QString::number(++m_incoming);
}

// The received file is moved, not copied. incoming/ and orders/ are both under m_folder, so the
// rename stays on one filesystem. If the rename fails, neither the order nor its files change. An
// unknown name adds a new entry, and any leftover parts of that name are removed.
bool Store::PutFile(Order& order, const QString& name, const QString& received, qint64 size, const QString& sha256)
{
    const QString target = OrderFolder(order.id) + "/files/" + name;
    // rename() replaces an older copy in one step.
    if (::rename(QFile::encodeName(received).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    StoredFile* f = order.File(name);
    if (!f) {
        order.files.push_back(StoredFile{name, QStringLiteral("toupload"), 0, {}});
        f = &order.files.back();
    }
    f->status = QStringLiteral("uploaded");
    f->size = size;
    f->sha256 = sha256;
    QDir(PartsFolder(order.id, name)).removeRecursively();
    UpdateStatus(order);
    return SaveOrder(order);
}

// Part 2 of 3 is stored as "2.3". The file is complete only when parts 1 to count all exist with
// the same count, so parts sent under a different count never complete it.
bool Store::PutPart(Order& order, const QString& name, int index, int count, const QString& received,
                    bool& complete)
{
    complete = false;
    const QString folder = PartsFolder(order.id, name);
    const QString target = folder + "/" + QString::number(index) + "." + QString::number(count);
    if (!QDir().mkpath(folder) ||
        ::rename(QFile::encodeName(received).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // Touch the folder: the sweep judges a file's parts by the folder's age.
    ::utime(QFile::encodeName(folder).constData(), nullptr);
    for (int i = 1; i <= count; ++i)
        if (!QFileInfo::exists(folder + "/" + QString::number(i) + "." + QString::number(count)))
            return true; // still waiting for more parts
    complete = true;
    return true;
}

// Reads parts 1 to count in order through a 1 MiB buffer, appending each to joined and hashing the
// same bytes. size is their total and sha256 is lowercase hex. The parts stay on disk; PutFile
// removes them.
bool Store::JoinParts(int orderId, const QString& name, int count, QString& joined, qint64& size, QString& sha256)
{
    const QString folder = PartsFolder(orderId, name);
    QFile out(joined);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    Sha256 hash;
    size = 0;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (int i = 1; i <= count; ++i) {
        QFile part(folder + "/" + QString::number(i) + "." + QString::number(count));
        if (!part.open(QIODevice::ReadOnly))
            return false;
        for (;;) {
            const qint64 n = part.read(buffer.data(), buffer.size());
            if (n < 0)
                return false;
            if (n == 0)
                break;
            if (out.write(buffer.constData(), n) != n)
                return false;
            hash.addData(QByteArrayView(buffer.constData(), n));
            size += n;
        }
    }
    sha256 = QString::fromLatin1(hash.result().toHex());
    return out.flush();
}

// A file's parts folder is removed when its order is no longer "toupload", when that file is
// already uploaded, or when the folder is older than maxAgeSeconds by modification time (172800 s
// for the default two days).
void Store::SweepParts(qint64 maxAgeSeconds)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [id, order] : m_orders) {
        const QDir parts(OrderFolder(id) + "/parts");
        if (!parts.exists())
            continue;
        const bool finished = order.status != u"toupload";
        for (const QFileInfo& entry : parts.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool arrived = false;
            for (const StoredFile& f : order.files)
                arrived = arrived || (f.name == entry.fileName() && f.status == u"uploaded");
            const bool stale = entry.lastModified().secsTo(now) > maxAgeSeconds;
            if (finished || arrived || stale)
                QDir(entry.absoluteFilePath()).removeRecursively();
        }
    }
}

} // namespace labserver
