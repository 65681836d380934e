#pragma once
// The printed report of the loaded experiment: its set-up, the troughs' compression
// parameters, the isotherm chart, the dipping parameters of the run's kind, the barrier-versus-
// layer chart, the layers' results and the calculated values, as bands over the data module's
// in-memory tables. The optional bands follow the loaded experiment (chooseBands).

#include "analysis/forms/ReportBands.h"
#include "platform/report/Report.h"
#include "platform/report/TableRows.h"

#include <QString>

#include <memory>

class QWidget;

namespace qdx::analysisdata {
class TDMExp;
}

namespace qdx::chart {
class Chart;
}

namespace qdx::analysisforms {

class TLBReport {
public:
    explicit TLBReport(analysisdata::TDMExp& data);

    // What the loaded experiment holds for the band choice.
    ReportContent content() const;
    // Switches the optional bands for the loaded experiment.
    ReportBands chooseBands();
    bool isBandEnabled(const QString& name);

    // Chooses the bands, then writes the report as a PDF file (ReportError when it cannot).
    void writePdf(const QString& fileName);
    // Chooses the bands, then shows the print preview modally; the user prints from it.
    int preview(QWidget* parent = nullptr);

    report::Report& report() { return report_; }
    // The charts as the report prints them, from the loaded experiment: each trough's isotherm,
    // and each barrier's position over the layers.
    std::unique_ptr<chart::Chart> isothermChart() const;
    std::unique_ptr<chart::Chart> dipChart() const;

private:
    void buildHeader();
    void buildSetup();
    void buildBarrierBand(report::Band& band, db::Table& par, const QString& title);
    void buildSingleDip(report::Band& band);
    void buildAltRepeat(report::Band& band);
    void buildGroups();
    report::Value field(db::Table& table, const QString& column) const;

    analysisdata::TDMExp& data_;
    report::Report report_;
    report::TableRows dipLayRows_;
    report::TableRows calcRows_;
};

} // namespace qdx::analysisforms
