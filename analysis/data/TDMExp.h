#pragma once
// The analysis program's data module: the experiment index "LBExpBrowse.abs" with a browse
// cursor (filtered by the browser's search fields) and an unfiltered look-up cursor, and an
// in-memory copy of one experiment file at a time with the calculated fields of its tables.
// It loads a file, writes the copy back (all tables as one change), registers files in the
// index and duplicates an experiment under a new Exp_ID. Main thread only; callers show the
// wait cursor around loads and saves.

#include "analysis/data/CalculatedFields.h"
#include "lbcontrol/data/LBCalc.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace qdx::lbdata {
class TLBDataModule;
}

namespace qdx::analysisdata {

// The data pages of the browser that have something to show.
struct DataPages {
    bool isotherm1 = false;      // "Isotherm1 Data": Tr0Res holds rows
    bool isotherm2 = false;      // "Isotherm2 Data": Tr1Res holds rows
    bool dippingResults = false; // "Dipping Results": DipRes (the current layer's) holds rows
    bool dippingData = false;    // "Dipping Data": DipLay holds rows
    bool operator==(const DataPages&) const = default;
};

// The browser's search fields; an empty one does not narrow the index.
enum class ExperimentKind { All, Isotherm, Dipping };
struct BrowseFilter {
    QString user;                              // the row's User begins with it, ignoring case
    QString subphase;                          // occurs in the row's Subphase
    QString substance1;                        // occurs in Substance1
    QString substance2;                        // occurs in Substance2
    QString name;                              // the row's Name begins with it, ignoring case
    ExperimentKind kind = ExperimentKind::All; // Isotherm: Program_ID 0; Dipping: 1 or 2
};
bool browseFilterAccepts(const db::Record& row, const BrowseFilter& filter);

// Which isotherm rows a page shows, by Status.
enum class TargetStatus { All, BeforeTarget, AfterTarget };

class TDMExp : public QObject {
    Q_OBJECT
public:
    // Opens the index, creating "LBExpBrowse.abs" (with this program's index list) only when
    // there is none: a file that will not open is reported (db::DbError) and kept. Creates the
    // twelve in-memory tables empty.
    explicit TDMExp(lbdata::TLBDataModule& common, QObject* parent = nullptr);
    ~TDMExp() override;

    // Loads the file of the current index row; false, doing nothing, while browse events are
    // off or the index shows no row. Emits experimentLoaded, then ShowDataPages.
    bool LoadCurrentExperiment();
    // Replaces the loaded copy by the file's tables, matched by column name (a column the
    // file lacks stays empty). A missing file is reported ("Data file cannot be found !") and
    // leaves the tables closed and empty, as does a file that fails to load (db::DbError).
    void LoadExperimentFile(const QString& path);
    // Reopens the result views and says which data pages have rows (also emitted).
    DataPages ShowDataPages();
    // Writes every in-memory table into the file as one change: LBExp always, the others when
    // they hold rows (an empty one is dropped from the file), whatever the views' filters and
    // layers. A missing file is created; one that will not open, or that another program
    // holds locked, is refused with db::DbError and left as it was.
    void SaveExperimentFile(const QString& path);
    // Saves into the current index row's file (one named after the user's folder and the
    // Exp_ID when the row has none) and stores the name in the row. Refused with a message,
    // false, when the current index row is not the loaded experiment.
    bool SaveCurrentExperiment();
    // Appends an index row filled from Exp.
    void AppendBrowseRecord();
    // Copies Exp's fields into the current index row and posts it (FileName stays).
    void FillBrowseRecord();
    // Gives the loaded experiment a new Exp_ID (and Name, unless empty) on every row, writes
    // it into a new file in the user's folder and registers it. A file of that name that
    // exists already is never written; on failure the copy keeps its old Exp_ID.
    void DuplicateExperiment(const QString& name);
    // Registers an experiment file: 1 when an index row was appended, 0 when the path is no
    // file, the file has no header (LBExp row) or its Exp_ID is in the index already. The
    // loaded experiment is not touched.
    int AddFileToBrowser(const QString& path);
    // The fitted result Header_ID of the loaded experiment: replaces the value of its Calc
    // row, or appends one; a null value leaves the row without one.
    void StoreCalcValue(int headerId, const QVariant& value);

