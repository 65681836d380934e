/*
 * Builds experiment files for the analysis tests and reads them back. writeControlProgramFile
 * merges a test's ExperimentContent over defaultExp, posts the experiment and parameter rows
 * through the control program's data module, creates the file there and writes the result tables
 * directly into it. The trough monitor and oscillation writers reshape their content and then pass
 * it to that same function. writeConverterFile writes the converter's table layout straight to a
 * new file with no data module. Rows can be given as literal lists or as a count plus a row
 * callback, so large generated runs are produced as they are written.
 */
#include "tests/analysis/ExperimentFixtures.h"

#include "lbcontrol/data/LBSchema.h"
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/clock/Clock.h"
#include "platform/db/Database.h"
#include "platform/db/RowWriter.h"
#include "tests/lbdata/LBTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace qdx::fixtures {

namespace {

// Each field of over replaces the value of every base entry with that name. A field base lacks is
// appended, so base keeps its order and new fields come last. For example, base {A:1, B:2} merged
// with {B:5, C:7} gives {A:1, B:5, C:7}.
Values merged(Values base, const Values& over) {
    for (const auto& [field, value] : over) {
        bool replaced = false;
        for (auto& [f, v] : base) {
            if (f == field) {
                v = value;
                replaced = true;
            }
        }
        if (!replaced)
            base.emplace_back(field, value);
    }
    return base;
}

// Returns the first matching value, or a null QVariant when the field is absent.
QVariant valueOf(const Values& values, const QString& field) {
    for (const auto& [f, v] : values) {
        if (f == field)
            return v;
    }
    return {};
}

// One parameter row in an in-memory table: the table's defaults, then the content's values.
void fillParameters(db::Table& t, const Values& values, const QVariant& expId) {
    // Empty values add no row at all, so the table stays without a parameter row. The default row
    // is filled first, then Exp_ID, then the content's fields, so a content Exp_ID also wins.
    if (values.empty())
        return;
    lbdata::appendDefaultRow(t);
    t.edit();
    t.setValue("Exp_ID", expId);
    for (const auto& [field, value] : values)
        t.setValue(field, value);
    t.post();
}

// Writes rows into a new table of the file; rows without an Exp_ID get the experiment's.
void writeRows(db::Database& file, const db::TableDef& def, const Rows& rows,
               const QVariant& expId) {
    // No rows means no table is created in the file.
    if (rows.isEmpty())
        return;
    file.createTable(def);
    // Exp_ID is prepended to the field list and to each row only when the content does not name it
    // itself.
    const bool addId = !rows.fields.contains("Exp_ID");
    QStringList fields = rows.fields;
    if (addId)
        fields.prepend("Exp_ID");
    db::RowWriter writer(file, def, fields);
    const auto write = [&](QVariantList values) {
        if (addId)
            values.prepend(expId);
        writer.append(values);
    };
    // Literal rows are written first, then generated rows 0 to count - 1. Everything goes in one
    // commit at the end.
    for (const QVariantList& r : rows.rows)
        write(r);
    for (qint64 i = 0; i < rows.count; ++i)
        write(rows.row(i));
    writer.commit();
}

// The same rows as a trough monitor records them: Status 1, no barrier readings.
Rows withoutBarrier(const Rows& rows) {
    // Barrier, Barrier_spd and Status are dropped, and a new Status of 1 is added last. For
    // example, fields {Status, Record_no, Time, Balance0, Barrier} become {Record_no, Time,
    // Balance0, Status}, and the row {2, 5, 1.0, -0.0004, 0.1} becomes {5, 1.0, -0.0004, 1}.
    Rows out;
    std::vector<int> kept;
    for (int i = 0; i < rows.fields.size(); ++i) {
        if (rows.fields[i] != "Barrier" && rows.fields[i] != "Barrier_spd" &&
            rows.fields[i] != "Status") {
            kept.push_back(i);
            out.fields << rows.fields[i];
        }
    }
    out.fields << "Status";
    // kept is captured by value because the generator below may run after this function returns.
    const auto convert = [kept](const QVariantList& r) {
        QVariantList values;
        for (int i : kept)
            values << r[i];
        values << 1;
        return values;
    };
    for (const QVariantList& r : rows.rows)
        out.rows.push_back(convert(r));
    out.count = rows.count;
    // A generated source stays lazy: each row is converted only when the writer asks for it.
    if (rows.row)
        out.row = [convert, source = rows.row](qint64 i) {
            return convert(source(i));
        };
    return out;
}

} // namespace

