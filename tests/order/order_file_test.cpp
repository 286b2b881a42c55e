/*
 * Tests how TZelvioDoc writes its order to an XML order file in its working folder and restores
 * photos from that file. A temporary folder holds placeholder photo files and the working folder.
 * Each test sets quantities and edits, then calls SaveOrder with an order number: 0 writes
 * Order.xml, and any other number writes <number>.xml. It then compares the bytes, or loads them
 * with LoadOrderFile and calls RestoreOrder, usually on a second document. RecordingMessageBox
 * records every message shown, so the tests check both the files and what the user is told.
 */
#include "base/cp1250.h"
#include "order/order_file.h"
#include "order/zelvio_doc.h"
#include "order_test_support.h"
#include "xml/xml_node.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zv {
namespace {

using test::MakeFile;
using test::Message;
using test::RecordingMessageBox;

// A file that cannot be opened reads as an empty array, so a missing file shows up as a failed
// comparison rather than an error here.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The working file holds the root alone (its blank text is what was read).
void ExpectNoPhotosIn(const QString& path)
{
    const QByteArray bytes = ReadAll(path);
    // Every written line starts with \r\r\n, as the exact layout below shows, so even a file
    // emptied of photos starts with it before the root.
    EXPECT_TRUE(bytes.startsWith("\r\r\n<OrderList")) << bytes.toStdString();
    EXPECT_FALSE(bytes.contains("Thumb")) << bytes.toStdString();
    TXmlNode root;
    // The file must still parse as XML, with OrderList as its root and no children.
    ASSERT_TRUE(root.Parse(bytes, _XmlParseInfo::Reply()));
    EXPECT_EQ(root.name, "OrderList");
    EXPECT_EQ(root.ChildCount(), 0);
}

class OrderFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_photos = m_dir.path() + "/photos";
        QDir().mkpath(m_photos);
        Prepare(m_doc);
    }

    // The second document in the round-trip tests is prepared the same way, so both read and write
    // the same work folder under the temporary directory.
    void Prepare(TZelvioDoc& doc)
    {
        doc.SetWorkingFolder(m_dir.path() + "/work");
        QDir().mkpath(doc.WorkingFolder());
    }

    QString Photo(const QString& name)
    {
        // The file only has to exist; a photo whose file is gone is dropped and reported on
        // restore.
        const QString path = m_photos + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("picture");
        return path;
    }

    // The Thumb text of a photo, as the order file holds it.
    static QByteArray ThumbText(TThumbData& photo)
    {
        // Writing the Thumb with an empty price list gives one text covering formats, crops,
        // red-eye rects and colours, so two photos can be compared in a single check.
        return order_file::MakeThumb(photo, TPriceList())->Write(_XmlWriteOptions::PackedFields());
    }

    QTemporaryDir m_dir;
    QString m_photos;
    TZelvioDoc m_doc;
    RecordingMessageBox m_messages;
};

