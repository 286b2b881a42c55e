// The order wizard's summary page and frame over photos held in memory and a
// server that answers from memory.

#include "dialogs/summary_sheet.h"

#include "base/settings.h"
#include "base/string_table.h"
#include "dialogs/client_summary.h"
#include "dialogs/image_summary.h"
#include "dialogs/order_summary_page.h"
#include "photos/thumbs_array.h"
#include "records/client_info.h"
#include "records/order_info.h"
#include "records/price_list.h"
#include "tests/dialogs/fake_wizard_source.h"
#include "tests/support/recording_message_box.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

// Every format is 100 × 150. Only its id, its name and its price tiers differ.
_format Format(const char* id, const char* name, std::vector<_format::_minPrice> tiers)
{
    _format format;
    format.formatId = QLatin1String(id);
    format.name = QString::fromUtf8(name);
    format.width = 100;
    format.height = 150;
    format.minPrices = std::move(tiers);
    return format;
}

class WizardTest : public testing::Test {
protected:
    // Format F10 costs 1.00 from one print and 0.80 from ten. F13 costs 2.00. There are two crop
    // options, two papers for F10 and one paper for F13.
    WizardTest()
    {
        prices.id = QStringLiteral("cennik1");
        prices.Add(Format("F10", "10x15", {{1, 0, 1.00f}, {10, 0, 0.80f}}));
        prices.Add(Format("F13", "13x18", {{1, 0, 2.00f}}));
        source.crops = {{QStringLiteral("Przytnij"), QStringLiteral("crop")},
                        {QStringLiteral("Dopasuj"), QStringLiteral("fit")}};
        source.papers["F10"] = QStringList{QStringLiteral("Błyszczący"), QStringLiteral("Matowy")};
        source.papers["F13"] = QStringList{QStringLiteral("Błyszczący")};
        // The source reports totals computed from the photos' current quantities, so changes on
        // the page show up in them.
        source.totals = [this] { return Totals(); };
    }

    TThumbData* AddPhoto(const QString& name, std::initializer_list<std::pair<int, int>> quantities)
    {
        // The quantities are set before the photo is added. CountFormat then runs for each listed
        // format index, including those with quantity 0.
        auto* photo = new TThumbData(dir.path() + u'/' + name);
        photo->DisplayName = name;
        for (auto [format, quantity] : quantities)
            photo->SetQuantity(format, quantity);
        photos.Add(photo);
        for (auto [format, quantity] : quantities)
            photos.CountFormat(format);
        return photo;
    }
    _OrderTotals Totals()
    {
        _OrderTotals totals;
        for (int i = 0; i < photos.GetSize(); ++i)
            for (int f = 0; f < prices.GetSize(); ++f) {
                const int q = photos.GetAt(i)->GetQuantity(f);
                totals.prints += q;
                // The unit price is chosen by the format's total over all photos, not by the
                // single photo's quantity. So one tier applies to every line of the format.
                totals.price += q * prices.GetAt(f).GetUnitPrice(photos.GetFormatTotal(f));
            }
        return totals;
    }
    TOrderSummaryPage& OpenPage(QSize size = {1200, 700})
    {
        page = std::make_unique<TOrderSummaryPage>(photos, prices, source);
        page->resize(size);
        page->show();
        // The page fills its lines only in OnSetActive, after it is shown and sized.
        page->OnSetActive();
        return *page;
    }
    template <typename T>
    static T* Child(QWidget* parent, const char* name)
    {
        T* widget = parent->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    static void Choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        // Qt emits activated only for user choices, not for setCurrentIndex. Emitting it here
        // mimics the user.
        emit combo->activated(index);
    }
    QStringList UnitPrices()
    {
        QStringList texts;
        for (TImageSummary* line : page->Lines())
            texts << line->UnitPriceText();
        return texts;
    }

    QTemporaryDir dir;
    TPriceList prices;
    TThumbsArray photos;
    test::FakeWizardSource source;
    test::RecordingMessageBox box;
    std::unique_ptr<TOrderSummaryPage> page;
};

