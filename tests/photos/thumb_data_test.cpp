/*
 * Exercises TThumbData on its own: the print-quality score of a pixel size against a format, the
 * values a new item starts with, per-format quantities and the packed position used to walk them,
 * SaveFormats and RestoreFormats around print preparation, edit values and ResetEdits, and the
 * Edits block shared between copies. The fixture tests write real JPEGs into the test folder and
 * follow them through LoadImage, FitImage, RotateImage and DrawImage, including a file that cannot
 * be decoded and one whose print file falls back to the original bytes.
 */
#include "photos/thumb_data.h"
#include "tests/imaging/test_pictures.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>


namespace zv {
namespace {

using test::ModuleTest;

struct QualityCase {
    const char *name;
    int width, height;
    int quality;
};

class PrintQuality : public ::testing::TestWithParam<QualityCase> {};

// A fresh item and a sized but unloaded one both score undetermined; once Loaded, swapping the
// format's sides gives the same score. The scores in the case names match, in round numbers,
// pixels per inch of the long side over 150 mm: 3000 / 5.91 ≈ 508, 1500 / 5.91 ≈ 254, 900 / 5.91 ≈
// 152.
TEST_P(PrintQuality, ScoreAgainstA100By150Format)
{
    TThumbData item("a.jpg");
    EXPECT_EQ(item.GetPrintQuality(100, 150), kQualityUndetermined);
    item.Width = GetParam().width;
    item.Height = GetParam().height;
    EXPECT_EQ(item.GetPrintQuality(100, 150), kQualityUndetermined) << "never loaded";
    item.Loaded = true;
    EXPECT_EQ(item.GetPrintQuality(100, 150), GetParam().quality);
    EXPECT_EQ(item.GetPrintQuality(150, 100), GetParam().quality);
}

INSTANTIATE_TEST_SUITE_P(Scores, PrintQuality,
                         ::testing::Values(QualityCase{"Score500IsGood", 3000, 2000, kQualityGood},
                                           QualityCase{"Score250IsMedium", 1000, 1500, kQualityMedium},
                                           QualityCase{"Score150IsPoor", 600, 900, kQualityPoor},
                                           QualityCase{"UnreadableIsPoor", 0, 0, kQualityPoor}),
                         [](const auto &info) { return std::string(info.param.name); });

// A zero-sized format yields undetermined even for a loaded item with a width.
TEST(PrintQuality, FormatWithoutSizeIsUndetermined)
{
    TThumbData item("a.jpg");
    item.Loaded = true;
    item.Width = 3000;
    EXPECT_EQ(item.GetPrintQuality(0, 0), kQualityUndetermined);
}

// Extension is the text after the last dot without the dot, empty when there is none; Edits starts
// null and so GetFormatInfo(0) is null.
TEST(ThumbData, StartsAsTheTableSays)
{
    TThumbData item("/photos/trip/IMG_7.JPG");
    EXPECT_EQ(item.WorkPath, item.Path);
    EXPECT_EQ(item.DisplayName, "IMG_7.JPG");
    EXPECT_EQ(item.Extension, "JPG");
    EXPECT_EQ(TThumbData("/photos/noext").Extension, "");
    EXPECT_FALSE(item.Loaded);
    EXPECT_FALSE(item.Ready);
    EXPECT_EQ(item.Edits, nullptr);
    EXPECT_EQ(item.InterpolationMode, 1);
    EXPECT_TRUE(item.FastThumbnail);
    EXPECT_EQ(item.JpegQuality, 90);
    EXPECT_EQ(item.GetFirstFormatPosition(), 0);
    EXPECT_EQ(item.GetFormatInfo(0), nullptr);
}

// SetQuantity(5, 2) grows Formats to six entries with zero quantities below it. A negative
// quantity is stored as 0, a negative format is ignored, and GetQuantity gives 0 out of range. The
// walk visits only formats with a quantity, in ascending order, and leaves pos at 0 after the
// last.
TEST(ThumbData, QuantitiesAndTheFormatWalk)
{
    TThumbData item("a.jpg");
    item.SetQuantity(5, 2);
    ASSERT_EQ(item.Edits->Formats.size(), 6);
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(item.GetQuantity(f), 0);
    intptr_t pos = item.GetFirstFormatPosition();
    // The first position carries the format in its upper part: 5 * 65536 + 1 = 327681.
    EXPECT_EQ(pos, 5 * 65536 + 1);
    int format = -1, quantity = -1;
    item.GetNextFormat(pos, format, quantity);
    EXPECT_EQ(format, 5);
    EXPECT_EQ(quantity, 2);
    EXPECT_EQ(pos, 0);

    item.SetQuantity(1, -3);
    EXPECT_EQ(item.GetQuantity(1), 0);
    item.SetQuantity(-1, 4);
    EXPECT_EQ(item.Edits->Formats.size(), 6);
    EXPECT_EQ(item.GetQuantity(99), 0);
    EXPECT_EQ(item.GetQuantity(-1), 0);

    item.SetQuantity(0, 1);
    item.SetQuantity(3, 7);
    std::vector<std::pair<int, int>> walked;
    for (pos = item.GetFirstFormatPosition(); pos != 0;) {
        item.GetNextFormat(pos, format, quantity);
        walked.emplace_back(format, quantity);
    }
    EXPECT_EQ(walked, (std::vector<std::pair<int, int>>{{0, 1}, {3, 7}, {5, 2}}));
}

// RestoreFormats brings back the saved crop, drops the format added after SaveFormats so one entry
// remains, and points WorkPath back at Path.
TEST(ThumbData, SaveAndRestoreFormatsBracketThePreparation)
{
    TThumbData item("/p/a.jpg");
    item.SetQuantity(0, 2);
    item.GetFormatInfo(0)->CropRect = TRect{1, 2, 3, 4};
    item.SaveFormats();
    item.GetFormatInfo(0)->CropRect = TRect{9, 9, 99, 99};
    item.SetQuantity(2, 1);
    item.WorkPath = "/tmp/work/1.jpg";
    item.RestoreFormats();
    EXPECT_EQ(item.WorkPath, "/p/a.jpg");
    EXPECT_EQ(item.Edits->Formats.size(), 1);
    EXPECT_EQ(item.GetFormatInfo(0)->CropRect, (TRect{1, 2, 3, 4}));
}

// 0.25 and 1.6 end as brightness 0 and contrast 1, while -0.2 and 0.5 are taken as given;
// ResetEdits clears the picture edits and Modified but keeps quantities and crops.
TEST(ThumbData, EditRangesAndReset)
{
    TThumbData item("a.jpg");
    item.SetBrightness(0.25);
    item.SetContrast(1.6);
    EXPECT_EQ(item.GetBrightness(), 0.0);
    EXPECT_EQ(item.GetContrast(), 1.0);
    item.SetBrightness(-0.2);
    item.SetContrast(0.5);
    EXPECT_EQ(item.GetBrightness(), -0.2);
    EXPECT_EQ(item.GetContrast(), 0.5);
    item.SetCyanRed(-100);
    item.SetMagentaGreen(7);
    item.SetYellowBlue(100);
    item.AddRedEyeRect(1, 2, 3, 4);
    EXPECT_EQ(item.GetRedEyeCount(), 1);
    EXPECT_EQ(item.GetRedEyeRect(0), (TRect{1, 2, 3, 4}));
    // A red-eye index past the end gives an empty TRect.
    EXPECT_EQ(item.GetRedEyeRect(1), TRect{});
    item.SetQuantity(2, 3);
    item.GetFormatInfo(2)->CropRect = TRect{5, 5, 50, 50};

    item.ResetEdits();
    EXPECT_EQ(item.GetRedEyeCount(), 0);
    EXPECT_EQ(item.GetBrightness(), 0.0);
    EXPECT_EQ(item.GetContrast(), 1.0);
    // The OR is 0 only when all three colour shifts are 0.
    EXPECT_EQ(item.GetCyanRed() | item.GetMagentaGreen() | item.GetYellowBlue(), 0);
    EXPECT_FALSE(item.Edits->Modified);
    EXPECT_EQ(item.GetQuantity(2), 3);
    EXPECT_EQ(item.GetFormatInfo(2)->CropRect, (TRect{5, 5, 50, 50}));
}

// The copy shares the same Edits block, so a quantity set through it shows in the original and
// outlives it; Width and FastThumbnail are copied, while JpegQuality returns to 90 and Loaded to
// false.
TEST(ThumbData, CopySharesEditsUntilTheLastOneGoes)
{
    auto original = std::make_unique<TThumbData>("/p/a.jpg");
    original->Width = 300;
    original->FastThumbnail = false;
    original->JpegQuality = 70;
    auto copy = std::make_unique<TThumbData>(*original);
    ASSERT_NE(original->Edits, nullptr);
    EXPECT_EQ(copy->Edits, original->Edits);
    EXPECT_EQ(original->Edits.use_count(), 2);
    EXPECT_EQ(copy->Width, 300);
    EXPECT_FALSE(copy->FastThumbnail);
    EXPECT_EQ(copy->JpegQuality, 90);
    EXPECT_FALSE(copy->Loaded);
    copy->SetQuantity(1, 4);
    EXPECT_EQ(original->GetQuantity(1), 4);
    original.reset();
    EXPECT_EQ(copy->Edits.use_count(), 1);
    EXPECT_EQ(copy->GetQuantity(1), 4);
}

class PhotoPictureTest : public ModuleTest {};

// 800 x 600 fitted into 90 x 90 is 90 x 67, since 600 * 90 / 800 = 67.5 truncates; turning swaps
// the display size.
TEST_F(PhotoPictureTest, LoadFitTurnAndDraw)
{
    const QString path = Path("a.jpg");
    ASSERT_TRUE(test::WriteJpeg(path, test::Filled(800, 600, QColor(200, 100, 50))));
    TThumbData item(path);
    ASSERT_TRUE(item.LoadImage());
    EXPECT_FALSE(item.LoadImage()) << "Image exists already";
    EXPECT_TRUE(item.Loaded && item.Ready);
    EXPECT_EQ(item.Width, 800);
    EXPECT_EQ(item.Height, 600);
    item.FitImage(90, 90);
    EXPECT_EQ(item.ImageSize(), QSize(90, 67));
    item.RotateImage(1);
    EXPECT_EQ(item.Rotation, 90);
    EXPECT_EQ(item.ImageSize(), QSize(67, 90));
    EXPECT_EQ(item.Width, 800) << "the file's size stays";

    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    TRect drawn;
    ASSERT_TRUE(item.DrawImage(painter, 10, 0, 100, 100, &drawn));
    painter.end();
    // 67 x 90 fitted into 100 x 100 is 74 x 100, centred.
    EXPECT_EQ(drawn, (TRect{23, 0, 97, 100}));
    // The cell starts at x 10 and the 74-wide picture sits (100 - 74) / 2 = 13 in, from 23 to 97,
    // so x 60 is inside it and x 5 stays black.
    EXPECT_TRUE(test::Near(canvas.pixel(60, 50), qRgb(200, 100, 50), 6));
    EXPECT_EQ(canvas.pixel(5, 50), qRgb(0, 0, 0));

    // Edits re-render the turned display image from the unturned source.
    item.SetBrightness(0.2);
    const QSize turned = item.ImageSize();
    EXPECT_EQ(turned.width(), 67);
    EXPECT_NEAR(turned.height(), 90, 1) << "refitted to the display size, truncating";
    QImage after(100, 100, QImage::Format_RGB32);
    QPainter p2(&after);
    ASSERT_TRUE(item.DrawImage(p2, 0, 0, 100, 100));
    p2.end();
    // Brightness 0.2 adds 0.2 * 255 = 51 to each channel: 200, 100, 50 become 251, 151, 101.
    EXPECT_TRUE(test::Near(after.pixel(50, 50), qRgb(251, 151, 101), 6)) << std::hex << after.pixel(50, 50);
}

// A file that cannot be decoded still counts as loaded, with Width 0, which scores poor and draws
// nothing.
TEST_F(PhotoPictureTest, UndecodableFileEndsLoadedWithZeroSize)
{
    const QString path = Path("broken.jpg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    TThumbData item(path);
    EXPECT_TRUE(item.LoadImage());
    EXPECT_TRUE(item.Loaded);
    EXPECT_EQ(item.Width, 0);
    EXPECT_EQ(item.GetPrintQuality(100, 150), kQualityPoor);
    QImage canvas(10, 10, QImage::Format_RGB32);
    QPainter painter(&canvas);
    EXPECT_FALSE(item.DrawImage(painter, 0, 0, 10, 10));
}

// Global because qInstallMessageHandler takes a plain function pointer, so the handler lambda
// cannot capture.
QStringList g_log;

// A picture that cannot be rendered goes as the user's own file, and the log
// says why.
TEST_F(PhotoPictureTest, UnrenderablePrintFileIsLoggedAndTheOriginalGoes)
{
    const QString path = Path("broken.jpg");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    const QString out = Path("out");
    ASSERT_TRUE(QDir().mkpath(out));
    TThumbData item(path);

    g_log.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { g_log << text; });
    // PreparePrintFile still succeeds: WorkPath becomes out/1.jpg holding the original bytes, and
    // exactly one message names the cause and the path.
    const bool prepared = item.PreparePrintFile(out, 0.5, "1.jpg");
    // Restored before any ASSERT can return early and leave the capturing handler installed.
    qInstallMessageHandler(previous);

    ASSERT_TRUE(prepared);
    EXPECT_EQ(item.WorkPath, out + "/1.jpg");
    QFile copy(item.WorkPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "not a picture");
    ASSERT_EQ(g_log.size(), 1) << g_log.join("\n").toStdString();
    EXPECT_TRUE(g_log[0].contains("the photo cannot be decoded")) << g_log[0].toStdString();
    EXPECT_TRUE(g_log[0].contains(path)) << g_log[0].toStdString();
}

} // namespace
} // namespace zv
