#pragma once

#include "order/send_queue.h"

#include <QDialog>
#include <QPushButton>

#include <functional>

class QLabel;
class QTimer;
class QSystemTrayIcon;
class QTreeWidget;

namespace zv {

// The status bar's item while anything is queued: the order being sent,
// its files, rate and time left. A click opens the queue window.
class TSendQueueStatus final : public QPushButton {
    Q_OBJECT
public:
    explicit TSendQueueStatus(TSendQueue& queue, QWidget* parent = nullptr);
    // Follows the queue (also called on every change).
    void Refresh();

private:
    TSendQueue& m_queue;
    // The rate and time left move also between the queue's reports.
    QTimer* m_tick;
};

// "Kolejka wysyłania": one line per order (number, state, files sent of
// all, bytes, rate, time left), "Wstrzymaj"/"Wznów" and "Anuluj" for the
// selected one (the cancel asks first), "Spróbuj teraz" while an order
// waits for the server, and the messages of the orders
// that ended in the background.
class TSendQueueDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TSendQueueDlg(TSendQueue& queue, QWidget* parent = nullptr);
    void Refresh();
    // A message of an ended order (shown here too when no desktop
    // notification can be shown); a link opens its payment page.
    void AddMessage(const QString& text, std::function<void()> payment = {});

private:
    int SelectedNumber() const;
    void UpdateButtons();

    TSendQueue& m_queue;
    QTreeWidget* m_list;
    QPushButton* m_pause;
    QPushButton* m_cancel;
    QPushButton* m_retry;
    QLabel* m_messages;
    std::function<void()> m_payment;
    QTimer* m_tick;
};

// Desktop notifications through the tray (the freedesktop service behind
// it); without a tray nothing is shown and Show says so.
class TDesktopNotifier final : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotifier(QObject* parent = nullptr);
    ~TDesktopNotifier() override;
    // False when there is no tray to show it from.
    bool Show(const QString& title, const QString& text);
    // The tray icon shown while work goes on without the main window.
    void SetResident(bool resident);
    bool Available() const;

signals:
    void clicked();

private:
    QSystemTrayIcon* m_tray = nullptr;
};

} // namespace zv
