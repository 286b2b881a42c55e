// What a request leaves behind and how it names its address: the packed
// fields (login and password) never outlive the program in a file, and the
// server's address reaches the wire as configured.

#include "net/error_log.h"
#include "net/http_client.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "tests/net/capture_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zv {
namespace {

using test::CaptureServer;

// Reads one request whole and never answers, so that its sender waits
// until it is killed.
class SilentServer {
public:
    // The socket is set up before the thread starts, so Port() is valid once the constructor
    // returns.
    SilentServer()
    {
        m_listen = test::ListenOnLoopback(1, &m_port);
        m_thread = std::thread([this] { Run(); });
    }
    // Shutting down the listening socket lets a Run still blocked in accept return so join can
    // finish; the client socket is closed only after Run has ended.
    ~SilentServer()
    {
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
        if (m_client >= 0)
            close(m_client);
    }
    int Port() const { return m_port; }
    // Atomic, so the test thread can poll it without the mutex.
    bool Complete() const { return m_complete; }
    // Returns a copy taken under the lock, since Run may still be appending.
    QByteArray Request()
    {
        std::lock_guard lock(m_mutex);
        return m_request;
    }

private:
    // Serves one connection only and never writes a reply.
    void Run()
    {
        m_client = accept(m_listen, nullptr, nullptr);
        if (m_client < 0)
            return;
        timeval tv{10, 0};
        // A 10-second receive timeout ends the loop if the sender stalls.
        setsockopt(m_client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // Stays -1 until the header block has been seen.
        qsizetype wanted = -1;
        char buffer[65536];
        for (;;) {
            const ssize_t n = recv(m_client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            std::lock_guard lock(m_mutex);
            m_request.append(buffer, n);
            const qsizetype end = m_request.indexOf("\r\n\r\n");
            if (wanted < 0 && end >= 0) {
                // Lowercasing the header block makes the Content-Length match case-blind.
                const QByteArray head = m_request.left(end).toLower();
                const qsizetype at = head.indexOf("content-length:");
                // Header end + 4 + Content-Length; for example, headers ending at index 200 with
                // Content-Length 350 make 554. A missing length counts as a body of 0.
                wanted = end + 4 + (at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong());
            }
            // Complete once the whole request has arrived; the sender is then left waiting.
            if (wanted >= 0 && m_request.size() >= wanted) {
                m_complete = true;
                return;
            }
        }
    }

    // m_client is written by the Run thread and read by the destructor only after join.
    int m_listen = -1;
    int m_client = -1;
    int m_port = 0;
    std::atomic<bool> m_complete = false;
    std::mutex m_mutex;
    QByteArray m_request;
    std::thread m_thread;
};

// Files under folder whose bytes hold text.
QStringList FilesHolding(const QString& folder, const QByteArray& text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

// A child process sends a request and is killed while it waits, so no cleanup of its own can run;
// afterwards nothing the request wrote may remain.
TEST(PackedRequest, LeavesNoFileBehindWhenTheSenderIsKilled)
{
    QTemporaryDir work, temp;
    SilentServer server;
    const QByteArray password = "Tajne#Haslo-77";
    const pid_t child = fork();
    if (child == 0) {
        // The program's working folder and the system's temporary folder.
        if (chdir(work.path().toLocal8Bit().constData()) != 0)
            _exit(2);
        // Points TMPDIR at a folder of the test's own, which Qt uses as the temporary path on
        // Unix, so any temporary file lands where the test looks.
        setenv("TMPDIR", temp.path().toLocal8Bit().constData(), 1);
        THttpCompressedClient client(true);
        client.AddParam("command", "BeginNewOrder");
        client.AddParam("login", "demo");
        client.AddParam("password", QString::fromLatin1(password));
        client.Open(QStringLiteral("http://127.0.0.1:%1/zv.php").arg(server.Port()));
        client.Send(); // waits for a reply that never comes
        // _exit keeps the child from going back into the test runner.
        _exit(0);
    }
    // Waits at most 1000 × 10 ms, about 10 seconds, for the whole request.
    for (int i = 0; i < 1000 && !server.Complete(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // SIGKILL cannot be caught, so no destructor or exit handler removes files.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    ASSERT_TRUE(server.Complete());
    const QByteArray request = server.Request();
    // The same bytes as ever: the packed fields as a file part of their own.
    EXPECT_TRUE(request.contains("Content-Disposition: form-data; name=\"compressed_params\"; filename=\""));
    EXPECT_TRUE(request.contains(".tmp\"\r\n\r\n<compressed_params><command>BeginNewOrder</command>\n<login>demo</login>\n"
                                 "<password>" + password + "</password>\n</compressed_params>\r\n"));
    // Hidden entries count as well; the working folder must be empty.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(FilesHolding(temp.path(), password), QStringList());
    EXPECT_EQ(FilesHolding(work.path(), password), QStringList());
}

struct AddressCase {
    const char* name;
    QString base;
    QByteArray requestLine; // %1 stands for nothing: the port is not in it
};

// Lets gtest print a case by its name alone.
void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class AddressAsConfigured : public testing::TestWithParam<AddressCase> {};

// Expects exactly one request and compares its first line (method, path, version) with the case.
TEST_P(AddressAsConfigured, ReachesTheWireWithOnlySpacesEncoded)
{
    QTemporaryDir folder;
    // A fresh program folder for each case.
    SetNetProgramFolderForTesting(folder.path());
    CaptureServer server;
    SetServerBaseAddressForTesting(GetParam().base.arg(server.Port()));
    TServerConnector connector;
    QString link;
    // Called only to make one request; the banner is not used.
    connector.GetBanner(link);
    ASSERT_EQ(server.Requests().size(), 1u);
    const QByteArray request = server.Requests().at(0);
    EXPECT_EQ(request.left(request.indexOf("\r\n")), GetParam().requestLine);
}

// Dot segments stay as written, a space becomes %20, non-ASCII letters go out as the single bytes
// of the expected line, and existing escapes stay encoded.
INSTANTIATE_TEST_SUITE_P(
    Addresses, AddressAsConfigured,
    testing::Values(
        AddressCase{"Plain", QStringLiteral("http://127.0.0.1:%1/"), "POST /zv.php HTTP/1.0"},
        AddressCase{"DotSegments", QStringLiteral("http://127.0.0.1:%1/lab/./serwis/../zlecenia/"),
                    "POST /lab/./serwis/../zlecenia/zv.php HTTP/1.0"},
        AddressCase{"PolishLettersAndSpaces", QStringLiteral("http://127.0.0.1:%1/Zdjęcia ąść/"),
                    "POST /Zdj\xea" "cia%20\xb9\x9c\xe6/zv.php HTTP/1.0"},
        AddressCase{"EncodedStaysEncoded", QStringLiteral("http://127.0.0.1:%1/a%2Fb/%41/"),
                    "POST /a%2Fb/%41/zv.php HTTP/1.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The test expects Open to refuse an address holding CR LF.
TEST(AddressAsConfigured, LineBreaksInTheAddressAreRefused)
{
    THttpClient client;
    EXPECT_FALSE(client.Open(QStringLiteral("http://127.0.0.1:9/a\r\nX-Injected: 1/zv.php")));
}

} // namespace
} // namespace zv
