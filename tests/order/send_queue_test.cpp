// The send queue against the reference server, without windows: an order
// sent to the background goes on while the customer works on the next one;
// pause and resume, cancel from the queue, and a restart of the program
// with two orders queued.

#include "base/event_pump.h"
#include "order/incomplete_orders.h"
#include "order/send_queue.h"
#include "tests/order/dispatch_support.h"

#include <QSettings>

namespace zv::test {
namespace {

bool Ended(QueueState state)
{
    return state != QueueState::Waiting && state != QueueState::Sending;
}

class SendQueueSession : public OrderSession {
protected:
    // The order of the session goes to the background as soon as its
    // uploads begin; its number.
    int SendInBackground()
    {
        m_windows.progress.background = true;
        TOrderDispatch dispatch(*m_doc, Seams());
        EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::Queued) << m_messages.texts().join("\n").toStdString();
        m_queuedOrder = dispatch.order();
        m_queuedClient = dispatch.client();
        return dispatch.order().order_id;
    }
    _OrderInfo m_queuedOrder;
    _ClientInfo m_queuedClient;

    // Waits (the events running) until pred holds; false after timeoutMs.
    static bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        PumpEventsUntil([&] { return pred() || timer.elapsed() > timeoutMs; }, std::chrono::milliseconds(10));
        return pred();
    }

    QueueState WaitForEnd(TSendQueue& queue, int number)
    {
        WaitUntil([&] {
            const auto view = queue.Order(number);
            return view && Ended(view->state);
        });
        const auto view = queue.Order(number);
        return view ? view->state : QueueState::Waiting;
    }

    // A next order of the customer's own, meanwhile.
    void AddNextOrder()
    {
        for (int i = 0; i < 3; ++i) {
            const QString path = Path(QStringLiteral("b/next_%1.jpg").arg(i));
            ASSERT_TRUE(WritePicture(path, 800, 600, 10 + i));
            ASSERT_TRUE(m_doc->SetQuantity(path, 0, 1 + i));
        }
        m_doc->photos().GetAt(0)->SetBrightness(0.2);
    }

    QString OrderStatus(int number)
    {
        return QSettings(Path(QStringLiteral("store/orders/%1/order.ini").arg(number)), QSettings::IniFormat)
            .value("order/status")
            .toString();
    }

    void PauseAndResumeMidFile(const char* partSize)
    {
        StartServer({{"POST_PART_SIZE", partSize}}, {}, {"--read-rate", "150000"});
        MakeOrder();
        FakeDialogs dialogs(m_wizard, m_windows, m_browser);
        const int files = m_doc->photos().GetSize();
        const int number = SendInBackground();
        ASSERT_GT(number, 0);
        TSendQueue& queue = m_doc->SendQueue();
        ASSERT_TRUE(WaitUntil([&] { return queue.Order(number)->bytesSent > 20000; }));
        queue.Pause(number);
        ASSERT_TRUE(WaitUntil([&] { return queue.Order(number)->state == QueueState::Waiting; }));
        const auto paused = *queue.Order(number);
        EXPECT_TRUE(paused.paused);
        EXPECT_LT(paused.filesSent, files);
        // Nothing goes out while paused. (What was out before the pause may
        // still land: the server reads what the sockets hold.)
        const int requests = m_requests;
        WaitUntil([] { return false; }, 600);
        EXPECT_EQ(queue.Order(number)->filesSent, paused.filesSent);
        EXPECT_EQ(m_requests, requests);

        queue.Resume(number);
        EXPECT_EQ(WaitForEnd(queue, number), QueueState::Sent);
        ExpectEachFileOnce(number, size_t(files));
    }

    // Every file the server lists arrived, byte for byte as prepared, and
    // none was sent again after the server said it had it.
    void ExpectEachFileOnce(int number, size_t count)
    {
        ExpectStoreHoldsPreparedFiles(number, count);
        for (const auto& [name, times] : m_accepted)
            EXPECT_LE(times, 1) << name.toStdString();
    }
};

TEST_F(SendQueueSession, BackgroundSendCompletesWhileTheCustomerMakesTheNextOrder)
{
    StartServer({{"POST_PART_SIZE", ""}}, {}, {"--read-rate", "400000"});
    MakeOrder();
    FakeDialogs dialogs(m_wizard, m_windows, m_browser);
    const int files = m_doc->photos().GetSize();
    const int number = SendInBackground();
    ASSERT_GT(number, 0);
    // The window is back at once, the order is out of it and still going.
    EXPECT_TRUE(m_windows.mainVisible);
    EXPECT_EQ(m_doc->photos().GetSize(), 0);
    TSendQueue& queue = m_doc->SendQueue();
    ASSERT_EQ(queue.Pending(), 1);
    EXPECT_TRUE(QFileInfo::exists(Path("work/Queue.txt")));

    AddNextOrder();
    EXPECT_EQ(WaitForEnd(queue, number), QueueState::Sent);
    EXPECT_EQ(queue.Pending(), 0);
    ExpectEachFileOnce(number, size_t(files));
    EXPECT_EQ(OrderStatus(number), "uploaded");
    // The next order stayed as the customer made it.
    EXPECT_EQ(m_doc->photos().GetSize(), 3);
    // Nothing of the sent order is left in the queue's folder.
    EXPECT_TRUE(TSendQueue::QueuedNumbers(Path("work")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("work/Queue/%1").arg(number))));
    EXPECT_TRUE(IncompleteOrders(Path("work"), "demo").isEmpty());
    EXPECT_TRUE(queue.TakeEnded(number));
}

