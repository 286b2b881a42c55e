#pragma once

// What the login and user data dialogs, the order history and the banner
// ask of the laboratory's server, as the wizard pages ask IWizardSource.
// The dialog factory and the main view give the production source; tests
// give their own. A dialog's data is asked for before the dialog shows, or
// by a user's action inside it; never from a show or paint handler.

#include "net/order_history.h"
#include "records/client_info.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace zv {

class IAccountSource {
public:
    virtual ~IAccountSource() = default;

    // A configuration value; empty when the server has none or cannot be asked.
    virtual QString ConfigVal(const QString& key) = 0;
    // The promotion codes of every laboratory; a failed request leaves none.
    virtual bool GetPromotions(QStringList& codes) = 0;
    // Sends the forgotten password to email; false also when the request failed.
    virtual bool RemindPassword(const QString& email) = 0;
    // The client record of login; an empty record when the fetch failed.
    virtual _ClientInfo ClientInfo(const QString& login, const QString& password) = 0;
    // The banner's address; empty when there is none.
    virtual QString BannerAddress() = 0;
    // The order history objects for the request fields; a reply without
    // success still gives the objects it holds.
    virtual bool FetchOrders(const QMap<QString, QString>& params, TFieldsArray& orders) = 0;
};

// The production source: one short-lived connector per request. Blocks on
// the window thread.
class TServerAccountSource final : public IAccountSource {
public:
    QString ConfigVal(const QString& key) override;
    bool GetPromotions(QStringList& codes) override;
    bool RemindPassword(const QString& email) override;
    _ClientInfo ClientInfo(const QString& login, const QString& password) override;
    QString BannerAddress() override;
    bool FetchOrders(const QMap<QString, QString>& params, TFieldsArray& orders) override;
};

// The production source for windows not given another.
IAccountSource& ServerAccountSource();

} // namespace zv
