// Broken, hostile and unusual picture files through the thumbnail path and
// the print path, each in a child process with a memory and CPU limit: a
// file that makes either path allocate gigabytes or spin kills the child.
#include "imaging/print_render.h"
#include "photos/thumb_data.h"
#include "photos/thumb_render.h"
#include "photos/thumbs_array.h"
#include "tests/imaging/hostile_pictures.h"
#include "tests/imaging/test_pictures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTransform>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace zv {
namespace {

using namespace test;

// Runs body in a child process with its address space and CPU time
// limited; true when it exited with 0 inside the limits. An alarm stops a
// child that blocks without using CPU.
bool InBoundedChild(rlim_t extraBytes, const std::function<bool()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Above what the process already maps (libraries, Qt). A sanitizer's
        // shadow memory does not fit such a bound; its builds check the
        // pixels only.
        long pages = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extraBytes;
        const rlimit as{limit, limit};
        setrlimit(RLIMIT_AS, &as);
#endif
        const rlimit cpu{20, 20};
        setrlimit(RLIMIT_CPU, &cpu);
        alarm(30);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct HostileCase {
    const char *name;
    const char *file;
    std::function<bool(const QString &)> make;
    bool valid;        // shown and printed; otherwise refused cleanly
    QSize size;        // of a valid picture
    QRgb colour;       // at the centre of the top half of a valid picture
    const char *tool = nullptr; // a Debian tool that makes the file, when absent the case is skipped
};

// The loader's road: open, fit into the grid's box with the quick thumbnail.
std::unique_ptr<TImage> Thumbnail(const QString &path)
{
    return FitImage(TImage::FromFile(path), 90, 90, true, ZV_INTERPOLATION_LOW_QUALITY);
}

class HostilePictures : public ModuleTest, public ::testing::WithParamInterface<HostileCase> {};

constexpr rlim_t kMiB = 1024 * 1024;

bool HasTool(const char *tool)
{
    return !tool || !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty();
}

TEST_P(HostilePictures, ThumbnailPathStaysBoundedAndClean)
{
    const HostileCase &c = GetParam();
    if (!HasTool(c.tool))
        GTEST_SKIP() << c.tool << " is not installed";
    const QString path = Path(QString::fromLatin1(c.file));
    ASSERT_TRUE(c.make(path));
    EXPECT_TRUE(InBoundedChild(400 * kMiB, [&] {
        std::unique_ptr<TImage> thumb = Thumbnail(path);
        if (!c.valid)
            return !thumb || (thumb->Width() == 0 && thumb->Height() == 0);
        if (!thumb || std::max(thumb->Width(), thumb->Height()) != 90)
            return false;
        const QImage px = test::Pixels(thumb->Handle());
        return test::Near(px.pixel(px.width() / 2, px.height() / 4), c.colour, 24);
    }));
}

TEST_P(HostilePictures, PrintPathStaysBoundedAndClean)
{
    const HostileCase &c = GetParam();
    if (!HasTool(c.tool))
        GTEST_SKIP() << c.tool << " is not installed";
    const QString path = Path(QString::fromLatin1(c.file));
    const QString target = Path(QStringLiteral("print.jpg"));
    ASSERT_TRUE(c.make(path));
    TRenderParams edits;
    edits.Brightness = 0.1;
    EXPECT_TRUE(InBoundedChild(600 * kMiB, [&] {
        const bool written = WritePrintFile(path, target, false, 0.5, edits);
        if (!c.valid)
            return !written && !QFileInfo::exists(target);
        std::unique_ptr<TImage> print = TImage::FromFile(target);
        return written && print && print->Width() == c.size.width() / 2 && print->Height() == c.size.height() / 2;
    }));
}

bool WriteJpegSpec(const QString &path, const JpegSpec &spec)
{
    return WriteBytes(path, EncodeJpeg(spec));
}

JpegSpec Sampled(int h, int v)
{
    JpegSpec s;
    s.lumaH = h;
    s.lumaV = v;
    return s;
}

const QRgb kOrange = qRgb(230, 120, 30);

// Runs one of Debian's picture tools (heif-enc, cwebp) on a PNG made here;
// the output goes to path.
bool RunTool(const char *tool, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QString::fromLatin1(tool), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool Converted(const QString &path, const QImage &picture, const char *tool, const QStringList &options = {})
{
    const QString source = path + QStringLiteral(".png");
    return picture.save(source, "png") && RunTool(tool, options + QStringList{source, QStringLiteral("-o"), path});
}

bool Heic(const QString &path, const QImage &picture)
{
    return Converted(path, picture, "heif-enc", {QStringLiteral("-q"), QStringLiteral("90")});
}

bool WebP(const QString &path, const QImage &picture, bool lossless = false)
{
    return Converted(path, picture, "cwebp",
                     lossless ? QStringList{QStringLiteral("-lossless")} : QStringList{QStringLiteral("-q"), QStringLiteral("90")});
}

void PutBigEndian(QByteArray &bytes, qsizetype at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

bool Jxl(const QString &path, const QImage &picture)
{
    // cjxl takes its output as the second argument, not after -o.
    const QString source = path + QStringLiteral(".png");
    return picture.save(source, "png") && RunTool("cjxl", {source, path, QStringLiteral("-d"), QStringLiteral("1")});
}

// The start of a JPEG XL codestream claiming w x h (default metadata), over
// zeros: what a decoder trusting the header would allocate for.
QByteArray JxlClaiming(uint32_t w, uint32_t h)
{
    QByteArray bytes("\xff\x0a");
    uint64_t bits = 0;
    int count = 0;
    const auto put = [&](uint32_t value, int n) {
        bits |= uint64_t(value) << count;
        count += n;
    };
    // Not a small size; each side minus one as 18 bits (selector 2), the
    // width given, not a ratio; then all-default metadata and transforms.
    put(0, 1);
    put(2, 2);
    put(h - 1, 18);
    put(0, 3);
    put(2, 2);
    put(w - 1, 18);
    put(1, 1);
    put(1, 1);
    for (int i = 0; i < count; i += 8)
        bytes.append(char(bits >> i));
    return bytes + QByteArray(64, '\0');
}

// A small HEIC whose size box claims w x h.
bool HeicClaiming(const QString &path, uint32_t w, uint32_t h)
{
    if (!Heic(path, test::Filled(64, 48, QColor(kOrange))))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    // Every size box: the picture's and its coded image's.
    qsizetype ispe = bytes.indexOf("ispe");
    if (ispe < 0)
        return false;
    for (; ispe >= 0; ispe = bytes.indexOf("ispe", ispe + 4)) {
        PutBigEndian(bytes, ispe + 8, w);
        PutBigEndian(bytes, ispe + 12, h);
    }
    return WriteBytes(path, bytes);
}

uint32_t Crc32(const QByteArray &bytes)
{
    uint32_t crc = 0xffffffffu;
    for (const char c : bytes) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A small PNG whose header claims w x h, its checksum right.
bool PngClaiming(const QString &path, uint32_t w, uint32_t h)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!test::Filled(64, 48, QColor(kOrange)).save(&buffer, "png"))
        return false;
    // Signature, length, "IHDR", width, height ...
    PutBigEndian(png, 16, w);
    PutBigEndian(png, 20, h);
    PutBigEndian(png, 29, Crc32(png.mid(12, 17)));
    return WriteBytes(path, png);
}

// A lossless WebP whose header claims the format's largest size, 16383².
bool WebPOfLargestSize(const QString &path)
{
    if (!WebP(path, test::Filled(64, 48, QColor(kOrange)), true))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    if (bytes.mid(12, 4) != "VP8L")
        return false;
    const auto byte = [&](int i) { return uint32_t(uint8_t(bytes[21 + i])); };
    uint32_t bits = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    bits = (bits & ~0x0fffffffu) | 16382u | 16382u << 14;
    for (int i = 0; i < 4; ++i)
        bytes[21 + i] = char(bits >> (8 * i));
    return WriteBytes(path, bytes);
}

// See-through at the top, opaque blue below.
QImage HalfTransparent(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = h / 2; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(40, 90, 200));
    return img;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, HostilePictures,
    ::testing::Values(
        HostileCase{"HeaderOnlyBomb", "bomb.jpg",
                    [](const QString &p) { return WriteBytes(p, ClaimSize(EncodeJpeg(JpegSpec{}), 65500, 65500)); },
                    false, {}, 0},
        HostileCase{"OddSizedBomb", "odd.jpg",
                    [](const QString &p) { return WriteBytes(p, ClaimSize(EncodeJpeg(JpegSpec{}), 65501, 65499)); },
                    false, {}, 0},
        HostileCase{"ProgressiveBomb", "progressive.jpg",
                    [](const QString &p) {
                        JpegSpec s;
                        s.progressive = true;
                        return WriteBytes(p, ClaimSize(EncodeJpeg(s), 30000, 30000));
                    },
                    false, {}, 0},
        // Within the pixel budget, but its coefficient buffer (4:4:4) is not.
        HostileCase{"ProgressiveCoefficients", "coefficients.jpg",
                    [](const QString &p) {
                        JpegSpec s = Sampled(1, 1);
                        s.progressive = true;
                        return WriteBytes(p, ClaimSize(EncodeJpeg(s), 15000, 15000));
                    },
                    false, {}, 0},
        HostileCase{"ScanFlood", "flood.jpg",
                    [](const QString &p) {
                        JpegSpec s;
                        s.width = s.height = 1024;
                        s.progressive = true;
                        return WriteBytes(p, WithEmptyScans(EncodeJpeg(s), 2000));
                    },
                    false, {}, 0},
        HostileCase{"OversizedEmbeddedThumbnail", "exifthumb.jpg",
                    [](const QString &p) {
                        JpegSpec s;
                        s.width = s.height = 512;
                        if (!WriteJpegSpec(p, s))
                            return false;
                        JpegSpec t;
                        t.width = t.height = 16;
                        t.c[0] = 0;
                        t.c[2] = 255;
                        // Larger than any screen, yet small enough that a
                        // decoder trusting it stays inside the test's limit
                        // and shows its grey instead of the picture.
                        const QByteArray thumb = ClaimSize(EncodeJpeg(t), 5000, 5000);
                        auto image = Exiv2::ImageFactory::open(p.toStdString());
                        image->readMetadata();
                        Exiv2::ExifThumb(image->exifData())
                            .setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(thumb.constData()),
                                              long(thumb.size()));
                        image->writeMetadata();
                        return true;
                    },
                    true, {512, 512}, kOrange},
        HostileCase{"Fifo", "fifo.jpg",
                    [](const QString &p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, false, {},
                    0},
        HostileCase{"DanglingLink", "gone.jpg",
                    [](const QString &p) { return QFile::link(p + QStringLiteral(".missing"), p); }, false, {}, 0},
        HostileCase{"Sampling4x2", "s42.jpg", [](const QString &p) { return WriteJpegSpec(p, Sampled(4, 2)); }, true,
                    {64, 48}, kOrange},
        HostileCase{"Sampling1x4", "s14.jpg", [](const QString &p) { return WriteJpegSpec(p, Sampled(1, 4)); }, true,
                    {64, 48}, kOrange},
        HostileCase{"Sampling3x1", "s31.jpg", [](const QString &p) { return WriteJpegSpec(p, Sampled(3, 1)); }, true,
                    {64, 48}, kOrange},
        HostileCase{"TopDownBmp", "topdown.bmp", [](const QString &p) { return WriteBytes(p, TopDownBmp(64, 48)); },
                    true, {64, 48}, qRgb(255, 0, 0)},
        // Above the general reader's default allocation limit (CMYK goes
        // through it), within the budget: full cyan ink, inverted.
        HostileCase{"CmykAboveReaderDefaultLimit", "cmyk.jpg",
                    [](const QString &p) {
                        JpegSpec s;
                        s.width = s.height = 6000;
                        s.cmyk = true;
                        s.c[0] = 0;
                        s.c[1] = s.c[2] = s.c[3] = 255;
                        return WriteJpegSpec(p, s);
                    },
                    true, {6000, 6000}, qRgb(0, 255, 255)},
        // Today's phones and the web: shown and printed (as JPEG) like a
        // JPEG, their bombs refused by their headers.
        HostileCase{"Heic", "phone.heic", [](const QString &p) { return Heic(p, test::Filled(640, 480, QColor(kOrange))); },
                    true, {640, 480}, kOrange},
        HostileCase{"WebP", "web.webp", [](const QString &p) { return WebP(p, test::Filled(640, 480, QColor(kOrange))); },
                    true, {640, 480}, kOrange},
        HostileCase{"PngSeeThroughPrintsOnWhite", "drawing.png",
                    [](const QString &p) { return HalfTransparent(640, 480).save(p, "png"); }, true, {640, 480},
                    qRgb(255, 255, 255)},
        HostileCase{"HeicSeeThroughPrintsOnWhite", "sticker.heic",
                    [](const QString &p) { return Heic(p, HalfTransparent(640, 480)); }, true, {640, 480},
                    qRgb(255, 255, 255)},
        // Debian's heif-enc cannot write AVIF; ImageMagick writes it through libheif.
        HostileCase{"Avif", "web.avif",
                    [](const QString &p) {
                        const QString source = p + QStringLiteral(".png");
                        return test::Filled(640, 480, QColor(kOrange)).save(source, "png") &&
                               RunTool("convert", {source, QStringLiteral("-quality"), QStringLiteral("90"), p});
                    },
                    true, {640, 480}, kOrange},
        HostileCase{"HeicBomb", "bomb.heic", [](const QString &p) { return HeicClaiming(p, 60000, 60000); }, false,
                    {}, 0},
        HostileCase{"PngBomb", "bomb.png", [](const QString &p) { return PngClaiming(p, 60000, 60000); }, false, {},
                    0},
        HostileCase{"WebPOfTheLargestSize", "large.webp", WebPOfLargestSize, false, {}, 0},
        HostileCase{"Jxl", "new.jxl", [](const QString &p) { return Jxl(p, test::Filled(640, 480, QColor(kOrange))); },
                    true, {640, 480}, kOrange, "cjxl"},
        HostileCase{"JxlSeeThroughPrintsOnWhite", "sticker.jxl",
                    [](const QString &p) { return Jxl(p, HalfTransparent(640, 480)); }, true, {640, 480},
                    qRgb(255, 255, 255), "cjxl"},
        HostileCase{"JxlBomb", "bomb.jxl", [](const QString &p) { return WriteBytes(p, JxlClaiming(60000, 60000)); },
                    false, {}, 0}),
    [](const ::testing::TestParamInfo<HostileCase> &info) { return std::string(info.param.name); });

TEST_F(ModuleTest, PictureBeyondTheBudgetIsRefusedByItsHeader)
{
    const QString path = Path("bomb.jpg");
    ASSERT_TRUE(WriteBytes(path, ClaimSize(EncodeJpeg(JpegSpec{}), 65500, 65500)));
    ZvBitmap *bitmap = nullptr;
    EXPECT_EQ(img::CreateBitmapFromFile(QFile::encodeName(path).constData(), &bitmap), ZV_PICTURE_TOO_LARGE);
    EXPECT_EQ(bitmap, nullptr);
    ZvStatus status = ZV_OK;
    EXPECT_FALSE(TImage::FromFile(path, &status));
    EXPECT_EQ(status, ZV_PICTURE_TOO_LARGE);
    EXPECT_FALSE(IsDecodable(path));
    const QString fine = Path("fine.jpg");
    ASSERT_TRUE(WriteBytes(fine, EncodeJpeg(JpegSpec{})));
    EXPECT_TRUE(IsDecodable(fine));
    // Same for the general reader's formats: a small TIFF claiming
    // 40000 x 40000 in its tags.
    QByteArray tiff;
    {
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(test::Filled(8, 8, Qt::gray).save(&buffer, "tiff"));
    }
    ASSERT_TRUE(tiff.startsWith("II"));
    auto u16 = [&tiff](qsizetype at) { return int(uchar(tiff[at])) | (int(uchar(tiff[at + 1])) << 8); };
    const qsizetype ifd = u16(4) | (qsizetype(u16(6)) << 16);
    for (int i = 0; i < u16(ifd); ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        if (u16(entry) != 0x0100 && u16(entry) != 0x0101)
            continue;
        const char value[] = {4, 0, 1, 0, 0, 0, char(0x40), char(0x9c), 0, 0}; // LONG, 1, 40000
        tiff.replace(entry + 2, 10, value, 10);
    }
    const QString big = Path("scan.tif");
    ASSERT_TRUE(WriteBytes(big, tiff));
    EXPECT_EQ(img::CreateBitmapFromFile(QFile::encodeName(big).constData(), &bitmap), ZV_PICTURE_TOO_LARGE);
    EXPECT_EQ(bitmap, nullptr);
    // And JPEG XL, by its codestream's size header.
    const QString jxl = Path("bomb.jxl");
    ASSERT_TRUE(WriteBytes(jxl, JxlClaiming(60000, 60000)));
    EXPECT_EQ(img::CreateBitmapFromFile(QFile::encodeName(jxl).constData(), &bitmap), ZV_PICTURE_TOO_LARGE);
    EXPECT_EQ(bitmap, nullptr);
}

TEST_F(ModuleTest, FailedDecodeReportsNoSizeAndFitsToNothing)
{
    // A header within the budget over data that does not decode.
    const QString path = Path("broken.jpg");
    QByteArray jpeg = EncodeJpeg(JpegSpec{});
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    ASSERT_GT(sos, 0);
    jpeg[sos + 6] = char(0x33); // Huffman tables that do not exist
    ASSERT_TRUE(WriteBytes(path, jpeg));
    std::unique_ptr<TImage> image = TImage::FromFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 64);
    std::unique_ptr<TImage> fitted = FitImage(std::move(image), 90, 90, true, ZV_INTERPOLATION_LOW_QUALITY);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->Width(), 0);
    EXPECT_EQ(fitted->Height(), 0);
}

