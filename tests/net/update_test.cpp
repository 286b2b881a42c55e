// The program update downloads against the reference server.

#include "net/error_log.h"
#include "net/internet_handle.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "tests/net/labserver_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zv {
namespace {

using test::LabServerProcess;

// A missing file reads as empty, the same as an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ASSERT leaves only this helper, not the calling test.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs a server whose config.ini offers build 48 with the given packets and a module file, with
// the connector aimed at program/.
class UpdateTest : public testing::Test {
protected:
    // Starts a server whose data offer the given packets and module file.
    void Start(const QString& packets, const QString& moduleName = "libzvimaging.so", const QStringList& faults = {})
    {
        const QString data = m_dir.filePath("data");
        ASSERT_TRUE(test::CopySampleData(data));
        QDir().mkpath(data + "/updates");
        for (int i = 1; i <= 3; ++i)
            WriteAll(data + QStringLiteral("/updates/p%1").arg(i), Packet(i));
        WriteAll(data + "/updates/module.so", "module bytes");
        // The replace calls match these exact lines of the sample config.ini.
        QByteArray config = ReadAll(data + "/config.ini");
        config.replace("build=0\nfile=libqrb.so\npackets=\n",
                       "build=48\nfile=libqrb.so\npackets=" + packets.toUtf8() + "\n");
        config.replace("file=libzvimaging.so\npath=\n", "file=" + moduleName.toUtf8() + "\npath=updates/module.so\n");
        WriteAll(data + "/config.ini", config);
        QStringList extra;
        for (const QString& f : faults)
            extra << "--fault" << f;
        ASSERT_TRUE(m_server.Start(data, m_dir.filePath("store"), extra));
        QDir().mkpath(Folder());
        SetNetProgramFolderForTesting(Folder());
        SetServerBaseAddressForTesting(m_server.BaseAddress());
        SetTransferTimeoutsForTesting({5, 1, 2});
    }
    // Packet i holds 20000 + i bytes of one letter: Packet(1) is 20001 bytes of 'b'.
    static QByteArray Packet(int i) { return QByteArray(20000 + i, char('a' + i)); }
    QString Folder() const { return m_dir.filePath("program"); }
    // The connector's error log in the program folder.
    QByteArray Log() const { return ReadAll(Folder() + "/error.log"); }

    QTemporaryDir m_dir;
    LabServerProcess m_server;
};

// For three packets IsUpdateAvaliable reports 2; downloading them writes all three in order to
// libqrb.so.download and leaves libqrb.so as it was.
TEST_F(UpdateTest, PacketsAreAppendedInOrderIntoTheServedFile)
{
    Start("updates/p1,updates/p2,updates/p3");
    WriteAll(Folder() + "/libqrb.so", "old library, longer than nothing");
    TServerConnector c;
    int packets = -1;
    ASSERT_TRUE(c.IsUpdateAvaliable(packets));
    EXPECT_EQ(packets, 2);
    QString path;
    ASSERT_TRUE(c.CheckForUpdate(packets, path));
    EXPECT_EQ(path, Folder() + "/libqrb.so.download");
    EXPECT_EQ(ReadAll(path), Packet(1) + Packet(2) + Packet(3));
    EXPECT_EQ(ReadAll(Folder() + "/libqrb.so"), "old library, longer than nothing");
}

// CheckForUpdate(n) asks for n + 1 packets; the extra request gets a text reply and must leave no
// log entry.
TEST_F(UpdateTest, RequestCountIsPacketsPlusOne)
{
    Start("updates/p1,updates/p2,updates/p3");
    TServerConnector c;
    QString path;
    ASSERT_TRUE(c.CheckForUpdate(0, path)); // one request: PacketIndex 1 only
    EXPECT_EQ(ReadAll(path), Packet(1));
    ASSERT_TRUE(c.CheckForUpdate(3, path)); // the fourth gets a text reply
    EXPECT_EQ(ReadAll(path), Packet(1) + Packet(2) + Packet(3));
    EXPECT_TRUE(Log().isEmpty());
}

// One update that breaks part way; an empty fault means none.
struct TornCase {
    const char* name;
    const char* packets;
    const char* fault;
};

class TornUpdate : public UpdateTest, public testing::WithParamInterface<TornCase> {};

// The download must fail, leave no .download file and log the CheckForUpdate entry.
TEST_P(TornUpdate, FailsAndLeavesNoFile)
{
    Start(GetParam().packets, "libzvimaging.so", *GetParam().fault ? QStringList{GetParam().fault} : QStringList{});
    TServerConnector c;
    QString path = "untouched";
    EXPECT_FALSE(c.CheckForUpdate(2, path));
    EXPECT_FALSE(QFile::exists(Folder() + "/libqrb.so.download"));
    EXPECT_TRUE(Log().contains("?CheckForUpdate:211"));
}

// A missing middle packet, a dropped first reply, and a packet list that names no existing file.
INSTANTIATE_TEST_SUITE_P(
    Packets, TornUpdate,
    testing::Values(TornCase{"MiddlePacketMissing", "updates/p1,updates/missing,updates/p3", ""},
                    TornCase{"FirstPacketDropped", "updates/p1,updates/p2,updates/p3", "drop:100:1:CheckForUpdate"},
                    TornCase{"NoFileAtAll", "updates/missing", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The module arrives as <served name>.download in the program folder.
TEST_F(UpdateTest, ImagingModuleDownload)
{
    Start("updates/p1");
    TServerConnector c;
    QString path;
    ASSERT_TRUE(c.DownloadGDIPlus(path));
    EXPECT_EQ(path, Folder() + "/libzvimaging.so.download");
    EXPECT_EQ(ReadAll(path), "module bytes");
}

// Whatever the server names its file, the program's own files stay as they are.
class ServedOverProgramFile : public UpdateTest, public testing::WithParamInterface<const char*> {};

// The download goes to the served name plus ".download", beside the program's own file and without
// touching it.
TEST_P(ServedOverProgramFile, LandsBesideIt)
{
    Start("updates/p1", GetParam());
    const QString own = Folder() + "/" + GetParam();
    WriteAll(own, "the program's own file");
    TServerConnector c;
    QString path;
    ASSERT_TRUE(c.DownloadGDIPlus(path));
    EXPECT_EQ(path, own + ".download");
    EXPECT_EQ(ReadAll(path), "module bytes");
    EXPECT_EQ(ReadAll(own), "the program's own file");
}

INSTANTIATE_TEST_SUITE_P(Names, ServedOverProgramFile, testing::Values("libqrb.so", "zelvio", "zelvio.ini"));

// A served name holding a folder part must fail, and nothing may land outside the program folder.
TEST_F(UpdateTest, ServedNameWithAFolderPartFailsTheDownload)
{
    Start("updates/p1", "../escaped.so");
    TServerConnector c;
    QString path;
    EXPECT_FALSE(c.DownloadGDIPlus(path));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("escaped.so")));
    EXPECT_TRUE(Log().contains("?DownloadGDIPlus:288"));
}

// A reply cut off mid-way leaves no module file and logs an empty response.
TEST_F(UpdateTest, ModuleReplyCutOffFailsAndLeavesNoFile)
{
    Start("updates/p1", "libzvimaging.so", {"drop:10:1:GetNewGDIPlus"});
    TServerConnector c;
    QString path;
    EXPECT_FALSE(c.DownloadGDIPlus(path));
    EXPECT_FALSE(QFile::exists(Folder() + "/libzvimaging.so"));
    EXPECT_TRUE(Log().contains("?DownloadGDIPlus:288 ---\r\nResponse:\r\n\t\r\n\r\n"));
}

} // namespace
} // namespace zv
