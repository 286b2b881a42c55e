/*
 * Runs the start of work (OnNewDocument) against a reference lab server started from sample data,
 * with every dialog and message box replaced by scripted fakes that write into one shared Journal.
 * JournalMessageBox and ScriptedDialogs register themselves as global seams while they live and
 * unregister when destroyed. Each test calls StartServer first, because Run and Advert both read
 * the server's base address. Run then builds the dialogs for one call, and the test compares the
 * journal, the document and the stored settings.
 */
#include "../net/labserver_process.h"
#include "base/settings.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "order/dialog_factory.h"
#include "order/zelvio_doc.h"
#include "order_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <deque>

namespace zv {
namespace {

using test::Message;

// Everything the start of work showed, in order: "advert <address>",
// "login <user>/<password>/<code>/<remember>", "labs <count>", "message <id>".
using Journal = std::vector<std::string>;

class JournalMessageBox final : public IMessageBox {
public:
    // Because the seam is cleared in the destructor, the box only receives messages while the
    // fixture that owns it is alive.
    explicit JournalMessageBox(Journal& journal) : m_journal(journal) { SetMessageBoxSeam(this); }
    ~JournalMessageBox() override { SetMessageBoxSeam(nullptr); }
    MsgResult Show(const QString& text, const QString&, MsgIcon, MsgButtons) override
    {
        // A text is journalled only when it equals one of these three messages formatted with
        // m_argument; any other text, or the same message with another argument, leaves no entry.
        for (int id : {32795, 32796, 32861})
            if (text == Message(id, m_argument))
                m_journal.push_back("message " + std::to_string(id));
        // Every message is answered Ok, whatever buttons it offers.
        return MsgResult::Ok;
    }
    void SetArgument(const QString& argument) { m_argument = argument; }

private:
    Journal& m_journal;
    QString m_argument;
};

// Answers the login dialog from a script of (result, user, password, code,
// remember); what the dialog was given is journalled.
class ScriptedLogin final : public ILoginDialog {
public:
    struct Answer {
        LoginResult result;
        QString user, password, code;
        bool remember;
    };
    ScriptedLogin(Journal& journal, std::deque<Answer> answers) : m_journal(journal), m_answers(std::move(answers)) {}
    LoginResult Run(_LoginFields& f) override
    {
        // The fields are journalled as the dialog receives them, before any answer, so each entry
        // shows what the previous attempt left behind; remember appears as 0 or 1.
        m_journal.push_back(QString("login %1/%2/%3/%4").arg(f.user, f.password, f.promoCode).arg(f.remember).toStdString());
        // When the script runs out the dialog is cancelled, so Run({}, ...) gives exactly one
        // login entry.
        if (m_answers.empty())
            return LoginResult::Cancel;
        Answer a = m_answers.front();
        m_answers.pop_front();
        // Overwriting the caller's fields is how the document receives the scripted answer.
        f = {a.user, a.password, a.code, a.remember};
        return a.result;
    }

private:
    Journal& m_journal;
    std::deque<Answer> m_answers;
};

class ScriptedLab final : public ISelectLabDialog {
public:
    ScriptedLab(Journal& journal, QString choice) : m_journal(journal), m_choice(std::move(choice)) {}
    bool Run(const std::vector<_LabInfo>& labs, QString& chosenId) override
    {
        m_journal.push_back("labs " + std::to_string(labs.size()));
        // An empty choice cancels the dialog and leaves chosenId untouched.
        if (m_choice.isEmpty())
            return false;
        chosenId = m_choice;
        return true;
    }

private:
    Journal& m_journal;
    QString m_choice;
};

class RecordingAdvert final : public IAdvertisementDialog {
public:
    explicit RecordingAdvert(Journal& journal) : m_journal(journal) {}
    void Show(const QString& address) override { m_journal.push_back("advert " + address.toStdString()); }

private:
    Journal& m_journal;
};

// Hands out the scripted dialogs of one start of work.
class ScriptedDialogs final : public IDialogFactory {
public:
    ScriptedDialogs(std::unique_ptr<ILoginDialog> login, std::unique_ptr<ISelectLabDialog> lab,
                    std::unique_ptr<IAdvertisementDialog> advert)
        : m_login(std::move(login)), m_lab(std::move(lab)), m_advert(std::move(advert))
    {
        SetDialogFactory(this);
    }
    ~ScriptedDialogs() override { SetDialogFactory(nullptr); }

