#pragma once

// The sending window's logic: the operations the dispatch and the upload
// commands drive it with, its texts and bar, the remaining-time display and
// the cancel question. The window itself only shows what it is told.

#include "net/internet_handle.h"
#include "order/internet_status_dispatcher.h"
#include "order/sending_order_dlg.h"

#include <QString>

#include <functional>

namespace zv {

// The window under TSendingProgress. HandleOneMessage lets at most one
// pending window event run, so the window repaints and its cancel button
// works during long blocking work.
class ISendingProgressView {
public:
    virtual ~ISendingProgressView() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual void ShowStatusLine(const QString& text) = 0;
    // The three read-only fields: current file, files remaining, remaining time.
    virtual void ShowFields(const QString& file, const QString& remaining, const QString& time) = 0;
    virtual void SetBarRange(quint64 range) = 0;
    virtual void SetBarPosition(quint64 position) = 0;
    virtual void HandleOneMessage() = 0;
    // "W tle" may be pressed from now on.
    virtual void EnableBackground() {}
};

// Clocks of the progress, in milliseconds; tests drive them by hand.
struct _SendingClocks {
    std::function<quint32()> tickCount;    // for the statistics; SystemTickCount when empty
    std::function<qint64()> processClock;  // for the once-a-second display; a monotonic clock when empty
};

// Remaining seconds as "%02d:%02d:%02d".
QString FormatRemainingTime(qint32 seconds);

// The sending window's state and rules. The statistics start at
// construction; the remaining time rests on the rate of the last seconds
// (TRecentRate) and on what the bar has still to go. The view may be null
// (nothing is shown).
//
// While shown it is the window thread's transfer waiter: every transfer then
// runs in short slices, between which the window's events run (so "Anuluj"
// is answered at once, not after the file) and the bar and the time move by
// the bytes sent. Once the customer confirmed the cancel, a transfer whose
// bytes this progress counts (an upload) is given up at its next slice;
// other requests (cancelling the order on the server) go on.
class TSendingProgress : public ISendingOrderDlg, public CInternetStatusDispatcher, private ITransferWait {
public:
    explicit TSendingProgress(ISendingProgressView* view = nullptr, _SendingClocks clocks = {});
    ~TSendingProgress() override;
    TSendingProgress(const TSendingProgress&) = delete;
    TSendingProgress& operator=(const TSendingProgress&) = delete;

    void Show() override;
    void Hide() override;
    void SetStatusText(const QString& text) override;
    void SetFileCount(qint32 files, quint64 range) override;
    void SetCurrentFile(const QString& name) override;
    void AdvanceBy(quint64 amount) override;
    void SetBytesToSend(quint64 bytes) override;
    CInternetStatusCallback* StatusObserver() override { return this; }
    // The position set last plus the bytes counted since: a part repeated
    // starts again from where it began.
    quint64 GetProgress() const override { return m_position + m_inFlight; }
    void SetProgress(quint64 position, bool retry) override;
    bool IsCancelled() const override { return m_cancelled; }

    // The cancel button: asks whether to stop; Yes sets the cancelled flag
    // for good. The window stays open either way.
    void OnCancelClicked();
    // "W tle": the window may close; the order goes on in the queue.
    void OnBackgroundClicked() { m_background = true; }
    void AllowBackground() override
    {
        if (m_view)
            m_view->EnableBackground();
    }
    bool InBackground() const override { return m_background; }

    // Statistics, the bar by bytes, then the remaining time at most once a
    // second. Lets one message run only when no transfer waiter of ours is
    // installed: inside a transfer the waiter does it, outside the library.
    void OnRequestSent(quint32 bytes) override;
    // True while this progress is the thread's transfer waiter (shown).
    bool IsTransferWaiter() const { return m_waitInstalled; }

    const _TransferStats& Stats() const { return m_stats; }
    quint64 Range() const { return m_range; }
    qint32 FilesRemaining() const { return m_filesRemaining; }
    const QString& FileText() const { return m_fileText; }
    const QString& RemainingText() const { return m_remainingText; }
    const QString& TimeText() const { return m_timeText; }
    // Null until the dispatch sets one; the window shows its own initial line then.
    const QString& StatusText() const { return m_statusText; }

private:
    // ITransferWait
    bool Waiting(const TransferWaitState& state) override;
    void Done() override;

    void RefreshFields();
    void HandleOneMessage();
    qint64 ClockNow() const;
    void ShowBar();
    // The remaining time, when a second has passed since it was last shown.
    void ShowTime();
    void InstallWaiter(bool install);

    ISendingProgressView* m_view;
    _SendingClocks m_clocks;
    _TransferStats m_stats;
    quint64 m_position = 0;
    // Bytes counted since the position was last set.
    quint64 m_inFlight = 0;
    quint64 m_range = 0;
    qint32 m_filesRemaining = 0;
    qint64 m_lastDisplay = 0;
    bool m_cancelled = false;
    bool m_background = false;
    bool m_waitInstalled = false;
    ITransferWait* m_previousWait = nullptr;
    // The transfer under way sent bytes we count.
    bool m_transferCounted = false;
    bool m_inWaiting = false;
    QString m_fileText;
    QString m_remainingText;
    QString m_timeText;
    QString m_statusText;
};

} // namespace zv
