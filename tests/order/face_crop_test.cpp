// The face-aware default crop on photos composed from the face of OpenCV's
// sample photo, placed off-centre on large canvases: the print file, cut to
// the crop that goes with it, still holds every face.

#include "imaging/faces/face_detector.h"
#include "imaging/image.h"
#include "order/order_file.h"
#include "order/upload_names.h"
#include "order/zelvio_doc.h"
#include "photos/face_finder.h"
#include "records/default_crop.h"
#include "xml/xml_node.h"
#include "tests/imaging/test_pictures.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <exiv2/exiv2.hpp>

#include <gtest/gtest.h>

namespace zv {

void PrintTo(const TRect &r, std::ostream *os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

constexpr char kSample[] = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
// The sample player's head, and where his face lies in that cut.
const QRect kPatch(200, 55, 90, 90);
const QPoint kFaceOffset(28, 40);
constexpr int kFaceSide = 34;
// Faces of about a sixth of the short side: a portrait or a small group.
constexpr int kScale = 10;

struct Scene {
    const char *name;
    QSize canvas;        // as the customer sees it
    QList<QPoint> faces; // top left of each face there
    bool storedTurned = false; // stored a quarter turn to the left, tagged to be turned back
};

// 10x15 and 13x18 as the sample laboratory has them.
struct Format {
    int width, height;
};
constexpr Format kFormats[] = {{102, 152}, {127, 178}};

QRect Inside(const TRect &crop, const TRect &face)
{
    return QRect(face.left - crop.left, face.top - crop.top, face.right - face.left, face.bottom - face.top);
}

bool Holds(const TRect &crop, const TRect &face)
{
    return face.left >= crop.left && face.top >= crop.top && face.right <= crop.right && face.bottom <= crop.bottom;
}

TRect Scaled(const TRect &r, double f)
{
    return TRect{int(r.left * f), int(r.top * f), int(r.right * f), int(r.bottom * f)};
}

class FaceCropTest : public test::ModuleTest, public ::testing::WithParamInterface<Scene> {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        m_docOwner = std::make_unique<TZelvioDoc>();
        if (!QFile::exists(QString::fromLatin1(kSample)) || !FaceDetectionAvailable())
            GTEST_SKIP() << "opencv-doc and opencv-data are installed by scripts/setup";
        for (const Format &f : kFormats)
            Doc().priceList().Add(_format{1, QStringLiteral("f"), QStringLiteral("f"), f.width, f.height});
    }

    // Writes the scene's photo; where its faces were put, in its stored pixels.
    QList<TRect> Compose(const Scene &scene, const QString &path)
    {
        const QImage face = QImage(QString::fromLatin1(kSample)).copy(kPatch);
        QImage canvas(scene.canvas, QImage::Format_RGB32);
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QLinearGradient sky(0, 0, 0, canvas.height());
        sky.setColorAt(0, QColor(120, 160, 210));
        sky.setColorAt(1, QColor(70, 110, 60));
        painter.fillRect(canvas.rect(), sky);
        QList<TRect> boxes;
        for (const QPoint &at : scene.faces) {
            const QPoint corner = at - kFaceOffset * kScale;
            painter.drawImage(QRect(corner, kPatch.size() * kScale), face);
            boxes.append(TRect{at.x(), at.y(), at.x() + kFaceSide * kScale, at.y() + kFaceSide * kScale});
        }
        painter.end();
        if (!scene.storedTurned) {
            EXPECT_TRUE(test::WriteJpeg(path, canvas, 92));
            return boxes;
        }
        // As a camera held upright on its side stores it.
        EXPECT_TRUE(test::WriteJpeg(path, canvas.transformed(QTransform().rotate(-90)), 92));
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
        image->writeMetadata();
        for (TRect &b : boxes)
            b = TRect{b.top, canvas.width() - b.right, b.bottom, canvas.width() - b.left};
        return boxes;
    }

    // Prepares the photo as the dispatch does; the print file and the crop
    // sent with it (none for a centred default).
    std::pair<QImage, std::optional<TRect>> Print(TThumbData &photo, int format, const QString &name)
    {
        for (int f = 0; f < Doc().priceList().GetSize(); ++f)
            photo.SetQuantity(f, f == format ? 1 : 0);
        Doc().SettleFaces();
        photo.SaveFormats();
        bool reencode = false;
        const double scale =
            ScaleForResolution(photo, Doc().priceList(), MachineResolution(QStringLiteral("300")), true, reencode);
        const _FormatInfo *info = photo.GetFormatInfo(format);
        std::optional<TRect> sent;
        if (info->HasCropRect)
            sent = info->CropRect;
        EXPECT_TRUE(WritePrintFileJob(photo.PrintFileJob(m_dir.path(), scale, name)));
        photo.RestoreFormats();
        return {QImage(m_dir.filePath(name)), sent};
    }

    void TearDown() override
    {
        m_docOwner.reset();
        ModuleTest::TearDown();
    }
    TZelvioDoc &Doc() { return *m_docOwner; }
    QByteArray ThumbText(TThumbData &photo)
    {
        return order_file::MakeThumb(photo, Doc().priceList())->Write(_XmlWriteOptions::PackedFields());
    }

    std::unique_ptr<TZelvioDoc> m_docOwner;
};

TEST_P(FaceCropTest, EveryFaceIsWholeInThePrintWhereTheCentredCropCutsOne)
{
    const Scene &scene = GetParam();
    const QString path = Path(QStringLiteral("scene.jpg"));
    const QList<TRect> placed = Compose(scene, path);
    ASSERT_GE(Doc().photos().AddFile(path), 0);
    TThumbData &photo = *Doc().photos().GetAt(0);
    photo.SetQuantity(0, 1);
    Doc().SetFaceAwareCrop(true);
    Doc().SettleFaces();
    ASSERT_TRUE(photo.Edits && photo.Edits->Faces);
    const QList<TRect> faces = photo.Edits->Faces->Boxes;
    ASSERT_EQ(faces.size(), scene.faces.size()) << "the detector sees the composed photo's faces";
    // The cascade's box of a face steps in size with its pyramid: centred
    // on the face and about its size is where it was put.
    for (const TRect &put : placed) {
        const int side = put.right - put.left;
        const TRect middle{put.left + side / 4, put.top + side / 4, put.right - side / 4, put.bottom - side / 4};
        EXPECT_TRUE(std::any_of(faces.begin(), faces.end(), [&](const TRect &r) {
            const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
            const double ratio = double(r.right - r.left) / side;
            return Holds(middle, TRect{cx, cy, cx, cy}) && ratio > 0.75 && ratio < 1.33;
        })) << "found where it was put: " << put.left << ", " << put.top << "; found " << ::testing::PrintToString(faces);
    }
    photo.LoadImage(false);

    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(f);
        const Format format = kFormats[f];
        Doc().SetFaceAwareCrop(false);
        const TRect centred = photo.CropFor(f, format.width, format.height);
        EXPECT_FALSE(std::all_of(faces.begin(), faces.end(), [&](const TRect &r) { return Holds(centred, r); }))
            << "today's centred crop cuts a face";

        Doc().SetFaceAwareCrop(true);
        const TRect slid = photo.CropFor(f, format.width, format.height);
        EXPECT_EQ(slid.right - slid.left, centred.right - centred.left) << "same size, slid";
        EXPECT_EQ(slid.bottom - slid.top, centred.bottom - centred.top);
        for (const TRect &face : faces)
            EXPECT_TRUE(Holds(slid, face));

        const QString printName = QStringLiteral("print%1.jpg").arg(f);
        const auto [print, sent] = Print(photo, f, printName);
        ASSERT_TRUE(sent) << "a slid crop goes with the order";
        ASSERT_FALSE(print.isNull());
        // The laboratory turns the print as its tag says, as the customer sees it.
        const std::unique_ptr<TImage> printed = TImage::FromFile(m_dir.filePath(printName));
        ASSERT_TRUE(printed);
        const int turns = printed->UprightTurns();
        EXPECT_EQ(turns, scene.storedTurned ? 1 : 0);
        // The crop sent follows the print file's reduction, as a customer's does.
        const double factor = double(print.width()) / photo.Width;
        EXPECT_NEAR(sent->left, slid.left * factor, 1);
        EXPECT_NEAR(sent->top, slid.top * factor, 1);

        // What the laboratory prints, the print file cut to the crop: the
        // detector finds every face there again.
        const QImage cut = print.copy(QRect(sent->left, sent->top, sent->right - sent->left, sent->bottom - sent->top));
        const QList<TRect> again = FindFaces(cut, cut.width(), cut.height(), turns);
        for (const TRect &face : faces) {
            const QRect expected = Inside(Scaled(slid, factor), Scaled(face, factor));
            EXPECT_TRUE(std::any_of(again.begin(), again.end(), [&](const TRect &r) {
                return expected.contains(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
            })) << "face at " << face.left << ", " << face.top << "; found " << again.size();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, FaceCropTest,
    ::testing::Values(Scene{"landscape_one_face_at_the_left", QSize(4000, 2250), {QPoint(100, 900)}},
                      Scene{"portrait_one_face_at_the_bottom", QSize(2250, 4000), {QPoint(900, 3560)}},
                      Scene{"landscape_three_faces", QSize(4000, 2250),
                            {QPoint(100, 500), QPoint(1450, 1300), QPoint(2800, 600)}},
                      Scene{"portrait_three_faces", QSize(2250, 4000),
                            {QPoint(200, 3400), QPoint(900, 2100), QPoint(1600, 1000)}},
                      Scene{"portrait_one_face_at_the_bottom_stored_turned", QSize(2250, 4000), {QPoint(900, 3560)},
                            true}),
    [](const auto &info) { return std::string(info.param.name); });

class FaceCropRulesTest : public FaceCropTest {};

// Without faces, with the setting off, and for a crop of the customer's,
// the crops and print files are today's.
TEST_F(FaceCropRulesTest, NoFacesSettingOffAndTheCustomersCropKeepTodaysCrop)
{
    const QString plain = Path(QStringLiteral("plain.jpg"));
    QImage sky = test::Filled(4000, 2250, QColor(120, 160, 210));
    QPainter(&sky).fillRect(QRect(0, 1500, 4000, 750), QColor(70, 110, 60));
    ASSERT_TRUE(test::WriteJpeg(plain, sky, 92));
    const QString faces = Path(QStringLiteral("face.jpg"));
    Compose(Scene{"one", QSize(4000, 2250), {QPoint(100, 900)}}, faces);
    ASSERT_GE(Doc().photos().AddFile(plain), 0);
    ASSERT_GE(Doc().photos().AddFile(faces), 0);
    TThumbData &noFace = *Doc().photos().GetAt(0);
    TThumbData &face = *Doc().photos().GetAt(1);

    Doc().SetFaceAwareCrop(false);
    const auto [before, beforeSent] = Print(noFace, 0, QStringLiteral("off.jpg"));
    const auto [faceOff, faceOffSent] = Print(face, 0, QStringLiteral("face-off.jpg"));
    EXPECT_FALSE(beforeSent);
    EXPECT_FALSE(faceOffSent) << "off: the laboratory's centred crop, sent as none";
    EXPECT_EQ(face.CropFor(0, 102, 152), CentredCrop(4000, 2250, QSize(152, 102)));

    Doc().SetFaceAwareCrop(true);
    const auto [after, afterSent] = Print(noFace, 0, QStringLiteral("on.jpg"));
    EXPECT_FALSE(afterSent) << "no faces: centred, as today";
    QFile a(m_dir.filePath(QStringLiteral("off.jpg"))), b(m_dir.filePath(QStringLiteral("on.jpg")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll()) << "no faces: today's bytes";
    EXPECT_NE(face.CropFor(0, 102, 152), CentredCrop(4000, 2250, QSize(152, 102)));
    // The order file keeps the slid crop like a customer's.
    const TRect slid = face.CropFor(0, 102, 152);
    const QByteArray kadr = QStringLiteral("<Kadr Bottom=\"%1\" Left=\"%2\" Right=\"%3\" Top=\"%4\"")
                                .arg(slid.bottom).arg(slid.left).arg(slid.right).arg(slid.top).toLatin1();
    EXPECT_TRUE(ThumbText(face).contains(kadr)) << ThumbText(face).constData();
    EXPECT_FALSE(ThumbText(noFace).contains("Kadr"));

    // The customer's crop is never moved, faces or not.
    const TRect mine{2000, 1000, 3500, 2006};
    face.SetQuantity(0, 1);
    face.GetFormatInfo(0)->CropRect = mine;
    face.GetFormatInfo(0)->HasCropRect = true;
    Doc().SettleFaces();
    EXPECT_EQ(face.CropFor(0, 102, 152), mine);
    EXPECT_EQ(face.CropToSend(0, 102, 152), mine);

    // Turned off again: the centred default at once.
    face.GetFormatInfo(0)->HasCropRect = false;
    Doc().SetFaceAwareCrop(false);
    EXPECT_EQ(face.CropFor(0, 102, 152), CentredCrop(4000, 2250, QSize(152, 102)));
    EXPECT_FALSE(face.CropToSend(0, 102, 152));
    EXPECT_FALSE(ThumbText(face).contains("Kadr")) << "off: today's order file";
}

// A photo that joins the order is asked for at once, before a grid shows
// it, so the loader that decodes it for the grid hands the finder its
// decode; with the setting off nothing is asked for.
TEST_F(FaceCropRulesTest, APhotoJoiningTheOrderIsAskedForBeforeAGridShowsIt)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        const QString path = Path(on ? QStringLiteral("on.jpg") : QStringLiteral("off.jpg"));
        ASSERT_TRUE(test::WriteJpeg(path, test::Filled(300, 200, QColor(120, 160, 210))));
        Doc().SetFaceAwareCrop(on);
        ASSERT_TRUE(Doc().SetQuantity(path, 0, 1));
        EXPECT_EQ(Doc().faceFinder().Wants(path), on);
    }
}

} // namespace
} // namespace zv
