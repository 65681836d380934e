#pragma once
// Experiment files as the LB programs leave them, for the tests of every program that reads
// them (the analysis programs, the converter). Each is written by the project's own code, in
// the private data folders of the running test:
// - control program: through lbcontrol's TDMExp, as a recorded experiment is: the file created
//   with LBExp, the parameter tables copied, the result tables recorded, the unused parameter
//   tables dropped and the row appended to "LBExpBrowse.abs";
// - trough monitor: the same with Program_ID -1, LBExp and LBTr0Res only, every row Status 1
//   and no barrier (Barrier and Barrier_spd null);
// - converter: the tables of the schema less LBExp.Subphase_ST and LBDipPar's Horizontal and
//   WaitToDip (37 and 11 columns), with LBCalc, in a folder of the caller's; not registered;
// - oscillating runs: control-program isotherms of compression type 3 (Par1Fwd the frequency
//   in mHz, Par2Fwd the area change in %) whose rows follow given area and pressure series.
// The writers install the common data when it is missing (ensureCommonData).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace qdx::fixtures {

// Above 2^53 with an odd last digit: through a double it would end in 4.
constexpr qint64 kExpId = 20240131235959123LL;

// Field values of one row, over a table's defaults.
using Values = std::vector<std::pair<QString, QVariant>>;

// The rows of a result table: the fields named, one value list per row; or, for big tables,
// count rows made one at a time by row(i).
struct Rows {
    QStringList fields;
    std::vector<QVariantList> rows;
    qint64 count = 0;
    std::function<QVariantList(qint64)> row;

    bool isEmpty() const { return rows.empty() && count == 0; }
};

struct ExperimentContent {
    Values exp;    // over defaultExp()
    Values tr0Par; // over the table's default row; empty: no LBTr0Par
    Values tr1Par;
    Values dipPar;
    Values altPar;
    Rows tr0Res;
    Rows tr1Res;
    Rows dipRes;
    Rows dipLay;
    Rows calc; // LBCalc: the converter's files only
};

// Installs the common data (the folders and "LBCommonData.abs" with the user "anna" and the
// trough "Standard") when it is missing.
void ensureCommonData();

// Exp_ID kExpId, recorded 2024-01-31 23:59:59.123 by "anna", "Stearic", an isotherm on the
// trough "Standard" (75 mm wide, 24300 mm², not symmetric), wetted lengths 39.24 mm, subphase
// "Water" of 72.8 mN/m, 100 µl of 1 µmoles/ml "Stearic acid", a 20 x 1 mm rectangle.
Values defaultExp();
// ExpDate of the default experiment (days since 1899-12-30).
double defaultExpDate();

// A trough's parameter row: its methods as given, NoOfCycles base / 10, Gain base / 10 + 0.5,
// and each of `fields` its own value from `base` up, in their order.
Values troughParameters(int compType, int targetType, double base,
                        std::span<const char* const> fields);

// Isotherm rows (Exp_ID, Status 1, Record_no from 1, Time, Balance0, Barrier) from series.
Rows isothermRows(const std::vector<double>& times_s, const std::vector<double>& balances_N,
                  const std::vector<double>& barriers_m);

// Writers; each returns the path of the file.
QString writeControlProgramFile(const ExperimentContent& content);
QString writeTroughMonitorFile(const ExperimentContent& content);
QString writeConverterFile(const ExperimentContent& content, const QString& folder);

// An oscillating-barrier run on trough 1.
struct OscillationRun {
    qint64 expId = kExpId;
    QString name = QStringLiteral("Osc");
    QString user = QStringLiteral("anna");
    QString subphase = QStringLiteral("Water");
    QString substance = QStringLiteral("Stearic acid");
    // The second substance and balance, each unlike the first: a run's row copies both.
    QString substance2 = QStringLiteral("Cholesterol");
    QString probe1 = QStringLiteral("Du Nouy ring");
    double wettedLength1_mm = 59.69;
    double expDate = 0; // 0: the default experiment's
    QVariant frequency_mHz = 10.0;
    double areaChange_percent = 5;
    double targetPressure = 20;
    // The return half's parameters, each its own value: an oscillation never uses them.
    double returnTargetPressure = 35;
    double returnFrequency_mHz = 70;
    double returnAreaChange_percent = 15;
    double troughArea_mm2 = 24300;
    double troughWidth_mm = 75;
    bool symmetricCompression = false; // both barriers move: each sweeps half the area
    double wettedLength_mm = 39.24;
    std::vector<double> times_s;
    std::vector<QVariant> areas_mm2; // null: a row without a barrier reading
    std::vector<QVariant> pressures; // mN/m; null: a row without a balance reading
};
QString writeOscillationRun(const OscillationRun& run);

// Times t0, t0 + step, ... up to t1 (within half a step).
std::vector<double> timeSeries(double t0, double t1, double step);

// A file's bytes, to tell that a command left it untouched; empty when it cannot be read.
QByteArray bytesOf(const QString& path);
// A database file's tables, each with its definition and its rows in stored order, as text: a
// copy made through SQLite holds the same, though not the same bytes.
QStringList contentOf(const QString& path);

// Contents of files that hold no database: SQLite takes the first two for an empty database and
// refuses the last; a reader must say alike of each that it is none.
struct NoDatabase {
    const char* what;
    QByteArray bytes;
};
std::vector<NoDatabase> contentsWithoutADatabase();
// Replaces what a file holds; false when it cannot be written.
bool overwrite(const QString& path, const QByteArray& bytes);

} // namespace qdx::fixtures