TEST_F(OrderFileTest, WritesTheExactLayout)
{
    // The name holds a Polish letter and a backslash, so the test covers both the code page 1250
    // encoding of Path and the doubling of backslashes.
    const QString path = Photo(QString::fromUtf8("zdjęcie a\\b.jpg"));
    ASSERT_TRUE(m_doc.SetQuantity(path, 0, 2));
    ASSERT_TRUE(m_doc.SetQuantity(path, 3, 1));
    TThumbData* photo = m_doc.photos().GetAt(0);
    photo->GetFormatInfo(0)->CropRect = {10, 20, 310, 220};
    photo->GetFormatInfo(0)->HasCropRect = true;
    photo->AddRedEyeRect(1, 2, 3, 4);
    photo->SetCyanRed(5);
    photo->SetMagentaGreen(-3);
    photo->SetContrast(1.1);
    photo->SetBrightness(-0.05);

    ASSERT_TRUE(m_doc.SaveOrder(0));

    // The expected Path attribute is the path encoded to code page 1250, with each backslash
    // written as two.
    QByteArray filePath = *cp1250::encode(path);
    filePath.replace("\\", "\\\\");
    // Kadr and RedEyeRect attributes are written in alphabetical order, and Colors in the order R,
    // G, B, Contrast, Brightness with six decimals. A format without a crop closes itself, and the
    // list ends with a line holding a tab and 29 spaces.
    const QByteArray expected =
        "\r\r\n<OrderList>"
        "\r\r\n\t<Thumb Path=\"" + filePath + "\" >"
        "\r\r\n\t\t<FormatInfo Format=\"0\" Quantity=\"2\" >"
        "\r\r\n\t\t\t<Kadr Bottom=\"220\" Left=\"10\" Right=\"310\" Top=\"20\" />"
        "\r\r\n\t\t</FormatInfo>"
        "\r\r\n\t\t<FormatInfo Format=\"3\" Quantity=\"1\" />"
        "\r\r\n\t\t<RedEyeRect Bottom=\"4\" Left=\"1\" Right=\"3\" Top=\"2\" />"
        "\r\r\n\t\t<Colors R=\"5\" G=\"-3\" B=\"0\" Contrast=\"1.100000\" Brightness=\"-0.050000\" />"
        "\r\r\n\t</Thumb>"
        "\r\r\n\t" + QByteArray(29, ' ') +
        "\r\r\n</OrderList>";
    EXPECT_EQ(ReadAll(m_doc.OrderFilePath()), expected);
    EXPECT_TRUE(m_messages.texts().isEmpty());
    // Nothing but the order file is left in the folder.
    EXPECT_EQ(QDir(m_doc.WorkingFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"Order.xml"});
}

TEST_F(OrderFileTest, RoundTripRestoresEverythingInReverseOrder)
{
    // Single and doubled backslashes, non-ASCII letters, an ampersand and quotes must all survive
    // a write followed by a read.
    const QString paths[] = {Photo("a.jpg"), Photo("back\\slash\\\\twice.jpg"), Photo(QString::fromUtf8("żółć & \"q\".tif"))};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_doc.SetQuantity(paths[i], i, i + 1));
    TThumbData* b = m_doc.photos().GetAt(1);
    // Photo b gets a second format with quantity 7 and a crop, so its Thumb carries two FormatInfo
    // entries.
    m_doc.SetQuantity(paths[1], 4, 7);
    b->GetFormatInfo(4)->CropRect = {-5, 0, 100, 66};
    b->GetFormatInfo(4)->HasCropRect = true;
    b->AddRedEyeRect(10, 11, 12, 13);
    b->AddRedEyeRect(20, 21, 22, 23);
    b->SetYellowBlue(-100);
    b->SetBrightness(0.2);
    // Number 215 is written to 215.xml beside the working file.
    ASSERT_TRUE(m_doc.SaveOrder(215));
    EXPECT_EQ(m_doc.OrderFilePathFor(215), m_doc.WorkingFolder() + "/215.xml");

    TZelvioDoc restored;
    Prepare(restored);
    auto document = std::make_unique<TXmlNode>();
    ASSERT_TRUE(restored.LoadOrderFile(*document, 215));
    ASSERT_TRUE(restored.RestoreOrder(*document));

    ASSERT_EQ(restored.photos().GetSize(), 3);
    for (int i = 0; i < 3; ++i) {
        TThumbData* original = m_doc.photos().GetAt(i);
        // RestoreOrder puts the photos back in reverse, so the file's first photo becomes the last
        // and index i is compared with 2 - i.
        TThumbData* back = restored.photos().GetAt(2 - i);
        EXPECT_EQ(back->Path, original->Path);
        EXPECT_EQ(ThumbText(*back), ThumbText(*original));
        // Only the edited photo is re-rendered when the order is sent again.
        EXPECT_EQ(back->Edits && back->Edits->Modified, original == b) << i;
    }
    // The order's totals follow the restored quantities.
    EXPECT_EQ(restored.photos().GetFormatTotal(4), 7);
    // Format 2 was given only to paths[2], with quantity 3.
    EXPECT_EQ(restored.photos().GetFormatTotal(2), 3);
    EXPECT_TRUE(m_messages.texts().isEmpty());
}

