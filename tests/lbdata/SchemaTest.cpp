#include "lbcontrol/data/LBSchema.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace qdx;
using namespace qdx::lbdata;

namespace {

// The stored columns of every table, in order: L largeint, I integer, F float, B boolean,
// D date-time, M memo, S<n> string of n characters; '!' marks a required field.
const char* const kLBExp =
    "Exp_ID L, User S16!, Name S16!, ExpDate D, Program_ID I, Bal0Probe S16, "
    "Bal0Wetted_length F, Bal1Probe S16, Bal1Wetted_length F, Trough S16, "
    "Trough_width F, Trough_area F, Trough_TC F, Symmetric_compression B, Subphase S32, "
    "Subphase_temperature F, Subphase_pH F, Addition S32, Addition_conc F, "
    "Addition_conctype I, Substance1 S32, Substance1_MW F, Substance1_conc F, "
    "Substance1_conctype I, Substance1_volume F, Substance2 S32, Substance2_MW F, "
    "Substance2_conc F, Substance2_conctype I, Substance2_volume F, Substrate S32, "
    "Substrate_height F, Substrate_shape I, Substrate_par1 F, Substrate_par2 F, "
    "Comments M, Compression_type I, Subphase_ST F";
// Four tables in kExpected share this listing (LBTr0Par, LBTr1Par, Tr0Par, Tr1Par), so their
// stored columns must agree exactly.
const char* const kTrPar = "Exp_ID L, CompType I, TargetType I, RecType I, NoOfCycles I, Gain F, "
                           "TargetFwd F, TargetBwd F, RateFwd F, Par1Fwd F, Par2Fwd F, Par3Fwd F, "
                           "WaitBefore F, RateBwd F, Par1Bwd F, Par2Bwd F, Par3Bwd F, "
                           "RateMaxFwd F, RateMaxBwd F, DelayFwd F, DelayBwd F";
const char* const kDipPar = "Exp_ID L, UpperLimit F, SpdUp F, UpperDelay F, LowerLimit F, "
                            "SpdDown F, LowerDelay F, NoOfLayers I, IgnoreFirst F, Averaging F, "
                            "Trough I, Horizontal B, WaitToDip F";
const char* const kAltPar =
    "Exp_ID L, Method_ID I, TroughDown1 I, SpdDown1 F, WaitDown1 F, TroughUp1 F, SpdUp1 F, "
    "WaitUp1 F, NoOfCycles1 I, TroughDown2 I, SpdDown2 F, WaitDown2 F, TroughUp2 F, SpdUp2 F, "
    "WaitUp2 F, NoOfCycles2 I, ManSpdDown F, ManSpdUp F, Averaging F, IgnoreFirst F, AutoFile S32";
// Status and Record_no are the only required columns of a trough result row; the same listing
// serves LBTr0Res, LBTr1Res, Tr0Res and Tr1Res.
const char* const kTrRes = "Exp_ID L, Status I!, Record_no I!, Time F, Balance0 F, Balance1 F, "
                           "Barrier F, Barrier_spd F, Temperature F, Ph F, Surface_potential F, "
                           "Adda F, BamFile S24";
const char* const kDipRes =
    "Exp_ID L, LayerNo I, Record_no I!, Time F, Layer F!, Layer_mm F, Depth_mm F, Dipper0 F, "
    "Dipper0_spd F, Dipper1 F, Dipper1_spd F, Balance0 F, Balance1 F, Barrier0 F, "
    "Barrier0_spd F, Barrier1 F, Barrier1_spd F, Temperature F, Ph F, Surface_potential F, Adda F";
const char* const kDipLay = "Exp_ID L, LayerNo I, Direction B, UpperLimit F, LowerLimit F, "
                            "Trough I, BarrierStart F, TotalTR F";
// Header_ID is required, and Calc adds one calculated Header field on top of these three stored
// columns.
const char* const kCalc = "Exp_ID L, Header_ID I!, Value F";
const char* const kOscExp = "Exp_ID L, User S16!, Name S16!, Program_ID I, ExpDate D, "
                            "Subphase S32, Substance1 S32, Substance2 S32, Comments M";

// The order of entries matters twice: schemaTables() must list the tables in exactly this order,
// and each listing gives column order within its table.
const std::vector<std::pair<const char*, const char*>> kExpected = {
    {"Users", "User S16!, DataPath S128"},
    {"Troughs", "Trough S16!, Width F!, Area F!, Thermal_time_constant F, Symmetric_compression B"},
    {"Probes", "Probe S16!, Perimeter F"},
    {"Subphases", "Subphase S32!, Surface_tension F, Density F, Viscocity F, MW F"},
    {"Additions", "Substance S32!, Density F, MW F"},
    {"Substances", "Substance S32!, Density F, MW F"},
    {"Substrates", "Substrate S32!, Sfe F, Density F, MW F"},
    {"LBExpBrw", "Exp_ID L, User S16!, Name S16!, ExpDate D, Program_ID I, Subphase S32, "
                 "Addition S32, Substance1 S32, Substance2 S32, Substrate S32, FileName S128"},
    {"LBDev", "Bal0Probe S16, Bal0Perimeter F, Bal1Probe S16, Bal1Perimeter F, Bal2Probe S16, "
              "Bal2Perimeter F, Bal3Probe S16, Bal3Perimeter F, BalUsage I, BrrIndex I, "
              "BrrBrrGain F, BrrBalGain F, DipIndex I, DipGain F, AltUpIndex I, AltTurnSpdUp F, "
              "AltDownIndex I, AltTurnSpdDown F, Alt_d_h F, Alt_d_d F, Alt_d_um F, Alt_d_lm F, "
              "Alt_d_u F, Alt_d_umin F, SampleInterval I, MaxGraphPoints I, ExtSpm B, Bam B, "
              "DataSocket B"},
    {"LBExp", kLBExp},
    {"LBTr0Par", kTrPar},
    {"LBTr1Par", kTrPar},
    {"LBDipPar", kDipPar},
    {"LBAltPar", kAltPar},
    {"LBTr0Res", kTrRes},
    {"LBTr1Res", kTrRes},
    {"LBDipRes", kDipRes},
    {"LBDipLay", kDipLay},
    {"LBCalc", kCalc},
    {"Exp", kLBExp},
    {"Tr0Res", kTrRes},
    {"Tr1Res", kTrRes},
    {"DipLay", kDipLay},
    {"DipRes", kDipRes},
    {"LU2DipRes", kDipRes},
    {"Tr0Par", kTrPar},
    {"Tr1Par", kTrPar},
    {"Calc", kCalc},
    {"LBOscExpBrw", "Exp_ID L, User S16!, Name S16!, ExpDate D, Program_ID I, Subphase S32, "
                    "Substance1 S32, Substance2 S32, FileName S128"},
    {"OscExp", kOscExp},
    {"OscSrExp",
     "Exp_ID L, SourceExp_ID I, User S16!, Name S16!, ExpDate D, Program_ID I, Bal0Probe S16, "
     "Bal0Wetted_length F, Bal1Probe S16, Bal1Wetted_length F, Trough S16, Trough_width F, "
     "Trough_area F, Trough_TC F, Symmetric_compression B, Subphase S32, Substance1 S32, "
     "Substance2 S32, ST_Target F, Frequency F!, Area_Change F, Area_Mean F, Area_a1 F, "
     "Area_a0 F, Area_Amplitude F, Area_Phase F, SP_Mean F, ST_a1 F, ST_a0 F, ST_Amplitude F, "
     "ST_Phase F, Phase_Diff F, Sin_Phase F, Cos_Phase F, G F, Gr F, Gi F"},
    {"OscRes", "Exp_ID L, SourceExp_ID I, Record_no I, Time F, Surface_pressure F, Area F"},
    {"LUDipRes", kDipRes},
    {"DipPar", kDipPar},
    {"AltPar", kAltPar},
    {"OscMExp", kOscExp},
};

// Keyed by the table that owns the fields, in the order they appear in the definition's fields. A
// table with no entry, after the twin lookup, must have no calculated field at all.
const std::map<QString, QStringList> kCalculated = {
    {"LBExp", {"Nmolec0", "Nmolec1"}},
    {"LBTr0Res",
     {"Surface_pressure0", "Surface_pressure1", "Trough_area_mm", "Trough_area_cm", "Mma_A",
      "Mma_nm", "Barrier_mm", "Barrier_spd_mm_min", "Time_min", "Surface_tension0",
      "Surface_tension1"}},
    {"LBDipRes",
     {"Surface_pressure0", "Surface_pressure1", "Trough0_area_mm", "Trough0_area_cm", "Mma0_A",
      "Mma0_nm", "Barrier0_mm", "Barrier0_spd_mm_min", "Trough1_area_mm", "Trough1_area_cm",
      "Mma1_A", "Mma1_nm", "Barrier1_mm", "Barrier1_spd_mm_min", "CumTR", "Transfer", "TR",
      "Time_min"}},
    {"LBDipLay", {"LayerNoCalc", "DirAsTxt"}},
    {"Exp",
     {"Nmolec0", "Nmolec1", "SubstrateShape", "SubstrateHdr1", "SubstrateHdr2", "Addition_ctype",
      "Substance1_ctype", "Substance2_ctype"}},
    {"Tr0Res",
     {"Time_min", "Surface_pressure0", "Surface_pressure1", "Surface_tension0", "Surface_tension1",
      "Mass0_mg", "Mass1_mg", "Barrier_mm", "Barrier_spd_mm_min", "Trough_area_mm",
      "Trough_area_cm", "Mma_A", "Mma_nm", "Barrier_mov_mm", "Molec_hydr", "InvCompressibility",
      "Compressibility"}},
    {"DipLay", {"LayerNoCalc", "DirAsTxt"}},
    {"DipRes",
     {"Time_min",
      "Surface_pressure0",
      "Surface_pressure1",
      "Trough0_area_mm",
      "Trough0_area_cm",
      "Barrier0_mm",
      "Barrier0_spd_mm_min",
      "Trough1_area_mm",
      "Trough1_area_cm",
      "Barrier1_mm",
      "Barrier1_spd_mm_min",
      "Dipper0_mm",
      "Dipper0_spd_mm_min",
      "Trough",
      "Surface_pressure",
      "Trough_area_mm",
      "Trough_area_cm",
      "Barrier_mm",
      "Barrier_spd_mm_min",
      "CumTR",
      "TR",
      "Transfer",
      "Mma0_A",
      "Mma0_nm",
      "Mma1_A",
      "Mma1_nm",
      "Mma_A",
      "Mma_nm"}},
    {"LU2DipRes", {"Barrier0_mm", "Barrier1_mm"}},
    {"Tr0Par",
     {"CompTypeAsText", "TargetTypeAsText", "RateHdr", "Par1Hdr", "Par2Hdr", "Par3Hdr",
      "CTargetHdr", "ETargetHdr", "CRate", "CPar1", "CPar2", "CPar3", "ERate", "EPar1", "CTarget",
      "ETarget"}},
    {"Calc", {"Header"}},
    {"OscSrExp", {"Omega", "Phase_Diff_Deg"}},
    {"OscRes", {"SPCorr", "Sin_A", "Cos_A", "Sin_ST", "Cos_ST"}},
};

// Second-trough tables carry the calculated fields of the first trough's.
const std::map<QString, QString> kTwinOf = {
    {"LBTr1Res", "LBTr0Res"}, {"Tr1Res", "Tr0Res"}, {"Tr1Par", "Tr0Par"}};

// One stored column as the listing describes it.
struct Column {
    QString name;
    // Stored without the trailing '!', so it compares directly with codeOf's result.
    QString code; // "S16", "F", ...
    bool required;
};

// The listing must separate items with exactly ", " and give each item as a name, one space and a
// code. For example, "User S16!, DataPath S128" yields {User, S16, required} and then {DataPath,
// S128, not required}.
std::vector<Column> parse(const QString& listing) {
    std::vector<Column> columns;
    for (const QString& item : listing.split(", ")) {
        const QStringList parts = item.split(' ');
        QString code = parts[1];
        // The '!' mark becomes the required flag and is chopped off the code.
        const bool required = code.endsWith('!');
        if (required)
            code.chop(1);
        columns.push_back({parts[0], code, required});
    }
    return columns;
}

// Every type but String returns a single letter and ignores the field's size. String breaks out of
// the switch, so a string field of size 16 gives "S16".
QString codeOf(const db::FieldDef& f) {
    switch (f.type) {
    case db::FieldType::LargeInt:
        return "L";
    case db::FieldType::Integer:
        return "I";
    case db::FieldType::Float:
        return "F";
    case db::FieldType::Boolean:
        return "B";
    case db::FieldType::DateTime:
        return "D";
    case db::FieldType::Memo:
        return "M";
    case db::FieldType::String:
        break;
    }
    return "S" + QString::number(f.size);
}

// Maps a code to the column type SQLite reports. Dates are stored as REAL and booleans as INTEGER,
// while memo and every S<n> code fall through to TEXT, so "S16" and "M" both expect TEXT.
QString sqliteTypeOf(const QString& code) {
    if (code == "F" || code == "D")
        return "REAL";
    if (code == "L" || code == "I" || code == "B")
        return "INTEGER";
    return "TEXT";
}

} // namespace

