/*
 * A modal prompt for the e-mail address used in a password reminder. The caller runs it and, after
 * acceptance, reads the address that accept copied from the edit field. Cancelling before any
 * acceptance leaves the stored address empty.
 */
#include "dialogs/remind_password_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

TRemindPasswordDlg::TRemindPasswordDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TRemindPasswordDlg"));
    setWindowTitle(QStringLiteral("Przypomnienie hasła"));
    m_emailEdit = new QLineEdit(this);
    m_emailEdit->setObjectName(QStringLiteral("emailEdit"));
    auto* ok = new QPushButton(QStringLiteral("Przypomnij"), this);
    ok->setObjectName(QStringLiteral("remindButton"));
    // Default button, so pressing Enter in the edit field accepts.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Podaj swój e-mail:"), this));
    layout->addWidget(m_emailEdit);
    layout->addLayout(buttons);
    setMinimumWidth(320);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TRemindPasswordDlg::accept()
{
    // Copied as typed, with no trimming or check. The copy is taken only on accept, so a rejected
    // dialog keeps any earlier value.
    m_email = m_emailEdit->text();
    QDialog::accept();
}

} // namespace zv
