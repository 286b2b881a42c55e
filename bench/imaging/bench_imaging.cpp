// Imaging benchmark driver. Modes:
//   make <dir> <jpegs>     camera-like inputs: 24 MP JPEGs (half with an
//                          embedded thumbnail), two TIFF and two BMP files
//   thumbs <dir> <box>     FastThumbnail of every file into box x box,
//                          one line per file: name, kind, milliseconds
//   print <in> <out>       one print file: red-eye, balance, brightness,
//                          contrast, scale 0.443, JPEG 90, metadata kept
//   hostile <dir>          broken, hostile and unusual files, one of each
//                          kind, and a 100 MP JPEG, baseline and progressive
//   floor <jpeg> <runs>    the thumbnail road against its floor on one file,
//                          alternating: the bare 1/8 DCT-scaled decode
//                          (entropy decoding of the whole file, which no
//                          reader of a sequential JPEG can skip) and ours
//                          (open, metadata, bounds, decode, fit to 90 x 90);
//                          prints the best and median milliseconds of each
//   prepare <dir> <photos> <workers>
//                          an order's preparation: <photos> print files with
//                          the edits (the folder's JPEGs in turn) rendered
//                          by <workers> threads, each taking the next photo
//                          when its last one is written, as the dispatch
//                          does; prints seconds and peak memory
//   path <thumb|print> <in> <out>
//                          one file through the grid's road (open, fitted
//                          to 90 x 90, then the source an edit renders from)
//                          or the print file's (edits, scale 0.443); prints
//                          what came out and the milliseconds
#include "imaging/imaging_library.h"
#include "photos/thumb_data.h"
#include "photos/thumbs_array.h"
#include "tests/imaging/hostile_pictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>

#include <exiv2/exiv2.hpp>
#include <turbojpeg.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace zv;

uint32_t g_seed = 0x9e3779b9u;
uint32_t Noise()
{
    g_seed ^= g_seed << 13;
    g_seed ^= g_seed >> 17;
    g_seed ^= g_seed << 5;
    return g_seed;
}

// Gradients, a fine texture and sensor-like noise: hard enough for JPEG.
QImage CameraLike(int w, int h, int variant)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<uint32_t *>(img.scanLine(y));
        const double fy = double(y) / h;
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w;
            const double tex = 18.0 * std::sin(x * 0.21 + variant) * std::cos(y * 0.17) +
                               10.0 * std::sin((x + y) * 0.031);
            const int n = int(Noise() % 17) - 8;
            const int r = std::clamp(int(60 + 150 * fx + tex) + n, 0, 255);
            const int g = std::clamp(int(40 + 160 * fy + tex * 0.8) + n, 0, 255);
            const int b = std::clamp(int(200 - 120 * fx * fy + tex * 0.6) + n, 0, 255);
            line[x] = 0xff000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
        }
    }
    // A red pupil where the print file's red-eye rectangle lies.
    for (int y = 1900; y < 1980 && y < h; ++y)
        for (int x = 2900; x < 2990 && x < w; ++x)
            img.setPixel(x, y, qRgb(200, 30, 35));
    return img;
}

void AddExif(const QString &path, const QImage &picture, bool thumbnail)
{
    auto image = Exiv2::ImageFactory::open(path.toStdString());
    image->readMetadata();
    Exiv2::ExifData &exif = image->exifData();
    exif["Exif.Image.Make"] = "Tevaro Optics";
    exif["Exif.Image.Model"] = "TX-100";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    exif["Exif.Photo.DateTimeOriginal"] = "2021:06:01 12:00:00";
    exif["Exif.Photo.PixelXDimension"] = uint32_t(picture.width());
    exif["Exif.Photo.PixelYDimension"] = uint32_t(picture.height());
    if (thumbnail) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buffer, "jpeg", 85);
        Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(bytes.constData()),
                                                long(bytes.size()));
    }
    image->writeMetadata();
}

int Make(const QString &dir, int jpegs)
{
    QDir().mkpath(dir);
    for (int i = 0; i < jpegs; ++i) {
        const QImage img = CameraLike(6000, 4000, i);
        const QString path = QStringLiteral("%1/IMG_%2.JPG").arg(dir).arg(1000 + i);
        QImageWriter writer(path, "jpeg");
        writer.setQuality(92);
        if (!writer.write(img))
            return 1;
        AddExif(path, img, i % 2 == 0);
    }
    for (int i = 0; i < 2; ++i) {
        const QImage img = CameraLike(3000, 2000, 50 + i);
        if (!img.save(QStringLiteral("%1/SCAN_%2.tif").arg(dir).arg(i), "tiff") ||
            !img.save(QStringLiteral("%1/SCAN_%2.bmp").arg(dir).arg(i), "bmp"))
            return 1;
    }
    return 0;
}

QString KindOf(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != "jpg" && ext != "jpeg")
        return ext;
    try {
        auto image = Exiv2::ImageFactory::open(path.toStdString());
        image->readMetadata();
        return Exiv2::ExifThumbC(image->exifData()).copy().size_ > 0 ? "jpg-exifthumb" : "jpg-plain";
    } catch (const Exiv2::AnyError &) {
        return "jpg-plain";
    }
}

