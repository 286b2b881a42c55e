// "W tle" in the sending window, the status bar's queue item and the queue
// window, over a queue a previous run left on disk (paused until resumed,
// so nothing is sent).

#include "dialogs/send_queue_dlg.h"
#include "dialogs/sending_order_dlg.h"

#include "base/string_table.h"
#include "order/order_file.h"
#include "tests/dialogs/child_widget.h"
#include "tests/support/recording_message_box.h"

#include <QDir>
#include <QPushButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace zv {
namespace {

// The background button is visible from the start but disabled. AllowBackground enables it, and a
// click only switches to background without cancelling.
TEST(SendingOrderDlgTest, BackgroundButtonWorksOnceTheOrderIsQueued)
{
    TSendingOrderDlg dlg;
    dlg.Show();
    QPushButton* background = Child<QPushButton>(dlg.Window(), "background");
    EXPECT_EQ(background->text(), u"W tle");
    EXPECT_TRUE(background->isVisible());
    // While the photos are prepared there is nothing to leave in the background.
    EXPECT_FALSE(background->isEnabled());
    dlg.AllowBackground();
    EXPECT_TRUE(background->isEnabled());
    EXPECT_FALSE(dlg.InBackground());
    QTest::mouseClick(background, Qt::LeftButton);
    EXPECT_TRUE(dlg.InBackground());
    EXPECT_FALSE(dlg.IsCancelled());
    dlg.Hide();
}

// A queue file with two orders of 3 and 2 files, as a killed run leaves it.
class QueueWindows : public testing::Test {
protected:
    void SetUp() override
    {
        // An invalid temporary directory would leave nowhere to write the queue, so the test stops
        // here.
        ASSERT_TRUE(m_dir.isValid());
        // Queue.txt gets one "number<TAB>number" line per order, built up alongside the folders.
        QByteArray list;
        for (const auto& [number, files] : {std::pair{1042, 3}, std::pair{1043, 2}}) {
            const QString folder = m_dir.filePath(QStringLiteral("Queue/%1").arg(number));
            QDir().mkpath(folder);
            // Each manifest starts with two "demo" lines. Then comes one line per file: name, tab,
            // full path, tab, size of 1000000 bytes. Three files make the "3.0 MB" expected later.
            QByteArray manifest = "demo\ndemo\n";
            for (int i = 0; i < files; ++i)
                manifest += QStringLiteral("p%1.jpg\t%2/p%1.jpg\t1000000\n").arg(i).arg(folder).toUtf8();
            ASSERT_TRUE(order_file::WriteAtomically(folder + "/files.txt", manifest));
            list += QByteArray::number(number) + '\t' + QByteArray::number(number) + '\n';
        }
        ASSERT_TRUE(order_file::WriteAtomically(m_dir.filePath("Queue.txt"), list));
    }

    QTemporaryDir m_dir;
};

TEST_F(QueueWindows, StatusItemAndQueueWindowShowTheOrders)
{
    // Until Load reads Queue.txt nothing is queued, so the status item starts hidden. It shows
    // only after Refresh.
    TSendQueue queue(m_dir.path());
    TSendQueueStatus status(queue);
    EXPECT_TRUE(status.isHidden()) << "nothing queued yet";
    // Load returns the number of orders read: here 2.
    ASSERT_EQ(queue.Load(), 2);
    status.Refresh();
    EXPECT_FALSE(status.isHidden());
    // The first queued order, 1042, is described. Paused and unsent, it shows 0 of its 3 files and
    // "wstrzymane".
    EXPECT_EQ(status.text(), u"Wysyłanie w tle: zlecenie 1042, 0 z 3 plików, wstrzymane");

    TSendQueueDlg window(queue);
    window.show();
    EXPECT_EQ(window.windowTitle(), u"Kolejka wysyłania");
    QTreeWidget* orders = Child<QTreeWidget>(&window, "orders");
    ASSERT_EQ(orders->topLevelItemCount(), 2);
    // Expected texts for each column. The sizes come from 3 × 1000000 and 2 × 1000000 bytes. The
    // last two columns stay empty while nothing is sent.
    const struct {
        int row;
        QStringList texts;
    } rows[] = {
        {0, {"1042", "wstrzymane", "0 z 3", "0.0 MB z 3.0 MB", "", ""}},
        {1, {"1043", "wstrzymane", "0 z 2", "0.0 MB z 2.0 MB", "", ""}},
    };
    for (const auto& row : rows)
        for (int c = 0; c < row.texts.size(); ++c)
            EXPECT_EQ(orders->topLevelItem(row.row)->text(c), row.texts[c]) << row.row << "," << c;

    // The first line is selected: a paused order offers "Wznów".
    QPushButton* pause = Child<QPushButton>(&window, "pause");
    QPushButton* cancel = Child<QPushButton>(&window, "cancel");
    EXPECT_EQ(pause->text(), u"Wznów");
    EXPECT_TRUE(pause->isEnabled());
    EXPECT_TRUE(cancel->isEnabled());

    // "Anuluj" asks the sending window's question; No leaves the order be.
    {
        // Answering No to the question leaves both orders pending.
        test::RecordingMessageBox box(MsgResult::No);
        QTest::mouseClick(cancel, Qt::LeftButton);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, LoadString(32840));
    }
    EXPECT_EQ(queue.Pending(), 2);

    // An ended order's message, with its payment link.
    bool paid = false;
    // The callback is tied to the message's "pay" link. Emitting linkActivated with that name must
    // run it.
    window.AddMessage(QStringLiteral("Zamówienie 1042 zostało wysłane."), [&] { paid = true; });
    QLabel* messages = Child<QLabel>(&window, "messages");
    EXPECT_TRUE(messages->isVisible());
    EXPECT_TRUE(messages->text().contains(u"Zamówienie 1042 zostało wysłane."));
    EXPECT_TRUE(messages->text().contains(u"Przejdź do płatności"));
    emit messages->linkActivated(QStringLiteral("pay"));
    EXPECT_TRUE(paid);
}

TEST(QueueTexts, StatusLineRateAndTimeLeft)
{
    // Worked example: 95 s left shows as "2 min" and 4.1e6 bytes/s as "4.1 MB/s".
    TQueuedOrderView order;
    order.number = 1042;
    order.state = QueueState::Sending;
    order.filesSent = 37;
    order.files = 120;
    order.bytesPerSecond = 4.1e6;
    order.secondsLeft = 95;
    EXPECT_EQ(QueueStatusText(order), u"Wysyłanie w tle: zlecenie 1042, 37 z 120 plików, 4.1 MB/s, zostało 2 min");
    const struct {
        qint32 seconds;
        const char* text;
    } times[] = {{-1, ""}, {0, "0 s"}, {59, "59 s"}, {60, "1 min"}, {61, "2 min"}, {3600, "1 h 0 min"}, {3725, "1 h 3 min"}};
    for (const auto& t : times)
        EXPECT_EQ(TimeLeftText(t.seconds), QString::fromUtf8(t.text)) << t.seconds;
    EXPECT_EQ(RateText(0), u"");
    EXPECT_EQ(RateText(250e3), u"250 kB/s");
    // A paused order shows "wstrzymane" in place of its rate and time left.
    order.paused = true;
    order.state = QueueState::Waiting;
    EXPECT_EQ(QueueStatusText(order), u"Wysyłanie w tle: zlecenie 1042, 37 z 120 plików, wstrzymane");
}

} // namespace
} // namespace zv
