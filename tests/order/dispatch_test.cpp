// Sending an order end to end against the reference server: whole, in
// parts and by FTP; faults of the server; cancel; resending the files an
// order still lacks.

#include "tests/order/dispatch_support.h"

#include "base/build_info.h"
#include "order/incomplete_orders.h"
#include "xml/xml_node.h"

#include <QSettings>

namespace zv {
namespace {

using namespace test;

// The upload names the sample order gets (display names are lower-cased,
// numbered when repeated, ".jpg" throughout).
const QStringList kUploadNames = {"dsc_1.jpg", "dsc_1(1).jpg", "skan, łąka.jpg", "wide.jpg"};

enum class Transport { Whole, Parts, Ftp };

struct TransportCase {
    const char* name;
    Transport transport;
};

class SendOrderEndToEnd : public OrderSession, public testing::WithParamInterface<TransportCase> {};

TEST_P(SendOrderEndToEnd, StoreHoldsEveryPreparedFileAndOrderIsEmptied)
{
    FtpServerProcess ftp;
    QList<std::pair<QString, QString>> config = {{"POST_PART_SIZE", QString()}};
    if (GetParam().transport == Transport::Parts)
        config = {{"POST_PART_SIZE", "-96"}};
    if (GetParam().transport == Transport::Ftp) {
        QDir().mkpath(Path("ftp"));
        ASSERT_TRUE(ftp.Start(Path("ftp")));
        config << std::pair{QStringLiteral("FTP_SERVER"), ftp.Address()} << std::pair{QStringLiteral("FTP_USER"), QStringLiteral("lab")}
               << std::pair{QStringLiteral("FTP_PASSWORD"), QStringLiteral("secret")};
    }
    StartServer(config);
    MakeOrder();
    const QByteArray userFile = [&] {
        QFile f(m_paths[0]);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Sent) << m_messages.texts().join("\n").toStdString();
    const int order = dispatch.order().order_id;
    ASSERT_GT(order, 0);
    std::printf("order %d sent (%s):\n", order, GetParam().name);
    ExpectStoreHoldsPreparedFiles(order, 4);
    for (const QString& name : kUploadNames)
        EXPECT_TRUE(m_received.count(name)) << name.toStdString();
    // Rendered side by side, reported one by one in the photos' order.
    EXPECT_EQ(m_windows.preparing, kUploadNames);

    // The 3000 x 2000 photo was reduced to the printer's 11.81 px/mm.
    QImage wide;
    ASSERT_TRUE(wide.loadFromData(StoredFile(order, "wide.jpg")));
    EXPECT_LT(wide.width(), 3000);
    EXPECT_GT(wide.width(), 1500);
    // An unedited .jpg at low resolution goes as the user's own file.
    EXPECT_EQ(StoredFile(order, "dsc_1.jpg"), userFile);
    QImage bmp;
    ASSERT_TRUE(bmp.loadFromData(StoredFile(order, "skan, łąka.jpg"), "JPEG")) << "re-encoded as JPEG";

    if (GetParam().transport == Transport::Ftp) {
        EXPECT_TRUE(QFileInfo::exists(
            Path(QStringLiteral("ftp/%1/%2/wide.jpg").arg(QLatin1String(kBuildId)).arg(order))));
    }

    EXPECT_TRUE(QFileInfo::exists(m_doc->OrderFilePathFor(order))) << "the sent order is on disk";
    EXPECT_EQ(m_doc->photos().GetSize(), 0);
    EXPECT_FALSE(QFileInfo::exists(Path("program/__temp__")));
    for (const QString& path : m_paths)
        EXPECT_TRUE(QFileInfo::exists(path)) << "the user's files stay";
    EXPECT_TRUE(m_waits.empty());
    ASSERT_FALSE(m_messages.texts().isEmpty());
    EXPECT_EQ(m_messages.texts().last(), QStringLiteral("Dziękujemy za zamówienie. Odbiór w wybranym punkcie po "
                                                      "otrzymaniu wiadomości e-mail."));
    EXPECT_EQ(m_messages.icons().back(), MsgIcon::Information);
    EXPECT_TRUE(m_windows.opened && m_windows.closed && m_windows.mainVisible);
    EXPECT_EQ(m_windows.points, TZelvioDoc::PointsText(m_doc->ClientInfo().punkty, "PLN"));

    QSettings ini(Path(QStringLiteral("store/orders/%1/order.ini").arg(order)), QSettings::IniFormat);
    EXPECT_EQ(ini.value("order/status").toString(), "uploaded");
    EXPECT_EQ(ini.value("order/remarks").toString(), "Bez ramek");
}

INSTANTIATE_TEST_SUITE_P(Transports, SendOrderEndToEnd,
                         testing::Values(TransportCase{"WholeByHttp", Transport::Whole},
                                         TransportCase{"InParts", Transport::Parts},
                                         TransportCase{"ByFtp", Transport::Ftp}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    const char* partSize; // null: none
    const char* fault;
    const char* waits; // the pauses the retries cost, in seconds ("10,20")
};


class SendOrderDespiteFaults : public OrderSession, public testing::WithParamInterface<FaultCase> {};

TEST_P(SendOrderDespiteFaults, OrderCompletesWithEveryFileOnce)
{
    const FaultCase& c = GetParam();
    StartServer({{"POST_PART_SIZE", c.partSize ? QString::fromLatin1(c.partSize) : QString()}}, {c.fault});
    MakeOrder();
    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Sent);
    const int order = dispatch.order().order_id;
    std::printf("order %d sent despite %s:\n", order, c.fault);
    ExpectStoreHoldsPreparedFiles(order, 4);
    EXPECT_EQ(Joined(m_waits), QString::fromLatin1(c.waits));
    EXPECT_EQ(m_doc->photos().GetSize(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SendOrderDespiteFaults,
    testing::Values(
        // The server stores the file, then the reply is cut: the retry finds
        // the file there and does not send it again.
        FaultCase{"ConnectionDroppedAfterFile", nullptr, "drop:30:1:SendOrderFile", "10"},
        FaultCase{"GarbageReply", nullptr, "malformed:0:2:SendOrderFile", "10,10"},
        // Refused parts are sent again within the same upload, with a
        // growing pause; the fourth try is accepted.
        FaultCase{"PartsRefused", "-96", "refuse_parts:3", "1,2,4"},
        // Whole files refused: each goes in parts instead.
        FaultCase{"WholeRefusedThenParts", "96", "refuse_files:4", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrderSession, MissingFilesAreSentLaterUnderTheSameNumber)
{
    StartServer({{"POST_PART_SIZE", QString()}}, {"refuse_files:1000"});
    MakeOrder();
    TOrderDispatch first(*m_doc, Seams());
    ASSERT_EQ(first.SendOrder(0), DispatchOutcome::Incomplete);
    const int order = first.order().order_id;
    // Four tries of the first file with growing pauses; a file the server
    // will not take ends the uploads: the order is incomplete, not sent.
    EXPECT_EQ(Joined(m_waits), "10,20,40");
    EXPECT_EQ(m_requests, 4);
    for (const auto& [name, record] : StoreFiles(order))
        EXPECT_EQ(record.first, "toupload") << name.toStdString();
    EXPECT_EQ(m_messages.texts().last(), LoadString(32900, {QString::number(order)}));
    EXPECT_EQ(m_messages.icons().back(), MsgIcon::Warning);
    EXPECT_EQ(m_doc->photos().GetSize(), 4) << "the order stays in the window";
    EXPECT_EQ(IncompleteOrders(m_doc->WorkingFolder(), "demo"), QList<int>{order});
    m_doc->RemoveAllPhotos();

    // From the history: the sent order's photos back, only missing files sent.
    ASSERT_TRUE(Control("fault=none"));
    ASSERT_TRUE(Control("fault=refuse_files&n=1"));
    TXmlNode document;
    ASSERT_TRUE(m_doc->LoadOrderFile(document, order));
    ASSERT_TRUE(m_doc->RestoreOrder(document, order));
    ASSERT_EQ(m_doc->photos().GetSize(), 4);
    m_wizard.runs = 0;
    m_waits.clear();
    TOrderDispatch resend(*m_doc, Seams());
    ASSERT_EQ(resend.SendOrder(order), DispatchOutcome::Sent);
    EXPECT_EQ(m_wizard.runs, 0) << "no wizard when resending";
    EXPECT_EQ(Joined(m_waits), "10");
    EXPECT_TRUE(IncompleteOrders(m_doc->WorkingFolder(), "demo").isEmpty());
    std::printf("order %d completed by resending:\n", order);
    ExpectStoreHoldsPreparedFiles(order, 4);
    // The restored order lists its photos in reverse; each still goes under
    // the name the order was opened with: a/DSC_1.JPG is the landscape one.
    QImage landscape, portrait;
    ASSERT_TRUE(landscape.loadFromData(StoredFile(order, "dsc_1.jpg")));
    ASSERT_TRUE(portrait.loadFromData(StoredFile(order, "dsc_1(1).jpg")));
    EXPECT_GT(landscape.width(), landscape.height());
    EXPECT_LT(portrait.width(), portrait.height());

    // Nothing is missing any more: nothing is prepared or sent, the message still shows.
    ASSERT_TRUE(m_doc->LoadOrderFile(document, order));
    ASSERT_TRUE(m_doc->RestoreOrder(document, order));
    const int before = m_requests;
    const qsizetype messages = m_messages.texts().size();
    TOrderDispatch again(*m_doc, Seams());
    ASSERT_EQ(again.SendOrder(order), DispatchOutcome::Sent);
    EXPECT_EQ(m_requests, before);
    EXPECT_EQ(m_messages.texts().size(), messages + 1);
}

TEST_F(OrderSession, CancelWithdrawsTheOrderAndRestoresThePhotos)
{
    StartServer({{"POST_PART_SIZE", QString()}, {"IMAGE_COMPRESS_QUALITY", "60"}});
    MakeOrder();
    std::vector<QList<_FormatInfo>> entries;
    for (int i = 0; i < m_doc->photos().GetSize(); ++i)
        entries.push_back(m_doc->photos().GetAt(i)->Edits->Formats);
    // Cancel while the second file is sent: that attempt ends, no later
    // file is sent.
    m_windows.progress.cancelAtFile = 2;
    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Cancelled);
    const int order = dispatch.order().order_id;

    QSettings ini(Path(QStringLiteral("store/orders/%1/order.ini").arg(order)), QSettings::IniFormat);
    EXPECT_EQ(ini.value("order/status").toString(), "cancelled");
    EXPECT_TRUE(m_messages.texts().contains(LoadString(32798)));
    ASSERT_EQ(m_doc->photos().GetSize(), 4);
    for (int i = 0; i < 4; ++i) {
        const TThumbData* photo = m_doc->photos().GetAt(i);
        EXPECT_EQ(photo->WorkPath, photo->Path);
        EXPECT_EQ(photo->Edits->Formats, entries[size_t(i)]) << i;
        EXPECT_EQ(photo->JpegQuality, 90) << "the print files' quality is not the photo's";
    }
    EXPECT_EQ(m_received.size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(Path("program/__temp__")));
}

TEST_F(OrderSession, FailuresBeforeTheUploadKeepTheOrder)
{
    StartServer({{"POST_PART_SIZE", QString()}, {"MINIMAL_ORDER_PRICE", QString()}}, {"code:5:1:BeginNewOrder"});
    MakeOrder();
    // A cancelled wizard ends the run; photos without prints leave the order.
    m_doc->SetQuantity(Path("a/DSC_1.JPG"), 0, 0);
    m_doc->SetQuantity(Path("a/DSC_1.JPG"), 1, 0);
    m_wizard.result = 2;
    TOrderDispatch dispatch(*m_doc, Seams());
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::NotStarted);
    EXPECT_EQ(m_doc->photos().GetSize(), 3);
    EXPECT_FALSE(m_windows.opened);

    // The server refuses to open the order: message, photos restored.
    m_wizard.result = IOrderWizard::kFinished;
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::OpenFailed);
    EXPECT_EQ(m_messages.texts().last(), LoadString(32797));
    ASSERT_EQ(m_doc->photos().GetSize(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_doc->photos().GetAt(i)->WorkPath, m_doc->photos().GetAt(i)->Path);
    EXPECT_FALSE(QFileInfo::exists(Path("program/__temp__")));
    EXPECT_TRUE(m_windows.closed && m_windows.mainVisible);
    EXPECT_EQ(m_requests, 0);

    // A minimum quantity not reached stops before the wizard.
    const int runs = m_wizard.runs;
    m_doc->priceList().GetAt(1).minPrices.front().minQuant = 100;
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::NotStarted);
    EXPECT_EQ(m_wizard.runs, runs);
}

TEST_F(OrderSession, PaymentPageOpensAfterTheOrderWasSent)
{
    StartServer({{"POST_PART_SIZE", QString()}});
    MakeOrder();
    m_wizard.extengine = "mtransfer";
    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Sent);
    ASSERT_EQ(m_browser.addresses.size(), 1);
    EXPECT_TRUE(m_browser.addresses[0].startsWith(m_server.BaseAddress() + "mtransfer.asp?ServiceId=30023&Amount="));
    EXPECT_TRUE(m_browser.addresses[0].endsWith(QStringLiteral("&OrderId=%1").arg(dispatch.order().order_id)));
    EXPECT_EQ(m_browser.titles[0], "Realizacja płatności");
}

} // namespace
} // namespace zv

