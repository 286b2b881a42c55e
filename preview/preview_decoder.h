#pragma once

#include "imaging/image.h"

#include <QImage>
#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zv {

// A picture decoded for the preview off the window thread.
struct TPreviewPicture {
    std::unique_ptr<TImage> Source; // the decoded pixels, unedited and unturned
    QImage Display;                 // Source edited and turned, ready to draw
    uint64_t Edits = 0;             // the edit count and turn Display was made with
    int Rotation = 0;
};

// Decodes a picture for the preview on its own worker thread, so that the
// window never waits for a large file. Only the newest request counts: one
// not yet started is replaced by the next, and the answer to one that was
// replaced or cancelled is dropped. The answer is handed over on the window
// thread. Window thread only.
class TPreviewDecoder final : public QObject {
    Q_OBJECT
public:
    // Runs on the worker; touches nothing but what it holds.
    using Decode = std::function<TPreviewPicture()>;
    // Runs on the window thread with the decoded picture (no Source when
    // the file did not decode).
    using Done = std::function<void(TPreviewPicture)>;

    explicit TPreviewDecoder(QObject *parent = nullptr);
    // Waits for the decode under way (no answer is given any more).
    ~TPreviewDecoder() override;

    void Request(Decode decode, Done done);
    // Forgets the request; nothing is answered until the next one.
    void Cancel();
    // A request has not been answered yet.
    bool IsBusy() const { return m_waiting; }

private slots:
    void deliver();

private:
    void Run();

    // Window thread.
    uint64_t m_ticket = 0;
    Done m_done;
    bool m_waiting = false;

    // Shared with the worker, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Decode m_next;
    uint64_t m_nextTicket = 0;
    TPreviewPicture m_result;
    uint64_t m_resultTicket = 0;
    bool m_quit = false;

    std::thread m_thread;
};

} // namespace zv
