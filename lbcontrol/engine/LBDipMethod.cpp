// Single dipping on Dipper0, the manual moves of both dippers, and the dipping rows.

#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/engine/TExpDevModule.h"

namespace qdx::lbengine {

int TExpDevModule::DipStep() {
    return -1;
}

void TExpDevModule::DipperManualStep(int, double) {}

void TExpDevModule::WriteDipLayer(bool) {}

void TExpDevModule::WriteDipRow() {}

double TExpDevModule::DipLayerValue() {
    return 0;
}

double TExpDevModule::DipLayerMm() {
    return 0;
}

double TExpDevModule::DipDepthMm() {
    return 0;
}

void TExpDevModule::discardDipTables() {}

} // namespace qdx::lbengine
