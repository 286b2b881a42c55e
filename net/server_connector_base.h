#pragma once

#include "net/http_client.h"
#include "records/catalogue_records.h"
#include "records/client_info.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zv {

class TPriceList;
class TXmlNode;

// A configuration value of the server as GetConfigVal gives it. Numbers are
// read with the replies' lenient rule ("85%" is 85, "abc" is 0).
struct _ConfigValue {
    bool found = false; // the request succeeded
    QString text;

    // The request failed or gave an empty value: the documented default applies.
    bool IsAbsent() const { return !found || text.isEmpty(); }
    bool IsOn() const { return text == QLatin1String("1"); }
    int ToInt() const;
    double ToDouble() const;
};

// What the latest command came to, as three facts kept apart: the
// transport and the HTTP status (the client's), and the reply's ReturnValue
// code (empty when the reply held none). Only code "0" is success.
struct _CommandOutcome {
    _HttpOutcome http;
    QByteArray returnCode;
    bool Succeeded() const { return returnCode == "0"; }
};

// A connector for the commands that need no order: catalogue and client
// account. Every command posts its fields to the server script, judges the
// reply's ReturnValue (code "0" is success) and writes an error.log entry on
// failure. A null text (QString()) is "not given"; an empty one is sent.
// Make one on the stack per user action; GUI thread only.
class TServerConnectorBase {
public:
    TServerConnectorBase();
    TServerConnectorBase(const TServerConnectorBase&) = delete;
    TServerConnectorBase& operator=(const TServerConnectorBase&) = delete;
    virtual ~TServerConnectorBase();

    // The text sent as "zvver"; empty in the base.
    virtual QString GetClientVersion();
    // The partner number sent as "partner_id".
    virtual int GetPartnerId();

    THttpCompressedClient& client() { return m_client; }
    // The facts of the latest command run through the envelope.
    const _CommandOutcome& LastCommand() const { return m_lastCommand; }

    // Catalogue.
    bool GetBanner(QString& link);
    bool GetConfigVal(const QString& key, QString& value);
    // The one way the program reads a configuration value.
    _ConfigValue ConfigValue(const char* key);
    bool GetLaboratories(const QString& priceListId, std::vector<_LabInfo>& labs);
    bool GetPaymentTypes(std::vector<_PaymentType>& types);
    bool GetKadrowania(const QString& user, const QString& password, std::vector<_Kadrowanie>& options);
    bool GetGradations(const QString& formatCode, QStringList& names); // appends
    // Fills codes from any readable reply; always false and always logged.
    bool GetPromotions(const QString& labId, QStringList& codes);
    bool GetPrices(const QString& user, const QString& password, QString& promotionCode,
                   TPriceList& prices, const QString& labId);

    // Client account.
    bool RemindPassword(const QString& email);
    bool IsClientLoginExist(const QString& user, const QString& password, const QString& email);
    bool GetClientInfo(const QString& user, const QString& password, _ClientInfo& info);
    bool CreateNewClient(const _ClientInfo& info);
    bool UpdateClientInfo(const QString& password, const _ClientInfo& info);

protected:
    using ElementReader = std::function<void(const TXmlNode& element)>;
    using Fields = std::vector<THttpClient::Field>;

    // Resets the fields and adds "command" and "zvver".
    void BeginCommand(const char* command);
    // The same as a list: "command" and "zvver", for Put to extend.
    Fields CommandFields(const char* command);
    static void Put(Fields& fields, const char* name, const QString& value, bool isFile = false);
    // The fields of GetConfigVal for key.
    Fields ConfigFields(const QString& key);
    // Makes fields the client's only ones.
    void UseFields(const Fields& fields);
    // Sends the client's fields and waits for the reply; true once it came.
    virtual bool Exchange() { return m_client.Send(); }
    void AddField(const char* name, const QString& value);
    void AddPartnerId();
    // Sends, reads and judges; each top-level element of the reply goes to
    // reader as it is met. Logs the reply on failure. lastReply keeps the text.
    bool RunEnvelope(const char* tag, int number, const ElementReader& reader = {});
    // Sends and reads only; false when nothing readable came back.
    bool SendAndRead(QByteArray& reply);
    // Walks the reply's top-level elements; true when one is ReturnValue
    // code="0". returnCode gets that code, or else the first ReturnValue's.
    static bool JudgeReply(const QByteArray& reply, const ElementReader& reader, QByteArray* returnCode = nullptr);

    THttpCompressedClient m_client;
    _CommandOutcome m_lastCommand;
};

// Helpers to read reply elements.
bool NameIs(const TXmlNode& node, const char* name);      // case-insensitive
QString AttrText(const TXmlNode& node, const char* name); // empty when absent
int AttrInt(const TXmlNode& node, const char* name);      // 0 when absent
double AttrDouble(const TXmlNode& node, const char* name);

} // namespace zv
