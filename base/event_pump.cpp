#include "base/event_pump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QList>
#include <QTimer>

#include <thread>

namespace zv {

namespace {

QList<QPointer<QWindow>> &InputWindows()
{
    static QList<QPointer<QWindow>> windows;
    return windows;
}

bool IsLetIn(const QWindow *window)
{
    if (!window)
        return false;
    // A modal window opened on top (a question of the progress window)
    // blocks the others anyway and must be answerable.
    if (window->modality() != Qt::NonModal)
        return true;
    for (const QWindow *w = window; w; w = w->transientParent())
        for (const QPointer<QWindow> &allowed : InputWindows())
            if (allowed == w)
                return true;
    return false;
}

bool IsUserInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return event->spontaneous();
    case QEvent::Close:
        // The window manager's close box, not a window closing itself.
        return event->spontaneous();
    default:
        return false;
    }
}

// Installed on the application while a pump runs.
class TInputFilter final : public QObject {
public:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            // Shortcuts belong to the window that has the keyboard.
            return !IsLetIn(QGuiApplication::focusWindow());
        default:
            break;
        }
        // Input enters through its window first; events a window hands on to
        // its widgets are let through there.
        if (!receiver->isWindowType() || !IsUserInput(event))
            return false;
        return !IsLetIn(static_cast<QWindow *>(receiver));
    }
};

// Keeps the filter installed for the outermost pump.
class TFilterScope {
public:
    TFilterScope()
    {
        if (s_depth++ == 0)
            QCoreApplication::instance()->installEventFilter(&s_filter);
    }
    ~TFilterScope()
    {
        if (--s_depth == 0 && QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(&s_filter);
    }
    TFilterScope(const TFilterScope &) = delete;
    TFilterScope &operator=(const TFilterScope &) = delete;

private:
    static inline int s_depth = 0;
    static inline TInputFilter s_filter;
};

} // namespace

void PumpEvents(int maxMs)
{
    if (!QCoreApplication::instance())
        return;
    TFilterScope filter;
    QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs);
}

void PumpEventsHoldingInput(int maxMs)
{
    if (!QCoreApplication::instance())
        return;
    TFilterScope filter;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, maxMs);
}

void PumpEventsFor(std::chrono::milliseconds duration)
{
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(duration);
        return;
    }
    TFilterScope filter;
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

void PumpEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds poll)
{
    if (done())
        return;
    if (!QCoreApplication::instance()) {
        while (!done())
            std::this_thread::sleep_for(poll);
        return;
    }
    TFilterScope filter;
    QEventLoop loop;
    QTimer check;
    check.setInterval(poll);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start();
    loop.exec();
}

void TPumpWaker::Wake()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    ++m_wakes;
    m_woken.notify_all();
    // Posted while the receiver surely lives: the pump clears it under the
    // same lock before it goes, and Qt drops what is posted to a gone object.
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, "quitIfDone", Qt::QueuedConnection);
}

namespace {

// The waiting pump's end of a waker: asks done() on the window thread.
class TWakeReceiver final : public QObject {
    Q_OBJECT
public:
    TWakeReceiver(const std::function<bool()> &done, QEventLoop &loop) : m_done(done), m_loop(loop) {}

public slots:
    void quitIfDone()
    {
        if (m_done())
            m_loop.quit();
    }

private:
    const std::function<bool()> &m_done;
    QEventLoop &m_loop;
};

} // namespace

void PumpEventsUntilWoken(const std::function<bool()> &done, TPumpWaker &waker)
{
    if (!QCoreApplication::instance()) {
        std::unique_lock<std::mutex> lock(waker.m_mutex);
        for (;;) {
            const uint64_t seen = waker.m_wakes;
            lock.unlock();
            if (done())
                return;
            lock.lock();
            waker.m_woken.wait(lock, [&] { return waker.m_wakes != seen; });
        }
    }
    if (done())
        return;
    TFilterScope filter;
    QEventLoop loop;
    TWakeReceiver receiver(done, loop);
    {
        const std::lock_guard<std::mutex> lock(waker.m_mutex);
        waker.m_receiver = &receiver;
    }
    // A wake between the first question and the receiver's arrival.
    if (!done())
        loop.exec();
    const std::lock_guard<std::mutex> lock(waker.m_mutex);
    waker.m_receiver = nullptr;
}

TPumpInputWindow::TPumpInputWindow(QWindow *window) : m_window(window)
{
    if (window)
        InputWindows().append(m_window);
}

TPumpInputWindow::~TPumpInputWindow()
{
    InputWindows().removeOne(m_window);
    InputWindows().removeAll(QPointer<QWindow>());
}

} // namespace zv

#include "event_pump.moc"