namespace zv {
namespace {

using namespace test;

TEST_F(OrderSession, CancelDuringARetryEndsAfterThatAttempt)
{
    StartServer({{"POST_PART_SIZE", QString()}}, {"refuse_files:1000"});
    MakeOrder();
    // The first file is refused; cancel comes with its third try.
    m_windows.progress.cancelAtFile = 3;
    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Cancelled);
    // That try is made, no later one; the other files are never tried.
    EXPECT_EQ(m_requests, 3);
    EXPECT_EQ(m_received.size(), 1u);
    EXPECT_EQ(Joined(m_waits), "10,20") << "no wait once cancelled";
    QSettings ini(Path(QStringLiteral("store/orders/%1/order.ini").arg(dispatch.order().order_id)), QSettings::IniFormat);
    EXPECT_EQ(ini.value("order/status").toString(), "cancelled");
    EXPECT_EQ(m_doc->photos().GetSize(), 4);
    EXPECT_TRUE(IncompleteOrders(m_doc->WorkingFolder(), "demo").isEmpty());
}

} // namespace
} // namespace zv

namespace zv {
namespace {

using namespace test;

// The first value of a JPEG's first quantisation table: the encoder's
// quality shows in it (IJG scaling of the standard luminance table).
int FirstQuantValue(const QByteArray& jpeg)
{
    const qsizetype at = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    return at < 0 || at + 5 >= jpeg.size() ? -1 : uchar(jpeg[at + 5]);
}

int IjgFirstQuantValue(int quality)
{
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    return std::clamp((16 * scale + 50) / 100, 1, 255);
}

TEST_F(OrderSession, NewUserWithoutAnAccountGetsOneOnTheWay)
{
    StartServer({{"POST_PART_SIZE", QString()}, {"CLIENT_START_POINTS", "35pkt"}});
    MakeOrder();
    m_doc->SetAccount("", "");
    m_wizard.newLogin = "nowak";
    m_wizard.newPassword = "sekret";
    QStringList logins;
    QObject::connect(&m_doc->events(), &TOrderEvents::loginChanged, [&](const QString& login) { logins << login; });
    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Sent) << m_messages.texts().join("\n").toStdString();