    // Each dialog is moved out on its first request, so a second request for the same kind gets
    // null.
    std::unique_ptr<ILoginDialog> MakeLogin() override { return std::move(m_login); }
    std::unique_ptr<ISelectLabDialog> MakeSelectLab() override { return std::move(m_lab); }
    std::unique_ptr<IAdvertisementDialog> MakeAdvertisement() override { return std::move(m_advert); }
    std::unique_ptr<IOrderWizard> MakeOrderWizard() override { return nullptr; }
    std::unique_ptr<IPaymentBrowser> MakePaymentBrowser() override { return nullptr; }
    std::unique_ptr<ISendingOrderDlg> MakeSendingProgress() override { return nullptr; }

private:
    std::unique_ptr<ILoginDialog> m_login;
    std::unique_ptr<ISelectLabDialog> m_lab;
    std::unique_ptr<IAdvertisementDialog> m_advert;
};

class NewDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Clears the shared currency name so an earlier test's value cannot carry over.
        ResetCurrencyNameForTesting();
    }

    // Starts the reference server on sample data, with one config line changed.
    void StartServer(const QString& from = {}, const QString& to = {})
    {
        const QString data = m_dir.path() + "/data";
        ASSERT_TRUE(test::CopySampleData(data));
        if (!from.isEmpty()) {
            QFile file(data + "/config.ini");
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(file.readAll());
            file.close();
            // A config line that does not match fails the test, instead of letting the server
            // start unchanged.
            ASSERT_TRUE(text.contains(from));
            text.replace(from, to);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
        }
        ASSERT_TRUE(m_server.Start(data, m_dir.path() + "/store"));
        // Points the document's connection at this server; this must happen before Run.
        SetServerBaseAddressForTesting(m_server.BaseAddress());
    }

    std::string Advert() const { return "advert " + m_server.BaseAddress().toStdString() + "pages/advert.html"; }

    // Runs the start of work with the given dialogs.
    bool Run(std::deque<ScriptedLogin::Answer> answers, const QString& labChoice)
    {
        // The factory is local, so it is registered only for the duration of this single
        // OnNewDocument call.
        ScriptedDialogs dialogs(std::make_unique<ScriptedLogin>(m_journal, std::move(answers)),
                                std::make_unique<ScriptedLab>(m_journal, labChoice),
                                std::make_unique<RecordingAdvert>(m_journal));
        m_doc.SetSettings(&m_settings);
        m_doc.SetDocumentsFolder(m_documents);
        // Message 32861 is expected to be formatted with the working folder, so the box compares
        // against that path.
        m_box.SetArgument(m_documents + "/Zelvio");
        return m_doc.OnNewDocument();
    }

    QString Stored(const char* key) const
    {
        // Reads the ini file afresh rather than going through m_settings.
        return QSettings(m_dir.path() + "/settings.ini", QSettings::IniFormat).value(key).toString();
    }

    QTemporaryDir m_dir;
    // Members initialise in declaration order, so m_dir must come first: m_documents and
    // m_settings both use its path, and m_box needs m_journal.
    QString m_documents = m_dir.path() + "/Documents";
    Settings m_settings{m_dir.path() + "/settings.ini"};
    test::LabServerProcess m_server;
    Journal m_journal;
    JournalMessageBox m_box{m_journal};
    TZelvioDoc m_doc;
};

TEST_F(NewDocumentTest, LogsInAfterARefusalChoosesALabAndRemembersTheLogin)
{
    StartServer();
    // The first answer is refused over letter case and the second for a wrong password; the third
    // succeeds and lab "2" is chosen.
    ASSERT_TRUE(Run({{LoginResult::Ok, "Demo", "demo", "", true},     // letter case differs
                     {LoginResult::Ok, "demo", "wrong", "", true},
                     {LoginResult::Ok, "demo", "demo", "wiosna10", true}},
                    "2"));

    // The first dialog opens empty, and each later dialog opens with the previous answer; no
    // fourth login follows the accepted one.
    EXPECT_EQ(m_journal, (Journal{Advert(), "login ///0", "message 32795", "login Demo/demo//1", "message 32795",
                                  "login demo/wrong//1", "labs 6"}));
    EXPECT_EQ(m_doc.Login(), "demo");
    EXPECT_EQ(m_doc.Password(), "demo");
    EXPECT_EQ(m_doc.ClientInfo().login, "demo");
    EXPECT_EQ(m_doc.ClientInfo().punkty, 120);
    EXPECT_EQ(m_doc.PointsText(), "120pkt = 12.00PLN");
    EXPECT_EQ(m_doc.LabId(), 2);
    EXPECT_EQ(m_doc.priceList().GetSize(), 5);
    EXPECT_DOUBLE_EQ(m_doc.SessionOpenPrice(), 2.5);
    EXPECT_EQ(m_doc.WorkingFolder(), m_documents + "/Zelvio");
    EXPECT_EQ(m_doc.OrderFilePath(), m_documents + "/Zelvio/Order.xml");
    EXPECT_TRUE(QFileInfo(m_doc.WorkingFolder()).isDir());

    EXPECT_EQ(m_settings.LastUser(), "demo");
    EXPECT_EQ(m_settings.LastPass(), "demo");
    // The server confirms the code in its own spelling; that one is kept.
    EXPECT_EQ(m_doc.PromoCode(), "WIOSNA10");
    EXPECT_EQ(m_settings.LastPCode(), "WIOSNA10");
    EXPECT_FLOAT_EQ(m_doc.priceList().GetAt(0).minPrices[0].price, 0.53f);
}