TEST_F(OrderFileTest, RestoreReportsMissingFilesInOneMessageAndEmptiesTheWorkingFile)
{
    const QString a = Photo("a.jpg"), b = Photo("b.jpg"), c = Photo("c.jpg");
    for (const QString& p : {a, b, c})
        m_doc.SetQuantity(p, 0, 1);
    ASSERT_TRUE(m_doc.SaveOrder(0));
    // a and c are deleted after the save, so the restore finds only b.
    QFile::remove(a);
    QFile::remove(c);

    TZelvioDoc restored;
    Prepare(restored);
    QStringList events;
    QObject::connect(&restored.events(), &TOrderEvents::orderReset, [&] { events << "reset"; });
    QObject::connect(&restored.events(), &TOrderEvents::showOrderContentsRequested, [&] { events << "show"; });
    auto document = std::make_unique<TXmlNode>();
    ASSERT_TRUE(restored.LoadOrderFile(*document, 0));
    restored.RestoreOrder(*document);
    EXPECT_EQ(events, (QStringList{"reset", "show"})) << "the views reload, then show the order";

    ASSERT_EQ(restored.photos().GetSize(), 1);
    EXPECT_EQ(restored.photos().GetAt(0)->Path, b);
    ASSERT_EQ(m_messages.texts().size(), 1);
    // A single warning lists each missing photo under message 32808, the later photo first, with
    // every line ending in a newline.
    EXPECT_EQ(m_messages.texts()[0], Message(32808, c) + "\n" + Message(32808, a) + "\n");
    EXPECT_EQ(m_messages.icons()[0], MsgIcon::Warning);

    // The restore rewrites the working file with the root alone, so loading order 0 again fails
    // just as an empty order does.
    ExpectNoPhotosIn(restored.OrderFilePath());
    auto again = std::make_unique<TXmlNode>();
    EXPECT_FALSE(restored.LoadOrderFile(*again, 0));
}

TEST_F(OrderFileTest, RestoringASentOrderKeepsTheSavedWorkingOrder)
{
    m_doc.SetQuantity(Photo("a.jpg"), 0, 1);
    ASSERT_TRUE(m_doc.SaveOrder(0));
    // Restoring the numbered order 7 must leave Order.xml as it was saved.
    ASSERT_TRUE(m_doc.SaveOrder(7));
    const QByteArray working = ReadAll(m_doc.OrderFilePath());

    TZelvioDoc restored;
    Prepare(restored);
    auto document = std::make_unique<TXmlNode>();
    ASSERT_TRUE(restored.LoadOrderFile(*document, 7));
    restored.RestoreOrder(*document, 7);
    EXPECT_EQ(restored.photos().GetSize(), 1);
    EXPECT_EQ(ReadAll(m_doc.OrderFilePath()), working);
}

