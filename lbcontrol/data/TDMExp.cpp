/*
 * Holds the data of one LB experiment. An in-memory database keeps the editable experiment and
 * parameter tables, which are loaded from and saved to the parameter store. A device-settings file
 * and an experiment index are kept beside it, together with the experiment file whose result
 * tables record the run. The constructor installs calculated-field callbacks that turn raw SI
 * readings into mm, mm/min, mN/m and molecular areas using the unit factors. It also connects
 * table signals so result rows are recomputed when the experiment row, the current layer or the
 * dipping parameters change. CreateExperimentFile must come before the Copy*Par calls, which write
 * into dbLBData. AddBrowseRow and RemoveBrowseRow use the name MakeExperimentFileName fixed.
 */
#include "lbcontrol/data/TDMExp.h"

#include "lbcontrol/data/ExpSetup.h"
#include "lbcontrol/data/LBSchema.h"
#include "lbcontrol/data/LBUnits.h"
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/db/DbError.h"
#include "platform/db/FileLock.h"
#include "platform/prompt/Prompt.h"

#include <QFileInfo>

namespace qdx::lbdata {

namespace {

// The averaging length of BarrierAtDepth when the run is neither dipping nor alternate dipping.
constexpr double kDefaultAveraging_mm = 2;

// The folder must end in a separator, because it is joined to the file name without one.
QString fileIn(const QString& folder, const char* database) {
    return folder + QLatin1String(schemaDatabase(QLatin1String(database)).fileName);
}

// Opens a database file, creating it only when there is none: a file that exists but cannot
// be opened is reported, never replaced.
void openOrCreate(db::Database& db) {
    if (QFileInfo::exists(db.fileName()))
        db.open();
    else
        db.create();
}

// Closes what a scope opened, whatever way it is left.
struct CloseGuard {
    db::Database& db;
    db::Table& table;
    // Closes the table before its database, the reverse of the order in which they are opened.
    ~CloseGuard() {
        table.close();
        db.close();
    }
};

} // namespace

// The header declares the databases before the tables and the tables before the data sources, so
// each member is built before anything that refers to it. dbLBData starts with the schema's bare
// file name; CreateExperimentFile and DropUnusedParTables point it at the real experiment file.
TDMExp::TDMExp(TLBDataModule& common, SchemaVariant variant)
    : common_(common), dbMemory(QStringLiteral("MEMORY"), db::Database::kMemory),
      dbLBExpBrw(QStringLiteral("LBExpBrowse"), fileIn(common.commonDataPath(), "LBExpBrowse")),
      dbLBDeviceData(QStringLiteral("LBDeviceData"),
                     fileIn(common.commonDataPath(), "LBDeviceData")),
      dbLBParameters(QStringLiteral("LBParameters"),
                     fileIn(common.commonDataPath(), "LBParameters")),
      dbLBData(QStringLiteral("LBData"), QLatin1String(schemaDatabase("LBData").fileName)),
      TblExp(dbMemory, tableDef("LBExp")), TblTr0Par(dbMemory, tableDef("LBTr0Par")),
      TblTr1Par(dbMemory, tableDef("LBTr1Par")), TblDipPar(dbMemory, tableDef("LBDipPar")),
      TblAltPar(dbMemory, tableDef("LBAltPar")), TblTr0Res(dbLBData, tableDef("LBTr0Res")),
      TblTr1Res(dbLBData, tableDef("LBTr1Res")), TblDipRes(dbLBData, tableDef("LBDipRes")),
      TblDipLay(dbLBData, tableDef("LBDipLay")), TblDev(dbLBDeviceData, tableDef("LBDev")),
      TblExpBrw(dbLBExpBrw, tableDef("LBExpBrw")), DSExp(&TblExp), DSTr0Par(&TblTr0Par),
      DSTr1Par(&TblTr1Par), DSDipPar(&TblDipPar), DSAltPar(&TblAltPar), DSDipLay(&TblDipLay),
      DSDev(&TblDev), variant_(variant) {
    DSExp.setAutoEdit(false);
    DSDev.setAutoEdit(false);
    TblExpBrw.setIndexName(QStringLiteral("IxPrimary"));
    // The callbacks capture this; they are stored in member tables, which are destroyed with the
    // module.
    TblExp.setCalcFields([this](db::Record& r) { TblExpCalcFields(r); });
    TblTr0Res.setCalcFields([this](db::Record& r) { TblTr0ResCalcFields(r); });
    TblTr1Res.setCalcFields([this](db::Record& r) { TblTr1ResCalcFields(r); });
    TblDipRes.setCalcFields([this](db::Record& r) { TblDipResCalcFields(r); });
    TblDipLay.setCalcFields([this](db::Record& r) { TblDipLayCalcFields(r); });
    // The result fields read the experiment row, the current layer and the dipping
    // parameters: computed values must follow them.
    const auto recalcResults = [this] {
        TblTr0Res.recalculate();
        TblTr1Res.recalculate();
        TblDipRes.recalculate();
    };
    // A move to another row and an edit of values both trigger recomputation. Each connection uses
    // the sending table as context object, so Qt drops it when that table is destroyed.
    for (auto signal : {&db::Table::currentChanged, &db::Table::valuesChanged}) {
        QObject::connect(&TblExp, signal, &TblExp, recalcResults);
        QObject::connect(&TblDipLay, signal, &TblDipLay, [this] { TblDipRes.recalculate(); });
        QObject::connect(&TblDipPar, signal, &TblDipPar, [this] { TblDipRes.recalculate(); });
    }

    // Here the index file and its table are only made to exist, then closed; AddBrowseRow and
    // RemoveBrowseRow reopen it for each change.
    openOrCreate(dbLBExpBrw);
    if (!TblExpBrw.exists())
        TblExpBrw.createTable();
    dbLBExpBrw.close();

    dbMemory.open();
    // Drops any table of the same name first, so each of the variant's in-memory tables starts
    // empty. memoryTable throws db::DbError for a name that is not one of the five in-memory
    // tables.
    for (const QString& name : parameterTables(variant_)) {
        db::Table& t = memoryTable(name);
        if (t.exists())
            dbMemory.dropTable(name);
        t.createTable();
        t.open();
    }

    // The device-settings database and TblDev stay open for the rest of the module's life.
    openOrCreate(dbLBDeviceData);
    if (!TblDev.exists())
        TblDev.createTable();
    TblDev.open();
    // Example: a freshly created LBDeviceData file has an empty LBDev, which gets the variant's
    // single default row here.
    if (TblDev.isEmpty())
        appendDefaultDevRow(TblDev, variant_);
}

// Maps a table name to one of the five in-memory table members by comparing tableName(); any other
// name throws db::DbError.
db::Table& TDMExp::memoryTable(const QString& name) {
    db::Table* tables[] = {&TblExp, &TblTr0Par, &TblTr1Par, &TblDipPar, &TblAltPar};
    for (db::Table* t : tables) {
        if (t->tableName() == name)
            return *t;
    }
    throw db::DbError(QStringLiteral("No in-memory table %1").arg(name));
}

bool TDMExp::LoadParameters() {
    // The open check lets a call reuse a store that SaveParameters left open.
    if (!dbLBParameters.isOpen()) {
        dbLBParameters.setFileName(fileIn(common_.commonDataPath(), "LBParameters"));
        try {
            dbLBParameters.open();
        } catch (const db::DbError&) {
            // mid(1) skips the first name of the variant's list, the one that stays without a
            // default row. Tables that already hold rows keep them.
            for (const QString& name : parameterTables(variant_).mid(1)) {
                db::Table& t = memoryTable(name);
                if (t.isEmpty())
                    appendDefaultRow(t);
            }
            return false;
        }
    }
    for (const QString& name : parameterTables(variant_)) {
        db::Table& t = memoryTable(name);
        if (dbLBParameters.tableExists(name)) {
            t.close();
            // The copy replaces the in-memory table wholesale. The table is closed around it and
            // reopened so it reads the copied rows.
            dbLBParameters.copyTable(name, dbMemory, name, db::Database::CopyMode::Replace);
            t.open();
        } else if (name != "LBExp" && t.isEmpty()) {
            // Only the table the store lacks gets defaults; loaded tables stay as stored.
            appendDefaultRow(t);
        }
    }
    // Closed after loading; SaveParameters opens the store again.
    dbLBParameters.close();
    return true;
}

// The store is opened, or created when missing, only if it is not open already. Each of the
// variant's tables in it is replaced by the in-memory table.
void TDMExp::SaveParameters() {
    if (!dbLBParameters.isOpen()) {
        dbLBParameters.setFileName(fileIn(common_.commonDataPath(), "LBParameters"));
        openOrCreate(dbLBParameters);
    }
    for (const QString& name : parameterTables(variant_))
        dbMemory.copyTable(name, dbLBParameters, name, db::Database::CopyMode::Replace);
}

int TDMExp::MakeExperimentFileName() {
    // Example: Exp_ID 42 and a user whose DataPath resolves to "D:/data" give "D:/data/LB42.abs".
    // userDataFolder strips trailing slashes, so "/LB" joins with exactly one separator.
    const QString folder =
        common_.userDataFolder(TblExp.value(QStringLiteral("User")), common_.measuredDataPath());
    const QString name = folder + QStringLiteral("/LB") +
                         TblExp.fieldByName(QStringLiteral("Exp_ID")).asString() +
                         QStringLiteral(".abs");
    // expFileName_ changes only after the name has passed requireIndexableFileName.
    requireIndexableFileName(name);
    expFileName_ = name;
    return 1;
}

void TDMExp::CreateExperimentFile(const QString& fileName) {
    // Closes any earlier experiment file, so dbLBData can be pointed at the new name.
    dbLBData.close();
    dbLBData.setFileName(fileName);
    dbLBData.create(db::Database::Locking::Exclusive, db::Database::Journal::Recording);
    // An empty LBExp is not copied, so the new file then has no LBExp table from this call.
    if (dbMemory.rowCount(QStringLiteral("LBExp")) > 0)
        dbMemory.copyTable(QStringLiteral("LBExp"), dbLBData, QStringLiteral("LBExp"));
}

void TDMExp::CopyTr0Par() {
    // Copy*Par skip an empty in-memory table. Replace lets a repeated call overwrite the copy
    // already in the experiment file.
    if (dbMemory.rowCount(QStringLiteral("LBTr0Par")) > 0)
        dbMemory.copyTable(QStringLiteral("LBTr0Par"), dbLBData, QStringLiteral("LBTr0Par"),
                           db::Database::CopyMode::Replace);
}

void TDMExp::CopyTr1Par() {
    if (dbMemory.rowCount(QStringLiteral("LBTr1Par")) > 0)
        dbMemory.copyTable(QStringLiteral("LBTr1Par"), dbLBData, QStringLiteral("LBTr1Par"),
                           db::Database::CopyMode::Replace);
}

void TDMExp::CopyDipPar() {
    for (const QString& name : {QStringLiteral("LBDipPar"), QStringLiteral("LBAltPar")}) {
        if (dbMemory.rowCount(name) > 0)
            dbMemory.copyTable(name, dbLBData, name, db::Database::CopyMode::Replace);
    }
}

bool TDMExp::AddBrowseRow() {
    dbLBExpBrw.open();
    // The guard closes the index table and file on every exit, including an exception from
    // setValue or post.
    CloseGuard guard{dbLBExpBrw, TblExpBrw};
    TblExpBrw.open();
    TblExpBrw.append();
    // These fields are copied from the current LBExp row, plus the experiment file name, so the
    // index can list and find the file.
    for (const char* field : {"Exp_ID", "User", "Name", "ExpDate", "Program_ID", "Subphase",
                              "Addition", "Substance1", "Substance2", "Substrate"})
        TblExpBrw.setValue(QLatin1String(field), TblExp.value(QLatin1String(field)));
    TblExpBrw.setValue(QStringLiteral("FileName"), expFileName_);
    TblExpBrw.post();
    return true;
}

void TDMExp::RemoveBrowseRow() {
    dbLBExpBrw.open();
    CloseGuard guard{dbLBExpBrw, TblExpBrw};
    TblExpBrw.open();
    // Exact: on Linux "LB1.abs" and "lb1.abs" are two files.
    if (TblExpBrw.locate(QStringLiteral("FileName"), expFileName_))
        TblExpBrw.remove();
}

bool TDMExp::DeleteExperiment() {
    if (!Prompt::confirm(
            QStringLiteral("CONFIRM !"),
            QStringLiteral("Do you really want to delete your current Experiment and All Data ?")))
        return false;
    // The index row goes first. Closing dbLBData then releases the exclusive lock
    // CreateExperimentFile took, before the file is removed.
    RemoveBrowseRow();
    dbLBData.close();
    if (QFileInfo::exists(expFileName_))
        db::Database::removeFile(expFileName_);
    return true;
}

void TDMExp::DropUnusedParTables(const QString& fileName, int programId) {
    // A missing experiment file leaves nothing to drop.
    if (!QFileInfo::exists(fileName))
        return;
    // Reopens only when dbLBData is not already this file, compared by canonical name, so the lock
    // held since CreateExperimentFile is kept.
    if (!dbLBData.isOpen() ||
        db::canonicalFileName(dbLBData.fileName()) != db::canonicalFileName(fileName)) {
        dbLBData.close();
        dbLBData.setFileName(fileName);
        dbLBData.open(db::Database::Access::ReadWrite, db::Database::Locking::Exclusive);
    }
    const auto hasRows = [this](const char* table) {
        return dbLBData.tableExists(QLatin1String(table)) &&
               dbLBData.rowCount(QLatin1String(table)) > 0;
    };
    const auto drop = [this](const char* table) {
        if (dbLBData.tableExists(QLatin1String(table)))
            dbLBData.dropTable(QLatin1String(table));
    };
    // Each parameter table is kept only while its result table exists with rows. Example: LBDipRes
    // with rows and programId 1 drops LBAltPar and keeps LBDipPar. With programId 0, both dipping
    // tables stay.
    if (!hasRows("LBTr0Res"))
        drop("LBTr0Par");
    if (!hasRows("LBTr1Res"))
        drop("LBTr1Par");
    if (!hasRows("LBDipRes")) {
        drop("LBDipPar");
        drop("LBAltPar");
    } else if (programId == kDippingProgram) {
        drop("LBAltPar");
    } else if (programId == kAlternateDippingProgram) {
        drop("LBDipPar");
    }
}

double TDMExp::MoleculeCount(int concType, double conc, double mw, double volume_ul) {
    // Static: it needs no module state and passes straight to the free function.
    return moleculeCount(concType, conc, mw, volume_ul);
}

Substrate TDMExp::substrate() const {
    // The geometry is read from the current LBExp row on every call, so coated areas follow a move
    // to another experiment row.
    const db::Record& e = TblExp.currentRecord();
    return {e.asInteger(QStringLiteral("Substrate_shape")),
            e.asDouble(QStringLiteral("Substrate_par1")),
            e.asDouble(QStringLiteral("Substrate_par2")),
            e.asDouble(QStringLiteral("Substrate_height"))};
}

double TDMExp::CoatedAreaVertical(double depth_mm) const {
    return coatedAreaVertical(substrate(), depth_mm);
}

double TDMExp::CoatedAreaHorizontal() const {
    return coatedAreaHorizontal(substrate());
}

double TDMExp::BarrierAtDepth(int trough, int programId, double layer_mm) const {
    // Averaging is read from the current row of LBDipPar or LBAltPar. Example: Program_ID 0 keeps
    // the 2 mm default.
    double averaging = kDefaultAveraging_mm;
    if (programId == kDippingProgram)
        averaging = TblDipPar.currentRecord().asDouble(QStringLiteral("Averaging"));
    else if (programId == kAlternateDippingProgram)
        averaging = TblAltPar.currentRecord().asDouble(QStringLiteral("Averaging"));
    return barrierAtDepth(DataToCalcRows, trough, averaging, layer_mm);
}

void TDMExp::TblExpCalcFields(db::Record& r) const {
    // Nmolec0 counts the first substance's spread molecules; Nmolec1 is set only for the control
    // variant.
    r.setValue(QStringLiteral("Nmolec0"), spreadMolecules(r, QStringLiteral("Substance1")));
    // The trough monitor spreads one substance.
    if (variant_ == SchemaVariant::Control)
        r.setValue(QStringLiteral("Nmolec1"), spreadMolecules(r, QStringLiteral("Substance2")));
}

namespace {

// Surface pressure (mN/m) of a balance reading (N) over a wetted length (mm), and the surface
// tension it leaves; both stay null without a reading or a length.
void pressure(db::Record& r, const QString& balance, double length, const QString& pressureField,
              const QString& tensionField, double st) {
    // Example: a balance of -0.0005 N over 20 mm gives -1e6 × (-0.0005) / 20 = 25 mN/m, and a
    // tension of st - 25. An empty tensionField, as in dipping rows, skips the tension.
    if (length == 0 || r.isNull(balance))
        return;
    const double b = r.asDouble(balance);
    r.setValue(pressureField, -kMilliNewtonPerMetrePerNewtonPerMm * b / length);
    if (!tensionField.isEmpty())
        r.setValue(tensionField, st + kMilliNewtonPerMetrePerNewtonPerMm * b / length);
}

// Trough area and molecular area of a row; the molecular areas stay null without molecules.
void areaBlock(db::Record& r, double area_mm, double n, const QString& trough, const QString& mma) {
    // Example: 10000 mm² is 100 cm². With n = 1e15 molecules, that is 100 × 1e16 / 1e15 = 1000 Å²,
    // or 10 nm². With n ≤ 0 the Mma fields stay null.
    r.setValue(trough + QStringLiteral("_area_mm"), area_mm);
    r.setValue(trough + QStringLiteral("_area_cm"), kCm2PerMm2 * area_mm);
    if (n > 0) {
        const double mmaA = kCm2PerMm2 * area_mm * kA2PerCm2 / n;
        r.setValue(mma + QStringLiteral("_A"), mmaA);
        r.setValue(mma + QStringLiteral("_nm"), kNm2PerA2 * mmaA);
    }
}

// Barrier position, speed, trough area and molecular area of one barrier reading.
void barrierBlock(db::Record& r, double barrier, double speed, const ExpSetup& x, double n,
                  const QString& suffix, const QString& trough, const QString& mma) {
    // Barrier readings come in m and m/s and are shown in mm and mm/min.
    r.setValue(QStringLiteral("Barrier") + suffix + QStringLiteral("_mm"), kMmPerM * barrier);
    r.setValue(QStringLiteral("Barrier") + suffix + QStringLiteral("_spd_mm_min"),
               kMmPerMinPerMPerS * speed);
    // Example: troughArea 60000 mm², width 100 mm, factor 2 and barrier 0.05 m give 60000 - 100 ×
    // 1000 × 2 × 0.05 = 50000 mm².
    areaBlock(r, x.troughArea_mm2 - x.troughWidth_mm * kMmPerM * x.factor * barrier, n, trough,
              mma);
}

// The barrier blocks of a dipping row, each barrier that has a reading; returns the k of the
// last one computed, 0 when the row has neither.
double dippingBarrierBlocks(db::Record& r, const ExpSetup& x) {
    // Both blocks set k to the same x.factor, so k is that factor whenever at least one barrier
    // has a reading.
    double k = 0;
    if (!r.isNull(QStringLiteral("Barrier0"))) {
        barrierBlock(r, r.asDouble(QStringLiteral("Barrier0")),
                     r.asDouble(QStringLiteral("Barrier0_spd")), x, x.molecules0,
                     QStringLiteral("0"), QStringLiteral("Trough0"), QStringLiteral("Mma0"));
        k = x.factor;
    }
    if (!r.isNull(QStringLiteral("Barrier1"))) {
        barrierBlock(r, r.asDouble(QStringLiteral("Barrier1")),
                     r.asDouble(QStringLiteral("Barrier1_spd")), x, x.molecules1,
                     QStringLiteral("1"), QStringLiteral("Trough1"), QStringLiteral("Mma1"));
        k = x.factor;
    }
    return k;
}

} // namespace

void TDMExp::isothermFields(db::Record& r, bool secondTrough) const {
    const ExpSetup x = expSetup(TblExp.currentRecord());
    // Time is recorded in seconds: 90 s becomes 1.5 min.
    r.setValue(QStringLiteral("Time_min"), r.asDouble(QStringLiteral("Time")) / kSecondsPerMinute);
    // The fields ending in 0 describe the trough's own balance.
    const QString own = secondTrough ? QStringLiteral("Balance1") : QStringLiteral("Balance0");
    const QString other = secondTrough ? QStringLiteral("Balance0") : QStringLiteral("Balance1");
    // For the second trough's table, Balance1 with wettedLength1 fills the 0 fields and Balance0
    // with wettedLength0 fills the 1 fields.
    pressure(r, own, secondTrough ? x.wettedLength1_mm : x.wettedLength0_mm,
             QStringLiteral("Surface_pressure0"), QStringLiteral("Surface_tension0"),
             x.subphaseTension);
    pressure(r, other, secondTrough ? x.wettedLength0_mm : x.wettedLength1_mm,
             QStringLiteral("Surface_pressure1"), QStringLiteral("Surface_tension1"),
             x.subphaseTension);
    const double n = secondTrough ? x.molecules1 : x.molecules0;
    // The trough monitor drives no barrier: its trough keeps the set-up's area.
    if (variant_ == SchemaVariant::TroughMonitor)
        areaBlock(r, x.troughArea_mm2, n, QStringLiteral("Trough"), QStringLiteral("Mma"));
    else
        barrierBlock(r, r.asDouble(QStringLiteral("Barrier")),
                     r.asDouble(QStringLiteral("Barrier_spd")), x, n, QString(),
                     QStringLiteral("Trough"), QStringLiteral("Mma"));
}

void TDMExp::TblTr0ResCalcFields(db::Record& r) const {
    isothermFields(r, false);
}

void TDMExp::TblTr1ResCalcFields(db::Record& r) const {
    isothermFields(r, true);
}

void TDMExp::TblDipResCalcFields(db::Record& r) const {
    // The set-up is taken from the current LBExp row on every call, so each recomputation uses the
    // current experiment row.
    const ExpSetup x = expSetup(TblExp.currentRecord());
    r.setValue(QStringLiteral("Time_min"), r.asDouble(QStringLiteral("Time")) / kSecondsPerMinute);
    pressure(r, QStringLiteral("Balance0"), x.wettedLength0_mm, QStringLiteral("Surface_pressure0"),
             {}, x.subphaseTension);
    pressure(r, QStringLiteral("Balance1"), x.wettedLength1_mm, QStringLiteral("Surface_pressure1"),
             {}, x.subphaseTension);
    // The barrier blocks run before transferRatios, which reads the Barrier0_mm and Barrier1_mm
    // fields they set and uses the k they return.
    transferRatios(r, x.troughWidth_mm, dippingBarrierBlocks(r, x));
}

// The transfer ratios of a dipping row against the current layer: the cumulative one (CumTR),
// the one over the averaging length (TR) and the layer's (Transfer).
void TDMExp::transferRatios(db::Record& r, double W, double k) const {
    const db::Record& layer = TblDipLay.currentRecord();
    // Layer trough 1 uses Barrier0_mm and trough 2 uses Barrier1_mm; any other value uses a
    // barrier of 0.
    const int trough = layer.asInteger(QStringLiteral("Trough"));
    const double b = trough == 1   ? r.asDouble(QStringLiteral("Barrier0_mm"))
                     : trough == 2 ? r.asDouble(QStringLiteral("Barrier1_mm"))
                                   : 0.0;
    const double start = layer.asDouble(QStringLiteral("BarrierStart"));
    const double lowerLimit = layer.asDouble(QStringLiteral("LowerLimit"));
    const double depth = r.asDouble(QStringLiteral("Depth_mm"));
    const double layer_mm = r.asDouble(QStringLiteral("Layer_mm"));
    const bool horizontal = TblDipPar.currentRecord().asBoolean(QStringLiteral("Horizontal"));

    const double coated = strokeCoatedArea(layer, depth, horizontal);
    // A zero coated area leaves CumTR unset rather than dividing by zero.
    if (coated != 0)
        r.setValue(QStringLiteral("CumTR"), W * k * (b - start) / coated);
    // At a depth of zero or above, only CumTR is computed.
    if (depth <= 0)
        return;
    if (horizontal) {
        r.setValue(QStringLiteral("Transfer"), r.value(QStringLiteral("CumTR")));
        return;
    }
    const double averaging = TblDipPar.currentRecord().asDouble(QStringLiteral("Averaging"));
    // The area coated over the last averaging length. p is the barrier position that length
    // earlier.
    const double stroke = CoatedAreaVertical(layer_mm) - CoatedAreaVertical(layer_mm - averaging);
    const double p = BarrierAtDepth(
        trough, TblExp.currentRecord().asInteger(QStringLiteral("Program_ID")), layer_mm);
    // Example: k 1, W 100, b 40, p 38 and stroke 200 give 1 × 100 × 2 / 200 = 1. When p is 0 or
    // stroke is not positive, TR is 0.
    r.setValue(QStringLiteral("TR"), p != 0 && stroke > 0 ? k * W * (b - p) / stroke : 0.0);
    // The area coated down to the lower limit, against which the layer's whole barrier travel from
    // BarrierStart is set.
    const double full = CoatedAreaVertical(-lowerLimit);
    if (full > 0)
        r.setValue(QStringLiteral("Transfer"), k * W * (b - start) / full);
}

// The face for horizontal lifting; else what the stroke has taken through the surface so far:
// on a down stroke the part under it, on an up stroke the part pulled out since the lower limit.
double TDMExp::strokeCoatedArea(const db::Record& layer, double depth, bool horizontal) const {
    if (horizontal)
        return CoatedAreaHorizontal();
    // Direction true is an up stroke (DirAsTxt shows it as "Up"). Its area is the part at the
    // lower limit minus the part still under the surface at this depth.
    if (layer.asBoolean(QStringLiteral("Direction")))
        return CoatedAreaVertical(-layer.asDouble(QStringLiteral("LowerLimit"))) -
               CoatedAreaVertical(depth);
    return CoatedAreaVertical(depth);
}

void TDMExp::TblDipLayCalcFields(db::Record& r) const {
    // Example: LayerNo 0 is shown as LayerNoCalc 1.
    r.setValue(QStringLiteral("LayerNoCalc"), r.asInteger(QStringLiteral("LayerNo")) + 1);
    r.setValue(QStringLiteral("DirAsTxt"), r.asBoolean(QStringLiteral("Direction"))
                                               ? QStringLiteral("Up")
                                               : QStringLiteral("Down"));
}

} // namespace qdx::lbdata
