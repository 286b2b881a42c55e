// The sending window's logic: statistics, the remaining-time display, the
// operations the dispatch drives it with, and the cancel question.

#include "order/sending_progress.h"

#include "net/http_client.h"
#include "net/internet_handle.h"
#include "tests/net/capture_server.h"
#include "tests/support/recording_message_box.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace zv {
namespace {

// ---- statistics ----

TEST(TransferStats, SameMillisecondAddsBytesButComputesNothingUntilTheTickMoves)
{
    // The stats start at tick 1000, so both notifications below fall on the same tick as lastTick
    // and no interval has elapsed yet.
    _TransferStats stats;
    stats.Start(1000);
    stats.bytesToSend = 10000;
    UpdateTransferStats(stats, 500, 1000); // still the start tick
    UpdateTransferStats(stats, 500, 1000);
    EXPECT_EQ(stats.bytesSent, 1000u);
    EXPECT_EQ(stats.currentRate, 0);
    EXPECT_EQ(stats.remainingSeconds, 0);
    // lastTick stays at the start tick, so the next interval is measured from 1000 and the 1000
    // bytes already counted enter the rates then.
    EXPECT_EQ(stats.lastTick, 1000u);

    UpdateTransferStats(stats, 1000, 3000);
    EXPECT_DOUBLE_EQ(stats.currentRate, 0.5);  // this notification's bytes over its interval
    EXPECT_DOUBLE_EQ(stats.averageRate, 1.0);  // 2000 bytes in 2000 ms
    EXPECT_EQ(stats.lastTick, 3000u);
}

// A case for TRecentRate: samples are fed in order as (tick in ms, running total of bytes), and
// Rate is asked at now, expecting bytes per ms.
struct RateCase {
    const char* name;
    std::vector<std::pair<quint32, quint64>> samples; // tick, running total
    quint32 now;
    double rate; // bytes per ms
};
// Lets a failing case show its name instead of a dump of the struct.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class RecentRate : public testing::TestWithParam<RateCase> {};

TEST_P(RecentRate, BytesOverTheLastSeconds)
{
    TRecentRate rate;
    for (const auto& [tick, total] : GetParam().samples)
        rate.Add(tick, total);
    EXPECT_DOUBLE_EQ(rate.Rate(GetParam().now), GetParam().rate);
}

// Worked figures: the burst case gives 10000 B over 1000 ms, 10; the five-second case gives 50000
// B over the 10000 ms from tick 1000 to 11000, 5; the stall case measures to now, so 10000 B over
// 10000 ms is 1, not 10; in the wrap case the unsigned difference from 0xFFFFFE00 to 0x200 is
// 0x400, 1024 ms, so 10240 B gives 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecentRate,
    testing::Values(
        RateCase{"NothingYet", {}, 1000, 0},
        RateCase{"TooShortASpan", {{1000, 100}, {1200, 300}}, 1300, 0},
        // The first burst (the socket's buffer filling) is the anchor, not a rate.
        RateCase{"BurstAtTheStartIsNotCounted", {{1000, 3000000}, {2000, 3010000}}, 2000, 10},
        RateCase{"OnlyTheLastFiveSeconds", {{0, 0}, {1000, 100000}, {6000, 110000}, {10000, 150000}}, 11000,
                 (150000.0 - 100000.0) / 10000.0},
        RateCase{"AStallLowersIt", {{0, 0}, {1000, 10000}}, 10000, 1},
        RateCase{"TickCounterWraps", {{0xFFFFFE00u, 0}, {0x200u, 10240}}, 0x200u, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// remaining is in bytes, rate in bytes per ms, seconds the expected estimate, with -1 meaning no
// estimate.
struct EstimateCase {
    const char* name;
    quint64 remaining;
    double rate;
    qint32 seconds;
};
void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class Estimate : public testing::TestWithParam<EstimateCase> {};

TEST_P(Estimate, RemainingSeconds)
{
    EXPECT_EQ(EstimateRemainingSeconds(GetParam().remaining, GetParam().rate), GetParam().seconds);
}

// In the clamped case 6000000000 B at 1e-6 B/ms is 6e15 ms, beyond qint32, so the result
// saturates. In the above-4GB case 10737418240 B at 1048576 B/ms is 10240 ms, so 10 s; the byte
// count does not fit 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, Estimate,
    testing::Values(EstimateCase{"TruncatedTowardZero", 700, 0.3, 2}, // 2333 ms
                    EstimateCase{"NoRateNoEstimate", 1000, 0, -1},
                    EstimateCase{"AllSent", 0, 5, 0},
                    EstimateCase{"CrawlingLinkIsClamped", 6000000000ull, 1e-6, std::numeric_limits<qint32>::max()},
                    EstimateCase{"OrderAbove4GB", 10737418240ull, 1048576, 10}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the window's logic ----

class FakeView : public ISendingProgressView {
public:
    // Records each call the progress makes on its view so the tests can read the last shown
    // values.
    void SetVisible(bool v) override { visible = v; }
    void ShowStatusLine(const QString& text) override { status = text; }
    void ShowFields(const QString& f, const QString& r, const QString& t) override
    {
        file = f;
        remaining = r;
        time = t;
        // Counts the ShowFields calls; the once-per-second test compares this count to see whether
        // the fields were redrawn.
        ++refreshes;
    }
    void SetBarRange(quint64 r) override { range = r; }
    void SetBarPosition(quint64 p) override { position = p; }
    // Counts the turns the progress gives the event loop.
    void HandleOneMessage() override { ++messages; }

    bool visible = false;
    QString status, file, remaining, time;
    quint64 range = 0, position = 0;
    int refreshes = 0;
    int messages = 0;
};

class SendingProgress : public testing::Test {
protected:
    // The progress gets its tick and its clock through these callbacks, so the tests move time by
    // hand through m_tick and m_clock instead of waiting.
    SendingProgress() : m_progress(&m_view, {[this] { return m_tick; }, [this] { return m_clock; }}) {}

    // One request-sent notification through a handle, as the HTTP client gives it.
    void Sent(quint32 bytes)
    {
        CInternetHandle handle;
        handle.SetStatusObserver(m_progress.StatusObserver());
        // NotifyCount carries the byte count; a plain Notify of the same status adds nothing.
        handle.NotifyCount(kInternetStatusRequestSent, bytes);
    }

    // The two time sources the progress reads; the tests advance both by the same amount.
    quint32 m_tick = 5000;
    qint64 m_clock = 100;
    FakeView m_view;
    TSendingProgress m_progress;
};

TEST_F(SendingProgress, StatisticsStartAtConstruction)
{
    // The statistics start at the tick read at construction, 5000, with no time text and a null
    // status until one is set.
    EXPECT_EQ(m_progress.Stats().startTick, 5000u);
    EXPECT_EQ(m_progress.Stats().lastTick, 5000u);
    EXPECT_EQ(m_progress.TimeText(), "");
    EXPECT_TRUE(m_progress.StatusText().isNull());
    EXPECT_FALSE(m_progress.IsCancelled());
}

TEST_F(SendingProgress, TimeFieldChangesAtMostOncePerSecond)
{
    // SetBytesToSend gives the total that an estimate needs; without it the time field stays
    // empty.
    m_progress.SetFileCount(1, 100000);
    m_progress.SetBytesToSend(100000);
    for (int i = 1; i <= 20; ++i) {
        m_tick += 50;
        m_clock += 50; // 20 notifications over one second
        Sent(1000);
        // Before a full second has passed since the first notification, the time field is not
        // drawn.
        if (i < 20) {
            EXPECT_EQ(m_view.time, "") << i;
        }
    }
    // 19000 B in the 950 ms since the first notification, 80000 B left.
    EXPECT_EQ(m_view.time, "00:00:04");
    const int refreshes = m_view.refreshes;
    // Only 500 ms after the last redraw, so the fields are not redrawn.
    m_tick += 500;
    m_clock += 500;
    Sent(1000);
    EXPECT_EQ(m_view.refreshes, refreshes);
    // A full second after the last redraw, so exactly one more redraw; 22 notifications of 1000 B
    // give 22000.
    m_tick += 500;
    m_clock += 500;
    Sent(1000);
    EXPECT_EQ(m_view.refreshes, refreshes + 1);
    EXPECT_EQ(m_progress.Stats().bytesSent, 22000u);
}

TEST_F(SendingProgress, WithoutATotalTheTimeFieldNeverChanges)
{
    // Only a file count and bar range, no bytes to send: the bytes are still counted, 5 × 1000,
    // but no estimate is made.
    m_progress.SetFileCount(1, 5500);
    for (int i = 0; i < 5; ++i) {
        m_tick += 1000;
        m_clock += 1000;
        Sent(1000);
    }
    EXPECT_EQ(m_view.time, "");
    EXPECT_EQ(m_progress.Stats().bytesSent, 5000u);
}

// Three minutes went into preparing the photos before the first byte; the
// link then carries 10 kB/s. The time left is what that rate needs.
TEST_F(SendingProgress, TheEstimateFollowsTheRecentRateNotTheTimeSpentPreparing)
{
    // Three minutes pass before the file count is set.
    m_tick += 180000;
    m_clock += 180000;
    m_progress.SetFileCount(1, 1000000);
    m_progress.SetBytesToSend(1000000);
    for (int i = 0; i < 20; ++i) {
        m_tick += 100;
        m_clock += 100;
        // Twenty notifications of 1000 B every 100 ms; the estimate comes from these, not from the
        // three minutes before.
        Sent(1000);
    }
    // 19000 B in 1900 ms: 10 B/ms, 980000 B left.
    EXPECT_EQ(m_view.time, "00:01:38");

    // The link slows to 2 kB/s: within a few seconds the estimate follows.
    for (int i = 0; i < 60; ++i) {
        // Sixty notifications of 200 B every 100 ms span six seconds, so by the end the recent
        // rate is the slower 2 B/ms.
        m_tick += 100;
        m_clock += 100;
        Sent(200);
    }
    EXPECT_EQ(m_view.time, "00:08:04"); // 968800 B at 2 B/ms
}

TEST_F(SendingProgress, TheBarMovesByTheBytesOfTheFileUnderWay)
{
    // The bar's range covers both files, 3000 bytes.
    m_progress.SetFileCount(2, 3000);
    const quint64 start = m_progress.GetProgress();
    m_progress.SetCurrentFile("1.jpg");
    // Request-sent bytes move the bar within the current file: 400 + 300 = 700.
    Sent(400);
    Sent(300);
    EXPECT_EQ(m_view.position, 700u);
    EXPECT_EQ(m_progress.GetProgress(), 700u);
    // The file's end is where the dispatch puts it, whatever the request's own bytes were.
    m_progress.SetProgress(start + 1000, false);
    EXPECT_EQ(m_view.position, 1000u);
    // A failed attempt goes back to the file's start.
    m_progress.SetCurrentFile("2.jpg");
    // 1500 B of the second file go out, then a failed attempt puts the bar back at 1000, where the
    // file began.
    Sent(1500);
    m_progress.SetProgress(1000, true);
    EXPECT_EQ(m_view.position, 1000u);
    // 1000 + 5000 would be 6000; the position stops at the range, 3000.
    Sent(5000); // never past the end
    EXPECT_EQ(m_view.position, 3000u);
}

TEST_F(SendingProgress, HoursMinutesSeconds)
{
    EXPECT_EQ(FormatRemainingTime(0), "00:00:00");
    EXPECT_EQ(FormatRemainingTime(3 * 3600 + 25 * 60 + 7), "03:25:07");
    // The hours are not limited to two digits.
    EXPECT_EQ(FormatRemainingTime(100 * 3600), "100:00:00");
}

TEST_F(SendingProgress, FileRetriedOnceEndsAsIfItHadSucceededAtOnce)
{
    // The remaining count is shown as soon as the file count is set.
    m_progress.SetFileCount(2, 3000);
    EXPECT_EQ(m_view.remaining, "2");
    EXPECT_EQ(m_view.range, 3000u);

    // First file: one failed attempt, then success.
    quint64 start = m_progress.GetProgress();
    m_progress.SetCurrentFile("1.jpg");
    // Starting a file lowers the remaining count.
    EXPECT_EQ(m_view.remaining, "1");
    m_progress.AdvanceBy(700); // part of the file went out before the failure
    // The true flag marks a failed attempt; the bar returns to the file's start, 0.
    m_progress.SetProgress(start, true);
    EXPECT_EQ(m_view.position, 0u);
    EXPECT_EQ(m_view.remaining, "1"); // shown again only by the next SetCurrentFile
    // The retry of the same file leaves the count at 1, so a retried file is counted only once.
    m_progress.SetCurrentFile("1.jpg");
    EXPECT_EQ(m_view.remaining, "1");
    m_progress.SetProgress(start + 1000, false);

    start = m_progress.GetProgress();
    m_progress.SetCurrentFile("2.jpg");
    // The second file's 2000 bytes bring the total to the 3000 of the range.
    m_progress.SetProgress(start + 2000, false);
    EXPECT_EQ(m_progress.GetProgress(), 3000u);
    EXPECT_EQ(m_view.position, 3000u);
    EXPECT_EQ(m_progress.FilesRemaining(), 0);
    EXPECT_EQ(m_view.remaining, "0");
    EXPECT_EQ(m_view.file, "2.jpg");

    // A new phase starts over.
    m_progress.SetFileCount(5, 10);
    // A new SetFileCount resets the position and the remaining count.
    EXPECT_EQ(m_progress.GetProgress(), 0u);
    EXPECT_EQ(m_view.position, 0u);
    EXPECT_EQ(m_view.remaining, "5");
}

TEST_F(SendingProgress, EveryOperationButTheQueriesLetsOneMessageRun)
{
    const int before = m_view.messages;
    m_progress.SetStatusText("s");
    m_progress.SetFileCount(1, 1);
    m_progress.SetCurrentFile("a");
    m_progress.AdvanceBy(0);
    m_progress.SetProgress(0, false);
    // Each of the five operations above let exactly one message run.
    EXPECT_EQ(m_view.messages, before + 5);
    (void)m_progress.GetProgress();
    (void)m_progress.IsCancelled();
    // The two queries let none run.
    EXPECT_EQ(m_view.messages, before + 5);
    EXPECT_EQ(m_view.status, "s");
}

TEST_F(SendingProgress, CancelAsksAndOnlyYesStopsForGood)
{
    // The recording box answers every question with No until its answer is changed.
    test::RecordingMessageBox box(MsgResult::No);
    m_progress.OnCancelClicked();
    EXPECT_FALSE(m_progress.IsCancelled());
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Czy na pewno chcesz przerwać wysyłanie zlecenia?");
    EXPECT_EQ(box.shown[0].title, "Przerwanie wysyłania");
    EXPECT_EQ(box.shown[0].icon, MsgIcon::Warning);
    EXPECT_EQ(box.shown[0].buttons, MsgButtons::YesNo);

    // Only Yes sets the cancelled state.
    box.answer = MsgResult::Yes;
    m_progress.OnCancelClicked();
    EXPECT_TRUE(m_progress.IsCancelled());
    // Once cancelled, a later No does not undo it.
    box.answer = MsgResult::No;
    m_progress.OnCancelClicked();
    EXPECT_TRUE(m_progress.IsCancelled());
}

// ---- while a file goes ----

// Takes one connection and never reads from it: an upload stalls once the
// sockets' buffers are full, as on a slow home uplink.
class StallingServer {
public:
    StallingServer()
    {
        // The small receive buffer makes the sender's writes block soon after the upload starts.
        m_listen = test::ListenOnLoopback(4, &m_port);
        int small = 4096;
        setsockopt(m_listen, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // The thread accepts one connection and then only sleeps until m_stop is set, never
        // reading.
        m_thread = std::thread([this] {
            m_client = accept(m_listen, nullptr, nullptr);
            while (!m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    }
    ~StallingServer()
    {
        // Setting m_stop ends the thread's loop; the thread is joined before the accepted socket
        // is closed.
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
        if (m_client >= 0)
            close(m_client);
    }
    int Port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    // Atomic because the thread writes it and the destructor reads it.
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The customer's side: every message the window lets run is a moment the
// customer may act in; at the twentieth, "Anuluj" is pressed.
class CustomerView : public FakeView {
public:
    void HandleOneMessage() override
    {
        FakeView::HandleOneMessage();
        // The first message starts the clock; after that the gap since the previous message is
        // kept, but only until the progress is cancelled.
        if (!clock.isValid())
            clock.start();
        else if (!progress || !progress->IsCancelled())
            longestGap = std::max(longestGap, clock.restart());
        // At the twentieth message the cancel button is clicked; the recording box in the test
        // answers Yes.
        if (messages == 20 && progress)
            progress->OnCancelClicked();
    }
    TSendingProgress* progress = nullptr;
    QElapsedTimer clock;
    qint64 longestGap = 0;
};

TEST(SendingWait, TheWindowStaysAnswerableAndACancelledUploadIsGivenUpAtOnce)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("photo.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 24 MiB is far more than the small receive buffer holds, so the upload stalls.
    file.write(QByteArray(24 * 1024 * 1024, 'x'));
    file.close();
    const TransferTimeouts before = CurrentTransferTimeouts();
    TransferTimeouts shorter = before;
    // The low-speed limit is shortened, and the test expects the send to end in under 5 s, so only
    // the cancel can have ended it.
    shorter.lowSpeedSeconds = 10;
    SetTransferTimeoutsForTesting(shorter);

    test::RecordingMessageBox box(MsgResult::Yes);
    StallingServer server;
    CustomerView view;
    TSendingProgress progress(&view);
    view.progress = &progress;
    progress.Show();
    progress.SetFileCount(1, quint64(file.size()));
    THttpClient client;
    client.SetStatusObserver(progress.StatusObserver());
    client.AddParam("command", "SendOrderFile");
    client.AddParam("orderfile", file.fileName(), true);
    ASSERT_TRUE(client.Open(QStringLiteral("http://127.0.0.1:%1/zv.php").arg(server.Port())));
    QElapsedTimer sending;
    sending.start();
    // The send fails because the customer cancelled during the stall.
    EXPECT_FALSE(client.Send());
    EXPECT_LT(sending.elapsed(), 5000) << "given up when the customer said so, not at the time limit";
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].title, "Przerwanie wysyłania");
    EXPECT_TRUE(progress.IsCancelled());
    // Each gap between messages stayed below a second while the upload stalled.
    EXPECT_LT(view.longestGap, 1000) << "the window went unanswered while the file stalled";
    EXPECT_GT(view.position, 0u) << "the bar moves while the file goes";

    // What the progress does not count still goes out: the order's cancel.
    test::CaptureServer capture;
    THttpClient other;
    other.AddParam("command", "CancelNewOrder");
    ASSERT_TRUE(other.Open(QStringLiteral("http://127.0.0.1:%1/zv.php").arg(capture.Port())));
    EXPECT_TRUE(other.Send());
    progress.Hide();
    // Restores the timeouts so later tests see the values they had before.
    SetTransferTimeoutsForTesting(before);
}

// ---- the dispatcher ----

class CountingDispatcher : public CInternetStatusDispatcher {
public:
    // Counts what the base dispatcher routes to each handler.
    void OnConnectedToServer(CInternetHandle&) override { ++connected; }
    void OnRequestComplete(CInternetHandle&) override { ++complete; }
    void OnRequestSent(quint32 bytes) override { sent.push_back(bytes); }
    int connected = 0;
    int complete = 0;
    std::vector<quint32> sent;
};

TEST(StatusDispatcher, SplitsByStatusAndIgnoresMalformedCounts)
{
    CountingDispatcher d;
    CInternetHandle handle;
    handle.SetStatusObserver(&d);
    handle.Notify(kInternetStatusConnectedToServer);
    handle.NotifyCount(kInternetStatusRequestSent, 10240);
    // A request-sent notification with no count reaches OnRequestSent no more than once in total,
    // so sent holds only the 10240.
    handle.Notify(kInternetStatusRequestSent); // no count: nothing to add
    handle.Notify(999);                        // unknown: ignored
    handle.Notify(kInternetStatusRequestComplete);
    EXPECT_EQ(d.connected, 1);
    EXPECT_EQ(d.complete, 1);
    EXPECT_EQ(d.sent, (std::vector<quint32>{10240}));
}

TEST(StatusDispatcher, CreatedHandleJoinsTheOwnersObserverAndNoStatsMeansNothing)
{
    CInternetStatusDispatcher d;
    CInternetHandle owner;
    CInternetHandle created;
    owner.SetStatusObserver(&d);
    CInternetHandle* pointer = &created;
    // The handle-created status carries the new handle's pointer as raw bytes; the dispatcher then
    // makes itself that handle's observer.
    d.OnStatus(owner, kInternetStatusHandleCreated,
               QByteArrayView(reinterpret_cast<const char*>(&pointer), sizeof pointer));
    EXPECT_EQ(created.StatusObserver(), &d);
    // With no statistics attached, the dispatcher counts the bytes nowhere and TransferStats stays
    // null.
    owner.NotifyCount(kInternetStatusRequestSent, 5); // no statistics attached
    EXPECT_EQ(d.TransferStats(), nullptr);
}

TEST(StatusDispatcher, CountsEveryBodyByteTheHttpClientSends)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("photo.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(25000, 'x'));
    file.close();

    test::CaptureServer server;
    FakeView view;
    TSendingProgress progress(&view);
    THttpClient client;
    client.SetStatusObserver(progress.StatusObserver());
    client.AddParam("login", "demo");
    client.AddParam("orderfile", file.fileName(), true);
    ASSERT_TRUE(client.Open(QStringLiteral("http://127.0.0.1:%1/zv.php").arg(server.Port())));
    ASSERT_TRUE(client.Send());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The body is what follows the blank line ending the headers, 4 bytes past its start.
    const qsizetype body = requests[0].size() - (requests[0].indexOf("\r\n\r\n") + 4);
    // The statistics count the body bytes exactly, without the headers.
    EXPECT_EQ(progress.Stats().bytesSent, quint64(body));
    EXPECT_GT(view.messages, 2); // pieces of at most 10240 bytes, one message each
}

} // namespace
} // namespace zv
