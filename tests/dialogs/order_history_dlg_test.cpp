// The order history over fake actions: request fields, sorting, which
// actions a selected order allows, and loading from the kept copy.

#include "dialogs/account_source.h"
#include "dialogs/order_history_dlg.h"

#include "dialogs/wizard_source.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "order/zelvio_doc.h"
#include "records/client_info.h"
#include "tests/net/capture_server.h"
#include "tests/support/recording_message_box.h"
#include "xml/xml_node.h"

#include <QApplication>
#include <QTimer>

#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <set>

namespace zv {
namespace {

class FakeActions final : public IOrderHistoryActions {
public:
    struct Order {
        QString id, status, price;
    };
    std::vector<Order> orders;
    std::set<int> localCopies;
    std::vector<QMap<QString, QString>> requests;
    std::vector<int> loaded;
    std::vector<int> sent;
    int loadedChildren = 0;

    // Appends one TOrderInfo to out for each order, in list order, without clearing out first. The
    // params are only recorded. It always returns true, so each test sees a successful fetch.
    bool Fetch(const QMap<QString, QString>& params, TFieldsArray& out) override
    {
        requests.push_back(params);
        // A null status or price leaves that field unset. An empty string would still set it, and
        // the missing-fields test relies on the difference.
        for (const Order& order : orders) {
            auto info = std::make_unique<TOrderInfo>();
            info->SetField(QStringLiteral("id"), order.id);
            if (!order.status.isNull())
                info->SetField(QStringLiteral("status"), order.status);
            if (!order.price.isNull())
                info->SetField(QStringLiteral("price"), order.price);
            out.Add(std::move(info));
        }
        return true;
    }
    // Succeeds only for numbers in localCopies. It builds a small Order document with one Thumb
    // element. It reports failure when the number is absent, when parsing fails or when the result
    // has no children.
    bool ReadLocalCopy(int number, TXmlNode& document) override
    {
        if (!localCopies.contains(number))
            return false;
        // The test that loads order 10 expects LoadOrder to see a child count of 1 from this text.
        const QByteArray text = "<Order><Thumb Path=\"/x/" + QByteArray::number(number) + ".jpg\"/></Order>";
        return document.Parse(text, _XmlParseInfo::Reply()).has_value() && document.ChildCount() > 0;
    }
    void LoadOrder(TXmlNode& document, int number) override
    {
        loaded.push_back(number);
        loadedChildren = document.ChildCount();
    }
    void SendMissingFiles(int number) override { sent.push_back(number); }
};

// Client 42 has three orders. Order 9 is still uploading and has a kept copy. Order 10 is done and
// has a copy. Order 215 is uploading without a copy. Together they cover each case that enabling
// the buttons depends on.
class HistoryTest : public testing::Test {
protected:
    HistoryTest()
    {
        client.id = 42;
        actions.orders = {{"9", "toupload", "12.50"}, {"10", "done", "100.00"}, {"215", "toupload", "9.99"}};
        actions.localCopies = {9, 10};
    }
    TOrderHistoryDlg& Open()
    {
        // A new dialog is built on each call. Building and showing it already fetches the list
        // once, as the first test counts.
        dlg = std::make_unique<TOrderHistoryDlg>(client, actions);
        dlg->show();
        return *dlg;
    }
    template <typename T>
    T* Child(const char* name)
    {
        // Found by objectName. A missing widget is reported with its name, and the lookup returns
        // null rather than stopping the test.
        T* widget = dlg->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // Selects the row of an order number.
    void Select(int number)
    {
        // Walks the model's rows because sorting moves orders around. A number that is not listed
        // selects nothing.
        for (int row = 0; row < dlg->Model().rowCount(); ++row)
            if (dlg->Model().RowId(row) == number)
                Child<QTableView>("orders")->selectRow(row);
    }
    std::pair<bool, bool> Actions()
    {
        // Pair of (load enabled, sendMissing enabled).
        return {Child<QPushButton>("load")->isEnabled(), Child<QPushButton>("sendMissing")->isEnabled()};
    }

    _ClientInfo client;
    FakeActions actions;
    test::RecordingMessageBox box;
    std::unique_ptr<TOrderHistoryDlg> dlg;
};

TEST_F(HistoryTest, RequestHoldsTheDatesOnlyWhenSet)
{
    Open();
    ASSERT_EQ(actions.requests.size(), 1u);
    // The first request carries only the client id as text, 42 becoming "42". Date keys appear
    // only once their checkboxes are ticked.
    EXPECT_EQ(actions.requests[0], (QMap<QString, QString>{{"user_id", "42"}}));
    EXPECT_EQ(dlg->Model().rowCount(), 3);

    Child<QCheckBox>("fromSet")->setChecked(true);
    Child<QDateEdit>("from")->setDate(QDate(2026, 3, 1));
    Child<QCheckBox>("toSet")->setChecked(true);
    Child<QDateEdit>("to")->setDate(QDate(2026, 12, 31));
    Child<QPushButton>("show")->click();
    // Dates go out as year-month-day text under date_from and date_to, next to user_id.
    EXPECT_EQ(actions.requests.back(), (QMap<QString, QString>{
                                           {"user_id", "42"}, {"date_from", "2026-03-01"}, {"date_to", "2026-12-31"}}));
}

TEST_F(HistoryTest, NumbersAndAmountsSortAsNumbers)
{
    Open();
    QHeaderView* header = Child<QTableView>("orders")->horizontalHeader();
    // Ids "9", "10", "215" compared as text would put "10" before "9". Numeric order puts 9 first.
    emit header->sectionClicked(dlg->Model().ColumnOf("id"));
    EXPECT_EQ(dlg->Model().RowId(0), 9);
    EXPECT_EQ(dlg->Model().RowId(1), 10);
    // Prices 12.50, 100.00 and 9.99 sort numerically. Order 215 (9.99) comes first and order 10
    // (100.00) comes last, where text order would put "100.00" first.
    emit header->sectionClicked(dlg->Model().ColumnOf("price"));
    EXPECT_EQ(dlg->Model().RowId(0), 215);
    EXPECT_EQ(dlg->Model().RowId(2), 10);
}

TEST_F(HistoryTest, ActionsFollowTheLocalCopyAndTheStatus)
{
    Open();
    // Load needs a local copy. Sending missing files also needs the status "toupload". With
    // nothing selected, both buttons are off.
    EXPECT_EQ(Actions(), std::make_pair(false, false));
    Select(9); // still uploading, copy here
    EXPECT_EQ(Actions(), std::make_pair(true, true));
    Select(10); // finished: load only
    EXPECT_EQ(Actions(), std::make_pair(true, false));
    Select(215); // made elsewhere
    EXPECT_EQ(Actions(), std::make_pair(false, false));
}

TEST_F(HistoryTest, LoadUsesTheCopyReadAtSelectionEvenWhenTheFileWentAway)
{
    Open();
    Select(10);
    // The file is removed only after selection. Loading must therefore use the document read when
    // the row was selected, not read it again.
    actions.localCopies.erase(10);
    Child<QPushButton>("load")->click();
    EXPECT_EQ(actions.loaded, std::vector<int>{10});
    EXPECT_EQ(actions.loadedChildren, 1);
    EXPECT_TRUE(box.shown.empty());
    // After loading, both buttons are disabled again.
    EXPECT_EQ(Actions(), std::make_pair(false, false));
}

TEST_F(HistoryTest, SendMissingLoadsSendsAndReloadsTheList)
{
    Open();
    Select(9);
    Child<QPushButton>("sendMissing")->click();
    EXPECT_EQ(actions.loaded, std::vector<int>{9});
    EXPECT_EQ(actions.sent, std::vector<int>{9});
    // The second request shows the list was fetched again after loading order 9 and sending its
    // files.
    EXPECT_EQ(actions.requests.size(), 2u);
}

TEST_F(HistoryTest, ColumnsFitTheirTextsAndTheBoldHeadingOfTheSelection)
{
    Open();
    Select(9);
    auto* list = Child<QTableView>("orders");
    QHeaderView* header = list->horizontalHeader();
    // Headings are measured in bold. The selected column's heading can turn bold, and widths must
    // fit that without a later resize.
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics headings(bold);
    for (int column = 0; column < dlg->Model().columnCount(); ++column) {
        const QString title = dlg->Model().headerData(column, Qt::Horizontal).toString();
        // Each column must exceed its bold heading by more than 8 pixels and every cell text by
        // more than 4.
        EXPECT_GT(header->sectionSize(column), headings.horizontalAdvance(title) + 8) << title.toStdString();
        for (int row = 0; row < dlg->Model().rowCount(); ++row) {
            const QString cell = dlg->Model().CellText(row, column);
            EXPECT_GT(header->sectionSize(column), list->fontMetrics().horizontalAdvance(cell) + 4)
                << cell.toStdString();
        }
    }
    EXPECT_FALSE(list->wordWrap());
}

TEST_F(HistoryTest, ReplyWithMissingFieldsShowsEmptyCells)
{
    actions.orders = {{"7", QString(), QString()}};
    actions.localCopies = {7};
    Open();
    ASSERT_EQ(dlg->Model().rowCount(), 1);
    EXPECT_TRUE(dlg->Model().CellText(0, dlg->Model().ColumnOf("price")).isEmpty());
    Select(7);
    // A kept copy still allows loading. Without a status the order does not count as uploading, so
    // sending missing files stays off.
    EXPECT_EQ(Actions(), std::make_pair(true, false));
}

// The windows' own requests, as they leave: each names the program's version
// like every other command does.
TEST(WindowRequests, HistoryAndWizardRequestsCarryTheProgramVersion)
{
    // The canned reply is a ReturnValue with code 0, so every call can finish. The server keeps
    // each raw request for checking below.
    test::CaptureServer server("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
                               "<r><ReturnValue code=\"0\"/></r>");
    SetServerBaseAddressForTesting(QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()));
    const QByteArray version = TServerConnector().GetClientVersion().toLatin1();
    // A non-empty version keeps the "&zvver=...&" check from matching any body trivially.
    ASSERT_FALSE(version.isEmpty());

