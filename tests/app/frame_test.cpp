// The main window and its view driven offscreen: command routing, the
// window-side order functions, the panel, the bars and the remembered state.

#include "app/command_actions.h"
#include "app/command_router.h"
#include "app/main_frame.h"
#include "app/order_views_controller.h"
#include "app/qt_message_box.h"
#include "base/string_table.h"
#include "app/zelvio_view.h"
#include "base/settings.h"
#include "dialogs/formaty_bar.h"
#include "dialogs/order_info_bar.h"
#include "grids/dir_thumbs_list_view.h"
#include "grids/dir_tree_bar.h"
#include "grids/thumbs_dir.h"
#include "grids/thumbs_editor.h"
#include "imaging/imaging_library.h"
#include "preview/thumb_preview.h"
#include "tests/app/order_fixture.h"
#include "tests/support/recording_message_box.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace zv {
namespace {

// Settings and saved orders of these tests go to a scratch home, set before
// anything reads the settings' location.
const struct ScratchHome {
    // Runs during static initialisation, before any test, so the settings location is worked out
    // from the scratch HOME. The directory is static, so it lasts until the program exits.
    ScratchHome()
    {
        static QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        // Cleared so that the value this variable has in the surrounding environment does not
        // reach the frames built here.
        qunsetenv("ZELVIO_SERVER");
        // The banner's browser runs as root in the test machines.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
} g_scratchHome;

// ---- routing ----

// Handles the listed commands and records what ran.
class Target final : public ICommandTarget {
public:
    // A command target that answers only the ids it is given. The log is shared by every target of
    // a test, so the log shows which target ran. enabled is what UpdateCommand reports.
    Target(std::string name, std::vector<int> ids, std::vector<std::string>& log, bool enabled = true)
        : m_name(std::move(name)), m_ids(std::move(ids)), m_log(log), m_enabled(enabled) {}
    // Returning false lets the router try the next target in the chain. Returning true ends the
    // search.
    bool OnCommand(int id) override
    {
        if (!handles(id))
            return false;
        m_log.push_back(m_name + ":" + std::to_string(id));
        return true;
    }
    bool UpdateCommand(int id, CommandState& state) override
    {
        if (!handles(id))
            return false;
        state.enabled = m_enabled;
        // Only the target named view reports checked, so State's checked flag shows whether the
        // view answered the query.
        state.checked = m_name == "view";
        return true;
    }

private:
    bool handles(int id) const { return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end(); }
    std::string m_name;
    std::vector<int> m_ids;
    std::vector<std::string>& m_log;
    bool m_enabled;
};

// One routing case: the command id, whether the grid's predicate admits it, which target should
// run it (empty for none), and the enabled state that State must report.
struct RouteCase {
    const char* name;
    int id;
    bool gridShown;
    const char* ranBy; // empty: nobody
    bool enabled;
};
// Gives each parameter its name in gtest's output instead of a byte dump.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class RoutingTest : public ::testing::TestWithParam<RouteCase> {};

// Frame chain: folder pane, then the view's chain (order grid while shown,
// formats bar, info bar, view), then the frame itself.
TEST_P(RoutingTest, FirstTargetInTheChainThatKnowsTheCommandTakesIt)
{
    // Several targets claim the same id: pane and grid both claim 32772, grid and view 32773, view
    // and frame 32786. The first one in chain order must win.
    std::vector<std::string> log;
    bool gridShown = GetParam().gridShown;
    Target pane("pane", {32772}, log);
    Target grid("grid", {32772, 32773}, log);
    Target formats("formats", {20000}, log);
    Target info("info", {32788}, log, false);
    Target view("view", {32786, 32787, 32773}, log);
    Target frame("frame", {32771, 32786, 57664}, log);
    TCommandRouter viewChain;
    // The grid is consulted only while the predicate returns true. gridShown is captured by
    // reference, so the value read from the parameter decides each call.
    viewChain.Add(&grid, [&] { return gridShown; });
    viewChain.Add(&formats);
    viewChain.Add(&info);
    viewChain.Add(&view);
    TCommandRouter frameChain;
    frameChain.Add(&pane);
    // A router is itself a target, so the view's whole chain sits inside the frame's chain,
    // between the pane and the frame.
    frameChain.Add(&viewChain);
    frameChain.Add(&frame);

    const std::string ranBy = GetParam().ranBy;
    // OnCommand says whether any target claimed the id. A log of exactly one entry proves that no
    // later target also ran.
    EXPECT_EQ(frameChain.OnCommand(GetParam().id), !ranBy.empty());
    EXPECT_EQ(log, ranBy.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{ranBy + ":" + std::to_string(GetParam().id)});
    // State must come from the target that would run the command. The info target is disabled but
    // still claims 32788. An id that no target claims reports disabled and unchecked.
    EXPECT_EQ(frameChain.State(GetParam().id).enabled, GetParam().enabled);
    EXPECT_EQ(frameChain.State(GetParam().id).checked, ranBy == "view");
}

// Example, HiddenGridIsSkipped: with gridShown false the grid is left out. Id 32773 then passes
// formats and info and reaches the view, which also claims it and runs it.
INSTANTIATE_TEST_SUITE_P(
    Chain, RoutingTest,
    ::testing::Values(RouteCase{"PaneBeforeGrid", 32772, true, "pane", true},
                      RouteCase{"GridWhileShown", 32773, true, "grid", true},
                      RouteCase{"HiddenGridIsSkipped", 32773, false, "view", true},
                      RouteCase{"ViewBeforeFrame", 32786, true, "view", true},
                      RouteCase{"FrameLast", 32771, false, "frame", true},
                      RouteCase{"BarsBeforeView", 20000, false, "formats", true},
                      RouteCase{"DisabledStillClaimed", 32788, false, "info", false},
                      RouteCase{"NobodyDisabled", 40000, true, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A disabled entry still claims its id (OnCommand returns true) but does not run. An id with no
// entry returns false.
TEST(CommandTableTest, ADisabledCommandDoesNotRunWhateverSendsIt)
{
    int runs = 0;
    bool enabled = false;
    TCommandTable table;
    // The enable predicate reads enabled by reference, so changing the flag between calls changes
    // the outcome without touching the table.
    table.Set(1, [&] { ++runs; }, [&] { return enabled; });
    EXPECT_TRUE(table.OnCommand(1));
    EXPECT_EQ(runs, 0);
    enabled = true;
    EXPECT_TRUE(table.OnCommand(1));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(table.OnCommand(2));
}

// The inputs of PreviewCommandEnabled, in call order, followed by the expected result.
struct PreviewCase {
    const char* name;
    int id;
    bool shown, prints, colourAllowed, previewAllows, enabled;
};
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class PreviewEnablingTest : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewEnablingTest, PreviewToolsFollowTheRules)
{
    const PreviewCase& c = GetParam();
    EXPECT_EQ(PreviewCommandEnabled(c.id, c.shown, c.prints, c.colourAllowed, c.previewAllows), c.enabled);
}

// Turning and zoom need only a shown preview. Crop, red eye and edit also need prints. Edit also
// needs the laboratory's permission. 32777 is off when the preview refuses it.
INSTANTIATE_TEST_SUITE_P(
    Tools, PreviewEnablingTest,
    ::testing::Values(PreviewCase{"TurnWhileShown", 32775, true, false, true, true, true},
                      PreviewCase{"TurnHidden", 32775, false, true, true, true, false},
                      PreviewCase{"ZoomWithoutPrints", 32780, true, false, true, true, true},
                      PreviewCase{"CropNeedsPrints", 32782, true, false, true, true, false},
                      PreviewCase{"CropWithPrints", 32782, true, true, true, true, true},
                      PreviewCase{"RedEyeNeedsPrints", 32783, true, false, true, true, false},
                      PreviewCase{"EditWithPrints", 32784, true, true, true, true, true},
                      PreviewCase{"EditOffByLaboratory", 32784, true, true, false, true, false},
                      PreviewCase{"PreviewRefuses", 32777, true, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- stored layout and placement ----

TEST(BarStateTest, ALayoutNamingABarThatIsGoneIsIgnored)
{
    // The stored blob keeps the bar names next to Qt's state. The state comes back only when every
    // stored name is among the current bars; the order does not matter and extra bars are allowed.
    // A missing name, an empty blob or an unreadable blob gives nullopt.
    const QByteArray state("qt-state");
    const QByteArray stored = PackBarState({"123", "bannerband"}, state);
    EXPECT_EQ(UnpackBarState(stored, {"bannerband", "123", "extra"}), state);
    EXPECT_EQ(UnpackBarState(stored, {"bannerband"}), std::nullopt);
    EXPECT_EQ(UnpackBarState(QByteArray(), {"123"}), std::nullopt);
    EXPECT_EQ(UnpackBarState(QByteArray("\x00\x01garbage", 9), {"123"}), std::nullopt);
}

struct PlaceCase {
    const char* name;
    QRect window;
    QRect expected;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class PlacementTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlacementTest, AWindowOutsideEveryScreenIsMovedOntoOne)
{
    // Two screens side by side; the second is narrower and taller. Rectangles are given as x, y,
    // width and height.
    const QList<QRect> screens{QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024)};
    EXPECT_EQ(FitOntoScreens(GetParam().window, screens), GetParam().expected);
}

// UnpluggedThirdScreen starts at x 3000, past both screens, which end at 2880. It is moved onto
// the first screen with its right edge at 1600 (x 700), keeping y and size. LargerThanTheScreen
// shrinks to the first screen's 1600 x 1000 at its origin. AcrossBoth overlaps the screens and is
// left as it is.
INSTANTIATE_TEST_SUITE_P(
    Screens, PlacementTest,
    ::testing::Values(PlaceCase{"OnFirst", {100, 100, 900, 700}, {100, 100, 900, 700}},
                      PlaceCase{"OnSecond", {1700, 50, 900, 700}, {1700, 50, 900, 700}},
                      PlaceCase{"AcrossBoth", {1200, 50, 900, 700}, {1200, 50, 900, 700}},
                      PlaceCase{"UnpluggedThirdScreen", {3000, 200, 900, 700}, {700, 200, 900, 700}},
                      PlaceCase{"TitleAboveTheTop", {100, -800, 900, 700}, {100, 0, 900, 700}},
                      PlaceCase{"LargerThanTheScreen", {-5000, 0, 2000, 1200}, {0, 0, 1600, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- window-side order functions ----

class ControllerTest : public ::testing::Test {
protected:
    // Declared before world, so it is built first and outlives everything world holds. It takes
    // the place of the message boxes the controller would show.
    test::RecordingMessageBox messages;
    test::OrderWorld world;
};

TEST_F(ControllerTest, SelectedPhotosComeFromTheShownGridThenTheFolderThenThePreview)
{
    TThumbData* a = world.Picture(QStringLiteral("a.jpg"));
    TThumbData* b = world.Picture(QStringLiteral("b.jpg"));
    // Puts a into the order in format 0. The order then holds its own entry for a's file, which
    // Find returns by WorkPath.
    world.doc.SetQuantity(a->WorkPath, 0, 2);
    TThumbData* orderA = world.doc.photos().Find(a->WorkPath);
    test::FakeOrderViews& views = world.views;
    TOrderViewsController& controller = world.controller;

    // Folder photos stand for themselves unless the order has the same file.
    views.folderSelection = {a, b, a};
    // The repeated a appears once and is replaced by the order's entry, because the order has that
    // file. b is not in the order and is returned as it is.
    EXPECT_EQ(controller.GetSelectedPhotos(false, false), (QList<TThumbData*>{orderA, b}));

    // The order grid, when shown, has the say.
    views.orderGridVisible = true;
    views.orderSelection = {orderA};
    EXPECT_EQ(controller.GetSelectedPhotos(false, false), QList<TThumbData*>{orderA});

    // Nothing selected anywhere: the previewed photo, only when asked for.
    views.orderGridVisible = false;
    views.folderSelection.clear();
    views.previewed = b;
    // The previewed photo is returned only when both flags are set; either flag alone gives an
    // empty list.
    EXPECT_TRUE(controller.GetSelectedPhotos(true, false).isEmpty());
    EXPECT_TRUE(controller.GetSelectedPhotos(false, true).isEmpty());
    EXPECT_EQ(controller.GetSelectedPhotos(true, true), QList<TThumbData*>{b});
}

TEST_F(ControllerTest, SelectionInOneGridClearsTheOtherAndThePreviewFollowsTheFolder)
{
    TThumbData* a = world.Picture(QStringLiteral("a.jpg"));
    test::FakeOrderViews& views = world.views;
    views.folderSelection = {a};
    views.orderSelection = {a};
    // A selection made in the folder view clears the order grid's selection, shows the folder's
    // photo in the preview and refreshes the formats bar once. A selection made in the main view
    // clears the folder grid's selection instead.
    world.controller.SyncSelection(TOrderViewsController::Source::FolderView);
    EXPECT_EQ(views.orderClears, 1);
    EXPECT_EQ(views.folderClears, 0);
    EXPECT_EQ(views.previewed, a);
    EXPECT_EQ(views.formatRefreshes, 1);

    world.controller.SyncSelection(TOrderViewsController::Source::MainView);
    EXPECT_EQ(views.folderClears, 1);
}

TEST_F(ControllerTest, AddingGivesOneMorePrintInTheChosenFormatAndRefusesWhatIsNoPicture)
{
    TThumbData* a = world.Picture(QStringLiteral("a.jpg"));
    TThumbData* b = world.Picture(QStringLiteral("b.jpg"));
    // Format index 1, so the prints land in the second format and format 0 stays at zero.
    world.views.chosenFormat = 1;
    world.views.folderSelection = {a, b};
    // Called twice. Each call adds one print per selected photo, so a and b each end at 2 and the
    // shown total is 4.
    world.controller.AddSelectedToOrder();
    world.controller.AddSelectedToOrder();
    EXPECT_EQ(world.Quantity(a, 1), 2);
    EXPECT_EQ(world.Quantity(b, 1), 2);
    EXPECT_EQ(world.Quantity(a, 0), 0);
    EXPECT_EQ(world.views.shownPrints, 4);
    EXPECT_TRUE(messages.texts().isEmpty());

    // A folder dropped on the order grid: its pictures, and one warning that
    // names every file the laboratory could not print.
    const QString list = world.NotAPicture(QStringLiteral("notes.jpg"));
    const QString empty = world.NotAPicture(QStringLiteral("empty.tif"));
    // A folder path with format -1. a's extra print still went to format 1, the format chosen in
    // the views, taking it from 2 to 3.
    world.controller.AddFiles({world.dir.path()}, -1);
    EXPECT_EQ(world.Quantity(a, 1), 3);
    // The file that is no picture never enters the order, and a single message lists both rejected
    // files.
    EXPECT_EQ(world.doc.photos().Find(list), nullptr);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("notes.jpg")));
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("empty.tif")));
    Q_UNUSED(empty);
}

TEST_F(ControllerTest, NothingIsAddedWithoutAPriceList)
{
    TThumbData* a = world.Picture(QStringLiteral("a.jpg"));
    world.doc.priceList().RemoveAll();
    world.views.folderSelection = {a};
    // With no formats, adding is disabled, and calling the add anyway leaves the order empty.
    EXPECT_FALSE(world.controller.CanAddToOrder());
    world.controller.AddSelectedToOrder();
    EXPECT_EQ(world.doc.photos().GetSize(), 0);
}

// ---- the message box ----

// The "sent" message as the customer reads it: three lines, each whole, all
// starting at the same left edge.
TEST(QtMessageBoxTest, TheSentMessageShowsItsLinesAsWrittenLeftAligned)
{
    // Show runs its own modal loop, so the check is queued with a zero timer and runs inside that
    // loop. It waits for the box, grabs its label and closes the box, which lets Show return.
    test::EnsureApplication();
    const QString text = LoadString(32862, {QStringLiteral("1234")});
    QImage shot;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        QWidget* box = QApplication::activeModalWidget();
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label)
            shot = label->grab().toImage();
        box->close();
    });
    TQtMessageBox().Show(text, QStringLiteral("Zelvio"), MsgIcon::Information, MsgButtons::Ok);
    ASSERT_FALSE(shot.isNull());

    // Runs of rows that hold text, and where each starts on the left.
    QList<int> lefts;
    bool inLine = false;
    // Finds each row's leftmost dark pixel (grey below 110). Consecutive rows with ink form one
    // line, and each line keeps the smallest left edge among its rows.
    for (int y = 0; y < shot.height(); ++y) {
        int left = -1;
        for (int x = 0; x < shot.width() && left < 0; ++x)
            if (qGray(shot.pixel(x, y)) < 110)
                left = x;
        if (left >= 0 && !inLine)
            lefts << left;
        else if (left >= 0)
            lefts.back() = std::min(lefts.back(), left);
        inLine = left >= 0;
    }
    // Exactly three lines means no line wrapped. Left edges within 3 pixels of each other mean no
    // line is centred or indented.
    ASSERT_EQ(lefts.size(), 3) << "Zlecenie..., Proszę..., Dziękujemy.";
    EXPECT_LE(std::abs(lefts[1] - lefts[0]), 3);
    EXPECT_LE(std::abs(lefts[2] - lefts[0]), 3);
}

// ---- the frame ----

class FrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::EnsureApplication(); }
    // Clears the stored settings before each frame test, so panels, bars, placement and language
    // remembered by an earlier test do not carry over.
    void SetUp() override { QSettings(QStringLiteral("Tevaro"), QStringLiteral("Zelvio")).clear(); }

    template <class T>
    static T* Find(QWidget* parent, const QString& name)
    {
        return parent->findChild<T*>(name);
    }

    // Answers every message box for the whole test. Tests set answer before a close, because
    // closing with an order asks a question.
    test::RecordingMessageBox messages;
};

TEST_F(FrameTest, TitleMenusAndCommandTexts)
{
    test::OrderWorld world;
    TMainFrame frame(&world.doc);
    // Until an account is set, the title shows the new-user text; after that it names the login.
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Zelvio [Nowy użytkownik]"));
    world.doc.SetAccount(QStringLiteral("jan"), QStringLiteral("sekret"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Zelvio [Użytkownik: jan]"));
    EXPECT_EQ(frame.minimumSize(), QSize(800, 600));

    QStringList menus;
    for (QAction* menu : frame.menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&Plik", "&Widok", "&Użytkownik", "&Pomoc"}));
    QStringList help;
    for (QAction* item : frame.menuBar()->actions().last()->menu()->actions())
        if (!item->isSeparator())
            help << item->objectName();
    // Menu items carry their command ids as object names, which is how the help menu's contents
    // are checked.
    EXPECT_EQ(help, (QStringList{"32790", "32793", "57664"}));

    EXPECT_EQ(frame.CommandAction(32786)->statusTip(), QStringLiteral("Zlecenie"));
    EXPECT_EQ(frame.CommandAction(32786)->toolTip(), QStringLiteral("Włącza podgląd zawartości zlecenia"));
    EXPECT_EQ(frame.CommandAction(32790)->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(frame.CommandAction(57665)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(frame.windowIcon().isNull());

    // Docks and widgets also carry numeric ids as object names: 123 is the folder tree dock and
    // 230 is the folder view.
    auto* tree = Find<QDockWidget>(&frame, QStringLiteral("123"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->windowTitle(), QStringLiteral("Drzewo katalogów"));
    EXPECT_EQ(tree->allowedAreas(), Qt::AllDockWidgetAreas);
    EXPECT_NE(Find<QWidget>(&frame, QStringLiteral("128")), nullptr);
    EXPECT_EQ(Find<QWidget>(&frame, QStringLiteral("230")), frame.FolderView());
}

TEST_F(FrameTest, WithoutAPriceListTheViewHasNoBars)
{
    test::OrderWorld world;
    world.doc.priceList().RemoveAll();
    TMainFrame frame(&world.doc);
    // InitialUpdate builds the view's bars. With an empty price list it builds none, and the add
    // command 32774 stays disabled.
    frame.InitialUpdate({});
    EXPECT_EQ(Find<QToolBar>(frame.View(), QStringLiteral("2005")), nullptr);
    EXPECT_EQ(Find<QToolBar>(frame.View(), QStringLiteral("2004")), nullptr);
    EXPECT_EQ(frame.View()->FormatsBar(), nullptr);
    EXPECT_EQ(frame.View()->InfoBar(), nullptr);
    EXPECT_FALSE(frame.CommandAction(32774)->isEnabled());
}

TEST_F(FrameTest, BarsFiguresAndThePointsText)
{
    test::OrderWorld world;
    _ClientInfo client;
    client.punkty = 120;
    world.doc.SetClientInfo(client);
    world.doc.SetSessionOpenPrice(2.5);
    TMainFrame frame(&world.doc);
    frame.InitialUpdate({});
    TZelvioView* view = frame.View();
    ASSERT_NE(Find<QToolBar>(view, QStringLiteral("2005")), nullptr);
    auto* tools = Find<QToolBar>(view, QStringLiteral("2004"));
    ASSERT_NE(tools, nullptr);
    QStringList ids;
    for (QAction* action : tools->actions())
        ids << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
    EXPECT_EQ(ids.join(' '), QStringLiteral("32775 32776 | 32777 32778 32779 32780 | 32782 32784 32785 | 32783"));
    ASSERT_NE(view->FormatsBar(), nullptr);
    EXPECT_EQ(view->FormatsBar()->ColumnCount(), 2);
    TOrderInfoBar* info = view->InfoBar();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Find<QLabel>(info, QStringLiteral("prints"))->text(), QStringLiteral("0"));
    // The template until the order first changes, the opening price not yet in.
    EXPECT_EQ(Find<QLabel>(info, QStringLiteral("amount"))->text(), QStringLiteral("0,00 "));
    // The points label shows the client's 120 points together with their value, 12.00 in this
    // text.
    EXPECT_EQ(Find<QLabel>(info, QStringLiteral("2018"))->text(), QStringLiteral("120pkt = 12.00PLN"));
    EXPECT_FALSE(Find<QPushButton>(info, QStringLiteral("next"))->isEnabled());
    EXPECT_EQ(Find<QPushButton>(info, QStringLiteral("next"))->text(), QStringLiteral("DALEJ >"));

    TThumbData* photo = world.Picture(QStringLiteral("a.jpg"));
    world.doc.SetQuantity(photo->WorkPath, 0, 3);
    world.doc.ComputeTotals(false);
    frame.UpdateCommandUI();
    EXPECT_EQ(Find<QLabel>(info, QStringLiteral("prints"))->text(), QStringLiteral("3"));
    // 4.00 includes the 2.5 opening price set above, leaving 1.50 for the three prints. The next
    // button turns on once the order has prints.
    EXPECT_EQ(Find<QLabel>(info, QStringLiteral("amount"))->text(), QStringLiteral("4.00 PLN "));
    EXPECT_TRUE(Find<QPushButton>(info, QStringLiteral("next"))->isEnabled());
}

// A turn arrow's head sits where the turn goes: top left for a turn to the
// left (counter-clockwise), top right for one to the right.
TEST_F(FrameTest, TurnButtonsShowArrowsTurningTheirWay)
{
    test::OrderWorld world;
    TMainFrame frame(&world.doc);
    frame.InitialUpdate({});
    ASSERT_NE(frame.CommandAction(32775), nullptr);
    ASSERT_NE(frame.CommandAction(32776), nullptr);
    // Counts the opaque pixels in an 8 x 12 block at the top of the 24 x 24 icon, starting at
    // column left. Left 0 reads the top left corner and left 16 the top right.
    auto ink = [&](int id, int left) {
        const QImage icon = frame.CommandAction(id)->icon().pixmap(24, 24).toImage();
        int count = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = left; x < left + 8; ++x)
                count += qAlpha(icon.pixel(x, y)) > 128;
        return count;
    };
    EXPECT_GT(ink(32775, 0), ink(32775, 16)) << "Obraca zdjęcie w lewo";
    EXPECT_GT(ink(32776, 16), ink(32776, 0)) << "Obraca zdjęcie w prawo";
}

TEST_F(FrameTest, ThePanelChosenLastIsShownAtTheNextStart)
{
    test::OrderWorld world;
    {
        TMainFrame frame(&world.doc);
        // SetUp cleared the settings, so nothing is remembered yet and the first frame starts with
        // the preview.
        frame.InitialUpdate(TMainFrame::ReadViewStart());
        EXPECT_TRUE(frame.View()->PreviewVisible());
        EXPECT_TRUE(frame.CommandAction(32787)->isChecked());
        // 32786 and 32787 exclude each other: showing the order grid hides the preview and moves
        // the check mark.
        frame.CommandAction(32786)->trigger();
        EXPECT_TRUE(frame.View()->OrderGridVisible());
        EXPECT_FALSE(frame.View()->PreviewVisible());
        EXPECT_TRUE(frame.CommandAction(32786)->isChecked());
        EXPECT_FALSE(frame.CommandAction(32787)->isChecked());
    }
    {
        TMainFrame frame(&world.doc);
        // The choice was stored when the previous frame went out of scope, so this frame opens
        // with the order grid.
        frame.InitialUpdate(TMainFrame::ReadViewStart());
        EXPECT_TRUE(frame.View()->OrderGridVisible());
        frame.CommandAction(32787)->trigger();
    }
    TMainFrame frame(&world.doc);
    frame.InitialUpdate(TMainFrame::ReadViewStart());
    EXPECT_TRUE(frame.View()->PreviewVisible());
    EXPECT_FALSE(frame.View()->OrderGridVisible());
}

TEST_F(FrameTest, ColourEditingStaysOffWhenTheLaboratorySaysSo)
{
    test::OrderWorld world;
    TThumbData* photo = world.Picture(QStringLiteral("a.jpg"));
    world.doc.SetQuantity(photo->WorkPath, 0, 1);
    TMainFrame frame(&world.doc);
    TViewStart start;
    // With colourEditAllowed false, 32784 stays disabled even though the photo has prints and is
    // previewed.
    start.colourEditAllowed = false;
    frame.InitialUpdate(start);
    frame.View()->ShowInPreview(world.doc.photos().Find(photo->WorkPath));
    frame.UpdateCommandUI();
    EXPECT_FALSE(frame.View()->ColourEditAllowed());
    EXPECT_FALSE(frame.CommandAction(32784)->isEnabled());
    // Restoring the photo's look is the view's own and stays available.
    EXPECT_TRUE(frame.CommandAction(32785)->isEnabled());
}

// An order restored at start, no folder chosen: the edited photo is opened
// from the order grid and "Przywróć" is pressed in the preview.
TEST_F(FrameTest, RestoreInThePreviewResetsThePreviewedPhotoWithNothingSelectedInTheFolder)
{
    // Pictures are drawn only with the imaging module loaded.
    struct ModuleFolder {
        // ZV_BIN_DIR names the folder handed to SetImagingLibraryFolder. The destructor clears it
        // again so later tests run without the module.
        ModuleFolder() { SetImagingLibraryFolder(qEnvironmentVariable("ZV_BIN_DIR")); }
        ~ModuleFolder() { SetImagingLibraryFolder(QString()); }
    } module;
    test::OrderWorld world;
    TThumbData* file = world.Picture(QStringLiteral("a.jpg"), {300, 200});
    world.doc.SetQuantity(file->WorkPath, 0, 1);
    TThumbData* photo = world.doc.photos().Find(file->WorkPath);
    // The edit is made on the order's entry. The checks below read the centre pixel: red above 120
    // with the edit, and about 90 red and 200 blue after the restore.
    photo->SetBrightness(0.2);
    TMainFrame frame(&world.doc);
    TViewStart start;
    start.panel = 2;
    frame.InitialUpdate(start);
    frame.show();
    QApplication::processEvents();

    // The photo is selected in the order grid and the preview is then shown, so the previewed
    // photo comes from the order while nothing is selected in the folder.
    frame.View()->OrderGrid()->SetSelected(0, true);
    frame.CommandAction(32787)->trigger();
    ASSERT_TRUE(frame.View()->PreviewVisible());
    // Waits up to 10 s for the worker to deliver the picture, then grabs the preview and reads its
    // centre pixel.
    auto centre = [&] {
        auto* preview = static_cast<TThumbPreview*>(frame.View()->Preview());
        // The main window's preview decodes on a worker.
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview->PictureShown(); }, 10000));
        return preview->grab().toImage().pixelColor(preview->rect().center());
    };
    ASSERT_GT(centre().red(), 120) << "the edit is seen before";
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.CommandAction(32785)->isEnabled());

    // Restore resets Brightness and Modified on the photo's edits, and the preview redraws without
    // the edit.
    frame.CommandAction(32785)->trigger();
    EXPECT_DOUBLE_EQ(photo->GetEdits()->Brightness, 0.0);
    EXPECT_FALSE(photo->GetEdits()->Modified);
    EXPECT_NEAR(centre().red(), 90, 8);
    EXPECT_NEAR(centre().blue(), 200, 8);
    // No ends the close question without the save that Yes would make.
    messages.answer = MsgResult::No;
    frame.close();
}

TEST_F(FrameTest, ShowFolderFillsTheFolderGridSelectsTheFirstPhotoAndEnablesTheBar)
{
    test::OrderWorld world;
    world.Picture(QStringLiteral("a.jpg"));
    world.Picture(QStringLiteral("b.jpg"));
    TMainFrame frame(&world.doc);
    frame.InitialUpdate({});
    // ShowFolder fills the folder grid and selects the first photo, which is what enables format
    // button 20000.
    frame.Controller()->ShowFolder(world.dir.path());
    TThumbsDir* grid = frame.FolderView()->Grid();
    ASSERT_NE(grid->Items(), nullptr);
    EXPECT_EQ(grid->Items()->GetSize(), 2);
    EXPECT_EQ(grid->SelectedIndexes(), QList<int>{0});
    auto* button = Find<QPushButton>(frame.View()->FormatsBar(), QStringLiteral("20000"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());

    // One click on the format: the selected photo joins the order.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(world.doc.photos().GetSize(), 1);
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.CommandAction(32788)->isEnabled());

    // The add command gives it one more print in the folder view's format.
    frame.CommandAction(32774)->trigger();
    // 32774 adds one print in the folder view's format, index 0 here, taking the photo from 1 to
    // 2.
    EXPECT_EQ(world.doc.photos().GetAt(0)->GetQuantity(0), 2);
}

// "Open with" while the program runs: the launcher hands over the later
// start's arguments and folder. A photo opens its folder with it selected
// and previewed, a folder opens once a dialog over the window has closed,
// and the order stays as it was.
TEST_F(FrameTest, ALaterStartOpensTheFolderOrPhotoItNamesAndTheOrderStays)
{
    test::OrderWorld world;
    world.Picture(QStringLiteral("a.jpg"));
    const QString trip = world.dir.filePath(QStringLiteral("Wakacje nad morzem"));
    ASSERT_TRUE(QDir().mkpath(trip));
    for (const char* name : {"plaża 1.jpg", "plaża 2.jpg", "plaża 3.jpg"}) {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(200, 160, 90));
        ASSERT_TRUE(image.save(trip + QLatin1Char('/') + QString::fromUtf8(name), "JPEG"));
    }
    TMainFrame frame(&world.doc);
    frame.InitialUpdate({});
    frame.Controller()->ShowFolder(world.dir.path());
    QTest::mouseClick(Find<QPushButton>(frame.View()->FormatsBar(), QStringLiteral("20000")), Qt::LeftButton);
    ASSERT_EQ(world.doc.photos().GetSize(), 1);
    TThumbsDir* grid = frame.FolderView()->Grid();
    const auto shown = [&] {
        QStringList names;
        for (int i = 0; i < grid->Items()->GetSize(); ++i)
            names << QFileInfo(grid->Items()->GetAt(i)->WorkPath).fileName();
        names.sort();
        return names;
    };
    const auto selected = [&] {
        const QList<TThumbData*> photos = grid->SelectedPhotos();
        return photos.size() == 1 ? QFileInfo(photos.front()->WorkPath).fileName() : QString();
    };

