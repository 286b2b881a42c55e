// Orders made while the server is down, against the reference server: the
// start keeps the laboratory's data, a later start without the server
// orders on them, the order waits in the send queue (across a restart
// too) and goes out when the server is back, its prices checked first.

#include "base/event_pump.h"
#include "base/settings.h"
#include "net/kept_replies.h"
#include "order/incomplete_orders.h"
#include "order/offline_order.h"
#include "order/send_queue.h"
#include "tests/order/dispatch_support.h"
#include "tests/support/file_edit.h"

#include <QDate>
#include <QDirIterator>

namespace zv::test {
namespace {

struct OfflineCase {
    const char* name;
    bool newUser;      // not logged in: the wizard's new account goes with the order
    bool restart;      // the program is closed and started again while the order waits
    bool priceRaised;  // the laboratory's prices change while the order waits
    bool acceptNewPrice;
    bool correction = false; // colour correction ticked; its price changes while the order waits
};

class OfflineSession : public OrderSession, public testing::WithParamInterface<OfflineCase> {
protected:
    void SetUp() override
    {
        StartServer({{"SELECT_LAB_ON_START", "0"}});
        m_port = m_server.Port();
    }

    // One start of the program on the test's documents folder.
    std::unique_ptr<TZelvioDoc> Start(bool offline)
    {
        auto doc = std::make_unique<TZelvioDoc>();
        doc->SetSettings(&m_settings);
        doc->SetDocumentsFolder(Path("docs"));
        doc->SetStartOffline(offline, m_server.BaseAddress());
        EXPECT_TRUE(doc->OnNewDocument());
        return doc;
    }

    bool ServerUp()
    {
        return m_server.Start(Path("data"), Path("store"), {"--ftp-root", Path("ftp"), "--port", QString::number(m_port)});
    }

    static bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        PumpEventsUntil([&] { return pred() || timer.elapsed() > timeoutMs; }, std::chrono::milliseconds(10));
        return pred();
    }

