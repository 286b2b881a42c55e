/*
 * Lists a client's orders fetched from the server and lets one be loaded back, or have its missing
 * files sent, from its local copy. All outside work goes through IOrderHistoryActions;
 * TDocHistoryActions forwards the list request to the account source and the rest to the document.
 * LoadList fetches with the current date fields, refills the model, widens the columns and clears
 * the selection. OnSelect then reads the selected order's local copy and enables the buttons only
 * when that read works. Loading and sending both use that copy, and RunOrderHistory is the entry
 * point that needs a logged-in user.
 */
#include "dialogs/order_history_dlg.h"

#include "base/message_box.h"
#include "base/string_table.h"
#include "order/zelvio_doc.h"
#include "records/client_info.h"
#include "widgets/wait_cursor.h"
#include "xml/xml_node.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

namespace zv {

namespace {

// Starts at today's date and stays disabled until its check box is ticked (see the toggled
// connections). It is created without a parent; adding it to the dialog's layout gives it one.
QDateEdit* DatePicker(const char* name)
{
    auto* date = new QDateEdit(QDate::currentDate());
    date->setObjectName(QLatin1String(name));
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setEnabled(false);
    return date;
}

} // namespace

bool TDocHistoryActions::Fetch(const QMap<QString, QString>& params, TFieldsArray& orders)
{
    return m_source.FetchOrders(params, orders);
}

bool TDocHistoryActions::ReadLocalCopy(int number, TXmlNode& document)
{
    return m_doc.LoadOrderFile(document, number);
}

void TDocHistoryActions::LoadOrder(TXmlNode& document, int number)
{
    // The current photos are removed first, so the restored order does not mix with what was open.
    m_doc.RemoveAllPhotos();
    m_doc.RestoreOrder(document, number);
}

void TDocHistoryActions::SendMissingFiles(int number)
{
    m_doc.SendOrder(number);
}

TOrderHistoryDlg::TOrderHistoryDlg(const _ClientInfo& client, IOrderHistoryActions& actions, QWidget* parent)
    : QDialog(parent), m_client(client), m_actions(actions)
{
    setObjectName(QStringLiteral("TOrderHistoryDlg"));
    setWindowTitle(QStringLiteral("Historia Zleceń"));

    // These widgets get no parent here; adding them to layouts installed on the dialog makes them
    // its children.
    m_fromSet = new QCheckBox(QStringLiteral("Od:"));
    m_fromSet->setObjectName(QStringLiteral("fromSet"));
    m_from = DatePicker("from");
    m_toSet = new QCheckBox(QStringLiteral("Do:"));
    m_toSet->setObjectName(QStringLiteral("toSet"));
    m_to = DatePicker("to");
    m_show = new QPushButton(QStringLiteral("Pokaż zlecenia"));
    m_show->setObjectName(QStringLiteral("show"));
    connect(m_fromSet, &QCheckBox::toggled, m_from, &QWidget::setEnabled);
    connect(m_toSet, &QCheckBox::toggled, m_to, &QWidget::setEnabled);

    auto* dates = new QHBoxLayout;
    dates->addWidget(m_fromSet);
    dates->addWidget(m_from);
    dates->addSpacing(16);
    dates->addWidget(m_toSet);
    dates->addWidget(m_to);
    dates->addStretch();
    dates->addWidget(m_show);

    // Each column has a key used to find it again, as ColumnOf("status") does, and a heading
    // loaded from the string table.
    m_model.AddColumn(QStringLiteral("id"), LoadString(32881), TFieldsListModel::ColumnType::Integer);
    m_model.AddColumn(QStringLiteral("status"), LoadString(32876), TFieldsListModel::ColumnType::Text);
    m_model.AddColumn(QStringLiteral("create_date"), LoadString(32872), TFieldsListModel::ColumnType::Text);
    m_model.AddColumn(QStringLiteral("filescount"), LoadString(32874), TFieldsListModel::ColumnType::Integer);
    m_model.AddColumn(QStringLiteral("price"), LoadString(32873), TFieldsListModel::ColumnType::Real);
    m_model.AddColumn(QStringLiteral("payment_name"), LoadString(32871), TFieldsListModel::ColumnType::Text);
    m_model.AddColumn(QStringLiteral("lab_name"), LoadString(32870), TFieldsListModel::ColumnType::Text);

    m_list = new QTableView;
    m_list->setObjectName(QStringLiteral("orders"));
    m_list->setModel(&m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->setShowGrid(true);
    // A cell is one line: "trwa wysyłanie..." must not wrap.
    m_list->setWordWrap(false);
    // Clicking a heading is passed to the model, which re-sorts the rows. The selection is cleared
    // because the row under it has moved, and OnSelect then disables both buttons.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_model.HeaderClicked(column);
        m_list->clearSelection();
        OnSelect();
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelect(); });

    m_load = new QPushButton(QStringLiteral("Wczytaj zlecenie"));
    m_load->setObjectName(QStringLiteral("load"));
    m_send = new QPushButton(QStringLiteral("Wyślij brakujące pliki"));
    m_send->setObjectName(QStringLiteral("sendMissing"));
    m_load->setEnabled(false);
    m_send->setEnabled(false);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* actionsRow = new QHBoxLayout;
    actionsRow->addWidget(m_load);
    actionsRow->addWidget(m_send);
    actionsRow->addStretch();
    actionsRow->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addWidget(m_list, 1);
    layout->addLayout(actionsRow);
    resize(760, 440);

