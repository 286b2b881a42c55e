/*
 * Builds the order window's central widget: a top band of toolbars, a middle where either the
 * order grid or the photo preview is shown, and a bottom band with the formats bar and the figures
 * bar. Order events from the document drive grid refreshes (batched through a zero-delay timer),
 * the preview and the totals. Selection changes in both grids go to the controller and then
 * refresh action enabling. The bands stay hidden and their bars null until OnInitialUpdate finds a
 * non-empty price list, so every use of m_formatsBar and m_infoBar checks for null. Commands live
 * in three sets joined in m_chain.
 */
#include "app/zelvio_view.h"

#include "app/command_actions.h"
#include "base/settings.h"
#include "dialogs/dane_uzytkownika_dlg.h"
#include "dialogs/formaty_bar.h"
#include "dialogs/order_history_dlg.h"
#include "dialogs/order_info_bar.h"
#include "grids/dir_thumbs_list_view.h"
#include "grids/thumbs_dir.h"
#include "grids/thumbs_editor.h"
#include "order/zelvio_doc.h"
#include "photos/thumbs_array.h"
#include "preview/thumb_preview.h"

#include <QAction>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace zv {
namespace {

constexpr int kRotateLeft = 32775;
constexpr int kCrop = 32782;
constexpr int kRedEye = 32783;
constexpr int kColourEdit = 32784;
constexpr int kRevert = 32785;
constexpr int kOrderContents = 32786;
constexpr int kPreview = 32787;
constexpr int kAddToOrder = 32774;
constexpr int kSendOrder = 32788;
constexpr int kOrderHistory = 32868;
constexpr int kClientData = 32869;

constexpr int kPanelPreview = 1;
constexpr int kPanelOrder = 2;

const QList<int> kViewBar{kOrderContents, kPreview};
const QList<int> kPreviewBar{32775, 32776, 0, 32777, 32778, 32779, 32780, 0, 32782, 32784, 32785, 0, 32783};

// Only URLs that are local files become paths. A null mime, a drag without URLs or one with only
// remote URLs yields an empty list, which the drop handling treats as nothing to take.
QStringList LocalPaths(const QMimeData* mime)
{
    QStringList paths;
    if (mime && mime->hasUrls())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
    return paths;
}

// The id becomes the bar's object name. Each 0 in ids inserts a separator, and every other id adds
// the shared action from actions, so one QAction can serve several bars. The parent owns the bar.
QToolBar* MakeToolBar(int id, TCommandActions& actions, const QList<int>& ids, Qt::ToolButtonStyle style,
                      QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QString::number(id));
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(style);
    for (int command : ids) {
        if (command == 0)
            bar->addSeparator();
        else
            bar->addAction(actions.Action(command));
    }
    return bar;
}

} // namespace

// Nothing is enabled unless the preview is shown and the preview itself allows the command. Crop
// and red eye also need prints, and colour edit additionally needs colourEditAllowed. Any other id
// is enabled only in [kRotateLeft, kCrop): 32778 passes whatever the prints, while kRevert (32785)
// would fail.
bool PreviewCommandEnabled(int id, bool previewShown, bool photoHasPrints, bool colourEditAllowed, bool previewAllows)
{
    if (!previewShown || !previewAllows)
        return false;
    switch (id) {
    case kCrop:
    case kRedEye:
        return photoHasPrints;
    case kColourEdit:
        return photoHasPrints && colourEditAllowed;
    default:
        return id >= kRotateLeft && id < kCrop;
    }
}

