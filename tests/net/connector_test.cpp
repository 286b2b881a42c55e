// Server commands against the reference laboratory server and, for the
// reply rules, against canned replies.

#include "net/error_log.h"
#include "net/internet_handle.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "records/lenient_number.h"
#include "records/price_list.h"
#include "tests/net/capture_server.h"
#include "tests/net/labserver_process.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace zv {
namespace {

using test::CaptureServer;
using test::LabServerProcess;

// A missing file reads as empty, so checks that expect an empty log pass both when there is no
// error.log and when it is empty.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One labserver with the sample data for the whole suite; each test gets a
// fresh program folder (error.log, downloads).
class LabServerTest : public testing::Test {
protected:
    // Both objects are created on the heap so they live across every test of the suite. An ASSERT
    // failure here stops the setup, and the suite's tests then fail.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        ASSERT_TRUE(test::CopySampleData(s_dir->filePath("data")));
        s_server = new LabServerProcess;
        ASSERT_TRUE(s_server->Start(s_dir->filePath("data"), s_dir->filePath("store")));
    }
    static void TearDownTestSuite()
    {
        // Stop yields the server process's exit code, and a clean run is expected to end with 0.
        EXPECT_EQ(s_server->Stop(), 0);
        delete s_server;
        delete s_dir;
    }
    // The server is shared, so each test first clears any fault switch a previous test left set.
    // It also points the net layer at its own fresh folder and at the shared server.
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        SetNetProgramFolderForTesting(m_folder.path());
        SetServerBaseAddressForTesting(s_server->BaseAddress());
        SetTransferTimeoutsForTesting({5, 1, 2});
        Control("fault=none");
    }
    // Sets a fault switch of the server.
    static void Control(const QByteArray& query)
    {
        // An ASSERT inside this helper returns only from Control. A failed switch is recorded, but
        // the calling test keeps running.
        ASSERT_TRUE(s_server->Control(QString::fromLatin1(query))) << query.constData();
    }
    QByteArray Log() const { return ReadAll(m_folder.filePath("error.log")); }

    QTemporaryDir m_folder;
    static inline QTemporaryDir* s_dir = nullptr;
    static inline LabServerProcess* s_server = nullptr;
};

