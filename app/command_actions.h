#pragma once

#include <QHash>
#include <QList>
#include <QObject>

class QAction;

namespace zv {

class ICommandTarget;

// One QAction per command identifier, with the string table's status text
// and tool tip ("status\ntip"), a themed icon where one fits and the keys a
// Linux user expects. Triggering an action offers its command to the chain;
// Update asks the same chain for enabling and check marks. Window thread only.
class TCommandActions final : public QObject {
    Q_OBJECT
public:
    // chain is not owned and must outlive the actions' use.
    explicit TCommandActions(ICommandTarget* chain, QObject* parent = nullptr);

    // The action of id, made on first use; text is the menu text (empty: the
    // tool tip).
    QAction* Action(int id, const QString& text = {});
    QAction* Find(int id) const { return m_actions.value(id); }
    QList<QAction*> Actions(const QList<int>& ids);

    // Offers id to the chain; false when nobody handled it.
    bool Run(int id);
    // Enabling and check marks of every action, from the chain.
    void Update();

signals:
    // After a command ran (states may have changed).
    void commandRan(int id);

private:
    ICommandTarget* m_chain;
    QHash<int, QAction*> m_actions;
};

// The status text and tool tip of a command from the string table.
QString CommandStatusText(int id);
QString CommandToolTip(int id);

} // namespace zv
