/*
 * Shows the upload queue in two places: a flat status button with one order's progress, and a
 * dialog listing every order with pause, cancel and retry controls and a message area. Both
 * re-read the queue's order views when its changed signal arrives (queued) and on a one-second
 * timer, and rebuild their text from those snapshots. TDesktopNotifier wraps a system tray icon
 * for balloon messages and forwards clicks on them. Where no tray exists it does nothing, and
 * Available and Show report that.
 */
#include "dialogs/send_queue_dlg.h"

#include "base/message_box.h"
#include "base/string_table.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zv {

namespace {

constexpr int kCancelQuestion = 32840;
constexpr int kCancelTitle = 32841;

// Column indexes in header order, with Columns as their count. The order's number is stored as
// user data in the Number column.
enum Column { Number, State, Files, Bytes, Rate, Left, Columns };

} // namespace

TSendQueueStatus::TSendQueueStatus(TSendQueue& queue, QWidget* parent) : QPushButton(parent), m_queue(queue)
{
    setObjectName(QStringLiteral("sendQueueStatus"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Queued, so the refresh runs from the event loop after the emitting code has returned.
    connect(&m_queue, &TSendQueue::changed, this, &TSendQueueStatus::Refresh, Qt::QueuedConnection);
    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    // Redraws the text each second, but the timer runs only while an order is shown.
    connect(m_tick, &QTimer::timeout, this, &TSendQueueStatus::Refresh);
    Refresh();
}

void TSendQueueStatus::Refresh()
{
    // The order going now, else the first one waiting.
    const QList<TQueuedOrderView> orders = m_queue.Orders();
    const TQueuedOrderView* shown = nullptr;
    for (const TQueuedOrderView& order : orders) {
        // For [waiting 3, sending 5], order 5 is shown. For [waiting 3, waiting 4], order 3 is
        // shown, since only the first waiting order is kept.
        if (order.state == QueueState::Sending) {
            shown = &order;
            break;
        }
        if (!shown && order.state == QueueState::Waiting)
            shown = &order;
    }
    setText(shown ? QueueStatusText(*shown) : QString());
    // With nothing waiting or sending, the button hides and its timer stops.
    setVisible(shown != nullptr);
    if (shown && !m_tick->isActive())
        m_tick->start();
    else if (!shown)
        m_tick->stop();
}

TSendQueueDlg::TSendQueueDlg(TSendQueue& queue, QWidget* parent) : QDialog(parent), m_queue(queue)
{
    setObjectName(QStringLiteral("TSendQueueDlg"));
    setWindowTitle(QStringLiteral("Kolejka wysyłania"));
    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("orders"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Zlecenie"), QStringLiteral("Stan"), QStringLiteral("Pliki"),
                             QStringLiteral("Wysłano"), QStringLiteral("Szybkość"), QStringLiteral("Zostało")});
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pause = new QPushButton(QStringLiteral("Wstrzymaj"));
    m_pause->setObjectName(QStringLiteral("pause"));
    m_cancel = new QPushButton(QStringLiteral("Anuluj"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Orders made without the server: ask it now instead of at the next minute.
    m_retry = new QPushButton(QStringLiteral("Spróbuj teraz"));
    m_retry->setObjectName(QStringLiteral("retryNow"));
    auto* close = new QPushButton(QStringLiteral("Zamknij"));
    close->setObjectName(QStringLiteral("close"));
    m_messages = new QLabel;
    m_messages->setObjectName(QStringLiteral("messages"));
    m_messages->setWordWrap(true);
    m_messages->setTextFormat(Qt::RichText);
    m_messages->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pause);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_retry);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_messages);
    layout->addLayout(buttons);
    resize(640, 260);

    // Closing only hides the dialog, so its list and message are kept for the next time it is
    // shown.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TSendQueueDlg::UpdateButtons);
    connect(m_pause, &QPushButton::clicked, this, [this] {
        const int number = SelectedNumber();
        // The order is looked up again when clicked; if it has left the queue, the click does
        // nothing.
        const auto order = m_queue.Order(number);
        if (!order)
            return;
        if (order->paused)
            m_queue.Resume(number);
        else
            m_queue.Pause(number);
        Refresh();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        const int number = SelectedNumber();
        // Number 0 means nothing is selected. Cancelling also needs a Yes to the warning.
        if (number != 0 && ShowMessage(LoadString(kCancelQuestion), MsgIcon::Warning, MsgButtons::YesNo,
                                       LoadString(kCancelTitle)) == MsgResult::Yes)
            m_queue.Cancel(number);
    });
    connect(m_retry, &QPushButton::clicked, this, [this] { m_queue.RetryNow(); });
    // The link calls only the callback given with the last message, if there is one.
    connect(m_messages, &QLabel::linkActivated, this, [this] {
        if (m_payment)
            m_payment();
    });
    connect(&m_queue, &TSendQueue::changed, this, &TSendQueueDlg::Refresh, Qt::QueuedConnection);
    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    // The timer runs for the dialog's whole life but redraws only while the dialog is visible.
    connect(m_tick, &QTimer::timeout, this, [this] {
        if (isVisible())
            Refresh();
    });
    m_tick->start();
    Refresh();
}