// For each table, checks the definition's stored fields against the listing, then checks what
// SQLite actually declared in a freshly created file.
TEST(LBSchema, EveryTableHasItsColumnsInOrderWithTheirTypesInARealFile) {
    QStringList expectedTables;
    for (const auto& [table, listing] : kExpected)
        expectedTables << table;
    EXPECT_EQ(schemaTables(), expectedTables);

    for (const auto& [table, listing] : kExpected) {
        SCOPED_TRACE(table);
        // Each table gets its own scratch file named after it, so no table's creation can depend
        // on another's.
        const QString file = QString::fromStdString((test::scratchDir() / table).string()) + ".abs";
        {
            db::Database one("One", file);
            one.create();
            one.createTable(tableDef(table));
        }
        const std::vector<Column> expected = parse(listing);
        const db::TableDef def = tableDef(table);
        // Compared with the listing position by position. The count assert below stops the loop
        // from indexing past either vector.
        const std::vector<db::FieldDef> stored = def.storedFields();
        ASSERT_EQ(stored.size(), expected.size());
        // Reads each column's name, declared type and NOT NULL flag. The quotes around notnull
        // keep the column name from being parsed as the NOT NULL keyword.
        const auto columns = lbdata::testing::rawQuery(
            file,
            QString("SELECT name, type, \"notnull\" FROM pragma_table_info('%1')").arg(table));
        ASSERT_EQ(columns.size(), expected.size());
        // stored, columns and expected are walked with one index; the two ASSERT_EQs on size
        // guarantee they have the same length.
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(stored[i].name, expected[i].name);
            EXPECT_EQ(codeOf(stored[i]), expected[i].code) << expected[i].name.toStdString();
            EXPECT_EQ(stored[i].required, expected[i].required) << expected[i].name.toStdString();
            EXPECT_EQ(columns[i][0].toString(), expected[i].name);
            EXPECT_EQ(columns[i][1].toString(), sqliteTypeOf(expected[i].code));
            // A required field must appear as a NOT NULL column in the file, and an optional one
            // must not.
            EXPECT_EQ(columns[i][2].toBool(), expected[i].required);
        }
        // Collected in definition order, so the comparison below also checks the order of the
        // calculated fields.
        QStringList calculated;
        for (const db::FieldDef& f : def.fields) {
            if (f.calculated)
                calculated << f.name;
        }
        // A second-trough table is checked against its first-trough twin. LBTr1Res must carry
        // LBTr0Res's eleven calculated fields, while a table in neither map, such as Users, must
        // have none.
        const QString own = kTwinOf.count(table) ? kTwinOf.at(table) : QString(table);
        EXPECT_EQ(calculated, kCalculated.count(own) ? kCalculated.at(own) : QStringList());
    }
}