TZelvioView::TZelvioView(TZelvioDoc& doc, TCommandActions& actions, TOrderViewsController& controller,
                         QWidget* parent)
    : QWidget(parent)
    , m_doc(doc)
    , m_actions(actions)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("101"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_topBand = new QWidget(this);
    m_topBand->setObjectName(QStringLiteral("topband"));
    auto* top = new QHBoxLayout(m_topBand);
    top->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_topBand);
    m_topBand->hide();

    auto* middle = new QWidget(this);
    auto* stack = new QVBoxLayout(middle);
    stack->setContentsMargins(0, 0, 0, 0);
    // Drops on the order grid's viewport are handled in this view's eventFilter.
    m_orderGrid = new TThumbsEditor(middle);
    m_orderGrid->setObjectName(QStringLiteral("1000"));
    m_orderGrid->SetFaceFinder(&m_doc.faceFinder());
    m_orderGrid->viewport()->setAcceptDrops(true);
    m_orderGrid->viewport()->installEventFilter(this);
    stack->addWidget(m_orderGrid);
    // Must run before the preview is added to the stack (it sets m_preview) and before
    // BuildCommands, whose preview tools capture the preview pointer.
    MakePreview();
    stack->addWidget(m_preview);
    layout->addWidget(middle, 1);

    m_bottomBand = new QWidget(this);
    m_bottomBand->setObjectName(QStringLiteral("bottomband"));
    auto* bottom = new QHBoxLayout(m_bottomBand);
    bottom->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bottomBand);
    // Both bands stay hidden until MakeBars fills and shows them.
    m_bottomBand->hide();

    // The controller syncs the other windows from the order grid first, so that Update sees the
    // new selection.
    connect(m_orderGrid, &TThumbsCtrl::selectionChanged, this, [this] {
        m_controller.SyncSelection(TOrderViewsController::Source::MainView);
        m_actions.Update();
    });
    connect(m_orderGrid, &TThumbsCtrl::commandRequested, &m_actions, &TCommandActions::Run);

    // FollowOrder comes last, so no order event reaches the view before its grid, preview and
    // commands exist.
    BuildCommands();
    FollowOrder();
}

void TZelvioView::FollowOrder()
{
    const TOrderEvents& events = m_doc.events();
    // The loader is stopped and the preview cleared before the photo goes, while the pointer is
    // still valid. The grid itself is refreshed later through ScheduleOrderRefresh.
    connect(&events, &TOrderEvents::photoAboutToBeRemoved, this, [this](const TThumbData* photo) {
        // The grid must not draw or load a photo that is going away.
        m_orderGrid->StopLoader();
        if (PreviewPhoto() == photo)
            ShowInPreview(nullptr);
        ScheduleOrderRefresh();
    });
    connect(&events, &TOrderEvents::photoAdded, this, [this] { ScheduleOrderRefresh(); });
    connect(&events, &TOrderEvents::photoChanged, this, [this](const TThumbData* photo) {
        // A photo not found by its work path (index -1), or a grid showing some other collection,
        // invalidates nothing.
        const int index = m_doc.photos().IndexOf(photo->WorkPath);
        if (index >= 0 && m_orderGrid->Items() == &m_doc.photos())
            m_orderGrid->InvalidateItem(index);
        // Its default crop may have moved (faces found, setting turned).
        if (m_preview)
            m_preview->update();
    });
    connect(&events, &TOrderEvents::totalsChanged, this, [this](const _OrderTotals& totals) {
        if (m_infoBar)
            m_infoBar->ShowTotals(totals.bytes, totals.prints, totals.price);
        if (m_formatsBar)
            m_formatsBar->UpdatePrices();
    });
    // A reset redisplays the whole order, restores the preview and formats from the selection, and
    // then recomputes the totals, which arrive through totalsChanged.
    connect(&events, &TOrderEvents::orderReset, this, [this] {
        m_orderGrid->StopLoader();
        ShowOrderInGrid();
        FollowSelection();
        m_doc.ComputeTotals(false);
    });
    connect(&events, &TOrderEvents::pointsChanged, this, [this](const QString& text) {
        if (m_infoBar)
            m_infoBar->SetPointsText(text);
    });
    connect(&events, &TOrderEvents::showOrderContentsRequested, this, &TZelvioView::ShowOrderContents);
}

