/*
 * Checks the order document's arithmetic and signals: print counts, bytes and prices per format
 * with tiered unit prices, how SetQuantity adds or replaces entries, and when ComputeTotals drops
 * photos with no prints. A fake grid and journals of signals record the photoAdded, photoChanged,
 * photoAboutToBeRemoved and totalsChanged events in the order they come. Preview edits made on a
 * copy of a photo go through the document, which changes the order's photo and names that photo in
 * its signal. A small table checks the points text.
 */
#include "order/zelvio_doc.h"
#include "order_test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace zv {
namespace {

using test::MakeFile;

// 9x13 with tiers (1, 0.50), (50, 0.40); 10x15 with one tier (10, 0.60).
void FillPriceList(TPriceList& prices)
{
    // From the cases: a 9x13 total below 50 pays 0.50 per print, and from 50 on 0.40; a single
    // 10x15 print still pays 0.60 though it is below 10.
    _format small;
    small.name = "9x13";
    small.minPrices = {{1, 0, 0.50f}, {50, 0, 0.40f}};
    prices.Add(small);
    _format large;
    large.name = "10x15";
    large.minPrices = {{10, 0, 0.60f}};
    prices.Add(large);
}

struct Entry {
    // Indexes the two files made by the test.
    int photo; // 0 = A, 1 = B
    // The format index in the price list; the last case uses 5, beyond it.
    int format;
    int quantity;
};

struct TotalsCase {
    const char* name;
    std::vector<Entry> entries;
    int prints;
    // The expected price without the open price, which the test adds.
    float price; // without the open price
};

class TotalsTest : public ::testing::TestWithParam<TotalsCase> {};

// The unit price follows the format's total over the whole order.
TEST_P(TotalsTest, PricesEachFormatByItsTotalOverTheOrder)
{
    QTemporaryDir dir;
    const QString paths[] = {MakeFile(dir, "a.jpg", 1000), MakeFile(dir, "b.jpg", 234)};
    TZelvioDoc doc;
    FillPriceList(doc.priceList());
    // The open price is added to every total, even that of an order with no prints.
    doc.SetSessionOpenPrice(2.0);
    for (const Entry& e : GetParam().entries)
        ASSERT_TRUE(doc.SetQuantity(paths[e.photo], e.format, e.quantity));

    // With false, photos without prints stay, so their bytes still count.
    const _OrderTotals totals = doc.ComputeTotals(false);
    EXPECT_EQ(totals.prints, GetParam().prints);
    EXPECT_NEAR(totals.price, 2.0f + GetParam().price, 1e-4);
    // 1234 when both files are in the order, 1000 when only A is; A is counted even with no
    // prints.
    EXPECT_EQ(totals.bytes, doc.photos().GetSize() == 2 ? 1234 : 1000);
}

// Worked: two photos of 30 reach 60, so 60 × 0.40 = 24; 50 prints of 9x13 give 50 × 0.40 = 20,
// plus 2 × 0.60; setting B to 10 replaces its 30, so 40 × 0.50 = 20; format 5 adds 3 prints but no
// price.
INSTANTIATE_TEST_SUITE_P(
    Order, TotalsTest,
    ::testing::Values(
        TotalsCase{"EmptyOrderCostsTheOpenPrice", {{0, 0, 0}}, 0, 0.0f},
        TotalsCase{"OnePhotoBelowTheTier", {{0, 0, 30}}, 30, 15.0f},
        TotalsCase{"TwoPhotosReachTheTierTogether", {{0, 0, 30}, {1, 0, 30}}, 60, 24.0f},
        TotalsCase{"FormatsArePricedApart", {{0, 0, 30}, {0, 1, 2}, {1, 0, 20}}, 52, 20.0f + 1.2f},
        TotalsCase{"SingleTierBelowItsMinimum", {{0, 1, 1}}, 1, 0.6f},
        TotalsCase{"LoweredQuantityLeavesTheTier", {{0, 0, 30}, {1, 0, 30}, {1, 0, 10}}, 40, 20.0f},
        // A saved order may name a format the price list no longer has.
        TotalsCase{"FormatBeyondThePriceListIsNotPriced", {{0, 0, 1}, {0, 5, 3}}, 4, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

// The order grid as the document sees it: a listener to removals.
class FakeOrderGrid {
public:
    explicit FakeOrderGrid(const TOrderEvents& events) : m_events(events) { Show(true); }
    void Show(bool shown)
    {
        // Disconnecting first means a second Show(true) does not connect twice.
        QObject::disconnect(m_connection);
        if (shown)
            m_connection = QObject::connect(&m_events, &TOrderEvents::photoAboutToBeRemoved,
                                            [this](const TThumbData* photo) { removed.push_back(photo->Path); });
    }

    std::vector<QString> removed;

private:
    const TOrderEvents& m_events;
    QMetaObject::Connection m_connection;
};

TEST(Totals, RemovalDropsPhotosWithoutPrintsOnlyWhenAskedAndWithAnOrderGrid)
{
    QTemporaryDir dir;
    const QString a = MakeFile(dir, "a.jpg", 1000);
    const QString b = MakeFile(dir, "b.jpg", 300);
    TZelvioDoc doc;
    FillPriceList(doc.priceList());
    doc.SetQuantity(a, 0, 0);
    doc.SetQuantity(b, 1, 2);
    FakeOrderGrid views(doc.events());

    EXPECT_EQ(doc.ComputeTotals(false).bytes, 1300);
    EXPECT_EQ(doc.photos().GetSize(), 2);

    // With no listener to removals, ComputeTotals(true) keeps A, which has no prints.
    views.Show(false);
    doc.ComputeTotals(true);
    EXPECT_EQ(doc.photos().GetSize(), 2);

    views.Show(true);
    // With the grid listening, A is dropped, the grid hears its path first, and the totals count
    // only B.
    const _OrderTotals totals = doc.ComputeTotals(true);
    EXPECT_EQ(doc.photos().GetSize(), 1);
    EXPECT_EQ(doc.photos().GetAt(0)->Path, b);
    EXPECT_EQ(views.removed, std::vector<QString>{a});
    EXPECT_EQ(totals.bytes, 300);
    EXPECT_EQ(totals.prints, 2);
}

TEST(Totals, SetQuantityRefusesAMissingFileAndRecountsTheFormat)
{
    QTemporaryDir dir;
    const QString a = MakeFile(dir, "a.jpg");
    TZelvioDoc doc;
    // A missing file is refused and adds no photo.
    EXPECT_FALSE(doc.SetQuantity(dir.path() + "/none.jpg", 0, 1));
    EXPECT_EQ(doc.photos().GetSize(), 0);

    EXPECT_TRUE(doc.SetQuantity(a, 2, 4));
    // Setting the same photo and format again replaces the quantity: the format total is 6, not
    // 10.
    EXPECT_TRUE(doc.SetQuantity(a, 2, 6));
    EXPECT_EQ(doc.photos().GetSize(), 1);
    EXPECT_EQ(doc.photos().GetFormatTotal(2), 6);
}

// What the order's events say, in order, for each change of the order.
TEST(OrderEvents, SayWhatChanged)
{
    QTemporaryDir dir;
    const QString a = MakeFile(dir, "a.jpg", 100);
    TZelvioDoc doc;
    FillPriceList(doc.priceList());
    QStringList journal;
    const TThumbData* changed = nullptr;
    const TOrderEvents& events = doc.events();
    QObject::connect(&events, &TOrderEvents::photoAdded, [&](int index) { journal << QString("added %1").arg(index); });
    QObject::connect(&events, &TOrderEvents::photoChanged, [&](const TThumbData* photo) {
        journal << "changed";
        changed = photo;
    });
    QObject::connect(&events, &TOrderEvents::totalsChanged,
                     [&](const _OrderTotals& t) { journal << QString("totals %1").arg(t.prints); });
    QObject::connect(&events, &TOrderEvents::photoAboutToBeRemoved, [&](const TThumbData* photo) {
        // Still in the order when the views hear of it.
        journal << QString("removing %1").arg(doc.photos().IndexOf(photo->WorkPath));
    });

    // The first quantity adds the photo, then reports a change; SetQuantity itself sends no
    // totals, only ComputeTotals does.
    ASSERT_TRUE(doc.SetQuantity(a, 0, 2));
    ASSERT_TRUE(doc.SetQuantity(a, 1, 3));
    EXPECT_EQ(changed, doc.photos().GetAt(0));
    EXPECT_EQ(doc.ComputeTotals(false).prints, 5);
    doc.SetQuantity(a, 0, 0);
    doc.SetQuantity(a, 1, 0);
    // Removal is announced while the photo is still at index 0, and the totals of 0 come after it.
    doc.ComputeTotals(true);
    EXPECT_EQ(journal, (QStringList{"added 0", "changed", "changed", "totals 5", "changed", "changed", "removing 0",
                                    "totals 0"}));
    EXPECT_EQ(doc.photos().GetSize(), 0);
}

struct EditCase {
    const char* name;
    std::function<void(TZelvioDoc&, TThumbData&)> edit;
    std::function<bool(const TThumbData&)> made; // seen on the order's photo
};

class PreviewEdits : public ::testing::TestWithParam<EditCase> {};

// The preview edits a copy that shares the order photo's record; the
// document makes the edit and names the order's own photo to the views.
TEST_P(PreviewEdits, GoThroughTheDocumentWhichTellsTheViews)
{
    QTemporaryDir dir;
    const QString a = MakeFile(dir, "a.jpg");
    TZelvioDoc doc;
    ASSERT_TRUE(doc.SetQuantity(a, 1, 2));
    TThumbData* photo = doc.photos().GetAt(0);
    // The copy stands for the preview's photo; the edits are made on it.
    TThumbData shown(*photo);
    std::vector<const TThumbData*> changed;
    QObject::connect(&doc.events(), &TOrderEvents::photoChanged,
                     [&](const TThumbData* p) { changed.push_back(p); });

    GetParam().edit(doc, shown);
    EXPECT_TRUE(GetParam().made(*photo));
    // The signal names the order's photo, not the copy the edit was made on.
    EXPECT_EQ(changed, std::vector<const TThumbData*>{photo});
}

INSTANTIATE_TEST_SUITE_P(
    Order, PreviewEdits,
    ::testing::Values(
        EditCase{"Crop",
                 [](TZelvioDoc& doc, TThumbData& p) { doc.SetCropRect(p, 1, TRect{1, 2, 30, 40}); },
                 [](const TThumbData& p) {
                     const _FormatInfo& f = p.Edits->Formats[1];
                     return f.CropRect == TRect{1, 2, 30, 40} && f.HasCropRect;
                 }},
        EditCase{"RedEye", [](TZelvioDoc& doc, TThumbData& p) { doc.AddRedEyeRect(p, TRect{5, 5, 9, 9}); },
                 [](const TThumbData& p) { return p.GetRedEyeCount() == 1 && p.Edits->Modified; }},
        EditCase{"Colours",
                 [](TZelvioDoc& doc, TThumbData& p) {
                     TColorLevels levels;
                     levels.cyanRed = 10;
                     levels.contrast = 1.5;
                     doc.SetColors(p, levels);
                 },
                 [](const TThumbData& p) { return p.GetCyanRed() == 10 && p.GetContrast() == 1.5; }},
        EditCase{"Reset",
                 [](TZelvioDoc& doc, TThumbData& p) {
                     // A change made on the copy directly, then reset through the document, clears
                     // both the value and the Modified flag.
                     p.SetCyanRed(20);
                     doc.ResetEdits(p);
                 },
                 [](const TThumbData& p) { return p.GetCyanRed() == 0 && !p.Edits->Modified; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PreviewEdits, TheSameCropChosenAgainOrAFormatNotOrderedChangesNothing)
{
    QTemporaryDir dir;
    TZelvioDoc doc;
    ASSERT_TRUE(doc.SetQuantity(MakeFile(dir, "a.jpg"), 0, 1));
    TThumbData* photo = doc.photos().GetAt(0);
    // The crop is set before the listener is connected, so only the two calls below are counted.
    doc.SetCropRect(*photo, 0, TRect{0, 0, 10, 10});
    int changes = 0;
    QObject::connect(&doc.events(), &TOrderEvents::photoChanged, [&] { ++changes; });
    doc.SetCropRect(*photo, 0, TRect{0, 0, 10, 10});
    // Format 7 is not ordered for this photo, so the crop creates no format info for it.
    doc.SetCropRect(*photo, 7, TRect{0, 0, 10, 10});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(photo->GetFormatInfo(7), nullptr);
}

TEST(Points, TextShowsPointsAndTheirValue)
{
    const struct {
        int points;
        const char* currency;
        const char* text;
    } cases[] = {
        {120, "PLN", "120pkt = 12.00PLN"},
        {0, "PLN", "0pkt = 0.00PLN"},
        {5, "EUR", "5pkt = 0.50EUR"},
        {1999, "", "1999pkt = 199.90"},
    };
    // From the cases, each point is worth a tenth of the currency, shown with two decimals, and an
    // empty currency leaves no suffix.
    for (const auto& c : cases)
        EXPECT_EQ(TZelvioDoc::PointsText(c.points, c.currency), QString::fromUtf8(c.text)) << c.points;
}

} // namespace
} // namespace zv
