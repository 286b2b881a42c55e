/*
 * Drives the photo preview widget under Google Test with a real QApplication. The fixture writes a
 * test JPEG, builds a three-format price list and an item ordered in formats 0 and 2, and shows an
 * 800 x 600 preview fed that list. Tests act on the widget through HandleCommand, synthetic QTest
 * mouse and key events, and grab(), which forces a paint. They then read back zoom, crop frames,
 * label rectangles, red-eye boxes and colour values from the widget and the shared item. Worker
 * decodes are awaited with a QSignalSpy on pictureDecoded, and modal colour dialogs are answered
 * by a zero-delay timer queued before the command that opens them.
 */
#include "base/settings.h"
#include "preview/image_color_edit_dlg.h"
#include "preview/preview_commands.h"
#include "preview/thumb_preview.h"
#include "order/upload_names.h"
#include "records/price_list.h"
#include "tests/imaging/test_pictures.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zv {
namespace {

using test::Near;

// Creates the one QApplication on the first call and keeps it for the whole process. argc and argv
// are static because QApplication keeps referring to them after construction.
QApplication &App()
{
    static int argc = 1;
    static char name[] = "zv_imaging_ui_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// A grey 600 x 400 photo with a red eye at (300, 200) and a white patch at
// the top left; formats: 0 "10x15" (100 x 150 mm), 1 without a size, 2 "10x20".
class PreviewTest : public test::ModuleTest {
protected:
    // Runs once per suite, before any fixture, so the preview widget member has an application to
    // be built in.
    static void SetUpTestSuite() { App(); }

    // Draws the photo, writes it as a JPEG at quality 97 and fills the price list. The item is
    // ordered once in format 0 and three times in format 2, so format 1 stays unordered.
    // ASSERT_TRUE ends the test if the file cannot be written.
    void SetUp() override
    {
        ModuleTest::SetUp();
        QImage picture = test::Filled(600, 400, QColor(120, 120, 120));
        QPainter p(&picture);
        p.fillRect(QRect(0, 0, 60, 40), QColor(200, 200, 200));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(230, 20, 20));
        p.drawEllipse(QPoint(300, 200), 9, 9);
        p.end();
        m_path = Path(QStringLiteral("eye.jpg"));
        ASSERT_TRUE(test::WriteJpeg(m_path, picture, 97));
        // Formats get indexes 0, 1 and 2 in the order added. The last two numbers are the print
        // size, so format 0 is 100 x 150 and format 2 is 10 x 20, a ratio of 2.
        m_list.Add(_format{1, QStringLiteral("f10x15"), QStringLiteral("10x15"), 100, 150});
        m_list.Add(_format{2, QStringLiteral("f0"), QStringLiteral("bez"), 0, 0});
        m_list.Add(_format{3, QStringLiteral("f10x20"), QStringLiteral("10x20"), 10, 20});
        m_item = std::make_unique<TThumbData>(m_path);
        m_item->SetQuantity(0, 1);
        m_item->SetQuantity(2, 3);
        // The size is set before show, so the fitted zoom is computed for 800 x 600.
        m_preview.resize(800, 600);
        m_preview.SetPriceList(&m_list);
        m_preview.show();
    }

    // The pixels currently held for display of the photo, read without a view scale.
    QImage Shown() { return m_preview.Photo()->Display(); }
    // Maps a picture coordinate to the widget point under it, through the current zoom, pan and
    // turn, rounded to whole pixels.
    QPoint ScreenOf(QPointF picture) { return m_preview.Transform().ToScreen(picture).toPoint(); }

    QString m_path;
    TPriceList m_list;
    std::unique_ptr<TThumbData> m_item;
    TThumbPreview m_preview;
};

TEST_F(PreviewTest, WithoutAPhotoItSaysWhatToDo)
{
    // Counts pixels in a 20-row band across the middle of a grab that exactly match the palette's
    // text colour, so the centred hint can be told apart from a photo.
    const auto textPixels = [this] {
        const QImage shot = m_preview.grab().toImage();
        const QColor text = m_preview.palette().color(QPalette::WindowText);
        int count = 0;
        for (int y = shot.height() / 2 - 10; y < shot.height() / 2 + 10; ++y)
            for (int x = 0; x < shot.width(); ++x)
                count += QColor(shot.pixel(x, y)) == text ? 1 : 0;
        return count;
    };
    // The hint shows with no photo, goes with one, and comes back once the photo is cleared with
    // nullptr.
    EXPECT_EQ(m_preview.EmptyText(), QStringLiteral("Kliknij zdjęcie, aby zobaczyć jego podgląd"));
    EXPECT_GT(textPixels(), 20);
    ASSERT_TRUE(m_preview.SetPhoto(m_item.get(), true));
    EXPECT_EQ(textPixels(), 0) << "a photo, no text";
    m_preview.SetPhoto(nullptr, true);
    EXPECT_GT(textPixels(), 20);
}

TEST_F(PreviewTest, ZoomCommandsFitAndClamp)
{
    // A fresh photo starts fitted, with PanX 300 at the centre of the 600-wide picture.
    ASSERT_TRUE(m_preview.SetPhoto(m_item.get(), true));
    ASSERT_TRUE(m_preview.HasPicture());
    EXPECT_TRUE(m_preview.Photo()->FitToWindow);
    EXPECT_EQ(m_preview.Photo()->PanX, 300);
    // Actual size sets zoom 1.0 and each zoom-in multiplies by 1.1, so three give 1.1^3 = 1.331.
    // The + and - keys apply the same 1.1 and 0.9 factors.
    m_preview.HandleCommand(kCmdActualSize);
    for (int i = 0; i < 3; ++i)
        m_preview.HandleCommand(kCmdZoomIn);
    EXPECT_NEAR(m_preview.GetZoom(), 1.331f, 1e-4);
    EXPECT_FALSE(m_preview.Photo()->FitToWindow);
    m_preview.setFocus();
    QTest::keyClick(&m_preview, Qt::Key_Plus);
    EXPECT_NEAR(m_preview.GetZoom(), 1.331f * 1.1f, 1e-3);
    QTest::keyClick(&m_preview, Qt::Key_Minus);
    EXPECT_NEAR(m_preview.GetZoom(), 1.331f * 1.1f * 0.9f, 1e-3);
    // A zoom below any useful value falls back to fit-to-window. Fitting takes the smaller of 760
    // / 600 = 1.267 by width and under 560 / 400 = 1.4 by height, so width decides.
    m_preview.SetZoom(0.00005f);
    EXPECT_TRUE(m_preview.Photo()->FitToWindow);
    // Fitted into the box (800 - 40) x (600 - 40 - the information line).
    EXPECT_NEAR(m_preview.GetZoom(), 760.0 / 600, 0.01);
    // A hundred zoom-ins must stop at kMaxZoom, and two hundred zoom-outs must leave a positive
    // zoom and a valid transform. Painting must still give an image at both ends.
    for (int i = 0; i < 100; ++i)
        m_preview.HandleCommand(kCmdZoomIn);
    EXPECT_LE(m_preview.GetZoom(), kMaxZoom);
    EXPECT_FALSE(m_preview.grab().isNull());
    for (int i = 0; i < 200; ++i)
        m_preview.HandleCommand(kCmdZoomOut);
    EXPECT_GT(m_preview.GetZoom(), 0.0f);
    EXPECT_TRUE(m_preview.Transform().IsValid());
    EXPECT_FALSE(m_preview.grab().isNull());
}

TEST_F(PreviewTest, ZoomDecodesOnlyAsManyPixelsAsItShows)
{
    // Display takes a view scale. At 0.4 the shown width is 2400 x 0.4 = 960 pixels, so a
    // half-size decode of 1200 covers it instead of the full 2400.
    const QString big = Path(QStringLiteral("big.jpg"));
    ASSERT_TRUE(test::WriteJpeg(big, test::Filled(2400, 1600, QColor(90, 140, 200))));
    TThumbData item(big);
    // Caps the unscaled decode at 600 x 400, a quarter of the 2400 x 1600 file on each side.
    m_preview.SetSourceBox(QSize(600, 400));
    m_preview.SetPhoto(&item, false);
    TThumbPreviewDataEx *photo = m_preview.Photo();
    EXPECT_EQ(photo->Display().width(), 600);
    EXPECT_EQ(photo->Display(0.4).width(), 1200) << "half-size decode for 960 pixels";
    // A quarter turn swaps the sides, so the full-scale decode is 1600 x 2400, and its centre
    // (800, 1200) keeps the fill colour within JPEG tolerance.
    photo->Turn(1);
    EXPECT_EQ(photo->Display(1.0).size(), QSize(1600, 2400)) << "full size, turned";
    EXPECT_TRUE(Near(photo->Display(1.0).pixel(800, 1200), qRgb(90, 140, 200), 6));
}

// With the decode on a worker the window goes on at once: the photo shows
// when its pixels arrive (the same pixels as decoded at once, with the edits
// made meanwhile), a zoom shows the reduced copy scaled until the larger one
// arrives, and of photos clicked through quickly only the last is shown.
TEST_F(PreviewTest, OnAWorkerThePhotoShowsWhenDecodedAndAZoomSharpensLater)
{
    const QString big = Path(QStringLiteral("big.jpg"));
    QImage picture = test::Filled(2400, 1600, QColor(90, 140, 200));
    // The top-left quarter is red, so a sharp full-size copy can be recognised at (600, 400), well
    // inside that block.
    QPainter(&picture).fillRect(QRect(0, 0, 1200, 800), QColor(200, 60, 40));
    ASSERT_TRUE(test::WriteJpeg(big, picture));
    const QString other = Path(QStringLiteral("other.jpg"));
    ASSERT_TRUE(test::WriteJpeg(other, test::Filled(1800, 1200, QColor(30, 200, 30))));
    TThumbData item(big), otherItem(other);

    // A second preview decoding on the calling thread gives the reference pixels, which the
    // worker's result must equal exactly.
    TThumbPreview atOnce;
    atOnce.SetSourceBox(QSize(600, 400));
    atOnce.SetPhoto(&item, false);
    const QImage expected = atOnce.Photo()->Display();
    ASSERT_EQ(expected.size(), QSize(600, 400));

    m_preview.SetSourceBox(QSize(600, 400));
    // From here decoding goes to a worker. pictureDecoded is emitted when pixels reach the widget,
    // and decoded.wait spins the event loop for up to 20 s.
    m_preview.SetDecodeOnWorker(true);
    QSignalSpy decoded(&m_preview, &TImagePreview::pictureDecoded);
    ASSERT_TRUE(m_preview.SetPhoto(&item, false));
    EXPECT_TRUE(m_preview.HasPicture()) << "it is on its way";
    EXPECT_FALSE(m_preview.PictureShown());
    EXPECT_TRUE(m_preview.Photo()->Display().isNull()) << "nothing arrives outside the event loop";
    // The width comes from the file before any pixels, so layout can start at once.
    EXPECT_EQ(m_preview.Photo()->Width, 2400) << "the size is known at once";
    ASSERT_TRUE(decoded.wait(20000));
    EXPECT_TRUE(m_preview.PictureShown());
    EXPECT_EQ(m_preview.Photo()->Display(), expected) << "the same pixels as decoded at once";

    // A photo whose thumbnail the grid shows: that, scaled, until the pixels arrive.
    TThumbData inGrid(big);
    // LoadImage and FitImage give the item its own 90 x 60 thumbnail, the 3:2 photo fitted into 90
    // x 90. The preview shows it scaled until its own decode lands.
    inGrid.LoadImage();
    inGrid.FitImage(90, 90);
    ASSERT_TRUE(m_preview.SetPhoto(&inGrid, true));
    EXPECT_EQ(m_preview.Photo()->Display().size(), QSize(90, 60));
    EXPECT_FALSE(m_preview.PictureShown());
    ASSERT_TRUE(decoded.wait(20000));
    EXPECT_EQ(m_preview.Photo()->Display(), expected);

    // Zoomed to 1:1: the reduced copy shows scaled, then the full one.
    m_preview.HandleCommand(kCmdActualSize);
    // The grab paints at 1:1, which asks for a larger decode. Until that arrives, Shown() is still
    // the 600-wide copy.
    m_preview.grab();
    EXPECT_FALSE(m_preview.PictureShown());
    EXPECT_EQ(m_preview.Photo()->Shown().width(), 600);
    ASSERT_TRUE(decoded.wait(20000));
    EXPECT_EQ(m_preview.Photo()->Shown().size(), QSize(2400, 1600));
    EXPECT_TRUE(Near(m_preview.Photo()->Shown().pixel(600, 400), qRgb(200, 60, 40), 8));
    // Zoom 0 returns to fit-to-window before the next part.
    m_preview.SetZoom(0.0f);

    // An edit and a turn made while the pixels are decoded are shown.
    ASSERT_TRUE(m_preview.SetPhoto(&otherItem, true));
    // Brightness and the turn are applied after the decode was requested, yet the arriving picture
    // is turned to 400 x 600 and brightened. The expected colour is each channel of (30, 200, 30)
    // raised by 51, which is 0.2 of 255.
    otherItem.SetBrightness(0.2);
    m_preview.RotateImage(1);
    ASSERT_TRUE(decoded.wait(20000));
    EXPECT_EQ(m_preview.Photo()->Display().size(), QSize(400, 600));
    EXPECT_TRUE(Near(m_preview.Photo()->Display().pixel(200, 300), qRgb(81, 251, 81), 8))
        << std::hex << m_preview.Photo()->Display().pixel(200, 300);

    // Clicked through quickly: only the last photo arrives.
    std::vector<QRgb> arrived;
    // Samples the top-left quarter each time pixels arrive. A red sample would mean the abandoned
    // first photo got shown.
    QObject::connect(&m_preview, &TImagePreview::pictureDecoded, [&] {
        const QImage &shown = m_preview.Photo()->Shown();
        arrived.push_back(shown.pixel(shown.width() / 4, shown.height() / 4));
    });
    // Two photos set back to back: only the second may ever be shown.
    m_preview.SetPhoto(&item, false);
    m_preview.SetPhoto(&otherItem, false);
    ASSERT_TRUE(decoded.wait(20000));
    QTest::qWait(300); // a larger copy for the fitted view may follow
    ASSERT_FALSE(arrived.empty());
    for (QRgb colour : arrived)
        EXPECT_TRUE(Near(colour, qRgb(30, 200, 30), 8)) << std::hex << colour;
    // WorkPath names the file the preview ends up holding.
    EXPECT_EQ(m_preview.Photo()->WorkPath, other);
}

TEST_F(PreviewTest, PanFollowsTheMouseWhenZoomed)
{
    m_preview.SetPhoto(m_item.get(), true);
    m_preview.HandleCommand(kCmdActualSize);
    // At zoom 1.0 a 40-pixel drag to the right moves PanX from 300 to 340, and the picture's
    // screen target moves right with it.
    const QPointF before = m_preview.Transform().Target().center();
    QTest::mousePress(&m_preview, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(&m_preview, QPoint(440, 300));
    QTest::mouseRelease(&m_preview, Qt::LeftButton, {}, QPoint(440, 300));
    EXPECT_EQ(m_preview.Photo()->PanX, 340);
    EXPECT_GT(m_preview.Transform().Target().center().x(), before.x());
}

// The small picture of an order summary line (140 px): every label whole,
// none over another, the orientations still there to choose.
struct LabelWidthCase {
    // Display name of the case, also used as the gtest parameter name.
    const char *name;
    // Side of the square widget, in pixels.
    int width;
    // Whether the orientation labels share a row with the first format label.
    bool oneRow;
};
// Prints a case by its name in gtest messages instead of a byte dump.
void PrintTo(const LabelWidthCase &c, std::ostream *os) { *os << c.name; }

class PreviewLabels : public PreviewTest, public ::testing::WithParamInterface<LabelWidthCase> {};

TEST_P(PreviewLabels, EachLabelIsWholeAndNoneCoversAnother)
{
    // A square window with margins of 2 mimics the small views.
    m_preview.resize(GetParam().width, GetParam().width);
    m_preview.SetMargins(2);
    m_preview.SetPhoto(m_item.get(), true);
    // StartCrop(0) enters crop mode on format 0 directly.
    m_preview.StartCrop(0);
    const QMap<int, QRect> labels = m_preview.LabelMap();
    // A format label's key is its index x 65536 + 1, and keys 2 and 3 are the orientation labels.
    // QMap sorts them as 1, 2, 3, 131073, and format 1 is absent because it is not ordered.
    EXPECT_EQ(labels.keys(), (QList<int>{0 * 65536 + 1, 2, 3, 2 * 65536 + 1}));
    const QList<QRect> rects = labels.values();
    // Each pair is checked once, with j starting after i. Every label must lie wholly in the
    // widget, and no two may intersect.
    for (int i = 0; i < rects.size(); ++i) {
        EXPECT_TRUE(m_preview.rect().contains(rects[i])) << labels.keys()[i];
        for (int j = i + 1; j < rects.size(); ++j)
            EXPECT_FALSE(rects[i].intersects(rects[j])) << labels.keys()[i] << " over " << labels.keys()[j];
    }
    // Only at width 800 do the orientation labels share the first format label's top. At the
    // narrower widths their top differs.
    EXPECT_EQ(labels[2].top() == labels[0 * 65536 + 1].top(), GetParam().oneRow);
}

INSTANTIATE_TEST_SUITE_P(Widths, PreviewLabels,
                         ::testing::Values(LabelWidthCase{"SummaryLine", 140, false},
                                           LabelWidthCase{"Narrow", 260, false},
                                           LabelWidthCase{"MainPreview", 800, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PreviewTest, CropModeShowsTheDefaultCropAndZoomingLeavesIt)
{
    m_preview.SetPhoto(m_item.get(), true);
    // Zoomed to 1:1 first, to show that entering crop mode fits the picture again.
    m_preview.HandleCommand(kCmdActualSize);
    ASSERT_TRUE(m_preview.IsCommandEnabled(kCmdCrop));
    m_preview.HandleCommand(kCmdCrop);
    EXPECT_EQ(m_preview.GetToolMode(), TThumbPreview::kToolCrop);
    EXPECT_TRUE(m_preview.IsCommandChecked(kCmdCrop));
    EXPECT_TRUE(m_preview.Photo()->FitToWindow) << "cropping fits the picture";
    EXPECT_EQ(m_preview.GetCropFormat(), 0);
    // The 150 x 100 frame is format 0's 100 x 150 turned to match the landscape picture. With a
    // ratio of 1.5, like the photo, the default crop is the whole 600 x 400.
    EXPECT_EQ(m_preview.GetFrameSize(), QSize(150, 100));
    EXPECT_EQ(m_preview.GetCropRect(), (TRect{0, 0, 600, 400}));
    // The default crop is only for display, so CropRect stays empty and HasCropRect false until
    // the user acts.
    EXPECT_EQ(m_item->GetFormatInfo(0)->CropRect, TRect{}) << "a default crop shown is not stored";
    EXPECT_FALSE(m_item->GetFormatInfo(0)->HasCropRect);
    // Labels: both ordered formats, then the two orientations.
    const QMap<int, QRect> labels = m_preview.LabelMap();
    EXPECT_EQ(labels.keys(), (QList<int>{0 * 65536 + 1, 2, 3, 2 * 65536 + 1}));
    EXPECT_LT(labels[0 * 65536 + 1].right(), labels[2 * 65536 + 1].left());
    EXPECT_LT(labels[2].right(), labels[3].left());
    EXPECT_EQ(m_preview.CropQuality(), 3) << "600 px over 150 mm";
    // The current format's label carries the crop's quality colour.
    const QImage shot = m_preview.grab().toImage();
    const QRect current = labels[0 * 65536 + 1];
    // Samples 6 pixels into each label at the current label's height. The current format's label
    // is drawn red, and the other format's is not.
    EXPECT_EQ(shot.pixel(current.left() + 6, current.center().y()), qRgb(255, 0, 0));
    EXPECT_NE(shot.pixel(labels[2 * 65536 + 1].left() + 6, current.center().y()), qRgb(255, 0, 0));

    // Format 2 has ratio 2, so a 600-wide frame is 300 high, centred as rows 50 to 350, and still
    // not stored.
    QTest::mouseClick(&m_preview, Qt::LeftButton, {}, labels[2 * 65536 + 1].center());
    EXPECT_EQ(m_preview.GetCropFormat(), 2);
    EXPECT_EQ(m_preview.GetCropRect(), (TRect{0, 50, 600, 350}));
    EXPECT_EQ(m_item->GetFormatInfo(2)->CropRect, TRect{});
    // Key 2 picks portrait for 10 x 20: 400 high gives 200 wide, centred as columns 200 to 400,
    // and this choice is stored.
    QTest::mouseClick(&m_preview, Qt::LeftButton, {}, labels[2].center());
    EXPECT_EQ(m_item->GetFormatInfo(2)->CropRect, (TRect{200, 0, 400, 400})) << "portrait 10 x 20";
    EXPECT_TRUE(m_item->GetFormatInfo(2)->HasCropRect) << "a chosen orientation goes with the order";
    EXPECT_EQ(m_preview.GetFrameSize(), QSize(10, 20));

    // Any zoom command leaves crop mode.
    m_preview.HandleCommand(kCmdZoomIn);
    EXPECT_EQ(m_preview.GetToolMode(), TThumbPreview::kToolNone);
    EXPECT_FALSE(m_preview.IsCommandChecked(kCmdCrop));

    // The last print removed while cropping: the tool goes.
    m_preview.HandleCommand(kCmdCrop);
    // Removing the last prints unchecks the command at once. The tool mode itself is only cleared
    // by the next paint, hence the grab.
    m_item->SetQuantity(0, 0);
    m_item->SetQuantity(2, 0);
    EXPECT_FALSE(m_preview.IsCommandChecked(kCmdCrop));
    m_preview.grab();
    EXPECT_EQ(m_preview.GetToolMode(), TThumbPreview::kToolNone);
}

// One default crop: a photo whose crop was shown, in crop mode and idle,
// prints the same file as one never shown (a 3200 x 2400 picture as 13x18
// used to come out one pixel smaller once shown).
TEST_F(PreviewTest, ShowingTheDefaultCropChangesNoPrintFile)
{
    const QString path = Path(QStringLiteral("wide.jpg"));
    QImage picture = test::Filled(3200, 2400, QColor(90, 140, 200));
    QPainter(&picture).fillRect(QRect(100, 100, 900, 700), QColor(220, 60, 40));
    // For 13x18 (127 x 178, ratio about 1.402) the 3200 x 2400 picture gets a default crop about
    // 2283 rows high, centred from row 58.
    ASSERT_TRUE(test::WriteJpeg(path, picture, 90));
    TPriceList prices;
    prices.Add(_format{4, QStringLiteral("f13x18"), QStringLiteral("13x18"), 127, 178});
    // Writes a print file at the scale chosen for resolution "300", saving the item's formats
    // before and restoring them after, and returns the file's bytes.
    const auto print = [&](TThumbData &photo, const QString &name) {
        photo.SaveFormats();
        bool reencode = false;
        const double scale = ScaleForResolution(photo, prices, MachineResolution(QStringLiteral("300")), true, reencode);
        EXPECT_TRUE(WritePrintFileJob(photo.PrintFileJob(m_dir.path(), scale, name)));
        photo.RestoreFormats();
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };

    // Two items share the file, and only `shown` is displayed and cropped in the preview.
    TThumbData never(path), shown(path);
    never.SetQuantity(0, 1);
    shown.SetQuantity(0, 1);
    m_preview.SetPriceList(&prices);
    ASSERT_TRUE(m_preview.SetPhoto(&shown, true));
    // Paints idle, then in crop mode, then again; each is a point where a default crop could be
    // stored.
    m_preview.grab();
    m_preview.HandleCommand(kCmdCrop);
    EXPECT_EQ(m_preview.GetCropRect(), (TRect{0, 58, 3199, 2341}));
    m_preview.grab();
    EXPECT_FALSE(shown.GetFormatInfo(0)->HasCropRect);
    EXPECT_EQ(shown.GetFormatInfo(0)->CropRect, TRect{});

    const QByteArray unseen = print(never, QStringLiteral("never.jpg"));
    const QByteArray seen = print(shown, QStringLiteral("shown.jpg"));
    // Both print files must decode to the same size and be byte-identical.
    EXPECT_EQ(QImage::fromData(unseen).size(), QSize(2102, 1577));
    EXPECT_EQ(QImage::fromData(seen).size(), QSize(2102, 1577));
    EXPECT_TRUE(seen == unseen) << "same bytes whatever was shown";
}

// Faces known for the photo: the frame starts at the window that holds
// them, still only shown; without faces it is centred again.
TEST_F(PreviewTest, DefaultCropHoldsTheFacesItIsGiven)
{
    TThumbData item(m_path);
    item.SetQuantity(2, 1);
    // The face spans 250..290 x 10..50. A centred 600 x 300 frame from row 50 would cut it, so the
    // frame slides up to row 0, the nearest position that holds it.
    item.GetEdits()->Faces = std::make_shared<const TFaces>(TFaces{{{250, 10, 290, 50}}, 0});
    m_preview.SetPhoto(&item, true);
    m_preview.HandleCommand(kCmdCrop);
    EXPECT_EQ(m_preview.GetCropRect(), (TRect{0, 0, 600, 300})) << "slid up to the face";
    EXPECT_FALSE(item.GetFormatInfo(2)->HasCropRect);
    EXPECT_EQ(item.GetFormatInfo(2)->CropRect, TRect{});
    // The frame's top on screen matches the picture's top, to within a pixel.
    const QRect frame = m_preview.TrackerRect();
    EXPECT_NEAR(frame.top(), m_preview.Transform().ToScreen(QPointF(0, 0)).y(), 1);

    // Dropping the faces recomputes the default at the next query, centred again.
    item.GetEdits()->Faces.reset();
    EXPECT_EQ(m_preview.GetCropRect(), (TRect{0, 50, 600, 350}));
}

TEST_F(PreviewTest, IdlePreviewShadesTheFirstOrderedFormatsCrop)
{
    TThumbData item(m_path);
    // Ordered only in format 2, so the idle shading follows its centred crop, rows 50 to 350.
    item.SetQuantity(2, 1);
    m_preview.SetPhoto(&item, true);
    const QImage shot = m_preview.grab().toImage();
    EXPECT_EQ(item.GetFormatInfo(2)->CropRect, TRect{}) << "shown, not stored";
    EXPECT_FALSE(item.GetFormatInfo(2)->HasCropRect);
    // Against the same view while marking red eyes (no shading): the top
    // strip above the crop differs, the middle does not.
    m_preview.HandleCommand(kCmdRedEye);
    const QImage plain = m_preview.grab().toImage();
    const QPoint top = ScreenOf(QPointF(30, 20)), middle = ScreenOf(QPointF(400, 300));
    EXPECT_GT(std::abs(qGray(shot.pixel(top)) - qGray(plain.pixel(top))), 5);
    EXPECT_TRUE(Near(shot.pixel(middle), plain.pixel(middle), 1));
}

// Declared here for the editor test and defined after the colour dialog test.
void AnswerColorDialog(bool confirm);

// Stands for the document: makes each edit and notes which photo it was on.
class RecordingEditor final : public IPhotoEditor {
public:
    void SetCropRect(TThumbData &photo, int format, const TRect &crop) override
    {
        Note("crop", photo);
        PlainPhotoEditor().SetCropRect(photo, format, crop);
    }
    void AddRedEyeRect(TThumbData &photo, const TRect &box) override
    {
        Note("red eye", photo);
        PlainPhotoEditor().AddRedEyeRect(photo, box);
    }
    void SetColors(TThumbData &photo, const TColorLevels &levels) override
    {
        Note("colours", photo);
        PlainPhotoEditor().SetColors(photo, levels);
    }
    void ResetEdits(TThumbData &photo) override
    {
        Note("reset", photo);
        PlainPhotoEditor().ResetEdits(photo);
    }

    // Kinds of edit in order, with consecutive repeats of one kind collapsed into a single entry.
    QStringList journal;
    // WorkPath of the photo for every call, repeats included.
    QStringList paths;

private:
    // Repeated calls of one kind add one journal entry but one path each, so the journal checks
    // order and the paths check every call.
    void Note(const char *what, const TThumbData &photo)
    {
        if (journal.isEmpty() || journal.last() != QLatin1String(what))
            journal << QLatin1String(what);
        paths << photo.WorkPath;
    }
};

TEST_F(PreviewTest, EveryEditIsMadeByTheEditor)
{
    RecordingEditor editor;
    // SetEditor routes each edit the preview makes through this editor.
    m_preview.SetEditor(&editor);
    m_preview.SetPhoto(m_item.get(), true);
    m_preview.HandleCommand(kCmdCrop);
    // The handle is grabbed 3 pixels outside the frame's bottom-right corner.
    const QPoint handle = m_preview.TrackerRect().bottomRight() + QPoint(3, 3);
    QTest::mousePress(&m_preview, Qt::LeftButton, {}, handle);
    QTest::mouseMove(&m_preview, handle - QPoint(60, 60));
    QTest::mouseRelease(&m_preview, Qt::LeftButton, {}, handle - QPoint(60, 60));
    m_preview.HandleCommand(kCmdRedEye);
    QTest::mouseClick(&m_preview, Qt::LeftButton, {}, ScreenOf(QPointF(300, 200)));
    // Queued before the command, so the timer fires inside the dialog's modal loop.
    AnswerColorDialog(true);
    m_preview.HandleCommand(kCmdColorEdit);
    m_preview.HandleCommand(kCmdRestore);

    EXPECT_EQ(editor.journal, (QStringList{"crop", "red eye", "colours", "reset"}));
    // filter keeps entries containing the shown photo's path, so equal counts mean every call was
    // on it.
    EXPECT_EQ(editor.paths.filter(m_path).size(), editor.paths.size()) << "all on the shown photo";
    EXPECT_TRUE(m_item->GetFormatInfo(0)->HasCropRect) << "the order's item shares what was made";
    EXPECT_EQ(m_item->GetRedEyeCount(), 0);
}

TEST_F(PreviewTest, DraggingTheFrameKeepsItsRatioAndInsideThePicture)
{
    m_preview.SetPhoto(m_item.get(), true);
    m_preview.HandleCommand(kCmdCrop);
    // editsChanged must fire once for the whole drag, not once per mouse move.
    QSignalSpy changed(&m_preview, &TThumbPreview::editsChanged);
    const QRect tracker = m_preview.TrackerRect();
    // Shrink by the bottom-right handle, outside the frame's corner.
    const QPoint handle = tracker.bottomRight() + QPoint(3, 3);
    QTest::mousePress(&m_preview, Qt::LeftButton, {}, handle);
    QTest::mouseMove(&m_preview, handle - QPoint(120, 120));
    QTest::mouseRelease(&m_preview, Qt::LeftButton, {}, handle - QPoint(120, 120));
    // Points at the item's live format info, so later reads see each change.
    const _FormatInfo *info = m_item->GetFormatInfo(0);
    EXPECT_TRUE(info->HasCropRect);
    EXPECT_EQ(info->CropRect.left, 0);
    EXPECT_EQ(info->CropRect.top, 0);
    // Width over height stays 1.5, and the top-left stays at 0, 0 because the opposite corner was
    // dragged.
    const int w = info->CropRect.right - info->CropRect.left, h = info->CropRect.bottom - info->CropRect.top;
    EXPECT_LT(w, 600);
    EXPECT_NEAR(double(w) / h, 1.5, 0.02);
    EXPECT_EQ(changed.count(), 1);

    // Moving it far to the right stops at the picture's edge.
    const QPoint inside = m_preview.TrackerRect().center();
    QTest::mousePress(&m_preview, Qt::LeftButton, {}, inside);
    QTest::mouseMove(&m_preview, inside + QPoint(2000, 40));
    QTest::mouseRelease(&m_preview, Qt::LeftButton, {}, inside + QPoint(2000, 40));
    EXPECT_EQ(info->CropRect.right, 600);
    EXPECT_EQ(info->CropRect.right - info->CropRect.left, w);

    // Keys: left moves by one screen pixel (less than a picture pixel here,
    // so one picture pixel), shift by ten; ctrl resizes.
    const TRect start = info->CropRect;
    m_preview.setFocus();
    QTest::keyClick(&m_preview, Qt::Key_Left);
    EXPECT_EQ(info->CropRect.left, start.left - 1);
    QTest::keyClick(&m_preview, Qt::Key_Left, Qt::ShiftModifier);
    // Ten screen pixels are 10 / Scale() picture pixels; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(info->CropRect.left, start.left - 1 - 10 / m_preview.Transform().Scale(), 1);
    const int before = info->CropRect.right - info->CropRect.left;
    QTest::keyClick(&m_preview, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    // With Ctrl the same key resizes instead of moving, here narrowing the frame.
    EXPECT_LT(info->CropRect.right - info->CropRect.left, before);
}

// Checks that a red-eye box is 18 x 12 picture pixels and centred on (x, y) within a pixel, with
// (left + right) / 2 as the centre.
void ExpectBoxAround(const TRect &box, int x, int y)
{
    EXPECT_EQ(box.right - box.left, 18);
    EXPECT_EQ(box.bottom - box.top, 12);
    EXPECT_NEAR((box.left + box.right) / 2.0, x, 1.0);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, y, 1.0);
}

TEST_F(PreviewTest, DraggingATurnedFrameMovesThePictureCornerUnderTheMouse)
{
    m_preview.SetPhoto(m_item.get(), true);
    // Turned right before cropping: the frame keeps the unturned 150 x 100 but is drawn taller
    // than wide.
    m_preview.HandleCommand(kCmdRotateRight);
    m_preview.HandleCommand(kCmdCrop);
    EXPECT_EQ(m_preview.GetFrameSize(), QSize(150, 100)) << "the frame follows the unturned picture";
    const QRect tracker = m_preview.TrackerRect();
    EXPECT_GT(tracker.height(), tracker.width()) << "shown turned";
    // On screen the bottom-right corner; in the picture the top-right one,
    // so the picture's bottom-left corner stays.
    const QPoint handle = tracker.bottomRight() + QPoint(3, 3);
    QTest::mousePress(&m_preview, Qt::LeftButton, {}, handle);
    QTest::mouseMove(&m_preview, handle - QPoint(80, 80));
    QTest::mouseRelease(&m_preview, Qt::LeftButton, {}, handle - QPoint(80, 80));
    // The picture's bottom-left corner stays at (0, 400), the top moves down, and the ratio stays
    // 1.5.
    const TRect r = m_item->GetFormatInfo(0)->CropRect;
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 400);
    EXPECT_GT(r.top, 0);
    EXPECT_NEAR(double(r.right - r.left) / (r.bottom - r.top), 1.5, 0.02);
    const QRect after = m_preview.TrackerRect();
    EXPECT_NEAR(after.left(), tracker.left(), 1) << "the screen's top-left corner stays";
    EXPECT_NEAR(after.top(), tracker.top(), 1);
}

TEST_F(PreviewTest, RedEyeClickCorrectsAtOnceAndGoesToTheSharedItem)
{
    m_preview.SetPhoto(m_item.get(), true);
    // The red eye is present before any edit, within a tolerance of 30 for JPEG loss.
    ASSERT_TRUE(Near(Shown().pixel(300, 200), qRgb(230, 20, 20), 30));
    m_preview.HandleCommand(kCmdRedEye);
    EXPECT_EQ(m_preview.GetToolMode(), TThumbPreview::kToolRedEye);
    // Before the mouse moves, the box sits at the picture origin.
    EXPECT_EQ(m_preview.GetRedEyeBox(), (TRect{0, 0, 18, 12}));
    QSignalSpy changed(&m_preview, &TThumbPreview::editsChanged);
    const QPoint eye = ScreenOf(QPointF(300, 200));
    QTest::mouseMove(&m_preview, eye);
    // Centred on the mouse to within the screen pixel's size in the picture.
    ExpectBoxAround(m_preview.GetRedEyeBox(), 300, 200);
    // The click stores the box where the mouse was and emits editsChanged once. The display is
    // reprocessed at once, so red at (300, 200) drops below 150.
    QTest::mouseClick(&m_preview, Qt::LeftButton, {}, eye);
    ASSERT_EQ(m_item->GetRedEyeCount(), 1);
    EXPECT_EQ(m_item->GetRedEyeRect(0), m_preview.GetRedEyeBox());
    EXPECT_EQ(changed.count(), 1);
    const QRgb fixed = Shown().pixel(300, 200);
    EXPECT_LT(qRed(fixed), 150) << "the correction shows at once";
    // Turned, a click still lands on the same picture pixel.
    m_preview.HandleCommand(kCmdRotateRight);
    QTest::mouseClick(&m_preview, Qt::LeftButton, {}, ScreenOf(QPointF(100, 50)));
    ExpectBoxAround(m_item->GetRedEyeRect(1), 100, 50);
}

TEST_F(PreviewTest, ToolsNeedAnOrderedPhotoWithPixelsAndASizedFormat)
{
    // Not ordered in any format: zoom stays available, but the four tools are disabled and firing
    // them does nothing, so a click adds no red eye.
    TThumbData notOrdered(m_path);
    m_preview.SetPhoto(&notOrdered, true);
    EXPECT_TRUE(m_preview.IsCommandEnabled(kCmdZoomIn));
    for (int id : {kCmdCrop, kCmdRedEye, kCmdColorEdit, kCmdRestore}) {
        EXPECT_FALSE(m_preview.IsCommandEnabled(id)) << id;
        m_preview.HandleCommand(id);
    }
    EXPECT_EQ(m_preview.GetToolMode(), TThumbPreview::kToolNone);
    QTest::mouseClick(&m_preview, Qt::LeftButton, {}, QPoint(400, 300));
    EXPECT_EQ(notOrdered.GetRedEyeCount(), 0);

    TThumbData zeroFormat(m_path);
    // Ordered only in format 1, which has no size, so red eye is allowed and crop is not.
    zeroFormat.SetQuantity(1, 2);
    m_preview.SetPhoto(&zeroFormat, true);
    EXPECT_FALSE(m_preview.IsCommandEnabled(kCmdCrop));
    EXPECT_TRUE(m_preview.IsCommandEnabled(kCmdRedEye));
    // Ordered in a format without a size first: cropping starts in the next.
    zeroFormat.SetQuantity(2, 1);
    m_preview.HandleCommand(kCmdCrop);
    EXPECT_EQ(m_preview.GetCropFormat(), 2);
    // Key 1 x 65536 + 1 is format 1's label, and picking it leaves no frame.
    QTest::mouseClick(&m_preview, Qt::LeftButton, {}, m_preview.LabelMap()[1 * 65536 + 1].center());
    EXPECT_EQ(m_preview.GetCropFormat(), -1) << "no frame for a format without a size";
    EXPECT_TRUE(m_preview.TrackerRect().isEmpty());
    // Leaves crop mode before the broken-file loop.
    m_preview.HandleCommand(kCmdCrop);

    // gone.jpg is never created, and junk.jpg gets bytes that do not decode to a picture. Each is
    // set while crop mode is on for a good photo.
    for (const QString &bad : {Path(QStringLiteral("gone.jpg")), Path(QStringLiteral("junk.jpg"))}) {
        if (bad.endsWith(QLatin1String("junk.jpg"))) {
            QFile f(bad);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("\xFF\xD8\xFF\xE0 not a picture at all");
        }
        TThumbData broken(bad);
        broken.SetQuantity(0, 1);
        m_preview.SetPhoto(m_item.get(), true);
        m_preview.HandleCommand(kCmdCrop);
        m_preview.SetPhoto(&broken, true);
        // Without pixels there is no picture, the tool is dropped, and every command listed is
        // disabled, yet painting still gives an image.
        EXPECT_FALSE(m_preview.HasPicture());
        EXPECT_EQ(m_preview.GetToolMode(), TThumbPreview::kToolNone) << "a tool leaves with a photo that cannot use it";
        for (int id : {kCmdRotateLeft, kCmdZoomIn, kCmdCrop, kCmdRedEye, kCmdColorEdit})
            EXPECT_FALSE(m_preview.IsCommandEnabled(id)) << id;
        EXPECT_FALSE(m_preview.grab().isNull());
    }
    // SetPhoto reports false for nullptr.
    EXPECT_FALSE(m_preview.SetPhoto(nullptr, true));
}

TEST_F(PreviewTest, ChangingThePhotoKeepsZoomAndTool)
{
    TThumbData other(m_path);
    // Same file, ordered only in format 2.
    other.SetQuantity(2, 1);
    m_preview.SetPhoto(m_item.get(), true);
    m_preview.HandleCommand(kCmdCrop);
    // Crop mode survives the photo change, and the frame moves to the new photo's first ordered
    // format with its centred default.
    m_preview.SetPhoto(&other, true);
    EXPECT_EQ(m_preview.GetToolMode(), TThumbPreview::kToolCrop);
    EXPECT_EQ(m_preview.GetCropFormat(), 2) << "the first format the new photo is ordered in";
    EXPECT_EQ(m_preview.GetCropRect(), (TRect{0, 50, 600, 350}));
    m_preview.HandleCommand(kCmdCrop);
    m_preview.HandleCommand(kCmdActualSize);
    // Passed false, SetPhoto keeps the 1:1 zoom set just before instead of fitting.
    m_preview.SetPhoto(m_item.get(), false);
    EXPECT_FALSE(m_preview.Photo()->FitToWindow);
    EXPECT_FLOAT_EQ(m_preview.GetZoom(), 1.0f);
}

TEST_F(PreviewTest, ColorDialogMapsSlidersAndChangesOnlyTheAfterPhoto)
{
    m_item->SetBrightness(0.1);
    m_item->SetContrast(1.25);
    m_preview.SetPhoto(m_item.get(), true);
    // The dialog shows a before and an after photo, and the sliders drive only the after one; the
    // item itself stays as it was.
    TImageColorEditDlg dialog(m_preview.Photo(), nullptr);
    // Brightness 0.1 maps to slider 25, 0.004 per step, so slider -50 later gives -0.2.
    EXPECT_EQ(dialog.Position(TImageColorEditDlg::kBrightness), 25);
    EXPECT_EQ(dialog.Position(TImageColorEditDlg::kContrast), 24);
    // Opening must leave contrast at exactly 1.25, not at the value read back from slider 24.
    EXPECT_DOUBLE_EQ(dialog.AfterPhoto()->GetContrast(), 1.25) << "opening moves no value";
    const QImage before = dialog.AfterPreview()->Photo()->Display();

    dialog.SliderBar(TImageColorEditDlg::kBrightness)->setValue(-50);
    EXPECT_DOUBLE_EQ(dialog.AfterPhoto()->GetBrightness(), double(-50.0f * 0.004f));
    EXPECT_DOUBLE_EQ(dialog.BeforePhoto()->GetBrightness(), 0.1);
    EXPECT_DOUBLE_EQ(m_item->GetBrightness(), 0.1);
    EXPECT_LT(qGray(dialog.AfterPreview()->Photo()->Display().pixel(10, 10)), qGray(before.pixel(10, 10)));

    // The cyan-red slider tops out at 50. A single step up stays at 50, and a page step down gives
    // 49, so a page step is one.
    QScrollBar *cyan = dialog.SliderBar(TImageColorEditDlg::kCyanRed);
    cyan->setValue(50);
    cyan->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    cyan->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(cyan->value(), 50);
    EXPECT_EQ(dialog.AfterPhoto()->GetCyanRed(), 50);
    cyan->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(dialog.AfterPhoto()->GetCyanRed(), 49);

    // Resetting one slider returns it to 0 and contrast to 1.0.
    dialog.Reset(TImageColorEditDlg::kContrast);
    EXPECT_EQ(dialog.Position(TImageColorEditDlg::kContrast), 0);
    EXPECT_DOUBLE_EQ(dialog.AfterPhoto()->GetContrast(), 1.0);
}

// Answers the next modal dialog: moves brightness to +50 and confirms or cancels.
void AnswerColorDialog(bool confirm)
{
    // A zero-delay timer fires once an event loop runs, which here is the modal loop of the dialog
    // opened by HandleCommand. ASSERT_NE only leaves this lambda.
    QTimer::singleShot(0, [confirm] {
        auto *dialog = qobject_cast<TImageColorEditDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // +50 becomes brightness 0.2 at 0.004 per step, and yellow-blue -30 is copied as it is.
        dialog->SliderBar(TImageColorEditDlg::kBrightness)->setValue(50);
        dialog->SliderBar(TImageColorEditDlg::kYellowBlue)->setValue(-30);
        confirm ? dialog->accept() : dialog->reject();
    });
}

TEST_F(PreviewTest, ColorEditCommandCopiesConfirmedValuesAndKeepsThePlacement)
{
    // A settings file in the test's directory keeps the dialog's placement.
    Settings settings(Path(QStringLiteral("settings.ini")));
    m_preview.SetSettings(&settings);
    m_preview.SetPhoto(m_item.get(), true);
    // Colour edit stays disabled while it is not allowed.
    m_preview.SetColorEditAllowed(false);
    EXPECT_FALSE(m_preview.IsCommandEnabled(kCmdColorEdit));
    m_preview.SetColorEditAllowed(true);

    // Cancelled: no value reaches the item, but the placement is still written.
    AnswerColorDialog(false);
    m_preview.HandleCommand(kCmdColorEdit);
    EXPECT_DOUBLE_EQ(m_item->GetBrightness(), 0.0);
    ASSERT_TRUE(settings.WindowState(PlacementName::ImageColorEditDlg).has_value());
    WindowPlacement placed = *settings.WindowState(PlacementName::ImageColorEditDlg);
    // Overwritten with 820 x 610 at (40, 50), so a new dialog must open at that size.
    placed.left = 40, placed.top = 50, placed.right = 40 + 820, placed.bottom = 50 + 610;
    settings.SetWindowState(PlacementName::ImageColorEditDlg, placed);
    {
        TImageColorEditDlg dialog(m_preview.Photo(), nullptr, &settings);
        dialog.show();
        EXPECT_EQ(dialog.geometry().size(), QSize(820, 610)) << "the kept placement is used";
    }

    // Confirmed: brightness 0.2 and yellow-blue -30 reach the item, with one editsChanged.
    QSignalSpy changed(&m_preview, &TThumbPreview::editsChanged);
    AnswerColorDialog(true);
    m_preview.HandleCommand(kCmdColorEdit);
    EXPECT_NEAR(m_item->GetBrightness(), 0.2, 1e-6);
    EXPECT_EQ(m_item->GetYellowBlue(), -30);
    EXPECT_EQ(changed.count(), 1);

    // Restore clears both values.
    m_preview.HandleCommand(kCmdRestore);
    EXPECT_DOUBLE_EQ(m_item->GetBrightness(), 0.0);
    EXPECT_EQ(m_item->GetYellowBlue(), 0);
}

TEST_F(PreviewTest, EditsMadeElsewhereShowAtTheNextPaint)
{
    m_preview.SetPhoto(m_item.get(), true);
    // The preview holds the grid's own item, so edits made to it directly show once painted.
    EXPECT_EQ(m_preview.SourceItem(), m_item.get());
    const int before = qGray(Shown().pixel(400, 300));
    m_item->SetBrightness(0.2); // the order grid's item, not the preview's
    // The grab forces the paint that picks up the new edit.
    m_preview.grab();
    EXPECT_GT(qGray(Shown().pixel(400, 300)), before + 30);
    m_item->ResetEdits();
    m_preview.grab();
    EXPECT_NEAR(qGray(Shown().pixel(400, 300)), before, 2);
}

TEST_F(PreviewTest, PrintFileShowsTheEditsMadeThroughTheWidgets)
{
    m_preview.SetPhoto(m_item.get(), true);
    // Crop by the top-left handle, then mark the eye, then brighten.
    m_preview.HandleCommand(kCmdCrop);
    // Dragging the top-left handle 60 pixels down-right shrinks the frame from that corner,
    // keeping the right edge at 600 and the bottom at 400.
    const QPoint handle = m_preview.TrackerRect().topLeft() - QPoint(3, 3);
    QTest::mousePress(&m_preview, Qt::LeftButton, {}, handle);
    QTest::mouseMove(&m_preview, handle + QPoint(60, 60));
    QTest::mouseRelease(&m_preview, Qt::LeftButton, {}, handle + QPoint(60, 60));
    // Each tool is toggled off again before the next one is used.
    m_preview.HandleCommand(kCmdCrop);
    m_preview.HandleCommand(kCmdRedEye);
    QTest::mouseClick(&m_preview, Qt::LeftButton, {}, ScreenOf(QPointF(300, 200)));
    m_preview.HandleCommand(kCmdRedEye);
    AnswerColorDialog(true);
    m_preview.HandleCommand(kCmdColorEdit);

    const _FormatInfo *info = m_item->GetFormatInfo(0);
    ASSERT_TRUE(info->HasCropRect);
    EXPECT_GT(info->CropRect.left, 0);
    EXPECT_EQ(info->CropRect.right, 600);
    EXPECT_EQ(info->CropRect.bottom, 400);

    const QString target = Path(QStringLiteral("print.jpg"));
    // Writes from the item's source path at scale 1.0.
    ASSERT_TRUE(m_item->WritePrintFile(m_item->Path, target, false, 1.0));
    const QImage printed(target);
    ASSERT_EQ(printed.size(), QSize(600, 400));
    EXPECT_LT(qRed(printed.pixel(300, 200)), 150) << "red eye corrected";
    const QRgb grey = printed.pixel(400, 300);
    // The grey at (400, 300) started at 120, so brightening must lift it above 140.
    EXPECT_GT(qGray(grey), 140) << "brightened from 120";
    // Yellow-blue -30 moves the colour towards yellow, leaving blue below red.
    EXPECT_LT(qBlue(grey), qRed(grey)) << "yellow-blue moved to yellow";
}

} // namespace
} // namespace zv
