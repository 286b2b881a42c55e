#pragma once

#include "dialogs/account_source.h"
#include "records/client_info.h"

#include <QDialog>

class QTreeWidget;

namespace zv {

// "Dane użytkownika": the logged-in user's account data, label and value
// per row.
class TDaneUzytkownikaDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TDaneUzytkownikaDlg(const _ClientInfo& info, QWidget* parent = nullptr);

    // Runs the dialog for the user when one is logged in: the record is
    // asked of source before the dialog shows, and shown even when the
    // fetch failed (empty values).
    static void ShowForUser(IAccountSource& source, const QString& login, const QString& password, QWidget* parent);

private:
    QTreeWidget* m_list = nullptr;
};

} // namespace zv
