#pragma once
// The windows and links the experiment engine talks to, one pointer each, set by the main
// window as it creates them. Until then the engine's own stand-ins answer (StandInViews.h);
// the remote control and the DataSocket publisher are null while they do not exist.

#include "lbcontrol/engine/BamWindowView.h"
#include "lbcontrol/engine/BarrierWindowView.h"
#include "lbcontrol/engine/DipperWindowView.h"
#include "lbcontrol/engine/GraphView.h"
#include "lbcontrol/engine/LinkViews.h"
#include "lbcontrol/engine/MainWindowView.h"
#include "lbcontrol/engine/SetupDialogView.h"

#include <array>

namespace qdx::lbengine {

struct EngineViews {
    MainWindowView* mainWindow = nullptr;
    SetupDialogView* setupDialog = nullptr;
    std::array<BarrierWindowView*, 2> barrierWindow{}; // trough 1, trough 2
    DipperWindowView* dipperWindow = nullptr;
    std::array<GraphView*, 2> isoGraph{}; // trough 1, trough 2
    GraphView* dipGraph = nullptr;
    BamWindowView* bamWindow = nullptr;
    BamImageServer* bamServer = nullptr;
    SpmMeter* spmMeter = nullptr;
    RemoteControlView* remoteControl = nullptr; // null until created
    DataSenderView* dataSender = nullptr;       // null unless publishing
};

} // namespace qdx::lbengine
