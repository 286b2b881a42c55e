/*
 * Checks the image module through TImage and the img:: calls: decoding several formats to the same
 * pixels, quarter turns, scaling, thumbnails, colour effects, reduced JPEG decodes, encoder lookup
 * and metadata copying. Pictures are made on the fly with test helpers and saved under the
 * ModuleTest fixture's Path, then read back through TImage::FromFile. Pixels turns an image handle
 * into a QImage whose pixels are compared exactly or with Near and a tolerance. Most cases are
 * parameter tables instantiated under their name field. Some tests hinge on call order, such as
 * whether pixels are fetched before edits or ReduceDecode comes after an edit.
 */
#include "imaging/image.h"
#include "imaging/print_render.h"
#include "tests/imaging/test_pictures.h"

#include <QImageWriter>

#include <gtest/gtest.h>

namespace zv {
namespace {

using test::ModuleTest;
using test::Near;
using test::Pixels;

// A picture with a marked top-left corner, to see turns and decoders agree.
QImage Marked(int w, int h)
{
    // Everything is blue except the top-left quarter, which is yellow: for 64×48 that is x below
    // 16 and y below 12, so (40,30) lies in the blue.
    QImage img = test::Filled(w, h, QColor(40, 90, 200));
    for (int y = 0; y < h / 4; ++y)
        for (int x = 0; x < w / 4; ++x)
            img.setPixel(x, y, qRgb(230, 210, 30));
    return img;
}

// write creates the file at the given path and reports success. center is the colour expected at
// (40,30), outside the yellow corner, and tolerance is how far it may stray: 0 for lossless
// formats.
struct DecodeCase {
    const char *name;
    const char *file;
    bool (*write)(const QString &path);
    QRgb center;
    int tolerance;
};

// The JPEG cases allow 8 for compression error and the flat greyscale one 3. The CMYK file is
// expected to read back as pure red, so its colour conversion is checked too.
const DecodeCase kDecodeCases[] = {
    {"BaselineJpeg", "a.jpg", [](const QString &p) { return test::WriteJpeg(p, Marked(64, 48)); },
     qRgb(40, 90, 200), 8},
    {"ProgressiveJpeg", "a.jpg", [](const QString &p) { return test::WriteJpeg(p, Marked(64, 48), 95, true); },
     qRgb(40, 90, 200), 8},
    {"GreyscaleJpeg", "a.jpeg",
     [](const QString &p) { return test::WriteJpeg(p, test::Filled(64, 48, QColor(120, 120, 120)).convertToFormat(QImage::Format_Grayscale8)); },
     qRgb(120, 120, 120), 3},
    {"CmykJpeg", "a.jpg", [](const QString &p) { return test::WriteCmykJpeg(p, 64, 48, 255, 0, 0, 255); },
     qRgb(255, 0, 0), 8},
    {"Tiff", "a.tif", [](const QString &p) { return Marked(64, 48).save(p, "tiff"); }, qRgb(40, 90, 200), 0},
    {"Bmp", "a.bmp", [](const QString &p) { return Marked(64, 48).save(p, "bmp"); }, qRgb(40, 90, 200), 0},
};

class DecodeTest : public ModuleTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeTest, ReadsSizeAndPixels)
{
    const DecodeCase &c = GetParam();
    const QString path = Path(c.file);
    // The size is checked both as the image reports it and as its pixels come out. Full alpha at
    // (40,30) shows that formats without alpha still come back opaque.
    ASSERT_TRUE(c.write(path));
    auto image = TImage::FromFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 64);
    EXPECT_EQ(image->Height(), 48);
    const QImage px = Pixels(image->Handle());
    ASSERT_EQ(px.size(), QSize(64, 48));
    EXPECT_TRUE(Near(px.pixel(40, 30), c.center, c.tolerance)) << std::hex << px.pixel(40, 30);
    EXPECT_EQ(qAlpha(px.pixel(40, 30)), 255);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeTest, ::testing::ValuesIn(kDecodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ModuleTest, RefusesWhatIsNoPicture)
{
    // A missing file and a file of a few junk bytes both give nullptr from FromFile. The img::
    // layer reports the junk file as an unknown format, and refuses a scan0 bitmap with a null
    // buffer and this format value as an invalid parameter.
    EXPECT_EQ(TImage::FromFile(Path("missing.jpg")), nullptr);
    QFile junk(Path("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("\xff\xd8\xff not really a picture");
    junk.close();
    EXPECT_EQ(TImage::FromFile(Path("junk.jpg")), nullptr);
    ZvBitmap *b = nullptr;
    EXPECT_EQ(img::CreateBitmapFromFile(Path("junk.jpg").toUtf8().constData(), &b), ZV_UNKNOWN_IMAGE_FORMAT);
    EXPECT_EQ(img::CreateBitmapFromScan0(10, 10, 0, 0x1234, static_cast<void *>(nullptr), &b), ZV_INVALID_PARAMETER);
}

TEST_F(ModuleTest, QuarterTurnsClockwise)
{
    ASSERT_TRUE(Marked(40, 20).save(Path("m.bmp"), "bmp"));
    struct {
        int step;
        QSize size;
        QPoint marked;
    } cases[] = {{1, {20, 40}, {18, 2}}, {2, {40, 20}, {38, 18}}, {3, {20, 40}, {2, 38}}};
    for (const auto &c : cases) {
        // The file is reloaded for every step, so the steps are not cumulative and each is
        // measured from the unturned picture.
        auto image = TImage::FromFile(Path("m.bmp"));
        ASSERT_EQ(image->RotateFlip(c.step), ZV_OK);
        const QImage px = Pixels(image->Handle());
        EXPECT_EQ(px.size(), c.size) << c.step;
        EXPECT_EQ(px.pixel(c.marked), qRgb(230, 210, 30)) << c.step;
        EXPECT_EQ(image->Width(), c.size.width());
    }
}

TEST_F(ModuleTest, ScalingKeepsFlatColourAndAveragesDetail)
{
    // Alternating black and white single pixels: the finest detail possible, which averages to mid
    // grey.
    QImage checker(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    ASSERT_TRUE(checker.save(Path("c.bmp"), "bmp"));
    ASSERT_TRUE(test::Filled(64, 64, QColor(10, 200, 90)).save(Path("f.bmp"), "bmp"));
    // Both bicubic modes must keep a flat colour exact at the corner (0,0) as well as at the
    // centre, so the edge pixels may not mix in anything from outside the picture.
    for (int mode : {ZV_INTERPOLATION_BICUBIC, ZV_INTERPOLATION_HQ_BICUBIC}) {
        auto flat = FitImage(TImage::FromFile(Path("f.bmp")), 16, 16, false, mode);
        ASSERT_EQ(flat->Width(), 16);
        const QImage fp = Pixels(flat->Handle());
        EXPECT_TRUE(Near(fp.pixel(0, 0), qRgb(10, 200, 90), 0));
        EXPECT_TRUE(Near(fp.pixel(8, 8), qRgb(10, 200, 90), 0));
        auto grey = FitImage(TImage::FromFile(Path("c.bmp")), 16, 16, false, mode);
        const QImage gp = Pixels(grey->Handle());
        // A fine checker reduced 4x is mid grey, not an aliasing pattern.
        EXPECT_TRUE(Near(gp.pixel(8, 8), qRgb(128, 128, 128), 6)) << std::hex << gp.pixel(8, 8);
    }
}

// Which path served the thumbnail shows in its colour: the embedded
// thumbnail is red, the picture blue.
struct ThumbCase {
    const char *name;
    QSize thumbnail; // embedded, empty for none
    QSize box;
    bool embeddedServes;
};

// The picture is 1600×1200, so a 90×90 box fits it at 90×67 and a 180×180 box at 180×135. A
// 160×120 preview has the same 4:3 shape and exceeds 90×67, so it can serve; it cannot serve the
// larger box, since 160 is below 180. A 160×160 preview has the wrong shape.
const ThumbCase kThumbCases[] = {
    {"EmbeddedLargeEnough", {160, 120}, {90, 90}, true},
    {"EmbeddedTooSmallForBox", {160, 120}, {180, 180}, false},
    {"EmbeddedOfOtherAspect", {160, 160}, {90, 90}, false},
    {"NoEmbedded", {}, {90, 90}, false},
};

class ThumbnailTest : public ModuleTest, public ::testing::WithParamInterface<ThumbCase> {};

TEST_P(ThumbnailTest, TakesTheCheapestSourceThatIsLargeEnough)
{
    const ThumbCase &c = GetParam();
    const QString path = Path("t.jpg");
    ASSERT_TRUE(test::WriteJpeg(path, test::Filled(1600, 1200, QColor(20, 40, 220))));
    test::AddCameraData(path, c.thumbnail.isEmpty() ? QImage() : test::Filled(c.thumbnail.width(), c.thumbnail.height(), Qt::red));
    auto image = TImage::FromFile(path);
    ASSERT_TRUE(image);
    auto thumb = image->Thumbnail(c.box.width(), c.box.height());
    ASSERT_TRUE(thumb);
    int fw = 0, fh = 0;
    // FitSize gives the size the whole picture fits the box at; the thumbnail may exceed it but
    // not fall below it.
    FitSize(1600, 1200, c.box.width(), c.box.height(), &fw, &fh);
    EXPECT_GE(thumb->Width(), fw);
    EXPECT_GE(thumb->Height(), fh);
    const QImage px = Pixels(thumb->Handle());
    const QRgb center = px.pixel(px.width() / 2, px.height() / 2);
    // A red channel above 200 at the centre identifies the embedded preview, since the decoded
    // picture is blue there.
    EXPECT_EQ(qRed(center) > 200, c.embeddedServes) << std::hex << center;
    if (!c.embeddedServes) {
        // A DCT-scaled decode: well below the full size.
        EXPECT_LE(thumb->Width(), 400);
    }
    // The picture itself was never decoded for this, and still fits fully.
    auto fitted = FitImage(std::move(image), c.box.width(), c.box.height(), true, ZV_INTERPOLATION_LOW_QUALITY);
    // Fitting the image afterwards still gives exactly the FitSize size, so taking the thumbnail
    // did not change the image's full dimensions.
    EXPECT_EQ(QSize(fitted->Width(), fitted->Height()), QSize(fw, fh));
}

INSTANTIATE_TEST_SUITE_P(Sources, ThumbnailTest, ::testing::ValuesIn(kThumbCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A progressive file's thumbnail comes from its first scans alone, and
// looks like the baseline file's.
TEST_F(ModuleTest, ProgressiveThumbnailMatchesBaseline)
{
    // Red ramps across, green ramps down, and blue jumps from 40 to 220 at x 800, so every sampled
    // point has its own colour and a shift in position shows as a colour difference.
    QImage picture(1600, 1200, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x * 255 / 1600, y * 255 / 1200, x < 800 ? 40 : 220));
    ASSERT_TRUE(test::WriteJpeg(Path("b.jpg"), picture, 92, false));
    ASSERT_TRUE(test::WriteJpeg(Path("p.jpg"), picture, 92, true));
    auto baseline = FitImage(TImage::FromFile(Path("b.jpg")), 90, 90, true, ZV_INTERPOLATION_LOW_QUALITY);
    auto progressive = FitImage(TImage::FromFile(Path("p.jpg")), 90, 90, true, ZV_INTERPOLATION_LOW_QUALITY);
    ASSERT_TRUE(baseline && progressive);
    // 1600×1200 fitted into 90×90 gives a height of 67.5, which becomes 67.
    ASSERT_EQ(QSize(progressive->Width(), progressive->Height()), QSize(90, 67));
    const QImage b = Pixels(baseline->Handle());
    const QImage p = Pixels(progressive->Handle());
    // x 800 maps to 45 in the thumbnail, so two sample points lie on each side of the blue step;
    // all four must agree within 6.
    for (QPoint at : {QPoint(5, 5), QPoint(30, 40), QPoint(60, 20), QPoint(85, 62)})
        EXPECT_TRUE(Near(b.pixel(at), p.pixel(at), 6)) << at.x() << "," << at.y() << std::hex << " " << b.pixel(at)
                                                       << " " << p.pixel(at);
}

// Effects on known pixels.
struct EffectCase {
    const char *name;
    QRgb before;
    int redEye; // 1: red-eye over the whole picture
    // The three colour balance levels go to ApplyColorBalance, and brightness and contrast go to
    // ApplyBrightnessContrast. Zero for every level must leave a pixel unchanged.
    int cyanRed, magentaGreen, yellowBlue;
    int brightness, contrast;
    QRgb after;
    int tolerance;
};

// Worked values: brightness 51 adds 51 to each channel, so 250 clips at 255. Contrast 50 doubles
// the distance from 128, so 28 and 228 become 0 and 255 after clipping, while contrast -50 halves
// it to 78 and 178. Balance 50 on cyan-red lifts a mid-grey red from 128 to 157, -50 on
// yellow-blue drops blue to 96, and equal 30s lift grey 100 to 120 without tinting it.
const EffectCase kEffectCases[] = {
    {"NeutralGreyStaysUnderZeroLevels", qRgb(128, 128, 128), 0, 0, 0, 0, 0, 0, qRgb(128, 128, 128), 0},
    {"NeutralColourStaysUnderZeroLevels", qRgb(17, 200, 93), 0, 0, 0, 0, 0, 0, qRgb(17, 200, 93), 0},
    {"RedPupilBecomesDark", qRgb(200, 30, 30), 1, 0, 0, 0, 0, 0, qRgb(30, 30, 30), 1},
    {"SkinSurvivesRedEye", qRgb(220, 170, 140), 1, 0, 0, 0, 0, 0, qRgb(220, 170, 140), 0},
    {"GreySurvivesRedEye", qRgb(90, 90, 90), 1, 0, 0, 0, 0, 0, qRgb(90, 90, 90), 0},
    {"BalanceTowardsRedLiftsRedMidTones", qRgb(128, 128, 128), 0, 50, 0, 0, 0, 0, qRgb(157, 128, 128), 1},
    {"BalanceTowardsYellowLowersBlue", qRgb(128, 128, 128), 0, 0, 0, -50, 0, 0, qRgb(128, 128, 96), 1},
    {"BalanceKeepsWhiteAndBlack", qRgb(255, 0, 255), 0, 100, 100, -100, 0, 0, qRgb(255, 0, 255), 0},
    {"EqualBalanceKeepsGreyGrey", qRgb(100, 100, 100), 0, 30, 30, 30, 0, 0, qRgb(120, 120, 120), 1},
    {"BrightnessAddsItsLevel", qRgb(100, 150, 200), 0, 0, 0, 0, 51, 0, qRgb(151, 201, 251), 0},
    {"BrightnessClipsAtWhite", qRgb(250, 10, 128), 0, 0, 0, 0, 51, 0, qRgb(255, 61, 179), 0},
    {"ContrastStretchesAroundMidGrey", qRgb(28, 128, 228), 0, 0, 0, 0, 0, 50, qRgb(0, 128, 255), 0},
    {"NegativeContrastFlattens", qRgb(28, 128, 228), 0, 0, 0, 0, 0, -50, qRgb(78, 128, 178), 0},
};

class EffectTest : public ModuleTest, public ::testing::WithParamInterface<EffectCase> {};

TEST_P(EffectTest, MapsKnownPixels)
{
    const EffectCase &c = GetParam();
    ASSERT_TRUE(test::Filled(8, 8, QColor::fromRgb(c.before)).save(Path("e.bmp"), "bmp"));
    auto image = TImage::FromFile(Path("e.bmp"));
    // Every case runs red-eye (when set), then balance, then brightness and contrast, in this
    // order, and the expected colours assume it. Zero levels leave pixels unchanged, so each case
    // can make all three calls.
    if (c.redEye) {
        ASSERT_EQ(image->ApplyRedEye(ZvRect{0, 0, 8, 8}), ZV_OK);
    }
    ASSERT_EQ(image->ApplyColorBalance(c.cyanRed, c.magentaGreen, c.yellowBlue), ZV_OK);
    ASSERT_EQ(image->ApplyBrightnessContrast(c.brightness, c.contrast), ZV_OK);
    const QRgb got = Pixels(image->Handle()).pixel(4, 4);
    EXPECT_TRUE(Near(got, c.after, c.tolerance)) << std::hex << got << " want " << c.after;
}

INSTANTIATE_TEST_SUITE_P(Pixels, EffectTest, ::testing::ValuesIn(kEffectCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ModuleTest, RedEyeStaysInsideItsRectangleAndRefusesBadLevels)
{
    ASSERT_TRUE(test::Filled(20, 10, QColor(200, 30, 30)).save(Path("r.bmp"), "bmp"));
    auto image = TImage::FromFile(Path("r.bmp"));
    // Partly outside the picture: clipped, not refused.
    ASSERT_EQ(image->ApplyRedEye(ZvRect{-5, -5, 10, 5}), ZV_OK);
    const QImage px = Pixels(image->Handle());
    // The rectangle reads as left, top, right, bottom, so only the part up to x 10 and y 5 inside
    // the picture changes: (2,2) goes dark, while (12,2) and (2,7) lie outside it and keep their
    // red.
    EXPECT_TRUE(Near(px.pixel(2, 2), qRgb(30, 30, 30), 1));
    EXPECT_EQ(px.pixel(12, 2), qRgb(200, 30, 30));
    EXPECT_EQ(px.pixel(2, 7), qRgb(200, 30, 30));
    // Each value lies just past a limit; the effect table reaches balance levels of ±100. The
    // refused calls must leave the pixels as they were, as the check at (12,2) shows.
    EXPECT_EQ(image->ApplyBrightnessContrast(256, 0), ZV_INVALID_PARAMETER);
    EXPECT_EQ(image->ApplyBrightnessContrast(0, -101), ZV_INVALID_PARAMETER);
    EXPECT_EQ(image->ApplyColorBalance(0, 101, 0), ZV_INVALID_PARAMETER);
    EXPECT_EQ(Pixels(image->Handle()).pixel(12, 2), qRgb(200, 30, 30));
}

// A reduced draw of a JPEG not yet decoded decodes, edits and filters row by
// row; it must give exactly what decoding first gives, and the source must
// still show its edits afterwards.
struct RowRoadCase {
    const char *name;
    bool progressive;
    int reduceTo; // width the decode may shrink to (0: full size)
};

class RowRoadTest : public ModuleTest, public ::testing::WithParamInterface<RowRoadCase> {};

TEST_P(RowRoadTest, GivesThePixelsOfTheDecodedRoad)
{
    const RowRoadCase &c = GetParam();
    // A patterned 320×240 picture, with a red block at x 150 to 199 and y 100 to 139 standing for
    // a pupil.
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, (x * y) % 256));
    for (int y = 100; y < 140; ++y)
        for (int x = 150; x < 200; ++x)
            picture.setPixel(x, y, qRgb(210, 30, 40));
    ASSERT_TRUE(test::WriteJpeg(Path("p.jpg"), picture, 90, c.progressive));

    // Runs one road: open the file, optionally allow a reduced decode, optionally decode now,
    // apply the same edits, then draw into a 117×88 target. It returns an empty image on any
    // failure and hands back the source's own pixels through source.
    const auto render = [&](bool decodeFirst, QImage *source) {
        auto image = TImage::FromFile(Path("p.jpg"));
        if (!image)
            return QImage();
        if (c.reduceTo > 0)
            image->ReduceDecode(c.reduceTo, c.reduceTo * 3 / 4);
        if (decodeFirst)
            Pixels(image->Handle());
        const int w = image->Width(), h = image->Height();
        image->ApplyRedEye(ZvRect{w * 150 / 320, h * 100 / 240, w * 200 / 320, h * 140 / 240});
        // This rectangle sticks out past the top-left corner, so the row road must clip it the
        // same way the decoded road does.
        image->ApplyRedEye(ZvRect{-3, -3, 10, 12});
        image->ApplyColorBalance(12, -7, 20);
        image->ApplyBrightnessContrast(15, 20);
        auto target = TImage::Create(117, 88);
        if (!target || target->DrawImageRect(*image, 0, 0, 117, 88, ZV_INTERPOLATION_HQ_BICUBIC) != ZV_OK)
            return QImage();
        *source = Pixels(image->Handle());
        return Pixels(target->Handle());
    };
    QImage decodedSource, rowSource;
    const QImage decoded = render(true, &decodedSource);
    const QImage rows = render(false, &rowSource);
    ASSERT_FALSE(decoded.isNull());
    // Both the drawn result and the source afterwards must be bit-identical, not merely near.
    EXPECT_TRUE(rows == decoded);
    EXPECT_TRUE(rowSource == decodedSource);
    // The red pupil went dark on both roads.
    EXPECT_LT(qRed(rows.pixel(117 * 175 / 320, 88 * 120 / 240)), 120);
}

// Edits waiting for the pixels are in the full picture's coordinates: a
// reduced decode asked for afterwards must not shrink the picture under them.
TEST_F(ModuleTest, ReducedDecodeAfterAnEditKeepsTheFullSize)
{
    // A red 320×240 JPEG; each pass makes one edit and only then asks for an 80×60 decode.
    ASSERT_TRUE(test::WriteJpeg(Path("e.jpg"), test::Filled(320, 240, QColor(200, 30, 30))));
    for (bool redEye : {true, false}) {
        auto image = TImage::FromFile(Path("e.jpg"));
        ASSERT_TRUE(image);
        ASSERT_EQ(redEye ? image->ApplyRedEye(ZvRect{0, 0, 160, 120}) : image->ApplyBrightnessContrast(20, 0), ZV_OK);
        image->ReduceDecode(80, 60);
        // Width stays 320 and the pixels come back 320×240. With red-eye, (40,40) inside the
        // 160×120 rectangle goes dark while (280,200) outside it stays red.
        EXPECT_EQ(image->Width(), 320);
        const QImage px = Pixels(image->Handle());
        ASSERT_EQ(px.size(), QSize(320, 240));
        if (redEye) {
            EXPECT_LT(qRed(px.pixel(40, 40)), 120);
            EXPECT_GT(qRed(px.pixel(280, 200)), 180);
        }
    }
}

// The DCT-scaled case lets the decode shrink to 160×120, half of 320×240.
const RowRoadCase kRowRoadCases[] = {
    {"Baseline", false, 0},
    {"Progressive", true, 0},
    {"BaselineDctScaled", false, 160},
};

INSTANTIATE_TEST_SUITE_P(Print, RowRoadTest, ::testing::ValuesIn(kRowRoadCases),
                         [](const auto &info) { return std::string(info.param.name); });

// found says whether FindEncoder should return an index, and mime is the type the encoder at that
// index must report.
struct EncoderCase {
    const char *extension;
    bool found;
    const char *mime;
};

class FindEncoderTest : public ModuleTest, public ::testing::WithParamInterface<EncoderCase> {};

TEST_P(FindEncoderTest, ByExtensionInAnyCase)
{
    ZvGuid clsid{};
    // FindEncoder returns an index into the list that img::GetImageEncoders fills and writes that
    // entry's clsid. The test fetches the list with the count and byte size from
    // GetImageEncodersSize, then checks both the MIME type and the clsid bytes at that index.
    const int index = FindEncoder(QString::fromLatin1(GetParam().extension), &clsid);
    EXPECT_EQ(index >= 0, GetParam().found);
    if (index >= 0) {
        std::vector<ZvEncoderInfo> all(8);
        uint32_t count = 0, size = 0;
        img::GetImageEncodersSize(&count, &size);
        all.resize(count);
        img::GetImageEncoders(count, size, all.data());
        EXPECT_STREQ(all[size_t(index)].mimeType, GetParam().mime);
        EXPECT_EQ(std::memcmp(&all[size_t(index)].clsid, &clsid, sizeof clsid), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Extensions, FindEncoderTest,
                         ::testing::Values(EncoderCase{"JPG", true, "image/jpeg"}, EncoderCase{"jpeg", true, "image/jpeg"},
                                           EncoderCase{"tif", true, "image/tiff"}, EncoderCase{"TIFF", true, "image/tiff"},
                                           EncoderCase{"png", true, "image/png"}, EncoderCase{"bmp", true, "image/bmp"},
                                           EncoderCase{"xyz", false, ""}),
                         [](const auto &info) { return std::string(info.param.extension); });

// The source file gets camera data and an embedded red preview added, and CopyMetadata carries the
// data into a new 100×75 image. It must be readable there as property items and survive saving to
// JPEG, PNG and TIFF, with the pixel dimensions rewritten to the target's 100×75.
TEST_F(ModuleTest, MetadataTravelsThroughPropertyItemsAndSaving)
{
    const QString src = Path("cam.jpg");
    ASSERT_TRUE(test::WriteJpeg(src, test::Filled(320, 240, Qt::gray)));
    test::AddCameraData(src, test::Filled(160, 120, Qt::red));
    auto source = TImage::FromFile(src);
    auto target = TImage::Create(100, 75);
    ASSERT_TRUE(source && target);
    CopyMetadata(*source, *target);

    uint32_t count = 0;
    ASSERT_EQ(img::GetPropertyCount(target->Handle(), &count), ZV_OK);
    EXPECT_GT(count, 4u);
    const uint32_t makeId = 0x010f; // IFD0 Make
    uint32_t size = 0;
    // Two calls: the first gives the byte size the item needs, and the second fills a buffer of
    // exactly that size.
    ASSERT_EQ(img::GetPropertyItemSize(target->Handle(), makeId, &size), ZV_OK);
    std::vector<uint8_t> buf(size);
    auto *item = reinterpret_cast<ZvPropertyItem *>(buf.data());
    ASSERT_EQ(img::GetPropertyItem(target->Handle(), makeId, size, item), ZV_OK);
    EXPECT_EQ(item->type, 2);
    EXPECT_STREQ(static_cast<const char *>(item->value), "Tevaro Optics");
    // A buffer too small is refused, not overrun.
    EXPECT_EQ(img::GetPropertyItem(target->Handle(), makeId, size - 1, item), ZV_INVALID_PARAMETER);

    for (const char *ext : {"jpg", "png", "tif"}) {
        ZvGuid clsid{};
        ASSERT_GE(FindEncoder(ext, &clsid), 0);
        const QString out = Path(QStringLiteral("out.%1").arg(ext));
        ASSERT_EQ(target->Save(out, clsid, 90), ZV_OK) << ext;
        EXPECT_EQ(test::ExifValue(out, "Exif.Image.Model"), "TX-100") << ext;
        EXPECT_EQ(test::ExifValue(out, "Exif.Photo.PixelXDimension"), "100") << ext;
        EXPECT_EQ(test::ExifValue(out, "Exif.Photo.PixelYDimension"), "75") << ext;
        EXPECT_EQ(test::IptcValue(out, "Iptc.Application2.Caption"), "Lake at dawn") << ext;
        // Each saved file must still open as a 100-wide picture, so the written metadata leaves it
        // decodable.
        auto reread = TImage::FromFile(out);
        ASSERT_TRUE(reread) << ext;
        EXPECT_EQ(reread->Width(), 100);
    }
    // The old embedded thumbnail no longer shows the pixels: it is dropped.
    EXPECT_EQ(test::ExifValue(Path("out.jpg"), "Exif.Thumbnail.JPEGInterchangeFormat"), "");
}

} // namespace
} // namespace zv