TEST_F(NewDocumentTest, RememberedLoginFillsTheDialogAndUntickingForgetsUserAndPassword)
{
    StartServer();
    m_settings.SetLastUser("demo");
    m_settings.SetLastPass("demo");
    m_settings.SetLastPCode("KOD");
    // The remembered values prefill the dialog; unticking remember clears the stored user and
    // password but keeps the code.
    ASSERT_TRUE(Run({{LoginResult::Ok, "demo", "demo", "KOD", false}}, "1"));

    EXPECT_EQ(m_journal, (Journal{Advert(), "login demo/demo/KOD/1", "labs 6"}));
    EXPECT_EQ(m_doc.Login(), "demo");
    EXPECT_EQ(m_doc.LabId(), 1);
    EXPECT_EQ(m_settings.LastUser(), "");
    EXPECT_EQ(m_settings.LastPass(), "");
    EXPECT_EQ(m_settings.LastPCode(), "KOD");
}

TEST_F(NewDocumentTest, AnEmptyRememberedPasswordDeciphersToEmpty)
{
    StartServer();
    m_settings.SetLastUser("demo");
    m_settings.SetLastPass("");
    ASSERT_TRUE(Run({}, ""));
    // Entry 0 is the advert and entry 1 is the only login dialog, since the empty script cancels
    // it: user demo, empty password and code, remember 1.
    EXPECT_EQ(m_journal[1], "login demo//" "/1");
}

TEST_F(NewDocumentTest, NewUserWithTheLabDialogCancelledHasNoPriceList)
{
    StartServer();
    // The NewUser answer is not retried. The lab dialog is then cancelled and message 32796
    // follows, with nobody logged in and only the promo code kept.
    ASSERT_TRUE(Run({{LoginResult::NewUser, "demo", "demo", "KOD", true}}, ""));

    EXPECT_EQ(m_journal, (Journal{Advert(), "login ///0", "labs 6", "message 32796"}));
    EXPECT_EQ(m_doc.Login(), "");
    EXPECT_EQ(m_doc.Password(), "");
    EXPECT_EQ(m_doc.PromoCode(), "KOD");
    EXPECT_EQ(m_doc.ClientInfo().punkty, 20);
    EXPECT_EQ(m_doc.LabId(), 0);
    EXPECT_EQ(m_doc.priceList().GetSize(), 0);
    // Remembered, but with nobody logged in.
    EXPECT_EQ(m_settings.LastUser(), "");
}

TEST_F(NewDocumentTest, WithoutTheLabChoiceThePricesComeForNoLab)
{
    // With lab selection turned off in the config, no lab dialog appears, yet five price entries
    // still arrive for lab 0.
    StartServer("SELECT_LAB_ON_START=1", "SELECT_LAB_ON_START=0");
    ASSERT_TRUE(Run({{LoginResult::Cancel, "", "", "", false}}, "3"));

    EXPECT_EQ(m_journal, (Journal{Advert(), "login ///0"}));
    EXPECT_EQ(m_doc.LabId(), 0);
    EXPECT_EQ(m_doc.priceList().GetSize(), 5);
}

TEST_F(NewDocumentTest, UnreachableServerLeavesEverythingEmpty)
{
    StartServer();
    // The server is stopped after starting, so its address answers nothing: there is no advert,
    // and both login attempts end in messages.
    m_server.Stop();
    ASSERT_TRUE(Run({{LoginResult::Ok, "demo", "demo", "", false}}, "1"));

    // No advertisement, the login fails, no lab dialog, no price list.
    EXPECT_EQ(m_journal, (Journal{"login ///0", "message 32795", "login demo/demo//0", "message 32796"}));
    EXPECT_EQ(m_doc.Login(), "");
    EXPECT_EQ(m_doc.ClientInfo().punkty, 0);
    EXPECT_DOUBLE_EQ(m_doc.SessionOpenPrice(), 0);
    EXPECT_EQ(m_doc.priceList().GetSize(), 0);
}

TEST_F(NewDocumentTest, AWorkingFolderThatCannotBeMadeEndsTheProgram)
{
    // Renaming the advert key removes the advert entry; an ordinary file at the documents path
    // keeps the working folder from being created, so Run returns false after message 32861.
    StartServer("ADVERTISEMENT_START=", "X_ADVERTISEMENT_START=");
    QFile blocker(m_documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(Run({}, "1"));
    EXPECT_EQ(m_journal, (Journal{"login ///0", "labs 6", "message 32861"}));
}

} // namespace
} // namespace zv
