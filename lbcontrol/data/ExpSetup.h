#pragma once
// The values of an experiment's LBExp row that its recorded rows are turned into physical
// quantities with: the trough's geometry, the wetted lengths of the balances, the subphase's
// surface tension, the molecules spread, the kind of run and the substrate.

#include "lbcontrol/data/LBCalc.h"
#include "platform/db/Record.h"

namespace qdx::lbdata {

struct ExpSetup {
    double factor = 1; // 2 when both barriers of a trough move (Symmetric_compression)
    double wettedLength0_mm = 0;
    double wettedLength1_mm = 0;
    double troughArea_mm2 = 0; // with the barriers at position 0
    double troughWidth_mm = 0;
    double subphaseTension = 0; // mN/m
    double molecules0 = 0;      // spread on trough 1 (Substance1)
    double molecules1 = 0;      // on trough 2 (Substance2)
    int programId = 0;
    Substrate substrate;
};

// Molecules of a substance ("Substance1", "Substance2") spread by the set-up of an LBExp record.
double spreadMolecules(const db::Record& exp, const QString& substance);

// The set-up of an LBExp record (null fields count 0; a record of no row gives the defaults).
ExpSetup expSetup(const db::Record& exp);

} // namespace qdx::lbdata