void TZelvioView::SetOfflineText(const QString& text)
{
    if (m_infoBar)
        m_infoBar->SetOfflineText(text);
}

// Photos come and go one by one; the grid takes the order again once.
void TZelvioView::ScheduleOrderRefresh()
{
    // The flag batches the refreshes: five photos added in one pass of the event loop schedule one
    // timer, and the grid is reset once. A hidden grid gets the collection without its loader
    // being started.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        if (OrderGridVisible())
            ShowOrderInGrid();
        else
            m_orderGrid->SetItems(&m_doc.photos(), false);
    });
}

// The order changed under the windows (a send, a restore, the wizard): the
// preview shows the folder's selected photo again if its own went away, and
// the formats bar shows the selection's quantities as they are now.
void TZelvioView::FollowSelection()
{
    // Only an empty preview that is showing takes the first selected photo. An occupied or hidden
    // preview is left alone.
    if (PreviewVisible() && !PreviewPhoto()) {
        const QList<TThumbData*> photos = m_controller.GetSelectedPhotos(true, false);
        if (!photos.isEmpty())
            ShowInPreview(photos.front());
    }
    RefreshFormats(nullptr);
}

TZelvioView::~TZelvioView()
{
    // The grid shows the document's collection, which it does not own.
    m_orderGrid->StopLoader();
}

// The one place the preview is made and spoken to.
void TZelvioView::MakePreview()
{
    auto* preview = new TThumbPreview(this);
    preview->SetPriceList(&m_doc.priceList());
    preview->KeepPlacementInUserSettings();
    // Clicking through a folder of large photos never stops the window.
    preview->SetDecodeOnWorker(true);
    m_preview = preview;
    m_preview->setObjectName(QStringLiteral("1001"));
    // Crops, red eyes and colours are the order photo's: the document makes
    // them and tells the grid (photoChanged).
    preview->SetEditor(&m_doc);
    connect(preview, &TThumbPreview::editsChanged, &m_actions, &TCommandActions::Update);
    // A previewed photo that joins the order is shown as the order's photo,
    // whose prints and edits the tools work on.
    connect(&m_doc.events(), &TOrderEvents::photoAdded, preview, [this] { ShowInPreview(PreviewPhoto()); });
}

// isHidden follows the panel's own show and hide, so this is already true before the main window
// appears, as long as the panel was not hidden.
bool TZelvioView::PreviewVisible() const
{
    return m_preview && !m_preview->isHidden();
}

TThumbData* TZelvioView::PreviewPhoto() const
{
    const auto* preview = qobject_cast<const TThumbPreview*>(m_preview);
    return preview ? preview->SourceItem() : nullptr;
}

void TZelvioView::ShowInPreview(TThumbData* photo)
{
    auto* preview = qobject_cast<TThumbPreview*>(m_preview);
    // Looking the photo up by work path means the preview always works on the order's instance
    // when one exists. Null clears the preview and is never skipped as a repeat.
    if (TThumbData* inOrder = photo ? m_doc.photos().Find(photo->WorkPath) : nullptr)
        photo = inOrder;
    // The same photo again (a selection that did not change) is not decoded again.
    if (!preview || (photo && photo == preview->SourceItem()))
        return;
    // Shared, so that the preview's edits are the order photo's.
    preview->SetPhoto(photo, true);
}