int Thumbs(const QString &dir, int box)
{
    QStringList files = ListPictureFiles(dir);
    files.sort();
    QElapsedTimer total;
    total.start();
    for (const QString &path : files) {
        const QString kind = KindOf(path);
        TThumbData item(path);
        QElapsedTimer t;
        t.start();
        item.LoadImage();
        item.FitImage(box, box);
        const double ms = t.nsecsElapsed() / 1e6;
        const QSize size = item.ImageSize();
        std::printf("%s %s %.3f %dx%d\n", qPrintable(QFileInfo(path).fileName()), qPrintable(kind), ms,
                    size.width(), size.height());
    }
    std::printf("total %.3f\n", total.nsecsElapsed() / 1e6);
    return 0;
}

int Print(const QString &in, const QString &out)
{
    // As in an order: the item shows a grid thumbnail when the edits are made.
    TThumbData item(in);
    item.LoadImage();
    item.FitImage(90, 90);
    item.AddRedEyeRect(2900, 1900, 2990, 1980);
    item.SetCyanRed(10);
    item.SetMagentaGreen(-5);
    item.SetYellowBlue(8);
    item.SetBrightness(0.08);
    item.SetContrast(1.12);
    QElapsedTimer t;
    t.start();
    const bool ok = item.WritePrintFile(in, out, false, 0.443);
    std::printf("print %.3f %s\n", t.nsecsElapsed() / 1e6, ok ? "ok" : "failed");
    return ok ? 0 : 1;
}

int Hostile(const QString &dir)
{
    using namespace zv::test;
    QDir().mkpath(dir);
    const auto at = [&dir](const char *name) { return QStringLiteral("%1/%2").arg(dir, QLatin1String(name)); };
    JpegSpec small;
    JpegSpec progressive;
    progressive.progressive = true;
    JpegSpec full444;
    full444.lumaH = full444.lumaV = 1;
    full444.progressive = true;
    JpegSpec flood;
    flood.width = 4096;
    flood.height = 3072;
    flood.progressive = true;
    bool ok = WriteBytes(at("bomb-65500.jpg"), ClaimSize(EncodeJpeg(small), 65500, 65500)) &&
              WriteBytes(at("bomb-odd-65501.jpg"), ClaimSize(EncodeJpeg(small), 65501, 65499)) &&
              WriteBytes(at("bomb-progressive-30000.jpg"), ClaimSize(EncodeJpeg(progressive), 30000, 30000)) &&
              WriteBytes(at("bomb-progressive-444-15000.jpg"), ClaimSize(EncodeJpeg(full444), 15000, 15000)) &&
              WriteBytes(at("flood-2000-scans.jpg"), WithEmptyScans(EncodeJpeg(flood), 2000)) &&
              WriteBytes(at("topdown.bmp"), TopDownBmp(640, 480));
    for (auto [h, v] : {std::pair{4, 2}, std::pair{1, 4}, std::pair{3, 1}}) {
        JpegSpec s;
        s.width = 1600;
        s.height = 1200;
        s.lumaH = h;
        s.lumaV = v;
        ok = ok && WriteBytes(at(qPrintable(QStringLiteral("sampling-%1x%2.jpg").arg(h).arg(v))), EncodeJpeg(s));
    }
    // 512 x 512 photo whose embedded thumbnail claims 20000 x 20000.
    JpegSpec thumbed;
    thumbed.width = thumbed.height = 512;
    JpegSpec thumb;
    thumb.width = thumb.height = 16;
    const QByteArray claim = ClaimSize(EncodeJpeg(thumb), 20000, 20000);
    ok = ok && WriteBytes(at("exif-thumb-20000.jpg"), EncodeJpeg(thumbed));
    if (ok) {
        auto image = Exiv2::ImageFactory::open(at("exif-thumb-20000.jpg").toStdString());
        image->readMetadata();
        Exiv2::ExifThumb(image->exifData())
            .setJpegThumbnail(reinterpret_cast<const Exiv2::byte *>(claim.constData()), long(claim.size()));
        image->writeMetadata();
    }
    // 20000 x 20000 of zeros: a TIFF of about a megabyte.
    {
        QImage zeros(20000, 20000, QImage::Format_Grayscale8);
        zeros.fill(0);
        ok = ok && zeros.save(at("zeros-20000.tif"), "tiff");
    }
    // 40 MP CMYK: through the general reader, above its default limit.
    JpegSpec cmyk;
    cmyk.width = 8000;
    cmyk.height = 5000;
    cmyk.cmyk = true;
    ok = ok && WriteBytes(at("cmyk-40mp.jpg"), EncodeJpeg(cmyk));
    ok = ok && mkfifo(QFile::encodeName(at("fifo.jpg")).constData(), 0600) == 0;
    // A genuine 100 MP photo, baseline and progressive.
    {
        const QImage big = CameraLike(12240, 8160, 7);
        for (bool prog : {false, true}) {
            QImageWriter writer(at(prog ? "photo-100mp-progressive.jpg" : "photo-100mp-baseline.jpg"), "jpeg");
            writer.setQuality(92);
            writer.setProgressiveScanWrite(prog);
            ok = ok && writer.write(big);
        }
    }
    return ok ? 0 : 1;
}

