// Upload names and the reduction to the printer's resolution.

#include "order/upload_names.h"
#include "photos/thumb_data.h"
#include "records/price_list.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Each case feeds displayNames in order to one TUploadNames and compares every returned name with
// expected; reencodeLast is checked only against the flag from the final Make call, and forbidden
// is DefaultForbiddenChars() unless a case gives its own list.
struct NameCase {
    const char* name;
    QStringList displayNames;
    QStringList expected;
    bool reencodeLast;
    QString forbidden = DefaultForbiddenChars();
};

class UploadNames : public testing::TestWithParam<NameCase> {};

TEST_P(UploadNames, FollowTheRules)
{
    // One object serves the whole case, so names made earlier decide how later repeats are
    // numbered.
    TUploadNames names(GetParam().forbidden);
    QStringList made;
    bool reencode = false;
    for (const QString& display : GetParam().displayNames) {
        // Cleared before every call, so in OtherExtensionsBecomeJpg the expected true comes from
        // "plain" alone, the last name.
        reencode = false;
        made << names.Make(display, reencode);
    }
    EXPECT_EQ(made, GetParam().expected);
    EXPECT_EQ(reencode, GetParam().reencodeLast);
}

// The expected lengths agree with a stem cut so that stem and original extension fit 50
// characters: 46 + ".jpg", or 45 + ".jpeg" before the extension becomes ".jpg".
const QString k60 = QString(60, u'a');

// In NumberedNameAlreadyTaken the second "a.jpg" skips "(1)" because "a(1).jpg" was made first, so
// it gets "(2)"; with forbidden "x" only the x is replaced while the comma and ł stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadNames,
    testing::Values(
        NameCase{"RepeatedNamesAreNumbered", {"DSC_1.JPG", "DSC_1.JPG", "DSC_1.JPG"},
                 {"dsc_1.jpg", "dsc_1(1).jpg", "dsc_1(2).jpg"}, false},
        NameCase{"OtherExtensionsBecomeJpg", {"scan.TIF", "photo.jpeg", "plain"}, {"scan.jpg", "photo.jpg", "plain.jpg"},
                 true},
        NameCase{"LongNameCutForJpg", {k60 + ".jpg"}, {QString(46, u'a') + ".jpg"}, false},
        NameCase{"LongNameCutForJpeg", {k60 + ".jpeg"}, {QString(45, u'a') + ".jpg"}, true},
        NameCase{"DefaultForbiddenCharacters", {"a,b'c\"dł.jpg"}, {"a_b_c_d_.jpg"}, false},
        NameCase{"FixedCharactersAlwaysReplaced", {"a&b!c@d#e$f%g^h+i=j<k>l?m.jpg"}, {"a_b_c_d_e_f_g_h_i_j_k_l_m.jpg"},
                 false},
        NameCase{"ServerForbiddenListReplacesDefault", {"xół,.jpg"}, {"_ół,.jpg"}, false, "x"},
        // A photo really called like a numbered name must not share its file.
        // Whatever code page 1250 cannot hold becomes "_" (one for each character).
        NameCase{"NamesCodePage1250CannotHold", {"Zdjęcie 😀.jpg", "Москва.jpg"}, {"zdjęcie _.jpg", "______.jpg"},
                 false, "x"},
        NameCase{"NumberedNameAlreadyTaken", {"a(1).jpg", "a.jpg", "a.jpg", "a.jpg"},
                 {"a(1).jpg", "a.jpg", "a(2).jpg", "a(3).jpg"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// 254 dpi times 0.03937008 gives 10 dots per millimetre; an empty or unparsable value falls back
// to 11.811024, which is 300 times the same factor.
TEST(MachineResolution, FromDpiWithDefault)
{
    EXPECT_FLOAT_EQ(MachineResolution(QString()), 11.811024f);
    EXPECT_FLOAT_EQ(MachineResolution("garbage"), 11.811024f);
    EXPECT_FLOAT_EQ(MachineResolution("254"), float(254 * 0.03937008));
}

// A photo item with a known picture size, so no file is read.
class SizedPhoto : public TThumbData {
public:
    SizedPhoto(int w, int h)
    {
        Width = w;
        Height = h;
        Loaded = true;
    }
};

struct ScaleCase {
    const char* name;
    int w, h;       // picture
    int fw, fh;     // format, mm
    TRect crop;     // the customer's; empty: default crop
    bool compress;
    TRect expectedCrop;
    double expectedFactor;
};

class Resolution : public testing::TestWithParam<ScaleCase> {};

// The price list holds only this format, as index 0, and SetQuantity(0, 1) creates that entry so
// GetFormatInfo(0) is not null when the crop is written.
TEST_P(Resolution, DefaultCropAndFactor)
{
    const ScaleCase& c = GetParam();
    TPriceList prices;
    _format format;
    format.width = c.fw;
    format.height = c.fh;
    prices.Add(format);
    SizedPhoto photo(c.w, c.h);
    photo.SetQuantity(0, 1);
    photo.GetFormatInfo(0)->CropRect = c.crop;
    photo.GetFormatInfo(0)->HasCropRect = !c.crop.IsEmpty();
    bool reencode = false;
    const double factor = ScaleForResolution(photo, prices, 11.811024f, c.compress, reencode);
    EXPECT_NEAR(factor, c.expectedFactor, 1e-4);
    // The flag must be raised exactly when the picture is reduced, that is when the factor is
    // below 1.
    EXPECT_EQ(reencode, c.expectedFactor < 1);
    EXPECT_EQ(photo.GetFormatInfo(0)->CropRect, c.expectedCrop);
    EXPECT_EQ(photo.GetFormatInfo(0)->HasCropRect, !c.crop.IsEmpty());
}

// The default landscape crop is 3999 pixels over 150 mm, about 26.66 pixels per millimetre, so the
// factor is about 0.443.
constexpr double kLandscapeFactor = 11.811024 / (3999.0 / 150.0);

INSTANTIATE_TEST_SUITE_P(
    Cases, Resolution,
    testing::Values(
        ScaleCase{"LandscapeDefaultCropNoCompress", 4000, 3000, 100, 150, {}, false, {0, 167, 3999, 2833}, 1.0},
        ScaleCase{"LandscapeReduced", 4000, 3000, 100, 150, {}, true,
                  {0, int(167 * float(kLandscapeFactor)), int(3999 * float(kLandscapeFactor)),
                   int(2833 * float(kLandscapeFactor))},
                  kLandscapeFactor},
        ScaleCase{"PortraitDefaultCrop", 3000, 4000, 150, 100, {}, false, {167, 0, 2833, 3999}, 1.0},
        ScaleCase{"TooFewPixelsLeftAlone", 800, 600, 100, 150, {}, true, {0, 33, 800, 566}, 1.0},
        ScaleCase{"GivenCropDecides", 4000, 3000, 100, 150, {0, 0, 1000, 1500}, true, {0, 0, 1000, 1500}, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// Without SetQuantity the photo has no format entries, so nothing is scaled and the flag stays
// false even with compress on.
TEST(Resolution, PhotoWithoutEntriesIsNotScaled)
{
    TPriceList prices;
    _format format;
    format.width = 100;
    format.height = 150;
    prices.Add(format);
    SizedPhoto photo(4000, 3000);
    bool reencode = false;
    EXPECT_EQ(ScaleForResolution(photo, prices, 11.811024f, true, reencode), 1.0);
    EXPECT_FALSE(reencode);
}

} // namespace
} // namespace zv