    // --folder followed by a path relative to the folder given as the second argument. Naming a
    // file opens its folder with that photo selected and previewed.
    frame.OpenRequested({QStringLiteral("zelvio"), QStringLiteral("--folder"),
                         QStringLiteral("Wakacje nad morzem/plaża 2.jpg")},
                        world.dir.path());
    EXPECT_EQ(shown(), (QStringList{"plaża 1.jpg", "plaża 2.jpg", "plaża 3.jpg"}));
    EXPECT_EQ(selected(), QStringLiteral("plaża 2.jpg"));
    ASSERT_NE(frame.View()->PreviewPhoto(), nullptr);
    EXPECT_EQ(QFileInfo(frame.View()->PreviewPhoto()->WorkPath).fileName(), QStringLiteral("plaża 2.jpg"));
    EXPECT_EQ(frame.FolderTree()->CurrentFolder(), trip);
    EXPECT_EQ(world.doc.photos().GetSize(), 1) << "the order stays";

    // Nothing named, or nothing there: the window only comes to the front.
    frame.OpenRequested({QStringLiteral("zelvio")}, world.dir.path());
    // The --folder=value form. A folder that does not exist changes nothing shown, so the earlier
    // selection remains.
    frame.OpenRequested({QStringLiteral("zelvio"), QStringLiteral("--folder=/no/such/folder")}, world.dir.path());
    EXPECT_EQ(selected(), QStringLiteral("plaża 2.jpg"));

