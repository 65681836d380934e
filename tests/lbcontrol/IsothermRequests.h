#pragma once
// What the set-up dialog and the trough-1 window (both still to come) do to start an isotherm:
// the filled-in experiment row started, then Go/Hold. The end-to-end tests and the recorder
// they kill drive the engine with them.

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
inline void startExperiment(LBControlWindows& windows) {
    lbdata::TDMExp& dm = *windows.DMExp;
    setRow(dm.TblExp, {{"User", "anna"},
                       {"Name", "End to end"},
                       {"Trough", "Standard"},
                       {"Trough_width", 75.0},
                       {"Trough_area", 24300.0},
                       {"Symmetric_compression", true}});
    const QVariant id = dm.TblExp.value("Exp_ID");
    for (db::Table* t : {&dm.TblTr0Par, &dm.TblTr1Par, &dm.TblDipPar, &dm.TblAltPar})
        setRow(*t, {{"Exp_ID", id}});
    windows.Form1->ExpStartedOnce = true;
    dm.MakeExperimentFileName();
    windows.Form1->devModule()->resetProgress();
}

// The trough-1 window's Go/Hold with the parameters of LBTr0Par.
inline void goHold(LBControlWindows& windows) {
    db::Table& par = windows.DMExp->TblTr0Par;
    lbengine::TExpDevModule& module = *windows.Form1->devModule();
    lbengine::TroughRun& run = module.Tr0;
    run.CompType = par.value("CompType").toInt();
    run.TargetType = par.value("TargetType").toInt();
    run.RecType = par.value("RecType").toInt();
    run.Cycles = par.value("NoOfCycles").toInt();
    run.GoKind = lbengine::kGoHold;
    run.Request = lbengine::kRequestGo;
    module.SetTr0Running(true);
}

// A compression recorded from Go on, held at 20 mN/m.
inline void startIsotherm(LBControlWindows& windows) {
    windows.Form1->NewIsothermClick();
    startExperiment(windows);
    setRow(windows.DMExp->TblTr0Par, {{"CompType", 0},
                                      {"TargetType", 0},
                                      {"RecType", 1},
                                      {"TargetFwd", 20.0},
                                      {"RateFwd", 200.0},
                                      {"NoOfCycles", 1}});
    goHold(windows);
}

} // namespace qdx::lbforms::testing
