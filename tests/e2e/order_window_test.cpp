// An order made and sent through the real windows against the reference
// server: the start of work's login and pickup point, photos of a folder
// clicked in the main window's folder grid and added in two formats through
// the formats bar and the folder view's add button, a crop frame dragged and
// a red eye marked in the preview, colours changed in the colour dialog, the
// wizard's two pages, the sending window, the payment page with the form
// data the server received; then the order history loading the order back
// and completing another one whose files the server refused. The store ends
// with every prepared file, byte for byte.

#include "app/background_sending.h"
#include "app/main_frame.h"
#include "app/order_views_controller.h"
#include "app/startup_update_checks.h"
#include "base/settings.h"
#include "dialogs/client_summary.h"
#include "dialogs/image_summary.h"
#include "dialogs/order_history_dlg.h"
#include "dialogs/order_summary_page.h"
#include "dialogs/send_queue_dlg.h"
#include "dialogs/sending_order_dlg.h"
#include "dialogs/summary_sheet.h"
#include "dialogs/web_browser_dlg.h"
#include "dialogs/window_dialog_factory.h"
#include "grids/dir_thumbs_list_view.h"
#include "grids/thumbs_dir.h"
#include "grids/thumbs_editor.h"
#include "preview/thumb_preview.h"
#include "tests/order/dispatch_support.h"
#include "widgets/explorer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>

#include <functional>

namespace zv::test {
namespace {

// Acts on whatever modal window is up, every few milliseconds, the way a
// user would: one step per window kind.
class Driver {
public:
    std::function<void(QWidget*)> onModal;

