#pragma once

// The orders that have their number on the server but not yet every file:
// a marker "<number>.incomplete" beside the sent-order file "<number>.xml"
// in the working folder, holding the account's login. It is written as soon
// as the order has its number and removed when the order is complete (or
// withdrawn), so a crash or a server gone in the middle leaves it, and the
// next start offers to finish the order.

#include "order/dispatch.h"

#include <QList>
#include <QString>

namespace zv {

class TZelvioDoc;

void MarkOrderIncomplete(const QString& workingFolder, int number, const QString& login);
void MarkOrderFinished(const QString& workingFolder, int number);
// The incomplete orders of login that still have their sent-order file,
// lowest number first.
QList<int> IncompleteOrders(const QString& workingFolder, const QString& login);

// Start of work: asks for each incomplete order of the logged-in account
// (32902) whether to finish it, and finishes it as "Wyślij brakujące pliki"
// does (the order in the window makes way for it, as the history's does).
// An order the customer does not want finished now is asked for again at
// the next start.
void OfferIncompleteOrders(TZelvioDoc& doc, const _DispatchSeams& seams = {});

} // namespace zv