    QString QueueFolderText()
    {
        QByteArray all;
        QDirIterator it(Path("docs/Zelvio/Queue"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!it.fileName().endsWith(".jpg") && file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return QString::fromUtf8(all);
    }

    int m_port = 0;
    Settings m_settings{Path("settings.ini")};
};

TEST_P(OfflineSession, OrderMadeOfflineGoesOutWhenTheServerAnswers)
{
    const OfflineCase c = GetParam();
    // A start with the server keeps what the order needs of it.
    {
        const auto online = Start(false);
        ASSERT_GE(online->priceList().GetSize(), 2);
        EXPECT_FALSE(online->Offline());
    }
    ASSERT_EQ(m_server.Stop(), 0);

    m_doc = Start(true);
    ASSERT_TRUE(m_doc->Offline());
    EXPECT_EQ(m_doc->OfflineText(), "bez połączenia, ceny z " + QDate::currentDate().toString("dd.MM.yyyy"));
    // Told once, with the server that did not answer, that ordering goes on.
    EXPECT_TRUE(m_messages.texts().join("\n").contains(m_server.BaseAddress() + "\nSprawdź połączenie z Internetem. "
                                                        "Zamówienie można przygotować według cennika z " +
                                                        QDate::currentDate().toString("dd.MM.yyyy")))
        << m_messages.texts().join("\n").toStdString();
    ASSERT_GE(m_doc->priceList().GetSize(), 2);
    if (c.newUser) {
        m_wizard.newLogin = "nowak_offline";
        m_wizard.newPassword = "Tajne-Haslo-42";
    } else {
        m_doc->SetAccount("demo", "demo");
    }
    QStringList photos;
    for (int i = 0; i < 3; ++i) {
        photos << Path(QStringLiteral("a/offline_%1.jpg").arg(i));
        ASSERT_TRUE(WritePicture(photos.last(), 900, 600, 20 + i));
        // Above the laboratory's smallest order, which holds offline too.
        ASSERT_TRUE(m_doc->SetQuantity(photos.last(), i % 2, 6 + i));
    }
    const double amount = m_doc->ComputeTotals(false).price;
    // 21 prints at the kept 5.00 for colour correction.
    constexpr int kPrints = 6 + 7 + 8;
    if (c.correction)
        m_wizard.correctionCharge = kPrints * 5.00f;

    {
        TOrderDispatch dispatch(*m_doc, Seams());
        ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Queued) << m_messages.texts().join("\n").toStdString();
    }
    EXPECT_EQ(m_doc->photos().GetSize(), 0);
    TSendQueue* queue = &m_doc->SendQueue();
    ASSERT_EQ(queue->Orders().size(), 1);
    const int key = queue->Orders().first().number;
    EXPECT_TRUE(queue->Orders().first().offline);
    EXPECT_EQ(QueueNumberText(queue->Orders().first()), "czeka na połączenie");
    EXPECT_TRUE(QDir(Path("store/orders")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    if (c.newUser) {
        EXPECT_FALSE(QueueFolderText().contains("Tajne-Haslo-42")) << "a password kept readable on disk";
    }

    if (c.restart) {
        m_doc.reset();
        m_doc = Start(true);
        if (!c.newUser)
            m_doc->SetAccount("demo", "demo");
        queue = &m_doc->SendQueue();
        ASSERT_EQ(queue->Load(), 1);
        ASSERT_TRUE(queue->Order(key) && queue->Order(key)->offline);
        queue->ResumeAll();
    }

    double raised = amount;
    if (c.priceRaised) {
        ASSERT_TRUE(ReplaceInFile(Path("data/prices.tsv"), "\t0.59\n", "\t0.79\n"));
        ASSERT_TRUE(ReplaceInFile(Path("data/prices.tsv"), "\t0.69\n", "\t0.99\n"));
        raised = amount + 0.20 * (6 + 8) + 0.30 * 7;
    }
    double correction = c.correction ? kPrints * 5.00 : 0;
    double newCorrection = correction;
    if (c.correction) {
        ASSERT_TRUE(
            ReplaceInFile(Path("data/config.ini"), "CORRECTION_ADD_PRICE=5.00\n", "CORRECTION_ADD_PRICE=6.00\n"));
        newCorrection = kPrints * 6.00;
    }
    std::optional<std::pair<double, double>> asked;
    QObject::connect(queue, &TSendQueue::priceChanged, queue, [&](int k, double before, double now) {
        asked = std::pair{before, now};
        queue->AnswerPrice(k, c.acceptNewPrice);
    }, Qt::DirectConnection);

    ASSERT_TRUE(ServerUp());
    queue->RetryNow();
    const auto settled = [&] {
        for (const TQueuedOrderView& o : queue->Orders())
            if (o.state == QueueState::Sent || (o.offline && o.paused))
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(settled)) << QueueStateText(queue->Orders().value(0)).toStdString();

    if (c.priceRaised || c.correction) {
        ASSERT_TRUE(asked);
        EXPECT_NEAR(asked->first, amount + correction, 0.005);
        EXPECT_NEAR(asked->second, raised + newCorrection, 0.005);
    } else {
        EXPECT_FALSE(asked) << asked->first << " -> " << asked->second;
    }

    if (c.priceRaised && !c.acceptNewPrice) {
        // Held: nothing reached the server; the customer may resume or cancel it.
        const TQueuedOrderView held = queue->Orders().first();
        EXPECT_TRUE(held.offline);
        EXPECT_EQ(QueueStateText(held), "wstrzymane: nowa cena nie przyjęta");
        EXPECT_TRUE(QDir(Path("store/orders")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        queue->Cancel(key);
        ASSERT_TRUE(WaitUntil([&] { return queue->Order(key) && queue->Order(key)->state == QueueState::Cancelled; }));
        EXPECT_TRUE(QDir(Path("docs/Zelvio/Queue")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_TRUE(TSendQueue::QueuedNumbers(Path("docs/Zelvio")).isEmpty());
        return;
    }

    const TQueuedOrderView sent = queue->Orders().first();
    ASSERT_GT(sent.number, 0);
    EXPECT_FALSE(sent.offline);
    const QSettings order(Path(QStringLiteral("store/orders/%1/order.ini").arg(sent.number)), QSettings::IniFormat);
    EXPECT_NEAR(order.value("order/price").toDouble(), raised + newCorrection, 0.005);
    EXPECT_EQ(order.value("order/status").toString(), "uploaded");
    EXPECT_EQ(order.value("order/login").toString(), c.newUser ? "nowak_offline" : "demo");
    const auto files = StoreFiles(sent.number);
    ASSERT_EQ(files.size(), size_t(photos.size()));
    for (const QString& path : photos) {
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        const auto stored = files.find(QFileInfo(path).fileName());
        ASSERT_NE(stored, files.end()) << path.toStdString();
        EXPECT_EQ(stored->second.second.toLatin1(), Sha256(original.readAll())) << path.toStdString();
    }
    // The customer's order file is the sent order's, as for an order sent at once.
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("docs/Zelvio/%1.xml").arg(sent.number))));
    EXPECT_FALSE(m_doc->Offline());
    // The window's next order is priced as the server prices it now.
    const auto connector = Seams().makeConnector();
    m_doc->Reconnected(*connector);
    EXPECT_NEAR(m_doc->priceList().GetAt(0).GetUnitPrice(1), c.priceRaised ? 0.79 : 0.59, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Cases, OfflineSession,
                         testing::Values(OfflineCase{"LoggedInSamePrices", false, false, false, true},
                                         OfflineCase{"NewUserAcrossARestart", true, true, false, true},
                                         OfflineCase{"PriceRaisedAccepted", false, true, true, true},
                                         OfflineCase{"PriceRaisedRefused", true, false, true, false},
                                         OfflineCase{"CorrectionPriceRaisedAccepted", false, false, false, true, true}),
                         [](const testing::TestParamInfo<OfflineCase>& info) { return info.param.name; });

// A try that died after the server opened its order, before the number was
// written down, left that order open: the next try withdraws it before it
// opens the order again, but not one known here, and not while the window
// opens an order of its own.
TEST_F(OrderSession, OfflineOrderWithdrawsWhatAnEarlierTryOpened)
{
    StartServer({{"SELECT_LAB_ON_START", "0"}});
    const auto connector = Seams().makeConnector();
    _ClientInfo client;
    ASSERT_TRUE(connector->GetClientInfo("demo", "demo", client));
    TPriceList prices;
    QString promo;
    ASSERT_TRUE(connector->GetPrices("demo", "demo", promo, prices, QString()));
    ASSERT_GT(prices.GetSize(), 0);

    TOfflineOrder made;
    made.order.login = "demo";
    made.order.password = "demo";
    made.order.price = 10;
    made.lines = {{"x.jpg", prices.GetAt(0).name, 1, std::nullopt}};
    made.openBefore = OpenOrdersOnServer(*connector, int(client.id));
    ASSERT_TRUE(made.openBefore);
    const auto open = [&] {
        _OrderInfo order = made.order;
        order.clientId = int(client.id);
        EXPECT_TRUE(connector->BeginNewOrder(order, {{"g.jpg", 0, 1, std::nullopt}}, QString(), prices));
        return order.order_id;
    };
    const int ghost = open();
    const int known = open();
    MarkOrderIncomplete(Path("work"), known, "demo");
    const auto status = [&](int order) {
        return QSettings(Path(QStringLiteral("store/orders/%1/order.ini").arg(order)), QSettings::IniFormat)
            .value("order/status")
            .toString();
    };

    int saved = 0;
    NoteOrderOpening(Path("work"), "demo", {});
    EXPECT_EQ(OpenOfflineOrder(*connector, made, prices, Path("work"), [&] { ++saved; }), OfflineOpen::NoServer);
    EXPECT_NE(status(ghost), "cancelled");
    ClearOrderOpening(Path("work"));

    ASSERT_EQ(OpenOfflineOrder(*connector, made, prices, Path("work"), [&] { ++saved; }), OfflineOpen::Opened);
    EXPECT_EQ(saved, 1) << "written down before it was opened";
    EXPECT_GT(made.order.order_id, known);
    EXPECT_FALSE(made.openBefore);
    EXPECT_EQ(status(ghost), "cancelled");
    EXPECT_NE(status(known), "cancelled");
    EXPECT_NE(status(made.order.order_id), "cancelled");
    // The note survives its record: a kill after it was written keeps it.
    made.openBefore = QSet<int>{1, 7};
    EXPECT_EQ(ParseOfflineOrder(OfflineOrderText(made))->openBefore, made.openBefore);
}

// Nothing kept from before: the start says so and goes on without prices.
TEST_F(OrderSession, FirstStartWithoutTheServerSaysNothingIsKept)
{
    StartServer({{"SELECT_LAB_ON_START", "0"}});
    m_server.Stop();
    Settings settings(Path("settings.ini"));
    TZelvioDoc doc;
    doc.SetSettings(&settings);
    doc.SetDocumentsFolder(Path("docs"));
    doc.SetStartOffline(true, m_server.BaseAddress());
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_FALSE(doc.Offline());
    EXPECT_EQ(doc.priceList().GetSize(), 0);
    EXPECT_TRUE(m_messages.texts().join("\n").contains("nie ma jeszcze zapisanych danych laboratorium"))
        << m_messages.texts().join("\n").toStdString();
}

} // namespace
} // namespace zv::test
