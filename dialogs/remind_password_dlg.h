#pragma once

#include <QDialog>

class QLineEdit;

namespace zv {

// "Przypomnienie hasła": the e-mail address the forgotten password goes to.
class TRemindPasswordDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TRemindPasswordDlg(QWidget* parent = nullptr);
    // The address after "Przypomnij".
    QString Email() const { return m_email; }
    void accept() override;

private:
    QString m_email;
    QLineEdit* m_emailEdit = nullptr;
};

} // namespace zv
