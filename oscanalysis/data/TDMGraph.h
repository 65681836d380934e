#pragma once
// A second view of the open set file for the graphs and the report: the header, the runs with
// their angular frequency and phase in degrees, and the analysed rows of the current run with
// their corrected pressure. The set module opens and closes it with its own views.

#include "platform/db/DataSource.h"
#include "platform/db/Table.h"

#include <QObject>

#include <optional>

namespace qdx::oscdata {

class TDMExp;

class TDMGraph : public QObject {
    Q_OBJECT
public:
    // Views of the set module's set file; registers itself with the set module.
    explicit TDMGraph(TDMExp& sets, QObject* parent = nullptr);
    ~TDMGraph() override;

    void openViews(); // each table the file holds
    void closeViews();
    // Shows only one run (and its analysed rows), or every run again.
    void showRun(std::optional<qint32> sourceExpId);

private:
    TDMExp& sets_;

public:
    db::Table TblOscExp;
    db::Table TblOscSrExp;
    db::Table TblOscRes;

    db::DataSource DSOscExp;
    db::DataSource DSOscSrExp;
    db::DataSource DSOscRes;
};

} // namespace qdx::oscdata
