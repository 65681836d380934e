#pragma once
// The set side of the oscillating-barrier program: the index of sets "LBOscExpBrowse.abs"
// with a second cursor for the pick lists, the open set file ("OSC" + Exp_ID + ".abs": the
// header OscExp, one OscSrExp row per analysed run by rising frequency, the analysed rows
// OscRes of the current run) and the in-memory header OscMExp of the set being built, kept as
// the template of the next one. A run is added with its analysis, and removed, each as one
// change of the file.

#include "oscanalysis/data/ModulusFit.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace qdx::lbdata {
class TLBDataModule;
}

namespace qdx::oscdata {

class TDMBrw;
class TDMGraph;
struct SearchFields;

// The outcome of adding a run: added, or why not.
struct RunOutcome {
    bool added = false;
    QString reason;
};

class TDMExp : public QObject {
    Q_OBJECT
public:
    // Opens the index of sets, creating "LBOscExpBrowse.abs" only when there is none (a file
    // that will not open is reported with db::DbError and kept), and creates OscMExp.
    explicit TDMExp(lbdata::TLBDataModule& common, QObject* parent = nullptr);
    ~TDMExp() override;

    // The second view of the set file that OpenSetFile opens and closes too.
    void setGraphModule(TDMGraph* graph) { graph_ = graph; }

    // The file of the set being built: the header user's DataPath when it names a folder,
    // else OscDataPath; "OSC", the header's Exp_ID, ".abs". A name the index could not keep
    // whole is refused (db::DbError).
    void SetFileName();
    const QString& setFileName() const { return setFileName_; }
    // Creates the set file with OscSrExp, OscRes and a copy of the header as OscExp. Only a
    // new file: one that exists is never written into (db::DbError).
    void CreateSetFile(const QString& fileName);
    // Opens a set file in both views: false, reported ("Data file cannot be found !"), when
    // it is missing. Emits setFileOpened first.
    bool OpenSetFile(const QString& fileName);
    // Closes the set in both views.
    void closeSetFile();
    // Registers the open set; no check for a set listed already.
    void AddSetToBrowser(const QString& fileName);
    // Registers a set file: false when it is missing, has no header row or its Exp_ID is
    // listed already. The open set is not touched.
    bool AddFileToBrowser(const QString& fileName);
    void TblOscExpBrwAfterScroll();
    // The browser's filter of the index (the index's data source is off meanwhile).
    void setSetFilter(const SearchFields& fields);

    // Analyses the source's current run and adds it to the open set with its analysed rows,
    // all or nothing. Refused, with the reason, when the run has no defined result or the set
    // holds it (or a run started within the same second) already.
    RunOutcome AnalyseSourceRun(TDMBrw& source);
    // Deletes the current run with its analysed rows, all or nothing; false without a run.
    bool RemoveSourceRun();
    bool holdsRuns() const;

signals:
    // The browser shows the name in its caption and the grid's hint.
    void setFileOpened(const QString& fileName);

private:
    void refreshSet();
    std::vector<std::pair<QString, QVariant>> runRow(TDMBrw& source, qint32 key, double frequency,
                                                     const ModulusResult& fit) const;
    void writeRun(const std::vector<std::pair<QString, QVariant>>& run, qint32 key,
                  const std::vector<RunRow>& rows, const ModulusResult& fit);

    lbdata::TLBDataModule& common_;
    TDMGraph* graph_ = nullptr;
    QString setFileName_;
    QVariant scrollKey_;

public:
    db::Database dbLBOscExpBrowse;
    db::Database dbMemory;
    db::Database dbLBOscData;

    db::Table TblOscExpBrw;
    db::Table TblLUOscExpBrw;
    db::Table TblOscMExp;
    db::Table TblOscExp;
    db::Table TblOscSrExp;
    db::Table TblOscRes;

    db::DataSource DSOscExpBrw;
    db::DataSource DSOscMExp;
    db::DataSource DSOscExp;
    db::DataSource DSOscSrExp;
    db::DataSource DSOscRes;
};

} // namespace qdx::oscdata
