/*
 * The production wizard source. Each server query creates its own TServerConnector on the stack,
 * forwards the request and returns the connector's result. The crop options use the document's
 * login and password, and the totals come from the document. FormatAmount adds the currency name
 * to a two-decimal amount.
 */
#include "dialogs/wizard_source.h"

#include "net/server_connector.h"
#include "order/zelvio_doc.h"


namespace zv {

QString TServerWizardSource::ConfigVal(const QString& key)
{
    TServerConnector connector;
    QString value;
    // A failed request gives an empty string; a successful one gives whatever value the server
    // returned.
    if (!connector.GetConfigVal(key, value))
        return {};
    return value;
}

QString TServerWizardSource::CurrencyName()
{
    return GetCurrencyName();
}

bool TServerWizardSource::GetLaboratories(const QString& priceListId, std::vector<_LabInfo>& labs)
{
    TServerConnector connector;
    return connector.GetLaboratories(priceListId, labs);
}

bool TServerWizardSource::GetPaymentTypes(std::vector<_PaymentType>& types)
{
    TServerConnector connector;
    return connector.GetPaymentTypes(types);
}

bool TServerWizardSource::GetKadrowania(std::vector<_Kadrowanie>& options)
{
    TServerConnector connector;
    // The document's credentials are read at each call, so they reflect its current login.
    return connector.GetKadrowania(m_doc.Login(), m_doc.Password(), options);
}

bool TServerWizardSource::GetGradations(const QString& formatId, QStringList& names)
{
    TServerConnector connector;
    return connector.GetGradations(formatId, names);
}

bool TServerWizardSource::IsLoginTaken(const QString& login, const QString& email)
{
    TServerConnector connector;
    // The second argument is always passed as an empty string.
    return connector.IsClientLoginExist(login, QString(), email);
}

_OrderTotals TServerWizardSource::Totals()
{
    return m_doc.ComputeTotals(false);
}

QString FormatAmount(double amount, const QString& currency)
{
    // For example, 12.5 with "zł" gives "12.50 zł".
    return QString::asprintf("%.2f ", amount) + currency;
}

} // namespace zv
