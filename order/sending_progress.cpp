/*
 * Runs the sending window's state behind ISendingOrderDlg. Every operation updates the texts or
 * the bar and then lets one window event run, so the window repaints and answers clicks during
 * blocking work. While shown, the object is the thread's transfer waiter: between transfer slices
 * Waiting runs one event, redraws the bar and the time, and decides whether the transfer goes on.
 * Bytes reported through OnRequestSent collect in m_inFlight on top of m_position until
 * SetProgress or SetFileCount resets them. The remaining time comes from the recent rate and is
 * redrawn at most once per display interval.
 */
#include "order/sending_progress.h"

#include "base/message_box.h"
#include "base/string_table.h"

#include <QElapsedTimer>

namespace zv {

namespace {

constexpr int kCancelQuestion = 32840;
constexpr int kCancelTitle = 32841;
constexpr qint64 kDisplayIntervalMs = 1000;

// The timer starts on the first call, so the values count milliseconds from then; only differences
// between them are used.
qint64 MonotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

QString FormatRemainingTime(qint32 seconds)
{
    // For example, 3725 seconds gives 3725/3600 = 1 hour, (3725 % 3600)/60 = 2 minutes and 5
    // seconds, so "01:02:05".
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

TSendingProgress::TSendingProgress(ISendingProgressView* view, _SendingClocks clocks)
    : m_view(view), m_clocks(std::move(clocks))
{
    // An empty tickCount leaves the default tick source in place.
    if (m_clocks.tickCount)
        SetTickSource(m_clocks.tickCount);
    // The statistics are attached and started here, so the measured rate covers the time from
    // construction onwards.
    SetTransferStats(&m_stats);
    m_stats.Start(TickNow());
    // Setting this to now makes the first time display wait a full interval.
    m_lastDisplay = ClockNow();
}

TSendingProgress::~TSendingProgress()
{
    // The previous waiter is put back, so the thread is not left pointing at a destroyed object.
    InstallWaiter(false);
}

void TSendingProgress::InstallWaiter(bool install)
{
    // Repeated calls do nothing. Without this guard a second install would save this object as
    // m_previousWait, and the uninstall could never restore the real previous waiter.
    if (install == m_waitInstalled)
        return;
    if (install)
        m_previousWait = SetThreadTransferWait(this);
    else
        SetThreadTransferWait(m_previousWait);
    m_waitInstalled = install;
}

bool TSendingProgress::Waiting(const TransferWaitState&)
{
    // The cancel question runs its own loop in here; the transfer waits.
    if (!m_inWaiting) {
        // Events run by HandleOneMessage can drive further transfer slices and re-enter here; the
        // flag makes a nested call skip pumping and go straight to the answer.
        m_inWaiting = true;
        HandleOneMessage();
        ShowBar();
        ShowTime();
        m_inWaiting = false;
    }
    // A transfer is stopped only after a confirmed cancel, and only when it reported bytes through
    // OnRequestSent. Done clears that mark at the end of each transfer, so later requests that
    // send no counted bytes go on.
    return !(m_cancelled && m_transferCounted);
}

void TSendingProgress::Done()
{
    m_transferCounted = false;
}

void TSendingProgress::ShowBar()
{
    // With range 0 the raw sum is shown. Otherwise it is capped: a range of 1000, a position of
    // 900 and 200 bytes in flight show 1000.
    if (m_view)
        m_view->SetBarPosition(m_range == 0 ? m_position : qMin(m_position + m_inFlight, m_range));
}

void TSendingProgress::ShowTime()
{
    // Without a total there is no estimate to show.
    if (m_stats.bytesToSend == 0)
        return;
    const qint64 now = ClockNow();
    if (now - m_lastDisplay < kDisplayIntervalMs)
        return;
    // The bytes still to go are the range minus the capped progress; with a range of 1000 and a
    // progress of 400, that is 600 bytes at the recent rate.
    const qint32 seconds = EstimateRemainingSeconds(m_range - qMin(m_position + m_inFlight, m_range),
                                                    m_stats.recent.Rate(TickNow()));
    // A negative estimate leaves the old text and m_lastDisplay unchanged, so the next call tries
    // again at once.
    if (seconds < 0)
        return;
    m_stats.remainingSeconds = seconds;
    m_timeText = FormatRemainingTime(seconds);
    RefreshFields();
    m_lastDisplay = now;
}

qint64 TSendingProgress::ClockNow() const
{
    // An injected clock takes precedence over the monotonic one.
    return m_clocks.processClock ? m_clocks.processClock() : MonotonicMs();
}

void TSendingProgress::HandleOneMessage()
{
    if (m_view)
        m_view->HandleOneMessage();
}

void TSendingProgress::RefreshFields()
{
    if (m_view)
        m_view->ShowFields(m_fileText, m_remainingText, m_timeText);
}

void TSendingProgress::Show()
{
    if (m_view)
        m_view->SetVisible(true);
    // The waiter is installed only while the window is visible; Hide removes it before hiding, so
    // transfers pump window events only during display.
    InstallWaiter(true);
    HandleOneMessage();
}

void TSendingProgress::Hide()
{
    InstallWaiter(false);
    if (m_view)
        m_view->SetVisible(false);
    HandleOneMessage();
}

void TSendingProgress::SetStatusText(const QString& text)
{
    m_statusText = text;
    if (m_view)
        m_view->ShowStatusLine(text);
    HandleOneMessage();
}

void TSendingProgress::SetFileCount(qint32 files, quint64 range)
{
    m_filesRemaining = files;
    m_range = range;
    // A new file count restarts the bar, and bytes counted for the previous range are dropped.
    m_position = 0;
    m_inFlight = 0;
    m_remainingText = QString::number(files);
    if (m_view) {
        m_view->SetBarRange(range);
        m_view->SetBarPosition(0);
    }
    RefreshFields();
    HandleOneMessage();
}

void TSendingProgress::SetCurrentFile(const QString& name)
{
    // The count drops before it is shown: after SetFileCount(3, ...) the first SetCurrentFile
    // shows 2.
    --m_filesRemaining;
    m_fileText = name;
    m_remainingText = QString::number(m_filesRemaining);
    RefreshFields();
    HandleOneMessage();
}

void TSendingProgress::AdvanceBy(quint64 amount)
{
    // Only the position moves; m_inFlight keeps the bytes counted since the last reset.
    m_position += amount;
    ShowBar();
    RefreshFields();
    HandleOneMessage();
}

void TSendingProgress::SetBytesToSend(quint64 bytes)
{
    // Only stored; ShowTime skips any estimate while this stays 0.
    m_stats.bytesToSend = bytes;
}

void TSendingProgress::SetProgress(quint64 position, bool retry)
{
    m_position = position;
    // Bytes counted since the last position are discarded, so a repeated part restarts from the
    // given position.
    m_inFlight = 0;
    ShowBar();
    if (retry)
        ++m_filesRemaining; // shown again by the next SetCurrentFile
    HandleOneMessage();
}

void TSendingProgress::OnCancelClicked()
{
    // The flag is only ever set, never cleared, so one Yes cancels for the rest of this object's
    // life.
    if (ShowMessage(LoadString(kCancelQuestion), MsgIcon::Warning, MsgButtons::YesNo, LoadString(kCancelTitle))
        == MsgResult::Yes)
        m_cancelled = true;
}

void TSendingProgress::OnRequestSent(quint32 bytes)
{
    // Called from inside the network library: with our waiter installed the
    // events run between the transfer's slices instead.
    const bool pump = !m_waitInstalled;
    if (pump)
        HandleOneMessage();
    CInternetStatusDispatcher::OnRequestSent(bytes);
    // The bytes extend the bar beyond m_position, and the mark makes this transfer one that
    // Waiting may stop after a cancel.
    m_inFlight += bytes;
    m_transferCounted = true;
    ShowBar();
    ShowTime();
    if (pump)
        HandleOneMessage();
}

} // namespace zv
