/*
 * Stores an order made while the server could not be reached as a JSON record, and opens it later.
 * OfflineLines and OfflineOrderText build the record from the print lines and the header, naming
 * each format so a changed price list is noticed on reading. ParseOfflineOrder reads it back and
 * rejects records without valid lines. OfflineAmount and OfflineCorrection price it from the price
 * list alone. OpenOfflineOrder creates the account if asked, logs in and cancels orders an earlier
 * try left behind. It then records the open orders through the caller's save callback, and only
 * then asks the server for a new order.
 */
#include "order/offline_order.h"

#include "base/rc4.h"
#include "net/http_client.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "order/incomplete_orders.h"
#include "order/order_charges.h"
#include "records/price_list.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace zv {

namespace {

// Passwords go into the record as HiddenText's bytes taken as Latin-1, and are read back through
// ShownText below.
QString Hidden(const QString& text)
{
    return QString::fromLatin1(HiddenText(text));
}

QString Shown(const QJsonValue& value)
{
    return ShownText(value.toString().toLatin1());
}

// Lines name their format; the name is looked up exactly in the current price list, with -1 when
// it is gone.
int FormatIndex(const TPriceList& prices, const QString& name)
{
    for (int i = 0; i < prices.GetSize(); ++i)
        if (prices.GetAt(i).name == name)
            return i;
    return -1;
}

// The new client's record is kept with its password hidden, the same way as the header's, so the
// account can be created when the server answers.
QJsonObject ClientObject(const _ClientInfo& c)
{
    return {{"login", c.login},     {"password", Hidden(c.password)}, {"imie", c.imie},   {"nazwisko", c.nazwisko},
            {"ulica", c.ulica},     {"kod", c.kod},                   {"miasto", c.miasto}, {"telefon", c.telefon},
            {"komorka", c.komorka}, {"email", c.email},               {"firma", c.firma}, {"nip", c.nip},
            {"punkty", c.punkty}};
}

// Missing keys read as empty strings and 0 points; fields not written by ClientObject keep their
// defaults.
_ClientInfo ClientOf(const QJsonObject& o)
{
    _ClientInfo c;
    c.login = o.value("login").toString();
    c.password = Shown(o.value("password"));
    c.imie = o.value("imie").toString();
    c.nazwisko = o.value("nazwisko").toString();
    c.ulica = o.value("ulica").toString();
    c.kod = o.value("kod").toString();
    c.miasto = o.value("miasto").toString();
    c.telefon = o.value("telefon").toString();
    c.komorka = o.value("komorka").toString();
    c.email = o.value("email").toString();
    c.firma = o.value("firma").toString();
    c.nip = o.value("nip").toString();
    c.punkty = o.value("punkty").toInt();
    return c;
}

} // namespace

// Lines whose format index is outside the price list, or whose quantity is 0 or less, are dropped.
// The index is replaced by the format's name.
QList<TOfflineOrder::Line> OfflineLines(const QList<TPrintLine>& lines, const TPriceList& prices)
{
    QList<TOfflineOrder::Line> result;
    for (const TPrintLine& line : lines)
        if (prices.IsValidIndex(line.format) && line.quantity > 0)
            result.append({line.name, prices.GetAt(line.format).name, line.quantity, line.info});
    return result;
}

// "paper", "effect" and "crop" are written only with format info, and "rect" only with a crop
// rectangle. "openBefore" and "newClient" appear only when set. ParseOfflineOrder takes the
// presence of "paper" to mean the line has format info.
QByteArray OfflineOrderText(const TOfflineOrder& o)
{
    const _OrderInfo& h = o.order;
    QJsonObject header{{"login", h.login},
                       {"password", Hidden(h.password)},
                       {"usepoints", h.usepoints},
                       {"price", double(h.price)},
                       {"correctionPrice", double(h.correctionPrice)},
                       {"lab_id", h.lab_id},
                       {"payment_id", h.payment_id},
                       {"payment_extengine", h.payment_extengine},
                       {"remarks", h.remarks},
                       {"compress", h.compress},
                       {"correctcolors", h.correctcolors},
                       {"sendfacture", h.sendfacture}};
    QJsonArray lines;
    for (const TOfflineOrder::Line& line : o.lines) {
        QJsonObject l{{"name", line.name}, {"format", line.format}, {"quantity", line.quantity}};
        if (line.info) {
            const _FormatInfo& i = *line.info;
            l.insert("paper", i.Gradation);
            l.insert("effect", i.ColorMode);
            l.insert("crop", i.Cropping);
            if (i.HasCropRect)
                l.insert("rect", QJsonArray{i.CropRect.left, i.CropRect.top, i.CropRect.right, i.CropRect.bottom});
        }
        lines.append(l);
    }
    QJsonObject root{{"order", header}, {"promo", o.promoCode}, {"lab", o.priceListLab}, {"lines", lines}};
    if (o.openBefore) {
        QJsonArray before;
        for (const int n : *o.openBefore)
            before.append(n);
        root.insert("openBefore", before);
    }
    if (o.newClient)
        root.insert("newClient", ClientObject(*o.newClient));
    return QJsonDocument(root).toJson();
}

