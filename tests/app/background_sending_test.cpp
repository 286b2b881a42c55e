// The main window's side of the send queue over a queue a previous run left
// on disk: the resume question at start, and the three answers to the
// question asked when the program is closed with orders queued.

#include "app/background_sending.h"
#include "base/string_table.h"
#include "dialogs/send_queue_dlg.h"
#include "net/server_address.h"
#include "order/order_file.h"
#include "order/zelvio_doc.h"
#include "tests/app/order_fixture.h"
#include "tests/support/recording_message_box.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zv::test {
namespace {

class BackgroundSendingTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override
    {
        // Nothing listens there: whatever the queue tries fails at once.
        SetServerBaseAddressForTesting(QStringLiteral("http://127.0.0.1:9/"));
        ASSERT_TRUE(m_dir.isValid());
        QByteArray list;
        for (const int number : {1042, 1043}) {
            const QString folder = m_dir.filePath(QStringLiteral("Queue/%1").arg(number));
            QDir().mkpath(folder);
            ASSERT_TRUE(order_file::WriteAtomically(folder + "/files.txt", "demo\ndemo\np.jpg\t" +
                                                                               folder.toUtf8() + "/p.jpg\t1000\n"));
            list += QByteArray::number(number) + '\t' + QByteArray::number(number) + '\n';
        }
        ASSERT_TRUE(order_file::WriteAtomically(m_dir.filePath("Queue.txt"), list));
        m_doc.SetWorkingFolder(m_dir.path());
        // Owned by the frame, as in the program.
        m_background = new TBackgroundSending(m_doc, m_frame, *m_frame.statusBar());
        m_background->SetQuit([this] { ++m_quits; });
    }

    QTemporaryDir m_dir;
    TZelvioDoc m_doc;
    QMainWindow m_frame;
    TBackgroundSending* m_background = nullptr;
    int m_quits = 0;
};

TEST_F(BackgroundSendingTest, ResumeIsAskedOnceForAllQueuedOrders)
{
    {
        RecordingMessageBox box(MsgResult::No);
        m_background->OfferResume();
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, u"Wznowić wysyłanie 2 zleceń?");
        EXPECT_EQ(box.shown[0].buttons, MsgButtons::YesNo);
    }
    // Not resumed: they wait, shown in the status bar.
    TSendQueue& queue = m_doc.SendQueue();
    ASSERT_EQ(queue.Pending(), 2);
    EXPECT_TRUE(queue.Order(1042)->paused && queue.Order(1043)->paused);
    auto* status = m_frame.findChild<QPushButton*>(QStringLiteral("sendQueueStatus"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text(), u"Wysyłanie w tle: zlecenie 1042, 0 z 1 plików, wstrzymane");
}

TEST_F(BackgroundSendingTest, ClosingWithAQueueAsksAndFollowsTheAnswer)
{
    {
        RecordingMessageBox box(MsgResult::No);
        m_background->OfferResume();
    }
    using Answer = TBackgroundSending::CloseAnswer;
    // Cancel: the window stays, the queue as it was.
    {
        RecordingMessageBox box(MsgResult::Cancel);
        EXPECT_EQ(m_background->AskClose(), Answer::Cancel);
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, LoadString(32906));
        EXPECT_EQ(box.shown[0].buttons, MsgButtons::YesNoCancel);
    }
    EXPECT_EQ(m_doc.SendQueue().Pending(), 2);

    // No: the program closes; the queue stays on disk for the next start.
    {
        RecordingMessageBox box(MsgResult::No);
        EXPECT_EQ(m_background->AskClose(), Answer::Close);
    }
    EXPECT_EQ(TSendQueue::QueuedNumbers(m_dir.path()), (QList<int>{1042, 1043}));
    EXPECT_EQ(m_quits, 0);

    // Yes: the window goes, the orders go on, and the program ends once
    // the last of them ended (here each is withdrawn).
    {
        RecordingMessageBox box(MsgResult::Yes);
        EXPECT_EQ(m_background->AskClose(), Answer::KeepSending);
    }
    TSendQueue& queue = m_doc.SendQueue();
    EXPECT_FALSE(queue.Order(1042)->paused);
    EXPECT_FALSE(queue.Order(1043)->paused);
    EXPECT_EQ(m_quits, 0);
    queue.Cancel(1042);
    queue.Cancel(1043);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_quits == 1; }, 20000));
    EXPECT_EQ(queue.Pending(), 0);
    // Asked again with nothing queued: closes without a question.
    RecordingMessageBox box(MsgResult::Cancel);
    EXPECT_EQ(m_background->AskClose(), Answer::Close);
    EXPECT_TRUE(box.shown.empty());
}

} // namespace
} // namespace zv::test
