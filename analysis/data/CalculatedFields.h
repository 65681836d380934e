#pragma once
// The calculated quantities of the analysis program as plain functions of a record and the
// state they read: surface pressure and tension, mass, trough and molecular areas, barrier
// travel and hydrolysed molecules of isotherm records with their inverse compressibility from
// a five-point local slope, the transfer ratios of dipping records, and the texts of the
// set-up and the compression parameters. A null reading leaves what rests on it empty (a null
// barrier counts 0 in the trough area); no formula divides by zero. Records of no row (an
// empty table's) get nothing.

#include "lbcontrol/data/ExpSetup.h"
#include "lbcontrol/data/LBCalc.h"
#include "platform/db/Record.h"

#include <QStringList>

#include <vector>

namespace qdx::analysisdata {

// LocalSlope's answer when the five x values do not vary.
constexpr double kNoSlope = 99999999;

// Least-squares slope of y over x through the five points k-2 .. k+2.
double LocalSlope(int k, const std::vector<double>& x, const std::vector<double>& y);

// The set-up of the loaded experiment's Exp row that the result records read.
using lbdata::ExpSetup;
using lbdata::expSetup;

// Exp: molecule counts, substrate and concentration-unit texts.
void expFields(db::Record& exp);

// The stored fields an isotherm record's calculated fields read: a walk that needs no other
// stored field reads only these (db::Table::forEachRecord with stored fields).
QStringList isothermInputFields();

// Positions of an isotherm table's fields, resolved once: isotherm tables run to a million
// records and their fields are computed at every read.
struct IsothermFields {
    explicit IsothermFields(const db::FieldList& fields);
    int Time, Balance0, Balance1, Barrier, Barrier_spd;
    int Time_min, Surface_pressure0, Surface_pressure1, Surface_tension0, Surface_tension1;
    int Mass0_mg, Mass1_mg, Barrier_mm, Barrier_spd_mm_min, Trough_area_mm, Trough_area_cm;
    int Mma_A, Mma_nm, Barrier_mov_mm, Molec_hydr, InvCompressibility, Compressibility;
};

// What an isotherm table's records read besides the set-up: the trough, the values taken at
// loading, and the compressibility pass of a graph build.
struct IsothermState {
    bool secondTrough = false;       // Tr1Res: its "0" fields are the second balance's
    double firstBarrier_m = 0;       // Barrier of the first row when the file was loaded
    double startAreaPerMolecule = 0; // mm² per molecule at that row; 0: unknown
    bool passOn = false;             // a compressibility pass runs over this table
    const std::vector<double>* passBarrier = nullptr; // per record of the pass, in walk order
    const std::vector<double>* passBalance = nullptr; // the trough's own balance
};

// Tr0Res and Tr1Res. The compressibility of a record comes from its position in the walk
// (recNo), so computing a record twice gives the same value.
void isothermFields(db::Record& r, const IsothermFields& f, const ExpSetup& x,
                    const IsothermState& s);

// What a dipping record reads besides the set-up.
struct DippingState {
    const db::Record* layer = nullptr; // the current DipLay record
    bool horizontal = false;           // DipPar.Horizontal
    double averaging_mm = 0;           // by Program_ID: DipPar's, AltPar's, else 0
    const std::vector<lbdata::DataToCalc>* lookup = nullptr; // the current layer's records
};

// The averaging distance of the transfer ratio: DipPar.Averaging for dipping, AltPar's for
// alternate dipping, 0 for any other run.
double averagingDistance(int programId, const db::Record& dipPar, const db::Record& altPar);

// DipRes.
void dippingFields(db::Record& r, const ExpSetup& x, const DippingState& s);
// DipLay: the layer number from 1 and the direction as text.
void layerFields(db::Record& r);
// LU2DipRes: the barrier positions in mm.
void layerLookupFields(db::Record& r);
// Tr0Par and Tr1Par: the texts of the compression and target types and their values.
void barrierParameterFields(db::Record& r);
// Calc: the header of a fitted result.
void calcFields(db::Record& r);

} // namespace qdx::analysisdata