    // A dialog over the window may hold photos of the folder shown.
    QDialog dialog(&frame);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    // The working folder is / and the path is absolute. The request waits while the modal dialog
    // is open, so after 400 ms the grid still shows the trip folder's three photos.
    frame.OpenRequested({QStringLiteral("zelvio"), QStringLiteral("--folder"), world.dir.path()}, QStringLiteral("/"));
    QTest::qWait(400);
    EXPECT_EQ(shown().size(), 3) << "not while the dialog is open";
    dialog.close();
    // Once the dialog closes the held request runs, showing the parent folder, whose only picture
    // a.jpg is selected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList{"a.jpg"}; }, 3000));
    EXPECT_EQ(selected(), QStringLiteral("a.jpg"));
    EXPECT_EQ(world.doc.photos().GetSize(), 1);
}

// The order changes under the windows: the wizard left with "‹ Powrót" after
// a line was set to 0, and a send that emptied the order.
TEST_F(FrameTest, AfterTheOrderChangedUnderThemTheBarAndThePreviewFollowTheSelection)
{
    test::OrderWorld world;
    TThumbData* file = world.Picture(QStringLiteral("a.jpg"));
    TMainFrame frame(&world.doc);
    frame.InitialUpdate({});
    frame.Controller()->ShowFolder(world.dir.path());
    TZelvioView* view = frame.View();
    ASSERT_TRUE(view->PreviewVisible());
    // The formats bar's quantity field follows the previewed photo: 1 after one click on 20000.
    auto* field = Find<QLineEdit>(view->FormatsBar(), QStringLiteral("20001"));
    QTest::mouseClick(Find<QPushButton>(view->FormatsBar(), QStringLiteral("20000")), Qt::LeftButton);
    ASSERT_EQ(field->text(), QStringLiteral("1"));

    // The line is set to 0 without going through the windows. 32788 then removes the now empty
    // photo, the field drops to 0 and the preview falls back to the folder's file.
    world.doc.photos().GetAt(0)->SetQuantity(0, 0);
    frame.UpdateCommandUI();
    frame.CommandAction(32788)->trigger();
    EXPECT_EQ(world.doc.photos().GetSize(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("0"));
    ASSERT_NE(view->PreviewPhoto(), nullptr);
    EXPECT_EQ(view->PreviewPhoto()->WorkPath, file->WorkPath);

    // After a send the order is emptied and reset.
    QTest::mouseClick(Find<QPushButton>(view->FormatsBar(), QStringLiteral("20000")), Qt::LeftButton);
    ASSERT_EQ(view->PreviewPhoto(), world.doc.photos().GetAt(0));
    // Emptying and resetting the order, as after a send. The preview moves from the order's entry
    // to the folder's photo of the same path.
    world.doc.RemoveAllPhotos();
    world.doc.OrderReset();
    ASSERT_NE(view->PreviewPhoto(), nullptr);
    EXPECT_EQ(view->PreviewPhoto()->WorkPath, file->WorkPath) << "the folder's photo, framed in the folder grid";
    EXPECT_EQ(field->text(), QStringLiteral("0"));
}

TEST_F(FrameTest, TheFolderTreeCommandShowsAndHidesTheTree)
{
    test::OrderWorld world;
    TMainFrame frame(&world.doc);
    frame.show();
    // The tree starts shown, so 32771 starts checked. Each trigger toggles both the tree and the
    // check mark.
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.CommandAction(32771)->isChecked());
    frame.CommandAction(32771)->trigger();
    EXPECT_TRUE(frame.FolderTree()->isHidden());
    EXPECT_FALSE(frame.CommandAction(32771)->isChecked());
    frame.CommandAction(32771)->trigger();
    EXPECT_FALSE(frame.FolderTree()->isHidden());
    messages.answer = MsgResult::No;
    frame.close();
}

