#pragma once

#include "records/catalogue_records.h"

#include <QString>

#include <vector>

namespace zv {

// What the login dialog shows and gives back.
struct _LoginFields {
    QString user;
    QString password;
    QString promoCode;
    bool remember = false; // "Zapamiętaj użytkownika i hasło"
};

// Ok is "Loguj"; NewUser is "Nowy użytkownik"; Cancel is Escape or the close
// box. The document treats NewUser and Cancel alike.
enum class LoginResult { Ok, Cancel, NewUser };

// The login dialog, run modally by the start of work. It starts from fields
// and leaves what the user typed (and the remember box) in them.
class ILoginDialog {
public:
    virtual ~ILoginDialog() = default;
    virtual LoginResult Run(_LoginFields& fields) = 0;
};

// The pickup-point dialog: true when the user confirmed a laboratory, whose
// id ("%d") is then in chosenId.
class ISelectLabDialog {
public:
    virtual ~ISelectLabDialog() = default;
    virtual bool Run(const std::vector<_LabInfo>& labs, QString& chosenId) = 0;
};

// The advertisement page, shown modally without scroll bars.
class IAdvertisementDialog {
public:
    virtual ~IAdvertisementDialog() = default;
    virtual void Show(const QString& address) = 0;
};

} // namespace zv
