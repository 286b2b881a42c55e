#pragma once

#include <functional>
#include <vector>

namespace zv {

// What a handler says about a command for menus and tool bars.
struct CommandState {
    bool enabled = false;
    bool checked = false;
};

// Something that may handle commands: a pane, a grid, a bar, the view, the
// frame. Both calls answer false for a command it does not know, so the
// router offers that command to the next target.
class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    // Runs the command; true when this target handled it.
    virtual bool OnCommand(int id) = 0;
    // Fills state; true when this target handles the command.
    virtual bool UpdateCommand(int id, CommandState& state) = 0;
};

// Offers a command to its targets in the order they were added and stops at
// the first one that takes it; enabling and check marks are asked of the same
// chain, so a command is enabled exactly where it would run. A router is a
// target itself, so chains nest (the frame's chain holds the view's).
// Window thread only.
class TCommandRouter final : public ICommandTarget {
public:
    using Active = std::function<bool()>;

    // target is not owned. A target whose active() answers false is skipped
    // (a hidden order grid takes no commands).
    void Add(ICommandTarget* target, Active active = {});

    bool OnCommand(int id) override;
    bool UpdateCommand(int id, CommandState& state) override;
    // A command nobody handles is disabled and unmarked.
    CommandState State(int id);

private:
    struct Entry {
        ICommandTarget* target;
        Active active;
    };
    std::vector<Entry> m_targets;
};

// A target made of two functions, for the frame's and view's own handlers.
class TCommandTable final : public ICommandTarget {
public:
    using Run = std::function<void()>;
    using Enabled = std::function<bool()>;

    // Registers id: run on the command; enabled/checked when asked (missing:
    // always enabled, never marked).
    void Set(int id, Run run, Enabled enabled = {}, Enabled checked = {});

    bool OnCommand(int id) override;
    bool UpdateCommand(int id, CommandState& state) override;

private:
    struct Row {
        int id;
        Run run;
        Enabled enabled;
        Enabled checked;
    };
    const Row* find(int id) const;
    std::vector<Row> m_rows;
};

} // namespace zv
