// Sends that end badly must end honestly: against the reference server's
// fault switches at every moment of the send and on every road, a send ends
// either with the order complete on the server (every file once, byte for
// byte) or with the customer told it is incomplete, the order kept and
// finishable. Never a success message for an incomplete order, never an
// unbounded number of requests, never an order left open on the server.

#include "tests/order/dispatch_support.h"

#include "net/internet_handle.h"
#include "order/incomplete_orders.h"
#include "order/photo_check.h"
#include "xml/xml_node.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSettings>

namespace zv {
namespace {

using namespace test;

class SendFaults : public FaultSession {
protected:
    // Starts the server again on the same store, as after a restart.
    void RestartServer()
    {
        m_server.Stop();
        ASSERT_TRUE(m_server.Start(Path("data"), Path("store"), {"--ftp-root", Path("ftp")}));
        SetServerBaseAddressForTesting(m_server.BaseAddress());
    }
};

// The server killed while the second of the files uploads and left
// down: no success, the order stays and is finished at the next start.
TEST_F(SendFaults, ServerGoneMidSendIsIncompleteAndFinishedAtTheNextStart)
{
    StartServer({{"POST_PART_SIZE", QString()}});
    MakeOrder();
    m_windows.progress.onFile = [this](int n) {
        if (n == 2)
            m_server.Stop();
    };
    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Incomplete);
    const int order = dispatch.order().order_id;
    ASSERT_GT(order, 0);
    EXPECT_EQ(SuccessMessages(), 0);
    EXPECT_EQ(m_messages.texts().last(), LoadString(32900, {QString::number(order)}));
    EXPECT_EQ(m_doc->photos().GetSize(), 4) << "the order stays in the window";
    EXPECT_TRUE(QFileInfo::exists(m_doc->OrderFilePathFor(order))) << "and as its local copy";
    EXPECT_EQ(Joined(m_waits), "10,20,40");
    EXPECT_LE(m_requests, 1 + 4);

    // The next start: the server is back; the customer is asked and says yes.
    m_windows.progress.onFile = nullptr;
    RestartServer();
    m_waits.clear();
    m_doc->RemoveAllPhotos();
    m_messages.answer = MsgResult::Yes;
    OfferIncompleteOrders(*m_doc, Seams());
    EXPECT_TRUE(m_messages.texts().contains(
        QStringLiteral("Zlecenie %1 nie zostało wysłane w całości. Dokończyć wysyłanie?").arg(order)));
    ExpectStoreHoldsPreparedFiles(order, 4);
    EXPECT_EQ(m_messages.icons().back(), MsgIcon::Information);
    EXPECT_EQ(SuccessMessages(), 1);
    EXPECT_TRUE(IncompleteOrders(m_doc->WorkingFolder(), "demo").isEmpty());
    EXPECT_TRUE(OpenOrdersOnStore().isEmpty()) << OpenOrdersOnStore().join(" ").toStdString();
}

// A reply to BeginNewOrder without a number sends nothing, and the
// order the server opened is withdrawn (item 6).
TEST_F(SendFaults, MalformedOpeningReplyIsNoNumber)
{
    StartServer({{"POST_PART_SIZE", QString()}}, {"malformed:0:1:BeginNewOrder"});
    MakeOrder();
    TOrderDispatch dispatch(*m_doc, Seams());
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::OpenFailed);
    EXPECT_EQ(m_requests, 0) << "no file goes";
    EXPECT_EQ(m_messages.texts().last(), LoadString(32797));
    EXPECT_EQ(m_doc->photos().GetSize(), 4);
    EXPECT_TRUE(OpenOrdersOnStore().isEmpty()) << OpenOrdersOnStore().join(" ").toStdString();
}

// A refused withdrawal is not reported as a cancel.
TEST_F(SendFaults, RefusedCancelIsNotACancel)
{
    StartServer({{"POST_PART_SIZE", QString()}}, {"code:1:1:CancelNewOrder"});
    MakeOrder();
    m_windows.progress.cancelAtFile = 2;
    TOrderDispatch dispatch(*m_doc, Seams());
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::Incomplete);
    const int order = dispatch.order().order_id;
    EXPECT_FALSE(m_messages.texts().contains(LoadString(32798)));
    EXPECT_EQ(m_messages.texts().last(), LoadString(32901, {QString::number(order)}));
    EXPECT_EQ(IncompleteOrders(m_doc->WorkingFolder(), "demo"), QList<int>{order});
}

