// The client data page over a server that answers from memory: the lists'
// interplay, the figures, the masked fields and the order of the checks.

#include "dialogs/client_summary.h"

#include "base/string_table.h"
#include "records/client_info.h"
#include "records/order_info.h"
#include "tests/dialogs/fake_wizard_source.h"
#include "tests/support/recording_message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace zv {
namespace {

// Each test builds its own page over a fake source holding three pickup points in two cities and
// three payments; member order matters, since `page` is declared last and is therefore destroyed
// first, before the source, records and message-box recorder it uses.
class ClientSummaryTest : public testing::Test {
protected:
    ClientSummaryTest()
    {
        // Each point is id, name, city, address; two share the first city, so the city list gets
        // two entries plus a leading empty one, in the order the cities first appear.
        source.labs = {
            {1, QStringLiteral("Foto Centrum"), QStringLiteral("Kraków"), QStringLiteral("ul. Długa 1")},
            {2, QStringLiteral("Foto Rynek"), QStringLiteral("Kraków"), QStringLiteral("Rynek 5")},
            {3, QStringLiteral("Fotolab Gdańsk"), QStringLiteral("Gdańsk"), QStringLiteral("ul. Morska 2")},
        };
        // Each payment is id, name, external engine, extra price and the point ids that offer it:
        // payment 10 is offered everywhere, 11 at points 1 and 3 for 2.50 extra, 12 only at point
        // 2.
        source.payments = {
            {10, QStringLiteral("Gotówka przy odbiorze"), QString(), 0.0f, {1, 2, 3}},
            {11, QStringLiteral("Przelew online"), QStringLiteral("przelewy24"), 2.5f, {1, 3}},
            {12, QStringLiteral("Za pobraniem"), QString(), 0.0f, {2}},
        };
        // The lambda reads `prints` and `amount` when called, not when made, so a test can change
        // them after Open and the next OnSetActive sees the new totals (6 prints at 12.00 here).
        source.totals = [this] { return _OrderTotals{0, prints, amount}; };
    }

    // Opens the page as the wizard does: made, then shown.
    TClientSummary& Open()
    {
        // The page writes its choices back into `order` and `client`, which the tests read
        // directly after each action.
        page = std::make_unique<TClientSummary>(order, client, QStringLiteral("cennik1"), source);
        page->resize(900, 700);
        page->show();
        // The lists are fetched here, not in the constructor; `labRequests` and `paymentRequests`
        // count these fetches.
        page->OnSetActive();
        return *page;
    }

