// A customer's order is never lost by a crash while it is being sent: the
// sending program is killed (SIGKILL) at random moments, whole files and in
// parts, and the next start either offers the order again or finds it on
// the server under its number, completable from the order history.
//
// ZV_CRASH_KILLS sets the kills per transport (25); ZV_CRASH_SEED the seed.

#include "tests/net/labserver_process.h"
#include "tests/net/order_servers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QSettings>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <ostream>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zv {
namespace {

using namespace test;

// The sending program, started with its output on a pipe.
class Sender {
public:
    // Runs in folder cwd, the folder a program's temporary files would go.
    Sender(const QStringList& args, const QString& cwd)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> strings = {(BinDir() + "/zv_crash_sender").toStdString()};
        for (const QString& a : args)
            strings.push_back(a.toStdString());
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(cwd.toLocal8Bit().constData()) != 0)
                _exit(126);
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> argv;
            for (auto& s : strings)
                argv.push_back(s.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        m_out = fds[0];
    }
    ~Sender()
    {
        Kill();
        if (m_out >= 0)
            close(m_out);
    }

    // Reads output lines until one equals line; false at the end of output
    // or after timeoutMs.
    bool WaitFor(const QByteArray& line, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                const QByteArray got = m_buffer.left(end);
                m_buffer.remove(0, end + 1);
                m_lines << QString::fromLatin1(got);
                if (got == line)
                    return true;
                continue;
            }
            const int left = timeoutMs - int(timer.elapsed());
            pollfd p{m_out, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0)
                return false;
            char chunk[256];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, n);
        }
    }
    // True when the program had already ended.
    bool Kill()
    {
        if (m_pid <= 0)
            return true;
        int status = 0;
        const bool ended = waitpid(m_pid, &status, WNOHANG) == m_pid;
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
        return ended;
    }
    // Waits for the end; the output lines.
    QStringList Finish()
    {
        WaitFor("<end>", 120000);
        int status = 0;
        if (m_pid > 0)
            waitpid(m_pid, &status, 0);
        m_pid = -1;
        return m_lines;
    }
    const QStringList& Lines() const { return m_lines; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    QByteArray m_buffer;
    QStringList m_lines;
};

