// Face detection beside the thumbnail, per photo: two 24 MP JPEGs, one with
// three faces of OpenCV's sample photo (from opencv-doc) on a plain sky, one
// that is the sample photo itself (grass, crowd: the detector's costly
// kind). Each is decoded as the grid's loader does, with and without handing
// its small decode to face detection, and its faces are found on what was
// handed (also one window at a time, as on a processor without AVX2, which
// is about what OpenCV's own detector takes), and by the finder's own
// decode. Prints the median processor milliseconds of each step over the
// runs:
//   zv_bench_faces <folder> [runs]
#include "imaging/faces/face_detector.h"
#include "imaging/faces/lbp_cascade.h"
#include "imaging/imaging_library.h"
#include "photos/face_finder.h"
#include "photos/thumb_render.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

using namespace zv;

constexpr char kSample[] = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

// This thread's processor time: on a shared machine the wall clock also
// counts the other processes' turns.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool Write(const QImage &canvas, const QString &path)
{
    QImageWriter writer(path, "jpeg");
    writer.setQuality(92);
    return writer.write(canvas);
}

QString MakeSkyPhoto(const QString &folder)
{
    const QString path = folder + QStringLiteral("/faces-24mp.jpg");
    QImage canvas(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QLinearGradient sky(0, 0, 0, canvas.height());
    sky.setColorAt(0, QColor(120, 160, 210));
    sky.setColorAt(1, QColor(70, 110, 60));
    painter.fillRect(canvas.rect(), sky);
    // The sample player's head, his face about an eighth of the short side.
    const QImage face = QImage(QString::fromLatin1(kSample)).copy(QRect(200, 55, 90, 90));
    for (const QPoint at : {QPoint(300, 400), QPoint(2200, 1900), QPoint(4100, 700)})
        painter.drawImage(QRect(at, face.size() * 14), face);
    painter.end();
    return Write(canvas, path) ? path : QString();
}

QString MakeSamplePhoto(const QString &folder)
{
    const QString path = folder + QStringLiteral("/sample-24mp.jpg");
    const QImage canvas = QImage(QString::fromLatin1(kSample))
                              .scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    return Write(canvas, path) ? path : QString();
}

void Measure(const QString &name, const QString &path, int expected, int runs)
{
    std::vector<double> thumb, handing, detect, plain, own;
    qsizetype faces = 0, ownFaces = 0;
    for (int i = 0; i < runs; ++i) {
        TThumbSnapshot snapshot;
        snapshot.WorkPath = path;
        double cpu = CpuMs();
        RenderThumbnail(snapshot, QSize(90, 90));
        thumb.push_back(CpuMs() - cpu);

        snapshot.FaceSearch = true;
        cpu = CpuMs();
        const TThumbPicture picture = RenderThumbnail(snapshot, QSize(90, 90));
        handing.push_back(CpuMs() - cpu);

        cpu = CpuMs();
        faces = FindFaces(picture.FaceSearch, picture.Width, picture.Height, picture.UprightTurns).size();
        detect.push_back(CpuMs() - cpu);

        LbpCascade::SetVectorised(false);
        cpu = CpuMs();
        FindFaces(picture.FaceSearch, picture.Width, picture.Height, picture.UprightTurns);
        plain.push_back(CpuMs() - cpu);
        LbpCascade::SetVectorised(true);

        cpu = CpuMs();
        ownFaces = DetectFacesInFile(path).Boxes.size();
        own.push_back(CpuMs() - cpu);
    }
    const double t = Median(thumb);
    std::printf("%s, %d runs, median processor ms\n", qPrintable(name), runs);
    std::printf("  thumbnail (loader road, 90 x 90)           %6.1f\n", t);
    std::printf("  the same, its decode handed to the finder  %6.1f  (+%.1f)\n", Median(handing),
                Median(handing) - t);
    std::printf("  face detection on what was handed          %6.1f  (%.2f x the thumbnail; %lld faces of %d)\n",
                Median(detect), Median(detect) / t, (long long)faces, expected);
    std::printf("  the same, one window at a time             %6.1f  (eight at once: %.2f x this)\n", Median(plain),
                Median(detect) / Median(plain));
    std::printf("  the finder's own decode and detection      %6.1f  (%lld faces)\n", Median(own),
                (long long)ownFaces);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 15;
    SetImagingLibraryFolder(QCoreApplication::applicationDirPath());
    uintptr_t token = 0;
    ImagingStartup(&token);
    if (!IsImagingLibraryLoaded() || !FaceDetectionAvailable()) {
        std::fprintf(stderr, "needs libzvimaging.so beside the program and opencv-data\n");
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const QString sky = MakeSkyPhoto(folder);
    const QString sample = MakeSamplePhoto(folder);
    if (sky.isEmpty() || sample.isEmpty())
        return 1;
    Measure(QStringLiteral("24 MP JPEG, three faces on a sky"), sky, 3, runs);
    Measure(QStringLiteral("24 MP JPEG, the sample photo (one face in front)"), sample, 1, runs);
    ImagingShutdown(token);
    return 0;
}
