#pragma once
// The experiment data module of the LB control program: the in-memory experiment and
// parameter tables that the windows edit, the last-used parameters in "LBParameters.abs", the
// device settings "LBDeviceData.abs", the experiment index "LBExpBrowse.abs", the current
// experiment file with its result tables, and the calculated fields that turn recorded raw
// values into physical quantities. The trough monitor runs the same module on its variant of
// the schema: LBExp alone in memory and in the store, no parameter copies, and rows whose
// trough area is the set-up's. Main thread only.

#include "lbcontrol/data/LBCalc.h"
#include "lbcontrol/data/LBSchema.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QString>

#include <vector>

namespace qdx::lbdata {

class TLBDataModule;

class TDMExp {
public:
    // Creates the index and device-settings files when they are missing (an existing file is
    // never replaced), gives an empty LBDev the variant's default row, and creates the
    // variant's in-memory tables empty.
    explicit TDMExp(TLBDataModule& common, SchemaVariant variant = SchemaVariant::Control);
    TDMExp(const TDMExp&) = delete;
    TDMExp& operator=(const TDMExp&) = delete;

    SchemaVariant variant() const { return variant_; }

    // Fills the in-memory tables from "LBParameters.abs"; a table the store lacks gets its
    // default row (LBExp stays empty). False, with defaults everywhere, when the store
    // cannot be opened.
    bool LoadParameters();
    // Replaces the variant's tables of "LBParameters.abs" by the in-memory ones, each in one
    // transaction, and leaves the store's other tables alone; the store is created when
    // missing.
    void SaveParameters();

    // Fixes the experiment file name: the user's DataPath (the measured-data folder when it
    // is empty or no folder), "LB", the decimal Exp_ID, ".abs". Always 1.
    int MakeExperimentFileName();
    const QString& experimentFileName() const { return expFileName_; }
    // Creates the experiment file (never over an existing one: db::DbError) in recording
    // mode, holds its lock and copies LBExp into it when that has a row.
    void CreateExperimentFile(const QString& fileName);
    void CopyTr0Par();
    void CopyTr1Par();
    void CopyDipPar(); // LBDipPar, then LBAltPar
    // Appends the experiment's row to the index; always true.
    bool AddBrowseRow();
    // Deletes the index row whose FileName is exactly the experiment file name.
    void RemoveBrowseRow();
    // Asks, then deletes the index row and the file (after closing it); false on No.
    bool DeleteExperiment();
    // At the end of an experiment: drops the parameter tables without results.
    void DropUnusedParTables(const QString& fileName, int programId);

    static double MoleculeCount(int concType, double conc, double mw, double volume_ul);
    // Substrate geometry of the current LBExp row.
    double CoatedAreaVertical(double depth_mm) const;
    double CoatedAreaHorizontal() const;
    // Barrier position (mm) of trough 1 or 2 at layer length minus the method's averaging
    // length (LBDipPar for Program_ID 1, LBAltPar for 2, else 2 mm).
    double BarrierAtDepth(int trough, int programId, double layer_mm) const;

    // Calculated fields of each table, run for every record read or edited.
    void TblExpCalcFields(db::Record& r) const;
    void TblTr0ResCalcFields(db::Record& r) const;
    void TblTr1ResCalcFields(db::Record& r) const;
    void TblDipResCalcFields(db::Record& r) const;
    void TblDipLayCalcFields(db::Record& r) const;

private:
    TLBDataModule& common_;
    QString expFileName_;

public:
    // Filled by the dipping machine with every recorded dipping row; read by BarrierAtDepth.
    DataToCalc CurrentDataToCalc;
    std::vector<DataToCalc> DataToCalcRows;

    db::Database dbMemory;
    db::Database dbLBExpBrw;
    db::Database dbLBDeviceData;
    db::Database dbLBParameters;
    db::Database dbLBData;

    db::Table TblExp;
    db::Table TblTr0Par;
    db::Table TblTr1Par;
    db::Table TblDipPar;
    db::Table TblAltPar;
    db::Table TblTr0Res;
    db::Table TblTr1Res;
    db::Table TblDipRes;
    db::Table TblDipLay;
    db::Table TblDev;
    db::Table TblExpBrw;

    db::DataSource DSExp;
    db::DataSource DSTr0Par;
    db::DataSource DSTr1Par;
    db::DataSource DSDipPar;
    db::DataSource DSAltPar;
    db::DataSource DSDipLay;
    db::DataSource DSDev;

private:
    void isothermFields(db::Record& r, bool secondTrough) const;
    void transferRatios(db::Record& r, double W, double k) const;
    double strokeCoatedArea(const db::Record& layer, double depth, bool horizontal) const;
    Substrate substrate() const;
    db::Table& memoryTable(const QString& name);

    SchemaVariant variant_;
};

} // namespace qdx::lbdata
