// What the customer sees while the program works without the server: the
// title and the info bar name the date of the kept prices, the wizard ends
// with "Wyślij później", and the queue window shows the waiting order with
// "Spróbuj teraz".

#include "app/main_frame.h"
#include "dialogs/send_queue_dlg.h"
#include "dialogs/summary_sheet.h"
#include "net/kept_replies.h"
#include "net/server_address.h"
#include "order/send_queue.h"
#include "tests/app/order_fixture.h"
#include "tests/support/recording_message_box.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace zv::test {
namespace {

// Each test starts with empty settings and an address where nothing listens. It also installs kept
// replies that are switched offline and hold one GetPrices reply dated 12.12.2026, and that date
// is what the offline marks print.
class OfflineMarksTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override
    {
        // Clearing the stored settings keeps values left by an earlier test or run out of the
        // expected title text.
        QSettings(QStringLiteral("Tevaro"), QStringLiteral("Zelvio")).clear();
        // Nothing listens there: the queue's asking fails at once.
        SetServerBaseAddressForTesting(QStringLiteral("http://127.0.0.1:9/"));
        m_kept.Keep("GetPrices\nkodpromocji=", "<r/>", QDate(2026, 12, 12));
        m_kept.SetOffline(true);
        // The replies are installed by pointer to this fixture's member, so TearDown removes them
        // before the member is destroyed.
        SetKeptReplies(&m_kept);
    }
    void TearDown() override { SetKeptReplies(nullptr); }

    TKeptReplies m_kept{QString()};
    RecordingMessageBox m_messages;
};

// One frame serves both states, and UpdateTitle is called again after each switch so the title and
// mark are rebuilt from the kept replies' offline flag.
TEST_F(OfflineMarksTest, TitleAndInfoBarNameTheKeptPricesUntilTheServerAnswers)
{
    OrderWorld world;
    TMainFrame frame(&world.doc);
    frame.InitialUpdate(TMainFrame::ReadViewStart());
    frame.UpdateTitle(QString());
    // The mark is found by its object name, so renaming the label breaks this lookup.
    auto* mark = frame.findChild<QLabel*>(QStringLiteral("offline"));
    ASSERT_TRUE(mark);
    EXPECT_EQ(frame.windowTitle(), u"Zelvio [Nowy użytkownik] - bez połączenia, ceny z 12.12.2026");
    EXPECT_EQ(mark->text(), u"bez połączenia, ceny z 12.12.2026");
    EXPECT_TRUE(mark->isVisibleTo(&frame));

    // Going online hides the mark rather than deleting it, so the same pointer is checked again.
    m_kept.SetOffline(false);
    frame.UpdateTitle(QString());
    EXPECT_EQ(frame.windowTitle(), u"Zelvio [Nowy użytkownik]");
    EXPECT_FALSE(mark->isVisibleTo(&frame));
}

TEST_F(OfflineMarksTest, WizardEndsWithSendLaterOnlyWithoutTheServer)
{
    // Each pass builds a fresh world and wizard, so nothing from the offline pass carries into the
    // online pass.
    for (const auto& [offline, finish] : {std::pair{true, u"Wyślij później"}, std::pair{false, u"Wyślij zdjęcia"}}) {
        m_kept.SetOffline(offline);
        OrderWorld world;
        world.Picture(QStringLiteral("p.jpg"));
        QString seen;
        // The zero-delay timer is queued before Run, so it fires inside the wizard's modal loop
        // and can read the finish button there.
        QTimer::singleShot(0, [&] {
            QWidget* sheet = QApplication::activeModalWidget();
            ASSERT_TRUE(sheet);
            if (auto* button = sheet->findChild<QAbstractButton*>(QStringLiteral("finish")))
                seen = button->text();
            // Rejecting the sheet ends the modal loop so Run returns; without this call the test
            // would hang.
            static_cast<QDialog*>(sheet)->reject();
        });
        _OrderInfo order;
        _ClientInfo client;
        TOrderWizard wizard;
        wizard.Run(world.doc, order, client);
        EXPECT_EQ(seen, finish) << (offline ? "offline" : "online");
    }
}

TEST_F(OfflineMarksTest, QueueWindowShowsTheOrderWaitingForTheServer)
{
    QTemporaryDir dir;
    QFile photo(dir.filePath("p.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write(QByteArray(1000, 'x'));
    photo.close();
    TSendQueue queue(dir.path());
    TOfflineOrder made;
    made.order.login = QStringLiteral("demo");
    made.order.password = QStringLiteral("demo");
    made.lines = {{QStringLiteral("p.jpg"), QStringLiteral("9x13"), 2, std::nullopt}};
    ASSERT_LT(queue.AddOffline(made, {{QStringLiteral("p.jpg"), photo.fileName(), false}}, QString()), 0);

    TSendQueueStatus status(queue);
    TSendQueueDlg window(queue);
    window.show();
    // Window and status are refreshed on every poll because the test waits for the queue's failed
    // attempt against the silent address to show up in both.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        window.Refresh();
        status.Refresh();
        const QTreeWidgetItem* line = window.findChild<QTreeWidget*>(QStringLiteral("orders"))->topLevelItem(0);
        return line && line->text(1) == u"czeka na połączenie";
    }));
    const QTreeWidgetItem* line = window.findChild<QTreeWidget*>(QStringLiteral("orders"))->topLevelItem(0);
    EXPECT_EQ(line->text(0), u"czeka na połączenie");
    EXPECT_EQ(status.text(), u"Wysyłanie w tle: zlecenie czeka na połączenie, 1 plików");
    auto* retry = window.findChild<QPushButton*>(QStringLiteral("retryNow"));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_TRUE(retry->isEnabled());
    // The retry asks the same silent address again, so the row is expected to stay waiting.
    QTest::mouseClick(retry, Qt::LeftButton);
    // Asked again, still silent: it keeps waiting.
    QTest::qWait(200);
    window.Refresh();
    EXPECT_EQ(line->text(0), u"czeka na połączenie");
    EXPECT_EQ(line->text(1), u"czeka na połączenie");
    // Stop is called while the window and status that were built on the queue still exist.
    queue.Stop();
}

} // namespace
} // namespace zv::test