// Creates every table of each schema database in one file and expects no throw, so no two tables
// of one database may clash on creation.
TEST(LBSchema, TheTablesOfOneDatabaseLiveTogetherInOneFile) {
    for (const SchemaDatabase& d : schemaDatabases()) {
        SCOPED_TRACE(d.name);
        const QString file =
            QString::fromStdString((test::scratchDir() / d.name).string()) + ".abs";
        db::Database one(d.name, file);
        one.create();
        for (const QString& table : databaseTables(d.name))
            EXPECT_NO_THROW(one.createTable(tableDef(table))) << table.toStdString();
    }
    // The analysis programs' in-memory tables share the process's one in-memory database.
    db::Database memory("MEMORY", db::Database::kMemory);
    // Opened rather than created: kMemory names the process's shared in-memory database.
    memory.open();
    for (const char* table : {"Exp", "Tr0Res", "Tr1Res", "DipRes", "LUDipRes", "LU2DipRes",
                              "DipLay", "Tr0Par", "Tr1Par", "DipPar", "AltPar", "Calc", "OscMExp"})
        EXPECT_NO_THROW(memory.createTable(tableDef(table))) << table;
}

// converterTableDef keeps only the stored columns the old tables had. LBExp stops at its 37th
// column, Compression_type, dropping Subphase_ST, the 38th in kLBExp. LBDipPar keeps 11 of 13,
// ending at Trough. LBTr1Res keeps all 13 stored columns but none of its eleven calculated ones.
TEST(LBSchema, TheConverterLeavesOutTheColumnsTheOldTablesLackAndEveryCalculatedField) {
    const db::TableDef exp = converterTableDef("LBExp");
    EXPECT_EQ(exp.fields.size(), 37u);
    EXPECT_EQ(exp.fields.back().name, "Compression_type");
    EXPECT_EQ(exp.field("Subphase_ST"), nullptr);
    EXPECT_EQ(exp.field("Nmolec0"), nullptr);
    const db::TableDef dipPar = converterTableDef("LBDipPar");
    EXPECT_EQ(dipPar.fields.size(), 11u);
    EXPECT_EQ(dipPar.fields.back().name, "Trough");
    EXPECT_EQ(converterTableDef("LBTr1Res").fields.size(), 13u);
    EXPECT_EQ(converterTableDef("LBCalc").fields.size(), 3u);
}