    Driver()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && onModal)
                onModal(modal);
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

template <typename T>
T* Child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

void Choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (index < 0)
        return;
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// A left-button drag as a hand makes it: press, two moves, release.
void Drag(QWidget* widget, QPoint from, QPoint to)
{
    auto send = [widget](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// History actions over the session's document, with its keeping connector
// and recorded waits.
class SessionActions final : public IOrderHistoryActions {
public:
    SessionActions(TZelvioDoc& doc, std::function<_DispatchSeams()> seams) : m_real(doc, ServerAccountSource()), m_doc(doc), m_seams(seams) {}
    bool Fetch(const QMap<QString, QString>& params, TFieldsArray& orders) override
    {
        return m_real.Fetch(params, orders);
    }
    bool ReadLocalCopy(int number, TXmlNode& document) override { return m_real.ReadLocalCopy(number, document); }
    void LoadOrder(TXmlNode& document, int number) override { m_real.LoadOrder(document, number); }
    void SendMissingFiles(int number) override { outcome = m_doc.SendOrder(number, m_seams()); }

    DispatchOutcome outcome = DispatchOutcome::NotStarted;

private:
    TDocHistoryActions m_real;
    TZelvioDoc& m_doc;
    std::function<_DispatchSeams()> m_seams;
};

class WindowOrderTest : public OrderSession {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "the payment page's browser needs a display (xvfb-run)";
    }

    // Sends the session's order through the wizard: payment chosen, terms
    // accepted, "Wyślij zdjęcia". The payment page's text, when one opens.
    DispatchOutcome SendThroughWizard(const QString& payment, QString& paymentPage, int& summaryLines)
    {
        cropShown = false;
        Driver driver;
        int finishes = 0;
        driver.onModal = [&](QWidget* modal) {
            if (auto* sheet = qobject_cast<TSummarySheet*>(modal)) {
                if (sheet->currentId() == TSummarySheet::kSummaryPage) {
                    summaryLines = int(sheet->SummaryPage()->Lines().size());
                    // The first line printed in sepia; its preview shows the
                    // crop frame of its format.
                    if (TImageSummary* line = sheet->SummaryPage()->Lines().value(0)) {
                        Choose(Child<QComboBox>(line, "color"), LoadString(32848));
                        line->LoadPreview();
                        cropShown = line->Preview()->GetToolMode() == TThumbPreview::kToolCrop
                                    && line->Preview()->GetCropFormat() == line->Format()
                                    && !line->Preview()->GetCropRect().IsEmpty();
                    }
                    sheet->next();
                } else if (finishes++ < 3) {
                    TClientSummary* page = sheet->ClientPage();
                    Choose(Child<QComboBox>(page, "payment"), payment);
                    if (QCheckBox* terms = Child<QCheckBox>(page, "terms"); terms && terms->isVisible())
                        terms->setChecked(true);
                    sheet->button(QWizard::FinishButton)->click();
                } else {
                    sheet->reject();
                }
            } else if (auto* browser = qobject_cast<TWebBrowserDlg*>(modal)) {
                browser->Browser()->page()->toPlainText([&paymentPage, browser](const QString& text) {
                    if (text.contains(u"p24_kwota") && paymentPage.isEmpty()) {
                        paymentPage = text;
                        browser->reject();
                    }
                });
            }
        };
        return m_doc->SendOrder(0, Seams());
    }

    TWindowDialogFactory m_factory;
    bool cropShown = false;
};

TEST_F(WindowOrderTest, OrderGoesThroughTheWindowsAndIsCompletedFromTheHistory)
{
    StartServer({{"POST_PART_SIZE", QString()}});
    SetDialogFactory(&m_factory);

    // The start of work: advertisement closed, login as the demo client,
    // the pickup point chosen.
    Settings settings(Path("settings.ini"));
    m_doc = std::make_unique<TZelvioDoc>();
    m_doc->SetSettings(&settings);
    m_doc->SetDocumentsFolder(Path("docs"));
    {
        Driver driver;
        driver.onModal = [](QWidget* modal) {
            if (modal->objectName() == u"TAdvertisementDlg") {
                static_cast<QDialog*>(modal)->reject();
            } else if (modal->objectName() == u"TLoginDlg") {
                Child<QLineEdit>(modal, "userEdit")->setText(QStringLiteral("demo"));
                Child<QLineEdit>(modal, "passwordEdit")->setText(QStringLiteral("demo"));
                Child<QPushButton>(modal, "loginButton")->click();
            } else if (modal->objectName() == u"TSelectLabDlg") {
                Child<QPushButton>(modal, "chooseButton")->click();
            }
        };
        // Server commands wait as in the program: painting, under a notice.
        TServerWaitScope startUp;
        ASSERT_TRUE(m_doc->OnNewDocument());
    }
    TServerWaitScope painting(TServerWaitScope::Kind::Painting);
    ASSERT_EQ(m_doc->Login(), u"demo");
    ASSERT_GE(m_doc->priceList().GetSize(), 2);
    ASSERT_GT(m_doc->LabId(), 0);

    // Photos from a folder in two formats.
    const QString folder = Path("photos");
    QDir().mkpath(folder);
    ASSERT_TRUE(WritePicture(folder + "/morze.jpg", 1800, 1200, 11));
    ASSERT_TRUE(WritePicture(folder + "/portret.jpg", 1200, 1800, 12));
    ASSERT_TRUE(WritePicture(folder + "/oczy.jpg", 1600, 1200, 13));
    const QStringList files = ListPictureFiles(folder);
    ASSERT_EQ(files.size(), 3);
    {
        // In the main window as a customer does it: the folder chosen, its
        // three photos clicked in the folder grid, one click on a format's
        // button, the add button in the folder view with that format chosen
        // in its drop-down, one click on another format's button.
        TMainFrame frame(m_doc.get());
        frame.InitialUpdate(TMainFrame::ReadViewStart());
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        frame.Controller()->ShowFolder(folder);
        QTest::qWait(50);

        auto* grid = frame.findChild<TThumbsDir*>(QStringLiteral("TThumbsDir"));
        ASSERT_TRUE(grid && grid->Items());
        ASSERT_EQ(grid->Items()->GetSize(), 3);
        ASSERT_TRUE(grid->isVisible());
        for (int i = 0; i < 3; ++i) {
            const QRect cell = grid->CellRect(i);
            ASSERT_TRUE(grid->viewport()->rect().contains(cell.center())) << i;
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                              cell.center());
        }
        ASSERT_EQ(grid->SelectedIndexes(), (QList<int>{0, 1, 2}));
        EXPECT_EQ(m_doc->photos().GetSize(), 0);

        auto* first = frame.findChild<QPushButton*>(QStringLiteral("20005"));
        auto* second = frame.findChild<QPushButton*>(QStringLiteral("20010"));
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(first->isVisible() && first->isEnabled());
        QTest::mouseClick(first, Qt::LeftButton);
        ASSERT_EQ(m_doc->photos().GetSize(), 3);

        auto* formats = frame.FolderView()->findChild<QMenu*>(QStringLiteral("formatMenu"));
        auto* add = frame.FolderView()->findChild<QToolButton*>(QStringLiteral("32774"));
        ASSERT_TRUE(formats && add);
        ASSERT_GT(formats->actions().size(), 2);
        formats->actions().at(1)->trigger();
        EXPECT_EQ(frame.FolderView()->ChosenFormat(), 1);
        EXPECT_EQ(add->text(), m_doc->priceList().GetAt(1).name);
        frame.UpdateCommandUI();
        ASSERT_TRUE(add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);

        ASSERT_TRUE(second->isEnabled());
        QTest::mouseClick(second, Qt::LeftButton);

        ASSERT_EQ(m_doc->photos().GetSize(), 3);
        for (const QString& name : files) {
            const QString file = QFileInfo(name).isAbsolute() ? name : folder + u'/' + name;
            const TThumbData* photo = m_doc->photos().Find(file);
            ASSERT_TRUE(photo) << file.toStdString();
            EXPECT_EQ(photo->GetQuantity(0), 0) << file.toStdString();
            EXPECT_EQ(photo->GetQuantity(1), 2) << file.toStdString();
            EXPECT_EQ(photo->GetQuantity(2), 1) << file.toStdString();
        }
        // The order grid shows them.
        QTest::qWait(50);
        auto* orderGrid = frame.View()->OrderGrid();
        ASSERT_TRUE(orderGrid && orderGrid->Items());
        EXPECT_EQ(orderGrid->Items()->GetSize(), 3);
        EXPECT_EQ(grid->SelectedIndexes(), (QList<int>{0, 1, 2}));
    }
    TThumbData* sea = m_doc->photos().GetAt(m_doc->photos().IndexOf(folder + "/morze.jpg"));
    TThumbData* eyes = m_doc->photos().GetAt(m_doc->photos().IndexOf(folder + "/oczy.jpg"));
    ASSERT_TRUE(sea && eyes);

    // The crop frame dragged smaller in the preview, a red eye marked there,
    // colours changed in the colour dialog.
    {
        TThumbPreview preview;
        preview.SetPriceList(&m_doc->priceList());
        preview.resize(900, 700);
        preview.show();
        ASSERT_TRUE(preview.SetPhoto(sea, true));
        preview.HandleCommand(32782);
        preview.ShowCropFrame(1, false, true);
        const QRect frame = preview.TrackerRect();
        ASSERT_FALSE(frame.isEmpty());
        const TRect before = preview.GetCropRect();
        Drag(&preview, frame.bottomRight() - QPoint(1, 1), frame.bottomRight() - QPoint(120, 80));
        EXPECT_NE(sea->GetFormatInfo(1)->CropRect, before);
        EXPECT_LT(sea->GetFormatInfo(1)->CropRect.right - sea->GetFormatInfo(1)->CropRect.left,
                  before.right - before.left);

        ASSERT_TRUE(preview.SetPhoto(eyes, true));
        preview.HandleCommand(32783);
        const QPoint middle = preview.rect().center();
        Drag(&preview, middle, middle + QPoint(4, 4));
        EXPECT_EQ(eyes->GetRedEyeCount(), 1);

        Driver driver;
        driver.onModal = [](QWidget* modal) {
            if (modal->objectName() != u"2013")
                return;
            for (QAbstractSlider* slider : modal->findChildren<QAbstractSlider*>())
                slider->setValue(slider->minimum() + (slider->maximum() - slider->minimum()) * 3 / 5);
            Child<QPushButton>(modal, "1")->click();
        };
        preview.HandleCommand(32784);
        EXPECT_TRUE(eyes->GetBrightness() != 0 || eyes->GetCyanRed() != 0);
    }

    QString paymentPage;
    int lines = 0;
    ASSERT_EQ(SendThroughWizard(QStringLiteral("Przelewy24"), paymentPage, lines), DispatchOutcome::Sent)
        << m_messages.texts().join(u'|').toStdString();
    EXPECT_EQ(lines, 6);
    EXPECT_TRUE(cropShown);
    const QStringList orders = QDir(Path("store/orders")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(orders.size(), 1);
    const int first = orders.first().toInt();
    std::printf("order %d sent through the wizard:\n", first);
    ExpectStoreHoldsPreparedFiles(first, 3);
    EXPECT_TRUE(paymentPage.contains(QStringLiteral("/%1").arg(first))) << paymentPage.toStdString();
    EXPECT_TRUE(paymentPage.contains(u"p24_email=jan.kowalski@example.com")) << paymentPage.toStdString();
    EXPECT_EQ(m_doc->photos().GetSize(), 0);

    // A second order whose files the server refuses ends incomplete: it stays
    // in the window and "trwa wysyłanie..." on the server.
    // The old document goes first: it takes the imaging library down with it.
    // The new one keeps its order files where the first one did.
    const QString workingFolder = m_doc->WorkingFolder();
    m_doc.reset();
    MakeOrder();
    m_doc->SetWorkingFolder(workingFolder);
    ASSERT_TRUE(Control("fault=refuse_files&n=1000"));
    lines = 0;
    paymentPage.clear();
    ASSERT_EQ(SendThroughWizard(QStringLiteral("Gotówka przy odbiorze"), paymentPage, lines),
              DispatchOutcome::Incomplete);
    EXPECT_TRUE(paymentPage.isEmpty());
    EXPECT_EQ(m_doc->photos().GetSize(), 4) << "the incomplete order stays in the window";
    QStringList now = QDir(Path("store/orders")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    now.removeAll(QString::number(first));
    ASSERT_EQ(now.size(), 1);
    const int second = now.first().toInt();
    ASSERT_TRUE(Control("fault=none"));

    // The history: the finished order loads back, the unfinished one is completed.
    _ClientInfo client;
    {
        TServerConnector connector;
        ASSERT_TRUE(connector.GetClientInfo("demo", "demo", client));
    }
    SessionActions actions(*m_doc, [this] { return Seams(); });
    m_received.clear();
    m_accepted.clear();
    Driver driver;
    int step = 0;
    int loadedPhotos = -1;
    std::pair<bool, bool> firstButtons, secondButtons;
    driver.onModal = [&](QWidget* modal) {
        auto* dialog = qobject_cast<TOrderHistoryDlg*>(modal);
        if (!dialog)
            return;
        auto* list = Child<QTableView>(dialog, "orders");
        auto select = [&](int number) {
            for (int row = 0; row < dialog->Model().rowCount(); ++row)
                if (dialog->Model().RowId(row) == number)
                    list->selectRow(row);
        };
        auto buttons = [&] {
            return std::make_pair(Child<QPushButton>(dialog, "load")->isEnabled(),
                                  Child<QPushButton>(dialog, "sendMissing")->isEnabled());
        };
        switch (step++) {
        case 0:
            select(first);
            firstButtons = buttons();
            Child<QPushButton>(dialog, "load")->click();
            loadedPhotos = m_doc->photos().GetSize();
            break;
        case 1:
            select(second);
            secondButtons = buttons();
            Child<QPushButton>(dialog, "sendMissing")->click();
            break;
        default:
            // Closed only once the sending it started is over.
            if (actions.outcome != DispatchOutcome::NotStarted)
                dialog->reject();
        }
    };
    TOrderHistoryDlg history(client, actions);
    history.exec();

    EXPECT_EQ(firstButtons, std::make_pair(true, false));
    EXPECT_EQ(loadedPhotos, 3);
    EXPECT_EQ(secondButtons, std::make_pair(true, true));
    EXPECT_EQ(actions.outcome, DispatchOutcome::Sent);
    std::printf("order %d completed from the history:\n", second);
    ExpectStoreHoldsPreparedFiles(second, 4);
    SetDialogFactory(nullptr);
}

// The background road: the order is sent, "W tle" brings the main window
// back at once, the customer adds photos to the next order meanwhile, and
// the order's final message arrives when its upload is over (in the queue
// window, as there is no tray under the test's display).
TEST_F(WindowOrderTest, OrderSentInTheBackgroundWhileTheCustomerGoesOn)
{
    // A slow link: the upload lasts long enough to be left in the background.
    StartServer({{"POST_PART_SIZE", QString()}}, {}, {"--read-rate", "150000"});
    SetDialogFactory(&m_factory);
    MakeOrder();
    TMainFrame frame(m_doc.get());
    frame.InitialUpdate(TMainFrame::ReadViewStart());
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QTest::qWait(50);
    ASSERT_TRUE(frame.BackgroundSending());

    // "W tle" as soon as it can be pressed; the status bar then says where
    // the order is.
    QTimer leave;
    bool pressed = false;
    bool mainHiddenWhileSending = false;
    leave.setInterval(30);
    QObject::connect(&leave, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != u"TSendingOrderDlg" || !window->isVisible() || pressed)
                continue;
            mainHiddenWhileSending = !frame.isVisible();
            auto* background = window->findChild<QPushButton*>(QStringLiteral("background"));
            if (background && background->isEnabled()) {
                QTest::mouseClick(background, Qt::LeftButton);
                pressed = true;
            }
        }
    });
    leave.start();
    QString paymentPage;
    int lines = 0;
    ASSERT_EQ(SendThroughWizard(QStringLiteral("Gotówka przy odbiorze"), paymentPage, lines), DispatchOutcome::Queued)
        << m_messages.texts().join(u'|').toStdString();
    leave.stop();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(mainHiddenWhileSending);
    EXPECT_TRUE(frame.isVisible()) << "the main window is back at once";
    EXPECT_EQ(m_doc->photos().GetSize(), 0);
    const QStringList orders = QDir(Path("store/orders")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(orders.size(), 1);
    const int number = orders.first().toInt();

    auto* status = frame.findChild<QPushButton*>(QStringLiteral("sendQueueStatus"));
    ASSERT_TRUE(status);
    QTest::qWait(300);
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("Wysyłanie w tle: zlecenie %1, ").arg(number)))
        << status->text().toStdString();

