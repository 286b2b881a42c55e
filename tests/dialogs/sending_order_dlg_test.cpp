// The sending window over its progress logic: what the fields and the bar
// show, and "Anuluj".

#include "dialogs/sending_order_dlg.h"

#include "base/string_table.h"
#include "tests/dialogs/child_widget.h"
#include "tests/support/recording_message_box.h"

#include <QDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(SendingOrderDlgTest, ShowsFilesTimeAndBarAndHasNoCloseBox)
{
    // Two injected clocks, tick and clock, drive the window's timing. The test moves them by hand,
    // so the estimate depends on nothing real.
    quint32 tick = 1000;
    qint64 clock = 0;
    TSendingOrderDlg dlg(_SendingClocks{[&] { return tick; }, [&] { return clock; }});
    TSendingOrderWindow* window = dlg.Window();
    EXPECT_EQ(window->windowTitle(), u"Wysyłanie zlecenia");
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowSystemMenuHint);

    dlg.Show();
    EXPECT_TRUE(window->isVisible());
    // Two files in all. Once the current file is set, one still remains.
    dlg.SetFileCount(2, 1000);
    dlg.SetStatusText(LoadString(32807));
    dlg.SetBytesToSend(1000);
    dlg.SetCurrentFile(QStringLiteral("a.jpg"));
    dlg.AdvanceBy(250);
    EXPECT_EQ(Child<QLineEdit>(window, "file")->text(), u"a.jpg");
    EXPECT_EQ(Child<QLineEdit>(window, "remaining")->text(), u"1");
    // 250 of 1000 bytes puts the bar at a quarter of kBarSteps.
    EXPECT_EQ(Child<QProgressBar>(window, "bar")->value(), TSendingOrderWindow::kBarSteps / 4);

    // 250 bytes in the second since the first ones: 1600 ms for the 400 left.
    dlg.OnRequestSent(100);
    tick += 1000;
    clock += 1500;
    dlg.OnRequestSent(250);
    EXPECT_EQ(Child<QLineEdit>(window, "time")->text(), u"00:00:01");
    // Bytes counted so far: 250 + 100 + 250 = 600 of 1000, giving six tenths of the bar. The 1600
    // ms estimate shows as whole seconds, "00:00:01".
    EXPECT_EQ(Child<QProgressBar>(window, "bar")->value(), TSendingOrderWindow::kBarSteps * 6 / 10);

    // Closing is ignored while sending; only Hide takes the window away.
    window->close();
    EXPECT_TRUE(window->isVisible());
    dlg.Hide();
    EXPECT_FALSE(window->isVisible());
}

TEST(SendingOrderDlgTest, CancelAsksAndOnlyYesStops)
{
    TSendingOrderDlg dlg;
    dlg.Show();
    QPushButton* cancel = Child<QPushButton>(dlg.Window(), "cancel");
    {
        // The question uses strings 32840 and 32841 with Yes/No buttons. Only Yes marks the order
        // cancelled.
        test::RecordingMessageBox box(MsgResult::No);
        cancel->click();
        ASSERT_EQ(box.shown.size(), 1u);
        EXPECT_EQ(box.shown[0].text, LoadString(32840));
        EXPECT_EQ(box.shown[0].title, LoadString(32841));
        EXPECT_EQ(box.shown[0].buttons, MsgButtons::YesNo);
        EXPECT_FALSE(dlg.IsCancelled());
    }
    test::RecordingMessageBox box(MsgResult::Yes);
    cancel->click();
    EXPECT_TRUE(dlg.IsCancelled());
    // Cancelling does not close the window; its owner hides it.
    EXPECT_TRUE(dlg.Window()->isVisible());
}

// Sent from the order history: on top of it and answering, not behind it.
TEST(SendingOrderDlgTest, OpensCentredOnTheScreenOrOverTheModalWindowItWasSentFrom)
{
    {
        TSendingOrderDlg dlg;
        dlg.Show();
        const QRect screen = dlg.Window()->screen()->availableGeometry();
        EXPECT_LE((dlg.Window()->frameGeometry().center() - screen.center()).manhattanLength(), 2);
        // With no modal window open, the sending window has no parent and is centred within 2
        // pixels on the screen's free area.
        EXPECT_EQ(dlg.Window()->parentWidget(), nullptr);
    }
    QDialog history;
    history.setWindowTitle(QStringLiteral("Historia Zleceń"));
    history.resize(600, 420);
    bool checked = false;
    // The single shot runs inside history.exec(), while the history is the active modal window. It
    // checks the parenting that modal window forces.
    QTimer::singleShot(0, &history, [&] {
        {
            TSendingOrderDlg dlg;
            dlg.Show();
            TSendingOrderWindow* window = dlg.Window();
            EXPECT_EQ(window->parentWidget(), &history);
            ASSERT_NE(window->windowHandle(), nullptr);
            // The sending window is parented to the modal history and set as its transient child.
            // That keeps it above the history and lets it take clicks despite the history's
            // modality.
            EXPECT_EQ(window->windowHandle()->transientParent(), history.windowHandle());
            EXPECT_LE((window->frameGeometry().center() - history.frameGeometry().center()).manhattanLength(), 2);
            test::RecordingMessageBox box(MsgResult::Yes);
            QTest::mouseClick(Child<QPushButton>(window, "cancel"), Qt::LeftButton);
            EXPECT_TRUE(dlg.IsCancelled()) << "the history's modality blocks the cancel";
            dlg.Hide();
            // Hide detaches the window from the history again.
            EXPECT_EQ(window->parentWidget(), nullptr);
            checked = true;
        }
        // Ends exec so the test returns. The checked flag shows the lambda ran.
        history.accept();
    });
    history.exec();
    EXPECT_TRUE(checked);
}

} // namespace
} // namespace zv