TEST_F(FrameTest, TheFaceAwareCropIsAViewMenuSettingOnByDefault)
{
    test::OrderWorld world;
    {
        TMainFrame frame(&world.doc);
        frame.show();
        frame.UpdateCommandUI();
        QAction* item = nullptr;
        // Index 1 is the view menu; the item is found there by its command id.
        for (QAction* a : frame.menuBar()->actions().at(1)->menu()->actions())
            if (a->objectName() == QLatin1String("32896"))
                item = a;
        ASSERT_NE(item, nullptr) << "in the view menu";
        EXPECT_EQ(item->text(), QStringLiteral("Kadrowanie z uwzględnieniem twarzy"));
        EXPECT_TRUE(item->isCheckable());
        EXPECT_TRUE(item->isChecked());
        EXPECT_TRUE(world.doc.FaceAwareCrop());
        item->trigger();
        EXPECT_FALSE(item->isChecked());
        EXPECT_FALSE(world.doc.FaceAwareCrop());
        EXPECT_FALSE(Settings().FaceAwareCrop()) << "kept for the next start";
    }
    // Setting the document's flag directly is overruled: the new frame reads the stored false as
    // it is built.
    world.doc.SetFaceAwareCrop(true);
    TMainFrame again(&world.doc);
    EXPECT_FALSE(world.doc.FaceAwareCrop()) << "the stored choice is taken at start";
}

