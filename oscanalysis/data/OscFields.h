#pragma once
// The calculated fields of the oscillating-barrier program as plain functions of a record:
// the pressure and area of a source run's isotherm rows, the terms of a set's analysed rows,
// and the angular frequency and phase in degrees of its runs; and the search of its two index
// filters.

#include "lbcontrol/data/ExpSetup.h"
#include "oscanalysis/data/ModulusFit.h"
#include "platform/db/FieldDef.h"
#include "platform/db/Record.h"
#include "platform/db/Table.h"

#include <QString>

namespace qdx::oscdata {

// The fields this program adds to LBTr0Res and LBTr1Res (their pressures swap balances).
db::TableDef sourceResultDef(const QString& table);
void sourceResultFields(db::Record& r, const lbdata::ExpSetup& x, bool secondTrough);

// OscRes: SPCorr, Sin_A, Cos_A, Sin_ST, Cos_ST from the run's values.
RunTerms runTerms(const db::Record& run);
void analysedRowFields(db::Record& r, const RunTerms& run);
// OscSrExp: Omega (rad/s) and Phase_Diff_Deg.
void runFields(db::Record& r);
// A set file's runs and analysed rows as the set and the graph modules view them: runs by
// rising frequency, the rows of the current run (by its SourceExp_ID), both with their
// calculated fields, the rows' following the current run.
void linkRunViews(db::Table& runs, db::Table& rows);

// The search fields of an index filter; an empty one does not narrow.
struct SearchFields {
    QString user;      // occurs in User (case matters)
    QString subphase;  // occurs in Subphase
    QString substance; // occurs in Substance1
    QString name;      // Name begins with it, ignoring case
};
bool searchAccepts(const db::Record& row, const SearchFields& fields);
// The collect window's filter of the LB index: the search, and isotherm runs only.
bool collectAccepts(const db::Record& row, const SearchFields& fields);

} // namespace qdx::oscdata
