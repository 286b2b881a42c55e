#pragma once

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
// nothing is preselected. The link runs the password reminder.
class TLoginDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDlg(QWidget* parent = nullptr);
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

    // Fills the controls (asks the server for the promotion mode and codes).
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void initControls();
    void copyFields();
    void onLogin();
    void onNewUser();
    void onRemind();

    QString m_user;
    QString m_password;
    QString m_promoCode;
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
    explicit TWindowLoginDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    LoginResult Run(_LoginFields& fields) override;

private:
    QWidget* m_parent;
};

} // namespace zv
