#include "imaging/faces/face_detector.h"

#include <QDebug>
#include <QFileInfo>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>

namespace zv {

namespace {

// The detector works on this long side at most: the 1/8 decode of a 12 MP
// camera as it is, a fixed cost for larger ones.
constexpr int kDetectSide = 512;
// Fine steps: the cascade misses faces between coarser pyramid levels.
constexpr double kScaleStep = 1.05;
// Profiles are the rarer case: a coarser search keeps their cost down.
constexpr double kProfileScaleStep = 1.2;
constexpr int kNeighbours = 3;

struct Cascades {
    cv::CascadeClassifier frontal;
    cv::CascadeClassifier profile;
    bool loaded = false;
};

// CascadeClassifier keeps scratch state while detecting: one set a thread.
Cascades &ThreadCascades()
{
    thread_local Cascades cascades = [] {
        // In the caller's thread alone: the finder's low priority must hold
        // for all of the work, and OpenCV's own pool would not have it.
        cv::setNumThreads(0);
        Cascades c;
        const std::string folder = FaceCascadeFolder().toStdString();
        const bool frontal = c.frontal.load(folder + "/lbpcascades/lbpcascade_frontalface.xml");
        const bool profile = c.profile.load(folder + "/lbpcascades/lbpcascade_profileface.xml");
        c.loaded = frontal && profile;
        if (!c.loaded)
            qWarning("face detection off: no cascades in %s", qPrintable(FaceCascadeFolder()));
        return c;
    }();
    return cascades;
}

double Overlap(const cv::Rect &a, const cv::Rect &b)
{
    const double inter = (a & b).area();
    return inter / std::min(a.area(), b.area());
}

} // namespace

QString FaceCascadeFolder()
{
    const QByteArray env = qgetenv("ZV_FACE_CASCADES");
    return env.isEmpty() ? QStringLiteral("/usr/share/opencv4") : QString::fromLocal8Bit(env);
}

bool FaceDetectionAvailable()
{
    return ThreadCascades().loaded;
}

QList<TRect> FindFaces(const QImage &small, int fullWidth, int fullHeight)
{
    QList<TRect> faces;
    Cascades &c = ThreadCascades();
    if (!c.loaded || small.isNull() || fullWidth <= 0 || fullHeight <= 0)
        return faces;
    QImage grey = small.convertToFormat(QImage::Format_Grayscale8);
    const int side = std::max(grey.width(), grey.height());
    if (side > kDetectSide)
        grey = grey.scaled(grey.size() * (double(kDetectSide) / side), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    cv::Mat gray(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()),
                 size_t(grey.bytesPerLine()));
    // No histogram equalisation: on a photo with a large even background
    // it costs more faces than it finds.
    const cv::Mat &work = gray;

    // Faces below a tenth of the short side are background people, not what
    // a crop is placed for; leaving them out keeps the search short.
    const int minSide = std::max(16, std::min(work.cols, work.rows) / 10);
    std::vector<cv::Rect> found;
    c.frontal.detectMultiScale(work, found, kScaleStep, kNeighbours, 0, cv::Size(minSide, minSide));
    std::vector<cv::Rect> profiles;
    c.profile.detectMultiScale(work, profiles, kProfileScaleStep, kNeighbours, 0, cv::Size(minSide, minSide));
    // The profile cascade knows one side: the mirrored picture gives the other.
    cv::Mat mirrored;
    cv::flip(work, mirrored, 1);
    std::vector<cv::Rect> mirroredProfiles;
    c.profile.detectMultiScale(mirrored, mirroredProfiles, kProfileScaleStep, kNeighbours, 0,
                               cv::Size(minSide, minSide));
    for (cv::Rect r : mirroredProfiles) {
        r.x = work.cols - r.x - r.width;
        profiles.push_back(r);
    }
    // A face seen twice (both cascades, or a part of it again) is one face.
    for (const cv::Rect &p : profiles)
        found.push_back(p);
    std::sort(found.begin(), found.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.area() > b.area(); });
    std::vector<cv::Rect> merged;
    for (const cv::Rect &r : found) {
        if (std::none_of(merged.begin(), merged.end(), [&](const cv::Rect &m) { return Overlap(m, r) > 0.3; }))
            merged.push_back(r);
    }
    found = std::move(merged);

    const double sx = double(fullWidth) / work.cols;
    const double sy = double(fullHeight) / work.rows;
    for (const cv::Rect &r : found) {
        faces.append(TRect{int(r.x * sx), int(r.y * sy), std::min(fullWidth, int((r.x + r.width) * sx + 0.999)),
                           std::min(fullHeight, int((r.y + r.height) * sy + 0.999))});
    }
    return faces;
}

} // namespace zv
