/*
 * Runs the client page's Finish checks and the masked-field helpers they use. CheckPersonalData
 * walks the personal fields in a fixed order and returns the first failure. CheckClientFinish then
 * lets a missing lab or payment, and after that a bad e-mail, overwrite that result. On success it
 * rewrites the record in place. RunClientFinish wraps the check with a focus out-parameter and a
 * message box.
 */
#include "order/client_data_checks.h"

#include "base/message_box.h"
#include "base/string_table.h"
#include "records/client_info.h"
#include "records/order_info.h"

#include <optional>

namespace zv {

namespace {

// A string-table message id paired with the control that should take the focus.
struct Failure {
    int messageId;
    ClientField focus;
};

// Only ASCII letters and digits plus "_", ".", "@" and "-" pass, so any accented letter makes the
// address invalid.
bool IsEmailCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_'
           || u == u'.' || u == u'@' || u == u'-';
}

// Account fields are checked only for a client whose id is 0. The server query runs last, and only
// when a query function is set.
std::optional<Failure> CheckPersonalData(const _ClientInfo& client, const _ClientPageState& page,
                                         const LoginTakenQuery& loginTaken)
{
    if (client.nazwisko.isEmpty())
        return Failure{32823, ClientField::Nazwisko};
    if (client.imie.isEmpty())
        return Failure{32824, ClientField::Imie};
    if (client.ulica.isEmpty())
        return Failure{32825, ClientField::Ulica};
    // With mask "##-###", the text "12-3__" yields "123": the literal "-" and the prompt positions
    // are dropped, and 3 < 5 fails.
    if (MaskedInput(client.kod, QLatin1String(kPostalCodeMask)).size() < 5)
        return Failure{32826, ClientField::Kod};
    if (client.miasto.isEmpty())
        return Failure{32827, ClientField::Miasto};
    // A filled phone or a filled mobile is enough; only both untouched fails.
    if (!IsMaskedFieldFilled(client.telefon, QLatin1String(kPhoneMask))
        && !IsMaskedFieldFilled(client.komorka, QLatin1String(kMobileMask)))
        return Failure{32828, ClientField::Telefon};
    if (client.id != 0)
        return std::nullopt;
    if (client.login.isEmpty())
        return Failure{32829, ClientField::Login};
    if (client.password.isEmpty())
        return Failure{32830, ClientField::Password};
    if (client.password != page.retypedPassword)
        return Failure{32831, ClientField::RetypedPassword};
    if (loginTaken && loginTaken(client.login, client.email))
        return Failure{32832, ClientField::Login};
    return std::nullopt;
}

} // namespace

bool IsValidEmail(const QString& text)
{
    if (text.size() < 5)
        return false;
    const qsizetype at = text.lastIndexOf(u'@');
    const qsizetype dot = text.lastIndexOf(u'.');
    if (at < 0 || dot < 0)
        return false;
    if (text.size() - dot - 1 > 3)
        return false;
    // An underscore before the last at sign is allowed; one after it fails.
    if (text.indexOf(u'_', at + 1) >= 0)
        return false;
    if (text.count(u'@') != 1)
        return false;
    for (QChar c : text)
        if (!IsEmailCharacter(c))
            return false;
    return true;
}

// Stops at the shorter string. Characters typed into literal positions are dropped as well.
QString MaskedInput(const QString& text, const QString& mask)
{
    QString input;
    for (qsizetype i = 0; i < mask.size() && i < text.size(); ++i)
        if (mask[i] == u'#' && text[i] != kMaskPrompt)
            input += text[i];
    return input;
}

bool IsMaskedFieldFilled(const QString& text, const QString& mask)
{
    // For kPhoneMask the blank is "(__) ___-__-__".
    QString blank = mask;
    blank.replace(u'#', kMaskPrompt);
    return !text.isEmpty() && text != blank;
}

_FinishCheck CheckClientFinish(_ClientInfo& client, const _OrderInfo& order, const _ClientPageState& page,
                               const LoginTakenQuery& loginTaken)
{
    // Returns at once, so no other check or server query runs.
    if (page.termsShown && !page.termsAccepted)
        return {false, 32836, ClientField::Terms};

    std::optional<Failure> shown = CheckPersonalData(client, page, loginTaken);
    // The payment is checked only when a lab is set, and either failure replaces a personal-data
    // failure.
    if (order.lab_id == 0)
        shown = Failure{32833, ClientField::Lab};
    else if (order.payment_id == 0)
        shown = Failure{32834, ClientField::Payment};
    // Replaces any earlier failure, so the e-mail is reported first.
    if (client.email.isEmpty() || !IsValidEmail(client.email))
        shown = Failure{32835, ClientField::Email};

    if (shown)
        return {false, shown->messageId, shown->focus};
    // The record is rewritten only after every check passed; a failure leaves it as shown.
    client.kod = MaskedInput(client.kod, QLatin1String(kPostalCodeMask));
    // An untouched phone field shows only its mask: no number is given.
    if (!IsMaskedFieldFilled(client.telefon, QLatin1String(kPhoneMask)))
        client.telefon.clear();
    if (!IsMaskedFieldFilled(client.komorka, QLatin1String(kMobileMask)))
        client.komorka.clear();
    return {};
}

bool RunClientFinish(_ClientInfo& client, const _OrderInfo& order, const _ClientPageState& page,
                     const LoginTakenQuery& loginTaken, ClientField* focus)
{
    const _FinishCheck check = CheckClientFinish(client, order, page, loginTaken);
    // Written on success too, as ClientField::None.
    if (focus)
        *focus = check.focus;
    if (!check.passed)
        ShowMessage(LoadString(check.messageId), MsgIcon::None, MsgButtons::Ok);
    return check.passed;
}

} // namespace zv