void TZelvioView::MakeBars()
{
    auto* top = static_cast<QHBoxLayout*>(m_topBand->layout());
    // MakeBars runs at most once: OnInitialUpdate calls it only while m_formatsBar is still null.
    QToolBar* panels = MakeToolBar(2005, m_actions, kViewBar, Qt::ToolButtonTextBesideIcon, m_topBand);
    // The panel switch always shows whole; the preview tools fold first.
    panels->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    top->addWidget(panels);
    top->addWidget(MakeToolBar(2004, m_actions, kPreviewBar, Qt::ToolButtonIconOnly, m_topBand));
    // The stretch keeps both toolbars packed to the left.
    top->addStretch(1);
    m_topBand->show();

    auto* bottom = static_cast<QHBoxLayout*>(m_bottomBand->layout());
    m_formatsBar = new TFormatyBar(m_bottomBand);
    m_infoBar = new TOrderInfoBar(m_bottomBand);
    bottom->addWidget(m_formatsBar, 1);
    bottom->addWidget(m_infoBar);
    m_infoBar->SetFiguresFont();
    m_formatsBar->SetDocument(&m_doc, &m_controller);
    connect(m_infoBar, &TOrderInfoBar::sendRequested, this, [this] { m_actions.Run(kSendOrder); });
    // "DALEJ >" follows the send command's enabling.
    QAction* send = m_actions.Action(kSendOrder);
    // QAction::changed fires only on later changes, so the current enabling is copied once right
    // after connecting.
    connect(send, &QAction::changed, m_infoBar, [this, send] { m_infoBar->SetSendEnabled(send->isEnabled()); });
    m_infoBar->SetSendEnabled(send->isEnabled());
    m_bottomBand->show();
}

void TZelvioView::OnInitialUpdate(const TViewStart& start)
{
    m_colourEditAllowed = start.colourEditAllowed;
    // Without prices there are no bars at all, and every bar call elsewhere becomes a no-op.
    if (m_doc.priceList().GetSize() > 0 && !m_formatsBar)
        MakeBars();
    // Any panel other than kPanelOrder, kPanelPreview included, opens the preview. The grid gets
    // the collection without its loader being started.
    const bool order = start.panel == kPanelOrder;
    m_orderGrid->setVisible(order);
    m_preview->setVisible(!order);
    m_orderGrid->SetItems(&m_doc.photos(), false);
    // The figures keep their template until the order first changes.
    if (m_infoBar)
        m_infoBar->SetPointsText(m_doc.PointsText());
    m_actions.Update();
}

void TZelvioView::SetFolderView(TDirThumbsListView* folderView)
{
    m_folderView = folderView;
    // A null folder view is kept as it is, and every folder call below then returns nothing or -1.
    if (!folderView)
        return;
    TThumbsDir* grid = folderView->Grid();
    grid->SetFaceFinder(&m_doc.faceFinder());
    connect(grid, &TThumbsCtrl::selectionChanged, this, [this] {
        m_controller.SyncSelection(TOrderViewsController::Source::FolderView);
        m_actions.Update();
    });
    connect(grid, &TThumbsCtrl::commandRequested, &m_actions, &TCommandActions::Run);
    // The formats bar's quality display is refreshed whenever the folder loader goes idle.
    connect(grid, &TThumbsCtrl::loaderIdle, this, [this] {
        if (m_formatsBar)
            m_formatsBar->UpdateQuality();
    });
    grid->viewport()->setAcceptDrops(true);
}

// ---- the windows of the order, for the controller ----

bool TZelvioView::HasFolderGrid() const
{
    // Both the view and its grid must exist; LoadFolder and the selection helpers rely on this
    // check.
    return m_folderView && m_folderView->Grid();
}

QList<TThumbData*> TZelvioView::FolderSelection() const
{
    return HasFolderGrid() ? m_folderView->Grid()->SelectedPhotos() : QList<TThumbData*>{};
}

void TZelvioView::ClearFolderSelection()
{
    if (HasFolderGrid())
        m_folderView->Grid()->SelectAll(false);
}

int TZelvioView::ChosenFormat() const
{
    return m_folderView ? m_folderView->ChosenFormat() : -1;
}