QByteArray Sha(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TransportCase {
    const char* name;
    const char* partSize; // POST_PART_SIZE
};

void PrintTo(const TransportCase& c, std::ostream* os)
{
    *os << c.name;
}

class CrashWhileSending : public testing::TestWithParam<TransportCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(CopySampleData(Path("data")));
        // No pickup-point choice and no minimum: every run sends.
        ASSERT_TRUE(SetConfigValues(Path("data"), {{"SELECT_LAB_ON_START", QString()},
                                                    {"MINIMAL_ORDER_PRICE", QString()},
                                                    {"POST_PART_SIZE", QString::fromLatin1(GetParam().partSize)}}));
        for (const char* sub : {"program", "documents", "photos", "cwd"})
            QDir().mkpath(Path(sub));
        ASSERT_TRUE(m_server.Start(Path("data"), Path("store")));
        // Unedited JPEGs below the printer's resolution go as they are, so
        // the store must hold them byte for byte.
        for (int i = 1; i <= 5; ++i) {
            QImage image(640, 480, QImage::Format_RGB32);
            quint32 x = quint32(i) * 2654435761u;
            for (int y = 0; y < image.height(); ++y)
                for (int c = 0; c < image.width(); ++c) {
                    x = x * 1664525u + 1013904223u;
                    image.setPixel(c, y, qRgb((c + (x >> 29)) & 255, (y * i) & 255, (x >> 24) & 255));
                }
            const QString path = Path(QStringLiteral("photos/p%1.jpg").arg(i));
            ASSERT_TRUE(image.save(path, "JPEG", 92));
            m_expected[QStringLiteral("p%1.jpg").arg(i)] = Sha(ReadFile(path));
        }
    }

    // queue: 1 sends two orders through the send queue, 2 only resumes it.
    QStringList Args(int resend = 0, int queue = 0) const
    {
        QStringList args = {"--server", m_server.BaseAddress(), "--program", Path("program"), "--documents",
                            Path("documents"), "--photos", Path("photos"), "--imaging", BinDir()};
        if (resend)
            args << "--resend" << QString::number(resend);
        if (queue)
            args << "--queue" << QString::number(queue);
        return args;
    }

    QString Work() const { return Path("documents/Zelvio"); }
    bool Pending() const { return QFile::exists(Work() + "/Sending.xml"); }
    QSet<int> Numbered() const
    {
        QSet<int> numbers;
        for (const QString& name : QDir(Work()).entryList({"*.xml"}, QDir::Files)) {
            bool ok = false;
            const int n = name.chopped(4).toInt(&ok);
            if (ok)
                numbers.insert(n);
        }
        return numbers;
    }
    QSet<int> ServerOrders() const
    {
        QSet<int> ids;
        for (const QString& name : QDir(Path("store/orders")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            ids.insert(name.toInt());
        return ids;
    }
    // The orders once the server is done with what the killed run had
    // already sent (the store stays the same for 150 ms).
    QSet<int> SettledServerOrders() const
    {
        QSet<int> ids = ServerOrders();
        for (int still = 0, polls = 0; still < 3 && polls < 40; ++polls) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            QSet<int> now = ServerOrders();
            still = now == ids ? still + 1 : 0;
            ids = std::move(now);
        }
        return ids;
    }
    // name -> (status, sha256) as the store lists them.
    std::map<QString, std::pair<QString, QString>> StoreFiles(int order) const
    {
        std::map<QString, std::pair<QString, QString>> files;
        const QStringList lines = QString::fromUtf8(ReadFile(Path(QStringLiteral("store/orders/%1/files.tsv").arg(order))))
                                      .split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split(u'\t');
            if (cells.size() >= 4)
                files[cells[0]] = {cells[1], cells[3]};
        }
        return files;
    }
    // Every file of the order arrived, each once under its own name, byte
    // for byte the user's photo.
    bool Complete(int order) const
    {
        const auto files = StoreFiles(order);
        if (files.size() != m_expected.size())
            return false;
        for (const auto& [name, record] : files) {
            const auto it = m_expected.find(name);
            if (it == m_expected.end() || record.first != "uploaded" ||
                Sha(ReadFile(Path(QStringLiteral("store/orders/%1/files/%2").arg(order).arg(name)))) != it->second)
                return false;
        }
        return QDir(Path(QStringLiteral("store/orders/%1/files").arg(order))).entryList(QDir::Files).size() ==
               qsizetype(m_expected.size());
    }
    bool NothingArrived(int order) const
    {
        for (const auto& [name, record] : StoreFiles(order))
            if (record.first != "toupload")
                return false;
        return true;
    }

    bool Control(const QString& query) { return m_server.Control(query); }

    QString Path(const QString& sub) const { return m_dir.filePath(sub); }

    QTemporaryDir m_dir;
    LabServerProcess m_server;
    std::map<QString, QByteArray> m_expected; // upload name -> sha256
};

