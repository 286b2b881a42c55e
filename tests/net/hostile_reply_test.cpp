// Replies a hostile or broken server may give: each fails its command with
// a log entry that holds what arrived, and costs bounded memory.

#include "net/error_log.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "tests/net/capture_server.h"
#include "xml/xml_node.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zv {
namespace {

using test::CaptureServer;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Repeat(const QByteArray& piece, qsizetype times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct HostileCase {
    const char* name;
    QByteArray response; // as the server sends it, headers included
    QByteArray logged;   // what the log entry must hold
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileReply : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileReply, FailsTheCommandAndLogsWhatArrived)
{
    QTemporaryDir folder;
    SetNetProgramFolderForTesting(folder.path());
    CaptureServer server(GetParam().response);
    SetServerBaseAddressForTesting(QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()));
    TServerConnector c;
    QString link = "unchanged";
    EXPECT_FALSE(c.GetBanner(link));
    const QByteArray log = ReadAll(folder.filePath("error.log"));
    EXPECT_TRUE(log.contains("?GetBanner:214 ---\r\nResponse:\r\n\t" + GetParam().logged))
        << log.left(300).constData();
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HostileReply,
    testing::Values(
        HostileCase{"ElementBomb",
                    "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<r><ReturnValue code='0'/><Banner link='L'/>" +
                        Repeat("<x/>", 4 << 20) + "</r>",
                    "<r><ReturnValue code='0'/><Banner link='L'/><x/><x/>"},
        HostileCase{"CutBeforeItsLength",
                    "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000\r\n\r\n"
                    "<r><ReturnValue code='0'/><Banner link='L'",
                    "<r><ReturnValue code='0'/><Banner link='L'\r\n\r\n"},
        // Judged as it came, this part would pass for a success.
        HostileCase{"CutAfterTheSuccessMark",
                    "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000\r\n\r\n"
                    "<r><ReturnValue code='0'/><Banner link='L'/>",
                    "<r><ReturnValue code='0'/><Banner link='L'/>\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Peak memory of parsing a 50 MB element bomb with the reply settings, in a
// child process so that the figure is the parse's own.
TEST(HostileReplyMemory, ElementBombCostsAboutItsOwnSize)
{
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray bomb = "<r>" + Repeat("<x/>", 50 * 1024 * 1024 / 4) + "</r>";
        TXmlNode root;
        _XmlParseInfo info = _XmlParseInfo::Reply();
        const bool parsed = root.Parse(bomb, info).has_value();
        std::ifstream status("/proc/self/status");
        std::string line;
        long peak = 0;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                peak = std::atol(line.c_str() + 6);
        std::printf("  50 MB element bomb: parse %s, peak memory %ld MB\n", parsed ? "succeeded" : "failed",
                    peak / 1024);
        std::fflush(stdout);
        _exit(!parsed && peak < 300 * 1024 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace zv