// The indexes are checked in order, and each must be non-unique and cover exactly one field.
TEST(LBSchema, TheIndexCarriesItsSevenSingleFieldIndexes) {
    const db::TableDef def = tableDef("LBExpBrw");
    const std::vector<std::pair<QString, QString>> expected = {{"IxPrimary", "Exp_ID"},
                                                               {"IxByName", "Name"},
                                                               {"IxByUser", "User"},
                                                               {"IxByDate", "ExpDate"},
                                                               {"IxBySubstance1", "Substance1"},
                                                               {"IxBySubstance2", "Substance2"},
                                                               {"IxBySubstrate", "Substrate"}};
    ASSERT_EQ(def.indexes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(def.indexes[i].name, expected[i].first);
        EXPECT_EQ(def.indexes[i].fields, QStringList{expected[i].second});
        EXPECT_FALSE(def.indexes[i].unique);
    }
    // The analysis program's list has IxBySubphase in place of IxBySubstrate.
    const db::TableDef analysis = tableDef("LBExpBrw", IndexList::Analysis);
    ASSERT_EQ(analysis.indexes.size(), expected.size());
    EXPECT_EQ(analysis.indexes.back().name, "IxBySubphase");
    EXPECT_EQ(analysis.indexes.back().fields, QStringList{"Subphase"});
    // OscSrExp's first index covers two fields, and the order Frequency then SourceExp_ID is part
    // of the check.
    EXPECT_EQ(tableDef("OscSrExp").indexes[0].fields, (QStringList{"Frequency", "SourceExp_ID"}));
    EXPECT_EQ(tableDef("OscRes").indexes[0].name, "TblResIndex");
}