int Floor(const QString &path, int runs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    if (!tj || tjDecompressHeader3(tj, reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), &w, &h, &sub,
                                   &cs) != 0)
        return 1;
    const tjscalingfactor eighth{1, 8};
    QImage out(TJSCALED(w, eighth), TJSCALED(h, eighth), QImage::Format_RGB32);
    std::vector<double> bare, ours;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        tjDecompress2(tj, reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(), out.bits(), out.width(),
                      int(out.bytesPerLine()), out.height(), TJPF_BGRA, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE);
        bare.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        TThumbData item(path);
        item.LoadImage();
        item.FitImage(90, 90);
        ours.push_back(t.nsecsElapsed() / 1e6);
    }
    tjDestroy(tj);
    const auto report = [](const char *name, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("%s best %.1f median %.1f\n", name, v.front(), v[v.size() / 2]);
    };
    report("floor", bare);
    report("ours", ours);
    return 0;
}

int Prepare(const QString &dir, int count, int workers)
{
    QStringList sources = QDir(dir).entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
    if (sources.isEmpty())
        return 1;
    const QString out = QDir(dir).filePath(QStringLiteral("prepared"));
    QDir().mkpath(out);
    std::vector<std::unique_ptr<TThumbData>> photos;
    for (int i = 0; i < count; ++i) {
        auto photo = std::make_unique<TThumbData>(QDir(dir).filePath(sources[i % sources.size()]));
        photo->AddRedEyeRect(2900, 1900, 2990, 1980);
        photo->SetCyanRed(10);
        photo->SetBrightness(0.08);
        photo->SetContrast(1.12);
        photos.push_back(std::move(photo));
    }
    QElapsedTimer t;
    t.start();
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (int i; (i = next.fetch_add(1)) < count;)
                photos[size_t(i)]->PreparePrintFile(out, 0.443, QStringLiteral("p%1.jpg").arg(i));
        });
    for (std::thread &thread : threads)
        thread.join();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("prepare %d photos, %d workers: %.2f s, peak %ld KB\n", count, workers, t.nsecsElapsed() / 1e9,
                usage.ru_maxrss);
    return 0;
}

// One file through one road, as the grid or the dispatch takes it.
int Path(const QString &road, const QString &in, const QString &out)
{
    QElapsedTimer t;
    t.start();
    QString result;
    if (road == "thumb") {
        std::unique_ptr<TImage> thumb = FitImage(TImage::FromFile(in), 90, 90, true, ZV_INTERPOLATION_LOW_QUALITY);
        const int w = thumb ? thumb->Width() : 0, h = thumb ? thumb->Height() : 0;
        // The first edit renders from the unedited picture at the display
        // image's size.
        if (w > 0 && h > 0) {
            std::unique_ptr<TImage> source =
                FitImage(TImage::FromFile(in), w, h, true, ZV_INTERPOLATION_LOW_QUALITY);
            TRenderParams edits;
            edits.Brightness = 0.08;
            if (source)
                RenderEdits(*source, source->Width(), source->Height(), edits);
        }
        result = QStringLiteral("%1x%2").arg(w).arg(h);
    } else {
        TRenderParams edits;
        edits.RedEyeRects.append(ZvRect{100, 100, 140, 130});
        edits.CyanRed = 10;
        edits.Brightness = 0.08;
        edits.Contrast = 1.12;
        result = WritePrintFile(in, out, false, 0.443, edits) ? QStringLiteral("written") : QStringLiteral("refused");
    }
    std::printf("%s %.1f\n", qPrintable(result), t.nsecsElapsed() / 1e6);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s make <dir> <jpegs> | thumbs <dir> <box> | print <in> <out>\n", argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (mode == "make")
        return Make(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 8);
    if (mode == "hostile")
        return Hostile(QString::fromLocal8Bit(argv[2]));
    // The module from ZV_MODULE_DIR when set (to compare two builds).
    const QByteArray moduleDir = qgetenv("ZV_MODULE_DIR");
    SetImagingLibraryFolder(moduleDir.isEmpty() ? QCoreApplication::applicationDirPath()
                                                : QString::fromLocal8Bit(moduleDir));
    uintptr_t token = 0;
    ImagingStartup(&token);
    if (!IsImagingLibraryLoaded()) {
        std::fprintf(stderr, "libzvimaging.so missing beside %s\n", argv[0]);
        return 1;
    }
    int rc = 2;
    if (mode == "thumbs" && argc > 3)
        rc = Thumbs(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    else if (mode == "path" && argc > 4)
        rc = Path(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    else if (mode == "prepare" && argc > 4)
        rc = Prepare(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]), std::max(1, std::atoi(argv[4])));
    else if (mode == "floor" && argc > 3)
        rc = Floor(QString::fromLocal8Bit(argv[2]), std::max(1, std::atoi(argv[3])));
    else if (mode == "print" && argc > 3)
        rc = Print(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    ImagingShutdown(token);
    return rc;
}