    connect(m_show, &QPushButton::clicked, this, [this] { LoadList(); });
    connect(m_load, &QPushButton::clicked, this, [this] { OnLoadOrder(); });
    connect(m_send, &QPushButton::clicked, this, [this] { OnSendMissing(); });

    // The first fetch happens at once with both check boxes unticked, so it asks for the client's
    // orders without dates.
    LoadList();
}

TOrderHistoryDlg::~TOrderHistoryDlg() = default;

QMap<QString, QString> TOrderHistoryDlg::RequestFields() const
{
    QMap<QString, QString> fields;
    // user_id is always sent. Each date goes in, as yyyy-MM-dd, only when its box is ticked, so
    // either end of the range can stay open.
    fields.insert(QStringLiteral("user_id"), QString::number(m_client.id));
    if (m_fromSet->isChecked())
        fields.insert(QStringLiteral("date_from"), m_from->date().toString(QStringLiteral("yyyy-MM-dd")));
    if (m_toSet->isChecked())
        fields.insert(QStringLiteral("date_to"), m_to->date().toString(QStringLiteral("yyyy-MM-dd")));
    return fields;
}

void TOrderHistoryDlg::LoadList()
{
    {
        TWaitCursor wait;
        // Emptied before the fetch so the rows shown come only from this request.
        m_orders.RemoveAll();
        m_actions.Fetch(RequestFields(), m_orders);
    }
    m_model.Fill(m_orders);
    fitColumns();
    m_list->clearSelection();
    OnSelect();
}

void TOrderHistoryDlg::fitColumns()
{
    QHeaderView* header = m_list->horizontalHeader();
    // The heading of a column holding the selection is drawn bold, with the
    // sort mark beside it: room for both.
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    // Room beside the bold title: two header margins, the sort mark and 8 pixels to spare. With a
    // margin of 4 and a mark of 16, that is 8 + 16 + 8 = 32 pixels.
    const int extra = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) * 2
                      + header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 8;
    for (int column = 0; column < m_model.columnCount(); ++column) {
        const QString title = m_model.headerData(column, Qt::Horizontal).toString();
        m_list->resizeColumnToContents(column);
        // The width fitted to the cells is kept when it is already larger than the bold title plus
        // that room.
        header->resizeSection(column, std::max(header->sectionSize(column), boldMetrics.horizontalAdvance(title) + extra));
    }
}

void TOrderHistoryDlg::OnSelect()
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // Reset first, so when no row is selected both buttons end up disabled.
    m_copy.reset();
    m_selected = 0;
    m_status.clear();
    if (!rows.isEmpty()) {
        const int row = rows.first().row();
        m_selected = m_model.RowId(row);
        m_selectedText = QString::number(m_selected);
        m_status = m_model.CellText(row, m_model.ColumnOf(QStringLiteral("status")));
        auto copy = std::make_unique<TXmlNode>();
        // An id of 0 or below reads nothing. The copy is kept only when the read succeeds.
        if (m_selected > 0 && m_actions.ReadLocalCopy(m_selected, *copy))
            m_copy = std::move(copy);
    }
    m_load->setEnabled(m_copy != nullptr);
    // Sending also needs the status cell to match kUploadingStatus exactly.
    m_send->setEnabled(m_copy != nullptr && m_status == QStringView(kUploadingStatus));
}

bool TOrderHistoryDlg::LoadSelected()
{
    // The copy read at selection is what loads, even when the file went
    // away meanwhile; without one the current order is left as it is.
    if (!m_copy) {
        ShowMessage(LoadString(32801), MsgIcon::Warning);
        return false;
    }
    // Moved out so m_copy is empty while LoadOrder consumes the node.
    std::unique_ptr<TXmlNode> copy = std::move(m_copy);
    m_actions.LoadOrder(*copy, m_selected);
    // A fresh copy for the next action on the same order.
    OnSelect();
    return true;
}

void TOrderHistoryDlg::OnLoadOrder()
{
    LoadSelected();
}

void TOrderHistoryDlg::OnSendMissing()
{
    // Taken before loading, because LoadSelected reruns OnSelect, which resets m_selected and sets
    // it again from the selection.
    const int number = m_selected;
    if (!LoadSelected())
        return;
    m_actions.SendMissingFiles(number);
    // Fetched again so the list shows the order's status after the dispatch.
    LoadList();
}

void RunOrderHistory(TZelvioDoc& doc, IAccountSource& source, QWidget* parent)
{
    // Without a login nothing is asked for and no dialog opens.
    if (doc.Login().isEmpty())
        return;
    _ClientInfo client;
    {
        // Scoped so the wait cursor lasts only for the server request.
        TWaitCursor wait;
        client = source.ClientInfo(doc.Login(), doc.Password());
    }
    // The dialog keeps references to client and actions, so both live on this stack frame until
    // exec returns.
    TDocHistoryActions actions(doc, source);
    TOrderHistoryDlg dialog(client, actions, parent);
    dialog.exec();
}

} // namespace zv
