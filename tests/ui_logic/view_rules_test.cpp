/*
 * Tests the pure view rules without any widgets. TViewTransform maps between picture pixels and
 * screen pixels under fit or zoom, pan and quarter turns. TCropFrame moves, resizes, hit-tests and
 * grades a crop rectangle against a frame aspect and the picture bounds. The red-eye box is sized
 * from the picture and kept inside it, and the colour sliders convert between positions, values
 * and levels. Every expectation is an exact worked number, and parameterised suites repeat the
 * turn and handle checks for each case.
 */
#include "imaging/color_mapping.h"
#include "imaging/print_render.h"
#include "ui_logic/crop_frame.h"
#include "ui_logic/red_eye_box.h"
#include "ui_logic/view_transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv {

// Failed comparisons print rectangles readably; found by argument-dependent
// lookup, so it lives in the rectangle's namespace (file-local).
static std::ostream &operator<<(std::ostream &os, const TRect &r)
{
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// ---- view transform ----

TEST(ViewTransform, FitCentresThePictureAndScalesByTheTighterSide)
{
    // Fit mode scales by the smaller ratio: 1560/3000 = 0.52 and 960/2000 = 0.48, so the scale is
    // 0.48 and the picture becomes 1440 x 960. Centring it in the box gives a left edge of 20 +
    // (1560 - 1440) / 2 = 80, while the top stays at the box top of 20.
    const TViewTransform t(QSize(3000, 2000), 0, QRect(20, 20, 1560, 960), true, 1.0f, 1500, 1000);
    ASSERT_TRUE(t.IsValid());
    EXPECT_EQ(t.Target(), QRectF(80, 20, 1440, 960));
    EXPECT_DOUBLE_EQ(t.Scale(), 0.48);
    // Turned a quarter, the tall picture fits by its height.
    const TViewTransform turned(QSize(3000, 2000), 90, QRect(20, 20, 1560, 960), true, 1.0f, 1500, 1000);
    // At 90 degrees the picture is 2000 x 3000 on screen, so the ratios are 1560/2000 = 0.78 and
    // 960/3000 = 0.32. The scale is 0.32, which gives 640 x 960.
    EXPECT_EQ(turned.Target().size(), QSizeF(640, 960));
}

TEST(ViewTransform, ZoomedPictureIsCentredAtTheMiddlePanAndFollowsThePan)
{
    const QRect box(0, 0, 1000, 800);
    // Without fit, a zoom of 1.0 gives scale 1, and a pan of (1500, 1000), the picture middle,
    // puts the picture centre on the box centre (500, 400).
    const TViewTransform centred(QSize(3000, 2000), 0, box, false, 1.0f, 1500, 1000);
    EXPECT_EQ(centred.Target().center(), QPointF(500, 400));
    EXPECT_DOUBLE_EQ(centred.Scale(), 1.0);
    // The offset is half of what the box leaves, so a pan of 100 moves 50.
    const TViewTransform panned(QSize(3000, 2000), 0, box, false, 1.0f, 1600, 900);
    EXPECT_EQ(panned.Target().center(), QPointF(550, 350));
    // Zoom 2 doubles the on-screen size to 6000 x 4000, and with the middle pan the centre still
    // sits on the box centre.
    const TViewTransform zoomed(QSize(3000, 2000), 0, box, false, 2.0f, 1500, 1000);
    EXPECT_EQ(zoomed.Target().center(), QPointF(500, 400));
    EXPECT_EQ(zoomed.Target().size(), QSizeF(6000, 4000));
}

// The test multiplies corner by the target's width and height, so its coordinates are 0 or 1,
// meaning the near or far side of the target.
struct TurnCase {
    const char *name;
    int rotation;
    bool fit;
    QRect picture;   // a rectangle in unturned picture pixels
    QPoint corner;   // where the picture's top-left corner lands, relative to the target
};

class TurnTest : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TurnTest, RectanglesAndPointsMapToTheScreenAndBack)
{
    const TurnCase &c = GetParam();
    // The box is offset to (10, 30) with zoom 0.5 and an off-middle pan, so the round trips are
    // checked away from the origin.
    const TViewTransform t(QSize(3000, 2000), c.rotation, QRect(10, 30, 1200, 900), c.fit, 0.5f, 1400, 1100);
    ASSERT_TRUE(t.IsValid());
    // This is where picture pixel (0, 0) lands relative to the target. For example, at 90 degrees
    // it is the target's top-right corner, (width, 0).
    const QPointF origin = t.ToScreen(QPointF(0, 0)) - t.Target().topLeft();
    EXPECT_NEAR(origin.x(), c.corner.x() * t.Target().width(), 1e-6) << c.name;
    EXPECT_NEAR(origin.y(), c.corner.y() * t.Target().height(), 1e-6) << c.name;
    // Both far corners and a fractional point must come back through ToScreen then ToPicture
    // within 1e-6, so the two mappings are exact inverses.
    for (const QPointF p : {QPointF(0, 0), QPointF(123.5, 77), QPointF(3000, 2000), QPointF(2999, 1)}) {
        const QPointF back = t.ToPicture(t.ToScreen(p));
        EXPECT_NEAR(back.x(), p.x(), 1e-6) << c.name;
        EXPECT_NEAR(back.y(), p.y(), 1e-6) << c.name;
    }
    // Rectangle mapping yields whole pixels, so the checks below allow one screen pixel, or 2 /
    // Scale picture pixels, of rounding.
    const QRect screen = t.ToScreen(c.picture);
    EXPECT_TRUE(screen.isValid()) << c.name;
    // A quarter turn exchanges the sides on screen.
    const bool across = c.rotation == 90 || c.rotation == 270;
    // Worked case fit90: the turned picture is 2000 x 3000 in a 1200 x 900 box, so the scale is
    // min(0.6, 0.3) = 0.3. The 600 x 400 rectangle is then 400 x 0.3 = 120 pixels wide on screen.
    EXPECT_NEAR(screen.width(), (across ? c.picture.height() : c.picture.width()) * t.Scale(), 1.0) << c.name;
    const QRect back = t.ToPicture(screen);
    // With scale 0.3 the allowance is 2 / 0.3, about 6.7 picture pixels.
    EXPECT_NEAR(back.left(), c.picture.left(), 2.0 / t.Scale()) << c.name;
    EXPECT_NEAR(back.top(), c.picture.top(), 2.0 / t.Scale()) << c.name;
    EXPECT_NEAR(back.width(), c.picture.width(), 2.0 / t.Scale()) << c.name;
}