    EXPECT_EQ(m_wizard.pointsSeen, 35) << "the start points, read leniently";
    EXPECT_EQ(m_doc->Login(), "nowak") << "the document takes the new login over";
    EXPECT_EQ(m_doc->Password(), "sekret");
    EXPECT_EQ(logins, QStringList{"nowak"}) << "the window's title follows";
    EXPECT_EQ(dispatch.order().login, "nowak");
    EXPECT_GT(dispatch.order().clientId, 0);
    TServerConnector connector;
    _ClientInfo account;
    ASSERT_TRUE(connector.GetClientInfo("nowak", "sekret", account));
    EXPECT_EQ(account.nazwisko, "Nowak");
    EXPECT_EQ(int(account.id), dispatch.order().clientId);
    // After the run the points are the new account's.
    EXPECT_EQ(m_doc->ClientInfo().login, "nowak");
    EXPECT_EQ(m_windows.points, TZelvioDoc::PointsText(m_doc->ClientInfo().punkty, "PLN"));
    ExpectStoreHoldsPreparedFiles(dispatch.order().order_id, 4);
}

TEST_F(OrderSession, ClientRecordThatCannotBeFetchedSendsNothing)
{
    StartServer({{"POST_PART_SIZE", QString()}});
    MakeOrder();
    m_doc->SetAccount(m_doc->Login(), "not the password");
    TOrderDispatch dispatch(*m_doc, Seams());
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::Stopped);
    ASSERT_FALSE(m_messages.texts().isEmpty());
    EXPECT_EQ(m_messages.texts().last(), LoadString(32797));
    EXPECT_EQ(m_messages.icons().back(), MsgIcon::Warning);
    EXPECT_FALSE(m_windows.opened) << "no sending window";
    EXPECT_EQ(m_requests, 0);
    EXPECT_EQ(dispatch.order().order_id, 0) << "no order opened";
    EXPECT_FALSE(QDir(Path("store/orders")).exists() && !QDir(Path("store/orders")).isEmpty());
    EXPECT_EQ(m_doc->photos().GetSize(), 4);
}

