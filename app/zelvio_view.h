#pragma once

#include "app/command_router.h"
#include "app/order_views_controller.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QToolBar;

namespace zv {

class TCommandActions;
class TDirThumbsListView;
class TFormatyBar;
class TOrderInfoBar;
class TThumbsEditor;
class TZelvioDoc;

// What the view starts with, read by the frame from the settings and the
// server: the panel shown first ("defvisiblepanel": 2 order contents,
// anything else the preview) and whether colour editing is allowed
// ("IMAGE_COLOR_EDIT_OFF" other than "1").
struct TViewStart {
    int panel = 1;
    bool colourEditAllowed = true;
};

// Enabling of the preview commands 32775-32784: only while the preview is
// shown; cropping, red eyes and colour editing only for a photo with a
// print in the order, colour editing only where the laboratory allows it;
// and never where the preview itself refuses.
bool PreviewCommandEnabled(int id, bool previewShown, bool photoHasPrints, bool colourEditAllowed,
                           bool previewAllows);

// The main view: tool bars 2005 and 2004 above, the order grid (1000) or the
// preview (1001) in the middle, the formats bar (2006) and the order info bar
// (2008) below. Answers for the windows of the order to the controller and
// offers commands to the order grid, the two bars and itself, in that order.
class TZelvioView final : public QWidget, public IOrderViews {
    Q_OBJECT
public:
    TZelvioView(TZelvioDoc& doc, TCommandActions& actions, TOrderViewsController& controller,
                QWidget* parent = nullptr);
    ~TZelvioView() override;

    // The frame's left pane, whose grid is the folder grid (not owned).
    void SetFolderView(TDirThumbsListView* folderView);

    // After the start of work: the panel, the bars (only with a price list),
    // the order's photos and the points text.
    void OnInitialUpdate(const TViewStart& start);

    // The view's command chain (order grid, formats bar, info bar, view,
    // then the document's commands).
    ICommandTarget& Commands() { return m_chain; }

    TThumbsEditor* OrderGrid() const { return m_orderGrid; }
    QWidget* Preview() const { return m_preview; }
    TFormatyBar* FormatsBar() const { return m_formatsBar; }
    TOrderInfoBar* InfoBar() const { return m_infoBar; }
    bool ColourEditAllowed() const { return m_colourEditAllowed; }

    // IOrderViews
    bool HasFolderGrid() const override;
    QList<TThumbData*> FolderSelection() const override;
    void ClearFolderSelection() override;
    int ChosenFormat() const override;
    void LoadFolder(const QString& path, const QString& selected = QString()) override;
    bool HasOrderGrid() const override { return m_orderGrid != nullptr; }
    bool OrderGridVisible() const override;
    QList<TThumbData*> OrderSelection() const override;
    void ClearOrderSelection() override;
    void StopOrderLoader() override;
    void ShowOrderInGrid() override;
    bool PreviewVisible() const override;
    TThumbData* PreviewPhoto() const override;
    void ShowInPreview(TThumbData* photo) override;
    void RefreshFormats(TThumbData* photo) override;
    void ShowTotals(const _OrderTotals& totals) override;

    // Commands 32786 and 32787.
    void ShowOrderContents();
    // The info bar's mark of working without the server (empty: none).
    void SetOfflineText(const QString& text);
    void ShowPreviewPanel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FollowOrder();
    void FollowSelection();
    void ScheduleOrderRefresh();
    void MakePreview();
    void MakeBars();
    void BuildCommands();
    bool PreviewPhotoHasPrints() const;
    void ResetEdits();

    TZelvioDoc& m_doc;
    TCommandActions& m_actions;
    TOrderViewsController& m_controller;
    QPointer<TDirThumbsListView> m_folderView;

    QWidget* m_topBand = nullptr;
    QWidget* m_bottomBand = nullptr;
    TThumbsEditor* m_orderGrid = nullptr;
    QWidget* m_preview = nullptr;
    TFormatyBar* m_formatsBar = nullptr;
    TOrderInfoBar* m_infoBar = nullptr;
    bool m_colourEditAllowed = true;
    bool m_refreshPending = false;

    TCommandRouter m_chain;
    TCommandTable m_gridCommands;
    TCommandTable m_ownCommands;
    TCommandTable m_docCommands;
};

} // namespace zv