TEST_F(OrderFileTest, RestoreReadsLeniently)
{
    const QString a = Photo("a.jpg"), b = Photo("b.jpg");
    // The text mixes element names of different case, an unknown element and a FormatInfo without
    // Format. It also has a Thumb with an empty Path and lists photo a twice.
    QByteArray text = "<OrderList><Other/><thumb Path=\"" + a.toUtf8() + "\">"
                      "<formatinfo Format=\"1\" Quantity=\"2\"><Kadr Left=\"5\" Top=\"6\" Right=\"50\" Bottom=\"60\"/></formatinfo>"
                      "<FormatInfo Format=\"7\" Quantity=\"3\"/>"
                      "<FormatInfo Quantity=\"9\"/>"
                      "<RedEyeRect Left=\"1\" Right=\"2\"/>"
                      "<Colors R=\"-7\" Contrast=\"9.0\"/>"
                      "</thumb>"
                      "<Thumb Path=\"\"/>"
                      "<Thumb Path=\"" + a.toUtf8() + "\"><FormatInfo Format=\"0\" Quantity=\"4\"/></Thumb>"
                      "<Thumb Path=\"" + b.toUtf8() + "\"/></OrderList>";
    QFile file(m_doc.OrderFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    auto document = std::make_unique<TXmlNode>();
    ASSERT_TRUE(m_doc.LoadOrderFile(*document, 0));
    m_doc.RestoreOrder(*document);

    // Last first: b, then a with format 0; the earlier entry for a is dropped.
    ASSERT_EQ(m_doc.photos().GetSize(), 2);
    EXPECT_EQ(m_doc.photos().GetAt(0)->Path, b);
    TThumbData* photo = m_doc.photos().GetAt(1);
    // Only the later entry for a counts, so format 0 has 4 while the earlier entry's format 1
    // quantity of 2 is gone.
    EXPECT_EQ(photo->GetQuantity(0), 4);
    EXPECT_EQ(photo->GetQuantity(1), 0);
    EXPECT_TRUE(m_messages.texts().isEmpty());
    // Even with nothing reported, the restore leaves the working file with no photos.
    ExpectNoPhotosIn(m_doc.OrderFilePath());
}

TEST_F(OrderFileTest, RestoredEntriesKeepUnknownFormatsAndMissingEdgesCarryOver)
{
    const QString a = Photo("a.jpg");
    QByteArray text = "<OrderList><Thumb Path=\"" + a.toUtf8() + "\">"
                      "<FormatInfo Format=\"1\" Quantity=\"2\"><Kadr Left=\"5\" Top=\"6\" Right=\"50\" Bottom=\"60\"/></FormatInfo>"
                      "<FormatInfo Format=\"7\" Quantity=\"3\"/>"
                      "<RedEyeRect Left=\"1\" Right=\"2\"/>"
                      "<Colors R=\"-7\" Contrast=\"9.0\" Brightness=\"0.1\"/>"
                      "</Thumb></OrderList>";
    QFile file(m_doc.OrderFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    _format only;
    // Two formats, each with one tier starting at 1 print and costing 1.0 per print, so formats 0
    // and 1 have prices and format 7 has none.
    only.minPrices = {{1, 0, 1.0f}};
    m_doc.priceList().Add(only);
    m_doc.priceList().Add(only);

    auto document = std::make_unique<TXmlNode>();
    ASSERT_TRUE(m_doc.LoadOrderFile(*document, 0));
    m_doc.RestoreOrder(*document);
    ASSERT_EQ(m_doc.photos().GetSize(), 1);
    TThumbData* photo = m_doc.photos().GetAt(0);
    EXPECT_EQ(photo->GetFormatInfo(1)->CropRect, (TRect{5, 6, 50, 60}));
    EXPECT_TRUE(photo->GetFormatInfo(1)->HasCropRect);
    EXPECT_EQ(photo->GetQuantity(7), 3);
    // The red-eye rect gives only Left and Right, so Top 6 and Bottom 60 carry over from the crop
    // read just before it.
    EXPECT_EQ(photo->GetRedEyeRect(0), (TRect{1, 6, 2, 60}));
    EXPECT_EQ(photo->GetCyanRed(), -7);
    // A contrast of 9.0 is out of range, so the photo keeps its default of 1.0.
    EXPECT_DOUBLE_EQ(photo->GetContrast(), 1.0); // out of range: refused
    EXPECT_DOUBLE_EQ(photo->GetBrightness(), 0.1);

    // Format 7 is kept and saved again, but never priced.
    const _OrderTotals totals = m_doc.ComputeTotals(false);
    // The print count takes every format, 2 + 3 = 5, but the price takes only the priced format 1:
    // 2 × 1.0 = 2.0.
    EXPECT_EQ(totals.prints, 5);
    EXPECT_FLOAT_EQ(totals.price, 2.0f);
    ASSERT_TRUE(m_doc.SaveOrder(0));
    EXPECT_TRUE(ReadAll(m_doc.OrderFilePath()).contains("<FormatInfo Format=\"7\" Quantity=\"3\" />"));
}

TEST_F(OrderFileTest, APathCodePage1250CannotHoldIsKeptAndALineEndLeftOut)
{
    // Neither the CJK characters nor the emoji exist in code page 1250, yet the photo is still
    // saved and restored. Only the path with a line end is left out, and it is reported once with
    // message 32865.
    const QString bad = Photo(QString::fromUtf8("写真 😀.jpg"));
    const QString lineEnd = Photo("two\nlines.jpg");
    const QString good = Photo("good.jpg");
    for (const QString& p : {bad, lineEnd, good})
        ASSERT_TRUE(m_doc.SetQuantity(p, 0, 1));

    ASSERT_TRUE(m_doc.SaveOrder(0));
    ASSERT_EQ(m_messages.texts().size(), 1);
    EXPECT_EQ(m_messages.texts()[0], Message(32865, lineEnd) + "\n");

    TZelvioDoc restored;
    Prepare(restored);
    auto document = std::make_unique<TXmlNode>();
    ASSERT_TRUE(restored.LoadOrderFile(*document, 0));
    // Two Thumb entries remain: the path code page 1250 cannot hold and good.jpg.
    EXPECT_EQ(document->ChildCount(), 2);
    restored.RestoreOrder(*document);
    ASSERT_EQ(restored.photos().GetSize(), 2);
    // The paths are sorted before comparing, because the restore reverses the order of the photos.
    QStringList paths{restored.photos().GetAt(0)->Path, restored.photos().GetAt(1)->Path};
    paths.sort();
    QStringList expected{bad, good};
    expected.sort();
    EXPECT_EQ(paths, expected);
}

TEST_F(OrderFileTest, LoadFailsForMissingBrokenAndEmptyFiles)
{
    auto document = std::make_unique<TXmlNode>();
    EXPECT_FALSE(m_doc.LoadOrderFile(*document, 0));
    // An empty file, an unclosed root, an empty root, text that is not XML and a cut-off Thumb
    // must all make LoadOrderFile return false, like the missing file above.
    for (const QByteArray& text : {QByteArray(), QByteArray("<OrderList>"), QByteArray("<OrderList></OrderList>"),
                                   QByteArray("garbage"), QByteArray("<OrderList><Thumb Path=\"x\"")}) {
        QFile file(m_doc.OrderFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        auto doc = std::make_unique<TXmlNode>();
        EXPECT_FALSE(m_doc.LoadOrderFile(*doc, 0)) << text.toStdString();
    }
}

TEST_F(OrderFileTest, AnUnwritableFolderIsSilentAndReported)
{
    m_doc.SetQuantity(Photo("a.jpg"), 0, 1);
    ASSERT_TRUE(m_doc.SaveOrder(0));
    const QByteArray before = ReadAll(m_doc.OrderFilePath());

    // Another order replaces the file whole, never in part.
    m_doc.SetQuantity(Photo("b.jpg"), 0, 1);
    // The second save replaces Order.xml and leaves no other file in the folder.
    ASSERT_TRUE(m_doc.SaveOrder(0));
    EXPECT_NE(ReadAll(m_doc.OrderFilePath()), before);
    EXPECT_EQ(QDir(m_doc.WorkingFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"Order.xml"});

    // With a working folder that does not exist, both the working save and a numbered save return
    // false. Neither creates the folder or shows a message.
    m_doc.SetWorkingFolder(m_dir.path() + "/gone");
    EXPECT_FALSE(m_doc.SaveOrder(0));
    EXPECT_FALSE(m_doc.SaveOrder(3));
    EXPECT_FALSE(QFileInfo::exists(m_doc.WorkingFolder()));
    EXPECT_TRUE(m_messages.texts().isEmpty());
}

} // namespace
} // namespace zv