TEST_F(OrderSession, WithoutAServerTextTheFinalMessageIsTheProgramsWithTheNumber)
{
    StartServer({{"POST_PART_SIZE", QString()}, {"SEND_ORDER_FINISH_TEXT", QString()}});
    MakeOrder();
    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Sent);
    const QString number = QString::number(dispatch.order().order_id);
    ASSERT_FALSE(m_messages.texts().isEmpty());
    EXPECT_EQ(m_messages.texts().last(), LoadString(32862).replace("%d", number));
    EXPECT_TRUE(m_messages.texts().last().contains("Zlecenie o numerze " + number + ", zostało wysłane"));
    EXPECT_EQ(m_messages.icons().back(), MsgIcon::Information);
}

struct QualityCase {
    const char* name;
    const char* value; // IMAGE_COMPRESS_QUALITY; null: none
    int quality;       // what the prepared files are encoded with
};

class CompressQuality : public OrderSession, public testing::WithParamInterface<QualityCase> {};

TEST_P(CompressQuality, PreparedFilesOnTheServerShowIt)
{
    const QualityCase& c = GetParam();
    StartServer({{"POST_PART_SIZE", QString()},
                 {"IMAGE_COMPRESS_QUALITY", c.value ? QString::fromLatin1(c.value) : QString()}});
    MakeOrder();
    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Sent);
    // Reduced, edited and converted files are encoded anew; the user's own
    // unedited .jpg goes as it is.
    for (const char* name : {"wide.jpg", "dsc_1(1).jpg", "skan, łąka.jpg"}) {
        const QByteArray stored = StoredFile(dispatch.order().order_id, QString::fromUtf8(name));
        EXPECT_EQ(FirstQuantValue(stored), IjgFirstQuantValue(c.quality)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, CompressQuality,
                         testing::Values(QualityCase{"NoneKeepsThePhotosOwn", nullptr, 90},
                                         QualityCase{"Plain", "60", 60},
                                         QualityCase{"WithTrailingText", "85%", 85}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrderSession, WithCompressionOffNothingIsReduced)
{
    StartServer({{"POST_PART_SIZE", QString()}});
    MakeOrder();
    m_wizard.compress = false;
    QFile own(m_paths[0]);
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    const QByteArray unedited = own.readAll();
    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Sent);
    const int order = dispatch.order().order_id;
    EXPECT_FALSE(dispatch.order().compress);
    ExpectStoreHoldsPreparedFiles(order, 4);
    EXPECT_EQ(StoredFile(order, "dsc_1.jpg"), unedited) << "an unedited .jpg goes as the user's own file";
    QImage wide;
    ASSERT_TRUE(wide.loadFromData(StoredFile(order, "wide.jpg")));
    EXPECT_EQ(wide.size(), QSize(3000, 2000)) << "edited, but not reduced to the printer's resolution";
    QImage converted;
    ASSERT_TRUE(converted.loadFromData(StoredFile(order, "skan, łąka.jpg"), "JPEG"));
    EXPECT_EQ(converted.size(), QSize(640, 480));
}

} // namespace
} // namespace zv