// A header within the budget (144 MP) over data that does not decode: the
// photo must not keep the claimed size, or the next edit sizes a canvas by it.
QByteArray BrokenClaim()
{
    QByteArray jpeg = ClaimSize(EncodeJpeg(JpegSpec{}), 12000, 12000);
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    if (sos > 0)
        jpeg[sos + 6] = char(0x33); // Huffman tables that do not exist
    return jpeg;
}

TEST_F(ModuleTest, PhotoThatDoesNotDecodeKeepsNoSizeAndEditsStaySmall)
{
    const QString path = Path("broken.jpg");
    ASSERT_TRUE(WriteBytes(path, BrokenClaim()));
    EXPECT_TRUE(InBoundedChild(200 * kMiB, [&] {
        TThumbData item(path);
        item.LoadImage();
        item.FitImage(90, 90);
        item.SetBrightness(0.1);
        item.AddRedEyeRect(10, 10, 20, 20);
        QImage cell(100, 100, QImage::Format_RGB32);
        QPainter painter(&cell);
        return item.Loaded && item.Width == 0 && item.Height == 0 && item.ImageSize().isEmpty() &&
               !item.DrawImage(painter, 0, 0, 90, 90);
    }));
    // The loader's road: rendered on its thread, installed on the window's.
    EXPECT_TRUE(InBoundedChild(200 * kMiB, [&] {
        TThumbData item(path);
        const TThumbSnapshot snapshot = item.Snapshot();
        return item.InstallPicture(snapshot, RenderThumbnail(snapshot, QSize(90, 90))) && item.Loaded &&
               item.Width == 0 && item.Height == 0;
    }));
}

