// The login, reminder, pickup point and user data dialogs, driven offscreen
// against the reference server.

#include "base/string_table.h"
#include "dialogs/advertisement_bar.h"
#include "dialogs/dane_uzytkownika_dlg.h"
#include "dialogs/login_dlg.h"
#include "dialogs/remind_password_dlg.h"
#include "dialogs/select_lab_dlg.h"
#include "dialogs/web_browser_dlg.h"
#include "dialogs/window_dialog_factory.h"
#include "net/error_log.h"
#include "net/server_address.h"
#include "order/dispatch.h"
#include "order/sending_progress.h"
#include "tests/dialogs/child_widget.h"
#include "tests/net/labserver_process.h"
#include "tests/support/recording_message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace zv {
namespace {

// One server for the whole binary; each case may change its configuration
// value file before it starts its own when it needs another.
class AccountDialogsTest : public testing::Test {
protected:
    // Copies the sample data into the test folder and rewrites the SHOW_ALL_PROMOTION=1 line of
    // config.ini to the given value. It then starts the server and points both the client's server
    // address and its network program folder at this case. The rewrite takes effect only if the
    // sample file contains that exact text.
    void StartServer(const QString& showAllPromotion)
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString data = m_dir.filePath("data");
        ASSERT_TRUE(test::CopySampleData(data));
        QFile ini(data + "/config.ini");
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(ini.readAll());
        ini.close();
        text.replace("SHOW_ALL_PROMOTION=1", "SHOW_ALL_PROMOTION=" + showAllPromotion);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text.toUtf8());
        ini.close();
        // The server's store lies below the test folder, separate from the copied data.
        ASSERT_TRUE(m_server.Start(data, m_dir.filePath("store")));
        SetServerBaseAddressForTesting(m_server.BaseAddress());
        SetNetProgramFolderForTesting(m_dir.path());
    }
    // Clears the address override after every case, whether or not the case started a server.
    void TearDown() override { SetServerBaseAddressForTesting(QString()); }

    // Runs answer on the next modal dialog that opens.
    static void OnNextModal(std::function<void(QWidget*)> answer)
    {
        // The dialog's exec may not have begun when the timer fires, so with no modal widget yet
        // the check is queued again on the next event loop pass until one appears.
        QTimer::singleShot(0, [answer] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) {
                OnNextModal(answer);
                return;
            }
            answer(modal);
        });
    }

    // Declared before m_server, so the server is destroyed before the folder it uses is removed.
    QTemporaryDir m_dir;
    test::LabServerProcess m_server;
    // Collects the message boxes shown during the case, read through shown and texts().
    test::RecordingMessageBox m_messages;
};

TEST_F(AccountDialogsTest, EscapeGoesOnAsNewUserAndKeepsWhatWasTyped)
{
    StartServer("0");
    TLoginDlg dialog;
    dialog.SetUser("demo");
    dialog.show();
    // The code is typed straight into the edit; Escape must still keep both it and the preset
    // user.
    Child<QLineEdit>(&dialog, "codeEdit")->setText("WIOSNA10");
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.GetPromotionCode(), "WIOSNA10");
    EXPECT_EQ(dialog.User(), "demo");
}

