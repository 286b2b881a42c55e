// The one event pump: timers and posted work run, user input reaches only the
// windows let in (and modal windows on top); after the pump all input flows.

#include "base/event_pump.h"

#include <QGuiApplication>
#include <qpa/qwindowsysteminterface.h>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zv {
namespace {

// Counts the mouse presses and key presses that reach the window, which is how each test tells
// whether input got through.
class CountingWindow final : public QWindow {
public:
    int presses = 0;
    int keys = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

class EventPumpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "zv_event_pump_test";
        static char* argv[] = {name, nullptr};
        // Only one application object may exist; the static argc and argv outlive it.
        if (!QCoreApplication::instance())
            new QGuiApplication(argc, argv);
    }

    void SetUp() override
    {
        // Both windows are shown, but only the one shown last is waited on before each test.
        for (CountingWindow* w : {&m_main, &m_progress}) {
            w->resize(100, 100);
            w->show();
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_progress));
    }

    // Clicks and types into window from inside a pump of 50 ms.
    static void InputDuringPump(QWindow& window)
    {
        // The zero-delay single shot fires from inside PumpEventsFor, so the click and the key are
        // delivered while the pump runs and not before it.
        QTimer::singleShot(0, [&window] {
            QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(10, 10));
            QTest::keyClick(&window, Qt::Key_A);
        });
        PumpEventsFor(std::chrono::milliseconds(50));
    }

    CountingWindow m_main;
    CountingWindow m_progress;
};

TEST_F(EventPumpTest, InputReachesOnlyTheWindowsLetIn)
{
    {
        // While this object is in scope, m_progress is the window allowed to take input during a
        // pump; it ends at the closing brace.
        TPumpInputWindow allowed(&m_progress);
        InputDuringPump(m_main);
        InputDuringPump(m_progress);
    }
    EXPECT_EQ(m_main.presses, 0) << "the main window's input is dropped while pumping";
    EXPECT_EQ(m_main.keys, 0);
    EXPECT_EQ(m_progress.presses, 1);
    EXPECT_EQ(m_progress.keys, 1);

    // Nobody let in: nobody gets input.
    InputDuringPump(m_progress);
    EXPECT_EQ(m_progress.presses, 1);

    // Outside a pump everything flows again.
    QTest::mouseClick(&m_main, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(m_main.presses, 1);
}

TEST_F(EventPumpTest, AModalWindowOnTopIsAnswerable)
{
    CountingWindow question;
    // The question window is never registered through TPumpInputWindow, yet its application
    // modality alone must let its click through during the pump.
    question.setModality(Qt::ApplicationModal);
    question.resize(50, 50);
    question.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&question));
    InputDuringPump(question);
    EXPECT_EQ(question.presses, 1);
}

TEST_F(EventPumpTest, TimersRunAndTheWaitEndsWhenTheWorkIsDone)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    std::atomic<bool> done{false};
    // The worker sets the flag after about 60 ms; until then PumpEventsUntil keeps looping and
    // running the 1 ms timer.
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        done = true;
    });
    PumpEventsUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_GT(ticks, 0) << "the window's timers ran meanwhile";
}

TEST_F(EventPumpTest, AWakeEndsTheWaitOnlyOnceTheWorkIsDone)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    TPumpWaker waker;
    std::atomic<int> written{0};
    int asked = 0;
    // The worker wakes the pump once after each of its three increments.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++written;
            waker.Wake();
        }
    });
    PumpEventsUntilWoken(
        [&] {
            ++asked;
            return written.load() == 3;
        },
        waker);
    worker.join();
    EXPECT_EQ(written.load(), 3);
    // One check at the start plus one for each of the three wakes is 4; the bound of 5 leaves room
    // for one extra check.
    EXPECT_LE(asked, 5) << "asked at the start and at the wakes, not polled";
    EXPECT_GT(ticks, 0) << "the window's timers ran meanwhile";
    // A wake with no pump waiting must do nothing harmful, and processing events afterwards must
    // not trip over it.
    waker.Wake(); // nobody waits: nothing happens
    QCoreApplication::processEvents();
}

TEST_F(EventPumpTest, InputHeldDuringAWaitArrivesAfterIt)
{
    TPumpInputWindow allowed(&m_progress);
    // The key is only queued in the window system's queue; it is not delivered yet.
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        &m_progress, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A zero-interval timer fires on every pass, so any pass that ran timers shows up in ticks.
    timer.start(0);
    for (int i = 0; i < 5; ++i)
        PumpEventsHoldingInput();
    EXPECT_GT(ticks, 0) << "timers run while input is held";
    EXPECT_EQ(m_progress.keys, 0) << "not even a window let in gets input";

    // After five held pumps the key is still queued as one event: held, not dropped and not
    // delivered.
    EXPECT_EQ(QWindowSystemInterface::windowSystemEventsQueued(), 1) << "the key was dropped, not held";

    // Flushing the queue outside the pump finally delivers the held key to m_progress.
    QWindowSystemInterface::flushWindowSystemEvents();
    EXPECT_EQ(m_progress.keys, 1);
}

} // namespace
} // namespace zv
