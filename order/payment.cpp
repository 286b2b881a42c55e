/*
 * Turns a sent order into the request its payment service expects and opens it in the browser
 * dialog. PaymentAmount gives the sum to pay. BuildPaymentRequest picks a branch by comparing the
 * order's payment_extengine with the configured engine names, reads the service's identifiers from
 * the connector's configuration values, and builds either a form to post or, for "mtransfer", an
 * address that carries the values in its query. StartPayment passes ServerBaseAddress() as the
 * base for the return addresses and hands the result to the browser.
 */
#include "order/payment.h"

#include "base/url_encode.h"
#include "net/server_address.h"
#include "net/server_connector_base.h"
#include "order/dispatch.h"
#include "records/client_info.h"
#include "records/order_info.h"

#include <QUrl>

#include <algorithm>

namespace zv {

namespace {

// The service's address without a trailing slash; the order server's own
// origin when none is configured.
QString ServiceRoot(const QString& configured)
{
    // A configured root ending in "//" loses both slashes. An empty one falls back to the scheme,
    // host and port of ServerBaseAddress(), with its path, query and fragment dropped.
    QString root = configured;
    if (root.isEmpty()) {
        const QUrl base(ServerBaseAddress());
        root = base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    }
    while (root.endsWith(u'/'))
        root.chop(1);
    return root;
}

// A configuration value that names a usable identifier.
std::optional<QString> Identifier(TServerConnectorBase& connector, const char* key)
{
    // A value the connector reports as absent, or the text "0", counts as no identifier, so each
    // branch that needs one returns nothing.
    const _ConfigValue value = connector.ConfigValue(key);
    if (value.IsAbsent() || value.text == u"0")
        return std::nullopt;
    return value.text;
}

} // namespace

double PaymentAmount(const _OrderInfo& order, const _ClientInfo& client)
{
    // The deduction is a tenth of punkty, capped at price; correctionPrice is never reduced.
    // Example: price 40, correctionPrice 5 and punkty 120 give min(12, 40) = 12, so 5 + 40 - 12 =
    // 33. Punkty 1000 caps the deduction at 40 and leaves 5. Without usepoints the result is the
    // plain sum.
    const double deduction = order.usepoints ? std::min(client.punkty * 0.1, double(order.price)) : 0.0;
    return double(order.correctionPrice) + double(order.price) - deduction;
}

std::optional<_PaymentRequest> BuildPaymentRequest(const _OrderInfo& order, const _ClientInfo& client,
                                                   TServerConnectorBase& connector, const QString& clientVersion,
                                                   const QString& baseAddress, const _PaymentConfig& config)
{
    const double amount = PaymentAmount(order, client);
    // Replaced in demo mode below. It is form-escaped in the two posted forms and URL-encoded for
    // mtransfer.
    QString description = QStringLiteral("Płatność za usługi Fotograficzne nr %1").arg(order.order_id);
    const QString& engine = order.payment_extengine;

    // An empty configured engine name never matches, so an order with an empty payment_extengine
    // cannot fall into this branch.
    if (!config.przelewy24Engine.isEmpty() && engine == config.przelewy24Engine) {
        const auto seller = Identifier(connector, "PRZELEWY24_ID_SPRZEDAWCY");
        if (!seller)
            return std::nullopt;
        const _ConfigValue demo = connector.ConfigValue("PRZELEWY24_DEMO_MODE");
        // The demo flag must be present, whatever its value; without it no request is built at
        // all.
        if (!demo.found)
            return std::nullopt;
        // In demo mode the description depends on the parity of order_id: even ids send TEST_OK,
        // odd ones TEST_ERR.
        if (demo.IsOn())
            description = order.order_id % 2 == 0 ? QStringLiteral("TEST_OK") : QStringLiteral("TEST_ERR");
        // The values go in as they are, but for the four characters that
        // would break the form's decoding (EscapeFormValue).
        // Built by concatenation: a value holding "%1" must stay as typed.
        const auto v = [](const QString& text) { return EscapeFormValue(text); };
        // The amount goes in as whole hundredths rounded by %.0f, so 12.34 becomes "1234".
        // baseAddress is inserted unescaped, while the customer's and seller's texts pass through
        // v.
        const QString form = QStringLiteral("p24_language=pl&p24_session_id=") + v(clientVersion) + QChar(u'/') +
                             QString::number(order.order_id) + QStringLiteral("&p24_id_sprzedawcy=") + v(*seller) +
                             QStringLiteral("&p24_kwota=") + QString::asprintf("%.0f", amount * 100) + QStringLiteral("&p24_klient=") +
                             v(client.imie + QChar(u' ') + client.nazwisko) + QStringLiteral("&p24_adres=") + v(client.ulica) + QStringLiteral("&p24_kod=") +
                             v(client.kod) + QStringLiteral("&p24_miasto=") + v(client.miasto) + QStringLiteral("&p24_kraj=PL&p24_email=") +
                             v(client.email) + QStringLiteral("&p24_opis=") + v(description) + QStringLiteral("&p24_return_url_ok=") + baseAddress +
                             QStringLiteral("/przelewy24.php?retok=1&p24_return_url_error=") + baseAddress +
                             QStringLiteral("/przelewy24.php?retok=0");
        // The form is posted to the service root plus "/index.php".
        return _PaymentRequest{ServiceRoot(config.przelewy24Address) + QStringLiteral("/index.php"), form};
    }

    if (!config.allpayEngine.isEmpty() && engine == config.allpayEngine) {
        const auto id = Identifier(connector, "ALLPAY_ID_KLIENTA");
        if (!id)
            return std::nullopt;
        const _ConfigValue configured = connector.ConfigValue("CURRENCY_NAME");
        // When CURRENCY_NAME is not found, PLN is sent.
        const QString currency = configured.found ? configured.text : QStringLiteral("PLN");
        // A multi-argument arg fills %1 to %8 in one pass, so a value holding "%2" is not replaced
        // again. The amount is written with two decimals, e.g. "33.00", and the form keeps its
        // trailing "&".
        const QString form = QStringLiteral("id=%1&kwota=%2&waluta=%3&opis=%4&lang=%5&URL=%6/allpay.php&type=1&control=%7/%8&")
                                 .arg(EscapeFormValue(*id), QString::asprintf("%.2f", amount), EscapeFormValue(currency),
                                      EscapeFormValue(description), QStringLiteral("pl"), baseAddress,
                                      EscapeFormValue(clientVersion),
                                      QString::number(order.order_id));
        return _PaymentRequest{ServiceRoot(config.allpayAddress) + QStringLiteral("/"), form};
    }

    // This engine's name is fixed rather than configured. Its request carries everything in the
    // address and has an empty formData.
    if (engine == u"mtransfer") {
        QString session = clientVersion;
        // The session id is clientVersion with every hyphen removed.
        session.remove(u'-');
        const auto service = Identifier(connector, "MTRANSFER_SERVICE_ID");
        if (!service)
            return std::nullopt;
        // Only the description is URL-encoded, in place. The service id, amount, session and order
        // id go into the query as they are.
        QString encoded = description;
        UrlEncode(encoded);
        const QString address =
            ServiceRoot(config.mtransferAddress) +
            QStringLiteral("/mtransfer.asp?ServiceId=%1&Amount=%2&Description=%3&TrDate=NOW&SessionId=%4&OrderId=%5")
                .arg(*service, QString::asprintf("%.2f", amount), encoded, session, QString::number(order.order_id));
        return _PaymentRequest{address, QString()};
    }
    return std::nullopt;
}

void StartPayment(const _OrderInfo& order, const _ClientInfo& client, TServerConnectorBase& connector,
                  const QString& clientVersion, const _PaymentConfig& config, IPaymentBrowser* browser)
{
    const auto request = BuildPaymentRequest(order, client, connector, clientVersion, ServerBaseAddress(), config);
    // When no request could be built or there is no browser, nothing happens and the customer sees
    // no message.
    if (!request || !browser)
        return;
    browser->SetNormalStyle();
    browser->Show(request->address, request->formData, QStringLiteral("Realizacja płatności"));
}

} // namespace zv