TEST_F(AccountDialogsTest, LoginWithoutUserNameIsRefusedAndTheDialogStays)
{
    StartServer("0");
    TLoginDlg dialog;
    dialog.show();
    // Logging in with an empty user name shows exactly one message and leaves the dialog open.
    QTest::mouseClick(Child<QPushButton>(&dialog, "loginButton"), Qt::LeftButton);
    ASSERT_EQ(m_messages.texts(), QStringList{LoadString(32803)});
    EXPECT_TRUE(dialog.isVisible());

    Child<QLineEdit>(&dialog, "userEdit")->setText("demo");
    Child<QLineEdit>(&dialog, "passwordEdit")->setText("demo");
    QTest::mouseClick(Child<QPushButton>(&dialog, "loginButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Password(), "demo");
    // The successful second attempt adds no message beyond the first refusal.
    EXPECT_EQ(m_messages.shown.size(), 1u);
}

TEST_F(AccountDialogsTest, CodeListModePreselectsNothingNotEvenARememberedCode)
{
    // A value of 1 puts the login dialog into code list mode.
    StartServer("1");
    TLoginDlg dialog;
    dialog.SetUser("demo");
    dialog.SetPromotionCode("WIOSNA10");
    dialog.SetRemember(true);
    // Promotions are loaded before show, since showing asks the source nothing.
    dialog.LoadPromotions();
    dialog.show();
    auto* list = Child<QComboBox>(&dialog, "codeList");
    EXPECT_TRUE(dialog.PromotionListMode());
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(Child<QLabel>(&dialog, "codeListLabel")->isVisible());
    EXPECT_FALSE(Child<QLineEdit>(&dialog, "codeEdit")->isVisible());
    EXPECT_TRUE(Child<QCheckBox>(&dialog, "rememberBox")->isChecked());
    EXPECT_GE(list->count(), 1);
    // Index -1 means nothing is selected, even though a code was set and remember is on.
    EXPECT_EQ(list->currentIndex(), -1);

    QTest::mouseClick(Child<QPushButton>(&dialog, "newUserButton"), Qt::LeftButton);
    EXPECT_TRUE(dialog.NewUserChosen());
    // In list mode with nothing selected, choosing new user gives an empty code, not the code set
    // earlier.
    EXPECT_EQ(dialog.GetPromotionCode(), "");
}

TEST_F(AccountDialogsTest, CodeEditModeShowsTheCallersCodeAndNewUserKeepsIt)
{
    StartServer("0");
    // Only the promotion code is given, so the dialog opens in edit mode showing it.
    _LoginFields fields{"", "", "WIOSNA10", false};
    // The checks run inside the modal loop, because Run blocks until the dialog closes.
    OnNextModal([](QWidget* modal) {
        EXPECT_FALSE(modal->findChild<QComboBox*>("codeList")->isVisible());
        EXPECT_EQ(modal->findChild<QLineEdit*>("codeEdit")->text(), "WIOSNA10");
        EXPECT_EQ(modal->findChild<QLabel*>("remindLink")->toolTip(), LoadString(32852));
        QTest::mouseClick(modal->findChild<QPushButton*>("newUserButton"), Qt::LeftButton);
    });
    TWindowLoginDialog login;
    EXPECT_EQ(login.Run(fields), LoginResult::NewUser);
    EXPECT_EQ(fields.promoCode, "WIOSNA10");
}

// Counts what the dialogs ask; the list mode and codes are its own.
class CountingSource final : public IAccountSource {
public:
    // Answers 1 only for SHOW_ALL_PROMOTION, which puts the login dialog into list mode, and an
    // empty string for any other key.
    QString ConfigVal(const QString& key) override
    {
        asked << key;
        return key == "SHOW_ALL_PROMOTION" ? "1" : QString();
    }
    bool GetPromotions(QStringList& codes) override
    {
        asked << "promotions";
        // Given out of order; the dialog is expected to list them sorted.
        codes << "ZIMA" << "LATO";
        return true;
    }
    bool RemindPassword(const QString&) override { return false; }
    // Fills only the login and the city, which the user data check reads back.
    _ClientInfo ClientInfo(const QString& login, const QString&) override
    {
        asked << "client " + login;
        _ClientInfo info;
        info.login = login;
        info.miasto = "Kraków";
        return info;
    }
    QString BannerAddress() override { return {}; }
    bool FetchOrders(const QMap<QString, QString>&, TFieldsArray&) override { return false; }

    QStringList asked;
};

// The server is asked before a dialog shows, never while it shows.
TEST_F(AccountDialogsTest, DialogsAskTheirSourceBeforeTheyShow)
{
    CountingSource source;
    {
        // A dialog built and shown directly asks its source nothing and shows no list.
        TLoginDlg dialog(source);
        dialog.show();
        EXPECT_TRUE(source.asked.isEmpty()) << "showing asks nothing";
        EXPECT_FALSE(Child<QComboBox>(&dialog, "codeList")->isVisible());
    }

    QStringList askedWhenShown;
    QStringList listed;
    OnNextModal([&](QWidget* modal) {
        // Snapshot taken once the dialog is up, so it holds only what was asked before showing.
        askedWhenShown = source.asked;
        auto* list = modal->findChild<QComboBox*>("codeList");
        for (int i = 0; i < list->count(); ++i)
            listed << list->itemText(i);
        QTest::mouseClick(modal->findChild<QPushButton*>("newUserButton"), Qt::LeftButton);
    });
    _LoginFields fields{"", "", "", false};
    // Run asks for the list mode key and then the codes, both before the dialog appears.
    TWindowLoginDialog(nullptr, source).Run(fields);
    EXPECT_EQ(askedWhenShown, (QStringList{"SHOW_ALL_PROMOTION", "promotions"}));
    // The codes come out sorted, whatever order the source gave.
    EXPECT_EQ(listed, (QStringList{"LATO", "ZIMA"}));

    source.asked.clear();
    QString city;
    OnNextModal([&](QWidget* modal) {
        askedWhenShown = source.asked;
        auto* rows = modal->findChild<QTreeWidget*>();
        // Row 6 holds the city, the seventh of the nine user data rows.
        city = rows->topLevelItem(6)->text(1);
        modal->close();
    });
    // ShowForUser fetches the client info first and only then shows the dialog.
    TDaneUzytkownikaDlg::ShowForUser(source, "demo", "demo", nullptr);
    EXPECT_EQ(askedWhenShown, QStringList{"client demo"});
    EXPECT_EQ(city, "Kraków");
}

// The reminder: an empty address sends nothing and says nothing; a known
// address is confirmed, an unknown one refused.
// Without a server there is no banner: the bar hides instead of showing an
// empty white box, and says so for its band to hide too.
TEST_F(AccountDialogsTest, BarWithoutABannerHides)
{
    CountingSource source;
    QWidget band;
    // Owned by band through its Qt parent, so there is no separate delete.
    auto* bar = new TAdvertisementBar(&band, source);
    band.show();
    QSignalSpy missing(bar, &TAdvertisementBar::bannerMissing);
    // CountingSource returns an empty banner address, so loading finds no banner.
    bar->LoadBanner();
    EXPECT_FALSE(bar->isVisibleTo(&band));
    // No browser is created when the banner is missing.
    EXPECT_EQ(bar->Browser(), nullptr);
    EXPECT_EQ(missing.count(), 1);
}

TEST_F(AccountDialogsTest, PasswordReminder)
{
    StartServer("0");
    TLoginDlg dialog;
    dialog.show();
    auto* link = Child<QLabel>(&dialog, "remindLink");
    const struct {
        const char* email;
        QStringList messages;
    } cases[] = {
        {"", {}},
        {"jan.kowalski@example.com", {LoadString(32850)}},
        {"nobody@example.com", {LoadString(32849)}},
    };
    // Each pass opens the reminder from the link, fills in the address and presses remind; the
    // message list is cleared first so each case sees only its own messages.
    for (const auto& c : cases) {
        m_messages.shown.clear();
        const QString email = QString::fromUtf8(c.email);
        OnNextModal([email](QWidget* modal) {
            // An ASSERT inside the lambda returns only from the lambda, not from the test.
            ASSERT_NE(qobject_cast<TRemindPasswordDlg*>(modal), nullptr);
            modal->findChild<QLineEdit*>("emailEdit")->setText(email);
            QTest::mouseClick(modal->findChild<QPushButton*>("remindButton"), Qt::LeftButton);
        });
        // Emitting the signal directly opens the reminder as a click on the link would.
        emit link->linkActivated("remind");
        EXPECT_EQ(m_messages.texts(), c.messages) << c.email;
        // The login dialog stays open after the reminder, whatever its outcome.
        EXPECT_TRUE(dialog.isVisible());
    }
}

TEST_F(AccountDialogsTest, PickupPointsAreSortedTheFirstPreselectedAndItsIdReturned)
{
    // Given out of name order and with ids 7 and 3, so both the sorting and the returned id can be
    // seen.
    const std::vector<_LabInfo> labs = {
        {7, "Foto Rynek", "Kraków", "Rynek Główny 12"},
        {3, "Foto Kazimierz", "Kraków", "ul. Szeroka 3"},
    };
    QString chosen;
    TSelectLabDlg dialog(labs, chosen);
    dialog.show();
    auto* list = Child<QListWidget>(&dialog, "labList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Foto Kazimierz");
    EXPECT_EQ(list->currentRow(), 0);
    // Preselecting the first sorted row already writes its id into chosen, before any user action.
    EXPECT_EQ(chosen, "3");
    EXPECT_EQ(Child<QPlainTextEdit>(&dialog, "labDescription")->toPlainText(), "ul. Szeroka 3");
    // The title bar offers no close button.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);

    list->setCurrentRow(1);
    EXPECT_EQ(chosen, "7");
    EXPECT_EQ(Child<QPlainTextEdit>(&dialog, "labDescription")->toPlainText(), "Rynek Główny 12");
}

TEST_F(AccountDialogsTest, OnePickupPointIsChosenWithWybierz)
{
    const std::vector<_LabInfo> labs = {{12, "Foto Rynek", "Kraków", "Rynek Główny 12"}};
    QString chosen;
    OnNextModal([](QWidget* modal) {
        QTest::mouseClick(modal->findChild<QPushButton*>("chooseButton"), Qt::LeftButton);
    });
    TWindowSelectLabDialog dialog;
    // Even with a single point the chooser opens and waits; Run returns true once the choose
    // button is pressed.
    EXPECT_TRUE(dialog.Run(labs, chosen));
    EXPECT_EQ(chosen, "12");
}

TEST_F(AccountDialogsTest, UserDataListsEveryFieldUnderItsLabel)
{
    _ClientInfo info;
    info.login = "demo";
    info.imie = "Jan";
    info.nazwisko = "Kowalski";
    info.email = "jan@example.com";
    info.ulica = "ul. Długa 5";
    info.kod = "30-001";
    info.miasto = "Kraków";
    info.telefon = "12 345 67 89";
    info.komorka = "600 100 200";
    TDaneUzytkownikaDlg dialog(info);
    auto* list = Child<QTreeWidget>(&dialog, "userDataList");
    // Expected values in row order; the labels come from consecutive string ids starting at the
    // first label's id.
    const QStringList values = {info.login, info.imie,   info.nazwisko, info.email,  info.ulica,
                                info.kod,   info.miasto, info.telefon,  info.komorka};
    ASSERT_EQ(list->topLevelItemCount(), 9);
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(list->topLevelItem(row)->text(0), LoadString(32811 + row));
        EXPECT_EQ(list->topLevelItem(row)->text(1), values[row]);
    }
}

TEST_F(AccountDialogsTest, FactoryMakesEveryWindow)
{
    TWindowDialogFactory factory;
    // Each factory method must return an object; none of them is shown.
    EXPECT_NE(factory.MakeLogin(), nullptr);
    EXPECT_NE(factory.MakeSelectLab(), nullptr);
    EXPECT_NE(factory.MakeAdvertisement(), nullptr);
    EXPECT_NE(factory.MakePaymentBrowser(), nullptr);
    EXPECT_NE(factory.MakeOrderWizard(), nullptr);
    EXPECT_NE(factory.MakeSendingProgress(), nullptr);
}

TEST(PaymentFormBody, PolishLettersArePostedInCodePage1250)
{
    // Polish letters become single code page 1250 bytes, while the rest of the form stays as
    // written.
    EXPECT_EQ(PaymentFormBody(QStringLiteral("p24_adres=ul. Długa 5&p24_miasto=Łódź")),
              QByteArray("p24_adres=ul. D\xb3uga 5&p24_miasto=\xa3\xf3" "d\x9f"));
    // Text with a character outside the code page is posted as UTF-8 instead.
    EXPECT_EQ(PaymentFormBody(QStringLiteral("a=\U0001F600")), QStringLiteral("a=\U0001F600").toUtf8());
}

} // namespace
} // namespace zv
