// The embedded browser and its dialogs against loopback pages: form posts,
// swallowed keys, no context menu, no local files, advertisement sizing.

#include "dialogs/web_browser_dlg.h"
#include "tests/net/labserver_process.h"
#include "tests/widgets/page_server.h"
#include "widgets/explorer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace zv {
namespace {

// A bound on every wait in these tests: page loads, script results and the advertisement's fitted
// signal.
constexpr int kLoadMs = 20000;

class BrowserTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tests need a real window system, so they are skipped when no display is set.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "the embedded browser needs a display (xvfb-run)";
        // The no-scroll flag is shared between browsers, so it is reset here; a test reading
        // BrowserNoScroll then sees only what its own dialog did.
        SetBrowserNoScroll(false);
    }

    static bool WaitLoaded(CExplorer* browser)
    {
        QSignalSpy done(browser, &CExplorer::documentComplete);
        // documentComplete carries a success flag as its first argument. The result is false both
        // on a timeout and on a load that reports failure.
        return done.wait(kLoadMs) && done.first().first().toBool();
    }

    static QVariant Eval(CExplorer* browser, const QString& script)
    {
        QVariant result;
        bool finished = false;
        // runJavaScript is asynchronous, so the result comes back through the callback, and the
        // event loop is spun until it arrives. On a timeout the result is an invalid QVariant.
        browser->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            finished = true;
        });
        if (!QTest::qWaitFor([&] { return finished; }, kLoadMs))
            return {};
        return result;
    }

    static QWidget* RenderWidget(CExplorer* browser)
    {
        // Mouse input goes to the focus proxy, the widget that renders the page, when there is
        // one.
        return browser->focusProxy() ? browser->focusProxy() : browser;
    }

    static bool MenuShown()
    {
        // Any visible QMenu among the top-level widgets counts as a shown context menu.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w) && w->isVisible())
                return true;
        return false;
    }

    // gtest builds a new fixture for each test, so each test gets its own loopback server and
    // request log.
    test::PageServer m_pages;
};

TEST_F(BrowserTest, FormDataReachesThePaymentPageAsAPostWithTheFormHeader)
{
    QTemporaryDir dir;
    test::LabServerProcess server;
    // The lab server runs the source tree's data pages with a store in the temporary directory.
    ASSERT_TRUE(server.Start(test::SourceDir() + "/labserver/data", dir.filePath("store")));
    // The body is form-encoded and holds a percent-escaped non-ASCII byte, so it must reach the
    // server unchanged.
    const QByteArray body = "p24_id_sprzedawcy=10007&p24_kwota=1250&p24_opis=Zam%F3wienie+17&p24_email=jan%40example.com";

    TWebBrowserDlg dialog(server.BaseAddress() + "przelewy24.php", body, "Realizacja płatności");
    dialog.show();
    ASSERT_TRUE(WaitLoaded(dialog.Browser()));
    const QString text = Eval(dialog.Browser(), "document.body.innerText").toString();
    EXPECT_TRUE(text.contains("POST /przelewy24.php")) << text.toStdString();
    const QString pre = Eval(dialog.Browser(), "document.querySelector('pre').textContent").toString();
    // The page prints one field per line inside pre, so joining the lines with & must rebuild the
    // posted body exactly.
    EXPECT_EQ(pre.trimmed().split('\n').join('&').toStdString(), body.toStdString());
    EXPECT_EQ(dialog.windowTitle(), "Realizacja płatności");

    // The same through a capturing peer: the exact body and the header.
    m_pages.SetPage("/pay", "<html><body>ok</body></html>");
    // The same post is sent to the loopback server, which records the raw request, so method, body
    // and header can be compared directly.
    dialog.Browser()->Navigate2(m_pages.Address("/pay"), body);
    ASSERT_TRUE(WaitLoaded(dialog.Browser()));
    const auto requests = m_pages.RequestsFor("/pay");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_TRUE(requests[0].headers.toLower().contains("content-type: application/x-www-form-urlencoded"));
}

