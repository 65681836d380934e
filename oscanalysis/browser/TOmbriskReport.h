#pragma once
// The printed report of the open set: its header, one line per run in rising frequency with
// the moduli, and the chart "E versus Frequency", as bands over the graph module's views.

#include "platform/report/Report.h"
#include "platform/report/TableRows.h"

class QWidget;

namespace qdx::oscdata {
class TDMGraph;
}

namespace qdx::oscbrowser {

class TOmbriskReport {
public:
    explicit TOmbriskReport(oscdata::TDMGraph& graph);

    // ReportError when the file cannot be written.
    void writePdf(const QString& fileName);
    // The print preview, modally; the operator prints from it.
    int preview(QWidget* parent = nullptr);

    report::Report& report() { return report_; }

private:
    void buildHeader();
    void buildDetail();
    void buildRuns();
    void buildSummary();

    oscdata::TDMGraph& graph_;
    report::Report report_;
    report::TableRows runs_;
};

} // namespace qdx::oscbrowser
