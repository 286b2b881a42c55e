#pragma once

#include "app/command_router.h"
#include "app/zelvio_view.h"

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

class QAction;
class QSplitter;
class QTimer;

namespace zv {

class TBackgroundSending;
class TCommandActions;
class TDirThumbsListView;
class TDirTreeBar;
class TOrderViewsController;
class TZelvioDoc;

// The stored bar layout: the names of the bars it places and Qt's own state.
// Unpacked only when every bar it names exists now; otherwise nothing (the
// default layout stays).
QByteArray PackBarState(const QStringList& bars, const QByteArray& state);
std::optional<QByteArray> UnpackBarState(const QByteArray& stored, const QStringList& existingBars);

// A remembered window rectangle moved onto a screen of today when its title
// strip lies on none of them (a screen was unplugged), shrunk to fit.
QRect FitOntoScreens(const QRect& window, const QList<QRect>& screens);

// The program's one main window: menu 128, the banner band, the docking
// folder tree and the folder view beside the main view. Commands are offered
// to the folder view, then to the main view's chain, then to the frame.
class TMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 800;
    static constexpr int kMinHeight = 600;

    // doc (not owned, may be null: a frame without an order) is the order the
    // window shows and saves.
    explicit TMainFrame(TZelvioDoc* doc = nullptr, QWidget* parent = nullptr);
    ~TMainFrame() override;

    // The panel and the laboratory's colour-edit switch, from the settings
    // and the server.
    static TViewStart ReadViewStart();
    // After the document's start of work.
    void InitialUpdate(const TViewStart& start);

    // The folder view's first folder (see FirstFolder): requested (from the
    // command line, may be empty; a photo's folder with the photo selected),
    // else the last one shown, else "Obrazy", else the home folder; chosen in
    // the folder tree.
    void OpenFirstFolder(const QString& requested);
    // The folder view shows the folder, or a photo's folder with the photo
    // selected, the tree following; the order is not touched.
    void OpenFolder(const QString& folderOrPhoto);

    // "Zelvio [Nowy użytkownik]" without a login, "Zelvio [Użytkownik: <login>]" with one.
    void UpdateTitle(const QString& login);

    QAction* CommandAction(int id) const;
    TCommandActions& Commands() { return *m_actions; }
    // Enabling and check marks of every command, now (also done on a timer).
    void UpdateCommandUI();

    TZelvioView* View() const { return m_view; }
    TDirThumbsListView* FolderView() const { return m_folderView; }
    TDirTreeBar* FolderTree() const { return m_tree; }
    QWidget* Banner() const { return m_banner; }
    TOrderViewsController* Controller() const { return m_controller.get(); }
    // The send queue's status item, window and notifications (made at the first showing).
    TBackgroundSending* BackgroundSending() const { return m_background; }

    // The help page the "&Pomoc" command opens with the system's handler.
    static QString HelpPageAddress(const QString& serverBase);

    // The first showing takes the remembered placement, or the maximised
    // state, before the window reaches the screen: the window manager then
    // maximises it as it would any window (title bar on the screen).
    void setVisible(bool visible) override;

public slots:
    // A later start of the program ("Open with" in a file manager): what its
    // --folder names, relative to the folder it was started in, opens as with
    // OpenFolder; while a dialog is open over the window, once it has closed.
    void OpenRequested(const QStringList& arguments, const QString& workingFolder);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void BuildCommands();
    QStringList barNames() const;
    void restoreBarState();
    void applyStoredPlacement();
    void splitPanes();
    void storeWindowState();
    void offerSavedOrder();
    void mediumRemoved(const QString& name);
    void openRequestedWhenFree();

    TZelvioDoc* m_doc = nullptr;
    std::unique_ptr<TZelvioDoc> m_ownDoc;
    std::unique_ptr<TOrderViewsController> m_controller;
    TCommandRouter m_chain;
    TCommandTable m_folderCommands;
    TCommandTable m_frameCommands;
    TCommandActions* m_actions = nullptr;

    QWidget* m_banner = nullptr;
    TDirTreeBar* m_tree = nullptr;
    QSplitter* m_splitter = nullptr;
    TDirThumbsListView* m_folderView = nullptr;
    TZelvioView* m_view = nullptr;
    QTimer* m_updateTimer = nullptr;
    TBackgroundSending* m_background = nullptr;

    bool m_shownOnce = false;
    bool m_placed = false;
    bool m_firstRun = false;
    bool m_stateStored = false;
    // What a later start asked to open, waiting for a dialog to close.
    QString m_requested;
};

} // namespace zv
