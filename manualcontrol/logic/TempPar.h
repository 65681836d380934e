#pragma once
// The temperature parameters of the manual-control program: the one-row table TempPar in
// "TempPar.abs" in the common data folder, as a declarative definition with its defaults, the
// row read as plain numbers, and the rules for the three temperatures the operator edits.

#include "platform/db/FieldDef.h"

#include <QString>

#include <optional>

namespace qdx::db {
class Database;
class Table;
} // namespace qdx::db

namespace qdx::manlogic {

inline constexpr const char* kTempParFile = "TempPar.abs";
inline constexpr const char* kTempParTable = "TempPar";

struct TempPar {
    double T_min = 5.0;     // lowest allowed temperature, degrees C
    double T_tgt = 20.0;    // target temperature
    double T_max = 70.0;    // highest allowed temperature
    double T0 = 20.0;       // temperature at which the controller's output is 0
    double Tg = 0.1;        // controller output per degree
    double T_amb = 22.0;    // ambient temperature
    double T_loss = 0.14;   // heat-loss coefficient
    double Tc = 450.0;      // time constant, s
    double CycleTime = 0.1; // regulator cycle, s
    bool RS232 = false;     // the circulator is used
};

// The table's fields in order: the nine numbers required, RS232 not; defaults as TempPar's.
db::TableDef tempParTableDef();

// Opens the database and the table; creates "TempPar.abs" with the table when no file is
// there (an existing file is never replaced) and gives an empty table its default row.
// Throws db::DbError when it cannot.
void openTempPar(db::Database& database, db::Table& table);

// The current row; a null number reads as 0.
TempPar readTempPar(const db::Table& table);

// Ten times the value plus a half away from zero, truncated, times 0.1: -1.24 gives -1.2 and
// -1.26 gives -1.3.
double RoundToTenth(double value);

struct TempLimits {
    double T_min;
    double T_tgt;
    double T_max;

    bool operator==(const TempLimits&) const = default;
};

// Limits the wrong way round meet in their middle; otherwise the target is moved into them.
TempLimits CheckTempLimits(TempLimits limits);

// Why the regulator cannot run on these parameters (a number that is no number, Tg or Tc of
// 0, Tc or CycleTime below 0); nothing when it can.
std::optional<QString> tempParProblem(const TempPar& par);

} // namespace qdx::manlogic