TEST_F(FrameTest, ClosingWithPhotosAsksAndCancelKeepsTheWindow)
{
    test::OrderWorld world;
    world.doc.SetWorkingFolder(world.dir.path());
    TThumbData* photo = world.Picture(QStringLiteral("a.jpg"));
    world.doc.SetQuantity(photo->WorkPath, 0, 1);
    TMainFrame frame(&world.doc);
    frame.InitialUpdate({});
    frame.show();
    QApplication::processEvents(); // the saved-order offer: there is none

    messages.answer = MsgResult::Cancel;
    // With Cancel, close returns false and the window stays. The question is asked once, with the
    // question icon.
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Czy chcesz zapisać edytowane zamówienie przed wyjściem z aplikacji?")});
    EXPECT_EQ(messages.icons().back(), MsgIcon::Question);

    messages.answer = MsgResult::Yes;
    // With Yes, the order is saved to OrderFilePath, and the closing frame also stores its bar
    // layout and placement.
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(QFile::exists(world.doc.OrderFilePath()));
    EXPECT_FALSE(Settings().BarState().isEmpty());
    EXPECT_TRUE(Settings().WindowState(PlacementName::MainFrame).has_value());
}

TEST_F(FrameTest, AStoredLayoutIsRestoredAndOneNamingAMissingBarIsIgnored)
{
    test::OrderWorld world;
    QByteArray state;
    {
        TMainFrame frame(&world.doc);
        frame.show();
        // Moving the tree to the right area gives a layout that differs from the default left one,
        // so a restore can be told apart from a fresh start.
        frame.removeDockWidget(frame.FolderTree());
        frame.addDockWidget(Qt::RightDockWidgetArea, frame.FolderTree());
        frame.FolderTree()->show();
        state = frame.saveState(1);
        // Stored under the names 123 and bannerband, which a new frame has, so the next frame
        // applies the layout.
        Settings().SetBarState(PackBarState({"123", "bannerband"}, state));
    }
    {
        TMainFrame frame(&world.doc);
        EXPECT_EQ(frame.dockWidgetArea(frame.FolderTree()), Qt::RightDockWidgetArea);
    }
    // The same layout listed with a bar that no longer exists is ignored, so the tree stays in its
    // default left area.
    Settings().SetBarState(PackBarState({"123", "bannerband", "gone"}, state));
    TMainFrame frame(&world.doc);
    EXPECT_EQ(frame.dockWidgetArea(frame.FolderTree()), Qt::LeftDockWidgetArea);
}