    // Searches the page, not a given parent; a missing control fails the test but still returns
    // null.
    template <typename T>
    T* Child(const char* name)
    {
        T* widget = page->findChild<T*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QComboBox* List(const char* name) { return Child<QComboBox>(name); }
    // Item texts in list order, placeholder entries included.
    QStringList Items(const char* name)
    {
        QStringList items;
        for (int i = 0; i < List(name)->count(); ++i)
            items << List(name)->itemText(i);
        return items;
    }
    // setCurrentIndex does not emit `activated`, which Qt sends only for user choices, so it is
    // emitted by hand to run the page's handlers. The ASSERT only leaves this helper, not the
    // calling test.
    void Choose(const char* name, const QString& text)
    {
        QComboBox* combo = List(name);
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << name << " has no " << text.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    void Type(const char* name, const QString& text)
    {
        QLineEdit* edit = Child<QLineEdit>(name);
        // Typed as the keyboard would, Polish letters too (the masks apply).
        edit->setFocus();
        // Emptied and the cursor put at the start so that insert goes through the input mask as
        // typing would, rather than setText placing the digits around the mask's literals.
        edit->clear();
        edit->setCursorPosition(0);
        edit->insert(text);
    }
    // A new user with every field filled well, a pickup point and a payment.
    void FillValid(bool choose = true)
    {
        Type("nazwisko", QStringLiteral("Kowalski"));
        Type("imie", QStringLiteral("Jan"));
        Type("ulica", QStringLiteral("Długa 1"));
        // Digits only; the mask supplies the separator, and the record gets the digits back (`kod`
        // is stored as "30001").
        Type("kod", QStringLiteral("30001"));
        Type("miasto", QStringLiteral("Kraków"));
        Type("email", QStringLiteral("jan@example.pl"));
        Type("komorka", QStringLiteral("600700800"));
        Type("login", QStringLiteral("jank"));
        Type("password", QStringLiteral("tajne"));
        Type("retypedPassword", QStringLiteral("tajne"));
        // With `choose` false the lists are left as they are, for a page whose lists came back
        // empty.
        if (!choose)
            return;
        Choose("payment", QStringLiteral("Gotówka przy odbiorze"));
        Choose("lab", QStringLiteral("Foto Rynek"));
    }
    // Object name of the widget that would get keystrokes; empty when none has focus.
    QString Focused() const
    {
        // The window's focus child: offscreen windows are never active.
        QWidget* focus = page->window()->focusWidget();
        return focus ? focus->objectName() : QString();
    }

    test::FakeWizardSource source;
    _OrderInfo order;
    _ClientInfo client;
    // Six prints for 12.00; the worked amounts below add the extra price and the correction charge
    // to these.
    int prints = 6;
    float amount = 12.0f;
    test::RecordingMessageBox box;
    std::unique_ptr<TClientSummary> page;
};

TEST_F(ClientSummaryTest, ListsOfferCitiesPointsAndPaymentsAndFollowTheChoice)
{
    Open();
    // One empty entry, then each city once, in first-appearance order.
    EXPECT_EQ(Items("city"), (QStringList{QString(), QStringLiteral("Kraków"), QStringLiteral("Gdańsk")}));
    EXPECT_TRUE(List("city")->isVisible());
    // The payment list starts with a placeholder entry, and nothing is chosen until the user picks
    // one, so both ids stay 0.
    EXPECT_EQ(Items("payment").first(), LoadString(32855));
    EXPECT_EQ(order.payment_id, 0);
    EXPECT_EQ(order.lab_id, 0);
    EXPECT_EQ(Items("lab"), (QStringList{LoadString(32853), QStringLiteral("Foto Centrum"), QStringLiteral("Foto Rynek"),
                                         QStringLiteral("Fotolab Gdańsk")}));

    // A payment narrows the points to where it is offered; the extra price
    // is shown and counted into the amount.
    Choose("payment", QStringLiteral("Przelew online"));
    EXPECT_EQ(order.payment_id, 11);
    EXPECT_EQ(order.payment_extengine, u"przelewy24");
    // Point 2 drops out because payment 11 lists only points 1 and 3; the placeholder stays first.
    EXPECT_EQ(Items("lab"), (QStringList{LoadString(32853), QStringLiteral("Foto Centrum"),
                                         QStringLiteral("Fotolab Gdańsk")}));
    EXPECT_EQ(Child<QLabel>("extraPrice")->text(), u"Opłata dodatkowa: 2.50 PLN");
    // 12.00 plus the 2.50 extra gives 14.50; the text ends in a space.
    EXPECT_EQ(Child<QLabel>("amount")->text(), u"14.50 PLN ");
    EXPECT_EQ(Child<QLabel>("prints")->text(), u"6");

    Choose("lab", QStringLiteral("Fotolab Gdańsk"));
    EXPECT_EQ(order.lab_id, 3);
    EXPECT_EQ(Child<QPlainTextEdit>("labDescription")->toPlainText(), u"ul. Morska 2");
    // Picking the placeholder clears the point id back to 0 and empties the address box.
    Choose("lab", LoadString(32853));
    EXPECT_EQ(order.lab_id, 0);
    EXPECT_TRUE(Child<QPlainTextEdit>("labDescription")->toPlainText().isEmpty());

    // The extra price stays in the amount when the page is shown again.
    page->CopyFieldsToRecords();
    page->OnSetActive();
    // Still 14.50, not 12.00 or 17.00: the extra is counted once across a round trip through the
    // records.
    EXPECT_EQ(Child<QLabel>("amount")->text(), u"14.50 PLN ");
    // Lists that loaded once are not asked for again when the page is shown a second time.
    EXPECT_EQ(source.labRequests, 1);
    EXPECT_EQ(source.paymentRequests, 1);
}

TEST_F(ClientSummaryTest, PaymentOfferedAtOnePointOfTheCityPreselectsIt)
{
    Open();
    Choose("city", QStringLiteral("Kraków"));
    Choose("payment", QStringLiteral("Przelew online"));
    // The city's points are 1 and 2, the payment allows 1 and 3, so one point remains: it is
    // listed alone, with no placeholder, and chosen at once.
    EXPECT_EQ(Items("lab"), QStringList{QStringLiteral("Foto Centrum")});
    EXPECT_EQ(order.lab_id, 1);

    // No point of the city takes it: every point of the city, to choose from.
    Choose("payment", QStringLiteral("Za pobraniem"));
    Choose("city", QStringLiteral("Gdańsk"));
    // Payment 12 allows only point 2 and the second city has only point 3, so no point matches;
    // the page falls back to every point of the city with the placeholder and none chosen.
    EXPECT_EQ(Items("lab"), (QStringList{LoadString(32853), QStringLiteral("Fotolab Gdańsk")}));
    EXPECT_EQ(order.lab_id, 0);
}

TEST_F(ClientSummaryTest, OneCityHidesTheCityList)
{
    // Dropping the only point of the second city leaves one city, so both the list and its label
    // are hidden; the point list is the placeholder plus two points.
    source.labs.pop_back();
    Open();
    EXPECT_FALSE(List("city")->isVisible());
    EXPECT_FALSE(Child<QLabel>("cityLabel")->isVisible());
    EXPECT_EQ(Items("lab").size(), 3);
}

// The lists stand one under another at their own heights, the extra price
// right under the pickup list, whatever room the page has.
class ClientSummaryLayout : public ClientSummaryTest, public testing::WithParamInterface<bool> {};

TEST_P(ClientSummaryLayout, ListsStackWithoutGaps)
{
    // true runs with one city (city row hidden), false with two.
    const bool oneCity = GetParam();
    if (oneCity)
        source.labs.pop_back();
    Open();
    page->resize(1400, 1000);
    Choose("payment", QStringLiteral("Przelew online"));
    // Lets the resize and the new extra-price text lay out before geometries are read.
    QApplication::processEvents();
    const QRect payment = List("payment")->geometry();
    const QRect city = List("city")->geometry();
    const QRect lab = List("lab")->geometry();
    const QRect extra = Child<QLabel>("extraPrice")->geometry();
    // Tolerance of two list heights between a control and the one above it; a stretched layout on
    // the 1400x1000 page would leave far larger gaps.
    const int gap = 2 * payment.height();
    EXPECT_FALSE(Child<QLabel>("extraPrice")->text().isEmpty());
    if (oneCity) {
        EXPECT_LT(lab.top() - payment.bottom(), gap) << "the pickup list takes the city row's place";
    } else {
        EXPECT_LT(city.top() - payment.bottom(), gap);
        EXPECT_LT(lab.top() - city.bottom(), gap);
    }
    EXPECT_LT(extra.top() - lab.bottom(), gap) << "\"Opłata dodatkowa\" right under the pickup list";
}

// Names each instance after the city count instead of its parameter index.
INSTANTIATE_TEST_SUITE_P(Cities, ClientSummaryLayout, testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("OneCity") : std::string("TwoCities"); });

TEST_F(ClientSummaryTest, LabChosenAtStartIsTheOnlyOneAndLimitsThePayments)
{
    // With this switch and a point already on the order, both lists are locked and the city list
    // hidden.
    source.config["SELECT_LAB_ON_START"] = "1";
    order.lab_id = 2;
    Open();
    EXPECT_FALSE(List("lab")->isEnabled());
    EXPECT_FALSE(List("city")->isEnabled());
    EXPECT_FALSE(List("city")->isVisible());
    EXPECT_EQ(List("lab")->currentText(), u"Foto Rynek");
    EXPECT_EQ(order.lab_id, 2);
    // Only payments offered at point 2 remain: 10 (all points) and 12, not 11.
    EXPECT_EQ(Items("payment"), (QStringList{LoadString(32855), QStringLiteral("Gotówka przy odbiorze"),
                                             QStringLiteral("Za pobraniem")}));
}

TEST_F(ClientSummaryTest, CorrectionChargeCountsPrintsAndGoesBackToZero)
{
    source.config["CORRECTION_ADD_PRICE"] = "0.50";
    Open();
    QLabel* note = Child<QLabel>("correctionNote");
    EXPECT_TRUE(note->isVisible());
    // The note shows the configured per-print charge.
    EXPECT_EQ(note->text(), u"Opłata dodatkowa za korekcję zdjęć: 0.50 PLN za zdjęcie.");

    QCheckBox* correct = Child<QCheckBox>("correctcolors");
    correct->click();
    EXPECT_TRUE(order.correctcolors);
    // Six prints at 0.50 give 3.00, and the amount becomes 12.00 + 3.00 = 15.00; unticking puts
    // both back.
    EXPECT_FLOAT_EQ(order.correctionPrice, 3.0f);
    EXPECT_EQ(Child<QLabel>("amount")->text(), u"15.00 PLN ");
    correct->click();
    EXPECT_FALSE(order.correctcolors);
    EXPECT_FLOAT_EQ(order.correctionPrice, 0.0f);
    EXPECT_EQ(Child<QLabel>("amount")->text(), u"12.00 PLN ");
}

TEST_F(ClientSummaryTest, ChargeFollowsPrintsChangedOnTheSummaryPage)
{
    source.config["CORRECTION_ADD_PRICE"] = "0.50";
    Open();
    Choose("payment", QStringLiteral("Przelew online"));
    Child<QCheckBox>("correctcolors")->click();
    EXPECT_FLOAT_EQ(order.correctionPrice, 3.0f);

    // Back to the summary, two more prints, and forward again: the order
    // is charged for what it holds now, the extra price still counted.
    page->CopyFieldsToRecords();
    prints = 8;
    amount = 16.0f;
    page->OnSetActive();
    // Eight prints at 0.50 give 4.00; 16.00 + 4.00 + 2.50 extra = 22.50, and the tick survives the
    // round trip.
    EXPECT_FLOAT_EQ(order.correctionPrice, 4.0f);
    EXPECT_EQ(Child<QLabel>("amount")->text(), u"22.50 PLN ");
    EXPECT_TRUE(order.correctcolors);
}

TEST_F(ClientSummaryTest, ServerSwitchesHideOptions)
{
    source.config["HIDE_CORRECT_COLORS_OPTION"] = "1";
    source.config["CORRECTION_ADD_PRICE"] = "0.50";
    source.config["HIDE_COMPRESSION_OPTION"] = "1";
    // The order arrives with correction on, yet with the option hidden no charge is made even
    // though a per-print price is configured.
    order.correctcolors = true;
    Open();
    EXPECT_FALSE(Child<QCheckBox>("correctcolors")->isVisible());
    EXPECT_FALSE(Child<QLabel>("correctionNote")->isVisible());
    EXPECT_FALSE(Child<QCheckBox>("compress")->isVisible());
    EXPECT_TRUE(Child<QCheckBox>("sendfacture")->isVisible());
    // The terms box and help are hidden here as well; the terms box appears only when the server
    // gives a terms link, as a later test shows.
    EXPECT_FALSE(Child<QCheckBox>("terms")->isVisible());
    EXPECT_FALSE(Child<QWidget>("help")->isVisible());
    EXPECT_FLOAT_EQ(order.correctionPrice, 0.0f);
}

TEST_F(ClientSummaryTest, ChecksRunInGroupsAndTheLastFailingGroupTakesTheFocus)
{
    Open();
    FillValid();
    Type("nazwisko", QString());
    Type("email", QStringLiteral("jan@example"));

    // Only one box is shown per attempt: the second attempt's message lands at index 1, so the
    // first attempt raised just the email group's message although the surname was empty too, and
    // the focus went to email.
    EXPECT_FALSE(page->OnWizardFinish());
    EXPECT_EQ(box.texts().value(0), LoadString(32835));
    EXPECT_EQ(box.shown.at(0).title, u"Zelvio");
    EXPECT_EQ(box.shown.at(0).icon, MsgIcon::None);
    EXPECT_EQ(Focused(), u"email");

    Type("email", QStringLiteral("jan@example.pl"));
    EXPECT_FALSE(page->OnWizardFinish());
    EXPECT_EQ(box.texts().value(1), LoadString(32823));
    EXPECT_EQ(Focused(), u"nazwisko");

    Type("nazwisko", QStringLiteral("Kowalski"));
    // The server login check runs once, and only after every field check has passed.
    EXPECT_TRUE(page->OnWizardFinish());
    EXPECT_EQ(source.loginQueries, 1);
}

TEST_F(ClientSummaryTest, MaskedFieldsAsTypedAndAsStored)
{
    Open();
    FillValid();
    Type("kod", QStringLiteral("3000"));
    // Four digits leave the postal mask incomplete, so the check fails at that field.
    EXPECT_FALSE(page->OnWizardFinish());
    EXPECT_EQ(box.texts().last(), LoadString(32826));
    EXPECT_EQ(Focused(), u"kod");

    // Both phones untouched.
    Type("kod", QStringLiteral("30001"));
    Type("komorka", QString());
    EXPECT_FALSE(page->OnWizardFinish());
    EXPECT_EQ(box.texts().last(), LoadString(32828));
    // With both phones empty the message puts the focus on the landline field.
    EXPECT_EQ(Focused(), u"telefon");

    // A partly typed phone counts and is kept as shown; the untouched one
    // goes out empty, not as its mask.
    Type("telefon", QStringLiteral("12345"));
    EXPECT_TRUE(page->OnWizardFinish());
    // A partly filled landline passes and is stored with its mask placeholders, while the empty
    // mobile is stored as an empty string and the postal code as bare digits.
    EXPECT_EQ(client.telefon, u"(12) 345-__-__");
    EXPECT_EQ(client.komorka, u"");
    EXPECT_EQ(client.kod, u"30001");
}

TEST_F(ClientSummaryTest, RecordFillsTheFieldsAndLoggedInUserIsNotAskedForLogin)
{
    client.id = 7;
    client.login = QStringLiteral("anna");
    client.nazwisko = QStringLiteral("Nowak");
    client.imie = QStringLiteral("Anna");
    client.ulica = QStringLiteral("Polna 3");
    client.kod = QStringLiteral("00950");
    client.miasto = QStringLiteral("Warszawa");
    client.email = QStringLiteral("anna@example.pl");
    client.komorka = QStringLiteral("501502503");
    Open();
    // Record values are shown through the masks: "00950" displays as "00-950".
    EXPECT_EQ(Child<QLineEdit>("kod")->displayText(), u"00-950");
    EXPECT_EQ(Child<QLineEdit>("komorka")->displayText(), u"501-502-503");
    // A record with an id counts as logged in, so the login field is locked and no login query is
    // made.
    EXPECT_FALSE(Child<QLineEdit>("login")->isEnabled());
    Choose("payment", QStringLiteral("Gotówka przy odbiorze"));
    Choose("lab", QStringLiteral("Foto Centrum"));
    EXPECT_TRUE(page->OnWizardFinish()) << box.texts().join(u'|').toStdString();
    EXPECT_EQ(source.loginQueries, 0);
    EXPECT_EQ(client.kod, u"00950");
    // The postal code goes back as digits, while the mobile keeps the dashes as shown.
    EXPECT_EQ(client.komorka, u"501-502-503");
}

TEST_F(ClientSummaryTest, TextTheCodePageCannotHoldIsRefusedAtItsField)
{
    Open();
    FillValid();
    // setText bypasses key filtering; the emoji cannot be held by the code page, while the Polish
    // letters can.
    Child<QLineEdit>("ulica")->setText(QStringLiteral("Źródlana 5 \U0001F600"));
    EXPECT_FALSE(page->OnWizardFinish());
    // Exactly one box, naming the field by its label, and the check stops before any server query.
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_TRUE(box.texts().first().contains(u"Ulica i numer"));
    EXPECT_EQ(Focused(), u"ulica");
    EXPECT_EQ(source.loginQueries, 0);

    Child<QLineEdit>("ulica")->setText(QStringLiteral("Źródlana 5"));
    EXPECT_TRUE(page->OnWizardFinish());
    EXPECT_EQ(client.ulica, u"Źródlana 5");
}

TEST_F(ClientSummaryTest, TermsMustBeAcceptedWhenTheServerGivesThem)
{
    // The link text from the server appears in the label; without these keys the terms box stays
    // hidden.
    source.config["REGULAMIN_LINK"] = "http://127.0.0.1/regulamin.html";
    source.config["REGULAMIN_LINK_TEXT"] = "Regulamin usług";
    Open();
    FillValid();
    QLabel* link = Child<QLabel>("termsLink");
    EXPECT_TRUE(link->isVisible());
    EXPECT_TRUE(link->text().contains(u"Regulamin usług"));
    EXPECT_FALSE(page->OnWizardFinish());
    // The unchecked terms box is the only failure, so exactly one message is shown.
    EXPECT_EQ(box.texts(), QStringList{LoadString(32836)});
    Child<QCheckBox>("terms")->setChecked(true);
    EXPECT_TRUE(page->OnWizardFinish());
}

TEST_F(ClientSummaryTest, ServerGoneLeavesListsEmptyAndAsksAgainNextTime)
{
    // Every request fails, so both lists stay empty and nothing can be chosen.
    source.serverUp = false;
    Open();
    EXPECT_EQ(List("payment")->count(), 0);
    EXPECT_EQ(List("lab")->count(), 0);
    FillValid(false);
    EXPECT_FALSE(page->OnWizardFinish());
    EXPECT_EQ(box.texts().last(), LoadString(32833));
    // The check that fails points the focus at the pickup list.
    EXPECT_EQ(Focused(), u"lab");

    source.serverUp = true;
    page->OnSetActive();
    // A failed fetch is retried the next time the page is shown, unlike the successful one in the
    // first test.
    EXPECT_EQ(source.labRequests, 2);
    EXPECT_GT(List("payment")->count(), 0);
}

} // namespace
} // namespace zv
