/*
 * Keeps one QAction per command id, filled from the string table, a themed icon with a bundled
 * fallback, standard keys and a checkable flag taken from fixed tables. Triggering an action goes
 * through Run to the command chain, then Update reads the enabling and check marks of every action
 * back from that same chain. Action returns the same object on every call for an id, changing only
 * its text, so menus and tool bars share one action and its state.
 */
#include "app/command_actions.h"

#include "app/command_router.h"
#include "base/string_table.h"

#include <QAction>
#include <QIcon>

namespace zv {
namespace {

struct IconName {
    int id;
    const char* theme;
    const char* fallback;
};

// Theme names from the freedesktop naming; the bundled pictures stand in
// where the desktop's theme lacks them.
constexpr IconName kIcons[] = {
    {32771, "folder", "folder-tree"},
    {32772, "edit-select-all", "select-all"},
    {32773, "edit-clear", "select-none"},
    {32774, "list-add", "add"},
    {32775, "object-rotate-left", "rotate-left"},
    {32776, "object-rotate-right", "rotate-right"},
    {32777, "zoom-in", "zoom-in"},
    {32778, "zoom-out", "zoom-out"},
    {32779, "zoom-original", "zoom-original"},
    {32780, "zoom-fit-best", "zoom-fit"},
    {32782, "transform-crop", "crop"},
    {32783, "tools-check-spelling", "red-eye"},
    {32784, "color-select", "color"},
    {32785, "document-revert", "revert"},
    {32786, "view-list-icons", "order"},
    {32787, "view-preview", "preview"},
    {32790, "help-contents", "help"},
    {57665, "application-exit", "exit"},
};

// Ids whose actions carry check marks; Update sets those marks from the chain's checked state.
constexpr int kCheckable[] = {32771, 32782, 32783, 32786, 32787, 32896};

QIcon CommandIcon(int id)
{
    // Linear search over the table; an id not listed gets a null icon.
    for (const IconName& icon : kIcons) {
        if (icon.id == id) {
            const QIcon bundled(QStringLiteral(":/icons/%1.png").arg(QLatin1String(icon.fallback)));
            // The theme's icon is used when it has one of that name, the bundled picture
            // otherwise, e.g. 32780 asks for "zoom-fit-best" and falls back to
            // :/icons/zoom-fit.png.
            return QIcon::fromTheme(QLatin1String(icon.theme), bundled);
        }
    }
    return {};
}

QKeySequence CommandKeys(int id)
{
    // Standard sequences follow the platform's bindings; only exit has the fixed Ctrl+Q.
    switch (id) {
    case 32790:
        return QKeySequence::HelpContents;
    case 57665:
        return QKeySequence(Qt::CTRL | Qt::Key_Q);
    case 32777:
        return QKeySequence::ZoomIn;
    case 32778:
        return QKeySequence::ZoomOut;
    default:
        return {};
    }
}

} // namespace

QString CommandStatusText(int id)
{
    // Table texts are "status\ntip": the status text is the part before the first newline, or the
    // whole text when it has none.
    return LoadString(id).section(QLatin1Char('\n'), 0, 0);
}

QString CommandToolTip(int id)
{
    const QString text = LoadString(id);
    // The tip is everything after the first newline; a text without one serves as both status text
    // and tip.
    return text.contains(QLatin1Char('\n')) ? text.section(QLatin1Char('\n'), 1) : text;
}

TCommandActions::TCommandActions(ICommandTarget* chain, QObject* parent)
    : QObject(parent)
    , m_chain(chain)
{
}

QAction* TCommandActions::Action(int id, const QString& text)
{
    // A repeated call reuses the action; an empty text leaves the text it already had.
    if (QAction* existing = m_actions.value(id)) {
        if (!text.isEmpty())
            existing->setText(text);
        return existing;
    }
    auto* action = new QAction(text.isEmpty() ? CommandToolTip(id) : text, this);
    action->setObjectName(QString::number(id));
    action->setData(id);
    action->setStatusTip(CommandStatusText(id));
    // Buttons show the short name ("Zlecenie", "Obróć w lewo").
    action->setIconText(CommandStatusText(id));
    action->setToolTip(CommandToolTip(id));
    action->setIcon(CommandIcon(id));
    action->setShortcut(CommandKeys(id));
    for (int checkable : kCheckable)
        if (checkable == id)
            action->setCheckable(true);
    // id is captured by value, so each action runs its own command.
    connect(action, &QAction::triggered, this, [this, id] {
        Run(id);
        // A checkable action flips itself on a click; the chain decides.
        Update();
    });
    m_actions.insert(id, action);
    return action;
}

QList<QAction*> TCommandActions::Actions(const QList<int>& ids)
{
    QList<QAction*> actions;
    // An id of 0 gives a null entry in its place; no action is made for it.
    for (int id : ids)
        actions << (id == 0 ? nullptr : Action(id));
    return actions;
}

bool TCommandActions::Run(int id)
{
    // Without a chain nothing handles the command, yet commandRan is still emitted.
    const bool handled = m_chain && m_chain->OnCommand(id);
    emit commandRan(id);
    return handled;
}

void TCommandActions::Update()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        CommandState state;
        // A command the chain does not answer for ends disabled and unchecked, since state is
        // reset to its defaults; a non-checkable action's check state is left alone.
        if (!m_chain || !m_chain->UpdateCommand(it.key(), state))
            state = {};
        it.value()->setEnabled(state.enabled);
        if (it.value()->isCheckable())
            it.value()->setChecked(state.checked);
    }
}

} // namespace zv
