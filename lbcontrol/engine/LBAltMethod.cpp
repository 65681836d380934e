// Alternate dipping: the cycle machine over two troughs and the head's initialisation.

#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "lbcontrol/listcompiler/MiniTree.h"

namespace qdx::lbengine {

int TExpDevModule::AltStep() {
    return -1;
}

void TExpDevModule::AltHeadInitStep() {}

void TExpDevModule::AltSetDipSpeed() {}

int TExpDevModule::AltTrough(bool, int) {
    return 0;
}

void TExpDevModule::AltMoveHead(int, int) {}

void TExpDevModule::AltSetClip(int) {}

void TExpDevModule::setSequence(std::unique_ptr<listcompiler::TMiniParser> programme) {
    sequence_ = std::move(programme);
}

} // namespace qdx::lbengine