// A phone's 12-megapixel HEIC with the small copy phones store beside it:
// the thumbnail comes from that copy, not from a full decode (48 MB of
// pixels twice over, and the decoder's own planes).
TEST_F(ModuleTest, AHeicThumbnailComesFromTheCopyStoredInTheFile)
{
    const QString path = Path(QStringLiteral("phone.heic"));
    const QString source = path + QStringLiteral(".png");
    ASSERT_TRUE(test::Filled(4000, 3000, QColor(kOrange)).save(source, "png"));
    ASSERT_TRUE(RunTool("heif-enc", {QStringLiteral("-q"), QStringLiteral("80"), QStringLiteral("-t"),
                                     QStringLiteral("320"), source, QStringLiteral("-o"), path}));
    EXPECT_TRUE(InBoundedChild(40 * kMiB, [&] {
        std::unique_ptr<TImage> thumb = Thumbnail(path);
        if (!thumb || thumb->Width() != 90 || thumb->Height() < 67)
            return false;
        const QImage px = test::Pixels(thumb->Handle());
        return test::Near(px.pixel(45, 30), kOrange, 24);
    }));
}

// A camera JPEG turned by its EXIF orientation, recompressed by cjxl: the
// orientation moves into the JPEG XL header and libjxl turns the picture,
// so the photo stands upright once, and the camera's data comes along.
TEST_F(ModuleTest, AJxlIsTurnedOnceAsItsHeaderSays)
{
    if (QStandardPaths::findExecutable(QStringLiteral("cjxl")).isEmpty())
        GTEST_SKIP() << "cjxl is not installed";
    const QString jpeg = Path(QStringLiteral("camera.jpg"));
    const QString path = Path(QStringLiteral("camera.jxl"));
    ASSERT_TRUE(WriteJpegSpec(jpeg, JpegSpec{}));
    {
        auto image = Exiv2::ImageFactory::open(jpeg.toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
        image->exifData()["Exif.Image.Make"] = "Tevaro";
        image->writeMetadata();
    }
    ASSERT_TRUE(RunTool("cjxl", {jpeg, path}));
    TThumbData item(path);
    item.LoadImage(true);
    EXPECT_EQ(item.Width, 48);
    EXPECT_EQ(item.Height, 64);
    EXPECT_EQ(item.ImageSize(), QSize(48, 64));
    std::unique_ptr<TImage> image = TImage::FromFile(path);
    ASSERT_TRUE(image);
    uint32_t size = 0;
    EXPECT_EQ(img::GetPropertyItemSize(image->Handle(), 0x010f, &size), ZV_OK) << "the camera's make";
    EXPECT_NE(img::GetPropertyItemSize(image->Handle(), 0x0112, &size), ZV_OK) << "no orientation to turn again";
    const QImage px = test::Pixels(image->Handle());
    EXPECT_TRUE(test::Near(px.pixel(24, 32), kOrange, 24));
}

// A 24-megapixel WebP: libwebp scales while it decodes, so the thumbnail
// never holds the 96 MB of the whole picture.
TEST_F(ModuleTest, AWebPThumbnailIsDecodedAtItsSize)
{
    const QString path = Path(QStringLiteral("web.webp"));
    const QString source = path + QStringLiteral(".png");
    ASSERT_TRUE(test::Filled(6000, 4000, QColor(kOrange)).save(source, "png"));
    ASSERT_TRUE(RunTool("cwebp", {QStringLiteral("-quiet"), QStringLiteral("-m"), QStringLiteral("0"),
                                  source, QStringLiteral("-o"), path}));
    EXPECT_TRUE(InBoundedChild(50 * kMiB, [&] {
        std::unique_ptr<TImage> thumb = Thumbnail(path);
        if (!thumb || thumb->Width() != 90 || thumb->Height() != 60)
            return false;
        const QImage px = test::Pixels(thumb->Handle());
        return test::Near(px.pixel(45, 30), kOrange, 24);
    }));
}

// An 80-megapixel scan, orange above and blue below, in strips or tiles of
// LZW: a full decode would take 320 MB before any reduction.
bool WriteLargeTiff(const QString &path, bool tiled)
{
    constexpr uint32_t w = 10000, h = 8000, tile = 256;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    const auto colour = [](uint32_t y, uint8_t *px, uint32_t n) {
        for (uint32_t x = 0; x < n; ++x) {
            px[3 * x] = y < h / 2 ? 230 : 40;
            px[3 * x + 1] = y < h / 2 ? 120 : 90;
            px[3 * x + 2] = y < h / 2 ? 30 : 200;
        }
    };
    bool ok = true;
    if (tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        std::vector<uint8_t> buffer(tile * tile * 3);
        for (uint32_t ty = 0; ty < h && ok; ty += tile)
            for (uint32_t tx = 0; tx < w && ok; tx += tile) {
                for (uint32_t r = 0; r < tile; ++r)
                    colour(ty + r, buffer.data() + r * tile * 3, tile);
                ok = TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0) >= 0;
            }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
        std::vector<uint8_t> line(w * 3);
        for (uint32_t y = 0; y < h && ok; ++y) {
            colour(y, line.data(), w);
            ok = TIFFWriteScanline(tif, line.data(), y, 0) >= 0;
        }
    }
    TIFFClose(tif);
    return ok;
}