// Installs the common data only when LBCommonData.abs is not already in the common data folder.
void ensureCommonData() {
    if (!QFileInfo::exists(lbdata::testing::commonDataPath() + "LBCommonData.abs"))
        lbdata::testing::installCommonData();
}

// The ExpDate used by defaultExp, and by oscillation runs whose expDate is 0.
double defaultExpDate() {
    return toDays(QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59, 123)));
}

Values defaultExp() {
    return {{"Exp_ID", kExpId},
            {"User", "anna"},
            {"Name", "Stearic"},
            {"ExpDate", defaultExpDate()},
            {"Program_ID", lbdata::kIsothermProgram},
            {"Bal0Probe", "Wilhelmy"},
            {"Bal0Wetted_length", 39.24},
            {"Bal1Probe", "Wilhelmy"},
            {"Bal1Wetted_length", 39.24},
            {"Trough", "Standard"},
            {"Trough_width", 75.0},
            {"Trough_area", 24300.0},
            {"Trough_TC", 10.0},
            {"Symmetric_compression", false},
            {"Subphase", "Water"},
            {"Subphase_temperature", 20.0},
            {"Subphase_pH", 5.6},
            {"Substance1", "Stearic acid"},
            {"Substance1_MW", 284.48},
            {"Substance1_conc", 1.0},
            {"Substance1_conctype", 1},
            {"Substance1_volume", 100.0},
            {"Substrate", "Glass"},
            {"Substrate_height", 40.0},
            {"Substrate_shape", 0},
            {"Substrate_par1", 20.0},
            {"Substrate_par2", 1.0},
            {"Subphase_ST", 72.8}};
}

// For example, base 25 with fields {"A", "B"} gives NoOfCycles 2, Gain 3.0, A 25 and B 26.
Values troughParameters(int compType, int targetType, double base,
                        std::span<const char* const> fields) {
    Values values = {{"CompType", compType},
                     {"TargetType", targetType},
                     {"NoOfCycles", int(base) / 10},
                     {"Gain", base / 10 + 0.5}};
    for (std::size_t i = 0; i < fields.size(); ++i)
        values.emplace_back(fields[i], base + double(i));
    return values;
}

// The balances and barriers must be at least as long as the times. Each row gets Status 1, and
// Record_no counts from 1.
Rows isothermRows(const std::vector<double>& times_s, const std::vector<double>& balances_N,
                  const std::vector<double>& barriers_m) {
    Rows rows;
    rows.fields = {"Status", "Record_no", "Time", "Balance0", "Barrier"};
    for (size_t i = 0; i < times_s.size(); ++i)
        rows.rows.push_back({1, int(i + 1), times_s[i], balances_N[i], barriers_m[i]});
    return rows;
}

