/*
 * Shows the login dialog and carries its values in and out. The constructor only builds and lays
 * out the widgets; the stored user, password, code and remember flag come from setters, and
 * LoadPromotions decides from the source whether the code is typed or picked from a list. The
 * controls are filled from those members on the first show, and CopyFields copies them back when
 * "Loguj" is pressed or the dialog ends any other way. TWindowLoginDialog::Run strings these calls
 * together in that order and turns the outcome into a LoginResult.
 */
#include "dialogs/login_dlg.h"

#include "base/message_box.h"
#include "base/string_table.h"
#include "dialogs/remind_password_dlg.h"
#include "widgets/wait_cursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zv {
namespace {

// Ids passed to LoadString for the warning, tooltip and reminder message texts.
constexpr int kNoUserName = 32803;
constexpr int kRemindTooltip = 32852;
constexpr int kReminderSent = 32850;
constexpr int kNoSuchEmail = 32849;

} // namespace

// Nothing here reads the stored values. Setters and LoadPromotions called before exec take effect
// because InitControls runs at the first show.
TLoginDlg::TLoginDlg(IAccountSource& source, QWidget* parent) : QDialog(parent), m_source(source)
{
    setObjectName(QStringLiteral("TLoginDlg"));
    setWindowTitle(QStringLiteral("Logowanie"));

    m_userEdit = new QLineEdit(this);
    m_userEdit->setObjectName(QStringLiteral("userEdit"));
    m_passwordEdit = new QLineEdit(this);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_codeEdit = new QLineEdit(this);
    m_codeEdit->setObjectName(QStringLiteral("codeEdit"));
    m_codeList = new QComboBox(this);
    m_codeList->setObjectName(QStringLiteral("codeList"));
    m_codeListLabel = new QLabel(QStringLiteral("Wybierz kod promocji !"), this);
    m_codeListLabel->setObjectName(QStringLiteral("codeListLabel"));
    m_rememberBox = new QCheckBox(QStringLiteral("Zapamiętaj użytkownika i hasło"), this);
    m_rememberBox->setObjectName(QStringLiteral("rememberBox"));
    m_remindLink = new QLabel(QStringLiteral("<a href=\"remind\">Zapomniałem hasła</a>"), this);
    m_remindLink->setObjectName(QStringLiteral("remindLink"));
    // linkActivated carries the href, but OnRemind takes no argument, so any link in the label
    // runs the reminder.
    m_remindLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_remindLink->setCursor(Qt::PointingHandCursor);
    m_loginButton = new QPushButton(QStringLiteral("Loguj"), this);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setDefault(true);
    m_newUserButton = new QPushButton(QStringLiteral("Nowy użytkownik"), this);
    m_newUserButton->setObjectName(QStringLiteral("newUserButton"));

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Użytkownik:"), this), 0, 0);
    form->addWidget(m_userEdit, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Hasło:"), this), 1, 0);
    form->addWidget(m_passwordEdit, 1, 1);
    form->addWidget(m_codeListLabel, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("Kod promocji:"), this), 3, 0);
    // The edit and the list share one place; only one of them is shown.
    form->addWidget(m_codeEdit, 3, 1);
    form->addWidget(m_codeList, 3, 1);
    form->addWidget(m_rememberBox, 4, 1);
    form->addWidget(m_remindLink, 5, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_loginButton);
    buttons->addWidget(m_newUserButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(360);

    connect(m_loginButton, &QPushButton::clicked, this, &TLoginDlg::OnLogin);
    connect(m_newUserButton, &QPushButton::clicked, this, &TLoginDlg::OnNewUser);
    // Keeps m_remember in step while the box is clicked; CopyFields reads the box again on close
    // anyway.
    connect(m_rememberBox, &QCheckBox::toggled, this, [this](bool on) { m_remember = on; });
    connect(m_remindLink, &QLabel::linkActivated, this, &TLoginDlg::OnRemind);
}

TLoginDlg::~TLoginDlg() = default;

void TLoginDlg::showEvent(QShowEvent* event)
{
    // Filled only on the first show, so showing the dialog again never overwrites what the user
    // has typed.
    if (!m_initialised) {
        m_initialised = true;
        InitControls();
    }
    QDialog::showEvent(event);
}

void TLoginDlg::LoadPromotions()
{
    TWaitCursor wait;
    // Only the exact text "1" selects list mode; any other value, or none, means the code is
    // typed.
    m_listMode = m_source.ConfigVal(QStringLiteral("SHOW_ALL_PROMOTION")) == QLatin1String("1");
    // Cleared every time, so in typed mode the list stays empty even after an earlier call in list
    // mode.
    m_codes.clear();
    if (m_listMode) {
        m_source.GetPromotions(m_codes);
        m_codes.sort();
    }
}

void TLoginDlg::InitControls()
{
    m_remindLink->setToolTip(LoadString(kRemindTooltip));
    m_userEdit->setText(m_user);
    m_passwordEdit->setText(m_password);

    // Both get the caller's code; the list is filled only afterwards, so in
    // list mode nothing is preselected, not even a remembered code.
    m_codeEdit->setText(m_promoCode);
    // Not editable, so in list mode only a code from the server can be chosen.
    m_codeList->setEditable(false);
    m_codeList->clear();
    m_codeList->setCurrentIndex(-1);

    if (m_listMode) {
        m_codeList->addItems(m_codes);
        // Adding items to an empty combo box makes the first one current; resetting to -1 keeps
        // the list with no choice, as the class promises.
        m_codeList->setCurrentIndex(-1);
    }
    m_codeList->setVisible(m_listMode);
    m_codeListLabel->setVisible(m_listMode);
    m_codeEdit->setVisible(!m_listMode);
    if (m_listMode) {
        // The hint above the list is drawn in 10-pixel bold, expanded type so it stands out.
        QFont bold = m_codeListLabel->font();
        bold.setPixelSize(10);
        bold.setWeight(QFont::Bold);
        bold.setStretch(QFont::Expanded);
        m_codeListLabel->setFont(bold);
    }
    m_rememberBox->setChecked(m_remember);
}

void TLoginDlg::CopyFields()
{
    m_user = m_userEdit->text();
    m_password = m_passwordEdit->text();
    m_remember = m_rememberBox->isChecked();
    if (m_listMode)
        m_promoCode = m_codeList->currentIndex() >= 0 ? m_codeList->currentText() : QString();
    else
        m_promoCode = m_codeEdit->text();
}

void TLoginDlg::OnLogin()
{
    CopyFields();
    // With an empty name the dialog stays open after the warning; the fields are already copied.
    if (m_user.isEmpty()) {
        ShowMessage(LoadString(kNoUserName), MsgIcon::Warning);
        return;
    }
    accept();
}

void TLoginDlg::OnNewUser()
{
    // Set before reject so Run can tell this button apart from Escape or the close box, which
    // leave it false.
    m_newUser = true;
    reject();
}

void TLoginDlg::done(int result)
{
    // Escape and the close box end here too: they count as "Nowy użytkownik"
    // and what was typed is still taken.
    if (result != QDialog::Accepted)
        CopyFields();
    QDialog::done(result);
}

void TLoginDlg::OnRemind()
{
    TRemindPasswordDlg remind(this);
    // A cancelled reminder dialog or an empty address sends nothing to the server.
    if (remind.exec() != QDialog::Accepted || remind.Email().isEmpty())
        return;
    bool sent = false;
    {
        TWaitCursor wait;
        sent = m_source.RemindPassword(remind.Email());
    }
    ShowMessage(LoadString(sent ? kReminderSent : kNoSuchEmail), sent ? MsgIcon::Information : MsgIcon::Warning);
}

LoginResult TWindowLoginDialog::Run(_LoginFields& fields)
{
    // A fresh dialog per run. LoadPromotions must come before exec, since the first show reads the
    // list mode. The fields are written back whatever the result, so text typed before a cancel is
    // kept.
    TLoginDlg dialog(m_source, m_parent);
    dialog.SetUser(fields.user);
    dialog.SetPassword(fields.password);
    dialog.SetPromotionCode(fields.promoCode);
    dialog.SetRemember(fields.remember);
    dialog.LoadPromotions();
    const int result = dialog.exec();
    fields.user = dialog.User();
    fields.password = dialog.Password();
    fields.promoCode = dialog.GetPromotionCode();
    fields.remember = dialog.Remember();
    if (result == QDialog::Accepted)
        return LoginResult::Ok;
    return dialog.NewUserChosen() ? LoginResult::NewUser : LoginResult::Cancel;
}

} // namespace zv