TEST_F(WizardTest, OneLinePerPhotoAndOrderedFormatFilledFromTheEntry)
{
    TThumbData* a = AddPhoto("a.jpg", {{0, 2}, {1, 1}});
    a->GetFormatInfo(0)->Gradation = QStringLiteral("mat");
    a->GetFormatInfo(0)->ColorMode = QStringLiteral("SEPIA");
    a->GetFormatInfo(0)->Cropping = QStringLiteral("fit");
    AddPhoto("b.jpg", {{0, 3}});
    AddPhoto("c.jpg", {{0, 0}, {1, 0}});
    // Photo a has two formats with prints, b has one, and c has only zeros. That gives three lines
    // in photo order, then format order; c gets none.
    OpenPage();

    ASSERT_EQ(page->Lines().size(), 3);
    TImageSummary* first = page->Lines().at(0);
    EXPECT_EQ(first->Format(), 0);
    EXPECT_EQ(page->Lines().at(1)->Format(), 1);
    EXPECT_EQ(&page->Lines().at(2)->Photo(), photos.GetAt(1));
    EXPECT_EQ(Child<QLineEdit>(first, "formatName")->text(), u"10x15");
    EXPECT_EQ(Child<QLabel>(first, "name")->text(), u"a.jpg");
    EXPECT_EQ(Child<QSpinBox>(first, "quantity")->value(), 2);
    // Paper and effect by the entry's beginning, case ignored, written back;
    // the crop option starts at the first one whatever the entry held.
    EXPECT_EQ(a->GetFormatInfo(0)->Gradation, u"Matowy");
    EXPECT_EQ(a->GetFormatInfo(0)->ColorMode, LoadString(32848));
    // Cropping "fit" in the entry is replaced by the first crop option, "crop".
    EXPECT_EQ(a->GetFormatInfo(0)->Cropping, u"crop");
    EXPECT_EQ(a->GetFormatInfo(1)->Gradation, u"Błyszczący");
    EXPECT_EQ(a->GetFormatInfo(1)->ColorMode, LoadString(32846));
    EXPECT_EQ(first->LineTotalText(), u"2.00 PLN");
    EXPECT_EQ(Child<QLabel>(page.get(), "prints")->text(), u"6");
    // F10 has 2 + 3 = 5 prints at 1.00 and F13 has 1 at 2.00: 5.00 + 2.00 = 7.00 over 6 prints.
    // The amount text ends with a space.
    EXPECT_EQ(Child<QLabel>(page.get(), "amount")->text(), u"7.00 PLN ");
    // Two F10 lines share one paper request.
    EXPECT_EQ(source.paperRequests.value("F10"), 1);
}

TEST_F(WizardTest, CrossingATierChangesTheUnitPriceOfEveryLineOfTheFormat)
{
    AddPhoto("a.jpg", {{0, 4}, {1, 1}});
    AddPhoto("b.jpg", {{0, 4}});
    OpenPage();
    // F10 has 4 + 4 = 8 prints, still below the ten-print tier, so both F10 lines show 1.00.
    EXPECT_EQ(UnitPrices(), (QStringList{"1.00 PLN", "2.00 PLN", "1.00 PLN"}));

    Child<QSpinBox>(page->Lines().at(2), "quantity")->setValue(6);
    EXPECT_EQ(photos.GetAt(1)->GetQuantity(0), 6);
    EXPECT_EQ(UnitPrices(), (QStringList{"0.80 PLN", "2.00 PLN", "0.80 PLN"}));
    EXPECT_EQ(page->Lines().at(0)->LineTotalText(), u"3.20 PLN");
    EXPECT_EQ(Child<QLabel>(page.get(), "amount")->text(), u"10.00 PLN ");

    // The spinner stops at 0.
    QSpinBox* spin = Child<QSpinBox>(page->Lines().at(1), "quantity");
    // Going down twice from 1 leaves 0, not a negative quantity.
    spin->stepDown();
    spin->stepDown();
    EXPECT_EQ(photos.GetAt(0)->GetQuantity(1), 0);
}

