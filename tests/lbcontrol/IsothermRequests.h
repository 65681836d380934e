#pragma once
// An isotherm started the short way: the filled-in experiment row started by the set-up
// dialog's Start, then the trough-1 window's Go/Hold on the parameters written into LBTr0Par.
// The end-to-end tests and the recorder they kill drive the program with them.

#include "lbcontrol/engine/TExpDevModule.h"
#include "lbcontrol/forms/LBControlWindows.h"

#include <QVariant>

#include <utility>
#include <vector>

namespace qdx::lbforms::testing {

inline void setRow(db::Table& table, const std::vector<std::pair<QString, QVariant>>& values) {
    table.edit();
    for (const auto& [field, value] : values)
        table.setValue(field, value);
    table.post();
}

// The set-up dialog's Start with a filled-in row on the standard trough.
inline bool startExperiment(LBControlWindows& windows) {
    db::Table& exp = windows.DMExp->TblExp;
    exp.edit();
    for (const auto& [field, value] :
         std::vector<std::pair<QString, QVariant>>{{"User", "anna"},
                                                   {"Name", "End to end"},
                                                   {"Trough", "Standard"},
                                                   {"Trough_width", 75.0},
                                                   {"Trough_area", 24300.0},
                                                   {"Symmetric_compression", true}})
        exp.setValue(field, value);
    return windows.FormExpSetup->BtStartClick();
}

// The trough-1 window's Go/Hold with the parameters of LBTr0Par.
inline void goHold(LBControlWindows& windows) {
    windows.FormBarrier0Ctrls->SBGoHoldClick();
}

// A compression recorded from Go on, held at 20 mN/m.
inline bool startIsotherm(LBControlWindows& windows) {
    windows.Form1->NewIsothermClick();
    if (!startExperiment(windows))
        return false;
    setRow(windows.DMExp->TblTr0Par, {{"CompType", 0},
                                      {"TargetType", 0},
                                      {"RecType", 1},
                                      {"TargetFwd", 20.0},
                                      {"RateFwd", 200.0},
                                      {"NoOfCycles", 1}});
    goHold(windows);
    return true;
}

} // namespace qdx::lbforms::testing
