/*
 * Builds the folder view as an icon-only tool bar stacked above the thumbnail grid, and keeps a
 * split button for the add-to-order action in step with a price list. AddToolBarActions places the
 * host's actions and makes that button; SetPriceList picks the chosen format, rebuilds the
 * drop-down and refreshes the button; SetChosenFormat moves the check mark and emits
 * chosenFormatChanged. UpdateFormatButton copies the action's icon, tips and enabled state onto
 * the button, and it runs again each time the action reports a change. The price list is only
 * read, through GetSize and GetAt.
 */
#include "grids/dir_thumbs_list_view.h"

#include "base/string_table.h"
#include "grids/thumbs_dir.h"
#include "records/price_list.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kAddToOrder = 32774;
constexpr int kNoFormats = 32804;

// Either mark is enough, so a host may name the action or give it data; data() that is not a
// number converts to 0 and does not match.
bool IsAddToOrder(const QAction *action)
{
    return action->objectName() == QLatin1String("32774") || action->data().toInt() == kAddToOrder;
}

} // namespace

TDirThumbsListView::TDirThumbsListView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("2000"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("2001"));
    m_toolBar->setIconSize(QSize(16, 16));
    // 16 x 16 buttons; only the add-to-order button names its format.
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout->addWidget(m_toolBar);
    m_grid = new TThumbsDir(this);
    layout->addWidget(m_grid, 1);
    m_formatMenu = new QMenu(this);
    m_formatMenu->setObjectName(QStringLiteral("formatMenu"));
}

void TDirThumbsListView::AddToolBarActions(const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        if (!IsAddToOrder(action)) {
            m_toolBar->addAction(action);
            continue;
        }
        m_addAction = action;
        m_toolBar->addSeparator();
        // Its own button: it shows the chosen format, not the action's text.
        m_formatButton = new QToolButton(m_toolBar);
        m_formatButton->setObjectName(QStringLiteral("32774"));
        m_formatButton->setPopupMode(QToolButton::MenuButtonPopup);
        m_formatButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_formatButton->setMenu(m_formatMenu);
        // A click goes through QAction::trigger, so the action's own slots run as they would from
        // any other button.
        connect(m_formatButton, &QToolButton::clicked, action, &QAction::trigger);
        // QAction::changed fires when the action is enabled, disabled or gets a new icon or tip,
        // so the button keeps mirroring it.
        connect(action, &QAction::changed, this, &TDirThumbsListView::UpdateFormatButton);
        m_toolBar->addWidget(m_formatButton);
    }
    // Also runs when no action matched; UpdateFormatButton then returns at once because
    // m_formatButton is still null.
    UpdateFormatButton();
}

int TDirThumbsListView::FormatCount() const
{
    return m_priceList ? m_priceList->GetSize() : 0;
}

void TDirThumbsListView::SetPriceList(const TPriceList *priceList)
{
    // The same list again refreshes the names and keeps the user's choice;
    // a list that was empty until now (the frame is built before the start of
    // work fills it) has had no choice yet and starts on its default.
    const bool again = priceList && priceList == m_priceList && m_formatsShown > 0;
    m_priceList = priceList;
    m_formatsShown = FormatCount();
    // Example: a list of 3 formats, the user picks 2, then the same list comes back holding only 2
    // formats; 2 < 2 fails, so the choice falls back to the default.
    if (again && m_chosenFormat < FormatCount()) {
        RebuildFormatMenu();
        UpdateFormatButton();
        return;
    }
    // Stays 0 when no format is marked default, or when the list is null or empty (FormatCount is
    // then 0 and the loop never reads it).
    int chosen = 0;
    for (int i = 0; i < FormatCount(); ++i) {
        if (m_priceList->GetAt(i).isDefault) {
            chosen = i;
            break;
        }
    }
    m_chosenFormat = chosen;
    RebuildFormatMenu();
    UpdateFormatButton();
}

void TDirThumbsListView::SetChosenFormat(int index)
{
    // The same index returns without emitting, so the signal reports only real changes; with an
    // empty list every index is out of range.
    if (index < 0 || index >= FormatCount() || index == m_chosenFormat)
        return;
    m_chosenFormat = index;
    const QList<QAction *> entries = m_formatMenu->actions();
    // Menu entries follow format order, because RebuildFormatMenu adds one per format in index
    // order.
    for (int i = 0; i < entries.size(); ++i)
        entries[i]->setChecked(i == index);
    UpdateFormatButton();
    emit chosenFormatChanged(index);
}

void TDirThumbsListView::RebuildFormatMenu()
{
    m_formatMenu->clear();
    auto *group = new QActionGroup(m_formatMenu);
    for (int i = 0; i < FormatCount(); ++i) {
        QAction *entry = m_formatMenu->addAction(m_priceList->GetAt(i).name);
        entry->setCheckable(true);
        entry->setChecked(i == m_chosenFormat);
        group->addAction(entry);
        // i is captured by value, so each entry selects its own format and the pick reaches
        // listeners through SetChosenFormat's signal.
        connect(entry, &QAction::triggered, this, [this, i] { SetChosenFormat(i); });
    }
}

void TDirThumbsListView::UpdateFormatButton()
{
    if (!m_formatButton)
        return;
    const bool any = FormatCount() > 0;
    // Without formats the button shows string kNoFormats instead of a name.
    m_formatButton->setText(any ? m_priceList->GetAt(m_chosenFormat).name : LoadString(kNoFormats));
    // Enabled only when there is a format to order in and the action exists and is enabled itself.
    m_formatButton->setEnabled(any && m_addAction && m_addAction->isEnabled());
    if (m_addAction) {
        m_formatButton->setIcon(m_addAction->icon());
        m_formatButton->setToolTip(m_addAction->toolTip());
        m_formatButton->setStatusTip(m_addAction->statusTip());
    }
}

} // namespace zv
