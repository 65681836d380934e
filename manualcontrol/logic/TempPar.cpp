/*
 * Defines the TempPar table, opens or creates its file, reads its one row into a TempPar and
 * checks the values. The kNumbers list drives the field definitions, the read and the finiteness
 * check through member pointers, so a number added there gets a field, a read and a check
 * together; RS232 is handled separately as the one boolean. readTempPar reads the table's current
 * row, so it needs the table that openTempPar opened and filled.
 */
#include "manualcontrol/logic/TempPar.h"

#include "lbcontrol/data/LBSchema.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace qdx::manlogic {

namespace {

using db::FieldType;

struct Number {
    const char* name;
    double TempPar::*member;
    const char* format;
};

// This order sets the field order of the table and the order in which tempParProblem reports a
// non-finite number; an empty format string gives the field an empty display format.
const Number kNumbers[] = {
    {"T_min", &TempPar::T_min, "##0.0"},
    {"T_tgt", &TempPar::T_tgt, "##0.0"},
    {"T_max", &TempPar::T_max, "##0.0"},
    {"T0", &TempPar::T0, ""},
    {"Tg", &TempPar::Tg, ""},
    {"T_amb", &TempPar::T_amb, ""},
    {"T_loss", &TempPar::T_loss, ""},
    {"Tc", &TempPar::Tc, ""},
    {"CycleTime", &TempPar::CycleTime, ""},
};

constexpr const char* kRs232 = "RS232";

} // namespace

db::TableDef tempParTableDef() {
    // Defaults come from a default-constructed TempPar, so the table and the struct share one set
    // of default values.
    const TempPar defaults;
    db::TableDef def;
    def.name = QString::fromLatin1(kTempParTable);
    for (const Number& n : kNumbers) {
        db::FieldDef field;
        field.name = QString::fromLatin1(n.name);
        field.type = FieldType::Float;
        field.required = true;
        field.displayFormat = QString::fromLatin1(n.format);
        field.defaultValue = defaults.*n.member;
        def.fields.push_back(field);
    }
    db::FieldDef rs232;
    rs232.name = QString::fromLatin1(kRs232);
    rs232.type = FieldType::Boolean;
    rs232.defaultValue = defaults.RS232;
    def.fields.push_back(rs232);
    return def;
}

void openTempPar(db::Database& database, db::Table& table) {
    // Only a missing file leads to create and createTable; an existing file is opened as it is,
    // with no table created.
    if (QFileInfo::exists(database.fileName())) {
        database.open();
    } else {
        // A fresh installation may lack the common data folder as well.
        QDir().mkpath(QFileInfo(database.fileName()).absolutePath());
        database.create();
        table.createTable();
    }
    table.open();
    // The default row goes in after open, so a new or emptied table has a row for readTempPar.
    if (table.isEmpty())
        lbdata::appendDefaultRow(table);
}

TempPar readTempPar(const db::Table& table) {
    TempPar par;
    for (const Number& n : kNumbers)
        par.*n.member = table.value(QString::fromLatin1(n.name)).toDouble();
    par.RS232 = table.value(QString::fromLatin1(kRs232)).toBool();
    return par;
}

double RoundToTenth(double value) {
    // Worked: 1.25 gives 12.5 + 0.5 = 13, times 0.1 is 1.3 (as a double, 1.3000000000000003);
    // -0.04 gives trunc(0.9) = 0, with copysign making it -0.0.
    return std::copysign(std::trunc(std::fabs(value) * 10.0 + 0.5), value) * 0.1;
}

TempLimits CheckTempLimits(TempLimits limits) {
    // T_min 30 with T_max 10 gives 20 for all three, whatever T_tgt was; equal limits pass through
    // to the target check.
    if (limits.T_min > limits.T_max) {
        const double middle = (limits.T_min + limits.T_max) * 0.5;
        return {middle, middle, middle};
    }
    // With 5 and 70 as limits, a target of 80 becomes 70 and a target of 2 becomes 5.
    if (limits.T_tgt < limits.T_min)
        limits.T_tgt = limits.T_min;
    else if (limits.T_tgt > limits.T_max)
        limits.T_tgt = limits.T_max;
    return limits;
}

std::optional<QString> tempParProblem(const TempPar& par) {
    // Only the first problem is returned, in this order: a NaN or infinity in kNumbers order, then
    // Tg of 0, Tc of 0, Tc below 0, CycleTime below 0. A CycleTime of exactly 0 passes, and RS232
    // is not checked.
    for (const Number& n : kNumbers)
        if (!std::isfinite(par.*n.member))
            return QStringLiteral("%1 must be a number.").arg(QLatin1String(n.name));
    if (par.Tg == 0.0)
        return QStringLiteral("Tg must not be 0.");
    if (par.Tc == 0.0)
        return QStringLiteral("Tc must not be 0.");
    // Either below zero turns the integral against the error.
    if (par.Tc < 0.0)
        return QStringLiteral("Tc must not be below 0.");
    if (par.CycleTime < 0.0)
        return QStringLiteral("CycleTime must not be below 0.");
    return std::nullopt;
}

} // namespace qdx::manlogic
