/*
 * Builds the fixtures for the converter tests: it writes the Paradox tables of an old LB database
 * (experiments, result tables, parameter tables and lookup tables) into a scratch folder through
 * TableWriter. The fields are given as compact "Name:TypeSize" strings that fieldsOf parses, and
 * the rows are chosen so that every field, and every experiment, holds its own values.
 * writeOldTables writes them all, and OldTablesOptions changes the number of extra result rows, a
 * keyed dip-parameter table, a DataPath column for users, and secondary indexes. makeAliasFolder
 * also points the registry alias LB at the folder and creates the common and measured-data folders
 * that lbdata resolves.
 */
#include "tests/converter/OldTables.h"

#include "lbcontrol/data/TLBDataModule.h"
#include "platform/paradox/ParadoxTime.h"
#include "platform/paradox/PrimaryIndex.h"
#include "platform/paradox/TableWriter.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "tests/paradox/IndexFiles.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QStringList>

namespace qdx::convdata::testing {

using paradox::FieldDef;
using paradox::FieldType;

QVariant stamp(std::int64_t ms) {
    // The value carries the TimestampMs type, so the writer sees a timestamp and not a plain
    // number.
    return QVariant::fromValue(paradox::TimestampMs{ms});
}

QString scratchFolder(const char* hint) {
    return QString::fromStdString(test::scratchDir(hint).string());
}

QString isothermName() {
    // The non-ASCII characters are what the mirror's code-page test reads back.
    return QStringLiteral("Stearic äµ");
}

QString isothermComments() {
    // 30 characters × 10 = 300, more than the 240 declared for the Comments memo.
    return QStringLiteral("Monolayer at 20 °C, µ = 1.5 ä.").repeated(10);
}

std::vector<FieldDef> fieldsOf(const char* content) {
    std::vector<FieldDef> fields;
    // Items are separated by spaces. The part before the first colon is the name. The first
    // character after it picks the type, and any digits that follow are the size, which is 0 when
    // absent because toInt fails.
    for (const QString& item : QString::fromLatin1(content).split(' ', Qt::SkipEmptyParts)) {
        const QString name = item.section(':', 0, 0);
        const QString type = item.section(':', 1);
        // For example, "A16" gives Alpha with size 16, and "@" gives size 0.
        const int size = type.mid(1).toInt();
        switch (type[0].toLatin1()) {
        case '@':
            fields.push_back({name, FieldType::Timestamp, 0});
            break;
        case 'A':
            fields.push_back({name, FieldType::Alpha, size});
            break;
        case 'S':
            fields.push_back({name, FieldType::Short, 0});
            break;
        case 'I':
            fields.push_back({name, FieldType::Long, 0});
            break;
        case 'L':
            fields.push_back({name, FieldType::Logical, 0});
            break;
        case 'M':
            fields.push_back({name, FieldType::Memo, size});
            break;
        case 'Y':
            fields.push_back({name, FieldType::Bytes, size});
            break;
        case 'B':
            fields.push_back({name, FieldType::Blob, size});
            break;
        // Any other letter, 'N' included, becomes Number.
        default:
            fields.push_back({name, FieldType::Number, 0});
        }
    }
    return fields;
}

void writeTable(const QString& folder, const QString& fileName, const char* fields,
                const std::vector<QVariantList>& rows, int keyFields, int codePage) {
    // The table name passed to the writer is the file name up to its first dot. keyFields is the
    // number of leading key fields.
    paradox::TableWriter writer(folder + '/' + fileName, fieldsOf(fields),
                                {codePage, keyFields, fileName.section('.', 0, 0)});
    for (const QVariantList& row : rows)
        writer.append(row);
    // The appends must all come before finish.
    writer.finish();
}

namespace {

// A shared invalid QVariant that stands for a NULL field.
const QVariant null;

// These 36 fields fix the column order of every experiment row. Comments is index 34 and User is
// index 1.
const char* const kExpFields =
    "TimeStamp:@ User:A16 Name:A16 Program_ID:S Bal0Probe:A16 Bal0Wetted_length:N "
    "Bal1Probe:A16 Bal1Wetted_length:N Trough:A16 Trough_width:N Trough_area:N Trough_TC:N "
    "Symmetric_compression:L Subphase:A32 Subphase_temperature:N Subphase_pH:N Addition:A32 "
    "Addition_conc:N Addition_conctype:S Substance1:A32 Substance1_MW:N Substance1_conc:N "
    "Substance1_conctype:S Substance1_volume:N Substance2:A32 Substance2_MW:N "
    "Substance2_conc:N Substance2_conctype:S Substance2_volume:N Substrate:A32 "
    "Substrate_height:N Substrate_shape:S Substrate_par1:N Substrate_par2:N Comments:M240 "
    "Compression_type:S";

// Every field of an experiment its own value, and each experiment its own set: a field read from
// its neighbour, or from another experiment, shows.
QVariantList isothermExperiment() {
    // The values must follow kExpFields position by position.
    return {stamp(kIsothermMs),
            "ann",
            isothermName(),
            0,
            "Wilhelmy",
            39.24,
            "Plate",
            20.62,
            "Small",
            75.0,
            24300.0,
            12.0,
            true,
            "Water",
            20.5,
            5.6,
            "CdCl2",
            0.25,
            2,
            "Stearic",
            284.48,
            1.25,
            1,
            25.5,
            "Behenic",
            340.6,
            0.75,
            3,
            12.5,
            "Glass",
            40.0,
            4,
            26.0,
            2.5,
            isothermComments(),
            5};
}

QVariantList dippingExperiment() {
    // The apostrophe in the user name travels through quoting and comparisons.
    return {stamp(kDippingMs),
            "O'Brien",
            "Dip run",
            1,
            "Ring",
            18.85,
            "Needle",
            2.36,
            "Large",
            150.0,
            72000.0,
            30.0,
            false,
            "Buffer",
            18.5,
            7.25,
            "NaCl",
            0.15,
            3,
            "Arachidic",
            312.53,
            0.5,
            2,
            30.5,
            "DPPC",
            734.04,
            1.5,
            1,
            22.5,
            "Mica",
            25.0,
            2,
            11.0,
            7.5,
            "dipped twice",
            6};
}

QVariantList orphanExperiment() {
    // A copy of the isotherm with its own timestamp, a NULL User, the name "Orphan" and NULL
    // Comments. Without a user it cannot be staged.
    QVariantList row = isothermExperiment();
    row[0] = stamp(kNoUserMs);
    row[1] = null;
    row[2] = "Orphan";
    row[34] = null;
    return row;
}

// These 13 fields are shared by LBTR0RES and LBTR1RES.
const char* const kResFields =
    "Exp_ID:@ Status:S Record_no:I Time:N Balance0:N Balance1:N Barrier:N Barrier_spd:N "
    "Temperature:N Ph:N Surface_potential:N Adda:N BamFile:A24";

// A's trough-1 rows: Balance0 is -0.0003924 x Record_no, 10 mN/m per record on its 39.24 mm.
QVariantList isothermRow(int recordNo, const QVariant& balance1) {
    // Records 1 to 3 are fixed. Any other number follows the same Balance0 slope, with Barrier 0.1
    // − 0.001 × n and NULL from Ph on. For example, record 4 gives Time 6.0, Balance0 −0.0015696
    // and Barrier 0.096.
    switch (recordNo) {
    case 1:
        return {stamp(kIsothermMs), 4,    1,    1.5,   -0.0003924, balance1,   0.099,
                -0.00011,           20.6, 5.51, 0.301, 1.5,        "bam01.jpg"};
    case 2:
        return {stamp(kIsothermMs), 4,    2,    3.0,   -0.0007848, balance1,   0.098,
                -0.00012,           20.7, 5.52, 0.302, 1.75,       "bam02.jpg"};
    case 3:
        return {stamp(kIsothermMs), 4,    3,    4.5,   -0.0011772, balance1,   0.097,
                -0.00013,           20.8, 5.53, 0.303, 2.0,        "bam03.jpg"};
    default:
        return {stamp(kIsothermMs),
                4,
                recordNo,
                recordNo * 1.5,
                -0.0003924 * recordNo,
                balance1,
                0.1 - 0.001 * recordNo,
                -0.0001,
                20.5,
                null,
                null,
                null,
                null};
    }
}

void writeResults(const QString& folder, const OldTablesOptions& options) {
    // The trough-0 rows are stored out of record order, with the dipping row in between. The
    // mirror test expects exactly this stored order back.
    std::vector<QVariantList> tr0 = {isothermRow(3, 0.00001),
                                     {stamp(kDippingMs), 6, 1, 2.25, -0.0002, null, 0.087, -0.00021,
                                      19.1, 6.1, 0.401, 3.25, "bam11.jpg"},
                                     isothermRow(1, null),
                                     isothermRow(2, 0.00002)};
    // The extra rows are numbered from 4 on, all with Balance1 0.00001.
    for (int n = 0; n < options.extraIsothermRows; ++n)
        tr0.push_back(isothermRow(4 + n, 0.00001));
    writeTable(folder, "LBTR0RES.DB", kResFields, tr0);
    writeTable(folder, "LBTR1RES.DB", kResFields,
               {{stamp(kDippingMs), 7, 1, 2.75, -0.0003, 0.00005, 0.086, -0.00022, 19.2, 6.2, 0.402,
                 3.5, "bam21.jpg"},
                {stamp(kDippingMs), 7, 2, 5.5, -0.0004, 0.00006, 0.085, -0.00023, 19.3, 6.3, 0.403,
                 3.75, "bam22.jpg"}});
    writeTable(folder, "LBDIPLAY.DB",
               "Exp_ID:@ LayerNo:S Direction:L UpperLimit:N LowerLimit:N Trough:S "
               "BarrierStart:N TotalTR:N",
               {{stamp(kDippingMs), 1, false, 10.5, -20.5, 1, 0.05, 0.98},
                {stamp(kDippingMs), 2, true, 11.5, -21.5, 2, 0.06, 1.01}});
    writeTable(folder, "LBDIPRES.DB",
               "Exp_ID:@ LayerNo:S Record_no:I Time:N Layer:N Layer_mm:N Depth_mm:N Dipper0:N "
               "Dipper0_spd:N Dipper1:N Dipper1_spd:N Balance0:N Balance1:N Barrier0:N "
               "Barrier0_spd:N Barrier1:N Barrier1_spd:N Temperature:N Ph:N "
               "Surface_potential:N Adda:N",
               {{stamp(kDippingMs), 1,     3,       0.5,     0.25,    1.25, 2.5,      0.01,
                 -0.0001,           0.02,  -0.0002, -0.0003, -0.0004, 0.05, -0.00031, 0.04,
                 -0.00032,          20.25, 6.75,    0.505,   4.25},
                {stamp(kDippingMs), 2,     4,        1.0,      0.75,     3.75,  5.0,      0.009,
                 -0.00011,          0.019, -0.00021, -0.00033, -0.00044, 0.051, -0.00034, 0.041,
                 -0.00035,          20.75, 6.85,     0.515,    4.75}});
    // Calculated values exist only for the isotherm.
    writeTable(folder, "LBCALC.DB", "Exp_ID:@ Header_ID:S Value:N",
               {{stamp(kIsothermMs), 1, 42.5}, {stamp(kIsothermMs), 2, -0.75}});
}

const char* const kDipParFields =
    "Exp_ID:@ UpperLimit:N SpdUp:N UpperDelay:N LowerLimit:N SpdDown:N LowerDelay:N "
    "NoOfLayers:S IgnoreFirst:N Averaging:N Trough:S";

QVariantList dippingParameters(std::int64_t ms, int layers = 2) {
    // The second unkeyed row passes 5 layers, so the two rows of one experiment differ.
    return {stamp(ms), 10.0, 5.5, 3.25, -21.5, 6.5, 4.75, layers, 7.5, 8.5, 1};
}

void writeDipPar(const QString& folder, int keyedRows) {
    // With 0, two rows share one Exp_ID and the table has no key.
    if (keyedRows == 0) {
        writeTable(folder, "LBDIPPAR.DB", kDipParFields,
                   {dippingParameters(kDippingMs), dippingParameters(kDippingMs, 5)});
        return;
    }
    std::vector<QVariantList> rows;
    // Otherwise keyedRows + 1 rows are written, a second apart. For example, 2 gives rows at
    // kDippingMs, +1000 and +2000, keyed on Exp_ID and with a primary index written after the
    // table.
    for (int i = 0; i <= keyedRows; ++i)
        rows.push_back(dippingParameters(kDippingMs + std::int64_t(i) * 1000));
    writeTable(folder, "LBDIPPAR.DB", kDipParFields, rows, 1);
    paradox::writePrimaryIndex(folder + "/LBDIPPAR.DB");
}

const char* const kParFields =
    "Exp_ID:@ CompType:S TargetType:S RecType:S NoOfCycles:S Gain:N TargetFwd:N TargetBwd:N "
    "RateFwd:N Par1Fwd:N Par2Fwd:N Par3Fwd:N RateBwd:N Par1Bwd:N Par2Bwd:N Par3Bwd:N "
    "RateMaxFwd:N RateMaxBwd:N DelayFwd:N DelayBwd:N";

// Row n of the parameter tables: CompType n and every other field (k, from 2) k x 10 + n.
QVariantList parameters(std::int64_t ms, int n) {
    // Items 2 to 4 are Short fields and take integers. Items 5 to 19 are Number fields with .5
    // added. For example, n = 4 gives TargetType 24 and Gain 54.5.
    QVariantList row = {stamp(ms), n};
    for (int k = 2; k <= 4; ++k)
        row << k * 10 + n;
    for (int k = 5; k <= 19; ++k)
        row << k * 10 + n + 0.5;
    return row;
}

const char* const kAltParFields =
    "Exp_ID:@ Method_ID:S TroughDown1:S SpdDown1:N WaitDown1:N TroughUp1:N SpdUp1:N WaitUp1:N "
    "NoOfCycles1:S TroughDown2:S SpdDown2:N WaitDown2:N TroughUp2:N SpdUp2:N WaitUp2:N "
    "NoOfCycles2:S ManSpdDown:N ManSpdUp:N Averaging:N IgnoreFirst:N AutoFile:A32";

QVariantList alternationParameters(std::int64_t ms, const char* autoFile) {
    return {stamp(ms), 3,   1,     5.25, 6.5, 1.5,   7.25, 8.5, 4,   2,       9.25,
            10.5,      0.5, 11.25, 12.5, 5,   13.25, 14.5, 3.5, 4.5, autoFile};
}

void writeParameters(const QString& folder, const OldTablesOptions& options) {
    // Each trough table holds two isotherm rows and one dipping row, not in stored order, and each
    // with its own n.
    writeTable(folder, "LBTR0PAR.DB", kParFields,
               {parameters(kDippingMs, 5), parameters(kIsothermMs, 1), parameters(kIsothermMs, 4)});
    writeTable(folder, "LBTR1PAR.DB", kParFields,
               {parameters(kIsothermMs, 2), parameters(kDippingMs, 6), parameters(kIsothermMs, 3)});
    writeDipPar(folder, options.keyedDipParRows);
    // Two rows for the same experiment, told apart by AutoFile.
    writeTable(folder, "LBALTPAR.DB", kAltParFields,
               {alternationParameters(kDippingMs, "seq.txt"),
                alternationParameters(kDippingMs, "later.txt")});
}

void writeLookupTables(const QString& folder, const OldTablesOptions& options) {
    // The lookup tables are keyed on their first field. This option adds a DataPath column, which
    // is NULL for O'Brien.
    if (options.usersWithDataPath)
        writeTable(folder, "USERS.DB", "User:A16 DataPath:A128",
                   {{"ann", "/data/ann"}, {"O'Brien", null}}, 1);
    else
        writeTable(folder, "USERS.DB", "User:A16", {{"ann"}, {"O'Brien"}}, 1);
    writeTable(folder, "TROUGHS.DB",
               "Trough:A16 Width:N Area:N Thermal_time_constant:N Symmetric_compression:L",
               {{"Small", 75.0, 24300.0, 12.0, true}, {"Large", 150.0, 72000.0, 30.0, false}}, 1);
    writeTable(folder, "PROBES.DB", "Probe:A16 Perimeter:N",
               {{"Wilhelmy", 39.24}, {"Plate", 20.62}}, 1);
    writeTable(folder, "SUBPHASE.DB", "Subphase:A32 Surface_tension:N Density:N Viscocity:N MW:N",
               {{"Water", 72.8, 0.9982, 1.002, 18.02}, {"Buffer", 71.5, 1.012, 1.05, 20.1}}, 1);
    writeTable(folder, "ADDS.DB", "Substance:A32 Density:N MW:N",
               {{"CdCl2", 4.08, 183.3}, {"NaCl", 2.16, 58.44}}, 1);
    writeTable(folder, "MONOLAYER.DB", "Substance:A32 Density:N MW:N",
               {{"Stearic", 0.94, 284.48}, {"Behenic", 0.9, 340.6}}, 1);
    writeTable(folder, "SUBSTRAT.DB", "Substrate:A32 Sfe:N Density:N MW:N",
               {{"Glass", 70.0, 2.5, 60.08}, {"Mica", 40.5, 2.8, 398.3}}, 1);
    // LBDEVICE is the one lookup table written without a key.
    writeTable(folder, "LBDEVICE.DB", "Bal0Probe:A16 Bal0Perimeter:N", {{"Wilhelmy", 39.24}});
    if (options.lookupIndexes) {
        // Secondary indexes are written with the names and field numbers given.
        paradox::testing::writeSecondaryIndex(folder + "/MONOLAYER.DB", "G0", {3, 2}, "ByWeight");
        paradox::testing::writeSecondaryIndex(folder + "/SUBSTRAT.DB", "02", {2});
    }
}

} // namespace

void writeOldTables(const QString& folder, const OldTablesOptions& options) {
    // The dipping experiment is stored first, although its timestamp is later than the isotherm's,
    // so the stored order differs from TimeStamp order. The table is keyed on TimeStamp and
    // written with code page 850.
    writeTable(folder, "LBEXP.DB", kExpFields,
               {dippingExperiment(), isothermExperiment(), orphanExperiment()}, 1, 850);
    writeResults(folder, options);
    writeParameters(folder, options);
    writeLookupTables(folder, options);
}

void setAlias(const QString& folder) {
    // Points the current user's alias named LB at the folder.
    Registry(RegistryHive::CurrentUser)
        .writeString(QStringLiteral("SOFTWARE\\Qdx\\Orvel\\1.0\\Aliases"), QStringLiteral("LB"),
                     folder);
}

void makeLBFolders() {
    // Creates the folder below the common application-data directory first, then resolves the LB
    // folders and creates both of them.
    QDir().mkpath(paths::below(paths::commonAppDataDir(), QStringLiteral("\\QDX\\Quorlan\\")));
    const lbdata::LBFolders f = lbdata::resolveLBFolders();
    QDir().mkpath(f.commonDataPath);
    QDir().mkpath(f.measuredDataPath);
}

QString makeAliasFolder(const OldTablesOptions& options) {
    // Writes the tables, then sets the alias, then creates the LB folders, and returns the table
    // folder.
    const QString folder = scratchFolder();
    writeOldTables(folder, options);
    setAlias(folder);
    makeLBFolders();
    return folder;
}

} // namespace qdx::convdata::testing