TEST_P(CrashWhileSending, EveryOrderIsCompleteOrOfferedAgain)
{
    const int kills = qEnvironmentVariableIsSet("ZV_CRASH_KILLS") ? qEnvironmentVariableIntValue("ZV_CRASH_KILLS") : 25;
    const unsigned seed = qEnvironmentVariableIsSet("ZV_CRASH_SEED") ? unsigned(qEnvironmentVariableIntValue("ZV_CRASH_SEED"))
                                                                     : unsigned(std::random_device{}());
    std::mt19937 random(seed);

    // One undisturbed run measures how long sending takes.
    QElapsedTimer timer;
    Sender first(Args(), Path("cwd"));
    ASSERT_TRUE(first.WaitFor("sending")) << first.Lines().join("\n").toStdString();
    timer.start();
    first.Finish();
    const qint64 sendingMs = std::max<qint64>(timer.elapsed(), 50);
    ASSERT_EQ(Numbered().size(), 1);
    ASSERT_TRUE(Complete(*Numbered().begin()));

    int beforeOpen = 0, beforeNumber = 0, duringUpload = 0, afterComplete = 0, lost = 0, offered = 0;
    bool expectOffer = false;
    for (int k = 0; k < kills; ++k) {
        // Every fourth run the server answers BeginNewOrder slowly, which
        // widens the moment between the order's opening and its number.
        const bool slow = k % 4 == 1;
        if (slow) {
            ASSERT_TRUE(Control("fault=slow&n=300&command=BeginNewOrder"));
        }
        const QSet<int> numberedBefore = Numbered();
        const QSet<int> ordersBefore = ServerOrders();

        Sender sender(Args(), Path("cwd"));
        ASSERT_TRUE(sender.WaitFor("sending")) << sender.Lines().join("\n").toStdString();
        if (expectOffer) {
            EXPECT_TRUE(sender.Lines().contains("offered")) << "the unsent order was not offered again (run " << k << ")";
            offered += sender.Lines().contains("offered") ? 1 : 0;
        }
        // Half the kills fall into the first third of the run, where the
        // order is prepared and opened; the others anywhere in it.
        const qint64 span = k % 2 == 0 ? sendingMs / 3 : sendingMs * 6 / 5;
        std::uniform_int_distribution<qint64> delay(0, span * (slow ? 3 : 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        sender.Kill();
        Control("fault=none");

        const QSet<int> newNumbered = Numbered() - numberedBefore;
        const QSet<int> newOrders = SettledServerOrders() - ordersBefore;
        const bool pending = Pending();
        if (pending && newNumbered.isEmpty()) {
            (newOrders.isEmpty() ? beforeOpen : beforeNumber)++;
            for (int order : newOrders)
                EXPECT_TRUE(NothingArrived(order)) << "order " << order << " got files without a number";
        } else if (!pending && newNumbered.size() == 1) {
            const int order = *newNumbered.begin();
            if (Complete(order)) {
                ++afterComplete;
            } else {
                ++duringUpload;
                // The next start would offer it: its marker is there.
                EXPECT_TRUE(QFileInfo::exists(Work() + QStringLiteral("/%1.incomplete").arg(order))) << "order " << order;
                // "Wyślij brakujące pliki" from the order history.
                Sender resend(Args(order), Path("cwd"));
                resend.Finish();
                EXPECT_TRUE(Complete(order)) << "order " << order << " could not be completed";
                EXPECT_FALSE(QFileInfo::exists(Work() + QStringLiteral("/%1.incomplete").arg(order))) << "order " << order;
            }
        } else {
            ++lost;
            ADD_FAILURE() << "run " << k << ": pending " << pending << ", new numbered files " << newNumbered.size();
        }
        expectOffer = pending;
    }

    // The last start offers what is still pending and sends it through.
    Sender last(Args(), Path("cwd"));
    last.Finish();
    if (expectOffer) {
        EXPECT_TRUE(last.Lines().contains("offered"));
        offered += last.Lines().contains("offered") ? 1 : 0;
    }
    EXPECT_FALSE(Pending());

    // Every order on the server: complete under a number the client kept,
    // or opened by a run whose number never arrived, with nothing in it.
    const QSet<int> numbered = Numbered();
    int complete = 0, halfOpen = 0;
    for (int order : ServerOrders()) {
        if (numbered.contains(order)) {
            EXPECT_TRUE(Complete(order)) << "order " << order;
            ++complete;
        } else {
            EXPECT_TRUE(NothingArrived(order)) << "order " << order;
            // The start after the crash withdrew it: no order stays open.
            EXPECT_EQ(QSettings(Path(QStringLiteral("store/orders/%1/order.ini").arg(order)), QSettings::IniFormat)
                          .value("order/status")
                          .toString(),
                      "cancelled")
                << "order " << order;
            ++halfOpen;
        }
    }
    EXPECT_EQ(halfOpen, beforeNumber);
    // Killed while sending, the program left nothing in its working folder
    // (the packed request holds the login and password).
    EXPECT_EQ(QDir(Path("cwd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(lost, 0);
    std::printf("  %s, seed %u, %d kills within %lld ms of sending:\n"
                "    before the order was opened   %d (offered again)\n"
                "    before its number arrived     %d (offered again; the half-open order withdrawn at the next start)\n"
                "    during the uploads            %d (completed from the sent-order file)\n"
                "    after it was complete         %d\n"
                "    lost                          %d\n"
                "  offered again at start %d times; server: %d complete orders, %d half-open\n",
                GetParam().name, seed, kills, sendingMs, beforeOpen, beforeNumber, duringUpload, afterComplete, lost,
                offered, complete, halfOpen);
}

// Two orders go to the send queue in every run, and the run is killed at a
// random moment; each start resumes the queue. At the end every order the
// client numbered is on the server complete, each file once and byte for
// byte, and nothing stays queued.
TEST_P(CrashWhileSending, QueuedOrdersCompleteAfterKills)
{
    const int kills =
        qEnvironmentVariableIsSet("ZV_CRASH_KILLS") ? qEnvironmentVariableIntValue("ZV_CRASH_KILLS") / 2 + 1 : 12;
    const unsigned seed = qEnvironmentVariableIsSet("ZV_CRASH_SEED") ? unsigned(qEnvironmentVariableIntValue("ZV_CRASH_SEED"))
                                                                     : unsigned(std::random_device{}());
    std::mt19937 random(seed);

    QElapsedTimer timer;
    Sender first(Args(0, 1), Path("cwd"));
    ASSERT_TRUE(first.WaitFor("sending")) << first.Lines().join("\n").toStdString();
    timer.start();
    ASSERT_TRUE(first.WaitFor("drained", 120000)) << first.Lines().join("\n").toStdString();
    const qint64 sendingMs = std::max<qint64>(timer.elapsed(), 50);
    first.Finish();
    ASSERT_EQ(Numbered().size(), 2);
    for (int order : Numbered())
        ASSERT_TRUE(Complete(order)) << order;

    int resumed = 0;
    for (int k = 0; k < kills; ++k) {
        Sender sender(Args(0, 1), Path("cwd"));
        ASSERT_TRUE(sender.WaitFor("sending")) << sender.Lines().join("\n").toStdString();
        resumed += sender.Lines().filter(QRegularExpression("^resumed ")).isEmpty() ? 0 : 1;
        std::uniform_int_distribution<qint64> delay(0, sendingMs * 6 / 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        sender.Kill();
    }
    // The last start resumes what is queued and sends it through.
    Sender last(Args(0, 2), Path("cwd"));
    ASSERT_TRUE(last.WaitFor("drained", 120000)) << last.Lines().join("\n").toStdString();
    last.Finish();
    EXPECT_TRUE(QFile(Work() + "/Queue.txt").size() == 0 || !QFile::exists(Work() + "/Queue.txt"));
    EXPECT_TRUE(QDir(Work() + "/Queue").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());

    // Orders killed before they reached the queue are finished as before:
    // from the order history.
    int fromHistory = 0;
    for (int order : Numbered()) {
        if (QFileInfo::exists(Work() + QStringLiteral("/%1.incomplete").arg(order))) {
            ++fromHistory;
            Sender resend(Args(order), Path("cwd"));
            resend.Finish();
        }
    }
    const QSet<int> numbered = Numbered();
    int complete = 0;
    for (int order : SettledServerOrders()) {
        if (numbered.contains(order)) {
            EXPECT_TRUE(Complete(order)) << "order " << order;
            complete += Complete(order) ? 1 : 0;
        } else {
            EXPECT_TRUE(NothingArrived(order)) << "order " << order;
        }
    }
    EXPECT_EQ(QDir(Path("cwd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    std::printf("  %s, seed %u, %d kills within %lld ms of sending two queued orders:\n"
                "    starts that resumed the queue %d, orders finished from the history %d, complete orders %d\n",
                GetParam().name, seed, kills, sendingMs, resumed, fromHistory, complete);
}

INSTANTIATE_TEST_SUITE_P(Transports, CrashWhileSending,
                         testing::Values(TransportCase{"WholeFiles", ""}, TransportCase{"Parts", "-64"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