// The fit cases put the picture origin at each target corner in turn. The zoom cases use the whole
// picture and a thin strip at the right edge, at scale 0.5.
INSTANTIATE_TEST_SUITE_P(
    EveryTurn, TurnTest,
    ::testing::Values(TurnCase{"fit0", 0, true, QRect(100, 200, 600, 400), {0, 0}},
                      TurnCase{"fit90", 90, true, QRect(100, 200, 600, 400), {1, 0}},
                      TurnCase{"fit180", 180, true, QRect(100, 200, 600, 400), {1, 1}},
                      TurnCase{"fit270", 270, true, QRect(100, 200, 600, 400), {0, 1}},
                      TurnCase{"zoom90", 90, false, QRect(0, 0, 3000, 2000), {1, 0}},
                      TurnCase{"zoom270", 270, false, QRect(2500, 10, 500, 30), {0, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ViewTransform, ExtremeZoomStaysFiniteAndClipsRectangles)
{
    // A zoom of 1e30 is capped at kMaxZoom. A pan near the int limits must still give a finite
    // target and a screen rectangle that stays within the int range.
    const TViewTransform t(QSize(8000, 6000), 90, QRect(0, 0, 1600, 1000), false, 1e30f, -2000000000, 2000000000);
    ASSERT_TRUE(t.IsValid());
    EXPECT_DOUBLE_EQ(t.Scale(), double(kMaxZoom));
    EXPECT_TRUE(std::isfinite(t.Target().left()));
    const QRect r = t.ToScreen(QRect(0, 0, 8000, 6000));
    EXPECT_GE(r.left(), -2000000000);
    EXPECT_LE(r.right(), 2000000000);
    // An empty picture size makes the transform invalid.
    EXPECT_FALSE(TViewTransform(QSize(0, 0), 0, QRect(0, 0, 100, 100), true, 1.0f, 0, 0).IsValid());
    // A pan far past the picture is capped; here the expected cap is written as 1500 + 2000.
    EXPECT_EQ(ClampPan(2000000000, 3000, 2000), 1500 + 2000);
}

// ---- crop frame ----

TEST(CropFrame, DefaultCropMovesAndResizesInsideThePicture)
{
    // The default crop touches two opposite edges; it must still move and shrink.
    const TCropFrame frame(3000, 2000, QSize(20, 10));
    // The frame aspect is 20:10 = 2:1, matching this 3000 x 1500 crop, which spans the full width.
    const TRect crop{0, 250, 3000, 1750};
    // The crop already spans the full width, so x stays 0..3000 and only y shifts by 100, giving
    // 350..1850.
    EXPECT_EQ(frame.Move(crop, 100, 100), (TRect{0, 350, 3000, 1850}));
    // The x push is absorbed and y is clamped so the bottom meets 2000, which puts the top at 2000
    // - 1500 = 500.
    EXPECT_EQ(frame.Move(crop, -5000, 5000), (TRect{0, 500, 3000, 2000})) << "pushed back inside";
    // The aspect wins over the drag: the height shrinks by 30 to 1470, and the width follows as
    // 1470 x 2 = 2940, not 3000 - 30.
    const auto smaller = frame.Resize(crop, TCropHit::BottomRight, -30, -30);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(*smaller, (TRect{0, 250, 2940, 1720}));
    // Moving the left edge to 300 leaves a width of 2700. The height becomes 2700 / 2 = 1350, so
    // with the top fixed the bottom is 250 + 1350 = 1600.
    const auto fromLeft = frame.Resize(crop, TCropHit::Left, 300, 0);
    ASSERT_TRUE(fromLeft);
    EXPECT_EQ(*fromLeft, (TRect{300, 250, 3000, 1600}));
}

TEST(CropFrame, StepsThatWouldLeaveThePictureOrEmptyTheFrameAreRefused)
{
    const TCropFrame frame(3000, 2000, QSize(20, 10));
    const TRect crop{0, 250, 3000, 1750};
    // Refusal is an empty optional, not a clamped rectangle. The crop already touches x = 0, so
    // any growth leftwards is refused.
    EXPECT_FALSE(frame.Resize(crop, TCropHit::TopLeft, -10, -10)) << "grows across the left edge";
    EXPECT_FALSE(frame.Resize(crop, TCropHit::BottomRight, 40, 20)) << "grows across the right edge";
    // A drop of 1500 on a height of 1500 leaves zero height.
    EXPECT_FALSE(frame.Resize(crop, TCropHit::Bottom, 0, -1500)) << "would be empty";
    // Raising the top by 1600 puts it at 1850, below the bottom at 1750.
    EXPECT_FALSE(frame.Resize(crop, TCropHit::Top, 0, 1600)) << "would be inverted";
    // Inside is not a resize handle, so Resize refuses it.
    EXPECT_FALSE(frame.Resize(crop, TCropHit::Inside, 1, 1));
    // An INT_MAX delta is refused rather than producing a rectangle.
    EXPECT_FALSE(frame.Resize(crop, TCropHit::Right, INT_MAX, 0));
    // With an empty frame size no resize is accepted, not even a shrink.
    EXPECT_FALSE(TCropFrame(3000, 2000, QSize()).Resize(crop, TCropHit::Right, -10, 0));
}

class AspectTest : public ::testing::TestWithParam<TCropHit> {};

TEST_P(AspectTest, EveryHandleKeepsTheFramesAspectRatio)
{
    // A frame of 150 x 100 asks for a ratio of 1.5; the 3000 x 2000 crop already has it and sits
    // in the middle of the picture.
    const QSize frameSize(150, 100);
    const TCropFrame frame(6000, 4000, frameSize);
    const TRect crop{1500, 1000, 4500, 3000};
    // Some of these deltas are refused for some handles; those are skipped, and every accepted
    // result must keep the ratio.
    for (const QPoint d : {QPoint(-37, -11), QPoint(53, 7), QPoint(-9, 120), QPoint(200, -201), QPoint(0, 13)}) {
        const auto r = frame.Resize(crop, GetParam(), d.x(), d.y());
        if (!r)
            continue;
        const int w = r->right - r->left, h = r->bottom - r->top;
        // A one-pixel rounding of the width changes w / h by 1 / h, so 1.5 / h allows that and no
        // more.
        EXPECT_NEAR(double(w) / h, 1.5, 1.5 / h) << int(GetParam()) << " by " << d.x() << "," << d.y();
    }
    // The corner opposite a dragged corner stays where it was.
    const auto r = frame.Resize(crop, GetParam(), -60, -40);
    ASSERT_TRUE(r);
    switch (GetParam()) {
    case TCropHit::TopLeft: EXPECT_EQ(r->right, crop.right); EXPECT_EQ(r->bottom, crop.bottom); break;
    case TCropHit::TopRight: EXPECT_EQ(r->left, crop.left); EXPECT_EQ(r->bottom, crop.bottom); break;
    case TCropHit::BottomRight: EXPECT_EQ(r->left, crop.left); EXPECT_EQ(r->top, crop.top); break;
    case TCropHit::BottomLeft: EXPECT_EQ(r->right, crop.right); EXPECT_EQ(r->top, crop.top); break;
    // For edge handles the test only requires one of the two vertical sides to stay put.
    default: EXPECT_EQ(r->left == crop.left || r->right == crop.right, true); break;
    }
}

INSTANTIATE_TEST_SUITE_P(Handles, AspectTest,
                         ::testing::Values(TCropHit::TopLeft, TCropHit::TopRight, TCropHit::BottomRight,
                                           TCropHit::BottomLeft, TCropHit::Top, TCropHit::Right, TCropHit::Bottom,
                                           TCropHit::Left));

TEST(CropFrame, HitTestFindsHandlesOutsideEdgesAndInside)
{
    const QRect r(100, 100, 200, 100); // right edge at 300, bottom at 200
    struct {
        QPoint p;
        TCropHit hit;
    } cases[] = {
        {{95, 95}, TCropHit::TopLeft},   {{304, 95}, TCropHit::TopRight}, {{304, 204}, TCropHit::BottomRight},
        {{95, 204}, TCropHit::BottomLeft}, {{200, 95}, TCropHit::Top},  {{304, 150}, TCropHit::Right},
        {{200, 204}, TCropHit::Bottom},  {{95, 150}, TCropHit::Left},   {{150, 101}, TCropHit::Top},
        {{150, 150}, TCropHit::Inside},  {{50, 50}, TCropHit::None},    {{400, 150}, TCropHit::None},
    };
    // A tolerance of 8 pixels: points 4 or 5 pixels outside a corner or edge hit that handle, and
    // (150, 101), just inside the top edge, also counts as Top. Points farther away give None.
    for (const auto &c : cases)
        EXPECT_EQ(HitTestTracker(r, c.p, 8), c.hit) << c.p.x() << "," << c.p.y();
    // An empty rectangle is never hit.
    EXPECT_EQ(HitTestTracker(QRect(), QPoint(0, 0), 8), TCropHit::None);
}

TEST(CropFrame, ScreenPartsTurnBackToPictureParts)
{
    // PicturePart turns a handle seen on screen back into the handle of the unturned picture. At
    // 90 degrees the screen's top-right is the picture's top-left, while Inside and unturned parts
    // are unchanged.
    EXPECT_EQ(PicturePart(TCropHit::TopRight, 90), TCropHit::TopLeft);
    EXPECT_EQ(PicturePart(TCropHit::Right, 90), TCropHit::Top);
    EXPECT_EQ(PicturePart(TCropHit::TopLeft, 180), TCropHit::BottomRight);
    EXPECT_EQ(PicturePart(TCropHit::Top, 270), TCropHit::Right);
    EXPECT_EQ(PicturePart(TCropHit::BottomLeft, 0), TCropHit::BottomLeft);
    EXPECT_EQ(PicturePart(TCropHit::Inside, 90), TCropHit::Inside);
}

TEST(CropFrame, QualityOfTheCroppedAreaUsesThePrintThresholds)
{
    // 25 x longest crop side / longest format side: above 250 good, above 150 medium.
    EXPECT_EQ(CropPrintQuality({0, 0, 3000, 2000}, 100, 150), 1);
    // Worked numbers: 25 x 3000 / 150 = 500 gives 1. Here 25 x 1500 / 150 = 250 is not above 250,
    // so the grade drops to 2.
    EXPECT_EQ(CropPrintQuality({0, 0, 1500, 1000}, 100, 150), 2) << "exactly 250";
    // The crop is 900 x 600, so 25 x 900 / 150 = 150, which is not above 150 and gives 3.
    EXPECT_EQ(CropPrintQuality({100, 100, 1000, 700}, 100, 150), 3) << "exactly 150";
    // An empty crop grades 0, and so does a zero format size.
    EXPECT_EQ(CropPrintQuality({}, 100, 150), 0);
    EXPECT_EQ(CropPrintQuality({0, 0, 10, 10}, 0, 0), 0);
}

// ---- red-eye box ----

TEST(RedEyeBox, IsThreePercentAndFollowsInsideThePicture)
{
    // The box is 3% of each side: 4000 x 0.03 = 120 and 3000 x 0.03 = 90.
    const QSize s = RedEyeBoxSize(4000, 3000);
    EXPECT_EQ(s, QSize(120, 90));
    // The box is centred on the point: 2000 +/- 60 and 1500 +/- 45.
    EXPECT_EQ(RedEyeBoxAt(QPointF(2000, 1500), s, 4000, 3000), (TRect{1940, 1455, 2060, 1545}));
    // Near an edge the box is shifted back inside with its size kept, not cut.
    EXPECT_EQ(RedEyeBoxAt(QPointF(10, 10), s, 4000, 3000), (TRect{0, 0, 120, 90}));
    EXPECT_EQ(RedEyeBoxAt(QPointF(3999, 2999), s, 4000, 3000), (TRect{3880, 2910, 4000, 3000}));
    // Huge or infinite-like coordinates clamp to the far right and top edges.
    EXPECT_EQ(RedEyeBoxAt(QPointF(1e300, -1e300), s, 4000, 3000), (TRect{3880, 0, 4000, 90}));
    // 3% of 20 is 0.6, which becomes 0, not 1.
    EXPECT_EQ(RedEyeBoxSize(20, 20), QSize(0, 0));
}

// ---- colour sliders ----

TEST(ColorSliders, PositionsAndValuesMapWithTheSinglePrecisionFactors)
{
    // The brightness factor is 0.004 (see BrightnessFromPosition below), so 0.1 / 0.004 = 25.
    EXPECT_EQ(PositionFromBrightness(0.1), 25);
    EXPECT_EQ(PositionFromContrast(1.25), 24) << "0.25 x 99.99999851 is just below 25";
    EXPECT_EQ(PositionFromBrightness(-0.2), -50);
    EXPECT_EQ(PositionFromContrast(1.0), 0);
    // BrightnessLevel is a separate scale from the slider position: position 50 gives level 51,
    // while contrast position 50 gives level 50.
    EXPECT_EQ(BrightnessLevel(BrightnessFromPosition(50)), 51);
    EXPECT_EQ(ContrastLevel(ContrastFromPosition(50)), 50);
    EXPECT_DOUBLE_EQ(BrightnessFromPosition(-50), double(-50.0f * 0.004f));
    EXPECT_DOUBLE_EQ(ContrastFromPosition(0), 1.0);
    // Every slider position survives the trip through LevelFromPosition and back.
    for (int p = kColorSliderMin; p <= kColorSliderMax; ++p)
        EXPECT_EQ(PositionFromLevel(LevelFromPosition(p)), p);
}

} // namespace
} // namespace zv
