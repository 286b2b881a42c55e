#pragma once

// Orders whose number the server gave, on their way up: one worker thread
// sends them one at a time, in the order queued, from a frozen copy of their
// prepared files (links in the working folder's "Queue/<number>/"), never
// from the live document. The queue is plain files: each order's folder with
// its list "files.txt", and "Queue.txt" naming the orders in their order,
// both replaced atomically; a kill at any moment leaves every order to be
// resumed at the next start, where the server's file states say what is
// still missing.
//
// An order made without the server waits at its place in the line, under a
// negative key instead of a number, until the server answers (asked at
// once, then after a growing pause of at most a minute, or when the
// customer asks); its prices are checked with the fresh price list, a
// changed amount is put to the customer, then its account is made or
// checked and it is opened on the server like any other, and sent.
//
// Pause gives up the file in flight at once; on resume that file goes again
// from its start. Cancel gives it up too, then withdraws the order on the
// server.

#include "order/offline_order.h"
#include "records/client_info.h"
#include "records/order_info.h"

#include <QList>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zv {

class TServerConnector;

// Where one queued order is.
enum class QueueState {
    Waiting,    // for its turn (or for the customer, when paused)
    Sending,
    Sent,       // every file on the server
    Incomplete, // a file failed every try: the order stays, to be finished later
    Cancelled,  // withdrawn on the server
    CancelRefused
};

// One queued order as the windows show it.
struct TQueuedOrderView {
    int number = 0;
    QueueState state = QueueState::Waiting;
    bool paused = false;
    int filesSent = 0;
    int files = 0;
    quint64 bytesSent = 0;
    quint64 bytes = 0;
    double bytesPerSecond = 0; // of the last seconds; 0 when not measured
    qint32 secondsLeft = -1;   // -1: no estimate
    QString finishText;        // the server's configured finish text, once sent
    bool shown = false;        // a sending window shows it (and ends it)
    bool offline = false;      // made without the server: no number yet
    // Offline: the amount the customer saw and the fresh one, while the
    // customer is asked whether it goes at the new amount.
    std::optional<std::pair<double, double>> priceQuestion;
    QString note;              // why an offline order is held, for the customer
};

// What the progress window is told about an order it shows, in the order
// the sending did it (the worker records, the window thread replays).
struct TProgressStep {
    enum Kind { CurrentFile, Position, BytesSent } kind;
    QString name;
    quint64 value = 0;
    bool retry = false;
};

// One prepared file of an order: its upload name and where it is.
struct TQueuedFile {
    QString name;
    QString path;
    // A file of the temporary folder (copied where it cannot be linked);
    // otherwise the customer's own file (then sent from where it is).
    bool temporary = false;
};

// How the worker reaches the server; the tests' own when set.
struct TQueueSeams {
    std::function<std::unique_ptr<TServerConnector>()> makeConnector;
    // Pauses between tries of a file, in seconds; an interruptible sleep when empty.
    std::function<void(int seconds)> wait;
};

// The texts the windows show of the queue.
// The status bar's line for the order being sent (the first not ended):
// "Wysyłanie w tle: zlecenie 1042, 37 z 120 plików, 4.1 MB/s, zostało 2 min".
QString QueueStatusText(const TQueuedOrderView& order);
// "wysyłanie", "wstrzymane", "czeka", "wysłane", ...
QString QueueStateText(const TQueuedOrderView& order);
// The number column: the number, or "czeka na połączenie".
QString QueueNumberText(const TQueuedOrderView& order);
// "4.1 MB/s"; empty without a rate.
QString RateText(double bytesPerSecond);
// "2 min", "45 s", "1 h 5 min"; empty without an estimate.
QString TimeLeftText(qint32 seconds);
// "12.3 MB"
QString BytesText(quint64 bytes);

class TSendQueue final : public QObject {
    Q_OBJECT
public:
    // Tries of one file; the pause after a failed try starts at
    // kRetryWaitSeconds and doubles.
    static constexpr int kAttempts = 4;
    static constexpr int kRetryWaitSeconds = 10;
    // Asking whether the server answers: the first pause, doubled up to the longest.
    static constexpr int kConnectFirstWaitSeconds = 5;
    static constexpr int kConnectLongestWaitSeconds = 60;

