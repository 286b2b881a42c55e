/*
 * Builds the main window around the document: a banner band, a dockable folder tree, and a
 * splitter with the folder grid on the left and the order view on the right, all run through one
 * command chain and its actions. Commands pass through the folder grid's table, the view's
 * commands and the frame's table in that order, and a 250 ms timer plus each menu's aboutToShow
 * refresh their enabling. Placement and bar layout are read when the window is first made visible
 * and stored once, on close or destruction. After the first show, zero-delay timers split the
 * panes and then offer queued, incomplete and saved orders; folder requests from a later start
 * wait until no modal dialog is open.
 */
#include "app/main_frame.h"

#include "app/background_sending.h"
#include "app/command_actions.h"
#include "app/initialize_app.h"
#include "app/order_views_controller.h"
#include "base/message_box.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "base/window_placement.h"
#include "dialogs/about_box.h"
#include "dialogs/advertisement_bar.h"
#include "grids/dir_thumbs_list_view.h"
#include "grids/dir_tree_bar.h"
#include "grids/thumbs_dir.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "order/incomplete_orders.h"
#include "order/zelvio_doc.h"
#include "photos/thumbs_array.h"
#include "ui_logic/places.h"
#include "xml/xml_node.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QWindow>
#include <QDesktopServices>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

// The bundled icons live in a static library: register them explicitly.
static void InitIcons()
{
    // Qt requires this macro outside any namespace, which is why the function stands before
    // namespace zv.
    Q_INIT_RESOURCE(icons);
}

