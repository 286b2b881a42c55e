#pragma once

#include "dialogs/account_source.h"
#include "order/doc_seams.h"

#include <QDialog>
#include <QFont>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zv {

// "Logowanie": user name, password and promotion code at the start of work.
// "Loguj" (default) logs in; "Nowy użytkownik" and Escape go on without.
// With SHOW_ALL_PROMOTION "1" the code is picked from the server's list and
// nothing is preselected. The link runs the password reminder. The server
// is asked through the source: the promotion mode and codes by
// LoadPromotions before the dialog shows, the reminder when the link is used.
class TLoginDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDlg(IAccountSource& source = ServerAccountSource(), QWidget* parent = nullptr);
    ~TLoginDlg() override;

    void SetUser(const QString& user) { m_user = user; }
    void SetPassword(const QString& password) { m_password = password; }
    void SetPromotionCode(const QString& code) { m_promoCode = code; }
    void SetRemember(bool remember) { m_remember = remember; }
    QString User() const { return m_user; }
    QString Password() const { return m_password; }
    QString GetPromotionCode() const { return m_promoCode; }
    bool Remember() const { return m_remember; }
    bool PromotionListMode() const { return m_listMode; }
    // True when the dialog ended with "Nowy użytkownik" rather than Escape
    // or the close box.
    bool NewUserChosen() const { return m_newUser; }

    // Asks the source whether the promotion code is picked from a list
    // (SHOW_ALL_PROMOTION "1") and for the list; call before showing. Not
    // called: the code is typed.
    void LoadPromotions();

    // Fills the controls from what is known; asks nothing.
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void InitControls();
    void CopyFields();
    void OnLogin();
    void OnNewUser();
    void OnRemind();

    QString m_user;
    QString m_password;
    QString m_promoCode;
    IAccountSource& m_source;
    QStringList m_codes;
    bool m_remember = false;
    bool m_listMode = false;
    bool m_initialised = false;
    bool m_newUser = false;

    QLineEdit* m_userEdit = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_codeEdit = nullptr;
    QComboBox* m_codeList = nullptr;
    QLabel* m_codeListLabel = nullptr;
    QCheckBox* m_rememberBox = nullptr;
    QLabel* m_remindLink = nullptr;
    QPushButton* m_loginButton = nullptr;
    QPushButton* m_newUserButton = nullptr;
};

// The login seam the document runs: a fresh TLoginDlg each time.
class TWindowLoginDialog final : public ILoginDialog {
public:
    explicit TWindowLoginDialog(QWidget* parent = nullptr, IAccountSource& source = ServerAccountSource())
        : m_parent(parent), m_source(source)
    {
    }
    LoginResult Run(_LoginFields& fields) override;

private:
    QWidget* m_parent;
    IAccountSource& m_source;
};

} // namespace zv
