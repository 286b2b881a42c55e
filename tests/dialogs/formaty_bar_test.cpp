// The formats bar: its rules as tables, and the bar driven with real clicks
// and keys against a real document through the window-side controller.

#include "dialogs/formaty_bar.h"
#include "tests/app/order_fixture.h"
#include "tests/support/recording_message_box.h"
#include "ui_logic/formaty_rules.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <climits>

namespace zv {
namespace {

// ---- rules ----

struct ParseCase {
    // Test name, printed instead of the struct's bytes.
    const char* name;
    QString text;
    // Expected quantity; nullopt where the text must be refused.
    std::optional<int> quantity;
};
// Lets the test runner print the case name for a failing parameter.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseQuantityTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseQuantityTest, DigitsWithinTheBoundOnly)
{
    EXPECT_EQ(formaty::ParseQuantity(GetParam().text), GetParam().quantity);
}

// The bound is 999: "1000" and the largest int are refused, and so is 4294967297, which taken
// modulo 2^32 would become 1. Leading zeros parse, signs and letters do not.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseQuantityTest,
    ::testing::Values(ParseCase{"Empty", "", std::nullopt}, ParseCase{"Twelve", "12", 12},
                      ParseCase{"Zero", "0", 0}, ParseCase{"LeadingZeros", "007", 7},
                      ParseCase{"Bound", "999", 999}, ParseCase{"OnePastTheBound", "1000", std::nullopt},
                      ParseCase{"LargestInt", "2147483647", std::nullopt},
                      ParseCase{"WouldWrapToSmall", "4294967297", std::nullopt},
                      ParseCase{"Letters", "1a", std::nullopt}, ParseCase{"Minus", "-3", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatyRulesTest, ClickSpinAndSteps)
{
    EXPECT_EQ(formaty::ClickQuantity(0), 1);
    // A click toggles: no prints gives one print, any count gives none.
    EXPECT_EQ(formaty::ClickQuantity(3), 0);

    // Spinning stays within 0..kMaxPrintQuantity; from INT_MAX a step down gives the bound minus
    // one, so the value is clamped before the step is applied.
    EXPECT_EQ(formaty::SpinQuantity(0, -1), 0);
    EXPECT_EQ(formaty::SpinQuantity(3, -1), 2);
    EXPECT_EQ(formaty::SpinQuantity(0, 1), 1);
    EXPECT_EQ(formaty::SpinQuantity(kMaxPrintQuantity, 1), kMaxPrintQuantity);
    EXPECT_EQ(formaty::SpinQuantity(INT_MAX, -1), kMaxPrintQuantity - 1);

    // A line is a twentieth and a page a tenth of the hidden width (1000 → 50 and 100), with a
    // floor of 5: 40 would give 2 and 4, and both become 5.
    EXPECT_EQ(formaty::LineStep(1000), 50);
    EXPECT_EQ(formaty::PageStep(1000), 100);
    EXPECT_EQ(formaty::LineStep(40), 5);
    EXPECT_EQ(formaty::PageStep(40), 5);

    // Quality 1 to 3 map to green, yellow and red; any other value, such as 0, gives white.
    EXPECT_EQ(formaty::QualityColor(1), QColor(0, 255, 0));
    EXPECT_EQ(formaty::QualityColor(2), QColor(255, 255, 0));
    EXPECT_EQ(formaty::QualityColor(3), QColor(255, 0, 0));
    EXPECT_EQ(formaty::QualityColor(0), QColor(255, 255, 255));
}

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool allowed;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyAllowedTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyAllowedTest, DigitsAndEditingKeysReachTheFieldNothingElse)
{
    // The event carries a key and modifiers but no text, so the decision rests on those alone.
    const QKeyEvent event(QEvent::KeyPress, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(formaty::KeyAllowed(event), GetParam().allowed);
}

// Ctrl editing shortcuts pass, while Ctrl with a digit and Alt with an arrow are refused; the
// keypad modifier lets a digit through but not the minus.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyAllowedTest,
    ::testing::Values(KeyCase{"Digit", Qt::Key_7, Qt::NoModifier, true},
                      KeyCase{"KeypadDigit", Qt::Key_5, Qt::KeypadModifier, true},
                      KeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, true},
                      KeyCase{"Delete", Qt::Key_Delete, Qt::NoModifier, true},
                      KeyCase{"KeypadDelete", Qt::Key_Delete, Qt::KeypadModifier, true},
                      KeyCase{"Left", Qt::Key_Left, Qt::NoModifier, true},
                      KeyCase{"ShiftRightSelects", Qt::Key_Right, Qt::ShiftModifier, true},
                      KeyCase{"Home", Qt::Key_Home, Qt::NoModifier, true},
                      KeyCase{"ShiftEnd", Qt::Key_End, Qt::ShiftModifier, true},
                      KeyCase{"EnterEndsTheEditing", Qt::Key_Return, Qt::NoModifier, true},
                      KeyCase{"SelectAll", Qt::Key_A, Qt::ControlModifier, true},
                      KeyCase{"Paste", Qt::Key_V, Qt::ControlModifier, true},
                      KeyCase{"Copy", Qt::Key_C, Qt::ControlModifier, true},
                      KeyCase{"Undo", Qt::Key_Z, Qt::ControlModifier, true},
                      KeyCase{"Letter", Qt::Key_A, Qt::NoModifier, false},
                      KeyCase{"Minus", Qt::Key_Minus, Qt::NoModifier, false},
                      KeyCase{"KeypadMinus", Qt::Key_Minus, Qt::KeypadModifier, false},
                      KeyCase{"Space", Qt::Key_Space, Qt::NoModifier, false},
                      KeyCase{"CtrlDigit", Qt::Key_1, Qt::ControlModifier, false},
                      KeyCase{"AltLeft", Qt::Key_Left, Qt::AltModifier, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct HintCase {
    const char* name;
    int total;
    // Text the hint must contain.
    QString expected; // empty: no "jeszcze" line
};
void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class TierHintTest : public ::testing::TestWithParam<HintCase> {};

TEST_P(TierHintTest, HowManyMorePrintsReachTheNextPrice)
{
    _format f;
    f.name = QStringLiteral("9x13");
    // Tiers from 1, 50 and 100 prints at 0.50, 0.40 and 0.35; the line for the 50 tier appears
    // whatever the total.
    f.minPrices = {{1, 0, 0.50f}, {50, 0, 0.40f}, {100, 0, 0.35f}};
    const QString hint = formaty::TierHint(f, GetParam().total, QStringLiteral("PLN"));
    EXPECT_TRUE(hint.contains(QStringLiteral("od 50 szt.: 0.40 PLN"))) << hint.toStdString();
    if (GetParam().expected.isEmpty())
        EXPECT_FALSE(hint.contains(QStringLiteral("jeszcze"))) << hint.toStdString();
    else
        EXPECT_TRUE(hint.contains(GetParam().expected)) << hint.toStdString();
}

// Needed = next tier minus total, e.g. 50 − 43 = 7. The noun follows Polish plurals: 1 odbitka; 3
// and 22 odbitki; 7 and 12 odbitek. At 60 the next tier is 100, so 40 more; at 100 no tier is left
// and no line appears.
INSTANTIATE_TEST_SUITE_P(
    Totals, TierHintTest,
    ::testing::Values(HintCase{"Seven", 43, "jeszcze 7 odbitek do ceny 0.40 PLN"},
                      HintCase{"One", 49, "jeszcze 1 odbitka do ceny 0.40 PLN"},
                      HintCase{"Three", 47, "jeszcze 3 odbitki do ceny 0.40 PLN"},
                      HintCase{"TwentyTwo", 28, "jeszcze 22 odbitki do ceny 0.40 PLN"},
                      HintCase{"Twelve", 38, "jeszcze 12 odbitek do ceny 0.40 PLN"},
                      HintCase{"EmptyOrder", 0, "jeszcze 50 odbitek do ceny 0.40 PLN"},
                      HintCase{"SecondTier", 60, "jeszcze 40 odbitek do ceny 0.35 PLN"},
                      HintCase{"CheapestReached", 100, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the bar ----

class FormatyBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bar builds one column per format of the document's price list.
        bar.SetDocument(&world.doc, &world.controller);
        bar.resize(400, 120);
    }
    // Controls are found by an object name that is their numeric id; each format's column uses
    // 20000 + 5 × index: +0 button, +1 field, +2 spinner, +3 price. Format 1's field is therefore
    // 20006.
    template <class T>
    T* Control(int id) const
    {
        T* control = bar.findChild<T*>(QString::number(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // Stands for a selection in the folder view, then has the bar re-read it.
    void Select(const QList<TThumbData*>& photos)
    {
        world.views.folderSelection = photos;
        bar.RefreshSelection();
    }
    // Samples the rendered label a few pixels in from the left at mid-height, where the background
    // shows the quality colour.
    QColor PriceColour(int format)
    {
        QLabel* price = Control<QLabel>(20003 + 5 * format);
        return price->grab().toImage().pixelColor(4, price->height() / 2);
    }

    test::RecordingMessageBox messages;
    test::OrderWorld world;
    TFormatyBar bar;
};

TEST_F(FormatyBarTest, OneColumnPerFormatDisabledAndWhiteWithoutSelection)
{
    // The fixture's price list holds two formats, at 0.50 and 0.70.
    ASSERT_EQ(bar.ColumnCount(), 2);
    EXPECT_EQ(Control<QPushButton>(20000)->text(), QStringLiteral("9x13"));
    EXPECT_EQ(Control<QPushButton>(20005)->text(), QStringLiteral("10x15"));
    EXPECT_EQ(Control<QLabel>(20003)->text(), QStringLiteral("0.50 PLN"));
    EXPECT_EQ(Control<QLabel>(20008)->text(), QStringLiteral("0.70 PLN"));
    for (int format : {0, 1}) {
        EXPECT_FALSE(Control<QPushButton>(20000 + 5 * format)->isEnabled());
        EXPECT_FALSE(Control<QLineEdit>(20001 + 5 * format)->isEnabled());
        EXPECT_FALSE(Control<QWidget>(20002 + 5 * format)->isEnabled());
        // With nothing selected the price label stays enabled (only the editing controls are
        // disabled), so its tooltip and colour remain readable.
        EXPECT_TRUE(Control<QLabel>(20003 + 5 * format)->isEnabled());
        EXPECT_EQ(PriceColour(format), QColor(255, 255, 255));
    }
    const QString tip = Control<QLabel>(20003)->toolTip();
    EXPECT_TRUE(tip.contains(formaty::QualityLegend()));
    EXPECT_TRUE(tip.contains(QStringLiteral("jeszcze 50 odbitek do ceny 0.40 PLN")));
}

TEST_F(FormatyBarTest, ClickSetsEverySelectedPhotoAsTheFirstDecides)
{
    TThumbData* first = world.Picture(QStringLiteral("a.jpg"));
    TThumbData* second = world.Picture(QStringLiteral("b.jpg"));
    // The second photo already has 3 prints; the first photo's 0 decides the click, so both get 1.
    world.doc.SetQuantity(second->WorkPath, 0, 3);
    Select({first, second});
    EXPECT_TRUE(Control<QPushButton>(20000)->isEnabled());

    QTest::mouseClick(Control<QPushButton>(20000), Qt::LeftButton);
    EXPECT_EQ(world.Quantity(first, 0), 1);
    EXPECT_EQ(world.Quantity(second, 0), 1);
    EXPECT_EQ(Control<QLineEdit>(20001)->text(), QStringLiteral("1"));
    EXPECT_EQ(world.views.shownPrints, 2);
    EXPECT_GT(world.views.loaderStops, 0);

    // The next click takes both out; without other prints they leave the order.
    Select({world.doc.photos().Find(first->WorkPath), world.doc.photos().Find(second->WorkPath)});
    // The first photo now has 1, so the click sets both to 0; having no other prints, they leave
    // the order.
    QTest::mouseClick(Control<QPushButton>(20000), Qt::LeftButton);
    EXPECT_EQ(world.Quantity(first, 0), 0);
    EXPECT_EQ(world.Quantity(second, 0), 0);
    EXPECT_EQ(Control<QLineEdit>(20001)->text(), QStringLiteral("0"));
    EXPECT_EQ(world.views.shownPrints, 0);
    EXPECT_EQ(world.doc.photos().GetSize(), 0);
    EXPECT_EQ(world.removed, 2);
}

TEST_F(FormatyBarTest, TypingSetsEverySelectedPhotoAndOnlyDigitsReachTheField)
{
    const QList<TThumbData*> photos{world.Picture(QStringLiteral("a.jpg")), world.Picture(QStringLiteral("b.jpg")),
                                     world.Picture(QStringLiteral("c.jpg"))};
    Select(photos);
    // Format 1's field; typing sets the quantity at once, before the field loses focus.
    QLineEdit* field = Control<QLineEdit>(20006);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12"));
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    for (TThumbData* photo : photos)
        EXPECT_EQ(world.Quantity(photo, 1), 12) << photo->WorkPath.toStdString();

    // The text is edited as in any field; letters and signs stay out.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    EXPECT_EQ(world.Quantity(photos[0], 1), 1);
    QTest::keyClick(field, Qt::Key_X);
    QTest::keyClick(field, Qt::Key_Minus);
    // The letter and the minus are dropped; the keypad digit is kept, so "1" becomes "15".
    QTest::keyClick(field, Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(field->text(), QStringLiteral("15"));
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), QStringLiteral("5"));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("7"));
    EXPECT_EQ(field->text(), QStringLiteral("7"));
    for (TThumbData* photo : photos)
        EXPECT_EQ(world.Quantity(photo, 1), 7) << photo->WorkPath.toStdString();

    // Pasted text is taken only when it is a number.
    QApplication::clipboard()->setText(QStringLiteral("3 szt."));
    field->selectAll();
    // "3 szt." is no number, so the paste is refused and the field keeps 7.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("7"));
    QApplication::clipboard()->setText(QStringLiteral("24"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("24"));
    EXPECT_EQ(world.Quantity(photos[2], 1), 24);
}

TEST_F(FormatyBarTest, LeavingTheFieldShowsWhatTheOrderHolds)
{
    TThumbData* photo = world.Picture(QStringLiteral("a.jpg"));
    world.doc.SetQuantity(photo->WorkPath, 0, 1);
    Select({world.doc.photos().Find(photo->WorkPath)});
    QLineEdit* field = Control<QLineEdit>(20001);
    field->setFocus();
    field->setCursorPosition(0);
    // A leading zero goes in as typed ("01"), and Return rewrites the text as the stored 1.
    QTest::keyClick(field, Qt::Key_0);
    EXPECT_EQ(field->text(), QStringLiteral("01"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    EXPECT_EQ(world.Quantity(photo, 0), 1);

    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // An empty text parses to nothing, so the quantity is left as it was and Return shows the
    // stored 1 again.
    EXPECT_EQ(world.Quantity(photo, 0), 1) << "an empty field changes nothing";
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
}

// Typed over the whole field, the largest int used to wrap the totals.
TEST_F(FormatyBarTest, AQuantityKeepsToTheBoundWhateverIsTyped)
{
    TThumbData* photo = world.Picture(QStringLiteral("a.jpg"));
    TThumbData* other = world.Picture(QStringLiteral("b.jpg"));
    world.doc.SetQuantity(photo->WorkPath, 0, 4);
    world.doc.SetQuantity(other->WorkPath, 0, 998);
    Select({world.doc.photos().Find(photo->WorkPath)});
    QLineEdit* field = Control<QLineEdit>(20001);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2147483647"));
    // After "214" the next digit would make 2147, over the bound, so it and every later digit are
    // refused.
    EXPECT_EQ(field->text(), QStringLiteral("214"));
    EXPECT_EQ(world.Quantity(photo, 0), 214);
    // Order total: 214 typed here plus the 998 already set on the other photo.
    EXPECT_EQ(world.views.shownPrints, 214 + 998);

    // The spinner stops at the bound, and so does the order itself.
    Select({world.doc.photos().Find(other->WorkPath)});
    auto* spinner = Control<TQuantitySpinner>(20002);
    // 998 + 1 = 999 on the first click; the second stays at the bound.
    QTest::mouseClick(spinner->Up(), Qt::LeftButton);
    QTest::mouseClick(spinner->Up(), Qt::LeftButton);
    EXPECT_EQ(world.Quantity(other, 0), kMaxPrintQuantity);
    EXPECT_EQ(field->text(), QStringLiteral("999"));
    // The document clamps on its own as well, whatever quantity it is given.
    world.doc.SetQuantity(other->WorkPath, 0, INT_MAX);
    EXPECT_EQ(world.Quantity(other, 0), kMaxPrintQuantity);
    const _OrderTotals totals = world.doc.ComputeTotals(false);
    // 214 + 999 = 1213 prints, with a positive price, so nothing has wrapped.
    EXPECT_EQ(totals.prints, 214 + 999);
    EXPECT_GT(totals.price, 0.0f);
}

TEST_F(FormatyBarTest, SpinnerNeverGoesBelowZero)
{
    TThumbData* photo = world.Picture(QStringLiteral("a.jpg"));
    Select({photo});
    auto* spinner = Control<TQuantitySpinner>(20002);
    // Down from 0 stays at 0, and the field shows it.
    QTest::mouseClick(spinner->Down(), Qt::LeftButton);
    EXPECT_EQ(world.Quantity(photo, 0), 0);
    EXPECT_EQ(Control<QLineEdit>(20001)->text(), QStringLiteral("0"));
    QTest::mouseClick(spinner->Up(), Qt::LeftButton);
    EXPECT_EQ(world.Quantity(photo, 0), 1);
    EXPECT_EQ(Control<QLineEdit>(20001)->text(), QStringLiteral("1"));
}

TEST_F(FormatyBarTest, UnitPriceDropsWhenTheOrderCrossesATier)
{
    TThumbData* first = world.Picture(QStringLiteral("a.jpg"));
    TThumbData* second = world.Picture(QStringLiteral("b.jpg"));
    // The other photo's 30 prints count towards the tier.
    world.doc.SetQuantity(second->WorkPath, 0, 30);
    Select({first});
    QLineEdit* field = Control<QLineEdit>(20001);
    field->selectAll();
    // 30 + 19 = 49 is one short of the 50 tier, so the price stays 0.50 and the hint names one
    // more print.
    QTest::keyClicks(field, QStringLiteral("19"));
    EXPECT_EQ(Control<QLabel>(20003)->text(), QStringLiteral("0.50 PLN"));
    EXPECT_TRUE(Control<QLabel>(20003)->toolTip().contains(QStringLiteral("jeszcze 1 odbitka do ceny 0.40 PLN")));
    field->selectAll();
    // 30 + 20 = 50 reaches the tier: the price drops to 0.40 and no "jeszcze" line remains.
    QTest::keyClicks(field, QStringLiteral("20"));
    EXPECT_EQ(Control<QLabel>(20003)->text(), QStringLiteral("0.40 PLN"));
    EXPECT_FALSE(Control<QLabel>(20003)->toolTip().contains(QStringLiteral("jeszcze")));
}

TEST_F(FormatyBarTest, PriceFieldShowsThePrintQualityOfTheOneSelectedPhoto)
{
    struct Case {
        QSize size;
        QColor colour;
    };
    // Each case adds a photo of that size, marks it loaded, selects it alone and expects 1800x1200
    // green, 1000x700 yellow and 200x150 red.
    for (const Case& c : {Case{{1800, 1200}, QColor(0, 255, 0)}, Case{{1000, 700}, QColor(255, 255, 0)},
                          Case{{200, 150}, QColor(255, 0, 0)}}) {
        TThumbData* photo = world.Picture(QStringLiteral("q%1.jpg").arg(c.size.width()), c.size);
        photo->Width = c.size.width();
        photo->Height = c.size.height();
        photo->Loaded = true;
        Select({photo});
        EXPECT_EQ(PriceColour(0), c.colour) << c.size.width();
    }
    // Several photos: no single quality.
    Select({world.folder.GetAt(0), world.folder.GetAt(1)});
    EXPECT_EQ(PriceColour(0), QColor(255, 255, 255));
}

// The folder view's add button makes the order's own copy of the photo,
// whose picture is not loaded yet; the selection is still the same photo.
TEST_F(FormatyBarTest, QualityFollowsTheSelectionWhateverAddedThePhoto)
{
    TThumbData* photo = world.Picture(QStringLiteral("a.jpg"), {1800, 1200});
    photo->Width = 1800;
    photo->Height = 1200;
    photo->Loaded = true;
    Select({photo});
    ASSERT_EQ(PriceColour(0), QColor(0, 255, 0));
    // Makes the order's copy, and the bar is refreshed with that copy while the quality stays
    // green.
    world.controller.AddSelectedToOrder();
    bar.RefreshSelection(world.doc.photos().Find(photo->WorkPath));
    EXPECT_EQ(PriceColour(0), QColor(0, 255, 0));
    // The add gives the copy one print of the first format.
    EXPECT_EQ(Control<QLineEdit>(20001)->text(), QStringLiteral("1"));
}

// In the order grid, the selected photo's last print taken out: it leaves the
// order and the grid, and nothing is selected any more.
TEST_F(FormatyBarTest, TakingTheLastPrintOutLeavesTheBarAsWithoutSelection)
{
    TThumbData* file = world.Picture(QStringLiteral("a.jpg"), {1800, 1200});
    world.doc.SetQuantity(file->WorkPath, 0, 1);
    TThumbData* photo = world.doc.photos().Find(file->WorkPath);
    photo->Width = 1800;
    photo->Height = 1200;
    photo->Loaded = true;
    world.views.orderGridVisible = true;
    world.views.orderSelection = {photo};
    // Makes the grid drop its selection when the document announces a removal, as the order grid
    // does.
    QObject::connect(&world.doc.events(), &TOrderEvents::photoAboutToBeRemoved, &bar,
                     [this] { world.views.orderSelection.clear(); });
    bar.RefreshSelection();
    ASSERT_TRUE(Control<QPushButton>(20000)->isEnabled());
    ASSERT_EQ(PriceColour(0), QColor(0, 255, 0));

    // One print becomes 0 and the photo leaves the order; the bar must then look as with no
    // selection: disabled, empty fields, white.
    QTest::mouseClick(Control<QPushButton>(20000), Qt::LeftButton);
    EXPECT_EQ(world.doc.photos().GetSize(), 0);
    for (int format : {0, 1}) {
        EXPECT_FALSE(Control<QPushButton>(20000 + 5 * format)->isEnabled());
        EXPECT_FALSE(Control<QLineEdit>(20001 + 5 * format)->isEnabled());
        EXPECT_FALSE(Control<QWidget>(20002 + 5 * format)->isEnabled());
        EXPECT_EQ(Control<QLineEdit>(20001 + 5 * format)->text(), QString());
        EXPECT_EQ(PriceColour(format), QColor(255, 255, 255));
    }
}

TEST_F(FormatyBarTest, ColumnsWiderThanTheBarScrollByATwentiethAndATenthOfTheHiddenWidth)
{
    // Twelve more formats are wider than the 400-pixel bar, so the columns scroll.
    for (int i = 0; i < 12; ++i) {
        _format f;
        f.name = QStringLiteral("F%1").arg(i);
        world.doc.priceList().Add(f);
    }
    // Set again so the new formats get columns; show and processEvents give the scroll area its
    // real range.
    bar.SetDocument(&world.doc, &world.controller);
    bar.show();
    QApplication::processEvents();
    auto* area = bar.findChild<QScrollArea*>(QStringLiteral("columns"));
    ASSERT_NE(area, nullptr);
    QScrollBar* scroll = area->horizontalScrollBar();
    const int hidden = scroll->maximum();
    // Over 200 hidden pixels keeps both steps above the floor of 5, so the expected values hold
    // exactly.
    ASSERT_GT(hidden, 200);
    // Page forward hidden/10, line forward hidden/20, page back hidden/10 lands on hidden/20: with
    // 300 hidden, 30, 45, then 15.
    scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(scroll->value(), hidden / 10);
    scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(scroll->value(), hidden / 10 + hidden / 20);
    scroll->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(scroll->value(), hidden / 20);
}

TEST_F(FormatyBarTest, FilesDroppedOnAButtonJoinInThatFormatAndAFileThatIsNoPictureIsNamed)
{
    TThumbData* photo = world.Picture(QStringLiteral("a.jpg"));
    const QString list = world.NotAPicture(QStringLiteral("list.jpg"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(photo->WorkPath), QUrl::fromLocalFile(list)});
    // Nothing is selected, so the button is disabled: its column takes the drop.
    QWidget* button = Control<QPushButton>(20005)->parentWidget();
    QDragEnterEvent enter(button->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(button->rect().center()), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &drop);

    // The picture joins with one print in the dropped-on format; the other file adds nothing and
    // raises one warning that names it.
    EXPECT_EQ(world.Quantity(photo, 1), 1);
    EXPECT_EQ(world.doc.photos().GetSize(), 1);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("list.jpg")));
    EXPECT_EQ(messages.icons()[0], MsgIcon::Warning);
}

} // namespace
} // namespace zv
