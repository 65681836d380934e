#pragma once
// The oscillating-barrier program's read-only view of the LB programs' data: the experiment
// index "LBExpBrowse.abs" (filtered by the collect window) with a second cursor for the pick
// lists, and one source run at a time (its LBExp, isotherm and barrier-parameter tables)
// with the pressure and area fields the analysis reads. Nothing here writes.

#include "oscanalysis/data/OscFields.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QObject>

namespace qdx::lbdata {
class TLBDataModule;
}

namespace qdx::oscdata {

class TDMBrw : public QObject {
    Q_OBJECT
public:
    // Opens the index read-only; a missing or unreadable index fails the start (db::DbError).
    explicit TDMBrw(lbdata::TLBDataModule& common, QObject* parent = nullptr);

    // Opens a source run: each of its tables that the file holds. A missing file is reported
    // ("Data file cannot be found !") and leaves the run closed: false.
    bool OpenExperimentFile(const QString& fileName);
    void closeExperimentFile();
    // While the index's data source is on, a move to another row opens that row's run.
    void TblExpBrwAfterScroll();
    // The collect window's filter: its search fields, isotherm runs only. The index's data
    // source is off while the rows are chosen again.
    void setCollectFilter(const SearchFields& fields);

    void TblTr0ResCalcFields(db::Record& r) const;
    void TblTr1ResCalcFields(db::Record& r) const;

private:
    void setupChanged();

    lbdata::ExpSetup setup_;
    QVariant scrollKey_;

public:
    db::Database dbLBExpBrowse;
    db::Database dbLBData;

    db::Table TblExpBrw;
    db::Table TblLUExpBrw;
    db::Table TblExp; // fields as the run's file has them
    db::Table TblTr0Res;
    db::Table TblTr1Res;
    db::Table TblTr0Par;
    db::Table TblTr1Par;

    db::DataSource DSExpBrw;
    db::DataSource DSExp;
    db::DataSource DSTr0Res;
    db::DataSource DSTr0Par;
};

} // namespace qdx::oscdata
