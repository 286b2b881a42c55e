// The table of issue 21: labserver's fault switches x the moments of a send
// (opening, first file, middle file, last file, closing) x the roads (whole
// files, parts, FTP). Every send ends in one of two states only:
//   - the order complete on the server, every file once and byte-identical,
//     with one success message; or
//   - no success message, the customer told the order is incomplete (or
//     could not be opened), the order kept in the window, and an incomplete
//     order finishable at the next start;
// never more than a bounded number of requests, never an order left open on
// the server. One line per case gives the figures: requests sent, time to
// the final message (with the pauses the retries would wait), orders left
// open.

#include "tests/order/dispatch_support.h"

#include "net/internet_handle.h"
#include "order/incomplete_orders.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSettings>

#include <numeric>
#include <tuple>

namespace zv {
namespace {

using namespace test;

enum class Road { Whole, Parts, Ftp };
enum class Moment { Opening = -1, Closing = 0, First = 1, Middle = 2, Last = 4 };

const char* RoadName(Road r)
{
    return r == Road::Whole ? "whole" : r == Road::Parts ? "parts" : "ftp";
}

const char* MomentName(Moment m)
{
    switch (m) {
    case Moment::Opening: return "opening";
    case Moment::First: return "first";
    case Moment::Middle: return "middle";
    case Moment::Last: return "last";
    case Moment::Closing: return "closing";
    }
    return "?";
}

// Requests a send may cost at most, whatever the server does.
constexpr quint64 kRequestBound = 100;

using TableCase = std::tuple<const char*, Moment, Road>;

class SendTable : public FaultSession, public testing::WithParamInterface<TableCase> {
protected:
    void Apply(const QString& fault, Moment moment)
    {
        if (fault == "killed") {
            m_server.Stop();
            m_killed = true;
            return;
        }
        const QString command = moment == Moment::Opening ? "BeginNewOrder"
                                : moment == Moment::Closing ? QString()
                                                            : "SendOrderFile";
        const QString only = command.isEmpty() ? QString() : "&command=" + command;
        if (fault == "refuse") {
            if (moment == Moment::Opening || moment == Moment::Closing) {
                ASSERT_TRUE(Control("fault=code&n=1&count=0" + only));
            } else {
                ASSERT_TRUE(Control("fault=refuse_files&n=100000"));
                ASSERT_TRUE(Control("fault=refuse_parts&n=100000"));
            }
        } else if (fault == "drop") {
            ASSERT_TRUE(Control("fault=drop&n=30&count=1" + only));
        } else if (fault == "code") {
            ASSERT_TRUE(Control("fault=code&n=5&count=1" + only));
        } else if (fault == "huge") {
            ASSERT_TRUE(Control("fault=huge&n=3&count=1" + only));
        } else {
            ASSERT_TRUE(Control("fault=" + fault + "&count=1" + only));
        }
    }