TEST_F(FrameTest, TheSavedOrderIsOfferedOnceShownAndYesBringsItIntoTheOrderGrid)
{
    test::OrderWorld world;
    world.doc.SetWorkingFolder(world.dir.path());
    TThumbData* photo = world.Picture(QStringLiteral("a.jpg"));
    world.doc.SetQuantity(photo->WorkPath, 1, 2);
    // SaveOrder(0) writes the order into the working folder. The photos are then removed and the
    // formats recounted, so the frame starts with an empty order and a saved one to offer.
    ASSERT_TRUE(world.doc.SaveOrder(0));
    world.doc.RemoveAllPhotos();
    world.doc.RecountFormats();

    TMainFrame frame(&world.doc);
    TViewStart start;
    start.panel = 1;
    frame.InitialUpdate(start);
    messages.answer = MsgResult::Yes;
    frame.show();
    // The offer is made only after the window is shown, so events run for 50 ms before the
    // question is checked.
    QTest::qWait(50);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Czy chcesz wczytać zapisane zamówienie?")});
    ASSERT_EQ(world.doc.photos().GetSize(), 1);
    EXPECT_EQ(world.doc.photos().GetAt(0)->GetQuantity(1), 2);
    // The restored order is shown in the order grid with its figures.
    EXPECT_TRUE(frame.View()->OrderGridVisible());
    QTest::qWait(10);
    EXPECT_EQ(frame.View()->OrderGrid()->Items(), &world.doc.photos());
    EXPECT_EQ(Find<QLabel>(frame.View()->InfoBar(), QStringLiteral("prints"))->text(), QStringLiteral("2"));
    messages.answer = MsgResult::No;
    frame.close();
}

