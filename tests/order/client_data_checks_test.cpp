// The client data page's e-mail test and Finish checks.

#include "order/client_data_checks.h"

#include "records/client_info.h"
#include "records/order_info.h"
#include "tests/support/recording_message_box.h"

#include <gtest/gtest.h>

#include <functional>

namespace zv {
namespace {

struct EmailCase {
    const char* name;
    const char* text;
    bool valid;
};

class EmailTest : public testing::TestWithParam<EmailCase> {};

TEST_P(EmailTest, Validity)
{
    // Streaming the input after the comparison makes a failing case name the address it checked.
    EXPECT_EQ(IsValidEmail(QString::fromUtf8(GetParam().text)), GetParam().valid) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmailTest,
    testing::Values(EmailCase{"ShortestUsual", "ab@c.d", true},
                    EmailCase{"Typical", "jan.kowalski@example.com", true},
                    EmailCase{"FourAfterLastDot", "ab@cd.info", false},
                    EmailCase{"UnderscoreBeforeAt", "jan_k@example.pl", true},
                    EmailCase{"UnderscoreAfterAt", "jan@ex_ample.pl", false},
                    EmailCase{"TwoAtSigns", "a@b@c.pl", false},
                    EmailCase{"PolishLetter", "ją@example.pl", false},
                    EmailCase{"EndsInItsOnlyDot", "abc@d.", true},
                    EmailCase{"FourCharacters", "a@.b", false},
                    EmailCase{"NoDot", "abcd@ef", false},
                    EmailCase{"NoAt", "abcd.ef", false},
                    EmailCase{"UpperCaseAndHyphen", "A-B@X-Y.PL", true},
                    EmailCase{"Blank", "a b@c.pl", false},
                    EmailCase{"Plus", "a+b@c.pl", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MaskedField, InputAndFilled)
{
    // MaskedInput keeps only the typed digits and drops the mask's separators and blanks, so
    // "30-001" gives "30001".
    EXPECT_EQ(MaskedInput("30-001", kPostalCodeMask), "30001");
    // A half-typed code keeps the digits it has: "30-01_" gives the four digits "3001", not an
    // error.
    EXPECT_EQ(MaskedInput("30-01_", kPostalCodeMask), "3001");
    EXPECT_EQ(MaskedInput("__-___", kPostalCodeMask), "");
    // A phone counts as filled once any digit is typed into the mask, as the "(1_)" case shows. A
    // mask of blanks or an empty string does not count.
    EXPECT_FALSE(IsMaskedFieldFilled("(__) ___-__-__", kPhoneMask));
    EXPECT_FALSE(IsMaskedFieldFilled("", kPhoneMask));
    EXPECT_TRUE(IsMaskedFieldFilled("(1_) ___-__-__", kPhoneMask));
    EXPECT_TRUE(IsMaskedFieldFilled("600-100-200", kMobileMask));
}

// A new client whose page would pass every check.
struct Page {
    _ClientInfo client;
    _OrderInfo order;
    _ClientPageState state;
    bool loginTaken = false;

    // Every required field is filled and the retyped password matches. The mobile is left as its
    // bare mask because one phone number is enough. A pickup point and a payment are chosen, and
    // client id is left untouched, so the account fields are checked.
    Page()
    {
        client.nazwisko = "Kowalski";
        client.imie = "Jan";
        client.ulica = "ul. Długa 5";
        client.kod = "30-001";
        client.miasto = "Kraków";
        client.telefon = "(12) 345-67-89";
        client.komorka = "___-___-___";
        client.email = "jan@example.pl";
        client.login = "jan";
        client.password = "tajne";
        state.retypedPassword = "tajne";
        order.lab_id = 3;
        order.payment_id = 2;
    }
};

// Each case edits a default Page through change and states which message and focused field
// CheckClientFinish must report.
struct FinishCase {
    const char* name;
    std::function<void(Page&)> change;
    int messageId; // 0: passes
    ClientField focus;
};

class Finish : public testing::TestWithParam<FinishCase> {};

TEST_P(Finish, ReportsTheLastFailingGroup)
{
    Page page;
    GetParam().change(page);
    int asked = 0;
    // The query lambda checks that CheckClientFinish hands over exactly the client's login and
    // e-mail. Its result, loginTaken, decides whether the login counts as already taken.
    const _FinishCheck check = CheckClientFinish(page.client, page.order, page.state,
                                                 [&](const QString& login, const QString& email) {
                                                     ++asked;
                                                     EXPECT_EQ(login, page.client.login);
                                                     EXPECT_EQ(email, page.client.email);
                                                     return page.loginTaken;
                                                 });
    // Passing and a zero message id must agree, so a case cannot pass while still carrying a
    // message.
    EXPECT_EQ(check.passed, GetParam().messageId == 0);
    EXPECT_EQ(check.messageId, GetParam().messageId);
    EXPECT_EQ(check.focus, GetParam().focus);
}

// This leaves the page as built, for cases that expect the default page to pass.
const auto kNone = [](Page&) {};

// Where several checks fail, the case table fixes which one is reported. The e-mail outranks the
// surname, and the pickup point outranks both the first name and the payment. Unaccepted terms
// outrank everything else.
INSTANTIATE_TEST_SUITE_P(
    Cases, Finish,
    testing::Values(
        FinishCase{"AllFilled", kNone, 0, ClientField::None},
        FinishCase{"SurnameMissing", [](Page& p) { p.client.nazwisko.clear(); }, 32823, ClientField::Nazwisko},
        FinishCase{"SurnameMissingAndEmailInvalidShowsEmail",
                   [](Page& p) {
                       // Both the surname and the e-mail fail here, and the e-mail message 32835
                       // is the one expected.
                       p.client.nazwisko.clear();
                       p.client.email = "jan@example.info";
                   },
                   32835, ClientField::Email},
        FinishCase{"FirstNameMissing", [](Page& p) { p.client.imie.clear(); }, 32824, ClientField::Imie},
        FinishCase{"StreetMissing", [](Page& p) { p.client.ulica.clear(); }, 32825, ClientField::Ulica},
        FinishCase{"PostalCodeFourDigits", [](Page& p) { p.client.kod = "30-01_"; }, 32826, ClientField::Kod},
        FinishCase{"TownMissing", [](Page& p) { p.client.miasto.clear(); }, 32827, ClientField::Miasto},
        FinishCase{"NoPhone", [](Page& p) { p.client.telefon = "(__) ___-__-__"; }, 32828, ClientField::Telefon},
        FinishCase{"OnlyMobile",
                   [](Page& p) {
                       // With the landline blank, a typed mobile alone lets the page pass.
                       p.client.telefon = "(__) ___-__-__";
                       p.client.komorka = "600-100-200";
                   },
                   0, ClientField::None},
        FinishCase{"LoginMissing", [](Page& p) { p.client.login.clear(); }, 32829, ClientField::Login},
        FinishCase{"PasswordMissing", [](Page& p) { p.client.password.clear(); }, 32830, ClientField::Password},
        FinishCase{"PasswordsDiffer", [](Page& p) { p.state.retypedPassword = "tajni"; }, 32831,
                   ClientField::RetypedPassword},
        FinishCase{"LoginTaken", [](Page& p) { p.loginTaken = true; }, 32832, ClientField::Login},
        FinishCase{"LoggedInUserNeedsNoAccountFields",
                   [](Page& p) {
                       // A nonzero client id skips the login, password and taken-login checks,
                       // even with all three failing.
                       p.client.id = 1;
                       p.client.login.clear();
                       p.client.password.clear();
                       p.loginTaken = true;
                   },
                   0, ClientField::None},
        FinishCase{"NoPickupPoint", [](Page& p) { p.order.lab_id = 0; }, 32833, ClientField::Lab},
        FinishCase{"NoPayment", [](Page& p) { p.order.payment_id = 0; }, 32834, ClientField::Payment},
        FinishCase{"PickupOverPersonalData",
                   [](Page& p) {
                       // The first name, the pickup point and the payment all fail, and the pickup
                       // point's message 32833 and focus are expected.
                       p.client.imie.clear();
                       p.order.lab_id = 0;
                       p.order.payment_id = 0;
                   },
                   32833, ClientField::Lab},
        FinishCase{"EmailMissing", [](Page& p) { p.client.email.clear(); }, 32835, ClientField::Email},
        FinishCase{"TermsNotAcceptedStopsAll",
                   [](Page& p) {
                       // Terms that were shown but not accepted give 32836 even though the e-mail
                       // is also missing.
                       p.state.termsShown = true;
                       p.client.email.clear();
                   },
                   32836, ClientField::Terms},
        FinishCase{"TermsAccepted",
                   [](Page& p) {
                       p.state.termsShown = true;
                       p.state.termsAccepted = true;
                   },
                   0, ClientField::None}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing town must stop the check before the server query runs, and it must leave the postal
// code as typed. Only a passing check rewrites the masked fields.
TEST(FinishChecks, ServerIsAskedOnlyAfterTheRestOfTheFirstGroupAndKodKeepsTheDigits)
{
    Page page;
    int asked = 0;
    // The comma operator counts the call and then answers false, meaning the login is free.
    const auto query = [&](const QString&, const QString&) { return ++asked, false; };
    page.client.telefon = "(1_) ___-__-__"; // partly typed counts as filled, kept as shown
    page.client.miasto.clear();
    EXPECT_FALSE(CheckClientFinish(page.client, page.order, page.state, query).passed);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(page.client.kod, "30-001"); // untouched on failure

    page.client.miasto = "Kraków";
    EXPECT_TRUE(CheckClientFinish(page.client, page.order, page.state, query).passed);
    EXPECT_EQ(asked, 1);
    // On success the postal code is replaced by its digits, while the partly typed landline keeps
    // its mask characters.
    EXPECT_EQ(page.client.kod, "30001");
    EXPECT_EQ(page.client.telefon, "(1_) ___-__-__");
    EXPECT_EQ(page.client.komorka, "") << "its mask alone is no number";
}

// RunClientFinish reports the failing field through focus and shows the check's message in a box,
// which the recording box captures.
TEST(FinishChecks, FailureIsShownInAPlainBoxWithTheProgramTitle)
{
    test::RecordingMessageBox box;
    Page page;
    page.client.nazwisko.clear();
    ClientField focus = ClientField::None;
    EXPECT_FALSE(RunClientFinish(page.client, page.order, page.state, {}, &focus));
    EXPECT_EQ(focus, ClientField::Nazwisko);
    // Exactly one box is expected for one failed check.
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].text, "Musisz podać Nazwisko");
    EXPECT_EQ(box.shown[0].title, "Zelvio");
    EXPECT_EQ(box.shown[0].icon, MsgIcon::None);
    EXPECT_EQ(box.shown[0].buttons, MsgButtons::Ok);

    page.client.nazwisko = "Kowalski";
    EXPECT_TRUE(RunClientFinish(page.client, page.order, page.state, {}, &focus));
    // A passing run shows no further box, so the count stays at one.
    EXPECT_EQ(box.shown.size(), 1u);
}

} // namespace
} // namespace zv
