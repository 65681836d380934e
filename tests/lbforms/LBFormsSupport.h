#pragma once
// An LB program's data as the windows see it: the common data installed, both data modules
// made, the last-used parameters loaded and an experiment on a symmetric 75 x 24300 mm² trough
// with a 39.24 mm plate, its file created with its result tables open.

#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "tests/lbdata/LBTestSupport.h"

#include <optional>
#include <utility>
#include <vector>

namespace qdx::lbforms::fixture {

class LBData {
public:
    LBData() {
        lbdata::testing::installCommonData();
        common.emplace();
        exp.emplace(*common);
        exp->LoadParameters();
    }

    void createExperiment(const QString& name = "Stearic",
                          int programId = lbdata::kIsothermProgram) {
        db::Table& e = exp->TblExp;
        if (e.isEmpty())
            e.append();
        else
            e.edit();
        for (const auto& [field, value] :
             std::vector<std::pair<QString, QVariant>>{{"Exp_ID", 20240131235959123LL},
                                                       {"User", "anna"},
                                                       {"Name", name},
                                                       {"ExpDate", 45322.75},
                                                       {"Program_ID", programId},
                                                       {"Symmetric_compression", true},
                                                       {"Bal0Wetted_length", 39.24},
                                                       {"Bal1Wetted_length", 39.24},
                                                       {"Trough_area", 24300.0},
                                                       {"Trough_width", 75.0}})
            e.setValue(field, value);
        e.post();
        exp->MakeExperimentFileName();
        exp->CreateExperimentFile(exp->experimentFileName());
        for (db::Table* t : {&exp->TblTr0Res, &exp->TblTr1Res, &exp->TblDipRes, &exp->TblDipLay}) {
            t->createTable();
            t->open();
        }
    }

    std::optional<lbdata::TLBDataModule> common;
    std::optional<lbdata::TDMExp> exp;
};

} // namespace qdx::lbforms::fixture
