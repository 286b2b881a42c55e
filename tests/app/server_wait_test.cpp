// Server commands of the window thread while a server wait is in scope:
// the windows keep painting, a notice shows, and a server that goes quiet
// is given up and named.

#include "app/main_frame.h"
#include "app/startup_update_checks.h"
#include "base/string_table.h"
#include "dialogs/update_info_dlg.h"
#include "net/error_log.h"
#include "net/internet_handle.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "order/zelvio_doc.h"
#include "tests/net/labserver_process.h"
#include "tests/support/recording_message_box.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace zv {
namespace {

// The text of the notice on the screen, empty when none is shown.
QString ShownNotice()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<TUpdateInfoDlg*>(window))
            if (const auto* label = window->findChild<QLabel*>(QStringLiteral("noticeText")))
                return label->text();
    return {};
}

class ServerWaitTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(test::CopySampleData(s_dir->filePath("data")));
        s_server = new test::LabServerProcess;
        ASSERT_TRUE(s_server->Start(s_dir->filePath("data"), s_dir->filePath("store")));
    }
    static void TearDownTestSuite()
    {
        s_server->Stop();
        delete s_server;
        delete s_dir;
    }
    void SetUp() override
    {
        SetNetProgramFolderForTesting(m_folder.path());
        SetServerBaseAddressForTesting(s_server->BaseAddress());
        SetTransferTimeoutsForTesting({5, 1, 30});
        ASSERT_TRUE(s_server->Control("fault=none"));
    }

    QTemporaryDir m_folder;
    test::RecordingMessageBox m_messages;
    static inline QTemporaryDir* s_dir = nullptr;
    static inline test::LabServerProcess* s_server = nullptr;
};

// The main window is shown first and asks for its banner afterwards: a
// command painting the windows inside the showing ran events in the middle
// of Qt showing the window's children.
TEST_F(ServerWaitTest, MainWindowIsShownBeforeItsSlowBannerArrives)
{
    ASSERT_TRUE(s_server->Control("fault=slow&n=300&command=GetBanner"));
    TZelvioDoc doc;
    TServerWaitScope painting(TServerWaitScope::Kind::Painting);
    TMainFrame frame(&doc);
    frame.InitialUpdate(TMainFrame::ReadViewStart());
    QElapsedTimer clock;
    clock.start();
    frame.show();
    EXPECT_LT(clock.elapsed(), 300) << "showing the window waited for the banner";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    const QWidget* bar = frame.findChild<QWidget*>(QStringLiteral("TAdvertisementBar"));
    ASSERT_NE(bar, nullptr);
    // The browser is made once the window has been painted.
    const QWebEngineView* banner = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((banner = bar->findChild<QWebEngineView*>(QStringLiteral("2003"))) != nullptr, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!banner->url().isEmpty(), 10000);
    EXPECT_TRUE(banner->url().toString().startsWith(s_server->BaseAddress())) << banner->url().toString().toStdString();
}

class SlowCommandTest : public ServerWaitTest, public testing::WithParamInterface<TServerWaitScope::Kind> {};

TEST_P(SlowCommandTest, KeepsTheWindowsAliveAndShowsTheNoticeOnlyAtStartUp)
{
    const bool startUp = GetParam() == TServerWaitScope::Kind::StartUp;
    // About a second and a half of reply, 64 bytes every 100 ms.
    ASSERT_TRUE(s_server->Control("fault=slow&n=100&command=GetLaboratories"));
    int ticks = 0;
    QString noticeSeen;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (noticeSeen.isEmpty())
            noticeSeen = ShownNotice();
    });
    ticker.start(20);

    std::vector<_LabInfo> labs;
    {
        TServerWaitScope wait(GetParam());
        TServerConnector connector;
        EXPECT_TRUE(connector.GetLaboratories(QStringLiteral(""), labs));
        EXPECT_GT(ticks, 15) << "timers stood still while the command waited";
        EXPECT_EQ(noticeSeen, startUp ? LoadString(33900) : QString());
        // The notice stays between commands and goes once they stop.
        EXPECT_EQ(ShownNotice().isEmpty(), !startUp);
        QElapsedTimer clock;
        clock.start();
        while (!ShownNotice().isEmpty() && clock.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(ShownNotice().isEmpty());
    }
    EXPECT_FALSE(labs.empty());
    EXPECT_TRUE(m_messages.texts().isEmpty()) << m_messages.texts().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, SlowCommandTest,
                         testing::Values(TServerWaitScope::Kind::StartUp, TServerWaitScope::Kind::Painting));

TEST_F(ServerWaitTest, QuietServerIsGivenUpNamedOnceAndNotAskedAgain)
{
    ASSERT_TRUE(s_server->Control("fault=stall&count=0"));
    TServerConnector connector;
    QString value;
    QElapsedTimer clock;
    {
        // Later in the run a quiet server meets only the transfer's own limit.
        SetTransferTimeoutsForTesting({5, 1, 2});
        TServerWaitScope painting(TServerWaitScope::Kind::Painting, 500);
        clock.start();
        EXPECT_FALSE(connector.GetConfigVal(QStringLiteral("CURRENCY_NAME"), value));
        EXPECT_GE(clock.elapsed(), 1500);
        EXPECT_TRUE(m_messages.texts().isEmpty());
        EXPECT_TRUE(LastServerProbe().reachable);
        SetTransferTimeoutsForTesting({5, 1, 30});
    }

    TServerWaitScope wait(TServerWaitScope::Kind::StartUp, 500);
    clock.restart();
    EXPECT_FALSE(connector.GetConfigVal(QStringLiteral("CURRENCY_NAME"), value));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(m_messages.texts(), QStringList{ServerUnreachableText(s_server->BaseAddress())});
    EXPECT_TRUE(m_messages.texts().value(0).contains(s_server->BaseAddress()));
    EXPECT_FALSE(LastServerProbe().reachable);

    clock.restart();
    EXPECT_FALSE(connector.GetConfigVal(QStringLiteral("CURRENCY_NAME"), value));
    EXPECT_LT(clock.elapsed(), 400) << "the second command waited again";
    EXPECT_EQ(m_messages.texts().size(), 1);
    EXPECT_TRUE(ShownNotice().isEmpty());
}

} // namespace
} // namespace zv