TEST(LBSchema, RangesAndDisplayFormatsAreThoseOfTheFields) {
    struct Case {
        const char* table;
        const char* field;
        double lo;
        double hi;
        const char* display;
    } cases[] = {
        {"LBDev", "SampleInterval", 0, 999, ""},
        {"LBDev", "MaxGraphPoints", 100, 20000, ""},
        {"LBTr1Par", "NoOfCycles", 1, 1000, "###0"},
        {"LBTr0Par", "Gain", 0, 100, "#0.0"},
        {"LBTr0Par", "WaitBefore", 0, 99999, "###0.0"},
        {"LBDipPar", "LowerLimit", -150, 0, "##0.0"},
        {"LBDipPar", "UpperLimit", -150, 150, "##0.0"},
        {"LBAltPar", "TroughUp1", 0, 2, ""},
    };
    // ASSERT_TRUE stops this case before f is dereferenced when the table lacks the field.
    for (const Case& c : cases) {
        const db::TableDef table = tableDef(c.table);
        const db::FieldDef* f = table.field(c.field);
        ASSERT_TRUE(f) << c.field;
        EXPECT_EQ(f->minValue, c.lo) << c.field;
        EXPECT_EQ(f->maxValue, c.hi) << c.field;
        EXPECT_EQ(f->displayFormat, c.display) << c.field;
    }
    const db::TableDef parameters = tableDef("LBTr0Par");
    // minValue converts to false when unset, so TargetFwd must carry no lower bound at all.
    EXPECT_FALSE(parameters.field("TargetFwd")->minValue);
    // The analysis program's display formats: the dipping page shows areas and barriers with
    // one more digit than the isotherm pages.
    const std::vector<std::tuple<const char*, const char*, const char*>> formats = {
        {"Tr1Res", "Surface_tension1", "###0.00"}, {"Tr0Res", "Trough_area_cm", "###0.00"},
        {"DipRes", "Trough_area_cm", "####0.00"},  {"Tr0Res", "Barrier_mm", "##0.0"},
        {"DipRes", "Barrier_mm", "###0.0"},        {"DipRes", "Barrier_spd_mm_min", "###0.0"},
        {"DipRes", "Dipper0_mm", "##0.00"},        {"DipRes", "TR", "##0.000"},
        {"DipLay", "TotalTR", "##0.000"},          {"Calc", "Value", "####0.000"},
        {"OscSrExp", "Sin_Phase", "#0.000"},       {"OscRes", "Cos_A", "###0.000"},
    };
    for (const auto& [table, field, display] : formats)
        EXPECT_EQ(tableDef(table).field(field)->displayFormat, display) << table << field;
    // An unknown table name throws DbError instead of returning an empty definition.
    EXPECT_THROW(tableDef("LBNothing"), db::DbError);
}