    // workingFolder empty: nothing is kept on disk.
    explicit TSendQueue(QString workingFolder, TQueueSeams seams = {});
    // The file in flight is given up; what is queued stays on disk.
    ~TSendQueue() override;
    TSendQueue(const TSendQueue&) = delete;
    TSendQueue& operator=(const TSendQueue&) = delete;

    // The orders a previous run left queued (paused until Resume). Returns
    // how many there are. Window thread, before anything is added.
    int Load();

    // Freezes the order's files (linked into its folder, or referenced where
    // a link cannot be made) and queues it after the others. An order queued
    // already is replaced (its files asked anew from the server). The order
    // and client records travel with it for the payment page (not kept on
    // disk). recordSteps: the worker records its steps for TakeSteps from
    // the start. False when it could not be written down.
    bool Add(int number, const QString& login, const QString& password, const QList<TQueuedFile>& files,
             const _OrderInfo& order = {}, const _ClientInfo& client = {}, TQueueSeams seams = {},
             bool recordSteps = false);

    // Queues an order made without the server after the others: its files
    // frozen as Add does, its order file (orderFilePath, the customer's own
    // copy) and what opening it takes kept beside them. Its key (negative);
    // 0 when it could not be written down.
    int AddOffline(const TOfflineOrder& order, const QList<TQueuedFile>& files, const QString& orderFilePath);
    // The customer's "Spróbuj teraz": the server is asked at once.
    void RetryNow();
    // The answer to priceChanged: the order goes at the new amount, or is
    // held (paused, asked again on resume).
    void AnswerPrice(int key, bool send);

    void Pause(int number);
    void Resume(int number);
    void ResumeAll();
    void Cancel(int number);

    // The orders queued and those ended since the windows last took them.
    QList<TQueuedOrderView> Orders() const;
    std::optional<TQueuedOrderView> Order(int number) const;
    // Orders not yet ended.
    int Pending() const;
    // An ended order leaves the list; its order and client records.
    bool TakeEnded(int number, _OrderInfo* order = nullptr, _ClientInfo* client = nullptr);
    // The steps the worker took for the order since the last call (the
    // window thread replays them onto the progress window).
    std::vector<TProgressStep> TakeSteps(int number);
    // Recording of steps for the order (only the shown order records).
    void RecordSteps(int number, bool record);
    // The window showed the steps taken (and passed on a cancel): the
    // worker, waiting at the start of a file's try, goes on.
    void StepsShown(int number);

    // Stops the worker after the file in flight is given up; the queue stays
    // on disk. Window thread; also done by the destructor.
    void Stop();

    // The numbers "Queue.txt" of workingFolder names.
    static QList<int> QueuedNumbers(const QString& workingFolder);

signals:
    // Something of the orders changed (progress at most a few times a second).
    void changed();
    // An order ended (any thread emits it; connect queued to a window).
    void ended(int number, zv::QueueState state);
    // The amount of an offline order differs with the fresh price list; the
    // worker waits for AnswerPrice (any thread emits it).
    void priceChanged(int key, double oldAmount, double newAmount);
    // The server answered after the queue found it silent.
    void connected();

private:
    struct Entry;
    class Worker;

    void EnsureWorker();
    void Run();
    void SendEntry(const std::shared_ptr<Entry>& entry);
    // An offline order's wait for the server, price check and opening.
    enum class OfflineEnd { Opened, Held, Dropped };
    OfflineEnd OpenOffline(const std::shared_ptr<Entry>& entry, TServerConnector& connector);
    // Add's work for an entry made by Add or AddOffline.
    bool AddEntry(const std::shared_ptr<Entry>& entry, const QList<TQueuedFile>& files,
                  const QString& orderFilePath = {});
    // An offline order's kept record ("order.json") rewritten. Worker.
    void SaveOffline(const Entry& entry) const;
    // An offline order just opened: its order file becomes the sent order's.
    void KeepSentOrderFile(const Entry& entry) const;
    // "Queue.txt" rewritten from the entries not ended. Under m_mutex.
    void SaveListLocked() const;
    QString OrderFolder(int number) const;
    std::shared_ptr<Entry> FindLocked(int number) const;

    QString m_folder;
    TQueueSeams m_seams;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<Entry>> m_entries; // under m_mutex
    bool m_stopping = false;                       // under m_mutex
    int m_nextOfflineKey = -1;                     // under m_mutex
    std::thread m_thread;
};

} // namespace zv