// Runs the connector's start-up reads against the sample data. It checks values, list sizes and
// fields, and expects that nothing is written to error.log.
TEST_F(LabServerTest, StartUpCatalogueSequenceReadsTheSampleData)
{
    TServerConnector c;
    QString value;
    ASSERT_TRUE(c.GetConfigVal("CURRENCY_NAME", value));
    EXPECT_EQ(value, "PLN");
    ASSERT_TRUE(c.GetConfigVal("SESSION_OPEN_PRICE", value));
    EXPECT_EQ(value, "2.50");
    ASSERT_TRUE(c.GetConfigVal("ADVERTISEMENT_START", value));
    EXPECT_EQ(value, s_server->BaseAddress() + "pages/advert.html");
    // An unknown key still counts as success and leaves the value empty.
    ASSERT_TRUE(c.GetConfigVal("NO_SUCH_KEY", value));
    EXPECT_TRUE(value.isEmpty());

    TPriceList prices;
    QString code = "WIOSNA10";
    ASSERT_TRUE(c.GetPrices("demo", "demo", code, prices, QString()));
    EXPECT_EQ(code, "WIOSNA10");
    EXPECT_EQ(prices.id, "2026-wiosna");
    ASSERT_EQ(prices.GetSize(), 5);
    const _format& f913 = prices.GetAt(0);
    EXPECT_EQ(f913.name, "9x13");
    EXPECT_EQ(f913.formatId, "F0913");
    EXPECT_EQ(f913.width, 89);
    EXPECT_EQ(f913.height, 127);
    ASSERT_EQ(f913.minPrices.size(), 3u);
    // The test requires 0.53 rather than 0.531. EXPECT_FLOAT_EQ allows only a few ULPs of
    // difference, so the discounted unit price must already come out as 0.53.
    EXPECT_FLOAT_EQ(f913.GetUnitPrice(49), 0.53f); // 10 % off 0.59
    EXPECT_FLOAT_EQ(f913.GetUnitPrice(150), 0.35f);
    EXPECT_TRUE(prices.GetAt(1).isDefault);
    EXPECT_EQ(prices.GetAt(4).GetMaxQuantity(), 50);

    // An unknown promotion code is cleared, yet the call succeeds. The first format then carries
    // its undiscounted 0.59 for one item.
    code = "NOPE";
    ASSERT_TRUE(c.GetPrices("demo", "demo", code, prices, "1"));
    EXPECT_TRUE(code.isEmpty());
    EXPECT_FLOAT_EQ(prices.GetAt(0).GetUnitPrice(1), 0.59f);

    std::vector<_LabInfo> labs;
    ASSERT_TRUE(c.GetLaboratories(prices.id, labs));
    ASSERT_EQ(labs.size(), 6u);
    EXPECT_EQ(labs[0].id, 1);
    EXPECT_EQ(labs[0].miasto, QString::fromUtf8("Kraków"));
    EXPECT_EQ(labs[4].name, QString::fromUtf8("Foto Długi Targ"));

    std::vector<_PaymentType> payments;
    ASSERT_TRUE(c.GetPaymentTypes(payments));
    ASSERT_EQ(payments.size(), 6u);
    EXPECT_EQ(payments[2].extengine, "przelewy24");
    EXPECT_EQ(payments[2].labsids, (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(payments[0].labsids.size(), 6u);
    EXPECT_FLOAT_EQ(payments[5].add_price, 1.5f);
    EXPECT_EQ(payments[5].name, QString::fromUtf8("Płatność kartą w punkcie"));
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(LabServerTest, CatalogueListsAppendOrRefillAsSpecified)
{
    TServerConnector c;
    // The list starts with one "old" entry and ends with three server entries. GetKadrowania
    // therefore refills the list, unlike GetGradations below, where two calls give 3 + 3 = 6.
    std::vector<_Kadrowanie> crops{{"old", "old"}};
    ASSERT_TRUE(c.GetKadrowania("demo", "demo", crops));
    ASSERT_EQ(crops.size(), 3u);
    EXPECT_EQ(crops[0].code, "kadr");

    QStringList papers;
    ASSERT_TRUE(c.GetGradations("F2030", papers));
    ASSERT_TRUE(c.GetGradations("F2030", papers));
    EXPECT_EQ(papers.size(), 6); // each call appends
    EXPECT_EQ(papers[2], QString::fromUtf8("satynowy"));

    QStringList promotions{"stale"};
    // GetPromotions replaces the "stale" list and still returns false. It also leaves a log entry
    // under its tag.
    EXPECT_FALSE(c.GetPromotions("5", promotions)); // always false, list filled
    EXPECT_EQ(promotions, (QStringList{"WIOSNA10", "GDANSK5"}));
    EXPECT_TRUE(Log().contains("?GetPromotions:1000"));

    QString link;
    ASSERT_TRUE(c.GetBanner(link)) << Log().constData();
    EXPECT_EQ(link, s_server->BaseAddress() + "pages/banner.html");
}

TEST_F(LabServerTest, AccountLifecycle)
{
    TServerConnector c;
    // The login is made unique from the current milliseconds, because the server keeps one store
    // for the whole suite.
    const QString login = "konto" + QString::number(QDateTime::currentMSecsSinceEpoch());
    _ClientInfo info;
    info.login = login;
    info.password = "tajne";
    info.imie = QString::fromUtf8("Zofia");
    info.nazwisko = QString::fromUtf8("Wójcik");
    info.kod = "00-950";
    info.email = login + "@example.com";
    ASSERT_TRUE(c.CreateNewClient(info));
    EXPECT_FALSE(c.CreateNewClient(info)); // login taken

    EXPECT_TRUE(c.IsClientLoginExist(login, "tajne", QString()));
    EXPECT_FALSE(c.IsClientLoginExist(login, "wrong", QString()));
    // With an empty password and an email given, the lookup goes by email: a registered address
    // answers true whatever login is passed.
    EXPECT_TRUE(c.IsClientLoginExist("someone-else", QString(), login + "@example.com"));
    EXPECT_FALSE(c.IsClientLoginExist("free-login", QString(), "free@example.com"));

    _ClientInfo read;
    // The pre-set "kept" survives GetClientInfo, which shows the call does not fill in the
    // password field.
    read.password = "kept";
    ASSERT_TRUE(c.GetClientInfo(login, "tajne", read));
    EXPECT_GT(read.id, 0u);
    EXPECT_EQ(read.nazwisko, QString::fromUtf8("Wójcik"));
    EXPECT_EQ(read.kod, "00-950");
    EXPECT_EQ(read.punkty, 20); // CLIENT_START_POINTS
    EXPECT_EQ(read.password, "kept");

    read.miasto = QString::fromUtf8("Łódź");
    // The record's own password is not sent. The "tajne" argument is the one the server checks, as
    // FieldsGoInTheCommandsOrder confirms with password=arg.
    read.password = "not sent";
    ASSERT_TRUE(c.UpdateClientInfo("tajne", read));
    _ClientInfo again;
    ASSERT_TRUE(c.GetClientInfo(login, "tajne", again));
    EXPECT_EQ(again.miasto, QString::fromUtf8("Łódź"));

    EXPECT_TRUE(c.RemindPassword(login + "@example.com"));
    EXPECT_FALSE(c.RemindPassword("nobody@example.com"));
}

// A form-decoding server gets the customer's text back whole: "&", "=",
// "+" and "%" no longer cut or change a value.
TEST_F(LabServerTest, FormCharactersReachTheServerWhole)
{
    TServerConnector c;
    const QString login = "firma" + QString::number(QDateTime::currentMSecsSinceEpoch());
    _ClientInfo info;
    info.login = login;
    // Each of "&", "=", "+" and "%" would split or change a form value if it were sent raw. The
    // round trip through the server must return all of them unchanged.
    info.password = "a&b=c+d%e";
    info.nazwisko = QStringLiteral("Foto & Syn s.c.");
    info.ulica = QStringLiteral("Rynek 1+2 = 3 (50%)");
    info.email = login + "@example.com";
    ASSERT_TRUE(c.CreateNewClient(info));
    _ClientInfo read;
    ASSERT_TRUE(c.GetClientInfo(login, "a&b=c+d%e", read));
    EXPECT_EQ(read.nazwisko, QStringLiteral("Foto & Syn s.c."));
    EXPECT_EQ(read.ulica, QStringLiteral("Rynek 1+2 = 3 (50%)"));
}

TEST_F(LabServerTest, PreconditionsSendNothing)
{
    TServerConnector c;
    QString value = "x";
    // These two fail before any request is made and write nothing to the log. The three calls
    // below instead fail with a log entry whose Response line is empty.
    EXPECT_FALSE(c.GetConfigVal(QString(), value));
    EXPECT_FALSE(c.UpdateClientInfo(QString(), _ClientInfo{}));
    EXPECT_TRUE(Log().isEmpty()) << "these two fail without a log entry";

    _ClientInfo info;
    EXPECT_FALSE(c.GetClientInfo(QString(), "p", info));
    EXPECT_FALSE(c.IsClientLoginExist(QString(), QString(), QString()));
    std::vector<_Kadrowanie> crops;
    EXPECT_FALSE(c.GetKadrowania("u", QString(), crops));
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains("?GetClientInfo:380 ---\r\nResponse:\r\n\t\r\n\r\n"));
    EXPECT_TRUE(log.contains("?IsClientLoginExist:313"));
    EXPECT_TRUE(log.contains("?GetKadrowania:764"));
}

// One fault of the shared server. A non-empty control selects the fault switch, and the two flags
// say what the log must show and how many commands to try.
struct FaultCase {
    const char* name;
    const char* control; // empty: the server is not reachable
    bool replyInLog;     // the reply text is in the log entry
    bool everyCommand;   // false: one command is enough (the slow cases)
};

// Every command of the connectors, with its log tag.
struct Command {
    const char* tag;
    std::function<bool(TServerConnector&)> call;
};

// Builds a fresh list on each call. Every lambda owns its output values, so the commands do not
// affect each other. Each tag must match what the connector writes to error.log.
std::vector<Command> AllCommands()
{
    return {
        {"?GetConfigVal:698", [](TServerConnector& c) { QString v; return c.GetConfigVal("CURRENCY_NAME", v); }},
        {"?GetBanner:214", [](TServerConnector& c) { QString v; return c.GetBanner(v); }},
        {"?GetLaboratories:565", [](TServerConnector& c) { std::vector<_LabInfo> v; return c.GetLaboratories("1", v); }},
        {"?GetPaymentTypes:643", [](TServerConnector& c) { std::vector<_PaymentType> v; return c.GetPaymentTypes(v); }},
        {"?GetKadrowania:764", [](TServerConnector& c) { std::vector<_Kadrowanie> v; return c.GetKadrowania("demo", "demo", v); }},
        {"?GetGradations:824", [](TServerConnector& c) { QStringList v; return c.GetGradations("F1015", v); }},
        {"?GetPromotions:1000", [](TServerConnector& c) { QStringList v; return c.GetPromotions("1", v); }},
        {"?GetPrices:949", [](TServerConnector& c) { TPriceList p; QString code; return c.GetPrices("demo", "demo", code, p, "1"); }},
        {"?RemindPassword:260", [](TServerConnector& c) { return c.RemindPassword("jan.kowalski@example.com"); }},
        {"?IsClientLoginExist:313", [](TServerConnector& c) { return c.IsClientLoginExist("demo", "demo", QString()); }},
        {"?GetClientInfo:380", [](TServerConnector& c) { _ClientInfo i; return c.GetClientInfo("demo", "demo", i); }},
        {"?CreateNewClient:438", [](TServerConnector& c) {
             _ClientInfo i;
             // A new login on every call lets CreateNewClient succeed again in the recovery loop
             // after each fault case.
             i.login = "new" + QString::number(QDateTime::currentMSecsSinceEpoch());
             i.password = "x";
             return c.CreateNewClient(i);
         }},
        {"?UpdateClientInfo:501", [](TServerConnector& c) {
             _ClientInfo i;
             i.login = "demo";
             i.id = 1;
             i.imie = "Jan";
             i.nazwisko = "Kowalski";
             i.email = "jan.kowalski@example.com";
             return c.UpdateClientInfo("demo", i);
         }},
        {"?IsUpdateAvaliable:113", [](TServerConnector& c) { int n = 0; return c.IsUpdateAvaliable(n); }},
        {"?CheckForUpdate:211", [](TServerConnector& c) { QString p; return c.CheckForUpdate(0, p); }},
        {"?DownloadGDIPlus:288", [](TServerConnector& c) { QString p; return c.DownloadGDIPlus(p); }},
    };
}

class LabServerFault : public LabServerTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(LabServerFault, EveryCommandFailsAndLogs)
{
    const FaultCase& f = GetParam();
    // An empty control means the server is unreachable. The base address is moved to port 1 on
    // loopback instead of setting a switch.
    if (*f.control)
        Control(QByteArray(f.control) + "&count=0");
    else
        SetServerBaseAddressForTesting("http://127.0.0.1:1/");
    auto commands = AllCommands();
    // The slow cases try only the first command, GetConfigVal, to keep the run short.
    if (!f.everyCommand)
        commands.resize(1);
    for (const Command& command : commands) {
        // The log is removed before each command, so each entry is checked on its own.
        QFile::remove(m_folder.filePath("error.log"));
        TServerConnector c;
        EXPECT_FALSE(command.call(c)) << command.tag;
        const QByteArray log = Log();
        EXPECT_TRUE(log.startsWith("--- [")) << command.tag;
        EXPECT_TRUE(log.contains(QByteArray("], ") + command.tag + " ---\r\nResponse:\r\n\t")) << command.tag;
        // Only the GetConfigVal entry is checked for "<reply>". It appears exactly in the cases
        // where the server sent text before failing.
        if (QByteArrayView(command.tag).startsWith("?GetConfigVal")) {
            EXPECT_EQ(log.contains("<reply>"), f.replyInLog) << log.left(300).constData();
        }
    }

    // Without the fault the same commands work again (the update ones have
    // nothing to offer with the sample data).
    Control("fault=none");
    // Restores the address that the ServerDown case replaced.
    SetServerBaseAddressForTesting(s_server->BaseAddress());
    for (const Command& command : AllCommands()) {
        TServerConnector c;
        const QByteArrayView tag(command.tag);
        // These four are expected to fail even without a fault. GetPromotions always returns
        // false, and the sample data offers no update.
        const bool offered = !tag.startsWith("?GetPromotions") && !tag.startsWith("?IsUpdate") &&
                             !tag.startsWith("?CheckForUpdate") && !tag.startsWith("?DownloadGDIPlus");
        EXPECT_EQ(command.call(c), offered) << command.tag;
    }
}

// Each case is named for its fault. The 40 MB and stall cases run a single command.
INSTANTIATE_TEST_SUITE_P(
    Replies, LabServerFault,
    testing::Values(FaultCase{"ServerDown", "", false, true},
                    FaultCase{"NonText", "fault=nontext", false, true},
                    FaultCase{"Empty", "fault=empty", false, true},
                    FaultCase{"Malformed", "fault=malformed", true, true},
                    FaultCase{"CodeOtherThanZero", "fault=code&n=7", true, true},
                    // What arrived before the drop goes into the log.
                    FaultCase{"DroppedMidReply", "fault=drop&n=20", true, true},
                    FaultCase{"Huge40MB", "fault=huge&n=40", false, false},
                    FaultCase{"StopsAnsweringMidReply", "fault=stall", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each body must make the command fail rather than crash or hang. The bodies are 200000 bytes of
// "<", 100000 unclosed "<a>" tags (300000 bytes of nesting), an attribute value of 5 MiB that
// never ends, and NUL bytes before the root.
TEST(Envelope, HostileReplyFailsWithoutHarm)
{
    QTemporaryDir folder;
    SetNetProgramFolderForTesting(folder.path());
    for (const QByteArray& body : {QByteArray(200000, '<'), QByteArray("<r>") + QByteArray(100000, 'a').replace("a", "<a>"),
                                   QByteArray("<r a='") + QByteArray(5 * 1024 * 1024, 'x'), QByteArray("\0\0\0<r>", 6)}) {
        // A new server per body. Its destructor at the end of each pass stops its thread before
        // the next one starts.
        CaptureServer server("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body);
        SetServerBaseAddressForTesting(QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()));
        TServerConnector c;
        QString value;
        EXPECT_FALSE(c.GetConfigVal("CURRENCY_NAME", value));
    }
}

TEST_F(LabServerTest, SlowButSteadyReplyStillArrives)
{
    // Per the slow fault further down, the pieces here come 20 ms apart. The steady trickle must
    // still count as a reply.
    Control("fault=slow&n=20");
    TServerConnector c;
    QString value;
    EXPECT_TRUE(c.GetConfigVal("CURRENCY_NAME", value));
    EXPECT_EQ(value, "PLN");
}

// A thread that installs a waiter is told while its commands wait, often
// enough to paint, and can give a command up.
class RecordingWait final : public ITransferWait {
public:
    // Installs itself as this thread's waiter and puts the previous one back in the destructor, so
    // scopes can nest. It must live on the thread that runs the commands.
    explicit RecordingWait(std::chrono::milliseconds quietLimit) : m_quietLimit(quietLimit)
    {
        m_previous = SetThreadTransferWait(this);
    }
    ~RecordingWait() override { SetThreadTransferWait(m_previous); }
    // The first call only sets the time mark, and later calls record the longest gap between
    // calls. Returning false gives the command up: with a 400 ms limit, the call where quiet
    // reaches 400 ms ends the wait.
    bool Waiting(const TransferWaitState& state) override
    {
        const auto now = std::chrono::steady_clock::now();
        if (calls > 0)
            longestGap = std::max(longestGap, now - m_last);
        m_last = now;
        ++calls;
        longestQuiet = std::max(longestQuiet, state.quiet);
        return state.quiet < m_quietLimit;
    }
    // Counted once per command; both scopes below expect exactly one.
    void Done() override { ++done; }

    int calls = 0;
    int done = 0;
    std::chrono::steady_clock::duration longestGap{};
    std::chrono::milliseconds longestQuiet{0};

private:
    ITransferWait* m_previous = nullptr;
    std::chrono::milliseconds m_quietLimit;
    std::chrono::steady_clock::time_point m_last;
};

TEST_F(LabServerTest, WaiterIsToldWhileACommandWaitsAndCanGiveItUp)
{
    using namespace std::chrono_literals;
    // Per the comment below, 30 is the transfer's own limit, which the stall case must beat by
    // far.
    SetTransferTimeoutsForTesting({5, 1, 30});
    {
        // The pickup points' reply in 64-byte pieces 100 ms apart.
        Control("fault=slow&n=100");
        RecordingWait wait(10s);
        TServerConnector c;
        std::vector<_LabInfo> labs;
        // An empty lab id is enough to get the whole pickup-point list.
        EXPECT_TRUE(c.GetLaboratories(QStringLiteral(""), labs));
        EXPECT_FALSE(labs.empty());
        EXPECT_GT(wait.calls, 10);
        // The pieces come 100 ms apart, so a gap under 200 ms shows that the waiter is called
        // about once per piece.
        EXPECT_LT(wait.longestGap, 200ms) << "the library alone reports about once a second";
        EXPECT_LT(wait.longestQuiet, 1s);
        EXPECT_EQ(wait.done, 1);
    }
    {
        // Half a reply, then nothing: given up by the waiter long before
        // the transfer's own 30 s limit.
        Control("fault=stall");
        RecordingWait wait(400ms);
        TServerConnector c;
        QString value;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(c.GetConfigVal("CURRENCY_NAME", value));
        // Five seconds is far below the 30 s transfer limit, so the waiter's 400 ms refusal is
        // what ended the command.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_GE(wait.longestQuiet, 400ms);
        EXPECT_EQ(wait.done, 1);
        EXPECT_TRUE(Log().contains("GetConfigVal")) << Log().constData();
    }
}

TEST_F(LabServerTest, ErrorLogFirstEntryOfARunReplacesTheFile)
{
    // Text from an earlier run must disappear when the first entry is written, while later entries
    // of the same run are appended.
    QFile old(m_folder.filePath("error.log"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old run\r\n");
    old.close();

    TServerConnector c;
    EXPECT_FALSE(c.IsClientLoginExist("no-such-login", QString(), QString()));
    EXPECT_FALSE(c.RemindPassword("nobody@example.com"));
    const QByteArray log = Log();
    EXPECT_FALSE(log.contains("old run"));
    // Each entry is a "--- [yyyy-mm-dd hh:mm:ss], tag ---" line, then "Response:", then the reply
    // indented by a tab, then blank lines. The two entries must appear in order and nothing else
    // may follow.
    const QRegularExpression entry(
        "^--- \\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\], \\?IsClientLoginExist:313 ---\r\n"
        "Response:\r\n\t<reply><ReturnValue code=\"1\" message=\"no such login\"/></reply>\r\n\r\n\r\n"
        "--- \\[[^\\]]+\\], \\?RemindPassword:260 ---\r\nResponse:\r\n\t<reply>.*</reply>\r\n\r\n\r\n$");
    // On failure the log is printed percent-encoded, with the listed characters kept. CR, LF and
    // tab then show as %0D, %0A and %09.
    EXPECT_TRUE(entry.match(QString::fromLatin1(log)).hasMatch()) << log.toPercentEncoding(" <>=/\\\"-[]:,.?").constData();
}

TEST_F(LabServerTest, NoUpdateOfferedIsLogged)
{
    TServerConnector c;
    // The sentinel -5 stays, which shows that packets is untouched when no update is offered.
    int packets = -5;
    EXPECT_FALSE(c.IsUpdateAvaliable(packets));
    EXPECT_EQ(packets, -5);
    EXPECT_TRUE(Log().contains("?IsUpdateAvaliable:113"));
    QString path;
    EXPECT_FALSE(c.DownloadGDIPlus(path));
    EXPECT_TRUE(Log().contains("?DownloadGDIPlus:288 ---\r\nResponse:\r\n\t<reply><ReturnValue code=\"1\""));
}

// Without a server the name falls back to "PLN". An empty name is not kept, so the next call asks
// again, giving two requests. "EUR" is kept after one request. The final reset stops later tests
// from seeing the cached value.
TEST(CurrencyName, FallsBackToPlnWithoutServerAndAsksAgainForAnEmptyName)
{
    QTemporaryDir folder;
    SetNetProgramFolderForTesting(folder.path());
    SetServerBaseAddressForTesting("http://127.0.0.1:1/");
    ResetCurrencyNameForTesting();
    EXPECT_EQ(GetCurrencyName(), "PLN");

    CaptureServer empty("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
                        "<r><ReturnValue code=\"0\"/><configval value=\"\"/></r>");
    SetServerBaseAddressForTesting(QStringLiteral("http://127.0.0.1:%1/").arg(empty.Port()));
    ResetCurrencyNameForTesting();
    EXPECT_EQ(GetCurrencyName(), "");
    EXPECT_EQ(GetCurrencyName(), "");
    EXPECT_EQ(empty.Requests().size(), 2u);
    // The request body carries the command, the fixed version field, the key and partner_id=0, in
    // that order.
    EXPECT_TRUE(empty.Requests()[0].contains("command=GetConfigVal&zvver=5F0B2C71-8E4A-4D36-9A1E-3C7D2B9F6E04-47"
                                             "&id=CURRENCY_NAME&partner_id=0"));

    CaptureServer eur("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
                      "<r><ReturnValue code=\"0\"/><configval value=\"EUR\"/></r>");
    SetServerBaseAddressForTesting(QStringLiteral("http://127.0.0.1:%1/").arg(eur.Port()));
    ResetCurrencyNameForTesting();
    EXPECT_EQ(GetCurrencyName(), "EUR");
    EXPECT_EQ(GetCurrencyName(), "EUR");
    EXPECT_EQ(eur.Requests().size(), 1u);
    ResetCurrencyNameForTesting();
}

// The envelope's reading rules, on canned replies.
struct EnvelopeCase {
    const char* name;
    const char* body;
    bool success;
    const char* link; // after GetBanner
};

// The error.log exists exactly when GetBanner fails.
class Envelope : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(Envelope, JudgesTheReply)
{
    QTemporaryDir folder;
    SetNetProgramFolderForTesting(folder.path());
    CaptureServer server("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" + QByteArray(GetParam().body));
    SetServerBaseAddressForTesting(QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()));
    TServerConnector c;
    QString link = "unchanged";
    EXPECT_EQ(c.GetBanner(link), GetParam().success);
    EXPECT_EQ(link, QString::fromLatin1(GetParam().link));
    EXPECT_EQ(QFile::exists(folder.filePath("error.log")), !GetParam().success);
}

// Success needs a direct child ReturnValue whose code is exactly "0", and any one such child is
// enough. Element names match without regard to case. Banner is read only as a direct child of the
// root, and it is read even when the code refuses.
INSTANTIATE_TEST_SUITE_P(
    Rules, Envelope,
    testing::Values(
        EnvelopeCase{"CodeZero", "<r><ReturnValue code='0'/><Banner link='L'/></r>", true, "L"},
        EnvelopeCase{"CodeOne", "<r><ReturnValue code='1'/><Banner link='L'/></r>", false, "L"},
        EnvelopeCase{"LowerCaseNames", "<r><returnvalue code='0'/><banner link='L'/></r>", true, "L"},
        EnvelopeCase{"AnySuccessChildIsEnough", "<r><ReturnValue code='2'/><ReturnValue code='0'/></r>", true,
                     "unchanged"},
        EnvelopeCase{"CodeMustBeExactlyZero", "<r><ReturnValue code='00'/></r>", false, "unchanged"},
        EnvelopeCase{"NestedDeeperIsNotRead", "<r><ReturnValue code='0'/><x><Banner link='L'/></x></r>", true,
                     "unchanged"},
        EnvelopeCase{"RootWithoutChildren", "<r/>", false, "unchanged"},
        EnvelopeCase{"NotXml", "Fatal error: database down", false, "unchanged"},
        EnvelopeCase{"Truncated", "<r><ReturnValue code='0'/><Banner link='L", false, "unchanged"}),
    [](const auto& info) { return std::string(info.param.name); });

// Transport, HTTP status and ReturnValue stay three facts: the status is
// kept but never judged, and a transport failure has no status or code.
struct FactsCase {
    // Expected outcome of GetBanner against one canned reply, or against no listener at all.
    const char* name;
    const char* reply; // null: nothing listens
    bool success;
    bool transported;
    int status;
    const char* returnCode; // null: no ReturnValue
};

class CommandFacts : public testing::TestWithParam<FactsCase> {};

TEST_P(CommandFacts, AreKeptApart)
{
    const FactsCase& c = GetParam();
    QTemporaryDir folder;
    SetNetProgramFolderForTesting(folder.path());
    // The else branch opens a server and destroys it at once. The port was real, but nothing
    // listens on it by the time GetBanner connects.
    std::unique_ptr<CaptureServer> server;
    int port = 0;
    if (c.reply) {
        server = std::make_unique<CaptureServer>(QByteArray(c.reply));
        port = server->Port();
    } else {
        CaptureServer gone;
        port = gone.Port();
    }
    SetServerBaseAddressForTesting(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    TServerConnector connector;
    QString link;
    EXPECT_EQ(connector.GetBanner(link), c.success);
    // The outcome keeps transport, HTTP status and ReturnValue side by side for the last command.
    const _CommandOutcome& facts = connector.LastCommand();
    EXPECT_EQ(facts.http.transported, c.transported);
    EXPECT_EQ(facts.http.transportMessage.isEmpty(), c.transported);
    EXPECT_EQ(facts.http.status, c.status);
    EXPECT_EQ(facts.returnCode.isNull(), c.returnCode == nullptr);
    if (c.returnCode) {
        EXPECT_EQ(facts.returnCode, QByteArray(c.returnCode));
    }
    EXPECT_EQ(facts.Succeeded(), c.success);
}

// A 500 status with code 0 still succeeds, because the status is recorded but not judged.
INSTANTIATE_TEST_SUITE_P(
    Replies, CommandFacts,
    testing::Values(
        FactsCase{"ErrorStatusWithSuccess",
                  "HTTP/1.0 500 Internal Server Error\r\nContent-Type: text/xml\r\n\r\n<r><ReturnValue code='0'/></r>",
                  true, true, 500, "0"},
        FactsCase{"RefusedByTheServer", "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<r><ReturnValue code='7'/></r>",
                  false, true, 200, "7"},
        FactsCase{"NoReturnValue", "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n<r><Banner link='L'/></r>", false,
                  true, 200, nullptr},
        FactsCase{"NothingListens", nullptr, false, false, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty base address fails without a request, yet leaves an entry with an empty Response.
TEST(Envelope, NoServerAddressFailsAtOnceWithALogEntry)
{
    QTemporaryDir folder;
    SetNetProgramFolderForTesting(folder.path());
    SetServerBaseAddressForTesting(QString());
    TServerConnector c;
    QString link;
    EXPECT_FALSE(c.GetBanner(link));
    EXPECT_TRUE(ReadAll(folder.filePath("error.log")).contains("?GetBanner:214 ---\r\nResponse:\r\n\t\r\n\r\n"));
}

// Six calls, one request each. Every body's fields must follow the fixed order below.
TEST(Envelope, FieldsGoInTheCommandsOrder)
{
    QTemporaryDir folder;
    SetNetProgramFolderForTesting(folder.path());
    CaptureServer server;
    SetServerBaseAddressForTesting(QStringLiteral("http://127.0.0.1:%1/").arg(server.Port()));
    TServerConnector c;
    const QByteArray v = "zvver=5F0B2C71-8E4A-4D36-9A1E-3C7D2B9F6E04-47";
    TPriceList prices;
    QString code = "K1";
    c.GetPrices("u", "p", code, prices, "3");
    c.IsClientLoginExist("u", "p", QString());
    c.IsClientLoginExist("u", QString(), "e@x");
    QStringList grads;
    c.GetGradations("F1", grads);
    // With an empty lab id the command is still sent, as GetPromotion with an empty lab_id.
    c.GetPromotions(QString(), grads);
    _ClientInfo info;
    info.login = "l";
    // The record's "record" password is not sent; password=arg in the body comes from the
    // argument.
    info.password = "record";
    info.id = 9;
    info.kod = "00-950";
    c.UpdateClientInfo("arg", info);
    const auto r = server.Requests();
    ASSERT_EQ(r.size(), 6u);
    const auto body = [&](size_t i) { return r[i].mid(r[i].indexOf("\r\n\r\n") + 4); };
    // The promotion code goes out twice, as kodpromocji and as singlecode.
    EXPECT_EQ(body(0), "command=GetPrices&" + v + "&user=u&password=p&kodpromocji=K1&partner_id=0&lab_id=3&singlecode=K1");
    EXPECT_EQ(body(1), "command=IsClientLoginExist&" + v + "&user=u&password=p&partner_id=0");
    EXPECT_EQ(body(2), "command=IsClientLoginExist&" + v + "&user=u&email=e@x&partner_id=0");
    EXPECT_EQ(body(3), "command=GetGradations&" + v + "&format_id=F1");
    EXPECT_EQ(body(4), "command=GetPromotion&" + v + "&lab_id=&partner_id=0");
    EXPECT_EQ(body(5), "command=UpdateClientInfo&" + v + "&login=l&password=arg&id=9&imie=&nazwisko=&ulica=&kod=00-950"
                       "&miasto=&telefon=&komorka=&email=&firma=&nip=&partner_id=0");
}

// Expected integer and decimal readings of one text.
struct NumberCase {
    const char* text;
    int integer;
    double decimal;
};

class Lenient : public testing::TestWithParam<NumberCase> {};

TEST_P(Lenient, ReadsTheLeadingNumber)
{
    EXPECT_EQ(LenientInt(GetParam().text), GetParam().integer);
    EXPECT_DOUBLE_EQ(LenientDouble(GetParam().text), GetParam().decimal);
}

// The cases cover these rules. Leading spaces are skipped and a sign is taken. The read stops at
// the first character that cannot continue the number. "1e2" gives 1 as an integer but 100 as a
// decimal, and "10,50" stops at the comma. 99999999999 clamps to 2147483647 as an integer.
INSTANTIATE_TEST_SUITE_P(Numbers, Lenient,
                         testing::Values(NumberCase{"12", 12, 12}, NumberCase{"  -7x", -7, -7},
                                         NumberCase{"+3.75 zł", 3, 3.75}, NumberCase{"1e2", 1, 100},
                                         NumberCase{"abc", 0, 0}, NumberCase{"", 0, 0},
                                         NumberCase{"10,50", 10, 10}, NumberCase{"99999999999", 2147483647, 99999999999.0}));

struct NameCase {
    const char* header;
    const char* name; // null: refused
};

class ServedName : public testing::TestWithParam<NameCase> {};

TEST_P(ServedName, StaysAPlainNameInTheProgramFolder)
{
    // Returns no value when the header yields no plain file name for the program folder.
    const auto name = TServerConnector::ServedFileName(GetParam().header);
    if (GetParam().name) {
        EXPECT_EQ(name.value_or("<refused>"), QString::fromLatin1(GetParam().name));
    }
    else
        EXPECT_FALSE(name.has_value()) << qPrintable(*name);
}

// A bare name passes, and quotes stay part of it. These are refused: any path with "..", an
// absolute path, ".." itself, a backslash, an empty name, and a header without filename.
INSTANTIATE_TEST_SUITE_P(Headers, ServedName,
                         testing::Values(NameCase{"attachment; filename=setup.dll", "setup.dll"},
                                         NameCase{"attachment; filename=\"setup.dll\"", "\"setup.dll\""},
                                         NameCase{"attachment; filename=../../etc/passwd", nullptr},
                                         NameCase{"attachment; filename=/tmp/x", nullptr},
                                         NameCase{"attachment; filename=..", nullptr},
                                         NameCase{"attachment; filename=a\\b.dll", nullptr},
                                         NameCase{"attachment; filename=", nullptr},
                                         NameCase{"inline", nullptr}));

} // namespace
} // namespace zv