// Every range of the schema, whole: a field outside this list takes any value.
TEST(LBSchema, EveryRangedFieldAndNoOtherHasItsRange) {
    // Written as "name lo..hi", the same shape the loop below builds from each ranged field.
    const QStringList parameters = {"NoOfCycles 1..1000", "Gain 0..100",         "RateFwd 0..1000",
                                    "Par1Fwd 0..1000",    "WaitBefore 0..99999", "RateBwd 0..1000",
                                    "RateMaxFwd 0..1000", "RateMaxBwd 0..1000",  "DelayFwd 0..9999",
                                    "DelayBwd 0..9999"};
    const QStringList dipping = {"UpperLimit -150..150", "SpdUp 0..150",       "UpperDelay 0..9999",
                                 "LowerLimit -150..0",   "SpdDown 0..150",     "LowerDelay 0..9999",
                                 "NoOfLayers 1..9999",   "IgnoreFirst 0..100", "Averaging 0..10",
                                 "Trough 0..2"};
    const QStringList alternate = {"TroughDown1 0..2", "TroughUp1 0..2", "TroughDown2 0..2",
                                   "TroughUp2 0..2"};
    // The whole map is compared, so a range on any field or table not listed here fails the test
    // just as a missing one does.
    const std::map<QString, QStringList> expected = {
        {"LBDev", {"SampleInterval 0..999", "MaxGraphPoints 100..20000"}},
        {"LBTr0Par", parameters},
        {"LBTr1Par", parameters},
        {"LBDipPar", dipping},
        {"LBAltPar", alternate},
        {"Tr0Par", parameters},
        {"Tr1Par", parameters},
        {"DipPar", dipping},
        {"AltPar", alternate}};
    std::map<QString, QStringList> ranges;
    for (const QString& table : schemaTables()) {
        for (const db::FieldDef& f : tableDef(table).fields) {
            // A field has either both bounds or neither; a lone bound is reported with its table
            // and field.
            EXPECT_EQ(bool(f.minValue), bool(f.maxValue))
                << table.toStdString() << f.name.toStdString();
            if (f.minValue)
                ranges[table] << QString("%1 %2..%3").arg(f.name).arg(*f.minValue).arg(*f.maxValue);
        }
    }
    EXPECT_EQ(ranges, expected);
}

TEST(LBSchema, DatabasesNameTheirFilesAndTables) {
    EXPECT_STREQ(schemaDatabase("LBExpBrowse").fileName, "LBExpBrowse.abs");
    EXPECT_EQ(databaseTables("LBCommonData"),
              (QStringList{"Users", "Troughs", "Probes", "Subphases", "Additions", "Substances",
                           "Substrates"}));
    // LBData's nine tables are the count that the table-to-database mapping must produce.
    EXPECT_EQ(databaseTables("LBData").size(), 9);
    // The in-memory database's table list must equal LBParameters' list exactly, order included.
    EXPECT_EQ(databaseTables("MEMORY"), databaseTables("LBParameters"));
    EXPECT_STREQ(schemaDatabase("LBOscExpBrowse").fileName, "LBOscExpBrowse.abs");
    EXPECT_EQ(databaseTables("LBOscData"), (QStringList{"OscExp", "OscSrExp", "OscRes"}));
}
