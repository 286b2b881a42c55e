#include "imaging/faces/face_detector.h"

#include "imaging/faces/lbp_cascade.h"

#include <QDebug>
#include <QFileInfo>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>

namespace zv {

namespace {

// Faces below a tenth of the short side are background people, not what a
// crop is placed for. At FaceSearchSide the smallest is just above the
// cascades' 24-pixel window, which is what sets the search size: anything
// larger only adds windows.
constexpr int kMinFaceDivisor = 10;
// At this pyramid step the frontal cascade still finds the sample face in
// every cut of a scene shifted and scaled across the step; at 1.1 it
// misses one in twenty-five.
constexpr double kScaleStep = 1.08;
// A face turned aside costs the profile cascade about twice the frontal's
// work per window, on both sides: searched only from a fifth of the short
// side up (the portrait a crop is made for) on the picture halved, where a
// window step covers as much of a face as the frontal's finest step does.
constexpr int kMinProfileDivisor = 5;
constexpr double kProfileScaleStep = 1.2;
// Two hits together make a face: three lose some of the smallest, and
// OpenCV's sample photos without a face show none at two either.
constexpr int kNeighbours = 2;
constexpr int kWindow = 24;

struct Cascades {
    LbpCascade frontal;
    LbpCascade profile;
    bool loaded = false;
};

// Loaded once; a cascade keeps no state while detecting, so every thread
// shares them.
const Cascades &SharedCascades()
{
    static const Cascades cascades = [] {
        // In the caller's thread alone: the finder's low priority must hold
        // for all of the work (the reductions), and OpenCV's own pool would
        // not have it.
        cv::setNumThreads(0);
        Cascades c;
        const std::string folder = FaceCascadeFolder().toStdString();
        const bool frontal = c.frontal.Load(folder + "/lbpcascades/lbpcascade_frontalface.xml");
        const bool profile = c.profile.Load(folder + "/lbpcascades/lbpcascade_profileface.xml");
        c.loaded = frontal && profile;
        if (!c.loaded)
            qWarning("face detection off: no cascades in %s", qPrintable(FaceCascadeFolder()));
        return c;
    }();
    return cascades;
}

// The cascade moves its window by two pixels, but by one from twice
// the window's size up: four times the windows for those sizes. They are
// searched on the picture halved instead (and so on), where two pixels
// cover as much of a face as at the smaller sizes. The bands overlap a
// little so a face on the border keeps its neighbouring hits in one band.
void Search(const LbpCascade &cascade, const cv::Mat &picture, double step, int minSide,
            std::vector<cv::Rect> &found)
{
    const cv::Size window = cascade.Window();
    // The last band, whose half would not hold the window, has no top.
    const bool last = picture.cols / 2 < window.width || picture.rows / 2 < window.height;
    const cv::Size top = last ? cv::Size() : cv::Size(int(window.width * 2.2), int(window.height * 2.2));
    std::vector<cv::Rect> hits;
    cascade.Detect(picture, step, kNeighbours, cv::Size(minSide, minSide), top, hits);
    found.insert(found.end(), hits.begin(), hits.end());
    if (last)
        return;
    cv::Mat half;
    cv::resize(picture, half, cv::Size(picture.cols / 2, picture.rows / 2), 0, 0, cv::INTER_AREA);
    std::vector<cv::Rect> larger;
    Search(cascade, half, step, std::max(minSide / 2, std::min(window.width, window.height)), larger);
    const double sx = double(picture.cols) / half.cols, sy = double(picture.rows) / half.rows;
    for (const cv::Rect &r : larger)
        found.push_back(cv::Rect(int(r.x * sx), int(r.y * sy), int(r.width * sx + 0.5), int(r.height * sy + 0.5)));
}

double Overlap(const cv::Rect &a, const cv::Rect &b)
{
    const double inter = (a & b).area();
    return inter / std::min(a.area(), b.area());
}

// The faces of an upright grey picture, in its pixels, largest first.
std::vector<cv::Rect> Detect(const Cascades &c, const cv::Mat &work)
{
    // No histogram equalisation: on a photo with a large even background
    // it costs more faces than it finds.
    const int minSide = std::max(kWindow, std::min(work.cols, work.rows) / kMinFaceDivisor);
    std::vector<cv::Rect> found;
    Search(c.frontal, work, kScaleStep, minSide, found);

    cv::Mat half;
    cv::resize(work, half, cv::Size(work.cols / 2, work.rows / 2), 0, 0, cv::INTER_AREA);
    const int minProfile = std::max(kWindow, std::min(half.cols, half.rows) / kMinProfileDivisor);
    std::vector<cv::Rect> profiles;
    Search(c.profile, half, kProfileScaleStep, minProfile, profiles);
    // The profile cascade knows one side: the mirrored picture gives the other.
    cv::Mat mirrored;
    cv::flip(half, mirrored, 1);
    std::vector<cv::Rect> mirroredProfiles;
    Search(c.profile, mirrored, kProfileScaleStep, minProfile, mirroredProfiles);
    for (cv::Rect r : mirroredProfiles) {
        r.x = half.cols - r.x - r.width;
        profiles.push_back(r);
    }
    const double hx = double(work.cols) / half.cols, hy = double(work.rows) / half.rows;
    for (const cv::Rect &p : profiles)
        found.push_back(cv::Rect(int(p.x * hx), int(p.y * hy), int(p.width * hx + 0.5), int(p.height * hy + 0.5)));
    // A face seen twice (both cascades, or a part of it again) is one face.
    std::sort(found.begin(), found.end(), [](const cv::Rect &a, const cv::Rect &b) { return a.area() > b.area(); });
    std::vector<cv::Rect> merged;
    for (const cv::Rect &r : found) {
        if (std::none_of(merged.begin(), merged.end(), [&](const cv::Rect &m) { return Overlap(m, r) > 0.3; }))
            merged.push_back(r);
    }
    return merged;
}

// A box of the picture turned upright by `turns` quarter turns clockwise,
// back in the stored picture of width x height.
cv::Rect Unturned(const cv::Rect &r, int turns, int width, int height)
{
    switch (turns & 3) {
    case 1: return cv::Rect(r.y, height - r.x - r.width, r.height, r.width);
    case 2: return cv::Rect(width - r.x - r.width, height - r.y - r.height, r.width, r.height);
    case 3: return cv::Rect(width - r.y - r.height, r.x, r.height, r.width);
    default: return r;
    }
}

} // namespace

QString FaceCascadeFolder()
{
    const QByteArray env = qgetenv("ZV_FACE_CASCADES");
    return env.isEmpty() ? QStringLiteral("/usr/share/opencv4") : QString::fromLocal8Bit(env);
}

bool FaceDetectionAvailable()
{
    return SharedCascades().loaded;
}

QSize FaceSearchSize(int width, int height)
{
    const int shortSide = std::min(width, height);
    if (shortSide <= FaceSearchSide)
        return QSize(width, height);
    const double f = double(FaceSearchSide) / shortSide;
    return QSize(std::max(1, int(width * f + 0.5)), std::max(1, int(height * f + 0.5)));
}

QImage FaceSearchPicture(const QImage &small)
{
    QImage grey = small.convertToFormat(QImage::Format_Grayscale8);
    const QSize size = FaceSearchSize(grey.width(), grey.height());
    if (grey.isNull() || size == grey.size())
        return grey;
    QImage reduced(size, QImage::Format_Grayscale8);
    const cv::Mat from(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    cv::Mat to(reduced.height(), reduced.width(), CV_8UC1, reduced.bits(), size_t(reduced.bytesPerLine()));
    cv::resize(from, to, to.size(), 0, 0, cv::INTER_AREA);
    return reduced;
}

QList<TRect> FindFaces(const QImage &small, int fullWidth, int fullHeight, int uprightTurns)
{
    QList<TRect> faces;
    const Cascades &c = SharedCascades();
    if (!c.loaded || small.isNull() || fullWidth <= 0 || fullHeight <= 0)
        return faces;
    const QImage grey = FaceSearchPicture(small);
    const cv::Mat work(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()),
                       size_t(grey.bytesPerLine()));
    // The cascades know faces upright only: a portrait stored sideways is
    // searched as the customer holds it.
    static constexpr cv::RotateFlags kTurn[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180,
                                                cv::ROTATE_90_COUNTERCLOCKWISE};
    const int turns = uprightTurns & 3;
    cv::Mat upright = work;
    if (turns)
        cv::rotate(work, upright, kTurn[turns - 1]);
    std::vector<cv::Rect> found = Detect(c, upright);
    for (cv::Rect &r : found)
        r = Unturned(r, turns, work.cols, work.rows);

    const double sx = double(fullWidth) / work.cols;
    const double sy = double(fullHeight) / work.rows;
    for (const cv::Rect &r : found) {
        faces.append(TRect{int(r.x * sx), int(r.y * sy), std::min(fullWidth, int((r.x + r.width) * sx + 0.999)),
                           std::min(fullHeight, int((r.y + r.height) * sy + 0.999))});
    }
    return faces;
}

} // namespace zv