// Missing header fields read as their defaults, except compress, which defaults to true. A single
// line with an empty name or format, or a quantity of 0 or less, rejects the whole record, as does
// a record with no lines. A "rect" without exactly four entries gives no crop rectangle. A present
// but empty "openBefore" still yields an empty set.
std::optional<TOfflineOrder> ParseOfflineOrder(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonObject h = root.value("order").toObject();
    TOfflineOrder o;
    o.order.login = h.value("login").toString();
    o.order.password = Shown(h.value("password"));
    o.order.usepoints = h.value("usepoints").toBool();
    o.order.price = float(h.value("price").toDouble());
    o.order.correctionPrice = float(h.value("correctionPrice").toDouble());
    o.order.lab_id = h.value("lab_id").toInt();
    o.order.payment_id = h.value("payment_id").toInt();
    o.order.payment_extengine = h.value("payment_extengine").toString();
    o.order.remarks = h.value("remarks").toString();
    o.order.compress = h.value("compress").toBool(true);
    o.order.correctcolors = h.value("correctcolors").toBool();
    o.order.sendfacture = h.value("sendfacture").toBool();
    o.promoCode = root.value("promo").toString();
    o.priceListLab = root.value("lab").toString();
    if (root.contains("openBefore")) {
        o.openBefore.emplace();
        for (const QJsonValue& n : root.value("openBefore").toArray())
            o.openBefore->insert(n.toInt());
    }
    for (const QJsonValue& value : root.value("lines").toArray()) {
        const QJsonObject l = value.toObject();
        TOfflineOrder::Line line{l.value("name").toString(), l.value("format").toString(), l.value("quantity").toInt(),
                                 std::nullopt};
        if (l.contains("paper")) {
            _FormatInfo info;
            info.Quantity = line.quantity;
            info.Gradation = l.value("paper").toString();
            info.ColorMode = l.value("effect").toString();
            info.Cropping = l.value("crop").toString();
            if (const QJsonArray r = l.value("rect").toArray(); r.size() == 4) {
                info.CropRect = {r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt()};
                info.HasCropRect = true;
            }
            line.info = info;
        }
        if (line.name.isEmpty() || line.format.isEmpty() || line.quantity <= 0)
            return std::nullopt;
        o.lines.append(line);
    }
    if (o.lines.isEmpty())
        return std::nullopt;
    if (root.contains("newClient"))
        o.newClient = ClientOf(root.value("newClient").toObject());
    return o;
}

// The first pass sums quantities per format, so each line is priced at the unit price for its
// format's whole count. For example, lines of 10 and 30 prints of one format are both priced at
// the 40-print price. openPrice is added once. Any unknown format gives nullopt.
std::optional<float> OfflineAmount(const QList<TOfflineOrder::Line>& lines, const TPriceList& prices,
                                   double openPrice)
{
    QMap<int, int> totals;
    for (const TOfflineOrder::Line& line : lines) {
        const int format = FormatIndex(prices, line.format);
        if (format < 0)
            return std::nullopt;
        totals[format] += line.quantity;
    }
    float amount = float(openPrice);
    for (const TOfflineOrder::Line& line : lines) {
        const int format = FormatIndex(prices, line.format);
        amount += float(line.quantity) * prices.GetAt(format).GetUnitPrice(totals[format]);
    }
    return amount;
}