// A pause gives up the file in flight, nothing moves while paused, and
// after the resume every file is on the server once.
TEST_F(SendQueueSession, PauseAndResumeMidFileWholeFiles)
{
    PauseAndResumeMidFile("");
}

TEST_F(SendQueueSession, PauseAndResumeMidFileInParts)
{
    PauseAndResumeMidFile("-64");
}

TEST_F(SendQueueSession, CancelFromTheQueueWithdrawsTheOrder)
{
    StartServer({{"POST_PART_SIZE", ""}}, {}, {"--read-rate", "150000"});
    MakeOrder();
    FakeDialogs dialogs(m_wizard, m_windows, m_browser);
    const int number = SendInBackground();
    ASSERT_GT(number, 0);
    TSendQueue& queue = m_doc->SendQueue();
    ASSERT_TRUE(WaitUntil([&] { return queue.Order(number)->bytesSent > 0; }));
    queue.Cancel(number);
    EXPECT_EQ(WaitForEnd(queue, number), QueueState::Cancelled);
    EXPECT_EQ(OrderStatus(number), "cancelled");
    EXPECT_TRUE(IncompleteOrders(Path("work"), "demo").isEmpty());
    EXPECT_TRUE(TSendQueue::QueuedNumbers(Path("work")).isEmpty());
}

// Two orders queued, the program stopped in the middle of the first: the
// next start finds both, asks the server what arrived and sends the rest,
// in the order queued.
TEST_F(SendQueueSession, RestartResumesBothOrdersInTheirOrder)
{
    StartServer({{"POST_PART_SIZE", ""}, {"MINIMAL_ORDER_PRICE", ""}}, {}, {"--read-rate", "100000"});
    MakeOrder();
    FakeDialogs dialogs(m_wizard, m_windows, m_browser);
    const int firstFiles = m_doc->photos().GetSize();
    const int first = SendInBackground();
    const _OrderInfo firstOrder = m_queuedOrder;
    const _ClientInfo firstClient = m_queuedClient;
    AddNextOrder();
    const int second = SendInBackground();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    TSendQueue& queue = m_doc->SendQueue();
    ASSERT_TRUE(WaitUntil([&] { return queue.Order(first)->filesSent >= 1; }));
    EXPECT_EQ(queue.Order(second)->filesSent, 0) << "one order at a time";
    m_doc.reset(); // the program ends: the queue stays on disk
    EXPECT_EQ(TSendQueue::QueuedNumbers(Path("work")), (QList<int>{first, second}));
    // The password is not kept readable; an order queued by an earlier
    // version, which kept it plain, still goes.
    const auto manifestLines = [&](int number) {
        QFile manifest(Path("work") + "/Queue/" + QString::number(number) + "/files.txt");
        return manifest.open(QIODevice::ReadOnly) ? manifest.readAll().split('\n') : QList<QByteArray>();
    };
    QList<QByteArray> lines = manifestLines(first);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "demo");
    EXPECT_NE(lines[1], "demo") << "a password kept readable on disk";
    lines = manifestLines(second);
    ASSERT_GE(lines.size(), 2);
    lines[1] = "demo";
    QFile older(Path("work") + "/Queue/" + QString::number(second) + "/files.txt");
    ASSERT_TRUE(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
    older.write(lines.join('\n'));
    older.close();

    TSendQueue again(Path("work"), TQueueSeams{Seams().makeConnector, {}});
    ASSERT_EQ(again.Load(), 2);
    // Nothing goes before the customer says so.
    EXPECT_TRUE(again.Order(first)->paused);
    again.ResumeAll();
    EXPECT_EQ(WaitForEnd(again, first), QueueState::Sent);
    EXPECT_EQ(again.Order(second)->state == QueueState::Sent || again.Order(second)->state == QueueState::Sending ||
                  again.Order(second)->state == QueueState::Waiting,
              true);
    EXPECT_EQ(WaitForEnd(again, second), QueueState::Sent);
    // The payment page of an order that ends after a restart has what it shows.
    _OrderInfo order;
    _ClientInfo client;
    ASSERT_TRUE(again.TakeEnded(first, &order, &client));
    EXPECT_EQ(order.order_id, first);
    EXPECT_EQ(order.price, firstOrder.price);
    EXPECT_EQ(order.correctionPrice, firstOrder.correctionPrice);
    EXPECT_EQ(order.payment_id, firstOrder.payment_id);
    EXPECT_EQ(order.payment_extengine, firstOrder.payment_extengine);
    EXPECT_EQ(order.usepoints, firstOrder.usepoints);
    EXPECT_EQ(client.id, firstClient.id);
    EXPECT_FALSE(client.email.isEmpty());
    EXPECT_EQ(QStringList({client.imie, client.nazwisko, client.ulica, client.kod, client.miasto, client.email}),
              QStringList({firstClient.imie, firstClient.nazwisko, firstClient.ulica, firstClient.kod,
                           firstClient.miasto, firstClient.email}));
    ExpectStoreHoldsPreparedFiles(first, size_t(firstFiles));
    ExpectStoreHoldsPreparedFiles(second, 3);
    for (const auto& [name, times] : m_accepted)
        EXPECT_LE(times, 1) << name.toStdString();
    EXPECT_TRUE(TSendQueue::QueuedNumbers(Path("work")).isEmpty());
    EXPECT_TRUE(IncompleteOrders(Path("work"), "demo").isEmpty());
}

} // namespace
} // namespace zv::test
