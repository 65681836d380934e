#pragma once
// Enables a group of menu items and controls only while every one of a set of named
// conditions holds ("Brr0" off while trough 1 runs, "RTR" on while an experiment is set up,
// ...). Switching one condition recomputes the whole group at once.

#include <QPointer>
#include <QString>

#include <map>
#include <stdexcept>
#include <variant>
#include <vector>

class QAction;
class QWidget;

namespace qdx::lbforms {

// Raised by SetCondition for a name that was never added.
class ControlEnablerError : public std::runtime_error {
public:
    ControlEnablerError() : std::runtime_error("Unknown ID in ControlEnabler") {}
};

class TControlEnabler {
public:
    // The switched components in the order added; not owned.
    using TControlVector = std::vector<std::variant<QPointer<QAction>, QPointer<QWidget>>>;
    // Condition name -> state, ordered by name.
    using TVoterMap = std::map<QString, bool>;

    void AddMenuItem(QAction* item);
    void AddControl(QWidget* control);
    // Adds (or overwrites) a condition with the current Enabled state of the first switched
    // component (false when there is none), then recomputes.
    void AddCondition(const QString& name);
    // Sets a condition and recomputes; returns the group's new Enabled state.
    bool SetCondition(const QString& name, bool state);
    // True when every condition holds; with no conditions, the first component's state.
    // Every component gets the result.
    bool Recompute();

    const TVoterMap& conditions() const { return voters_; }

private:
    bool firstEnabled() const;

    TControlVector controls_;
    TVoterMap voters_;
};

} // namespace qdx::lbforms
