#pragma once

#include "order/dispatch.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace zv {

class TDesktopNotifier;
class TSendQueueDlg;
class TSendQueueStatus;
class TZelvioDoc;

// The main window's side of the send queue: the status bar item, the queue
// window, the notification of an order that ended in the background (with
// its payment page), the resume question at start and the question when
// the program is closed with orders still queued.
class TBackgroundSending final : public QObject {
    Q_OBJECT
public:
    // frame: the main window (its status bar gets the item).
    TBackgroundSending(TZelvioDoc& doc, QWidget& frame, QWidget& statusBar);
    ~TBackgroundSending() override;

    // At start: the orders a previous run left queued, resumed when the
    // customer agrees (asked once for all of them).
    void OfferResume();
    // The main window is being closed with orders queued: Close (nothing
    // queued, or the customer stopped the sending, which leaves the queue
    // for the next start), KeepSending (the window goes, the program stays
    // in the tray and ends once the queue is empty) or Cancel.
    enum class CloseAnswer { Close, KeepSending, Cancel };
    CloseAnswer AskClose();
    void ShowQueueWindow();
    // What ends the program once a kept-on queue is empty (the application's quit by default).
    void SetQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    TSendQueueDlg* QueueWindow() const { return m_window; }

signals:
    // The server answered after the start found it silent.
    void connected();

private:
    void OnEnded(int number);
    void OnChanged();
    // An offline order's amount changed with the fresh price list: go or hold.
    void AskPrice(int key, double oldAmount, double newAmount);

    TZelvioDoc& m_doc;
    QWidget& m_frame;
    TSendQueueStatus* m_status = nullptr;
    TSendQueueDlg* m_window = nullptr;
    TDesktopNotifier* m_notifier = nullptr;
    // The last order sent in the background whose payment page waits for a click.
    std::optional<TBackgroundEnd> m_payment;
    bool m_quitWhenEmpty = false;
    std::function<void()> m_quit;
};

} // namespace zv
