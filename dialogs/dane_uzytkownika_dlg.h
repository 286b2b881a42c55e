#pragma once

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
    // fetched now and shown even when the fetch failed (empty values).
    static void ShowForUser(const QString& login, const QString& password, QWidget* parent);

private:
    QTreeWidget* m_list = nullptr;
};

} // namespace zv
