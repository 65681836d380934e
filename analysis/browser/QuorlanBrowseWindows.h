#pragma once
// The windows and data modules of the LB analysis program, made in the order the program has
// always made them (a window that shows a data module comes after it) and kept for its whole
// run. The main window comes first and is bound to the others once they exist.

#include "analysis/browser/TFormBrw.h"
#include "analysis/common/forms/TAskName.h"
#include "analysis/common/forms/TDlgSearchExp.h"
#include "analysis/common/forms/TFormExport.h"
#include "analysis/data/TDMExp.h"
#include "analysis/forms/TAboutBox.h"
#include "analysis/forms/TFormBarrierCtrls.h"
#include "analysis/forms/TFormCalc.h"
#include "analysis/forms/TFormDipper0Ctrls.h"
#include "analysis/forms/TFormExpSetup.h"
#include "analysis/forms/TFormGraph.h"
#include "analysis/forms/TLBReport.h"
#include "lbcontrol/data/TLBDataModule.h"

#include <memory>

namespace qdx::analysisbrowser {

class QuorlanBrowseWindows {
public:
    // A missing or locked common database fails the start (db::DbError).
    QuorlanBrowseWindows();
    ~QuorlanBrowseWindows();
    QuorlanBrowseWindows(const QuorlanBrowseWindows&) = delete;
    QuorlanBrowseWindows& operator=(const QuorlanBrowseWindows&) = delete;

    std::unique_ptr<TFormBrw> FormBrw;
    std::unique_ptr<lbdata::TLBDataModule> LBDataModule;
    std::unique_ptr<analysisdata::TDMExp> DMExp;
    std::unique_ptr<analysisforms::TFormCalc> FormCalc;
    std::unique_ptr<analysisforms::TFormBarrier0Ctrls> FormBarrier0Ctrls;
    std::unique_ptr<analysisforms::TFormBarrier1Ctrls> FormBarrier1Ctrls;
    std::unique_ptr<analysisforms::TFormDipper0Ctrls> FormDipper0Ctrls;
    std::unique_ptr<analysisforms::TAboutBox> AboutBox;
    std::unique_ptr<analysisforms::TFormExpSetup> FormExpSetup;
    std::unique_ptr<analysisforms::TFormGraph> FormGraph;
    std::unique_ptr<analysisforms::TLBReport> LBReport;
    std::unique_ptr<commonforms::TDlgSearchExp> DlgSearchExp;
    std::unique_ptr<commonforms::TAskName> AskName;
    std::unique_ptr<commonforms::TFormExport> FormExport;

private:
    commonforms::SearchSettings searchSettings();
    commonforms::ExportSettings exportSettings();
};

} // namespace qdx::analysisbrowser
