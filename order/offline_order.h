#pragma once

// An order made while the server could not be reached: what opening it on
// the server takes once the server answers (the header as the wizard left
// it, the account, the print lines by format name), kept beside its frozen
// files in the send queue. Its amount is priced again with the fresh price
// list before it is opened.

#include "records/client_info.h"
#include "records/order_info.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zv {

class TPriceList;
class TServerConnector;

struct TOfflineOrder {
    struct Line {
        QString name;   // the photo's upload name
        QString format; // the format's name in the price list
        int quantity = 0;
        std::optional<_FormatInfo> info;
    };

    // login and password: the account it goes to (empty for a new user);
    // price: the amount the customer saw.
    _OrderInfo order;
    // A new user's account, made when the order goes out.
    std::optional<_ClientInfo> newClient;
    QString promoCode;
    QString priceListLab; // the pickup point the price list was asked for ("" none)
    QList<Line> lines;
    // The account's open orders before a try to open this one; kept until
    // the try's number is written down, so that an order such a try opened
    // before a kill or a lost reply can be told from the others.
    std::optional<QSet<int>> openBefore;
};

// The lines of an order by format name, for prices.
QList<TOfflineOrder::Line> OfflineLines(const QList<TPrintLine>& lines, const TPriceList& prices);

// The order file of the queue: passwords ciphered as the remembered login's.
QByteArray OfflineOrderText(const TOfflineOrder& order);
std::optional<TOfflineOrder> ParseOfflineOrder(const QByteArray& text);

// The amount with prices: openPrice plus each line at its format's tier for
// the format's total over the order. Nothing when a format is not there.
std::optional<float> OfflineAmount(const QList<TOfflineOrder::Line>& lines, const TPriceList& prices,
                                   double openPrice);

// The colour-correction charge of an order at perPrint a print, as the
// wizard charges it: none unless ticked and offered.
float OfflineCorrection(const TOfflineOrder& order, bool offered, double perPrint);

// The server answers at all (any HTTP reply).
bool ServerAnswers();

// What opening an offline order came to.
enum class OfflineOpen { Opened, NoServer, LoginRefused, FormatGone, Refused };

// Makes or checks the account, then opens the order with prices (whose
// amount the caller settled): order.order_id holds its number, and the
// order is marked incomplete in workingFolder like any opened order. An
// order an earlier try opened without its number reaching us is withdrawn
// first. save writes the order down; it runs before the order is opened.
OfflineOpen OpenOfflineOrder(TServerConnector& connector, TOfflineOrder& order, const TPriceList& prices,
                             const QString& workingFolder, const std::function<void()>& save);

} // namespace zv
