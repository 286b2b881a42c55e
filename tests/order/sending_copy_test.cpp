// The copy of the order being sent: on disk from before the order is
// opened, its sent-order file once the number is known, gone when the order
// did not go out, and offered again at the next start when the program died
// before the number arrived.

#include "tests/order/dispatch_support.h"

#include "xml/xml_node.h"

namespace zv {
namespace {

using namespace test;

class SendingCopy : public OrderSession {
protected:
    QString Sending() const { return Path("work/Sending.xml"); }
    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    int SavedPhotos()
    {
        TXmlNode document;
        return m_doc->LoadOrderFile(document, 0) ? document.ChildCount() : 0;
    }
};

TEST_F(SendingCopy, SentOrderFileIsTheOrderAsTheUserMadeIt)
{
    StartServer({{"POST_PART_SIZE", QString()}, {"MINIMAL_ORDER_PRICE", QString()}});
    MakeOrder();
    // A crop the preparation reduces with the photo (3000 px over 102 mm).
    _FormatInfo* wide = m_doc->photos().GetAt(3)->GetFormatInfo(1);
    wide->CropRect = {0, 0, 3000, 2000};
    wide->HasCropRect = true;
    ASSERT_TRUE(m_doc->SaveOrder(77));

    TOrderDispatch dispatch(*m_doc, Seams());
    ASSERT_EQ(dispatch.SendOrder(0), DispatchOutcome::Sent);
    const int order = dispatch.order().order_id;
    EXPECT_EQ(Bytes(m_doc->OrderFilePathFor(order)), Bytes(m_doc->OrderFilePathFor(77)));
    EXPECT_TRUE(Bytes(m_doc->OrderFilePathFor(order)).contains("<Kadr Bottom=\"2000\" Left=\"0\" Right=\"3000\" Top=\"0\" />"));
    EXPECT_FALSE(QFileInfo::exists(Sending()));
}

TEST_F(SendingCopy, OrderThatDidNotGoOutLeavesNoCopy)
{
    StartServer({{"POST_PART_SIZE", QString()}, {"MINIMAL_ORDER_PRICE", QString()}}, {"code:5:1:BeginNewOrder"});
    MakeOrder();
    TOrderDispatch dispatch(*m_doc, Seams());
    m_wizard.result = 2;
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::NotStarted);
    EXPECT_FALSE(QFileInfo::exists(Sending()));
    m_wizard.result = IOrderWizard::kFinished;
    EXPECT_EQ(dispatch.SendOrder(0), DispatchOutcome::OpenFailed);
    EXPECT_FALSE(QFileInfo::exists(Sending()));
    EXPECT_EQ(m_doc->photos().GetSize(), 4) << "the order is still in memory";
}

TEST_F(SendingCopy, UnsentOrderIsOfferedAtTheNextStart)
{
    StartServer({});
    MakeOrder();

    // Nothing saved: the unsent order becomes the saved one.
    ASSERT_TRUE(m_doc->SaveSendingOrder(false));
    m_doc->RecoverSendingOrder();
    EXPECT_FALSE(QFileInfo::exists(Sending()));
    EXPECT_EQ(SavedPhotos(), 4);

    // A saved order stays, the unsent one joins it.
    ASSERT_TRUE(m_doc->SaveSendingOrder(false));
    m_doc->RecoverSendingOrder();
    EXPECT_FALSE(QFileInfo::exists(Sending()));
    EXPECT_EQ(SavedPhotos(), 8);

    // A saved file that cannot be read is not overwritten; the copy waits.
    QFile garbage(m_doc->OrderFilePath());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write("not an order");
    garbage.close();
    ASSERT_TRUE(m_doc->SaveSendingOrder(false));
    m_doc->RecoverSendingOrder();
    EXPECT_TRUE(QFileInfo::exists(Sending()));
    EXPECT_EQ(Bytes(m_doc->OrderFilePath()), "not an order");
}

// Replies are bounded by what their tree costs; the program's own order
// file has room for far larger orders than any reply.
TEST(OrderFileSize, SavedOrderOf40000PhotosLoads)
{
    QTemporaryDir dir;
    TZelvioDoc doc;
    doc.SetWorkingFolder(dir.path());
    QByteArray text = "<OrderList>";
    for (int i = 0; i < 40000; ++i)
        text += "\r\r\n\t<Thumb Path=\"/home/jan/Zdj\xea" "cia/2026/IMG_" + QByteArray::number(i) +
                ".jpg\" >\r\r\n\t\t<FormatInfo Format=\"1\" Quantity=\"2\" />\r\r\n\t\t<Colors R=\"0\" G=\"0\" "
                "B=\"0\" Contrast=\"0.000000\" Brightness=\"0.000000\" />\r\r\n\t</Thumb>";
    text += "\r\r\n</OrderList>";
    QFile file(doc.OrderFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    TXmlNode document;
    ASSERT_TRUE(doc.LoadOrderFile(document, 0));
    EXPECT_EQ(document.ChildCount(), 40000);
}

} // namespace
} // namespace zv