namespace zv {
namespace {

constexpr int kFolderTree = 32771;
constexpr int kSelectAll = 32772;
constexpr int kSelectNone = 32773;
constexpr int kAddToOrder = 32774;
constexpr int kOrderContents = 32786;
constexpr int kPreview = 32787;
constexpr int kAbout = 57664;
constexpr int kAppExit = 57665;
constexpr int kClientData = 32869;
constexpr int kMediumRemoved = 34008;
constexpr int kOrderHistory = 32868;
constexpr int kHelp = 32790;
constexpr int kLanguage = 32793;
constexpr int kRestartForLanguage = 32794;
constexpr char kTitle[] = "Zelvio";
constexpr int kUserUnknown = 32809;
constexpr int kUserNamed = 32810;
constexpr int kLoadSavedOrder = 32800;
constexpr int kSaveOrderOnExit = 32802;
constexpr int kTreeTitle = 32822;
constexpr int kViewMenu = 32889;
constexpr int kFaceAwareCrop = 32896;

constexpr quint32 kBarStateMagic = 0x5a564253; // "ZVBS"
// Passed to both saveState and restoreState; restoreState refuses a state saved under another
// number.
constexpr int kQtStateVersion = 1;
// How much of a window's top strip must lie on a screen to be reachable.
constexpr int kReachableWidth = 100;
constexpr int kTitleStrip = 30;

} // namespace

QByteArray PackBarState(const QStringList& bars, const QByteArray& state)
{
    // The bar names travel with the state, so UnpackBarState can refuse a layout that names a bar
    // which no longer exists.
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    // A fixed stream version keeps a blob written now readable by later Qt versions.
    out.setVersion(QDataStream::Qt_6_4);
    out << kBarStateMagic << bars << state;
    return blob;
}

std::optional<QByteArray> UnpackBarState(const QByteArray& stored, const QStringList& existingBars)
{
    QDataStream in(stored);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    QStringList bars;
    QByteArray state;
    in >> magic >> bars >> state;
    // A short, foreign or damaged blob leaves the stream status bad or the magic wrong; an empty
    // state is refused as well, so nothing is restored.
    if (in.status() != QDataStream::Ok || magic != kBarStateMagic || state.isEmpty())
        return std::nullopt;
    // One stored bar name missing from existingBars refuses the whole state, e.g. stored "123",
    // "bannerband" and "old" against a window without "old".
    for (const QString& bar : bars)
        if (!existingBars.contains(bar))
            return std::nullopt;
    return state;
}

QRect FitOntoScreens(const QRect& window, const QList<QRect>& screens)
{
    // No screens or an empty rectangle: nothing to check, the window stays as given.
    if (screens.isEmpty() || window.isEmpty())
        return window;
    // Only the top strip counts, e.g. an 800-wide window at x=-750 shows 50 pixels of its strip on
    // a screen starting at 0, fewer than 100, so it is moved.
    const QRect strip(window.left(), window.top(), window.width(), kTitleStrip);
    for (const QRect& screen : screens) {
        const QRect common = strip.intersected(screen);
        // The needed width is capped by the window's own width, so a window narrower than 100
        // pixels must show its whole strip.
        if (common.width() >= std::min(kReachableWidth, window.width()) && common.height() > 0)
            return window;
    }
    // Otherwise it goes onto the first screen in the list, shrunk to fit it and clamped inside it.
    const QRect& target = screens.front();
    QRect moved(window.topLeft(), window.size().boundedTo(target.size()));
    // Shrinking first keeps the clamp's lower bound below its upper one, e.g. a 1000-wide window
    // at x=1800 on a screen spanning 0 to 1919 lands at 1920-1000=920.
    moved.moveLeft(std::clamp(moved.left(), target.left(), target.right() + 1 - moved.width()));
    moved.moveTop(std::clamp(moved.top(), target.top(), target.bottom() + 1 - moved.height()));
    return moved;
}

QString TMainFrame::HelpPageAddress(const QString& serverBase)
{
    // The page name is appended as it stands, with no separator added, so serverBase has to end
    // with one.
    return serverBase + QStringLiteral("zvhelp.php");
}

TMainFrame::TMainFrame(TZelvioDoc* doc, QWidget* parent)
    : QMainWindow(parent)
    , m_doc(doc)
{
    setObjectName(QStringLiteral("MainFrame"));
    // Without a document passed in, the frame makes and owns one.
    if (!m_doc) {
        m_ownDoc = std::make_unique<TZelvioDoc>();
        m_doc = m_ownDoc.get();
    }
    setMinimumSize(kMinWidth, kMinHeight);
    // Registered before the first icon is read from the resources.
    InitIcons();
    setWindowIcon(QIcon(QStringLiteral(":/icons/zelvio.png")));
    setDockOptions(AnimatedDocks | AllowTabbedDocks);

    // The controller and the actions come first, since the view is given references to both.
    m_controller = std::make_unique<TOrderViewsController>(*m_doc);
    m_actions = new TCommandActions(&m_chain, this);

    // The banner band: the laboratory's banner page, loaded when first shown.
    auto* bannerBand = new QToolBar(this);
    // A bar's object name is what saveState keys its place by and what barNames lists; renaming
    // one makes UnpackBarState refuse stored layouts.
    bannerBand->setObjectName(QStringLiteral("bannerband"));
    bannerBand->setMovable(false);
    bannerBand->setFloatable(false);
    // With its toggle action hidden, no menu offers to hide the banner band.
    bannerBand->toggleViewAction()->setVisible(false);
    m_banner = new QWidget(bannerBand);
    m_banner->setObjectName(QStringLiteral("128"));
    auto* bannerLayout = new QVBoxLayout(m_banner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    auto* advertisement = new TAdvertisementBar(m_banner);
    bannerLayout->addWidget(advertisement);
    bannerBand->addWidget(m_banner);
    // A missing banner hides the whole band.
    connect(advertisement, &TAdvertisementBar::bannerMissing, bannerBand, &QWidget::hide);
    addToolBar(Qt::TopToolBarArea, bannerBand);

    m_tree = new TDirTreeBar(this);
    m_tree->setObjectName(QStringLiteral("123"));
    m_tree->setWindowTitle(LoadString(kTreeTitle));
    m_tree->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_tree->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable
                        | QDockWidget::DockWidgetClosable);
    addDockWidget(Qt::LeftDockWidgetArea, m_tree);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    // Neither pane can be dragged down to nothing.
    m_splitter->setChildrenCollapsible(false);
    m_folderView = new TDirThumbsListView(m_splitter);
    m_folderView->setObjectName(QStringLiteral("230"));
    m_view = new TZelvioView(*m_doc, *m_actions, *m_controller, m_splitter);
    m_view->SetFolderView(m_folderView);
    m_controller->SetViews(m_view);
    m_splitter->addWidget(m_folderView);
    m_splitter->addWidget(m_view);
    // Stretch factors keep the 230:400 ratio on resizing; setSizes gives a starting split, which
    // splitPanes redoes once the real width is known.
    m_splitter->setStretchFactor(0, 230);
    m_splitter->setStretchFactor(1, 400);
    m_splitter->setSizes({230, 400});
    setCentralWidget(m_splitter);

    // The document takes the stored face-aware crop setting before any command reads it.
    m_doc->SetFaceAwareCrop(Settings().FaceAwareCrop());
    // BuildCommands needs the grid and the view made above; buildMenu then makes actions that
    // Update can already query.
    BuildCommands();
    buildMenu();
    // Commands show their status texts here.
    statusBar()->setObjectName(QStringLiteral("statusbar"));
    // The folder view's tool bar gets the same actions as the menus, so both show one enabled
    // state.
    m_folderView->AddToolBarActions(m_actions->Actions({kFolderTree, kSelectAll, kSelectNone, kAddToOrder}));
    m_folderView->SetPriceList(&m_doc->priceList());
    m_folderView->Grid()->SetExtensions(PictureExtensionsFrom(Settings().PictureExtensions()));

    connect(m_tree, &TDirTreeBar::folderChosen, this, [this](const QString& path) {
        // A folder picked in the tree is shown, stored as the last folder for the next start, and
        // the commands refreshed.
        m_controller->ShowFolder(path);
        Settings().SetLastFolder(path);
        UpdateCommandUI();
    });
    connect(m_tree, &TDirTreeBar::mediumRemoved, this,
            [this](const QString& name, const QString&) { mediumRemoved(name); });
    // Hiding or showing the tree changes the tree command's check mark.
    connect(m_tree, &QDockWidget::visibilityChanged, this, [this] { UpdateCommandUI(); });

    connect(&m_doc->events(), &TOrderEvents::loginChanged, this, &TMainFrame::UpdateTitle);
    // The document can hide or show the main window itself through this event.
    connect(&m_doc->events(), &TOrderEvents::mainWindowVisibilityRequested, this, &QWidget::setVisible);

    // Restored only after every bar exists with its object name, since UnpackBarState checks them.
    restoreBarState();
    // An empty login makes the title name an unknown user until loginChanged arrives.
    UpdateTitle({});

    // Menus and tool bars follow the state as the framework's idle update did.
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(250);
    connect(m_updateTimer, &QTimer::timeout, this, &TMainFrame::UpdateCommandUI);
    m_updateTimer->start();
}

TMainFrame::~TMainFrame()
{
    // Stores the layout while the window still exists; storeWindowState does nothing if closeEvent
    // stored it already.
    storeWindowState();
    // Nothing may ask the command chain for states while it goes away: the
    // base class still hides the docks after this body.
    m_updateTimer->stop();
    disconnect(m_tree, nullptr, this, nullptr);
    disconnect(&m_doc->events(), nullptr, this, nullptr);
    // The view's grids go before the document's order.
    delete m_splitter;
    // Deleting the splitter also deleted its children, m_folderView and m_view.
    m_splitter = nullptr;
}

void TMainFrame::BuildCommands()
{
    TThumbsDir* grid = m_folderView->Grid();
    // Both selection commands change the grid, then have the controller sync the selection from
    // the folder view.
    m_folderCommands.Set(
        kSelectAll, [this, grid] {
            grid->SelectAll(true);
            m_controller->SyncSelection(TOrderViewsController::Source::FolderView);
        },
        [grid] { return grid->Items() && grid->Items()->GetSize() > 0; });
    m_folderCommands.Set(
        kSelectNone, [this, grid] {
            grid->SelectAll(false);
            m_controller->SyncSelection(TOrderViewsController::Source::FolderView);
        },
        [grid] { return grid->HasSelection(); });

    m_frameCommands.Set(
        kFolderTree, [this] {
            // Toggles the tree, shown when hidden and hidden when shown; the check mark reads the
            // same isHidden.
            m_tree->setVisible(m_tree->isHidden());
            m_tree->update();
        },
        {}, [this] { return !m_tree->isHidden(); });
    m_frameCommands.Set(kAbout, [this] {
        TAboutBox about(this);
        about.exec();
    });
    m_frameCommands.Set(kHelp, [] { QDesktopServices::openUrl(QUrl(HelpPageAddress(ServerBaseAddress()))); });
    m_frameCommands.Set(kLanguage, [] {
        Settings settings;
        // Switches between languages 0 and 1, and any other stored value becomes 0; the setting is
        // synced at once, but only a restart applies it.
        settings.SetLanguage(settings.Language() == 0 ? 1 : 0);
        settings.Sync();
        ShowMessage(LoadString(kRestartForLanguage), MsgIcon::Information);
    });
    // Exit goes through close(), so closeEvent's questions about the order and the queue still
    // come.
    m_frameCommands.Set(kAppExit, [this] { close(); });
    m_frameCommands.Set(
        kFaceAwareCrop, [this] {
            // Saved before the document takes it, so the next start's constructor reads the same
            // value.
            const bool on = !m_doc->FaceAwareCrop();
            Settings settings;
            settings.SetFaceAwareCrop(on);
            settings.Sync();
            m_doc->SetFaceAwareCrop(on);
        },
        {}, [this] { return m_doc->FaceAwareCrop(); });

    // The order is the priority: the folder grid's commands come before the view's, which come
    // before the frame's, so a command known to two targets runs in the earlier one.
    m_chain.Add(&m_folderCommands);
    m_chain.Add(&m_view->Commands());
    m_chain.Add(&m_frameCommands);
}

void TMainFrame::buildMenu()
{
    // Every menu entry goes through Action, so a command in both a menu and a tool bar is one
    // QAction.
    auto add = [this](QMenu* menu, int id, const QString& text) {
        QAction* action = m_actions->Action(id, text);
        menu->addAction(action);
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Plik"));
    add(file, kAppExit, QStringLiteral("&Wyjście"));

    QMenu* view = menuBar()->addMenu(LoadString(kViewMenu));
    add(view, kFolderTree, CommandStatusText(kFolderTree));
    view->addSeparator();
    add(view, kOrderContents, CommandStatusText(kOrderContents));
    add(view, kPreview, CommandStatusText(kPreview));
    view->addSeparator();
    add(view, kFaceAwareCrop, CommandStatusText(kFaceAwareCrop));

    QMenu* user = menuBar()->addMenu(QStringLiteral("&Użytkownik"));
    add(user, kClientData, QStringLiteral("Dane &klienta"));
    add(user, kOrderHistory, QStringLiteral("Historia zleceń"));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Pomoc"));
    add(help, kHelp, QStringLiteral("&Pomoc"));
    help->addSeparator();
    // An '&' before the string-table text gives the entry a mnemonic on its first letter.
    add(help, kLanguage, QLatin1Char('&') + CommandStatusText(kLanguage));
    add(help, kAbout, QLatin1Char('&') + CommandToolTip(kAbout));

    // Each menu refreshes its states just before it opens, without waiting for the timer.
    for (QMenu* menu : {file, view, user, help})
        connect(menu, &QMenu::aboutToShow, this, &TMainFrame::UpdateCommandUI);
}

TViewStart TMainFrame::ReadViewStart()
{
    TViewStart start;
    start.panel = Settings().DefVisiblePanel();
    TServerConnector connector;
    QString value;
    // Colour editing is turned off only when the server's configuration answers exactly "1"; a
    // failed query or any other value leaves the default.
    if (connector.GetConfigVal(QStringLiteral("IMAGE_COLOR_EDIT_OFF"), value) && value == QLatin1String("1"))
        start.colourEditAllowed = false;
    return start;
}

void TMainFrame::InitialUpdate(const TViewStart& start)
{
    m_folderView->SetPriceList(&m_doc->priceList());
    m_view->OnInitialUpdate(start);
    UpdateCommandUI();
}

void TMainFrame::OpenFirstFolder(const QString& requested)
{
    // A photo path opens its folder with that photo; anything else picks the first folder from the
    // request, the last folder stored and the system's pictures and home places.
    if (QFileInfo(requested).isFile()) {
        OpenFolder(requested);
        return;
    }
    const TPlaceSources places = SystemPlaceSources();
    OpenFolder(FirstFolder(requested, Settings().LastFolder(), places.pictures, places.home));
}

void TMainFrame::OpenFolder(const QString& folderOrPhoto)
{
    const QFileInfo info(folderOrPhoto);
    const bool photo = info.isFile();
    // E.g. the photo "/a/b/../c/x.jpg" gives the folder "/a/c", and its cleaned path goes to the
    // controller.
    const QString folder = QDir::cleanPath(photo ? info.absolutePath() : info.absoluteFilePath());
    {
        // The tree only follows; the grid is filled once, below, also when
        // the folder was shown already (its photo may be new).
        const QSignalBlocker quiet(m_tree);
        m_tree->SetCurrentFolder(folder);
    }
    m_controller->ShowFolder(folder, photo ? QDir::cleanPath(info.absoluteFilePath()) : QString());
    Settings().SetLastFolder(folder);
    UpdateCommandUI();
}

void TMainFrame::OpenRequested(const QStringList& arguments, const QString& workingFolder)
{
    // A later start's arguments are parsed like the first start's; only the folder is used.
    const QString requested = TCommandLineInfo::Parse(arguments).folder;
    if (requested.isEmpty())
        return;
    // A relative path is taken against the folder the later start ran in.
    const QString path = QDir(workingFolder).absoluteFilePath(requested);
    // Nothing there: the window only comes to the front, showing what it showed.
    if (!QFileInfo::exists(path))
        return;
    // Only the newest request is kept: a second one arriving while the first waits replaces it.
    m_requested = path;
    openRequestedWhenFree();
}

void TMainFrame::openRequestedWhenFree()
{
    if (m_requested.isEmpty())
        return;
    // A dialog over the window (the colour dialog, the order wizard) may hold
    // photos of the folder shown, which a new folder deletes.
    if (QApplication::activeModalWidget()) {
        // Retried every 250 ms until no modal dialog is left.
        QTimer::singleShot(250, this, &TMainFrame::openRequestedWhenFree);
        return;
    }
    // std::exchange empties m_requested first, so a retry already queued finds nothing to do.
    OpenFolder(std::exchange(m_requested, QString()));
}

void TMainFrame::mediumRemoved(const QString& name)
{
    // The order keeps its photos from the medium; sending reports them
    // missing if the medium is still away then.
    m_controller->ShowFolder(QString());
    // The grid's empty text names the removed medium.
    m_folderView->Grid()->SetEmptyText(LoadString(kMediumRemoved, {name}));
    UpdateCommandUI();
}

void TMainFrame::UpdateTitle(const QString& login)
{
    const QString user = login.isEmpty() ? LoadString(kUserUnknown)
                                         : LoadString(kUserNamed).replace(QLatin1String("%s"), login);
    const QString offline = m_doc->OfflineText();
    // E.g. login "user1" with an offline text gives "Zelvio [user text] - offline text"; with no
    // offline text the dash part is left out.
    setWindowTitle(offline.isEmpty() ? QStringLiteral("%1 [%2]").arg(QLatin1String(kTitle), user)
                                     : QStringLiteral("%1 [%2] - %3").arg(QLatin1String(kTitle), user, offline));
    if (m_view)
        m_view->SetOfflineText(offline);
}

QAction* TMainFrame::CommandAction(int id) const
{
    return m_actions->Find(id);
}

void TMainFrame::UpdateCommandUI()
{
    m_actions->Update();
}

QStringList TMainFrame::barNames() const
{
    QStringList names;
    // Direct children only: the docks and tool bars the main window lays out, which are what
    // saveState records.
    for (const QDockWidget* dock : findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
        names << dock->objectName();
    for (const QToolBar* bar : findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        names << bar->objectName();
    return names;
}

void TMainFrame::restoreBarState()
{
    // A refused or empty stored state leaves the layout the constructor made.
    if (const std::optional<QByteArray> state = UnpackBarState(Settings().BarState(), barNames()))
        restoreState(*state, kQtStateVersion);
}

void TMainFrame::setVisible(bool visible)
{
    // Placement applies once, just before the first show, so the geometry is set before the window
    // first appears.
    if (visible && !m_placed) {
        m_placed = true;
        applyStoredPlacement();
    }
    QMainWindow::setVisible(visible);
}

bool TMainFrame::event(QEvent* event)
{
    // The banner's browser makes Qt recreate the native window once it draws;
    // the new one starts without the state the window manager was given.
    if (event->type() == QEvent::WinIdChange && windowHandle()) {
        // Only maximized and full-screen are carried over to the new native window; a minimized
        // state is not forced back.
        const Qt::WindowStates wanted = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        // Adds only the states the new native window lacks and keeps the ones it has.
        if (wanted && !(windowHandle()->windowStates() & wanted))
            windowHandle()->setWindowStates(windowHandle()->windowStates() | wanted);
    }
    return QMainWindow::event(event);
}

void TMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Zero-delay timers run after the show has been handled, when widths are final; splitPanes is
    // queued first, so it runs before offerSavedOrder.
    QTimer::singleShot(0, this, &TMainFrame::splitPanes);
    // Asked once the window is on the screen, not while it is being shown.
    QTimer::singleShot(0, this, &TMainFrame::offerSavedOrder);
}

void TMainFrame::closeEvent(QCloseEvent* event)
{
    // An order holding photos is offered for saving first; Cancel keeps the window and skips
    // everything after.
    if (m_doc->photos().GetSize() > 0) {
        switch (ShowMessage(LoadString(kSaveOrderOnExit), MsgIcon::Question, MsgButtons::YesNoCancel)) {
        case MsgResult::Yes:
            // Saved under the same 0 that offerSavedOrder passes to LoadOrderFile, so the next
            // start can offer it.
            m_doc->SaveOrder(0);
            break;
        case MsgResult::No:
            break;
        default:
            event->ignore();
            return;
        }
    }
    // Stored before the queue question: KeepSending hides the window, and a later close then finds
    // the state stored already.
    storeWindowState();
    // Orders still going up: sent to the end from the tray, or left for the next start.
    const auto answer = m_background ? m_background->AskClose() : TBackgroundSending::CloseAnswer::Close;
    if (answer != TBackgroundSending::CloseAnswer::Close) {
        event->ignore();
        // KeepSending hides the window while the program goes on; Cancel leaves it as it was.
        if (answer == TBackgroundSending::CloseAnswer::KeepSending)
            hide();
        return;
    }
    event->accept();
}

void TMainFrame::offerSavedOrder()
{
    // The queue a previous run left goes on first (the start of work made
    // the working folder it lives in).
    if (!m_background) {
        m_background = new TBackgroundSending(*m_doc, *this, *statusBar());
        connect(m_background, &TBackgroundSending::connected, this, [this] {
            TServerConnector connector;
            // On reconnection the document gets a fresh connector, and the title is redone, which
            // can drop the offline text.
            m_doc->Reconnected(connector);
            UpdateTitle(m_doc->Login());
        });
        m_background->OfferResume();
    }
    // Orders that have their number but not every file come next: each
    // one finished fills and empties the window on its way.
    WithdrawOrdersOpenedByACrash(*m_doc);
    if (!IncompleteOrders(m_doc->WorkingFolder(), m_doc->Login()).isEmpty()) {
        // The order loader is stopped before each offer that may put orders into the document.
        m_view->StopOrderLoader();
        OfferIncompleteOrders(*m_doc);
    }
    TXmlNode saved;
    // The question comes only when a saved order file exists and could be read.
    if (m_doc->LoadOrderFile(saved, 0)
        && ShowMessage(LoadString(kLoadSavedOrder), MsgIcon::Question, MsgButtons::YesNo) == MsgResult::Yes) {
        m_view->StopOrderLoader();
        m_doc->RestoreOrder(saved, 0);
    }
}

void TMainFrame::applyStoredPlacement()
{
    const std::optional<WindowPlacement> placement = Settings().WindowState(PlacementName::MainFrame);
    // With no stored placement the window is maximized over a normal geometry inset by a sixteenth
    // on each side, e.g. 1920x1040 available gives 1680x910 at 120,65.
    if (!placement) {
        m_firstRun = true;
        // Restored, the window keeps a margin for the window manager's frame.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect available = screen->availableGeometry();
            setGeometry(available.adjusted(available.width() / 16, available.height() / 16,
                                           -available.width() / 16, -available.height() / 16));
        }
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    const WindowGeometry geometry = placement->ToGeometry();
    // The primary screen goes first, so FitOntoScreens moves an unreachable window onto it.
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    // The normal geometry is fitted and set before maximizing, so un-maximizing later returns to
    // it.
    setGeometry(FitOntoScreens(geometry.normal, screens));
    if (geometry.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// The folder view and the main view share the width as 230 to 400.
void TMainFrame::splitPanes()
{
    // On a first run the docked tree gets a readable width, a sixth of the
    // window; later the stored layout has the user's.
    if (m_firstRun && (dockWidgetArea(m_tree) == Qt::LeftDockWidgetArea || dockWidgetArea(m_tree) == Qt::RightDockWidgetArea))
        resizeDocks({m_tree}, {std::max(160, width() / 6)}, Qt::Horizontal);
    // 230/630 of the width goes to the folder view, e.g. 1260 pixels give 460 and 800; the second
    // pane takes the rest, absorbing rounding.
    const int total = m_splitter->width();
    if (total > 0)
        m_splitter->setSizes({total * 230 / 630, total - total * 230 / 630});
}

void TMainFrame::storeWindowState()
{
    // Stored at most once, and never before the first show, when the geometry would not yet be the
    // user's.
    if (m_stateStored || !m_shownOnce)
        return;
    m_stateStored = true;
    Settings settings;
    settings.SetBarState(PackBarState(barNames(), saveState(kQtStateVersion)));
    // normalGeometry keeps the restored size even while maximized, so the next start gets both the
    // size and the maximized state.
    settings.SetWindowState(PlacementName::MainFrame,
                            WindowPlacement::FromGeometry({normalGeometry(), isMaximized(), isMinimized()}));
    settings.Sync();
}

} // namespace zv
