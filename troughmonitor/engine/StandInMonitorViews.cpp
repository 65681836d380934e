#include "troughmonitor/engine/StandInMonitorViews.h"

namespace qdx::tmengine {

MonitorViews StandInMonitorViews::views() {
    MonitorViews v;
    v.mainWindow = &mainWindow;
    v.runWindow = &runWindow;
    v.graph = &graph;
    v.bamWindow = &bamWindow;
    v.bamServer = &bamServer;
    v.spmMeter = &spmMeter;
    // dataSender keeps its null default, so publish() returns without sending.
    return v;
}

} // namespace qdx::tmengine
