#pragma once
// Program_ID of LBExp and LBExpBrw: the kind of run an experiment file holds. The control
// program writes 0 to 2 and the trough monitor -1; the analysis programs' filters never select
// a trough-monitor recording.

namespace qdx::lbdata {

enum ProgramId : int {
    kTroughMonitorProgram = -1,
    kIsothermProgram = 0,
    kDippingProgram = 1,
    kAlternateDippingProgram = 2,
};

} // namespace qdx::lbdata
