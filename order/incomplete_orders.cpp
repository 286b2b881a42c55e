/*
 * Keeps the local trace of orders that were opened on the server but not finished. It uses marker
 * files "<number>.incomplete", each holding the login, and an "Opening.txt" note listing the
 * account's open orders while a new one is being opened. OpenOrdersOnServer asks the server for
 * the account's orders. Against the note, WithdrawOrdersOpenedByACrash later cancels each open
 * order that was neither listed before nor has a local sent-order file. At the start of work,
 * OfferIncompleteOrders walks the logged-in login's markers and reruns SendOrder for those the
 * customer agrees to finish, skipping orders the send queue owns.
 */
#include "order/incomplete_orders.h"

#include "base/message_box.h"
#include "base/string_table.h"
#include "net/order_history.h"
#include "net/server_connector.h"
#include "order/send_queue.h"
#include "order/zelvio_doc.h"
#include "xml/xml_node.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

namespace zv {

namespace {

// String-table id of the question whether to finish an incomplete order; the order's number is its
// one argument.
constexpr int kFinishIncompleteQuestion = 32902;

QString MarkerPath(const QString& folder, int number)
{
    return folder + QLatin1Char('/') + QString::number(number) + QStringLiteral(".incomplete");
}

QString OpeningPath(const QString& folder)
{
    return folder + QStringLiteral("/Opening.txt");
}

} // namespace

// A failed request gives nullopt, so callers can tell "no answer" from "no open orders" (an empty
// set). Every listed order counts as open unless its status is "cancelled" or "uploaded"; an "id"
// that is not a number is taken as 0.
std::optional<QSet<int>> OpenOrdersOnServer(TServerConnectorBase& connector, int clientId)
{
    QMap<QString, QString> params;
    params.insert(QStringLiteral("user_id"), QString::number(clientId));
    TFieldsArray orders;
    if (!GetObjects(connector, params, orders, [] { return std::make_unique<TBaseField>(); }))
        return std::nullopt;
    QSet<int> numbers;
    for (int i = 0; i < orders.GetSize(); ++i) {
        const QString status = orders.GetAt(i)->GetField(QStringLiteral("status"));
        if (status != u"cancelled" && status != u"uploaded")
            numbers.insert(orders.GetAt(i)->GetField(QStringLiteral("id")).toInt());
    }
    return numbers;
}

// The note is two lines: the login as UTF-8, then the open numbers joined by commas, e.g.
// "L\n12,15\n" for login L and {12, 15}. The order of the numbers is unspecified. Truncate
// replaces any earlier note.
void NoteOrderOpening(const QString& workingFolder, const QString& login, const QSet<int>& openBefore)
{
    if (workingFolder.isEmpty())
        return;
    QStringList numbers;
    for (const int n : openBefore)
        numbers << QString::number(n);
    QFile note(OpeningPath(workingFolder));
    if (note.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        note.write(login.toUtf8() + '\n' + numbers.join(u',').toLatin1() + '\n');
        note.flush();
    }
}

void ClearOrderOpening(const QString& workingFolder)
{
    if (!workingFolder.isEmpty())
        QFile::remove(OpeningPath(workingFolder));
}

// Only the note's existence marks an opening in flight; its contents are not read here.
bool OrderOpeningInFlight(const QString& workingFolder)
{
    return !workingFolder.isEmpty() && QFileInfo::exists(OpeningPath(workingFolder));
}

bool OrderKnownLocally(const QString& workingFolder, int number)
{
    return QFileInfo::exists(MarkerPath(workingFolder, number)) ||
           QFileInfo::exists(workingFolder + QLatin1Char('/') + QString::number(number) + QStringLiteral(".xml"));
}

// Nothing is done without a login and a working folder, or when the note cannot be opened. The
// note is kept whenever the client record or the order list cannot be fetched.
void WithdrawOrdersOpenedByACrash(TZelvioDoc& doc)
{
    if (doc.Login().isEmpty() || doc.WorkingFolder().isEmpty())
        return;
    QFile note(OpeningPath(doc.WorkingFolder()));
    if (!note.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = note.readAll().split('\n');
    note.close();
    // A note written for another login is left for that login's next start.
    if (QString::fromUtf8(lines.value(0)) != doc.Login())
        return;
    QSet<int> before;
    // Entries that parse to 0 or less, including an empty second line, are dropped.
    for (const QByteArray& n : lines.value(1).split(','))
        if (n.toInt() > 0)
            before.insert(n.toInt());
    TServerConnector connector;
    _ClientInfo client;
    if (!connector.GetClientInfo(doc.Login(), doc.Password(), client))
        return;
    const std::optional<QSet<int>> now = OpenOrdersOnServer(connector, int(client.id));
    if (!now)
        return;
    // An order is cancelled only if it is open now, absent from the note and has no sent-order
    // file. The note is removed only after every such cancel succeeded.
    for (const int order : *now) {
        if (before.contains(order) || QFileInfo::exists(doc.OrderFilePathFor(order)))
            continue;
        if (!connector.CancelNewOrder(doc.Login(), doc.Password(), order))
            return; // asked again at the next start
    }
    ClearOrderOpening(doc.WorkingFolder());
}

// A number of 0 or less (no order yet) gets no marker. The marker holds only the login, which
// IncompleteOrders compares exactly.
void MarkOrderIncomplete(const QString& workingFolder, int number, const QString& login)
{
    if (workingFolder.isEmpty() || number <= 0)
        return;
    QFile marker(MarkerPath(workingFolder, number));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        marker.write(login.toUtf8());
        marker.flush();
    }
}

void MarkOrderFinished(const QString& workingFolder, int number)
{
    if (!workingFolder.isEmpty() && number > 0)
        QFile::remove(MarkerPath(workingFolder, number));
}

// Each "*.incomplete" file whose base name is a positive number is taken when its content equals
// login and "<number>.xml" still exists. For example, "17.incomplete" holding another login, or
// one whose 17.xml is gone, is skipped but not deleted.
QList<int> IncompleteOrders(const QString& workingFolder, const QString& login)
{
    QList<int> numbers;
    if (workingFolder.isEmpty())
        return numbers;
    const QStringList markers = QDir(workingFolder).entryList({QStringLiteral("*.incomplete")}, QDir::Files);
    for (const QString& name : markers) {
        bool ok = false;
        const int number = QFileInfo(name).completeBaseName().toInt(&ok);
        if (!ok || number <= 0)
            continue;
        QFile marker(MarkerPath(workingFolder, number));
        if (!marker.open(QIODevice::ReadOnly) || QString::fromUtf8(marker.readAll()) != login)
            continue;
        if (QFileInfo::exists(workingFolder + QLatin1Char('/') + QString::number(number) + QStringLiteral(".xml")))
            numbers << number;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// For each number the customer agrees to finish, the order file replaces the photos in the window,
// and SendOrder(number) sends what the server lacks. An order whose file fails to load is skipped,
// and its marker is not touched here.
void OfferIncompleteOrders(TZelvioDoc& doc, const _DispatchSeams& seams)
{
    if (doc.Login().isEmpty())
        return;
    // The send queue resumes its own orders.
    const QList<int> queued = TSendQueue::QueuedNumbers(doc.WorkingFolder());
    for (const int number : IncompleteOrders(doc.WorkingFolder(), doc.Login())) {
        if (queued.contains(number))
            continue;
        if (ShowMessage(LoadString(kFinishIncompleteQuestion, {QString::number(number)}), MsgIcon::Question,
                        MsgButtons::YesNo) != MsgResult::Yes)
            continue;
        TXmlNode document;
        if (!doc.LoadOrderFile(document, number))
            continue;
        doc.RemoveAllPhotos();
        doc.RestoreOrder(document, number);
        doc.SendOrder(number, seams);
    }
}

} // namespace zv