TEST_F(WizardTest, ModifyAllAppliesWhereOfferedAndItsEmptyItemChangesNothing)
{
    AddPhoto("a.jpg", {{0, 1}, {1, 1}});
    AddPhoto("b.jpg", {{0, 1}});
    OpenPage();
    QComboBox* paper = Child<QComboBox>(page.get(), "allPaper");
    QComboBox* crop = Child<QComboBox>(page.get(), "allCrop");
    QComboBox* color = Child<QComboBox>(page.get(), "allColor");
    // An empty first item plus the two papers offered across F10 and F13.
    EXPECT_EQ(paper->count(), 3);
    EXPECT_EQ(paper->itemText(0), QString());

    auto entries = [this] {
        QList<_FormatInfo> all;
        for (TImageSummary* line : page->Lines())
            all << *line->Entry();
        return all;
    };
    const QList<_FormatInfo> before = entries();
    // The empty item and a quantity of 0 must leave every entry as it was.
    Choose(paper, 0);
    Choose(crop, 0);
    Choose(color, 0);
    Child<QSpinBox>(page.get(), "allQuantity")->setValue(0);
    EXPECT_EQ(entries(), before);

    Choose(paper, paper->findText(QStringLiteral("Matowy")));
    Choose(crop, crop->findText(QStringLiteral("Dopasuj")));
    Choose(color, color->findText(LoadString(32847)));
    const QList<_FormatInfo> after = entries();
    EXPECT_EQ(after[0].Gradation, u"Matowy");
    EXPECT_EQ(after[1].Gradation, u"Błyszczący"); // 13x18 has no matt paper
    EXPECT_EQ(after[2].Gradation, u"Matowy");
    for (const _FormatInfo& entry : after) {
        EXPECT_EQ(entry.Cropping, u"fit");
        EXPECT_EQ(entry.ColorMode, LoadString(32847));
    }

    // Every line gets 12. F10 then holds 24 prints, over the tier, and all three lines give 36
    // prints.
    Child<QSpinBox>(page.get(), "allQuantity")->setValue(12);
    for (TImageSummary* line : page->Lines())
        EXPECT_EQ(line->Entry()->Quantity, 12);
    EXPECT_EQ(UnitPrices(), (QStringList{"0.80 PLN", "2.00 PLN", "0.80 PLN"}));
    EXPECT_EQ(Child<QLabel>(page.get(), "prints")->text(), u"36");
}

TEST_F(WizardTest, LinesFillRowsScrollByRowsAndLoadPreviewsOnlyWhenShown)
{
    // 300 photos with one F10 line each.
    for (int i = 0; i < 300; ++i)
        AddPhoto(QStringLiteral("p%1.jpg").arg(i), {{0, 1}});
    // Room for exactly two lines across: 300 lines fill 150 rows.
    OpenPage({2 * TImageSummary::kWidth + 40, 3 * TImageSummary::kHeight + 200});
    TOrderSummaryContent* content = page->Content();
    ASSERT_EQ(content->Columns(), 2);
    EXPECT_EQ(content->Rows(), 150);
    auto loaded = [this] {
        int n = 0;
        for (TImageSummary* line : page->Lines())
            n += line->PreviewLoaded();
        return n;
    };
    // Previews come in one per turn of the event loop.
    QTest::qWait(200);
    // Only the lines placed in the first rows load previews, at most 8 here.
    const int shownAtOpen = loaded();
    EXPECT_GT(shownAtOpen, 0);
    EXPECT_LE(shownAtOpen, 8);
    EXPECT_TRUE(content->ScrollBar()->isEnabled());
    EXPECT_TRUE(page->Lines().at(0)->isVisible());
    EXPECT_FALSE(page->Lines().at(20)->isVisible());

    content->ScrollBar()->setValue(10);
    QTest::qWait(200);
    EXPECT_FALSE(page->Lines().at(0)->isVisible());
    EXPECT_TRUE(page->Lines().at(20)->isVisible());
    EXPECT_EQ(page->Lines().at(21)->pos(), QPoint(TImageSummary::kWidth, 0));
    EXPECT_GT(loaded(), shownAtOpen);

    // Narrower than one line: nothing is placed.
    content->resize(TImageSummary::kWidth - 50, 600);
    EXPECT_EQ(content->Columns(), 0);
    for (TImageSummary* line : page->Lines())
        EXPECT_FALSE(line->isVisible());
}