class LargeTiff : public ModuleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LargeTiff, ThumbnailIsReadReducedABandAtATime)
{
    const QString path = Path(QStringLiteral("scan.tif"));
    ASSERT_TRUE(WriteLargeTiff(path, GetParam()));
    EXPECT_TRUE(InBoundedChild(120 * kMiB, [&] {
        std::unique_ptr<TImage> thumb = Thumbnail(path);
        if (!thumb || thumb->Height() != 72 || thumb->Width() < 89)
            return false;
        const QImage px = test::Pixels(thumb->Handle());
        const int x = px.width() / 2;
        return test::Near(px.pixel(x, 10), kOrange, 16) && test::Near(px.pixel(x, 62), qRgb(40, 90, 200), 16);
    }));
}

INSTANTIATE_TEST_SUITE_P(Layouts, LargeTiff, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Tiles" : "Strips"; });

// A TIFF tagged with a turn stands upright once, as a JPEG with that EXIF
// tag does; one tagged mirrored shows as stored, as such a JPEG does. Read
// in bands of a few rows, it is never scrambled.
struct TiffTurn {
    const char *name;
    uint16_t orientation;
    std::function<QImage(const QImage &)> store; // upright -> as the file holds it
    bool turned = true; // false: shown as stored
};

void PrintTo(const TiffTurn &t, std::ostream *os) { *os << t.name; }

class TurnedTiff : public ModuleTest, public ::testing::WithParamInterface<TiffTurn> {};

TEST_P(TurnedTiff, StandsUprightOnce)
{
    QImage upright(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < upright.height(); ++y) {
        for (int x = 0; x < upright.width(); ++x)
            upright.setPixel(x, y, qRgb(x * 5, y * 7, 128));
    }
    const QImage stored = GetParam().store(upright).convertToFormat(QImage::Format_RGB888);
    const QString path = Path(QStringLiteral("turned.tif"));
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(stored.width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(stored.height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, GetParam().orientation);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    for (int y = 0; y < stored.height(); ++y)
        ASSERT_GE(TIFFWriteScanline(tif, const_cast<uchar *>(stored.constScanLine(y)), uint32_t(y), 0), 0);
    TIFFClose(tif);

    TThumbData item(path);
    item.LoadImage(true);
    const QImage seen = item.DisplayImage().convertToFormat(QImage::Format_RGB32);
    const QImage expected = GetParam().turned ? upright : stored.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(seen.size(), expected.size());
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x)
            ASSERT_EQ(seen.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, TurnedTiff,
    ::testing::Values(
        TiffTurn{"upright", 1, [](const QImage &u) { return u; }},
        TiffTurn{"half_turn", 3, [](const QImage &u) { return u.transformed(QTransform().rotate(180)); }},
        TiffTurn{"quarter_right", 6, [](const QImage &u) { return u.transformed(QTransform().rotate(-90)); }},
        TiffTurn{"quarter_left", 8, [](const QImage &u) { return u.transformed(QTransform().rotate(90)); }},
        TiffTurn{"rows_bottom_up", 4, [](const QImage &u) { return u; }, false},
        TiffTurn{"mirrored", 2, [](const QImage &u) { return u; }, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FolderListing, TakesRegularFilesAndLinksToThemOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(WriteBytes(dir.filePath("a.jpg"), EncodeJpeg(JpegSpec{})));
    ASSERT_TRUE(QFile::link(dir.filePath("a.jpg"), dir.filePath("link.jpg")));
    ASSERT_TRUE(QFile::link(dir.filePath("none.jpg"), dir.filePath("dangling.jpg")));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo.jpg")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    QStringList names;
    for (const QString &path : ListPictureFiles(dir.path()))
        names << QFileInfo(path).fileName();
    names.sort();
    EXPECT_EQ(names, QStringList({"a.jpg", "link.jpg"}));
}

} // namespace
} // namespace zv
