/*
 * Sends each catalogue or account command to the server script and reads what comes back. A
 * command first replaces the client's fields (BeginCommand or UseFields), then adds its own, then
 * runs RunEnvelope. RunEnvelope calls SendAndRead and then JudgeReply, which passes every
 * top-level element of the reply to the command's reader, and it logs any failure. SendAndRead
 * also uses the kept replies: while offline it answers from them, and it keeps each successful
 * reply under a key made from the request's fields. m_lastCommand is reset at the start of every
 * envelope, so it only ever describes the latest command.
 */
#include "net/server_connector_base.h"

#include "base/cp1250.h"
#include "net/error_log.h"
#include "net/kept_replies.h"
#include "net/server_address.h"
#include "records/lenient_number.h"
#include "records/price_list.h"
#include "xml/xml_node.h"

#include <QHash>
#include <QtDebug>

namespace zv {

namespace {

QByteArray ResponseMessage(const QByteArray& reply)
{
    // The body of the error.log entry; it is empty when no request was made.
    return "Response:\n\t" + reply;
}

void Fail(const char* tag, int number, const QByteArray& reply = {})
{
    // The tag and number identify the command in the log, so argument checks and failed replies of
    // one command log under the same pair.
    LogError(ResponseMessage(reply), tag, number);
}

bool IsNull(const QString& text)
{
    // A null text means "not given" and stops or shortens a command; an empty text still counts as
    // given.
    return text.isNull();
}

} // namespace

// Only top-level elements pass through here; the readers below match nested elements by exact,
// case-sensitive name.
bool NameIs(const TXmlNode& node, const char* name)
{
    return node.name.compare(QByteArrayView(name), Qt::CaseInsensitive) == 0;
}

QString AttrText(const TXmlNode& node, const char* name)
{
    // Attribute bytes are decoded as CP1250; an absent attribute gives a null QString, which then
    // overwrites the caller's field.
    const auto value = node.AttrValue(name);
    return value ? cp1250::decode(*value) : QString();
}

int AttrInt(const TXmlNode& node, const char* name)
{
    const auto value = node.AttrValue(name);
    return value ? LenientInt(*value) : 0;
}

double AttrDouble(const TXmlNode& node, const char* name)
{
    const auto value = node.AttrValue(name);
    return value ? LenientDouble(*value) : 0;
}

int _ConfigValue::ToInt() const
{
    // The lenient reader takes bytes, so the text goes through UTF-8 first.
    return LenientInt(text.toUtf8());
}

double _ConfigValue::ToDouble() const
{
    return LenientDouble(text.toUtf8());
}

TServerConnectorBase::TServerConnectorBase() : m_client(false) {}

TServerConnectorBase::~TServerConnectorBase() = default;

QString TServerConnectorBase::GetClientVersion()
{
    return {};
}

int TServerConnectorBase::GetPartnerId()
{
    return 0;
}

void TServerConnectorBase::BeginCommand(const char* command)
{
    // Every field of the previous command is dropped, so one connector can run several commands in
    // a row.
    UseFields(CommandFields(command));
}

TServerConnectorBase::Fields TServerConnectorBase::CommandFields(const char* command)
{
    // "command" always comes first and "zvver" second; the fields each command adds follow them.
    Fields fields;
    Put(fields, "command", QString::fromLatin1(command));
    Put(fields, "zvver", GetClientVersion());
    return fields;
}

void TServerConnectorBase::Put(Fields& fields, const char* name, const QString& value, bool isFile)
{
    // A null value is stored as an empty string, so the field is still sent.
    fields.push_back({QString::fromLatin1(name), value.isNull() ? QStringLiteral("") : value, isFile, std::nullopt});
}

TServerConnectorBase::Fields TServerConnectorBase::ConfigFields(const QString& key)
{
    // The order is command, zvver, id, partner_id; the list is built apart from the client and
    // only takes effect through UseFields.
    Fields fields = CommandFields("GetConfigVal");
    Put(fields, "id", key);
    Put(fields, "partner_id", QString::number(GetPartnerId()));
    return fields;
}

void TServerConnectorBase::UseFields(const Fields& fields)
{
    // Resets the client so the list becomes its only set of fields.
    m_client.ResetParams();
    for (const THttpClient::Field& f : fields)
        m_client.AddField(f);
}

void TServerConnectorBase::AddField(const char* name, const QString& value)
{
    m_client.AddParam(QString::fromLatin1(name), value);
}

void TServerConnectorBase::AddPartnerId()
{
    AddField("partner_id", QString::number(GetPartnerId()));
}

// The cache key covers the name and value of every field, so only a request that is the same field
// for field shares a kept reply.
bool TServerConnectorBase::SendAndRead(QByteArray& reply)
{
    // Cleared so that a failure never leaves the caller's earlier content in place.
    reply.clear();
    TKeptReplies* kept = KeptReplies();
    QByteArray key;
    if (kept) {
        QList<std::pair<QString, QString>> fields;
        for (const THttpClient::Field& field : m_client.Fields())
            fields.append({field.name, field.value});
        key = TKeptReplies::KeyOf(fields);
    }
    // Without the server the catalogue is the one last heard, or none.
    if (!key.isEmpty() && kept->Offline()) {
        const std::optional<QByteArray> text = kept->Find(key);
        reply = text.value_or(QByteArray());
        return text.has_value();
    }
    // Exchange is virtual, so a derived connector decides how the fields actually travel.
    if (!m_client.Open(ServerScriptAddress()) || !Exchange())
        return false;
    // A failed read keeps what arrived, for the log; the command fails.
    if (!m_client.ReadReply(reply) || reply.isEmpty())
        return false;
    // Only a reply that judges as success is kept, so a failure reply never replaces the last good
    // catalogue.
    if (!key.isEmpty() && JudgeReply(reply, {}))
        kept->Keep(key, reply);
    return true;
}

// A reply that does not parse, or has no children, fails before the reader sees anything. Every
// element child goes to the reader, even after success is found and including ReturnValue itself.
// For returnCode, the first ReturnValue sets it and any later code "0" replaces it. With codes "5"
// then "0" it ends as "0" with success; with "5" then "7" it stays "5". The caller has to pass a
// null returnCode for this to work.
bool TServerConnectorBase::JudgeReply(const QByteArray& reply, const ElementReader& reader, QByteArray* returnCode)
{
    TXmlNode root;
    if (!root.Parse(reply, _XmlParseInfo::Reply()) || root.ChildCount() == 0)
        return false;
    bool success = false;
    for (int i = 0; i < root.ChildCount(); ++i) {
        const TXmlNode* child = root.ChildAt(i);
        if (!child || child->type != XmlNodeType::Element)
            continue;
        if (NameIs(*child, "ReturnValue")) {
            // A missing code attribute gives a null array, which is then stored as "" so the log
            // shows it as empty rather than "none".
            const QByteArray code = child->AttrValue("code").value_or(QByteArray());
            if (returnCode && (returnCode->isNull() || code == "0"))
                *returnCode = code.isNull() ? QByteArray("") : code;
            if (code == "0")
                success = true;
        }
        if (reader)
            reader(*child);
    }
    return success;
}

bool TServerConnectorBase::RunEnvelope(const char* tag, int number, const ElementReader& reader)
{
    QByteArray reply;
    // The reset nulls returnCode, which JudgeReply needs in order to take the first ReturnValue.
    m_lastCommand = _CommandOutcome{};
    const bool read = SendAndRead(reply);
    // The HTTP outcome is read even when sending failed, so the warning can say why.
    m_lastCommand.http = m_client.LastOutcome();
    const bool ok = read && JudgeReply(reply, reader, &m_lastCommand.returnCode);
    if (!ok) {
        const _HttpOutcome& http = m_lastCommand.http;
        // The warning keeps the three facts apart: the transport message (or "transport ok"), the
        // HTTP status, and the return code or "none".
        qWarning().noquote() << tag << "failed:"
                             << (http.transported ? QStringLiteral("transport ok") : http.transportMessage)
                             << "| HTTP status" << http.status << "| ReturnValue"
                             << (m_lastCommand.returnCode.isNull() ? QByteArray("none") : m_lastCommand.returnCode);
        Fail(tag, number, reply);
    }
    return ok;
}

bool TServerConnectorBase::GetBanner(QString& link)
{
    // link keeps its old value when the reply has no Banner element.
    BeginCommand("GetBanner");
    AddPartnerId();
    return RunEnvelope("?GetBanner", 214, [&](const TXmlNode& e) {
        if (NameIs(e, "Banner"))
            link = AttrText(e, "link");
    });
}

bool TServerConnectorBase::GetConfigVal(const QString& key, QString& value)
{
    // A null key fails at once, with no request and no log entry.
    if (IsNull(key))
        return false;
    // Cleared first, so a successful reply without a configval element yields an empty value.
    value.clear();
    UseFields(ConfigFields(key));
    return RunEnvelope("?GetConfigVal", 698, [&](const TXmlNode& e) {
        if (NameIs(e, "configval"))
            value = AttrText(e, "value");
    });
}

_ConfigValue TServerConnectorBase::ConfigValue(const char* key)
{
    _ConfigValue value;
    value.found = GetConfigVal(QString::fromLatin1(key), value.text);
    // A failed reply may still have carried a configval element, and the clear stops that text
    // from being used.
    if (!value.found)
        value.text.clear();
    return value;
}

bool TServerConnectorBase::GetLaboratories(const QString& priceListId, std::vector<_LabInfo>& labs)
{
    // Laboratories start from an empty list; missing attributes give 0 or empty text.
    labs.clear();
    BeginCommand("GetLaboratories");
    AddPartnerId();
    AddField("price_list_id", priceListId);
    return RunEnvelope("?GetLaboratories", 565, [&](const TXmlNode& e) {
        if (!NameIs(e, "laboratories"))
            return;
        for (const auto& child : e.children) {
            if (child->type != XmlNodeType::Element || child->name != "laboratory")
                continue;
            labs.push_back({AttrInt(*child, "id"), AttrText(*child, "name"), AttrText(*child, "miasto"),
                            AttrText(*child, "description")});
        }
    });
}

bool TServerConnectorBase::GetPaymentTypes(std::vector<_PaymentType>& types)
{
    // Each paymenttype element reads its lab ids from every labsids group beneath it.
    types.clear();
    BeginCommand("GetPaymentTypes");
    AddPartnerId();
    return RunEnvelope("?GetPaymentTypes", 643, [&](const TXmlNode& e) {
        if (!NameIs(e, "paymenttypes"))
            return;
        for (const auto& child : e.children) {
            if (child->type != XmlNodeType::Element || child->name != "paymenttype")
                continue;
            _PaymentType type;
            type.id = AttrInt(*child, "id");
            type.name = AttrText(*child, "name");
            type.extengine = AttrText(*child, "extengine");
            type.add_price = float(AttrDouble(*child, "add_price"));
            for (const auto& group : child->children) {
                if (group->type != XmlNodeType::Element || group->name != "labsids")
                    continue;
                for (const auto& lab : group->children)
                    if (lab->type == XmlNodeType::Element && lab->name == "labid")
                        type.labsids.insert(AttrInt(*lab, "id"));
            }
            types.push_back(std::move(type));
        }
    });
}

bool TServerConnectorBase::GetKadrowania(const QString& user, const QString& password,
                                         std::vector<_Kadrowanie>& options)
{
    options.clear();
    // Missing credentials are logged under the command's tag without sending anything.
    if (IsNull(user) || IsNull(password)) {
        Fail("?GetKadrowania", 764);
        return false;
    }
    BeginCommand("GetKadrowania");
    AddField("user", user);
    AddField("password", password);
    AddPartnerId();
    return RunEnvelope("?GetKadrowania", 764, [&](const TXmlNode& e) {
        if (!NameIs(e, "kadry"))
            return;
        for (const auto& child : e.children)
            if (child->type == XmlNodeType::Element && child->name == "kadr")
                options.push_back({AttrText(*child, "name"), AttrText(*child, "code")});
    });
}

bool TServerConnectorBase::GetGradations(const QString& formatCode, QStringList& names)
{
    // names is not cleared, so repeated calls accumulate gradations.
    BeginCommand("GetGradations");
    AddField("format_id", formatCode);
    return RunEnvelope("?GetGradations", 824, [&](const TXmlNode& e) {
        if (!NameIs(e, "grads"))
            return;
        for (const auto& child : e.children)
            if (child->type == XmlNodeType::Element && child->name == "grad")
                names.push_back(AttrText(*child, "name"));
    });
}

bool TServerConnectorBase::GetPromotions(const QString& labId, QStringList& codes)
{
    codes.clear();
    BeginCommand("GetPromotion");
    // A null labId is sent as empty, so lab_id is always present.
    AddField("lab_id", labId.isNull() ? QStringLiteral("") : labId);
    AddPartnerId();
    QByteArray reply;
    // JudgeReply's verdict is ignored here; codes fills from any reply that parses.
    if (SendAndRead(reply)) {
        JudgeReply(reply, [&](const TXmlNode& e) {
            if (!NameIs(e, "promotions"))
                return;
            for (const auto& child : e.children)
                if (child->type == XmlNodeType::Element && child->name == "promotion")
                    codes.push_back(AttrText(*child, "code"));
        });
    }
    // The reply is not judged: it always goes to the log and the caller uses the list.
    Fail("?GetPromotions", 1000, reply);
    return false;
}

bool TServerConnectorBase::GetPrices(const QString& user, const QString& password, QString& promotionCode,
                                     TPriceList& prices, const QString& labId)
{
    // The price list is emptied even when the arguments are refused.
    prices.RemoveAll();
    if (IsNull(user) || IsNull(password)) {
        Fail("?GetPrices", 949);
        return false;
    }
    BeginCommand("GetPrices");
    AddField("user", user);
    AddField("password", password);
    AddField("kodpromocji", promotionCode);
    AddPartnerId();
    if (!IsNull(labId))
        AddField("lab_id", labId);
    // The incoming code goes out under both kodpromocji and singlecode.
    AddField("singlecode", promotionCode);
    // From here on promotionCode holds only the code the server returns in kodpromocji, or stays
    // empty.
    promotionCode.clear();

    // Rows are merged by name, not by id. The first row with a name creates the format with its
    // id, size and default flag, and later rows only add their price tier. For example, two
    // "10x15" rows with minquant 1–99 and 100–999 become one format with two tiers.
    QHash<QString, int> indexByName;
    return RunEnvelope("?GetPrices", 949, [&](const TXmlNode& e) {
        if (NameIs(e, "kodpromocji")) {
            promotionCode = AttrText(e, "code");
            return;
        }
        if (!NameIs(e, "prices"))
            return;
        prices.id = AttrText(e, "id");
        for (const auto& child : e.children) {
            if (child->type != XmlNodeType::Element || child->name != "format")
                continue;
            const _format::_minPrice tier{AttrInt(*child, "minquant"), AttrInt(*child, "maxquant"),
                                          float(AttrDouble(*child, "price"))};
            const QString name = AttrText(*child, "name");
            if (const auto it = indexByName.constFind(name); it != indexByName.cend()) {
                prices.GetAt(*it).minPrices.push_back(tier);
                continue;
            }
            _format format;
            format.id = AttrInt(*child, "id");
            format.formatId = AttrText(*child, "format_id");
            format.name = name;
            format.width = AttrInt(*child, "width");
            format.height = AttrInt(*child, "height");
            // Only the exact text "1" marks the default format.
            format.isDefault = child->AttrValue("isdefault") == QByteArray("1");
            format.minPrices.push_back(tier);
            indexByName.insert(name, prices.Add(format));
        }
    });
}

bool TServerConnectorBase::RemindPassword(const QString& email)
{
    BeginCommand("RemindPassword");
    AddField("email", email);
    AddPartnerId();
    // There is no reader: the result rests on ReturnValue alone.
    return RunEnvelope("?RemindPassword", 260);
}

bool TServerConnectorBase::IsClientLoginExist(const QString& user, const QString& password,
                                              const QString& email)
{
    // Only user is required; a null password or email leaves that field out, while an empty one is
    // sent.
    if (IsNull(user)) {
        Fail("?IsClientLoginExist", 313);
        return false;
    }
    BeginCommand("IsClientLoginExist");
    AddField("user", user);
    if (!IsNull(password))
        AddField("password", password);
    if (!IsNull(email))
        AddField("email", email);
    AddPartnerId();
    return RunEnvelope("?IsClientLoginExist", 313);
}

bool TServerConnectorBase::GetClientInfo(const QString& user, const QString& password, _ClientInfo& info)
{
    if (IsNull(user) || IsNull(password)) {
        Fail("?GetClientInfo", 380);
        return false;
    }
    BeginCommand("GetClientInfo");
    AddField("user", user);
    AddField("password", password);
    AddPartnerId();
    // When a ClientInfo element is present, every listed field is overwritten, and absent
    // attributes become empty text or 0.
    return RunEnvelope("?GetClientInfo", 380, [&](const TXmlNode& e) {
        if (!NameIs(e, "ClientInfo"))
            return;
        info.id = quint32(AttrInt(e, "id"));
        info.partner_id = AttrInt(e, "partner_id");
        info.punkty = AttrInt(e, "punkty");
        info.login = AttrText(e, "login");
        info.imie = AttrText(e, "imie");
        info.nazwisko = AttrText(e, "nazwisko");
        info.ulica = AttrText(e, "ulica");
        info.kod = AttrText(e, "kod");
        info.miasto = AttrText(e, "miasto");
        info.telefon = AttrText(e, "telefon");
        info.komorka = AttrText(e, "komorka");
        info.email = AttrText(e, "email");
        info.firma = AttrText(e, "firma");
        info.nip = AttrText(e, "nip");
    });
}

bool TServerConnectorBase::CreateNewClient(const _ClientInfo& c)
{
    BeginCommand("CreateNewClient");
    AddField("login", c.login);
    AddField("password", c.password);
    AddField("imie", c.imie);
    AddField("nazwisko", c.nazwisko);
    AddField("ulica", c.ulica);
    AddField("kod", c.kod);
    AddField("miasto", c.miasto);
    AddField("telefon", c.telefon);
    AddField("komorka", c.komorka);
    AddField("email", c.email);
    AddField("firma", c.firma);
    AddField("nip", c.nip);
    // partner_id comes from the record itself, not from GetPartnerId.
    AddField("partner_id", QString::number(c.partner_id));
    return RunEnvelope("?CreateNewClient", 438);
}

bool TServerConnectorBase::UpdateClientInfo(const QString& password, const _ClientInfo& c)
{
    // A null password fails without any request or log entry, and it is this password, not the
    // record's, that is sent.
    if (IsNull(password))
        return false;
    BeginCommand("UpdateClientInfo");
    AddField("login", c.login);
    AddField("password", password);
    AddField("id", QString::number(int(c.id)));
    AddField("imie", c.imie);
    AddField("nazwisko", c.nazwisko);
    AddField("ulica", c.ulica);
    AddField("kod", c.kod);
    AddField("miasto", c.miasto);
    AddField("telefon", c.telefon);
    AddField("komorka", c.komorka);
    AddField("email", c.email);
    AddField("firma", c.firma);
    AddField("nip", c.nip);
    AddPartnerId();
    return RunEnvelope("?UpdateClientInfo", 501);
}

} // namespace zv
