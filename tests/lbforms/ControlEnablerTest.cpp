/*
 * Drives TControlEnabler through tables of steps and checks the enabled state of every widget and
 * menu action it groups. The group is enabled only while every named condition is true. A new
 * condition takes the current state of the first control. Recompute applies the group state to
 * every control and returns it. SetCondition does the same after setting one value, and throws for
 * a name that was never added. The enabler reads each control's own disabled flag, not the one
 * inherited from its parent, and skips controls that have been destroyed.
 */
#include "lbcontrol/forms/TControlEnabler.h"

#include <QAction>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace qdx::lbforms;

TEST(ControlEnabler, TheGroupFollowsItsConditions) {
    // Steps: "+Name" adds a condition, "Name=0/1" sets one. The group is a button that starts
    // as given, a second one that starts the other way, and a menu item.
    struct Case {
        const char* what;
        bool firstEnabled;
        QStringList steps;
        bool group;
    } cases[] = {
        {"no conditions: all take the first's state", true, {}, true},
        {"no conditions, first disabled", false, {}, false},
        {"a condition added while enabled starts true", true, {"+RTR"}, true},
        {"a condition added while disabled starts false", false, {"+RTR"}, false},
        {"...and holds the group until set", false, {"+RTR", "RTR=1"}, true},
        {"one false condition disables the group", true, {"+RTR", "+Brr0", "Brr0=0"}, false},
        {"back to true enables it again", true, {"+RTR", "+Brr0", "Brr0=0", "Brr0=1"}, true},
        {"only when all are true", true, {"+RTR", "+Brr0", "RTR=0", "Brr0=0", "Brr0=1"}, false},
        {"adding an existing name overwrites it", true, {"+Dip", "Dip=0", "+Dip"}, false},
        {"...with the first's current state", false, {"+Dip", "Dip=1", "+Dip", "Dip=1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget first;
        QWidget second;
        QAction item(nullptr);
        first.setEnabled(c.firstEnabled);
        second.setEnabled(!c.firstEnabled);
        TControlEnabler enabler;
        enabler.AddControl(&first);
        enabler.AddControl(&second);
        enabler.AddMenuItem(&item);
        // Before any step, Recompute copies the first control's state to all members. That is why
        // the second widget, started the other way, ends up matching.
        bool result = enabler.Recompute();
        for (const QString& step : c.steps) {
            if (step.startsWith('+')) {
                enabler.AddCondition(step.mid(1));
                // AddCondition returns nothing, so the group state after this step is read from
                // the first control.
                result = first.isEnabled();
            } else {
                result = enabler.SetCondition(step.section('=', 0, 0), step.endsWith("=1"));
            }
        }
        EXPECT_EQ(result, c.group);
        EXPECT_EQ(first.isEnabled(), c.group);
        EXPECT_EQ(second.isEnabled(), c.group);
        EXPECT_EQ(item.isEnabled(), c.group);
    }
}

TEST(ControlEnabler, AnUnknownConditionRaisesItsMessage) {
    TControlEnabler enabler;
    enabler.AddCondition("RTR");
    try {
        enabler.SetCondition("Brr1", true);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unknown ID in ControlEnabler");
    }
    EXPECT_FALSE(enabler.Recompute()); // no components: the condition started false
}

TEST(ControlEnabler, AControlCountsItsOwnStateAndAGoneOneIsSkipped) {
    QWidget parent;
    auto* child = new QWidget(&parent);
    // The child reports isEnabled() false only because its parent is disabled. The enabler reads
    // the child's own flag, so Osc starts true.
    parent.setEnabled(false); // the child is shown disabled but was never disabled itself
    auto extra = std::make_unique<QWidget>();
    TControlEnabler enabler;
    enabler.AddControl(child);
    enabler.AddControl(extra.get());
    enabler.AddCondition("Osc");
    EXPECT_TRUE(enabler.conditions().at("Osc"));
    // The widget is destroyed while still registered. SetCondition must pass over it and still
    // apply the state to the child.
    extra.reset();
    EXPECT_FALSE(enabler.SetCondition("Osc", false));
    // WA_ForceDisabled is set only when the widget itself was disabled, so the enabler did disable
    // the child directly.
    EXPECT_TRUE(child->testAttribute(Qt::WA_ForceDisabled));
}