    bool m_killed = false;
};

TEST_P(SendTable, EndsCompleteOrHonestlyIncomplete)
{
    const auto [faultName, moment, road] = GetParam();
    const QString fault = QString::fromLatin1(faultName);
    FtpServerProcess ftp;
    QList<std::pair<QString, QString>> config = {{"POST_PART_SIZE", QString()}};
    if (road == Road::Parts)
        config = {{"POST_PART_SIZE", "-96"}};
    if (road == Road::Ftp) {
        QDir().mkpath(Path("ftp"));
        ASSERT_TRUE(ftp.Start(Path("ftp")));
        config << std::pair{QStringLiteral("FTP_SERVER"), ftp.Address()}
               << std::pair{QStringLiteral("FTP_USER"), QStringLiteral("lab")}
               << std::pair{QStringLiteral("FTP_PASSWORD"), QStringLiteral("secret")};
    }
    StartServer(config);
    MakeOrder();
    bool applied = false;
    m_windows.progress.onFile = [&](int n) {
        if (!applied && n == int(moment)) {
            applied = true;
            Apply(fault, moment);
        }
    };

    const quint64 requestsBefore = TransfersStarted();
    QElapsedTimer clock;
    clock.start();
    TOrderDispatch dispatch(*m_doc, Seams());
    const DispatchOutcome outcome = dispatch.SendOrder(0);
    const qint64 elapsed = clock.elapsed();
    const quint64 requests = TransfersStarted() - requestsBefore;
    const int pauses = std::accumulate(m_waits.begin(), m_waits.end(), 0);
    EXPECT_TRUE(applied) << "the moment came";
    const int order = dispatch.order().order_id;

    const char* state = "?";
    if (outcome == DispatchOutcome::Sent) {
        state = "complete";
        EXPECT_EQ(SuccessMessages(), 1);
        ExpectStoreHoldsPreparedFiles(order, 4);
        EXPECT_EQ(m_doc->photos().GetSize(), 0);
        EXPECT_TRUE(IncompleteOrders(m_doc->WorkingFolder(), "demo").isEmpty());
    } else {
        EXPECT_TRUE(outcome == DispatchOutcome::Incomplete || outcome == DispatchOutcome::OpenFailed)
            << int(outcome);
        EXPECT_EQ(SuccessMessages(), 0) << "never a success message for an incomplete order";
        EXPECT_EQ(m_messages.icons().back(), MsgIcon::Warning);
        EXPECT_EQ(m_doc->photos().GetSize(), 4) << "the order stays in the window";
        if (outcome == DispatchOutcome::Incomplete) {
            state = "incomplete, finished later";
            EXPECT_EQ(m_messages.texts().last(), LoadString(32900, {QString::number(order)}));
            EXPECT_TRUE(QFileInfo::exists(m_doc->OrderFilePathFor(order)));
            ASSERT_EQ(IncompleteOrders(m_doc->WorkingFolder(), "demo"), QList<int>{order});
            // Finishable: the next start, the server back and well.
            m_windows.progress.onFile = nullptr;
            if (m_killed) {
                ASSERT_TRUE(m_server.Start(Path("data"), Path("store"), {"--ftp-root", Path("ftp")}));
                SetServerBaseAddressForTesting(m_server.BaseAddress());
            } else {
                ASSERT_TRUE(Control("fault=none"));
            }
            m_doc->RemoveAllPhotos();
            m_messages.answer = MsgResult::Yes;
            OfferIncompleteOrders(*m_doc, Seams());
            EXPECT_EQ(m_messages.icons().back(), MsgIcon::Information);
            ExpectStoreHoldsPreparedFiles(order, 4);
            EXPECT_TRUE(IncompleteOrders(m_doc->WorkingFolder(), "demo").isEmpty());
        } else {
            state = "not opened, kept";
            EXPECT_EQ(m_requests, 0) << "no file goes to an order that did not open";
        }
    }
    const QStringList open = OpenOrdersOnStore();
    EXPECT_TRUE(open.isEmpty()) << "ghost orders: " << open.join(" ").toStdString();
    EXPECT_LE(requests, kRequestBound);
    EXPECT_LT(QFileInfo(Path("program/error.log")).size(), 200 * 1024);
    std::printf("TABLE %-9s %-7s %-5s | %-26s | requests %3llu | final message after %5lld ms + %3d s of pauses | "
                "orders left open %lld\n",
                faultName, MomentName(moment), RoadName(road), state, requests, elapsed, pauses,
                qint64(open.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SendTable,
    testing::Combine(testing::Values("refuse", "drop", "stall", "malformed", "huge", "code", "killed"),
                     testing::Values(Moment::Opening, Moment::First, Moment::Middle, Moment::Last, Moment::Closing),
                     testing::Values(Road::Whole, Road::Parts, Road::Ftp)),
    [](const testing::TestParamInfo<TableCase>& info) {
        return std::string(std::get<0>(info.param)) + "_" + MomentName(std::get<1>(info.param)) + "_" +
               RoadName(std::get<2>(info.param));
    });

} // namespace
} // namespace zv
