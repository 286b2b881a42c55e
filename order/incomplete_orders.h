#pragma once

// The orders that have their number on the server but not yet every file:
// a marker "<number>.incomplete" beside the sent-order file "<number>.xml"
// in the working folder, holding the account's login. It is written as soon
// as the order has its number and removed when the order is complete (or
// withdrawn), so a crash or a server gone in the middle leaves it, and the
// next start offers to finish the order.

#include "order/dispatch.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zv {

class TServerConnectorBase;
class TZelvioDoc;

// The numbers of the account's open orders (neither withdrawn nor
// complete) the server lists; nothing when it did not answer.
std::optional<QSet<int>> OpenOrdersOnServer(TServerConnectorBase& connector, int clientId);

void MarkOrderIncomplete(const QString& workingFolder, int number, const QString& login);
void MarkOrderFinished(const QString& workingFolder, int number);
// The incomplete orders of login that still have their sent-order file,
// lowest number first.
QList<int> IncompleteOrders(const QString& workingFolder, const QString& login);

// While a new order is being opened: the account's open orders before it
// ("Opening.txt" in the working folder), so that an order opened by a run
// that died before its number arrived can be told from the others later.
void NoteOrderOpening(const QString& workingFolder, const QString& login, const QSet<int>& openBefore);
void ClearOrderOpening(const QString& workingFolder);
bool OrderOpeningInFlight(const QString& workingFolder);
// The order has a sent-order file or an incomplete marker here.
bool OrderKnownLocally(const QString& workingFolder, int number);
// Start of work: the orders of the logged-in account opened by such a run
// (open on the server, not listed before, without a local copy) are
// withdrawn, so none stays open forever. The note stays when the server
// cannot be asked.
void WithdrawOrdersOpenedByACrash(TZelvioDoc& doc);

// Start of work: asks for each incomplete order of the logged-in account
// (32902) whether to finish it, and finishes it as "Wyślij brakujące pliki"
// does (the order in the window makes way for it, as the history's does).
// An order the customer does not want finished now is asked for again at
// the next start.
void OfferIncompleteOrders(TZelvioDoc& doc, const _DispatchSeams& seams = {});

} // namespace zv