// The experiment record and parameter rows are posted in the module before the file name is made
// and the file created. The Copy calls follow creation.
QString writeControlProgramFile(const ExperimentContent& content) {
    ensureCommonData();
    lbdata::TLBDataModule common;
    lbdata::TDMExp module(common);
    const Values exp = merged(defaultExp(), content.exp);
    const QVariant expId = valueOf(exp, "Exp_ID");
    module.TblExp.append();
    for (const auto& [field, value] : exp)
        module.TblExp.setValue(field, value);
    module.TblExp.post();
    fillParameters(module.TblTr0Par, content.tr0Par, expId);
    fillParameters(module.TblTr1Par, content.tr1Par, expId);
    fillParameters(module.TblDipPar, content.dipPar, expId);
    fillParameters(module.TblAltPar, content.altPar, expId);

    module.MakeExperimentFileName();
    const QString path = module.experimentFileName();
    module.CreateExperimentFile(path);
    module.CopyTr0Par();
    module.CopyTr1Par();
    module.CopyDipPar();
    db::Database& file = module.dbLBData;
    // Result tables bypass the module and go straight into the open experiment file through its
    // connection.
    writeRows(file, lbdata::tableDef("LBTr0Res"), content.tr0Res, expId);
    writeRows(file, lbdata::tableDef("LBTr1Res"), content.tr1Res, expId);
    writeRows(file, lbdata::tableDef("LBDipRes"), content.dipRes, expId);
    writeRows(file, lbdata::tableDef("LBDipLay"), content.dipLay, expId);
    // Parameter tables are dropped by the merged Program_ID. The file is closed only after the
    // browse row is added.
    module.DropUnusedParTables(path, valueOf(exp, "Program_ID").toInt());
    module.AddBrowseRow();
    file.close();
    return path;
}

// Only the experiment fields and trough 0 results are carried over. Parameters, trough 1 and
// dipping content are not written, and Program_ID is forced to the trough monitor program.
QString writeTroughMonitorFile(const ExperimentContent& content) {
    ExperimentContent monitor;
    monitor.exp = merged(content.exp, {{"Program_ID", lbdata::kTroughMonitorProgram}});
    monitor.tr0Res = withoutBarrier(content.tr0Res);
    return writeControlProgramFile(monitor);
}

QString writeConverterFile(const ExperimentContent& content, const QString& folder) {
    ensureCommonData();
    const Values exp = merged(defaultExp(), content.exp);
    const QVariant expId = valueOf(exp, "Exp_ID");
    // The file is named from Exp_ID, for example folder/LB42.abs for Exp_ID 42.
    const QString path = folder + "/LB" + expId.toString() + ".abs";
    db::Database file("LBData", path);
    file.create();
    // Fields the converter table does not define are dropped without notice. What remains becomes
    // a single row.
    const auto oneRow = [&](const char* table, const Values& values) {
        if (values.empty())
            return;
        const db::TableDef def = lbdata::converterTableDef(table);
        Rows rows;
        for (const auto& [field, value] : values) {
            if (def.field(field)) {
                rows.fields << field;
                if (rows.rows.empty())
                    rows.rows.emplace_back();
                rows.rows[0] << value;
            }
        }
        writeRows(file, def, rows, expId);
    };
    oneRow("LBExp", exp);
    oneRow("LBTr0Par", content.tr0Par);
    oneRow("LBTr1Par", content.tr1Par);
    oneRow("LBDipPar", content.dipPar);
    oneRow("LBAltPar", content.altPar);
    writeRows(file, lbdata::converterTableDef("LBTr0Res"), content.tr0Res, expId);
    writeRows(file, lbdata::converterTableDef("LBTr1Res"), content.tr1Res, expId);
    writeRows(file, lbdata::converterTableDef("LBDipRes"), content.dipRes, expId);
    writeRows(file, lbdata::converterTableDef("LBDipLay"), content.dipLay, expId);
    writeRows(file, lbdata::converterTableDef("LBCalc"), content.calc, expId);
    return path;
}