void TZelvioView::LoadFolder(const QString& path, const QString& selected)
{
    if (!HasFolderGrid())
        return;
    TThumbsDir* grid = m_folderView->Grid();
    // The previewed photo may belong to the folder that is going away.
    TThumbData* previewed = PreviewPhoto();
    if (previewed && m_doc.photos().Find(previewed->WorkPath) != previewed)
        ShowInPreview(nullptr);
    // The loader is stopped before the items are cleared so that it never works on a list that is
    // being replaced.
    grid->StopLoader();
    grid->SetItems(nullptr, true);
    if (grid->ScanFolder(path) > 0) {
        // IndexOf gives -1 for a name not in the folder, or an empty one, and max turns that into
        // 0, so the first photo is selected instead.
        const int index = std::max(0, grid->Items()->IndexOf(selected));
        grid->SetSelected(index, true);
        grid->ScrollToShow(index);
    }
    // Restarted even when the scan found nothing.
    grid->StartLoader();
}

bool TZelvioView::OrderGridVisible() const
{
    return m_orderGrid && !m_orderGrid->isHidden();
}

QList<TThumbData*> TZelvioView::OrderSelection() const
{
    return m_orderGrid->SelectedPhotos();
}

void TZelvioView::ClearOrderSelection()
{
    m_orderGrid->SelectAll(false);
}

void TZelvioView::StopOrderLoader()
{
    m_orderGrid->StopLoader();
}

void TZelvioView::ShowOrderInGrid()
{
    m_orderGrid->SetItems(&m_doc.photos(), false);
    m_orderGrid->StartLoader();
    m_orderGrid->viewport()->update();
}

void TZelvioView::RefreshFormats(TThumbData* photo)
{
    if (m_formatsBar) {
        m_formatsBar->UpdatePrices();
        m_formatsBar->RefreshSelection(photo);
    }
}

void TZelvioView::ShowTotals(const _OrderTotals& totals)
{
    if (m_infoBar)
        m_infoBar->ShowTotals(totals.bytes, totals.prints, totals.price);
    m_actions.Update();
}

// ---- commands ----

void TZelvioView::ShowOrderContents()
{
    m_orderGrid->StartLoader();
    m_orderGrid->show();
    m_orderGrid->viewport()->update();
    m_preview->hide();
    Settings().SetDefVisiblePanel(kPanelOrder);
}

void TZelvioView::ShowPreviewPanel()
{
    // If the first query returns nothing, the query with both flags set is used instead. With both
    // empty the preview is cleared.
    QList<TThumbData*> photos = m_controller.GetSelectedPhotos(false, false);
    if (photos.isEmpty())
        photos = m_controller.GetSelectedPhotos(true, true);
    // The grid's loader is stopped before the grid hides, so thumbnails are not loaded for a
    // hidden grid.
    m_orderGrid->StopLoader();
    m_orderGrid->hide();
    ShowInPreview(photos.isEmpty() ? nullptr : photos.front());
    m_preview->show();
    Settings().SetDefVisiblePanel(kPanelPreview);
}

bool TZelvioView::PreviewPhotoHasPrints() const
{
    const TThumbData* photo = PreviewPhoto();
    if (!photo)
        return false;
    // A folder photo that is not in the order has no prints. Otherwise a nonzero first format
    // position counts as having prints.
    const TThumbData* inOrder = m_doc.photos().Find(photo->WorkPath);
    return inOrder && inOrder->GetFirstFormatPosition() != 0;
}

void TZelvioView::ResetEdits()
{
    // With nothing selected in a grid (an order restored at start, its photo
    // opened from the order grid) the previewed photo is the one meant: the
    // command is enabled for it. The preview draws it again at its next paint.
    for (TThumbData* photo : m_controller.GetSelectedPhotos(true, true)) {
        // Photos with no prints are skipped, so their edits stay as they are.
        if (photo->GetFirstFormatPosition() != 0)
            m_doc.ResetEdits(*photo);
    }
    if (OrderGridVisible())
        m_orderGrid->viewport()->update();
    if (PreviewVisible())
        m_preview->update();
}

