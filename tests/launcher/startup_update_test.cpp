// The start-up update path end to end: the real launcher and libqrb.so in a
// program folder of their own, against labserver serving updates and the
// imaging module from its data folder.

#include "net/file_version_info.h"
#include "tests/net/labserver_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zv {
namespace {

// What a run printed and how it ended.
struct ProgramRun {
    QString output;
    bool exited = false; // by itself, before the marker or the time limit
    int exitCode = -1;
    qint64 pid = 0;
    qint64 markerMs = -1; // when the awaited line appeared
};

// The line the library prints when it goes on to the start of work.
constexpr char kStartOfWork[] = "start-up: the order document opens";

class StartupUpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_program = m_dir.filePath("program") + "/";
        m_data = m_dir.filePath("data");
        ASSERT_TRUE(QDir().mkpath(m_program));
        ASSERT_TRUE(QFile::copy(ZELVIO_EXE, m_program + "zelvio"));
        ASSERT_TRUE(QFile::copy(QRB_LIBRARY, m_program + "libqrb.so"));
        ASSERT_TRUE(QFile::copy(IMAGING_MODULE, m_program + "libzvimaging.so"));
        ASSERT_TRUE(test::CopySampleData(m_data));
        m_config = ReadFile(m_data + "/config.ini");
        // No advertisement: the start of work goes straight to the login.
        m_config.replace("ADVERTISEMENT_START=", "NO_ADVERTISEMENT=");
    }

    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void Offer(const QByteArray& section, const QByteArray& lines)
    {
        const QByteArray defaults = section == "update" ? "[update]\nbuild=0\nfile=libqrb.so\npackets=\n"
                                                        : "[module]\nfile=libzvimaging.so\npath=\n";
        ASSERT_TRUE(m_config.contains(defaults));
        m_config.replace(defaults, "[" + section + "]\n" + lines);
    }

    // Downloads still lying in the program folder.
    QStringList Downloads() const { return QDir(m_program).entryList({"*.download"}, QDir::Files); }

    void Serve(const QString& source, const QString& name)
    {
        QFile::remove(m_data + "/" + name);
        ASSERT_TRUE(QFile::copy(source, m_data + "/" + name));
    }

    // Starts labserver with the configuration, then the program (against
    // server, when given, instead); stops the program once it prints marker
    // or after the time limit.
    ProgramRun Start(const char* marker = kStartOfWork, const QString& server = QString())
    {
        QFile config(m_data + "/config.ini");
        EXPECT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(m_config);
        config.close();
        EXPECT_TRUE(m_server.Start(m_data, m_dir.filePath("store")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZELVIO_SERVER", server.isEmpty() ? m_server.BaseAddress() : server);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", m_dir.filePath("home"));
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("home/.config"));
        env.insert("XDG_RUNTIME_DIR", m_dir.path());
        env.remove("ZELVIO_SKIP_UPDATE");
        // The test follows the program's own report of its start-up.
        env.insert("ZELVIO_DEBUG", "1");
        QDir().mkpath(m_dir.filePath("home/Documents"));

        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(m_program + "zelvio", {});
        ProgramRun run;
        if (!program.waitForStarted(10000))
            return run;
        run.pid = program.processId();
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 90000) {
            if (program.waitForFinished(100)) {
                run.exited = true;
                break;
            }
            run.output += QString::fromUtf8(program.readAll());
            if (run.output.contains(marker)) {
                run.markerMs = clock.elapsed();
                break;
            }
        }
        run.output += QString::fromUtf8(program.readAll());
        if (run.exited) {
            run.exitCode = program.exitCode();
        } else {
            program.kill();
            program.waitForFinished(10000);
        }
        return run;
    }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_data;
    QByteArray m_config;
    test::LabServerProcess m_server;
};

TEST_F(StartupUpdateTest, NoUpdateOfferedStartsWithTheLibraryItHas)
{
    const QByteArray before = ReadFile(m_program + "libqrb.so");
    const ProgramRun run = Start();
    EXPECT_TRUE(run.output.contains("update: none offered")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(kStartOfWork)) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("imaging module")) << run.output.toStdString();
    EXPECT_EQ(ReadFile(m_program + "libqrb.so"), before);
}

// An update without a version record is tried three times, then the program
// starts with its library; also when the server names the download like the
// library itself, which must come out of it unchanged.
class UpdateWithoutVersionRecordTest : public StartupUpdateTest, public testing::WithParamInterface<const char*> {};

