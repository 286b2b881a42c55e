// Runs the real launcher, copied into a scratch folder beside a stand-in
// library, and watches what it does.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

namespace {

// The bound on every wait for a process or an event, in milliseconds.
constexpr int kTimeoutMs = 15000;

class LauncherTest : public ::testing::Test {
protected:
    // One QCoreApplication serves the whole suite. argc and argv are static because
    // QCoreApplication keeps references to them for as long as it lives.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "launcher_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    // Each test copies the built launcher into its own temporary folder, so the libqrb.so it looks
    // for is the one that test installs there.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZELVIO_EXE), path("zelvio")));
        QFile::setPermissions(path("zelvio"), QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    }

    // Any launcher still running is killed and waited for before its QProcess is deleted, so no
    // process outlives the test or its folder.
    void TearDown() override
    {
        for (QProcess* process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kTimeoutMs);
            }
            delete process;
        }
    }

    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }

    void installLibrary(const char* variant, const char* as = "libqrb.so")
    {
        const QString source = QStringLiteral(FAKE_QRB_DIR "/libfake_qrb_%1.so").arg(QLatin1String(variant));
        ASSERT_TRUE(QFile::copy(source, path(as))) << qPrintable(source);
    }

    QProcess* start(const QStringList& arguments = {}, int quitAfterMs = 0, bool debug = false,
                    const QString& workingFolder = QString())
    {
        auto* process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path()); // a lock of this test's own
        // Settings also go to the test folder, so runs do not share or touch the user's
        // configuration.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        if (quitAfterMs > 0)
            env.insert(QStringLiteral("FAKE_QRB_QUIT_AFTER_MS"), QString::number(quitAfterMs));
        // Removed first so an inherited ZELVIO_DEBUG cannot turn debug output on. Only debug=true
        // sets it.
        env.remove(QStringLiteral("ZELVIO_DEBUG"));
        if (debug)
            env.insert(QStringLiteral("ZELVIO_DEBUG"), QStringLiteral("1"));
        process->setProcessEnvironment(env);
        if (!workingFolder.isEmpty())
            process->setWorkingDirectory(workingFolder);
        process->start(path("zelvio"), arguments);
        EXPECT_TRUE(process->waitForStarted(kTimeoutMs));
        // The process is kept even if it failed to start, so TearDown still deletes it.
        m_processes.push_back(process);
        return process;
    }

    QStringList events() const
    {
        QFile file(path("events.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Counts lines by prefix. For example, "started" matches "started window 4242", which has the
    // variant and pid after it.
    int countEvents(const QString& prefix) const
    {
        int n = 0;
        for (const QString& event : events())
            n += event.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // Polls a condition the launcher's process brings about.
    bool waitFor(const std::function<bool()>& condition) const
    {
        // Polls every 20 ms and gives up after kTimeoutMs.
        QDeadlineTimer deadline(kTimeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // The process must end on its own with a normal exit, not a crash or a kill, before its code
    // is returned.
    static int exitCodeOf(QProcess* process)
    {
        EXPECT_TRUE(process->waitForFinished(kTimeoutMs));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        return process->exitCode();
    }

    QTemporaryDir m_dir;
    std::vector<QProcess*> m_processes;
};

TEST_F(LauncherTest, MissingLibraryEndsWithoutWindowNamingTheFile)
{
    QProcess* zelvio = start();
    EXPECT_EQ(exitCodeOf(zelvio), 1);
    // With no library installed, the launcher exits 1 and its error names the full path it
    // expected.
    EXPECT_TRUE(QString::fromLocal8Bit(zelvio->readAllStandardError()).contains(path("libqrb.so")));
}

TEST_F(LauncherTest, MissingExportEndsWithoutWindowNamingTheFile)
{
    installLibrary("noexport");
    QProcess* zelvio = start();
    EXPECT_EQ(exitCodeOf(zelvio), 1);
    const QString error = QString::fromLocal8Bit(zelvio->readAllStandardError());
    EXPECT_TRUE(error.contains(path("libqrb.so"))) << qPrintable(error);
    EXPECT_TRUE(error.contains(QLatin1String("InitializeApp"))) << qPrintable(error);
}

TEST_F(LauncherTest, LibraryEndingStartUpEndsQuietly)
{
    installLibrary("stop");
    QProcess* zelvio = start();
    EXPECT_EQ(exitCodeOf(zelvio), 0);
    // The stop variant returns 0 from InitializeApp, so the launcher ends with 0, opens no window
    // and prints nothing.
    EXPECT_EQ(countEvents(QStringLiteral("init stop")), 1);
    EXPECT_EQ(countEvents(QStringLiteral("started")), 0);
    EXPECT_EQ(QString::fromLocal8Bit(zelvio->readAllStandardError()), QString()) << "nothing on the terminal";
}

TEST_F(LauncherTest, DebugLinesShowOnlyWhenAskedFor)
{
    installLibrary("stop");
    QProcess* zelvio = start({}, 0, true);
    EXPECT_EQ(exitCodeOf(zelvio), 0);
    const QString error = QString::fromLocal8Bit(zelvio->readAllStandardError());
    // With ZELVIO_DEBUG=1 set, the library's qDebug and qInfo lines reach standard error.
    EXPECT_TRUE(error.contains(QLatin1String("fake library: debug line"))) << qPrintable(error);
    EXPECT_TRUE(error.contains(QLatin1String("fake library: information line"))) << qPrintable(error);
}

TEST_F(LauncherTest, ArgumentsNeverChangeWhatOpens)
{
    installLibrary("window");
    // Even the library's own path given as an argument loads nothing extra: one window still
    // opens, and the 50 ms quit ends the run.
    QProcess* zelvio = start({path("libqrb.so"), QStringLiteral("/tmp/photo.jpg")}, 50);
    EXPECT_EQ(exitCodeOf(zelvio), 0);
    EXPECT_EQ(countEvents(QStringLiteral("started window")), 1);
}

TEST_F(LauncherTest, SecondInstanceEndsAndFirstIsAnnounced)
{
    installLibrary("window");
    start();
    ASSERT_TRUE(waitFor([&] { return countEvents(QStringLiteral("started")) == 1; }));

    // As a file manager's "Open with" starts it: a path with spaces and
    // Polish letters, relative to the folder it starts in.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Wakacje nad morzem")));
    const QString photo = QStringLiteral("Wakacje nad morzem/plaża 1.jpg");
    // Run from the test folder with a relative path. The first instance must receive both the
    // folder and the arguments as given.
    QProcess* second = start({QStringLiteral("--folder"), photo}, 0, false, m_dir.path());
    EXPECT_EQ(exitCodeOf(second), 0);
    ASSERT_TRUE(waitFor([&] { return countEvents(QStringLiteral("announced")) == 1; }));
    // The expected event is the working folder, then the launcher's own path and each argument,
    // each between bars. The relative photo path is passed through unchanged.
    EXPECT_EQ(events().filter(QStringLiteral("announced")).first(),
              QStringLiteral("announced %1 |%2|--folder|%3|").arg(m_dir.path(), path("zelvio"), photo));
    EXPECT_EQ(countEvents(QStringLiteral("init")), 1) << "the second process must not load the library";
}

TEST_F(LauncherTest, SecondInstanceBringsTheMinimisedWindowBack)
{
    installLibrary("window");
    qputenv("FAKE_QRB_MINIMIZE", "1");
    start();
    qunsetenv("FAKE_QRB_MINIMIZE");
    ASSERT_TRUE(waitFor([&] { return countEvents(QStringLiteral("window minimized")) == 1; }));

    // A second start with no arguments must exit 0 and make the first instance restore its window.
    EXPECT_EQ(exitCodeOf(start()), 0);
    EXPECT_TRUE(waitFor([&] { return countEvents(QStringLiteral("window restored")) == 1; }));
}

TEST_F(LauncherTest, KilledFirstInstanceNeverBlocksTheNextStart)
{
    installLibrary("window");
    QProcess* first = start();
    ASSERT_TRUE(waitFor([&] { return countEvents(QStringLiteral("started")) == 1; }));
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(kTimeoutMs));

    // The next start must still become a first instance and open a window. That makes the total of
    // started lines two.
    QProcess* next = start({}, 50);
    EXPECT_EQ(exitCodeOf(next), 0);
    EXPECT_EQ(countEvents(QStringLiteral("started")), 2);
}

TEST_F(LauncherTest, DownloadedUpdateReplacesTheLibraryAndRunsInTheSameProcess)
{
    // The update variant returns -1 with the path of downloaded-update.so. Here that file is the
    // window variant.
    installLibrary("update");
    installLibrary("window", "downloaded-update.so");
    QFile update(path("downloaded-update.so"));
    ASSERT_TRUE(update.open(QIODevice::ReadOnly));
    const QByteArray updateBytes = update.readAll();

    QProcess* zelvio = start({}, 50);
    const qint64 pid = zelvio->processId();
    EXPECT_EQ(exitCodeOf(zelvio), 0);

    const QStringList seen = events();
    ASSERT_EQ(seen.size(), 3) << qPrintable(seen.join('|'));
    EXPECT_TRUE(seen[0].startsWith(QLatin1String("init update")));
    EXPECT_TRUE(seen[1].startsWith(QLatin1String("init window")));
    // Three events in order: the update library's init, the downloaded library's init and its
    // window. The pid matching the launcher shows the update ran in the same process.
    EXPECT_EQ(seen[2].toStdString(), QStringLiteral("started window %1").arg(pid).toStdString());
    // The downloaded file is moved into place: it is gone, and libqrb.so now holds its exact
    // bytes.
    EXPECT_FALSE(QFile::exists(path("downloaded-update.so")));
    QFile installed(path("libqrb.so"));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), updateBytes);
}

TEST_F(LauncherTest, UpdateWhoseFileIsMissingEndsStartUp)
{
    installLibrary("update");
    QProcess* zelvio = start();
    // When the update file named by the library is missing, start-up ends with 1, no window opens,
    // and the installed libqrb.so is left in place.
    EXPECT_EQ(exitCodeOf(zelvio), 1);
    EXPECT_EQ(countEvents(QStringLiteral("started")), 0);
    EXPECT_TRUE(QFile::exists(path("libqrb.so")));
}

} // namespace