TEST_F(BrowserTest, ReloadNewWindowOpenAndPrintKeysNeverReachThePage)
{
    // The page notes every key but the bare modifiers.
    m_pages.SetPage("/keys", "<html><body><input id=f autofocus><script>window.keys=[];"
                             "document.addEventListener('keydown',function(e){"
                             "if(e.key!=='Control')window.keys.push(e.key);},true);"
                             "</script></body></html>");
    CExplorer browser;
    browser.resize(400, 300);
    browser.show();
    browser.Navigate2(m_pages.Address("/keys"));
    ASSERT_TRUE(WaitLoaded(&browser));
    browser.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&browser));
    // The pause lets the engine take keyboard focus before the keys arrive.
    QTest::qWait(500);

    // Through the window, as the window system delivers keys, at a typist's pace.
    QWindow* window = browser.windowHandle();
    // Keys go to the QWindow, the way the window system delivers them, with a 100 ms pause after
    // each.
    const auto press = [window](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(window, key, modifiers);
        QTest::qWait(100);
    };
    // F5 and Ctrl+N, Ctrl+O and Ctrl+P must be swallowed; only a and b should reach the page.
    press(Qt::Key_F5);
    press(Qt::Key_N, Qt::ControlModifier);
    press(Qt::Key_O, Qt::ControlModifier);
    press(Qt::Key_P, Qt::ControlModifier);
    press(Qt::Key_A);
    press(Qt::Key_B);
    QTest::qWait(1500);

    // The page's listener skips only the Control key itself, so a Ctrl shortcut that got through
    // would add its letter here.
    EXPECT_EQ(Eval(&browser, "window.keys.join(',')").toString().toStdString(), "a,b");
    EXPECT_EQ(Eval(&browser, "document.getElementById('f').value").toString().toStdString(), "ab");
    // A single request for /keys shows that F5 did not reload the page.
    EXPECT_EQ(m_pages.RequestsFor("/keys").size(), 1);
}

TEST_F(BrowserTest, RightClickShowsNoMenu)
{
    m_pages.SetPage("/menu", "<html><body style='height:280px'>text to click</body></html>");
    CExplorer browser;
    browser.resize(400, 300);
    browser.show();
    browser.Navigate2(m_pages.Address("/menu"));
    ASSERT_TRUE(WaitLoaded(&browser));
    QTest::qWait(300);
    QTest::mouseClick(RenderWidget(&browser), Qt::RightButton, {}, QPoint(50, 50));
    QTest::qWait(1500);
    EXPECT_FALSE(MenuShown());
}

TEST_F(BrowserTest, LocalFilesAreNeverOpened)
{
    // This page tries to jump to a local file by script.
    m_pages.SetPage("/jump", "<html><body><script>location.href='file:///etc/hostname';</script></body></html>");
    CExplorer browser;
    browser.show();
    browser.Navigate2("file:///etc/hostname");
    QTest::qWait(500);
    // After a direct request for a file URL, the browser holds no URL or a non-local one.
    EXPECT_TRUE(browser.url().isEmpty() || !browser.url().isLocalFile());

    browser.Navigate2(m_pages.Address("/jump"));
    ASSERT_TRUE(WaitLoaded(&browser));
    QTest::qWait(1000);
    // The scripted jump is not followed, so the URL stays at /jump.
    EXPECT_EQ(browser.url().toString(), m_pages.Address("/jump"));
}

TEST_F(BrowserTest, APageThatCannotBeLoadedIsReportedAndShownByTheEngine)
{
    CExplorer browser;
    browser.show();
    QSignalSpy done(&browser, &CExplorer::documentComplete);
    browser.Navigate2("http://127.0.0.1:9/");
    ASSERT_TRUE(done.wait(kLoadMs));
    // A failed load still emits documentComplete, with false.
    EXPECT_FALSE(done.first().first().toBool());
}

struct SizeCase {
    const char* name;
    const char* body;
    QSize page;
};

