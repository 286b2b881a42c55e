/*
 * Implements the production account source by making a fresh TServerConnector for each call and
 * turning its out-parameter results into the interface's return conventions. ServerAccountSource
 * returns a single function-local static instance that keeps no state between requests.
 */
#include "dialogs/account_source.h"

#include "net/server_connector.h"

namespace zv {

QString TServerAccountSource::ConfigVal(const QString& key)
{
    TServerConnector connector;
    QString value;
    // A failed request drops whatever value was partly written and returns an empty string.
    if (!connector.GetConfigVal(key, value))
        return {};
    return value;
}

bool TServerAccountSource::GetPromotions(QStringList& codes)
{
    TServerConnector connector;
    return connector.GetPromotions(QString(), codes);
}

bool TServerAccountSource::RemindPassword(const QString& email)
{
    TServerConnector connector;
    return connector.RemindPassword(email);
}

_ClientInfo TServerAccountSource::ClientInfo(const QString& login, const QString& password)
{
    TServerConnector connector;
    _ClientInfo info;
    // On failure a default-constructed record is returned, never the partly filled one.
    if (!connector.GetClientInfo(login, password, info))
        return _ClientInfo();
    return info;
}

QString TServerAccountSource::BannerAddress()
{
    TServerConnector connector;
    QString link;
    // The connector's success flag is ignored, and the link is returned as left, empty if nothing
    // was written.
    connector.GetBanner(link);
    return link;
}

bool TServerAccountSource::FetchOrders(const QMap<QString, QString>& params, TFieldsArray& orders)
{
    // The full connector: the history's requests carry the program version too.
    TServerConnector connector;
    return GetObjects(connector, params, orders, [] { return std::make_unique<TOrderInfo>(); });
}

IAccountSource& ServerAccountSource()
{
    static TServerAccountSource source;
    return source;
}

} // namespace zv