// What the window manager is given when the window first reaches the screen:
// the maximised state (it then places the title bar on the screen) and a
// normal geometry to come back to, never a window sized over the screen.
TEST_F(FrameTest, TheWindowIsMaximisedByItsStateBeforeItIsFirstShown)
{
    // An event filter that records the window state and normal geometry at the first Show event,
    // which is what the window manager is handed.
    struct AtShow : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show && !seen) {
                seen = true;
                state = frame->windowState();
                normal = frame->normalGeometry();
            }
            return false;
        }
        QWidget* frame = nullptr;
        bool seen = false;
        Qt::WindowStates state;
        QRect normal;
    };
    test::OrderWorld world;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    {
        TMainFrame frame(&world.doc);
        AtShow first;
        first.frame = &frame;
        frame.installEventFilter(&first);
        frame.show();
        ASSERT_TRUE(first.seen);
        EXPECT_TRUE(first.state & Qt::WindowMaximized);
        // The restored geometry must start below the top of the screen's available area.
        EXPECT_GT(first.normal.top(), available.top()) << "restored, the frame's title bar must fit on the screen";
        messages.answer = MsgResult::No;
        frame.close();
    }
    // The close stored the placement as maximised.
    const std::optional<WindowPlacement> stored = Settings().WindowState(PlacementName::MainFrame);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->ToGeometry().maximized);

    TMainFrame again(&world.doc);
    AtShow second;
    second.frame = &again;
    again.installEventFilter(&second);
    again.show();
    ASSERT_TRUE(second.seen);
    EXPECT_TRUE(second.state & Qt::WindowMaximized) << "closed maximised, opened maximised";
    // The second frame opens maximised and keeps the stored normal geometry to come back to.
    EXPECT_EQ(second.normal, stored->ToGeometry().normal);
    again.close();
}

