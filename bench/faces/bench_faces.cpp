// Face detection beside the thumbnail, per photo: a 24 MP JPEG with three
// faces (OpenCV's sample photo, from opencv-doc) is decoded as the grid's
// loader does, and its faces are found on the 1/8 decode. Prints the median
// milliseconds of each step over the runs:
//   zv_bench_faces <folder> [runs]
#include "imaging/faces/face_detector.h"
#include "imaging/imaging_library.h"
#include "photos/face_finder.h"
#include "photos/thumb_render.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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

QString MakePhoto(const QString &folder)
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
    QImageWriter writer(path, "jpeg");
    writer.setQuality(92);
    return writer.write(canvas) ? path : QString();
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
    QDir().mkpath(QString::fromLocal8Bit(argv[1]));
    const QString path = MakePhoto(QString::fromLocal8Bit(argv[1]));
    if (path.isEmpty())
        return 1;

    std::vector<double> thumb, decode, detect, whole, thumbCpu, detectCpu;
    qsizetype faces = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        TThumbSnapshot snapshot;
        snapshot.WorkPath = path;
        t.start();
        double cpu = CpuMs();
        RenderThumbnail(snapshot, QSize(90, 90));
        thumbCpu.push_back(CpuMs() - cpu);
        thumb.push_back(t.nsecsElapsed() / 1e6);

        // The detector's input, the 1/8 decode, then the detector alone.
        t.restart();
        std::unique_ptr<TImage> image = TImage::FromFile(path);
        std::unique_ptr<TImage> small = image->Thumbnail(image->Width() / 8, image->Height() / 8);
        QImage picture(small->Width(), small->Height(), QImage::Format_RGB32);
        {
            QPainter painter(&picture);
            small->Draw(painter, picture.rect(), ZV_INTERPOLATION_LOW_QUALITY);
        }
        decode.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        cpu = CpuMs();
        faces = FindFaces(picture, image->Width(), image->Height()).size();
        detectCpu.push_back(CpuMs() - cpu);
        detect.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        DetectFacesInFile(path);
        whole.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("24 MP JPEG, %d runs, medians in ms          wall    processor\n", runs);
    std::printf("thumbnail (loader road, 90 x 90)   %8.1f %8.1f\n", Median(thumb), Median(thumbCpu));
    std::printf("1/8 decode for the detector        %8.1f\n", Median(decode));
    std::printf("face detection on the 1/8 decode   %8.1f %8.1f  (%lld faces of 3)\n", Median(detect),
                Median(detectCpu), (long long)faces);
    std::printf("decode and detection together      %8.1f\n", Median(whole));
    ImagingShutdown(token);
    return 0;
}
