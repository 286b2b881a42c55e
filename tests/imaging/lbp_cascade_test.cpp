// The cascade evaluator against OpenCV's own detector: the same hits, raw
// and grouped, for OpenCV's sample photos as the face finder searches them,
// with the eight-window path and with the plain loop.

#include "imaging/faces/face_detector.h"
#include "imaging/faces/lbp_cascade.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <opencv2/objdetect.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace zv {
namespace {

const QString kSamples = QStringLiteral("/usr/share/doc/opencv-doc/examples/data/");

// Builds the path of an LBP cascade from FaceCascadeFolder() and a short name, e.g. "frontalface"
// gives <folder>/lbpcascades/lbpcascade_frontalface.xml. It returns a std::string because both
// cv::CascadeClassifier and LbpCascade::Load take one here.
std::string CascadePath(const char *name)
{
    return (FaceCascadeFolder() + QStringLiteral("/lbpcascades/lbpcascade_%1.xml").arg(QLatin1String(name)))
        .toStdString();
}

// One comparison: a picture, the short side it is brought to, and detectMultiScale arguments that
// are passed identically to both detectors; neighbours 0 means raw hits with no grouping.
struct Case {
    const char *name;
    const char *picture;  // in OpenCV's sample data
    int shortSide;        // reduced to, as the finder does
    const char *cascade;
    double step;
    int neighbours;
    int minSide, maxSide; // no top at 0
};

// Lets gtest print a Case by its name in failure messages instead of by its bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// Orders rectangles by row, then column, then size, so the two lists compare equal whatever order
// each detector emits its hits in. Equal rectangles end up side by side, so duplicates still
// count.
std::vector<cv::Rect> Sorted(std::vector<cv::Rect> v)
{
    std::sort(v.begin(), v.end(), [](const cv::Rect &a, const cv::Rect &b) {
        return std::tie(a.y, a.x, a.width, a.height) < std::tie(b.y, b.x, b.width, b.height);
    });
    return v;
}

class LbpCascadeTest : public ::testing::TestWithParam<Case> {
protected:
    // SetVectorised is static and the test body leaves it off, so it is turned back on after every
    // case; otherwise later tests would quietly run the plain loop.
    void TearDown() override { LbpCascade::SetVectorised(true); }
};

TEST_P(LbpCascadeTest, FindsWhatOpenCvFinds)
{
    const Case &c = GetParam();
    const QImage photo(kSamples + QLatin1String(c.picture));
    if (photo.isNull() || !QFile::exists(QString::fromStdString(CascadePath(c.cascade))))
        GTEST_SKIP() << "opencv-doc and opencv-data are installed by scripts/setup";
    QImage grey = FaceSearchPicture(photo);
    // FaceSearchPicture gives the grey picture the finder searches. For another short side the
    // picture is rescaled so both sides are at least shortSide, which makes the shorter one equal
    // to it, e.g. 128 for small_picture.
    if (c.shortSide != FaceSearchSide)
        grey = grey.scaled(grey.size().scaled(c.shortSide, c.shortSide, Qt::KeepAspectRatioByExpanding));
    // Wraps grey's bytes without copying, with bytesPerLine as the row step because Qt pads rows
    // to four bytes; grey must stay alive while picture is used.
    const cv::Mat picture(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()),
                          size_t(grey.bytesPerLine()));
    const cv::Size minSize(c.minSide, c.minSide), maxSize(c.maxSide, c.maxSide);

    cv::CascadeClassifier reference(CascadePath(c.cascade));
    std::vector<cv::Rect> expected;
    reference.detectMultiScale(picture, expected, c.step, c.neighbours, 0, minSize, maxSize);