    // The switch of browse events: while off, moving through the index neither resets the
    // views nor loads an experiment.
    bool browseEventsEnabled() const { return DSExpBrw.isEnabled(); }
    void setBrowseEventsEnabled(bool enabled) { DSExpBrw.setEnabled(enabled); }
    void setBrowseFilter(const BrowseFilter& filter);
    // The target-status choice of an isotherm page (trough 1 or 2).
    void setTargetStatus(int trough, TargetStatus status);

    // Substrate geometry of the loaded experiment.
    double CoatedAreaVertical(double depth_mm) const;
    double CoatedAreaHorizontal() const;
    // Barrier position (mm) of trough 1 or 2 at layer_mm minus averaging_mm in the current
    // layer; builds the layer lookup when it is empty; 0 when it cannot be found.
    double BarrierAtDepth(int trough, double averaging_mm, double layer_mm);
    // The current layer's records {Layer_mm, Barrier0, Barrier1}, when LUDipRes holds any.
    void BuildLayerLookup();

    // The compressibility pass of a graph build over trough 1's or 2's isotherm table: the
    // table is walked in its current order storing Barrier and the trough's own balance; with
    // more than one record the records then carry InvCompressibility and Compressibility.
    void BeginCompressPass(int trough);
    void EndCompressPass();

    // The calculated-field handlers, run for every record the tables read.
    void TblExpCalcFields(db::Record& r) const;
    void TblTr0ResCalcFields(db::Record& r) const;
    void TblTr1ResCalcFields(db::Record& r) const;
    void TblDipLayCalcFields(db::Record& r) const;
    void TblDipResCalcFields(db::Record& r);
    void TblLU2DipResCalcFields(db::Record& r) const;
    void TblTr0ParCalcFields(db::Record& r) const;
    void TblTr1ParCalcFields(db::Record& r) const;
    void TblCalcCalcFields(db::Record& r) const;

signals:
    // A file was loaded (or found missing): the browser's caption and actions follow.
    void experimentLoaded(const QString& fileName);
    // The browse cursor moved to another row while browse events are on: the data views have
    // been closed.
    void browseRowChanged(const QString& fileName);
    void dataPagesChanged(qdx::analysisdata::DataPages pages);

private:
    void createMemoryTables();
    void connectTables();
    void closeAndEmpty();
    void loadTables();
    void firstRowValues();
    void setupChanged();
    void TblExpBrwAfterScroll();
    void writeFile(const QString& path, bool mustCreate);
    QString experimentFileName(qint64 expId);
    void setExperimentId(const QVariant& expId, const QVariant& name);
    std::vector<db::Table*> memoryTables();

    lbdata::TLBDataModule& common_;
    ExpSetup setup_;
    std::optional<IsothermFields> isothermFields_;
    std::optional<std::pair<QVariant, QVariant>> scrollKey_;

public:
    // State of the calculated fields.
    double FirstBarrier0 = 0;
    double FirstBarrier1 = 0;
    double StartAreaPerMolecule0 = 0;
    double StartAreaPerMolecule1 = 0;
    std::vector<double> CompressBalance;
    std::vector<double> CompressBarrier;
    int CompressCount = 0;
    bool CompressPass0 = false;
    bool CompressPass1 = false;
    std::vector<lbdata::DataToCalc> LayerLookup;

    db::Database dbLBExpBrowse;
    db::Database dbMemory;
    db::Database dbLBData;

    db::Table TblExpBrw;
    db::Table TblLUExpBrw;
    db::Table TblExp;
    db::Table TblTr0Res;
    db::Table TblTr1Res;
    db::Table TblDipRes;
    db::Table TblLUDipRes;
    db::Table TblLU2DipRes;
    db::Table TblDipLay;
    db::Table TblTr0Par;
    db::Table TblTr1Par;
    db::Table TblDipPar;
    db::Table TblAltPar;
    db::Table TblCalc;

    db::DataSource DSExpBrw;
    db::DataSource DSLUExpBrw;
    db::DataSource DSExp;
    db::DataSource DSTr0Res;
    db::DataSource DSTr1Res;
    db::DataSource DSDipRes;
    db::DataSource DSDipLay;
    db::DataSource DSTr0Par;
    db::DataSource DSTr1Par;
    db::DataSource DSDipPar;
    db::DataSource DSAltPar;
    db::DataSource DSCalc;
};

} // namespace qdx::analysisdata