QString writeOscillationRun(const OscillationRun& run) {
    ExperimentContent content;
    // Only these fields differ from defaultExp. An expDate of 0 falls back to defaultExpDate.
    content.exp = {{"Exp_ID", run.expId},
                   {"User", run.user},
                   {"Name", run.name},
                   {"ExpDate", run.expDate != 0 ? run.expDate : defaultExpDate()},
                   {"Trough_area", run.troughArea_mm2},
                   {"Trough_width", run.troughWidth_mm},
                   {"Symmetric_compression", run.symmetricCompression},
                   {"Bal0Wetted_length", run.wettedLength_mm},
                   {"Bal1Probe", run.probe1},
                   {"Bal1Wetted_length", run.wettedLength1_mm},
                   {"Subphase", run.subphase},
                   {"Substance1", run.substance},
                   {"Substance2", run.substance2}};
    content.tr0Par = {{"CompType", 3},
                      {"TargetFwd", run.targetPressure},
                      {"Par1Fwd", run.frequency_mHz},
                      {"Par2Fwd", run.areaChange_percent},
                      {"TargetBwd", run.returnTargetPressure},
                      {"Par1Bwd", run.returnFrequency_mHz},
                      {"Par2Bwd", run.returnAreaChange_percent}};
    content.tr0Res.fields = {"Status", "Record_no", "Time", "Balance0", "Barrier"};
    content.tr0Res.count = qint64(run.times_s.size());
    // A barrier at x leaves the area troughArea - width x 1000 x (twice that when both barriers
    // move); a balance reads -pressure x length / 1e6.
    const double sweptPerMetre_mm2 = run.troughWidth_mm * 1000 * (run.symmetricCompression ? 2 : 1);
    // For example, width 75 mm without symmetric compression sweeps 75000 mm² per metre. An area
    // of 16800 in a 24300 mm² trough puts the barrier at 7500 / 75000 = 0.1 m. Pressure 10 on
    // 39.24 mm reads -0.0003924 N. A null area or pressure leaves that field null. areas_mm2 and
    // pressures must be as long as times_s.
    content.tr0Res.row = [run, sweptPerMetre_mm2](qint64 i) {
        const QVariant area = run.areas_mm2[size_t(i)];
        const QVariant pressure = run.pressures[size_t(i)];
        const QVariant barrier =
            area.isNull() ? QVariant()
                          : QVariant((run.troughArea_mm2 - area.toDouble()) / sweptPerMetre_mm2);
        const QVariant balance = pressure.isNull()
                                     ? QVariant()
                                     : QVariant(-pressure.toDouble() * run.wettedLength_mm / 1e6);
        return QVariantList{1, int(i + 1), run.times_s[size_t(i)], balance, barrier};
    };
    return writeControlProgramFile(content);
}

// The step count is rounded, so a quotient that lands just under a whole number still counts. For
// example, 0 to 1 by 0.25 gives n = 4 and the five times 0, 0.25, 0.5, 0.75 and 1.
std::vector<double> timeSeries(double t0, double t1, double step) {
    std::vector<double> times;
    const long n = std::lround((t1 - t0) / step);
    for (long i = 0; i <= n; ++i)
        times.push_back(t0 + double(i) * step);
    return times;
}

// When the file cannot be opened, readAll returns an empty array.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Returns each table's CREATE statement, in name order, followed by its rows in rowid order with
// values joined by '|'. A null value and an empty text both come out as empty.
QStringList contentOf(const QString& path) {
    QStringList content;
    db::Database file(QStringLiteral("Content"), path);
    file.open(db::Database::Access::ReadOnly);
    QSqlQuery tables(file.connection());
    tables.exec(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    while (tables.next()) {
        content << tables.value(1).toString();
        QSqlQuery rows(file.connection());
        rows.exec(
            QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(tables.value(0).toString()));
        while (rows.next()) {
            QStringList values;
            for (int i = 0; i < rows.record().count(); ++i)
                values << rows.value(i).toString();
            content << values.join(u'|');
        }
    }
    return content;
}

// Three contents that are not databases: no bytes, a single byte, and 2048 bytes of 'g'.
std::vector<NoDatabase> contentsWithoutADatabase() {
    return {{"empty", {}}, {"one byte", "x"}, {"garbage", QByteArray(2048, 'g')}};
}

// Truncates the file first. Returns true only when it opened and every byte was written.
bool overwrite(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace qdx::fixtures