// "Anuluj" during a stalled BeginNewOrder answers at once, and the
// order the stalled request opened is withdrawn.
TEST_F(SendFaults, CancelDuringAStalledOpeningAnswersAtOnce)
{
    // The transfer limits stay long: only the cancel may end the wait.
    SetTransferTimeoutsForTesting(m_timeouts);
    StartServer({{"POST_PART_SIZE", QString()}}, {"stall:0:1:BeginNewOrder"});
    MakeOrder();
    m_windows.progress.cancelAfterMs = 300;
    TOrderDispatch dispatch(*m_doc, Seams());
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::Cancelled);
    const qint64 answer = FakeProgress::SteadyMs() - m_windows.cancelledAtMs;
    std::printf("cancel answered after %lld ms\n", answer);
    EXPECT_GE(m_windows.cancelledAtMs, 0);
    EXPECT_LT(answer, 500);
    EXPECT_EQ(m_messages.texts().last(), LoadString(32798));
    EXPECT_EQ(m_requests, 0);
    EXPECT_TRUE(OpenOrdersOnStore().isEmpty()) << OpenOrdersOnStore().join(" ").toStdString();
}

// A cancel while the photos are prepared ends the send there; no
// order is opened.
TEST_F(SendFaults, CancelWhilePreparingOpensNoOrder)
{
    StartServer({{"POST_PART_SIZE", QString()}});
    MakeOrder();
    m_windows.progress.cancelAtPreparing = 2;
    TOrderDispatch dispatch(*m_doc, Seams());
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::Cancelled);
    EXPECT_EQ(m_windows.preparing.size(), 2) << "the photos after the cancel are not prepared";
    EXPECT_EQ(m_messages.texts().last(), LoadString(32798));
    EXPECT_EQ(m_requests, 0);
    EXPECT_TRUE(QDir(Path("store/orders")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_EQ(m_doc->photos().GetSize(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m_doc->photos().GetAt(i)->WorkPath, m_doc->photos().GetAt(i)->Path);
}

// A cancel while the missing files of an order are prepared leaves the
// order as it was: incomplete, still to be finished, not "cancelled".
TEST_F(SendFaults, CancelWhilePreparingMissingFilesKeepsTheOrderIncomplete)
{
    StartServer({{"POST_PART_SIZE", QString()}}, {"refuse_files:1000"});
    MakeOrder();
    TOrderDispatch first(*m_doc, Seams());
    ASSERT_EQ(first.SendOrder(0), DispatchOutcome::Incomplete);
    const int order = first.order().order_id;
    m_doc->RemoveAllPhotos();
    TXmlNode document;
    ASSERT_TRUE(m_doc->LoadOrderFile(document, order));
    ASSERT_TRUE(m_doc->RestoreOrder(document, order));
    m_windows.preparing.clear();
    m_windows.progress.cancelAtPreparing = 1;
    TOrderDispatch resend(*m_doc, Seams());
    EXPECT_EQ(resend.SendOrder(order), DispatchOutcome::Incomplete);
    EXPECT_EQ(m_messages.texts().last(), LoadString(32900, {QString::number(order)}));
    EXPECT_FALSE(m_messages.texts().contains(LoadString(32798)));
    EXPECT_EQ(IncompleteOrders(m_doc->WorkingFolder(), "demo"), QList<int>{order});
    QSettings ini(Path(QStringLiteral("store/orders/%1/order.ini").arg(order)), QSettings::IniFormat);
    EXPECT_EQ(ini.value("order/status").toString(), "toupload");
}

// Refused parts are tried a bounded number of times, then the send
// ends as incomplete; error.log stays small.
TEST_F(SendFaults, RefusedPartsEndAfterBoundedTries)
{
    StartServer({{"POST_PART_SIZE", "-96"}}, {"refuse_parts:100000"});
    MakeOrder();
    TOrderDispatch dispatch(*m_doc, Seams());
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::Incomplete);
    // Four tries of the file, each of four tries of its first part.
    EXPECT_EQ(m_requests, 16);
    EXPECT_EQ(Joined(m_waits), "1,2,4,10,1,2,4,20,1,2,4,40,1,2,4");
    EXPECT_LT(QFileInfo(Path("program/error.log")).size(), 20000);
}

// Photos deleted, replaced or cut after they were added are named;
// the customer stops (nothing is sent, no order is opened) or sends the
// order without them.
TEST_F(SendFaults, PhotosChangedAfterAddingAreNamedBeforePreparing)
{
    StartServer({{"POST_PART_SIZE", QString()}, {"MINIMAL_ORDER_PRICE", QString()}});
    MakeOrder();
    const QString deleted = Path("a/DSC_1.JPG"), replaced = Path("b/DSC_1.JPG"), cut = Path("b/wide.jpg");
    ASSERT_TRUE(QFile::remove(deleted));
    ASSERT_TRUE(WritePicture(replaced, 640, 480, 9));
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() / 3));
    }

    m_messages.answer = MsgResult::No;
    TOrderDispatch stop(*m_doc, Seams());
    EXPECT_EQ(stop.SendOrder(0), DispatchOutcome::NotStarted);
    ASSERT_EQ(m_messages.texts().size(), 1);
    EXPECT_EQ(m_messages.texts()[0], LoadString(32903, {deleted + "\n" + replaced + "\n" + cut + "\n"}));
    EXPECT_EQ(m_requests, 0);
    EXPECT_EQ(m_wizard.runs, 0);
    EXPECT_FALSE(QFileInfo::exists(Path("store/orders"))
                 && !QDir(Path("store/orders")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "no order opened";
    EXPECT_EQ(m_doc->photos().GetSize(), 4);

    m_messages.answer = MsgResult::Yes;
    TOrderDispatch without(*m_doc, Seams());
    ASSERT_EQ(without.SendOrder(0), DispatchOutcome::Sent);
    ExpectStoreHoldsPreparedFiles(without.order().order_id, 1);
    EXPECT_TRUE(m_received.count(QStringLiteral("skan, łąka.jpg")));
}

// A picture that does not decode whole is never prepared or sent,
// even when it was already broken when it was added.
TEST(PhotoCheck, DecodesWholeOnlyForCompletePictures)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("a.jpg"), bmp = dir.filePath("b.bmp");
    ASSERT_TRUE(WritePicture(jpeg, 800, 600, 1));
    ASSERT_TRUE(WritePicture(bmp, 200, 100, 2, "BMP"));
    EXPECT_TRUE(DecodesWhole(jpeg));
    EXPECT_TRUE(DecodesWhole(bmp));
    for (const QString& path : {jpeg, bmp}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() * 2 / 3));
    }
    EXPECT_FALSE(DecodesWhole(jpeg));
    EXPECT_FALSE(DecodesWhole(bmp));
    EXPECT_EQ(CheckPhotoFile(jpeg, QFileInfo(jpeg).size(), QFileInfo(jpeg).lastModified().toMSecsSinceEpoch()),
              PhotoChange::Undecodable);
    EXPECT_EQ(CheckPhotoFile(dir.filePath("gone.jpg"), 10, 0), PhotoChange::Missing);
}

// A photo whose name code page 1250 cannot hold goes under a
// replacement name; its local path stays and the order goes.
TEST_F(SendFaults, APhotoNameCodePage1250CannotHoldDoesNotBlockTheOrder)
{
    StartServer({{"POST_PART_SIZE", QString()}});
    MakeOrder();
    const QString emoji = Path(QStringLiteral("a/wakacje \U0001F600.jpg"));
    ASSERT_TRUE(QFile::copy(Path("b/DSC_1.JPG"), emoji));
    ASSERT_TRUE(m_doc->SetQuantity(emoji, 0, 1));
    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Sent) << m_messages.texts().join("\n").toStdString();
    ExpectStoreHoldsPreparedFiles(dispatch.order().order_id, 5);
    EXPECT_TRUE(m_received.count(QStringLiteral("wakacje _.jpg")));
    for (const QString& text : m_messages.texts())
        EXPECT_FALSE(text.contains(emoji)) << "the photo was saved with the order";
}

} // namespace
} // namespace zv