TEST_F(WizardTest, ServerGoneLeavesListsEmptyAndAsksForPapersOncePerFormat)
{
    source.serverUp = false;
    AddPhoto("a.jpg", {{0, 1}});
    AddPhoto("b.jpg", {{0, 1}});
    OpenPage();
    // Even with the server gone, papers are asked once for F10, not once per line.
    EXPECT_EQ(source.paperRequests.value("F10"), 1);
    EXPECT_EQ(Child<QComboBox>(page->Lines().at(0), "paper")->count(), 0);
    EXPECT_EQ(Child<QComboBox>(page->Lines().at(0), "crop")->count(), 0);
    // Only the empty item is left in allCrop.
    EXPECT_EQ(Child<QComboBox>(page.get(), "allCrop")->count(), 1);
    // Empty lists do not block going on to the next page.
    EXPECT_TRUE(page->OnWizardNext());
}

class SheetTest : public WizardTest {
protected:
    // Settings live in the temporary folder, so saved placement cannot leak between tests.
    SheetTest() : settings(dir.path() + QStringLiteral("/settings.ini")) {}

    TSummarySheet& OpenSheet()
    {
        sheet = std::make_unique<TSummarySheet>(photos, prices, order, client, source, &settings);
        sheet->show();
        return *sheet;
    }
    QAbstractButton* Button(const char* name) { return Child<QAbstractButton>(sheet.get(), name); }

    Settings settings;
    _OrderInfo order;
    _ClientInfo client;
    std::unique_ptr<TSummarySheet> sheet;
};

TEST_F(SheetTest, ButtonsPlacementAndTheMinimumRuleOnNext)
{
    // F13's tiers are replaced by a single tier whose minimum, as the message later shows, is 5.
    prices.GetAt(1).minPrices = {{5, 8, 2.00f}};
    // 20 prints of 10x15 and 3 of 13x18. Three is below the minimum of 5.
    AddPhoto("a.jpg", {{0, 20}, {1, 3}});
    OpenSheet();
    EXPECT_EQ(Button("back")->text(), LoadString(32837));
    EXPECT_EQ(Button("next")->text(), LoadString(32838));
    EXPECT_EQ(sheet->buttonText(QWizard::FinishButton), LoadString(32839));
    EXPECT_EQ(sheet->minimumSize(), QSize(800, 600));
    EXPECT_TRUE(sheet->windowFlags() & Qt::WindowMaximizeButtonHint);
    // With no saved placement the sheet opens maximized.
    EXPECT_TRUE(sheet->isMaximized());
    EXPECT_EQ(sheet->windowTitle(), u"Twoje zlecenie - zawartość");

    // Below the minimum: the message, and the page stays.
    sheet->next();
    EXPECT_EQ(sheet->currentId(), TSummarySheet::kSummaryPage);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_TRUE(box.texts().first().startsWith(u"Minimalna ilość zdjęć w formacie 13x18 wynosi 5."));
    EXPECT_EQ(box.shown.front().icon, MsgIcon::Warning);

    // Above the maximum is left to the dispatch.
    Child<QSpinBox>(sheet->SummaryPage()->Lines().at(1), "quantity")->setValue(9);
    sheet->next();
    EXPECT_EQ(sheet->currentId(), TSummarySheet::kClientPage);
    EXPECT_EQ(sheet->windowTitle(), u"Twoje zlecenie - dane klienta");

    // Back on the client page goes to the summary, there it closes the wizard.
    Button("back")->click();
    EXPECT_EQ(sheet->currentId(), TSummarySheet::kSummaryPage);
    Button("back")->click();
    EXPECT_EQ(sheet->result(), int(QDialog::Rejected));
    EXPECT_FALSE(sheet->isVisible());
    // Closing the wizard stores its placement under SummaryDlg.
    EXPECT_TRUE(settings.WindowState(PlacementName::SummaryDlg).has_value());
}

TEST_F(SheetTest, SavedPlacementIsTakenBack)
{
    WindowGeometry geometry;
    geometry.normal = QRect(40, 50, 900, 650);
    // A saved normal placement of 900 × 650 is restored, so the sheet does not open maximized.
    settings.SetWindowState(PlacementName::SummaryDlg, WindowPlacement::FromGeometry(geometry));
    AddPhoto("a.jpg", {{0, 1}});
    OpenSheet();
    EXPECT_FALSE(sheet->isMaximized());
    EXPECT_EQ(sheet->size(), QSize(900, 650));
}

} // namespace
} // namespace zv
