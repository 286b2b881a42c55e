/*
 * Walks a chain of command targets in the order they were added, skipping those whose active
 * function answers false, and takes the answer of the first that knows the command; a table
 * answers from its own rows, one per id, found by a linear search.
 */
#include "app/command_router.h"

namespace zv {

void TCommandRouter::Add(ICommandTarget* target, Active active)
{
    if (target)
        m_targets.push_back({target, std::move(active)});
}

bool TCommandRouter::OnCommand(int id)
{
    for (const Entry& entry : m_targets) {
        // An empty active function counts as always active.
        if (entry.active && !entry.active())
            continue;
        if (entry.target->OnCommand(id))
            return true;
    }
    return false;
}

bool TCommandRouter::UpdateCommand(int id, CommandState& state)
{
    for (const Entry& entry : m_targets) {
        if (entry.active && !entry.active())
            continue;
        if (entry.target->UpdateCommand(id, state))
            return true;
    }
    return false;
}

CommandState TCommandRouter::State(int id)
{
    CommandState state;
    // Reset to the defaults when nobody answers, whatever a target wrote into state on the way.
    if (!UpdateCommand(id, state))
        state = {};
    return state;
}

void TCommandTable::Set(int id, Run run, Enabled enabled, Enabled checked)
{
    // Setting an id again replaces its row, so each id has at most one row.
    for (Row& row : m_rows) {
        if (row.id == id) {
            row = {id, std::move(run), std::move(enabled), std::move(checked)};
            return;
        }
    }
    m_rows.push_back({id, std::move(run), std::move(enabled), std::move(checked)});
}

const TCommandTable::Row* TCommandTable::find(int id) const
{
    for (const Row& row : m_rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

bool TCommandTable::OnCommand(int id)
{
    const Row* row = find(id);
    if (!row)
        return false;
    // A disabled command does nothing, whatever sent it (a key, a button).
    if (row->enabled && !row->enabled())
        return true;
    if (row->run)
        row->run();
    return true;
}

bool TCommandTable::UpdateCommand(int id, CommandState& state)
{
    const Row* row = find(id);
    if (!row)
        return false;
    // Missing functions mean enabled and unmarked, e.g. a row with only run reports enabled true
    // and checked false.
    state.enabled = !row->enabled || row->enabled();
    state.checked = row->checked && row->checked();
    return true;
}

} // namespace zv
