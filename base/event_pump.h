#pragma once

#include <QPointer>
#include <QWindow>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace zv {

// The one way the window thread lets its pending events run during long
// blocking work (uploads, downloads, the waits between upload attempts, a
// loader's stop). Timers, painting and posted calls run; user input (mouse,
// keys, shortcuts, closing a window) reaches only the windows let in with
// TPumpInputWindow, the windows they own and modal windows opened on top
// (the cancel question); input for every other window is dropped, so the
// main window cannot start a second piece of work inside the first.
// Window thread only. Without an application object there are no events:
// PumpEvents returns at once, the two waits still wait.

// Lets the events pending now run, for at most maxMs milliseconds.
void PumpEvents(int maxMs = 10);
// Like PumpEvents, but no user input is handled at all: it stays queued for
// the next ordinary event processing (a window's close box is still
// dropped for windows not let in). For waits inside work that a window
// started, such as a server command: the windows keep painting, and a
// click made meanwhile is neither lost nor able to start anything inside
// the wait.
void PumpEventsHoldingInput(int maxMs = 10);
// Keeps the events running for duration.
void PumpEventsFor(std::chrono::milliseconds duration);
// Keeps the events running until done() is true; done is asked every poll
// (another thread's work that done watches goes on meanwhile).
void PumpEventsUntil(const std::function<bool()> &done,
                     std::chrono::milliseconds poll = std::chrono::milliseconds(5));

// Wakes a pump that waits for other threads' work (PumpEventsUntilWoken):
// the workers call Wake when something is done, so the waiting thread
// neither polls nor sleeps past the moment. Wake may be called from any
// thread, also when nobody waits.
class TPumpWaker {
public:
    TPumpWaker() = default;
    TPumpWaker(const TPumpWaker &) = delete;
    TPumpWaker &operator=(const TPumpWaker &) = delete;

    void Wake();

private:
    friend void PumpEventsUntilWoken(const std::function<bool()> &done, TPumpWaker &waker);

    std::mutex m_mutex;
    std::condition_variable m_woken;
    QObject *m_receiver = nullptr; // the waiting pump's, under m_mutex
    uint64_t m_wakes = 0;          // under m_mutex
};

// Keeps the events running until done() is true; done is asked at once and
// after every Wake of waker. One pump waits on a waker at a time.
void PumpEventsUntilWoken(const std::function<bool()> &done, TPumpWaker &waker);

// While it lives, user input to window passes the pump (the sending
// progress window lets itself in while it is shown). Window thread only.
class TPumpInputWindow {
public:
    explicit TPumpInputWindow(QWindow *window);
    ~TPumpInputWindow();
    TPumpInputWindow(const TPumpInputWindow &) = delete;
    TPumpInputWindow &operator=(const TPumpInputWindow &) = delete;

private:
    QPointer<QWindow> m_window;
};

} // namespace zv
