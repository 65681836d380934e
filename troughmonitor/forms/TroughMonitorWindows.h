#pragma once
// The windows and data modules of the trough monitor, made in the program's fixed order and
// kept for its whole run. The main window creates the device module, the BAM window's host and
// the DataSocket window when it is first shown.

#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/forms/TAboutBox.h"
#include "lbcontrol/forms/TFormArea.h"
#include "lbcontrol/forms/TFormExpSetup.h"
#include "lbcontrol/forms/TFormGraphScale.h"
#include "lbcontrol/forms/TFormInstrument.h"
#include "lbcontrol/forms/TFormIsoGraph.h"
#include "lbcontrol/forms/TLBDBEditDialog.h"
#include "lbcontrol/links/Plimadapter.h"
#include "lbcontrol/links/TBamServer.h"
#include "lbcontrol/links/TFormBamCtrls.h"
#include "lbcontrol/links/TFormSender.h"
#include "troughmonitor/forms/MonitorBamHost.h"
#include "troughmonitor/forms/TForm1.h"
#include "troughmonitor/forms/TFormBarrier0Ctrls.h"

#include <memory>

namespace qdx::tmforms {

class TroughMonitorWindows {
public:
    TroughMonitorWindows();
    ~TroughMonitorWindows();
    TroughMonitorWindows(const TroughMonitorWindows&) = delete;
    TroughMonitorWindows& operator=(const TroughMonitorWindows&) = delete;

    // In creation order; the main window goes first and ends first. The area window is made
    // before the set-up dialog, which holds it.
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<lbdata::TLBDataModule> LBDataModule;
    std::unique_ptr<lbforms::TLBDBEditDialog> LBDBEditDialog;
    std::unique_ptr<lbdata::TDMExp> DMExp;
    std::unique_ptr<TFormBarrier0Ctrls> FormBarrier0Ctrls;
    std::unique_ptr<lbforms::TFormArea> FormArea;
    std::unique_ptr<lbforms::TFormExpSetup> FormExpSetup;
    std::unique_ptr<lbforms::TAboutBox> AboutBox;
    std::unique_ptr<lbforms::TFormIsoGraph> FormIsoGraph;
    std::unique_ptr<lbforms::TFormGraphScale> FormGraphScale;
    std::unique_ptr<lbforms::TFormInstrument> FormInstrument;
    std::unique_ptr<lblinks::TFormBamCtrls> FormBamCtrls;
    lblinks::TBamServer BamServer;
    lblinks::Plimadapter SpmMeter;
    // Made by the main window's first showing.
    std::unique_ptr<MonitorBamHost> BamHost;
    std::unique_ptr<lblinks::TFormSender> FormSender;
};

} // namespace qdx::tmforms
