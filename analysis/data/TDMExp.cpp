/*
 * Keeps the experiment index open through two cursors and moves one experiment file at a time
 * between disk and twelve in-memory tables. Loading empties the memory tables, copies each file
 * table present into its copy in kLoadOrder, opening each as it fills, and takes the first
 * isotherm rows' values once Tr1Res is in. Saving sends the copies back in kSaveOrder through one
 * TableTransfer committed at the end. A browse-cursor move closes the result views only when the
 * Exp_ID and FileName pair changes and browse events are on. Changes to Exp refresh the cached
 * setup and recalculate the result tables.
 */
#include "analysis/data/TDMExp.h"

#include "lbcontrol/data/HeaderRow.h"
#include "lbcontrol/data/LBSchema.h"
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/clock/Clock.h"
#include "platform/db/DbError.h"
#include "platform/db/TableTransfer.h"
#include "platform/prompt/Prompt.h"

#include <QFileInfo>

#include <memory>

namespace qdx::analysisdata {

namespace {

const QString kExpId = QStringLiteral("Exp_ID");
const QString kFileName = QStringLiteral("FileName");

// A file table and its in-memory copy, in the order of loading, then of saving.
struct TableCopy {
    const char* file;
    const char* memory;
};
// LBDipRes is loaded three times, into DipRes and its two lookup copies LUDipRes and LU2DipRes, so
// all three start with the same rows; Exp comes ahead of the tables whose calculated fields read
// its setup.
const TableCopy kLoadOrder[] = {
    {"LBExp", "Exp"},          {"LBTr0Res", "Tr0Res"}, {"LBTr1Res", "Tr1Res"},
    {"LBDipLay", "DipLay"},    {"LBDipRes", "DipRes"}, {"LBDipRes", "LUDipRes"},
    {"LBDipRes", "LU2DipRes"}, {"LBTr0Par", "Tr0Par"}, {"LBTr1Par", "Tr1Par"},
    {"LBAltPar", "AltPar"},    {"LBDipPar", "DipPar"}, {"LBCalc", "Calc"},
};
// Only DipRes is written back to LBDipRes; the two lookup copies are never saved.
const TableCopy kSaveOrder[] = {
    {"LBExp", "Exp"},       {"LBTr0Res", "Tr0Res"}, {"LBTr1Res", "Tr1Res"}, {"LBDipRes", "DipRes"},
    {"LBDipLay", "DipLay"}, {"LBTr0Par", "Tr0Par"}, {"LBTr1Par", "Tr1Par"}, {"LBDipPar", "DipPar"},
    {"LBAltPar", "AltPar"}, {"LBCalc", "Calc"},
};

// The index fields a header fills.
const char* const kBrowseFields[] = {"Exp_ID",     "User",     "Name",     "ExpDate",
                                     "Program_ID", "Subphase", "Addition", "Substance1",
                                     "Substance2", "Substrate"};

} // namespace

// User and Name are case-insensitive prefix tests, and the other three are substring tests that
// keep case: user "ab" passes "Abel", but subphase "ab" does not match "Abel". A null or missing
// Program_ID fails Isotherm and Dipping but passes All.
bool browseFilterAccepts(const db::Record& row, const BrowseFilter& f) {
    const auto text = [&row](const char* field) {
        return row.asString(QLatin1String(field));
    };
    if (!f.user.isEmpty() && !text("User").startsWith(f.user, Qt::CaseInsensitive))
        return false;
    if (!f.subphase.isEmpty() && !text("Subphase").contains(f.subphase))
        return false;
    if (!f.substance1.isEmpty() && !text("Substance1").contains(f.substance1))
        return false;
    if (!f.substance2.isEmpty() && !text("Substance2").contains(f.substance2))
        return false;
    if (!f.name.isEmpty() && !text("Name").startsWith(f.name, Qt::CaseInsensitive))
        return false;
    const QVariant program = row.value(QStringLiteral("Program_ID"));
    const bool known = program.isValid() && !program.isNull();
    switch (f.kind) {
    case ExperimentKind::Isotherm:
        return known && program.toInt() == lbdata::kIsothermProgram;
    case ExperimentKind::Dipping:
        return known && (program.toInt() == lbdata::kDippingProgram ||
                         program.toInt() == lbdata::kAlternateDippingProgram);
    case ExperimentKind::All:
        break;
    }
    return true;
}

// Members are built in the header's declaration order, which puts the three databases before the
// tables over them and the tables before their data sources; the order of this initializer list
// does not change that.
TDMExp::TDMExp(lbdata::TLBDataModule& common, QObject* parent)
    : QObject(parent), common_(common),
      dbLBExpBrowse(QStringLiteral("LBExpBrowse"),
                    common.commonDataPath() +
                        QLatin1String(lbdata::schemaDatabase("LBExpBrowse").fileName)),
      dbMemory(QStringLiteral("MEMORY"), db::Database::kMemory),
      dbLBData(QStringLiteral("LBData"), QLatin1String(lbdata::schemaDatabase("LBData").fileName)),
      TblExpBrw(dbLBExpBrowse, lbdata::tableDef("LBExpBrw", lbdata::IndexList::Analysis)),
      TblLUExpBrw(dbLBExpBrowse, lbdata::tableDef("LBExpBrw", lbdata::IndexList::Analysis)),
      TblExp(dbMemory, lbdata::tableDef("Exp")), TblTr0Res(dbMemory, lbdata::tableDef("Tr0Res")),
      TblTr1Res(dbMemory, lbdata::tableDef("Tr1Res")),
      TblDipRes(dbMemory, lbdata::tableDef("DipRes")),
      TblLUDipRes(dbMemory, lbdata::tableDef("LUDipRes")),
      TblLU2DipRes(dbMemory, lbdata::tableDef("LU2DipRes")),
      TblDipLay(dbMemory, lbdata::tableDef("DipLay")),
      TblTr0Par(dbMemory, lbdata::tableDef("Tr0Par")),
      TblTr1Par(dbMemory, lbdata::tableDef("Tr1Par")),
      TblDipPar(dbMemory, lbdata::tableDef("DipPar")),
      TblAltPar(dbMemory, lbdata::tableDef("AltPar")), TblCalc(dbMemory, lbdata::tableDef("Calc")),
      DSExpBrw(&TblExpBrw), DSLUExpBrw(&TblLUExpBrw), DSExp(&TblExp), DSTr0Res(&TblTr0Res),
      DSTr1Res(&TblTr1Res), DSDipRes(&TblDipRes), DSDipLay(&TblDipLay), DSTr0Par(&TblTr0Par),
      DSTr1Par(&TblTr1Par), DSDipPar(&TblDipPar), DSAltPar(&TblAltPar), DSCalc(&TblCalc) {
    // Field positions are taken once from Tr0Res's layout and are also used on Tr1Res records,
    // both in BeginCompressPass and in the calculated-field handlers.
    isothermFields_.emplace(TblTr0Res.fields());
    // Handlers and links are attached before any table opens, so the first records read already
    // get their calculated fields.
    connectTables();

    // An index that exists but will not open is reported and kept, never replaced.
    if (QFileInfo::exists(dbLBExpBrowse.fileName()))
        dbLBExpBrowse.open();
    else
        dbLBExpBrowse.create();
    // A new index file, or one without the table, gets the table; the primary index is chosen
    // before the browse cursor opens.
    if (!TblExpBrw.exists())
        TblExpBrw.createTable();
    TblExpBrw.setIndexName(QStringLiteral("IxPrimary"));
    TblExpBrw.open();
    TblLUExpBrw.open();

    createMemoryTables();
}

TDMExp::~TDMExp() = default;

std::vector<db::Table*> TDMExp::memoryTables() {
    // The order of opening: a master before its details, AltPar before DipPar.
    return {&TblExp,       &TblTr0Res, &TblTr1Res, &TblDipLay, &TblDipRes, &TblLUDipRes,
            &TblLU2DipRes, &TblTr0Par, &TblTr1Par, &TblAltPar, &TblDipPar, &TblCalc};
}

void TDMExp::connectTables() {
    TblExp.setCalcFields([this](db::Record& r) { TblExpCalcFields(r); });
    TblTr0Res.setCalcFields([this](db::Record& r) { TblTr0ResCalcFields(r); });
    TblTr1Res.setCalcFields([this](db::Record& r) { TblTr1ResCalcFields(r); });
    TblDipLay.setCalcFields([this](db::Record& r) { TblDipLayCalcFields(r); });
    TblDipRes.setCalcFields([this](db::Record& r) { TblDipResCalcFields(r); });
    TblLU2DipRes.setCalcFields([this](db::Record& r) { TblLU2DipResCalcFields(r); });
    TblTr0Par.setCalcFields([this](db::Record& r) { TblTr0ParCalcFields(r); });
    TblTr1Par.setCalcFields([this](db::Record& r) { TblTr1ParCalcFields(r); });
    TblCalc.setCalcFields([this](db::Record& r) { TblCalcCalcFields(r); });

    TblDipRes.setIndexName(QStringLiteral("IxDipResLayerNo"));
    TblLUDipRes.setIndexName(QStringLiteral("IxLUDipResLayerNo"));
    // The lookup follows the layer first, so the layer's dipping records find it built.
    TblLUDipRes.setMasterLink(&TblDipLay, {QStringLiteral("LayerNo")}, {QStringLiteral("LayerNo")});
    TblDipRes.setMasterLink(&TblDipLay, {QStringLiteral("LayerNo")}, {QStringLiteral("LayerNo")});
    // Each reset of the lookup cursor rebuilds LayerLookup from the layer's rows and then
    // recalculates DipRes, whose handler reads that lookup; in the other order DipRes would be
    // computed from the previous layer.
    connect(&TblLUDipRes, &db::Table::wasReset, this, [this] {
        BuildLayerLookup();
        TblDipRes.recalculate();
    });

    // Moving, editing or resetting Exp all refresh setup_ and the result tables.
    for (auto signal :
         {&db::Table::currentChanged, &db::Table::valuesChanged, &db::Table::wasReset})
        connect(&TblExp, signal, this, &TDMExp::setupChanged);
    // Reset and move share one handler; TblExpBrwAfterScroll itself ignores a repeat of the same
    // row.
    connect(&TblExpBrw, &db::Table::currentChanged, this, &TDMExp::TblExpBrwAfterScroll);
    connect(&TblExpBrw, &db::Table::wasReset, this, &TDMExp::TblExpBrwAfterScroll);
}

// A memory table that already exists is dropped and made afresh; all are created before any is
// opened, and opening follows memoryTables' master-first order.
void TDMExp::createMemoryTables() {
    dbMemory.open();
    for (db::Table* t : memoryTables()) {
        if (dbMemory.tableExists(t->tableName()))
            dbMemory.dropTable(t->tableName());
        t->createTable();
    }
    for (db::Table* t : memoryTables())
        t->open();
}

void TDMExp::setupChanged() {
    // setup_ is refreshed first because the three result handlers read it during their
    // recalculation.
    setup_ = expSetup(TblExp.currentRecord());
    TblTr0Res.recalculate();
    TblTr1Res.recalculate();
    TblDipRes.recalculate();
}

void TDMExp::TblExpBrwAfterScroll() {
    const std::pair key{TblExpBrw.value(kExpId), TblExpBrw.value(kFileName)};
    // The first call, with no stored key, always counts as a move; the key is stored even while
    // events are off, so switching them back on at the same row emits nothing.
    const bool moved = !scrollKey_ || *scrollKey_ != key;
    scrollKey_ = key;
    if (!moved || !DSExpBrw.isEnabled())
        return;
    // Only the result views close; Exp and the parameter tables stay open until the next load.
    for (db::Table* t : {&TblTr0Res, &TblTr1Res, &TblDipRes, &TblDipLay})
        t->close();
    emit browseRowChanged(key.second.toString());
}

bool TDMExp::LoadCurrentExperiment() {
    if (!DSExpBrw.isEnabled() || TblExpBrw.isEmpty())
        return false;
    const QString path = TblExpBrw.value(kFileName).toString();
    LoadExperimentFile(path);
    emit experimentLoaded(path);
    ShowDataPages();
    return true;
}

void TDMExp::closeAndEmpty() {
    // The pass ends first, while the isotherm tables are still open for its recalculation, so no
    // compressibility state reaches the next experiment.
    EndCompressPass();
    for (db::Table* t : memoryTables()) {
        t->close();
        dbMemory.emptyTable(t->tableName());
    }
    LayerLookup.clear();
    // Cleared so a file without isotherm rows does not keep the previous experiment's start
    // values, since firstRowValues leaves them alone for an empty table.
    FirstBarrier0 = FirstBarrier1 = 0;
    StartAreaPerMolecule0 = StartAreaPerMolecule1 = 0;
}

void TDMExp::LoadExperimentFile(const QString& path) {
    closeAndEmpty();
    // A missing file only warns: the tables stay closed and empty and no exception leaves, so
    // LoadCurrentExperiment still emits experimentLoaded.
    if (!QFileInfo(path).isFile()) {
        Prompt::error(QStringLiteral("ERROR!"), QStringLiteral("Data file cannot be found !"));
        return;
    }
    // The file is closed before it is pointed at the new path and closed again once the copy is in
    // memory, so it is not held open between loads.
    dbLBData.close();
    dbLBData.setFileName(path);
    try {
        loadTables();
    } catch (...) {
        // Half a copy must never be saved over the file: nothing stays loaded.
        dbLBData.close();
        closeAndEmpty();
        throw;
    }
    dbLBData.close();
}

void TDMExp::loadTables() {
    dbLBData.open(db::Database::Access::ReadOnly);
    for (const TableCopy& c : kLoadOrder) {
        const QString memory = QLatin1String(c.memory);
        // A table the file lacks leaves its memory copy empty, though it is still opened below.
        if (dbLBData.tableExists(QLatin1String(c.file)))
            dbMemory.appendRows(memory, dbLBData, QLatin1String(c.file));
        for (db::Table* t : memoryTables()) {
            if (t->tableName() == memory)
                t->open();
        }
        // Once Tr1Res is in, both isotherm tables hold their rows, so first-row values are taken
        // for both troughs.
        if (memory == QLatin1String("Tr1Res"))
            firstRowValues();
    }
}

// The values of each trough's first isotherm row that barrier travel and hydrolysis start from.
void TDMExp::firstRowValues() {
    // E.g. Trough_area_cm 50 and 1000 molecules give 50 × 100 / 1000 = 5; with no molecules the
    // start is 0 rather than a division by zero, and an empty table leaves both values as they
    // were.
    const auto first = [this](db::Table& t, double molecules, double& barrier, double& start) {
        if (t.isEmpty())
            return;
        t.first();
        barrier = t.currentRecord().asDouble(QStringLiteral("Barrier"));
        start = molecules > 0
                    ? t.currentRecord().asDouble(QStringLiteral("Trough_area_cm")) * 100 / molecules
                    : 0;
        // Recalculated so rows read before these values were set are computed again with them.
        t.recalculate();
    };
    first(TblTr0Res, setup_.molecules0, FirstBarrier0, StartAreaPerMolecule0);
    first(TblTr1Res, setup_.molecules1, FirstBarrier1, StartAreaPerMolecule1);
}

DataPages TDMExp::ShowDataPages() {
    // Closing and reopening re-reads the views, so their calculated fields run again with the
    // current state.
    for (db::Table* t :
         {&TblTr0Res, &TblTr1Res, &TblDipLay, &TblDipRes, &TblLUDipRes, &TblLU2DipRes}) {
        t->close();
        t->open();
    }
    const DataPages pages{!TblTr0Res.isEmpty(), !TblTr1Res.isEmpty(), !TblDipRes.isEmpty(),
                          !TblDipLay.isEmpty()};
    emit dataPagesChanged(pages);
    return pages;
}

void TDMExp::SaveExperimentFile(const QString& path) {
    writeFile(path, false);
}

// mustCreate forces a new file even when the path exists; both branches take an exclusive lock.
void TDMExp::writeFile(const QString& path, bool mustCreate) {
    dbLBData.close();
    dbLBData.setFileName(path);
    // A file that exists is opened, never replaced: one that will not open is reported.
    const bool created = mustCreate || !QFileInfo::exists(path);
    if (created)
        dbLBData.create(db::Database::Locking::Exclusive);
    else
        dbLBData.open(db::Database::Access::ReadWrite, db::Database::Locking::Exclusive);
    try {
        db::TableTransfer transfer(dbMemory, dbLBData);
        for (const TableCopy& c : kSaveOrder) {
            const QString file = QLatin1String(c.file);
            const QString memory = QLatin1String(c.memory);
            // LBExp is written even when Exp is empty; any other table without rows is dropped
            // from the file, so the file keeps no rows the copy no longer has.
            if (file == QLatin1String("LBExp") || dbMemory.rowCount(memory) > 0)
                transfer.copy(memory, file, db::Database::CopyMode::Replace);
            else
                transfer.drop(file);
        }
        transfer.commit();
    } catch (...) {
        dbLBData.close();
        // Only a file this call created is removed; an existing file is just closed.
        if (created)
            db::Database::removeFile(path);
        throw;
    }
    dbLBData.close();
}

QString TDMExp::experimentFileName(qint64 expId) {
    // The folder comes from the loaded Exp's User; e.g. Exp_ID 123 gives <folder>/LB123.abs,
    // checked by requireIndexableFileName before it is returned.
    const QString folder =
        common_.userDataFolder(TblExp.value(QStringLiteral("User")), common_.measuredDataPath());
    const QString name =
        folder + QStringLiteral("/LB") + QString::number(expId) + QStringLiteral(".abs");
    lbdata::requireIndexableFileName(name);
    return name;
}

bool TDMExp::SaveCurrentExperiment() {
    const QVariant indexId = TblExpBrw.value(kExpId);
    const QVariant loadedId = TblExp.value(kExpId);
    // Exp_IDs are compared as integers, and an empty cursor or a null Exp_ID on either side also
    // refuses the save.
    if (TblExpBrw.isEmpty() || TblExp.isEmpty() || indexId.isNull() || loadedId.isNull() ||
        indexId.toLongLong() != loadedId.toLongLong()) {
        // Saving would put the loaded experiment into another experiment's file.
        Prompt::error(QStringLiteral("ERROR!"),
                      QStringLiteral("The loaded experiment is not the one selected in the "
                                     "browser: it was not saved !"));
        return false;
    }
    QString name = TblExpBrw.value(kFileName).toString();
    if (name.isEmpty())
        name = experimentFileName(indexId.toLongLong());
    // If saving throws, the index row keeps its old FileName.
    SaveExperimentFile(name);
    db::DataSourcePause pause(DSExpBrw);
    TblExpBrw.edit();
    TblExpBrw.setValue(kFileName, name);
    TblExpBrw.post();
    return true;
}

void TDMExp::AppendBrowseRecord() {
    // The appended row gets a null FileName.
    lbdata::appendIndexRow(TblExpBrw, TblExp.currentRecord(), kBrowseFields, QVariant());
}

void TDMExp::FillBrowseRecord() {
    TblExpBrw.edit();
    for (const char* field : kBrowseFields)
        TblExpBrw.setValue(QLatin1String(field),
                           lbdata::headerValue(TblExp.currentRecord(), field));
    TblExpBrw.post();
}

void TDMExp::setExperimentId(const QVariant& expId, const QVariant& name) {
    // The four result views stay paused until the function returns, across both the Exp post and
    // the bulk Exp_ID update.
    std::vector<std::unique_ptr<db::DataSourcePause>> frozen;
    for (db::DataSource* ds : {&DSTr0Res, &DSTr1Res, &DSDipLay, &DSDipRes})
        frozen.push_back(std::make_unique<db::DataSourcePause>(*ds));
    TblExp.edit();
    try {
        TblExp.setValue(QStringLiteral("Name"), name);
        TblExp.setValue(kExpId, expId);
        TblExp.post();
    } catch (...) {
        // A failed post is cancelled so Exp is not left in edit, and the other tables are not
        // touched.
        TblExp.cancel();
        throw;
    }
    // Every memory table but Exp gets the new Exp_ID on all its rows, whatever the views' filters
    // and layers.
    for (db::Table* t : memoryTables()) {
        if (t != &TblExp)
            dbMemory.updateAllRows(t->tableName(), kExpId, expId);
    }
}

void TDMExp::DuplicateExperiment(const QString& name) {
    if (TblExp.isEmpty())
        throw db::DbError(QStringLiteral("No experiment is loaded"));
    const QVariant oldId = TblExp.value(kExpId);
    const QVariant oldName = TblExp.value(QStringLiteral("Name"));
    // The new Exp_ID is a timestamp of the wall clock.
    const qint64 newId = lbdata::TimeStampId(Clock::instance().wallNow()).toLongLong();
    // The Exp_ID changes before the file is named and written, so both the name and the contents
    // carry the new one.
    setExperimentId(newId, name.isEmpty() ? oldName : QVariant(name));
    QString path;
    try {
        path = experimentFileName(newId);
        // mustCreate is true here, so the path is not opened as an existing file for writing.
        writeFile(path, true);
    } catch (...) {
        setExperimentId(oldId, oldName);
        throw;
    }
    try {
        db::DataSourcePause pause(DSExpBrw);
        lbdata::appendIndexRow(TblExpBrw, TblExp.currentRecord(), kBrowseFields, path);
    } catch (...) {
        // The file was created by this call, so it is removed before the old Exp_ID is put back.
        db::Database::removeFile(path);
        setExperimentId(oldId, oldName);
        throw;
    }
}

int TDMExp::AddFileToBrowser(const QString& path) {
    db::DataSourcePause pause(DSExpBrw);
    // The helper's yes or no becomes the 1 or 0 of the interface.
    return lbdata::registerFile(TblExpBrw, TblLUExpBrw, path, QStringLiteral("LBExp"),
                                kBrowseFields)
               ? 1
               : 0;
}

void TDMExp::StoreCalcValue(int headerId, const QVariant& value) {
    // The row is found by Header_ID alone; a new row takes the loaded Exp_ID.
    if (TblCalc.locate(QStringLiteral("Header_ID"), headerId)) {
        TblCalc.edit();
    } else {
        TblCalc.append();
        TblCalc.setValue(kExpId, TblExp.value(kExpId));
        TblCalc.setValue(QStringLiteral("Header_ID"), headerId);
    }
    TblCalc.setValue(QStringLiteral("Value"), value);
    TblCalc.post();
}

void TDMExp::setBrowseFilter(const BrowseFilter& filter) {
    db::DataSourcePause pause(DSExpBrw);
    // The filter is captured by copy, so later changes to the caller's struct do not reach the
    // index.
    TblExpBrw.setFilter([filter](const db::Record& r) { return browseFilterAccepts(r, filter); });
    TblExpBrw.setFiltered(true);
}

void TDMExp::setTargetStatus(int trough, TargetStatus status) {
    // Trough 2 picks Tr1Res; any other value, 1 included, picks Tr0Res.
    db::Table& t = trough == 2 ? TblTr1Res : TblTr0Res;
    db::DataSourcePause pause(trough == 2 ? DSTr1Res : DSTr0Res);
    if (status == TargetStatus::All) {
        // All only switches filtering off and leaves the last filter function in place.
        t.setFiltered(false);
        return;
    }
    // BeforeTarget keeps rows with Status 1, and AfterTarget keeps those with Status 2.
    const int wanted = status == TargetStatus::BeforeTarget ? 1 : 2;
    t.setFilter(
        [wanted](const db::Record& r) { return r.asInteger(QStringLiteral("Status")) == wanted; });
    t.setFiltered(true);
}

} // namespace qdx::analysisdata
