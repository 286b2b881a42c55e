/*
 * Connects the document's send queue to the main window: a status bar button that opens the queue
 * window, desktop notifications for orders that end in the background, a question about changed
 * prices and the choice made when the window is closed. Queue signals arrive queued, so each
 * handler runs from the event loop after the queue's own call has returned. A payment page that
 * waits for the user is held in m_payment until a notification click or the queue window's message
 * starts it. Once AskClose has chosen KeepSending, OnChanged ends the program as soon as Pending
 * reaches zero.
 */
#include "app/background_sending.h"

#include "base/message_box.h"
#include "base/string_table.h"
#include "dialogs/send_queue_dlg.h"
#include "net/server_connector.h"
#include "order/zelvio_doc.h"

#include <QCoreApplication>
#include <QLayout>
#include <QStatusBar>

namespace zv {

namespace {

constexpr int kResumeOrders = 32904;
constexpr int kResumeOrder = 32905;
constexpr int kQuitWithQueue = 32906;
constexpr int kNotificationTitle = 32907;
constexpr int kPriceChanged = 32913;

} // namespace

// The object is a child of the frame, so it goes with the main window; the status item is handed
// to the status bar only when that widget really is a QStatusBar, otherwise it stays a plain child
// of statusBar.
TBackgroundSending::TBackgroundSending(TZelvioDoc& doc, QWidget& frame, QWidget& statusBar)
    : QObject(&frame), m_doc(doc), m_frame(frame)
{
    TSendQueue& queue = m_doc.SendQueue();
    m_status = new TSendQueueStatus(queue, &statusBar);
    if (auto* bar = qobject_cast<QStatusBar*>(&statusBar))
        bar->addPermanentWidget(m_status);
    connect(m_status, &QPushButton::clicked, this, &TBackgroundSending::ShowQueueWindow);
    m_notifier = new TDesktopNotifier(this);
    connect(m_notifier, &TDesktopNotifier::clicked, this, [this] {
        // std::exchange empties m_payment before starting it, so a second click on the same
        // notification starts nothing.
        if (const std::optional<TBackgroundEnd> end = std::exchange(m_payment, std::nullopt))
            StartBackgroundPayment(*end);
    });
    // Queued connections: a modal box opened by a handler never runs inside the queue's emitting
    // call.
    connect(&queue, &TSendQueue::ended, this, [this](int number) { OnEnded(number); }, Qt::QueuedConnection);
    connect(&queue, &TSendQueue::changed, this, &TBackgroundSending::OnChanged, Qt::QueuedConnection);
    connect(&queue, &TSendQueue::priceChanged, this, &TBackgroundSending::AskPrice, Qt::QueuedConnection);
    connect(&queue, &TSendQueue::connected, this, &TBackgroundSending::connected, Qt::QueuedConnection);
}

TBackgroundSending::~TBackgroundSending()
{
    // The queue window is made without a parent (see ShowQueueWindow), so nothing else deletes it.
    delete m_window;
}

void TBackgroundSending::ShowQueueWindow()
{
    if (!m_window)
        // Its own window: it stays when the main window goes to the tray.
        m_window = new TSendQueueDlg(m_doc.SendQueue());
    // Refreshed before showing, so a window reopened after being hidden lists the queue as it is
    // now.
    m_window->Refresh();
    m_window->show();
    m_window->raise();
}

void TBackgroundSending::OfferResume()
{
    TSendQueue& queue = m_doc.SendQueue();
    // Load answers how many orders the previous run left; with none there is nothing to ask.
    const int count = queue.Load();
    if (count == 0)
        return;
    m_status->Refresh();
    // One order is named by its number (the first of Orders), several by their count, e.g. three
    // queued orders give the text with "3".
    const QString question = count == 1 ? LoadString(kResumeOrder, {QString::number(queue.Orders().value(0).number)})
                                        : LoadString(kResumeOrders, {QString::number(count)});
    if (ShowMessage(question, MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes)
        queue.ResumeAll();
}

void TBackgroundSending::OnEnded(int number)
{
    // An order whose sending window is open is that window's to end.
    const std::optional<TBackgroundEnd> end = TakeBackgroundEnd(m_doc.SendQueue(), number);
    if (!end)
        return;
    // The message box's layout (tabs, indented lines) means nothing in a notification.
    QStringList lines = end->message.split(u'\n');
    for (QString& line : lines)
        line = line.trimmed();
    const QString message = lines.join(u'\n').trimmed();
    // The configured finish text need not name the order: the title does.
    const QString title = LoadString(kNotificationTitle, {QString::number(number)});
    // Show answers false when no notification could be shown; that result decides below whether
    // the queue window carries the message.
    const bool notified = m_notifier->Show(title, message);
    std::function<void()> payment;
    if (end->HasPayment()) {
        // With the main window active the payment page opens at once; otherwise it waits for a
        // click, held both in m_payment for the notification and in the callback handed to the
        // queue window.
        if (m_frame.isActiveWindow()) {
            StartBackgroundPayment(*end);
        } else {
            m_payment = end;
            // The lambda holds its own copy of the end, so it still starts the right page after
            // m_payment has been cleared or replaced by a later order.
            payment = [this, e = *end] {
                m_payment.reset();
                StartBackgroundPayment(e);
            };
        }
    }
    // Without a desktop to notify on, the queue window says it.
    if (!notified || m_window) {
        // A queue window made earlier, even a hidden one, is also brought up and given the
        // message.
        ShowQueueWindow();
        m_window->AddMessage(title + QStringLiteral(": ") + message, payment);
    }
}

void TBackgroundSending::AskPrice(int key, double oldAmount, double newAmount)
{
    // Each amount gets two decimals, a space and the currency name, e.g. 12.5 becomes "12.50 "
    // followed by the currency.
    const QString currency = GetCurrencyName();
    const QString question = LoadString(kPriceChanged, {QString::asprintf("%.2f ", oldAmount) + currency,
                                                        QString::asprintf("%.2f ", newAmount) + currency});
    // The answer goes back to the queue under the same key: Yes lets the order go at the new
    // amount, any other answer holds it.
    m_doc.SendQueue().AnswerPrice(key, ShowMessage(question, MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes);
}

void TBackgroundSending::OnChanged()
{
    // Acts only after AskClose chose KeepSending; the flag is cleared first, so later change
    // signals do not quit a second time.
    if (m_quitWhenEmpty && m_doc.SendQueue().Pending() == 0) {
        m_quitWhenEmpty = false;
        // Undoes the SetResident(true) made by AskClose before the program ends.
        m_notifier->SetResident(false);
        // A function given through SetQuit takes the place of the application's quit.
        if (m_quit)
            m_quit();
        else
            QCoreApplication::quit();
    }
}

TBackgroundSending::CloseAnswer TBackgroundSending::AskClose()
{
    TSendQueue& queue = m_doc.SendQueue();
    // The queue window is a window of its own: it must not keep the program alive.
    const auto close = [this] {
        if (m_window)
            m_window->hide();
        return CloseAnswer::Close;
    };
    // Nothing pending, or KeepSending already chosen (the window is being closed again), closes
    // without asking.
    if (queue.Pending() == 0 || m_quitWhenEmpty)
        return close();
    switch (ShowMessage(LoadString(kQuitWithQueue), MsgIcon::Question, MsgButtons::YesNoCancel)) {
    case MsgResult::Yes:
        // Yes keeps sending: every queued order is resumed, and OnChanged quits the program once
        // Pending is zero.
        m_quitWhenEmpty = true;
        queue.ResumeAll();
        m_notifier->SetResident(true);
        // Without a tray the queue window is what stays on the screen.
        if (!m_notifier->Available())
            ShowQueueWindow();
        return CloseAnswer::KeepSending;
    case MsgResult::No:
        // No stops the queue, which keeps its orders for the next start's OfferResume.
        queue.Stop();
        return close();
    // Cancel, or any other answer from the box, keeps the main window open.
    default:
        return CloseAnswer::Cancel;
    }
}

} // namespace zv
