/*
 * Shows one client record as a read-only two-column list, with a string-table label beside each
 * account value and a single OK button that accepts. ShowForUser is the entry point: it fetches
 * the record from the account source under a wait cursor and then runs the dialog modally. The
 * constructor only lays out the record it is given.
 */
#include "dialogs/dane_uzytkownika_dlg.h"

#include "base/string_table.h"
#include "widgets/wait_cursor.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zv {

TDaneUzytkownikaDlg::TDaneUzytkownikaDlg(const _ClientInfo& info, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TDaneUzytkownikaDlg"));
    setWindowTitle(QStringLiteral("Dane użytkownika"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("userDataList"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QString(), QString()});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAlternatingRowColors(false);
    // Grid lines between the cells, as a report list shows them.
    m_list->setStyleSheet(QStringLiteral("QTreeWidget::item { border-right: 1px solid #d0d0d0; "
                                         "border-bottom: 1px solid #d0d0d0; }"));

    // Each row pairs a string-table label id with the matching field of info; the array order is
    // the row order in the list.
    const std::pair<int, QString> rows[] = {
        {32811, info.login}, {32812, info.imie},    {32813, info.nazwisko},
        {32814, info.email}, {32815, info.ulica},   {32816, info.kod},
        {32817, info.miasto}, {32818, info.telefon}, {32819, info.komorka},
    };
    for (const auto& [label, value] : rows)
        m_list->addTopLevelItem(new QTreeWidgetItem({LoadString(label), value}));
    // Widths are fitted once all rows are in, so the longest label and value of any row set them.
    m_list->resizeColumnToContents(0);
    m_list->resizeColumnToContents(1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(380, 300);
}

void TDaneUzytkownikaDlg::ShowForUser(IAccountSource& source, const QString& login, const QString& password,
                                      QWidget* parent)
{
    // With no login the source is not asked and no dialog appears.
    if (login.isEmpty())
        return;
    _ClientInfo info;
    {
        // The wait cursor lasts only for the fetch: its scope closes before exec, so the normal
        // cursor is back while the dialog is open.
        const TWaitCursor wait;
        info = source.ClientInfo(login, password);
    }
    TDaneUzytkownikaDlg dialog(info, parent);
    dialog.exec();
}

} // namespace zv