TEST_P(UpdateWithoutVersionRecordTest, IsTriedThreeTimesThenTheOldLibraryStarts)
{
    QFile garbage(m_data + "/garbage.bin");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a library\n");
    garbage.close();
    Offer("update", QByteArray("build=48\nfile=") + GetParam() + "\npackets=garbage.bin\n");
    const QByteArray before = ReadFile(m_program + "libqrb.so");

    const ProgramRun run = Start();
    EXPECT_EQ(run.output.count("update: attempt"), 3) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(kStartOfWork)) << run.output.toStdString();
    EXPECT_EQ(ReadFile(m_program + "libqrb.so"), before);
    EXPECT_EQ(Downloads(), QStringList()) << "a failed download was left behind";
}

INSTANTIATE_TEST_SUITE_P(ServedNames, UpdateWithoutVersionRecordTest, testing::Values("libqrb-update.so", "libqrb.so"),
                         [](const auto& info) { return info.index == 0 ? std::string("OwnName") : std::string("LibraryName"); });

TEST_F(StartupUpdateTest, NewerLibraryIsSwappedInAndRunsInTheSameProcess)
{
    // Served in two packets, joined by the download.
    const QByteArray next = ReadFile(NEXT_QRB);
    ASSERT_FALSE(next.isEmpty());
    for (int part = 0; part < 2; ++part) {
        QFile packet(m_data + QStringLiteral("/next.part%1").arg(part + 1));
        ASSERT_TRUE(packet.open(QIODevice::WriteOnly));
        packet.write(part == 0 ? next.left(next.size() / 2) : next.mid(next.size() / 2));
    }
    Offer("update", "build=48\nfile=libqrb-update.so\npackets=next.part1,next.part2\n");

    const ProgramRun run = Start();
    ASSERT_TRUE(run.exited) << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(ReadFile(m_program + "events.txt"), QStringLiteral("next 48 %1\n").arg(run.pid).toUtf8());
    EXPECT_EQ(ReadFile(m_program + "libqrb.so"), next);
    CFileVersionInfo version;
    ASSERT_TRUE(version.Create(m_program + "libqrb.so"));
    EXPECT_EQ(version.GetFixedInfo().dwFileVersionLS & 0xFFFF, 48u);
    EXPECT_FALSE(QFile::exists(m_program + "libqrb.so.previous"));
    EXPECT_EQ(Downloads(), QStringList());
}

TEST_F(StartupUpdateTest, UpdateThatDoesNotLoadGivesWayToThePreviousLibrary)
{
    Serve(NEXT_QRB_NOEXPORT, "next.so");
    Offer("update", "build=48\nfile=libqrb-update.so\npackets=next.so\n");
    const QByteArray before = ReadFile(m_program + "libqrb.so");

    const ProgramRun run = Start();
    EXPECT_TRUE(run.output.contains("update: downloaded")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(kStartOfWork)) << run.output.toStdString();
    EXPECT_EQ(ReadFile(m_program + "libqrb.so"), before);
    EXPECT_FALSE(QFile::exists(m_program + "libqrb.so.previous"));
}

TEST_F(StartupUpdateTest, ImagingModuleOfMajorVersion5IsReplacedByA6)
{
    QFile::remove(m_program + "libzvimaging.so");
    ASSERT_TRUE(QFile::copy(IMAGING_V5, m_program + "libzvimaging.so"));
    Serve(IMAGING_MODULE, "zvimaging6.so");
    Offer("module", "file=libzvimaging.so\npath=zvimaging6.so\n");

    const ProgramRun run = Start();
    EXPECT_TRUE(run.output.contains("imaging module: replaced")) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(kStartOfWork)) << run.output.toStdString();
    EXPECT_EQ(ReadFile(m_program + "libzvimaging.so"), ReadFile(IMAGING_MODULE));
    EXPECT_EQ(Downloads(), QStringList());
}

// A server that takes the connection and never answers, and one that is
// down, are named (with the address) within the probe's bound, not after
// every command's transfer limit.
TEST_F(StartupUpdateTest, UnreachableServerIsNamedWithinTheBoundedWait)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 downPort = closed.serverPort();
    closed.close();

    for (const quint16 port : {silent.serverPort(), downPort}) {
        const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        SCOPED_TRACE(address.toStdString());
        m_server.Stop();
        const ProgramRun run = Start("does not answer", address);
        EXPECT_GE(run.markerMs, 0) << run.output.toStdString();
        EXPECT_LT(run.markerMs, 30000);
        EXPECT_TRUE(run.output.contains(address)) << run.output.toStdString();
    }
}

} // namespace
} // namespace zv