// Counts the prints of all lines. The charge applies only when correction is offered and the order
// asked for correctcolors.
float OfflineCorrection(const TOfflineOrder& order, bool offered, double perPrint)
{
    int prints = 0;
    for (const TOfflineOrder::Line& line : order.lines)
        prints += line.quantity;
    return TOrderCharges(0, prints, 0, float(perPrint), offered && order.order.correctcolors).CorrectionCharge();
}

// The server counts as answering when the address opens and either the HEAD request succeeds or
// any HTTP status came back, so an error status still means reachable.
bool ServerAnswers()
{
    THttpClient client;
    return client.Open(ServerScriptAddress()) && (client.SendHead() || client.LastOutcome().status != 0);
}

OfflineOpen OpenOfflineOrder(TServerConnector& connector, TOfflineOrder& o, const TPriceList& prices,
                             const QString& workingFolder, const std::function<void()>& save)
{
    // A refusal is reported as such only when the last command reached the server. A transport
    // failure becomes NoServer, so a lost connection is never taken for a refusal.
    const auto failed = [&](OfflineOpen refused) {
        return connector.LastCommand().http.transported ? refused : OfflineOpen::NoServer;
    };
    // partner_id is zeroed before creation. A creation refused by the server (not a transport
    // failure) goes on to the login check below.
    if (o.newClient) {
        _ClientInfo client = *o.newClient;
        client.partner_id = 0;
        // A run that made the account and died before it was written down
        // finds the login taken: then it logs in with it.
        if (!connector.CreateNewClient(client) && !connector.LastCommand().http.transported)
            return OfflineOpen::NoServer;
        o.order.login = client.login;
        o.order.password = client.password;
    }
    if (!connector.IsClientLoginExist(o.order.login, o.order.password, QString()))
        return failed(OfflineOpen::LoginRefused);
    // The account to create is dropped only once the login is accepted.
    o.newClient.reset();
    _ClientInfo client;
    // A client record for a different login counts as a refused login.
    if (!connector.GetClientInfo(o.order.login, o.order.password, client) || client.login != o.order.login)
        return failed(OfflineOpen::LoginRefused);
    o.order.clientId = int(client.id);

    // Every format is resolved before any order is cancelled or opened; one missing format ends
    // the try with FormatGone.
    QList<TPrintLine> lines;
    for (const TOfflineOrder::Line& line : o.lines) {
        const int format = FormatIndex(prices, line.format);
        if (format < 0)
            return OfflineOpen::FormatGone;
        lines.append({line.name, format, line.quantity, line.info});
    }
    if (o.openBefore) {
        // An earlier try's order: open now, unknown before that try, and
        // with no trace here. The window's own opening in flight (its note)
        // may be such an order too: then this waits for the next try.
        if (OrderOpeningInFlight(workingFolder))
            return OfflineOpen::NoServer;
        // An earlier try's order is cancelled when it is open now, was not in that try's list and
        // has no local marker or sent-order file. The first failed cancel ends this try.
        const std::optional<QSet<int>> now = OpenOrdersOnServer(connector, o.order.clientId);
        if (!now)
            return failed(OfflineOpen::Refused);
        for (const int order : *now)
            if (!o.openBefore->contains(order) && !OrderKnownLocally(workingFolder, order) &&
                !connector.CancelNewOrder(o.order.login, o.order.password, order))
                return failed(OfflineOpen::Refused);
    }
    // The note of an opening in flight is the window's: this runs beside it
    // on the queue's thread and keeps its own in the order's record.
    o.openBefore = OpenOrdersOnServer(connector, o.order.clientId);
    if (!o.openBefore)
        return failed(OfflineOpen::Refused);
    // The fresh list is saved before BeginNewOrder. A run that dies after the server opened the
    // order, but before its number arrived, then leaves a record that the next try compares
    // against.
    save();
    // Zeroed so BeginNewOrder can set the number. Should it stay 0 or less, MarkOrderIncomplete
    // writes no marker.
    o.order.order_id = 0;
    if (!connector.BeginNewOrder(o.order, lines, o.promoCode, prices))
        return failed(OfflineOpen::Refused);
    MarkOrderIncomplete(workingFolder, o.order.order_id, o.order.login);
    // The list is cleared once the order has its number, since no unknown order can be left by
    // this try any more.
    o.openBefore.reset();
    return OfflineOpen::Opened;
}

} // namespace zv