    // The next order meanwhile.
    const QString next = Path("next.jpg");
    ASSERT_TRUE(WritePicture(next, 1200, 900, 21));
    ASSERT_TRUE(m_doc->SetQuantity(next, 0, 2));
    EXPECT_EQ(m_doc->photos().GetSize(), 1);

    TSendQueue& queue = m_doc->SendQueue();
    QElapsedTimer timer;
    timer.start();
    while (queue.Pending() > 0 && timer.elapsed() < 60000)
        QTest::qWait(50);
    ASSERT_EQ(queue.Pending(), 0);
    QTest::qWait(200);
    TSendQueueDlg* window = frame.BackgroundSending()->QueueWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    auto* messages = window->findChild<QLabel*>(QStringLiteral("messages"));
    ASSERT_TRUE(messages);
    // The final message of the order, as the modal road shows it: here
    // the server's configured finish text.
    const QString finish =
        FinishText(TServerConnector().ConfigValue("SEND_ORDER_FINISH_TEXT").text, number).trimmed().split(u'\n').first();
    EXPECT_TRUE(messages->text().contains(finish.trimmed().toHtmlEscaped())) << messages->text().toStdString();
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(m_doc->photos().GetSize(), 1) << "the next order stayed";
    std::printf("order %d sent in the background:\n", number);
    ExpectStoreHoldsPreparedFiles(number, 4);
    SetDialogFactory(nullptr);
}

} // namespace
} // namespace zv::test