void TZelvioView::BuildCommands()
{
    // Select all / none in the order grid while it is shown.
    m_gridCommands.Set(
        32772, [this] { m_orderGrid->SelectAll(true); m_controller.SyncSelection(TOrderViewsController::Source::MainView); },
        [this] { return m_orderGrid->Items() && m_orderGrid->Items()->GetSize() > 0; });
    m_gridCommands.Set(
        32773, [this] { m_orderGrid->SelectAll(false); m_controller.SyncSelection(TOrderViewsController::Source::MainView); },
        [this] { return m_orderGrid->HasSelection(); });

    // Here the third slot is empty and the fourth checks the action of whichever panel is up.
    m_ownCommands.Set(kOrderContents, [this] { ShowOrderContents(); }, {}, [this] { return OrderGridVisible(); });
    m_ownCommands.Set(kPreview, [this] { ShowPreviewPanel(); }, {}, [this] { return PreviewVisible(); });
    m_ownCommands.Set(kRevert, [this] { ResetEdits(); }, [this] {
        // With the preview up, revert follows the previewed photo's prints. Otherwise it is
        // enabled by any selection.
        if (PreviewVisible())
            return PreviewPhotoHasPrints();
        return !m_controller.GetSelectedPhotos(true, false).isEmpty();
    });
    // The preview's own tools: zoom, turns, crop, red eyes, colours.
    for (int id = kRotateLeft; id <= kColourEdit; ++id) {
        // 32781 gets no entry in this set.
        if (id == 32781)
            continue;
        // Every preview tool captures this same pointer, which MakePreview has already set.
        auto* preview = qobject_cast<TThumbPreview*>(m_preview);
        m_ownCommands.Set(
            id, [preview, id] { preview->HandleCommand(id); },
            [this, preview, id] {
                return PreviewCommandEnabled(id, PreviewVisible(), PreviewPhotoHasPrints(), m_colourEditAllowed,
                                             preview->IsCommandEnabled(id));
            },
            [preview, id] { return preview->IsCommandChecked(id); });
    }

    // The document's commands.
    m_docCommands.Set(kAddToOrder, [this] { m_controller.AddSelectedToOrder(); },
                      [this] { return m_controller.CanAddToOrder(); });
    // After the send, the preview and formats are resynced from the order as it now stands.
    m_docCommands.Set(kSendOrder, [this] {
        m_doc.SendOrder(0, {});
        // However it ended: the wizard may have changed quantities or taken photos out.
        FollowSelection();
    },
                      [this] { return m_doc.photos().GetSize() > 0; });
    m_docCommands.Set(
        kClientData,
        [this] { TDaneUzytkownikaDlg::ShowForUser(ServerAccountSource(), m_doc.Login(), m_doc.Password(), window()); },
        [this] { return !m_doc.Login().isEmpty(); });
    m_docCommands.Set(kOrderHistory, [this] { RunOrderHistory(m_doc, ServerAccountSource(), window()); });

    // The grid's select-all and select-none commands apply only while the order grid is shown.
    m_chain.Add(&m_gridCommands, [this] { return OrderGridVisible(); });
    m_chain.Add(&m_ownCommands);
    m_chain.Add(&m_docCommands);
}

void TZelvioView::resizeEvent(QResizeEvent* event)
{
    // A width of 650 makes the figures bar compact; at 700 and above it stays full.
    QWidget::resizeEvent(event);
    // In a narrow window the figures stack so that formats keep their room.
    if (m_infoBar)
        m_infoBar->SetCompact(width() < 700);
}

bool TZelvioView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_orderGrid->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            // A drag is shown as welcome only when it carries local files and the controller can
            // add to the order. Otherwise the viewport handles it as usual.
            if (!LocalPaths(drag->mimeData()).isEmpty() && m_controller.CanAddToOrder()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList paths = LocalPaths(drop->mimeData());
            if (!paths.isEmpty()) {
                drop->acceptProposedAction();
                // A drop that is taken adds the files through the controller and refreshes the
                // formats bar. Returning true keeps the viewport from handling the drop as well.
                m_controller.AddFiles(paths, -1);
                RefreshFormats(nullptr);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zv