// PrintTo makes gtest name a case by its name instead of dumping its bytes.
void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The advertisement cases reuse the fixture's display check and page server, with one case per
// instantiation.
class AdvertisementSizeTest : public BrowserTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(AdvertisementSizeTest, TheDialogTakesThePageSizeAndIsCentred)
{
    const SizeCase& c = GetParam();
    m_pages.SetPage("/ad", QByteArray("<html>") + c.body + "</html>");
    TAdvertisementDlg dialog(m_pages.Address("/ad"));
    QSignalSpy fitted(&dialog, &TAdvertisementDlg::fitted);
    dialog.show();
    ASSERT_TRUE(fitted.wait(kLoadMs));
    QTest::qWait(200);
    // Only a body styled with both width and height sets the size; otherwise the default of 450 x
    // 400 is used, the same default that BodySize returns.
    EXPECT_EQ(fitted.last().first().toSize(), c.page);
    EXPECT_EQ(dialog.Browser()->size(), c.page);
    EXPECT_EQ(dialog.windowTitle(), "Wiadomość dla użytkownika");
    const QPoint screenCentre = dialog.screen()->availableGeometry().center();
    // The dialog centre must lie within 4 pixels, measured as the Manhattan length, of the centre
    // of the available screen area.
    EXPECT_LE((dialog.frameGeometry().center() - screenCentre).manhattanLength(), 4);
}

INSTANTIATE_TEST_SUITE_P(Pages, AdvertisementSizeTest,
                         testing::Values(SizeCase{"Styled", "<body style='width:300px;height:200px'>ad</body>", {300, 200}},
                                         SizeCase{"NoStyle", "<body>ad</body>", {450, 400}},
                                         SizeCase{"OnlyWidth", "<body style='width:300px'>ad</body>", {450, 400}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrowserTest, AnAdvertisementThatNeverLoadsCanBeClosed)
{
    // The page never loads, so only the close button can end the dialog.
    QTcpServer silent; // takes the connection and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The timer fires while Show is still running, finds the modal advertisement dialog and clicks
    // its close button. The elapsed-time check then shows that Show returned soon after the click.
    QTimer::singleShot(1500, [] {
        auto* dialog = qobject_cast<TAdvertisementDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    TWindowAdvertisementDialog advertisement;
    advertisement.Show(QStringLiteral("http://127.0.0.1:%1/ad").arg(silent.serverPort()));
    EXPECT_LT(clock.elapsed(), 10000);
    // Showing an advertisement leaves the no-scroll flag set.
    EXPECT_TRUE(BrowserNoScroll());
}

TEST_F(BrowserTest, PaymentWindowOpensWhereItWasLastClosed)
{
    // The first dialog is placed and then closed in its own scope, so it is destroyed before the
    // second one opens.
    QRect placed;
    {
        TWebBrowserDlg dialog(QString(), QByteArray(), "Realizacja płatności");
        dialog.show();
        QTest::qWait(200);
        dialog.setGeometry(130, 120, 640, 480);
        QTest::qWait(200);
        placed = dialog.geometry();
        dialog.reject();
    }
    TWebBrowserDlg again(QString(), QByteArray(), "Realizacja płatności");
    again.show();
    QTest::qWait(200);
    // The new dialog opens at the same geometry the closed one had.
    EXPECT_EQ(again.geometry(), placed);
}

TEST(BodySize, LeadingDigitsOfEachValue)
{
    // Only the leading digits of each value count: "200.5px" gives 200. An empty value, a
    // non-numeric value or no list at all gives 450 x 400.
    EXPECT_EQ(CExplorer::BodySize(QVariantList{"450px", "120px"}), QSize(450, 120));
    EXPECT_EQ(CExplorer::BodySize(QVariantList{"300", "200.5px"}), QSize(300, 200));
    EXPECT_EQ(CExplorer::BodySize(QVariantList{"", "200px"}), QSize(450, 400));
    EXPECT_EQ(CExplorer::BodySize(QVariantList{"auto", "200px"}), QSize(450, 400));
    EXPECT_EQ(CExplorer::BodySize(QVariant()), QSize(450, 400));
}

} // namespace
} // namespace zv
