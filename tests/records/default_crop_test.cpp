/*
 * Checks the crop helpers on whole-pixel rectangles. DefaultCropFrame turns a print format into a
 * frame that takes the picture's orientation, and CentredCrop fits the largest such frame centred
 * in the picture. SlideCropToFaces then moves that window, never resizing it, so that it holds
 * detected faces with more room above the head than below.
 */
#include "records/default_crop.h"

#include <gtest/gtest.h>

#include <string>

namespace zv {

// Lets GoogleTest print a TRect as its four edges when a comparison fails; it sits in namespace zv
// so argument-dependent lookup finds it.
void PrintTo(const TRect &r, std::ostream *os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

struct CentredCase {
    const char *name;
    int width, height;
    int formatW, formatH;
    TRect expected;
};

class CentredCropTest : public ::testing::TestWithParam<CentredCase> {};

TEST_P(CentredCropTest, IsTheLargestCentredRectangleOfThePicturesOrientation)
{
    const CentredCase &c = GetParam();
    // Traced for wide_10x20: the 10 x 20 format is turned landscape to match 3000 x 2000, so the
    // window is 3000 wide and 1500 high, with (2000 - 1500) / 2 = 250 above. A square picture
    // takes the portrait frame: 1000 / 150 gives a 666 x 999 window, left at (1000 - 666) / 2 =
    // 167. A zero format side or an empty picture gives an empty TRect.
    EXPECT_EQ(CentredCrop(c.width, c.height, DefaultCropFrame(c.width, c.height, c.formatW, c.formatH)), c.expected);
}

// For wide_3200_13x18, 3200 / 178 times 127 truncates to 2283, so top is (2400 - 2283) / 2 = 58
// and bottom 58 + 2283 = 2341, while the width truncates to 3199.
INSTANTIATE_TEST_SUITE_P(
    Pictures, CentredCropTest,
    ::testing::Values(CentredCase{"wide_10x15", 3000, 2000, 100, 150, {0, 0, 3000, 2000}},
                      CentredCase{"wide_10x20", 3000, 2000, 10, 20, {0, 250, 3000, 1750}},
                      CentredCase{"tall_10x15", 2000, 3000, 100, 150, {0, 0, 2000, 3000}},
                      // The factor is single precision, the product wider:
                      // 26.666666 x 150 truncates to 3999, not 4000.
                      CentredCase{"wide_4000_10x15", 4000, 3000, 100, 150, {0, 167, 3999, 2833}},
                      CentredCase{"tall_4000_10x15", 3000, 4000, 150, 100, {167, 0, 2833, 3999}},
                      CentredCase{"wide_3200_13x18", 3200, 2400, 127, 178, {0, 58, 3199, 2341}},
                      CentredCase{"square_picture_is_portrait", 1000, 1000, 100, 150, {167, 0, 833, 999}},
                      CentredCase{"zero_format", 3000, 2000, 0, 150, {}},
                      CentredCase{"no_picture", 0, 0, 100, 150, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A QSize passed straight to CentredCrop skips DefaultCropFrame, so its orientation is not
// adjusted: full height 2000, width 1000, left at 1000.
TEST(CentredCrop, FrameShapeChosenByTheCallerIsKept)
{
    // "Orientacja pionowa" on a landscape picture: a portrait window.
    EXPECT_EQ(CentredCrop(3000, 2000, QSize(10, 20)), (TRect{1000, 0, 2000, 2000}));
}

// uprightTurns is the number of quarter turns the stored picture needs to stand upright; the
// larger margin goes to the stored left with 1, the bottom with 2 and the right with 3.
struct SlideCase {
    const char *name;
    TRect crop;
    QList<TRect> faces;
    TRect expected;
    int uprightTurns = 0;
};

class SlideTest : public ::testing::TestWithParam<SlideCase> {};

// A 4000 x 3000 picture throughout; the window is 2000 x 3000 or 4000 x 2000.
TEST_P(SlideTest, HoldsTheFacesWithTheirMargin)
{
    const SlideCase &c = GetParam();
    EXPECT_EQ(SlideCropToFaces(c.crop, 4000, 3000, c.faces, c.uprightTurns), c.expected);
}

constexpr TRect kTall{1000, 0, 3000, 3000};
constexpr TRect kWide{0, 500, 4000, 2500};

// Two 300 x 300 faces together win over one 600 x 600 face, although their area is smaller. A face
// taller than kWide's 2000 rows, or with zero width, is ignored, and the window stays centred.
INSTANTIATE_TEST_SUITE_P(
    Windows, SlideTest,
    ::testing::Values(
        SlideCase{"no_faces_stays_centred", kTall, {}, kTall},
        SlideCase{"face_inside_stays_centred", kTall, {{1800, 1000, 2200, 1400}}, kTall},
        // Slid only as far as needed: the face's right edge meets the window's.
        SlideCase{"face_on_the_left_slides_left", kTall, {{300, 1000, 700, 1400}}, {300, 0, 2300, 3000}},
        SlideCase{"face_at_the_edge_stops_at_the_picture", kTall, {{0, 1000, 400, 1400}}, {0, 0, 2000, 3000}},
        SlideCase{"face_on_the_right_slides_right", kTall, {{3500, 200, 3900, 600}}, {1900, 0, 3900, 3000}},
        // Margin: 200 above (half of 400), 100 below (a quarter).
        SlideCase{"margin_above_the_head", kWide, {{1800, 400, 2200, 800}}, {0, 200, 4000, 2200}},
        SlideCase{"margin_below_the_chin", kWide, {{1800, 2200, 2200, 2600}}, {0, 700, 4000, 2700}},
        SlideCase{"margin_clipped_at_the_top", kWide, {{1800, 100, 2200, 500}}, {0, 0, 4000, 2000}},
        // A photo stored turned: the margin above goes to the stored side
        // that is the top once upright (200 there, 100 opposite).
        SlideCase{"turned_once_margin_on_the_left", kTall, {{300, 1000, 700, 1400}}, {100, 0, 2100, 3000}, 1},
        SlideCase{"turned_twice_margin_below", kWide, {{1800, 2200, 2200, 2600}}, {0, 800, 4000, 2800}, 2},
        SlideCase{"turned_thrice_margin_on_the_right", kTall, {{3500, 200, 3900, 600}}, {2000, 0, 4000, 3000}, 3},
        SlideCase{"all_three_held", kTall,
                  {{200, 1000, 500, 1300}, {900, 1000, 1200, 1300}, {1700, 1000, 2000, 1300}},
                  {200, 0, 2200, 3000}},
        // Two small faces together beat one larger alone.
        SlideCase{"largest_group_wins", kTall,
                  {{100, 1000, 700, 1600}, {3000, 1000, 3300, 1300}, {3600, 1000, 3900, 1300}},
                  {1900, 0, 3900, 3000}},
        // Groups of one each: the larger face.
        SlideCase{"larger_face_preferred", kTall, {{100, 1000, 400, 1300}, {3400, 1000, 3900, 1500}},
                  {1900, 0, 3900, 3000}},
        SlideCase{"face_larger_than_the_window_ignored", kWide, {{0, 0, 3000, 2900}}, kWide},
        SlideCase{"empty_face_ignored", kTall, {{200, 200, 200, 400}}, kTall}),
    [](const auto &info) { return std::string(info.param.name); });

// One face sweeps across the picture while a second moves the opposite way near the top edge;
// whichever is held, the window must keep its 2000 x 3000 size inside 0..4000.
TEST(SlideCropToFaces, NeverResizesNorLeavesThePicture)
{
    const TRect crop{1000, 0, 3000, 3000};
    for (int x = 0; x < 4000; x += 170) {
        const TRect r = SlideCropToFaces(crop, 4000, 3000, {{x, 1000, x + 250, 1250}, {3900 - x / 2, 50, 3990 - x / 2, 140}});
        EXPECT_EQ(r.right - r.left, 2000);
        EXPECT_EQ(r.bottom - r.top, 3000);
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, 4000);
    }
}

} // namespace
} // namespace zv
