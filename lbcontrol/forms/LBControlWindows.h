#pragma once
// The windows and data modules of the LB control program, made in the order the program has
// always made them and kept for its whole run. The main window creates the device module when
// it is first shown; windows whose issue has not come yet are the engine's stand-ins, which
// keep what the engine reads back.

#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/engine/StandInViews.h"
#include "lbcontrol/forms/TAboutBox.h"
#include "lbcontrol/forms/TForm1.h"
#include "lbcontrol/forms/TFormDipGraph.h"
#include "lbcontrol/forms/TFormDipper0Ctrls.h"
#include "lbcontrol/forms/TFormEditSeq.h"
#include "lbcontrol/forms/TFormGraphScale.h"
#include "lbcontrol/forms/TFormIsoGraph.h"
#include "lbcontrol/forms/TLBDBEditDialog.h"

#include <memory>

namespace qdx::lbforms {

class LBControlWindows {
public:
    LBControlWindows();
    ~LBControlWindows();
    LBControlWindows(const LBControlWindows&) = delete;
    LBControlWindows& operator=(const LBControlWindows&) = delete;

    // In creation order; the main window goes last.
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<lbdata::TLBDataModule> LBDataModule;
    std::unique_ptr<TLBDBEditDialog> LBDBEditDialog;
    std::unique_ptr<lbdata::TDMExp> DMExp;
    lbengine::StandInBarrierWindow FormBarrier0Ctrls; // with its options dialog
    lbengine::StandInBarrierWindow FormBarrier1Ctrls;
    std::unique_ptr<TFormDipper0Ctrls> FormDipper0Ctrls;
    lbengine::StandInSetupDialog FormExpSetup;
    std::unique_ptr<TAboutBox> AboutBox;
    std::unique_ptr<TFormIsoGraph> FormIsoGraph;
    std::unique_ptr<TFormIsoGraph> FormIso2Graph;
    std::unique_ptr<TFormDipGraph> FormDipGraph;
    std::unique_ptr<TFormGraphScale> FormGraphScale;
    lbengine::StandInBamWindow FormBamCtrls;
    lbengine::StandInBamServer BamServer;
    lbengine::StandInSpmMeter SpmMeter;
    std::unique_ptr<TFormEditSeq> FormEditSeq;
};

} // namespace qdx::lbforms