    LbpCascade cascade;
    ASSERT_TRUE(cascade.Load(CascadePath(c.cascade)));
    // The window sizes must agree first: with different windows the scale ladders differ and no
    // hit list could match.
    EXPECT_EQ(cascade.Window(), reference.getOriginalWindowSize());
    // Both evaluation paths run on the same loaded cascade and must each give exactly the
    // reference's rectangles.
    for (const bool vectorised : {true, false}) {
        SCOPED_TRACE(vectorised ? "eight at once" : "one at a time");
        LbpCascade::SetVectorised(vectorised);
        std::vector<cv::Rect> found;
        cascade.Detect(picture, c.step, c.neighbours, minSize, maxSize, found);
        EXPECT_EQ(Sorted(found), Sorted(expected));
    }
    // With grouping off, both comparisons would pass trivially on an empty reference, so raw cases
    // must find something; grouped cases may find nothing.
    if (c.neighbours == 0) {
        EXPECT_FALSE(expected.empty()) << "a case that compares nothing shows nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, LbpCascadeTest,
    ::testing::Values(
        // The finder's frontal band and its profile search.
        Case{"face_band_raw", "messi5.jpg", FaceSearchSide, "frontalface", 1.08, 0, 25, 53},
        Case{"face_band_grouped", "messi5.jpg", FaceSearchSide, "frontalface", 1.08, 2, 25, 53},
        Case{"face_profile_raw", "messi5.jpg", FaceSearchSide, "profileface", 1.2, 0, 20, 0},
        // No top: from twice the window up every pixel is a window.
        Case{"face_every_size", "messi5.jpg", FaceSearchSide, "frontalface", 1.1, 2, 24, 0},
        // Textured, without a face: what passes the first stages is noise.
        Case{"fur_raw", "baboon.jpg", FaceSearchSide, "frontalface", 1.08, 0, 24, 0},
        Case{"building_raw", "building.jpg", FaceSearchSide, "frontalface", 1.08, 0, 24, 0},
        Case{"building_profile_raw", "building.jpg", FaceSearchSide, "profileface", 1.1, 0, 20, 0},
        // Smaller, its face near the window's size.
        Case{"small_picture", "messi5.jpg", 128, "frontalface", 1.05, 0, 24, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(LbpCascadeLoad, RefusesWhatIsNotAnLbpCascade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string frontal = CascadePath("frontalface");
    QFile source(QString::fromStdString(frontal));
    if (!source.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "opencv-data is installed by scripts/setup";
    const QByteArray text = source.readAll();
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return f.fileName().toStdString();
    };
    // A feature index past the features.
    QByteArray badFeature = text;
    // Only one feature index changes, so the file stays well formed and only a range check on
    // feature indices can refuse it.
    badFeature.replace("0 -1 46 -67130709", "0 -1 4600 -67130709");
    const struct {
        const char *what;
        std::string path;
    } bad[] = {
        {"missing", dir.filePath(QStringLiteral("none.xml")).toStdString()},
        {"haar", (FaceCascadeFolder() + QStringLiteral("/haarcascades/haarcascade_frontalface_default.xml")).toStdString()},
        {"cut short", write("cut.xml", text.left(text.size() / 2))},
        {"not xml", write("text.xml", "a face\n")},
        {"feature out of range", write("feature.xml", badFeature)},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.what);
        LbpCascade cascade;
        EXPECT_FALSE(cascade.Load(b.path));
        EXPECT_TRUE(cascade.Empty());
        // found starts with one rectangle, so the check shows that Detect on an empty cascade
        // clears its output rather than leaving it alone.
        std::vector<cv::Rect> found{cv::Rect(1, 1, 1, 1)};
        cascade.Detect(cv::Mat(64, 64, CV_8UC1, cv::Scalar(128)), 1.1, 0, cv::Size(), cv::Size(), found);
        EXPECT_TRUE(found.empty());
    }
    // The untouched file still loads, so the refusals came from the damage and not from the setup.
    LbpCascade cascade;
    EXPECT_TRUE(cascade.Load(frontal));
}

} // namespace
} // namespace zv