    TZelvioDoc doc;
    doc.SetAccount(QStringLiteral("demo"), QStringLiteral("demo"));
    QTimer closer;
    // RunOrderHistory blocks in modal windows. Every 20 ms the timer closes whichever modal widget
    // is active, so the call returns.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    closer.start(20);
    RunOrderHistory(doc, ServerAccountSource(), nullptr); // GetClientInfo, then GetOrderHist
    closer.stop();

    TServerWizardSource wizard(doc);
    std::vector<_LabInfo> labs;
    std::vector<_PaymentType> payments;
    std::vector<_Kadrowanie> crops;
    QStringList papers;
    wizard.ConfigVal(QStringLiteral("CLIENT_SUMMARY_HELP"));
    wizard.GetLaboratories(QStringLiteral("1"), labs);
    wizard.GetPaymentTypes(payments);
    wizard.GetKadrowania(crops);
    wizard.GetGradations(QStringLiteral("F1"), papers);
    wizard.IsLoginTaken(QStringLiteral("jan"), QStringLiteral("jan@example.pl"));

    const std::vector<QByteArray> requests = server.Requests();
    // Two requests come from the history and six from the wizard calls: 2 + 6 = 8.
    ASSERT_EQ(requests.size(), 8u);
    for (const QByteArray& request : requests) {
        // The body starts after the blank line that ends the headers. The surrounding "&" signs
        // require zvver to appear as a whole middle parameter.
        const QByteArray body = request.mid(request.indexOf("\r\n\r\n") + 4);
        EXPECT_TRUE(body.contains("&zvver=" + version + "&")) << body.constData();
    }
    // Clears the address so later tests do not reach the closed capture server.
    SetServerBaseAddressForTesting(QString());
}

} // namespace
} // namespace zv