TEST_F(FrameTest, TheLanguageCommandFlipsTheSettingAndAsksForARestart)
{
    test::OrderWorld world;
    TMainFrame frame(&world.doc);
    // The setting starts at 0 because SetUp cleared it. Each trigger flips it between 0 and 1 and
    // shows the restart message, so two triggers give two messages.
    EXPECT_EQ(Settings().Language(), 0);
    frame.CommandAction(32793)->trigger();
    EXPECT_EQ(Settings().Language(), 1);
    frame.CommandAction(32793)->trigger();
    EXPECT_EQ(Settings().Language(), 0);
    EXPECT_EQ(messages.texts(), QStringList(2, QStringLiteral("Uruchom aplikacje ponownie aby zmienić ustawienia językowe")));
}

TEST_F(FrameTest, PhotosDroppedOnTheOrderGridJoinInTheFolderViewsFormat)
{
    test::OrderWorld world;
    TThumbData* photo = world.Picture(QStringLiteral("a.jpg"));
    TMainFrame frame(&world.doc);
    frame.InitialUpdate({});
    // Format 1 is chosen in the folder view. The drag enter must be accepted before the drop is
    // delivered, and the dropped file then gets one print in that format and none in format 0.
    frame.FolderView()->SetChosenFormat(1);
    QWidget* target = frame.View()->OrderGrid()->viewport();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(photo->WorkPath)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(world.Quantity(photo, 1), 1);
    EXPECT_EQ(world.Quantity(photo, 0), 0);
}

} // namespace
} // namespace zv