int TSendQueueDlg::SelectedNumber() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // 0 stands for no selection.
    return selected.isEmpty() ? 0 : selected.first()->data(Number, Qt::UserRole).toInt();
}

void TSendQueueDlg::Refresh()
{
    const int selected = SelectedNumber();
    const QList<TQueuedOrderView> orders = m_queue.Orders();
    // Lines are kept (and with them the selection) while orders stay.
    while (m_list->topLevelItemCount() > orders.size())
        delete m_list->takeTopLevelItem(m_list->topLevelItemCount() - 1);
    for (int i = 0; i < orders.size(); ++i) {
        const TQueuedOrderView& order = orders[i];
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (!item)
            item = new QTreeWidgetItem(m_list);
        item->setData(Number, Qt::UserRole, order.number);
        item->setText(Number, QueueNumberText(order));
        item->setText(State, QueueStateText(order));
        item->setText(Files, QStringLiteral("%1 z %2").arg(order.filesSent).arg(order.files));
        item->setText(Bytes, BytesText(order.bytesSent) + QStringLiteral(" z ") + BytesText(order.bytes));
        item->setText(Rate, RateText(order.bytesPerSecond));
        item->setText(Left, TimeLeftText(order.secondsLeft));
        // The earlier selection is matched by order number, not by row, so it follows its order if
        // the rows shift.
        if (order.number == selected)
            item->setSelected(true);
    }
    // When there is no current item, the first row becomes current.
    if (!m_list->currentItem() && m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    UpdateButtons();
}

void TSendQueueDlg::UpdateButtons()
{
    const auto order = m_queue.Order(SelectedNumber());
    // Pause and cancel apply only to waiting or sending orders, and the pause button's label
    // follows the paused flag.
    const bool open = order && (order->state == QueueState::Waiting || order->state == QueueState::Sending);
    m_pause->setEnabled(open);
    m_cancel->setEnabled(open);
    m_pause->setText(order && order->paused ? QStringLiteral("Wznów") : QStringLiteral("Wstrzymaj"));
    const QList<TQueuedOrderView> orders = m_queue.Orders();
    // Retry is shown whenever any queued order is offline, whatever is selected.
    m_retry->setVisible(std::any_of(orders.begin(), orders.end(), [](const TQueuedOrderView& o) { return o.offline; }));
}

void TSendQueueDlg::AddMessage(const QString& text, std::function<void()> payment)
{
    // Each message replaces the previous text and payment callback.
    m_payment = std::move(payment);
    // The text is escaped before newlines become line breaks, so any markup in it shows literally:
    // "a<b\nc" gives "a&lt;b<br>c".
    QString html = text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    // The payment link is added only when a callback was given.
    if (m_payment)
        html += QStringLiteral(" <a href=\"pay\">Przejdź do płatności</a>");
    m_messages->setText(html);
    m_messages->setVisible(true);
}

TDesktopNotifier::TDesktopNotifier(QObject* parent) : QObject(parent)
{
    // Without a tray, m_tray stays null: Available is false, Show returns false and SetResident
    // does nothing.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
    // Falls back to a standard style icon when the application icon is empty.
    if (m_tray->icon().isNull())
        m_tray->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowUp));
    m_tray->setToolTip(QStringLiteral("Zelvio"));
    connect(m_tray, &QSystemTrayIcon::messageClicked, this, &TDesktopNotifier::clicked);
}

TDesktopNotifier::~TDesktopNotifier() = default;

bool TDesktopNotifier::Available() const
{
    return m_tray && QSystemTrayIcon::supportsMessages();
}

bool TDesktopNotifier::Show(const QString& title, const QString& text)
{
    if (!Available())
        return false;
    // The icon is made visible before the message is shown from it. The platform may ignore the
    // 15-second timeout.
    m_tray->show();
    m_tray->showMessage(title, text, QSystemTrayIcon::Information, 15000);
    return true;
}

void TDesktopNotifier::SetResident(bool resident)
{
    // Shows or hides the tray icon between messages; Show makes it visible again either way.
    if (m_tray)
        m_tray->setVisible(resident);
}

} // namespace zv
