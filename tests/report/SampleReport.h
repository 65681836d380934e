/*
 * Builds the shared test report in its constructor. The bands are set up in chain order with their
 * heights in millimetres, and their fields read the public members name, comments and runs through
 * lambdas that capture this. Tests change those members or the bands after construction and before
 * writing, and the fields pick up the new values when the report prints. Because the lambdas hold
 * this, a copy would still read the original object.
 */
#pragma once
// A small report with every kind of band, in the shape of the analysis programs' reports:
// page header and footer, title, a detail with a chain of child bands, a group of runs over
// rows, and a summary chart drawn by a callback that remembers where it was asked to draw.

#include "platform/report/Report.h"
#include "platform/report/RowSource.h"
#include "tests/support/TestEnvironment.h"

#include <QPainter>
#include <QString>

#include <vector>

namespace qdx::report::testing {

// One row of the runs group; the columns Name, Frequency and Area_Mean in rows map to these three
// fields.
struct SampleRun {
    QString name;
    double frequency_Hz;
    double area_mm2;
};

// Joins the name to the test environment's scratch directory; this does not create or touch the
// file.
inline QString scratchFile(const QString& name) {
    return QString::fromStdString((qdx::test::scratchDir() / name.toStdString()).string());
}

inline std::vector<SampleRun> runsNamed(int count) {
    std::vector<SampleRun> runs;
    for (int i = 1; i <= count; ++i)
        runs.push_back({QStringLiteral("run-%1").arg(i, 3, 10, QChar('0')), 0.01 * i, 100.0 + i});
    return runs;
}

class SampleReport {
public:
    explicit SampleReport(std::vector<SampleRun> someRuns = runsNamed(3))
        : runs(std::move(someRuns)) {
        report.setDocumentName(QStringLiteral("Sample Report"));
        report.pageHeader().setHeight_mm(15);
        report.pageHeader()
            .addLabel({0, 2, 190, 8}, QStringLiteral("Oscillating Barrier Measurement Report"),
                      {14, true})
            .addLine({0, 12}, {190, 12});
        report.pageFooter().setHeight_mm(8);
        // The label has two placeholders, filled with the page number and the page count, as in
        // Page 2 of 3.
        report.pageFooter().addPageNumber({120, 2, 70, 5}, QStringLiteral("Page %1 of %2"),
                                          {.alignment = Qt::AlignRight | Qt::AlignVCenter});
        report.titleBand().setHeight_mm(12);
        report.titleBand().addLabel({0, 2, 190, 8}, QStringLiteral("Experimental Setup"),
                                    {12, true});
        addDetail();
        addRuns();
        report.summary().setHeight_mm(90);
        // The callback stores the rectangle it is given, in the painter's device units, and draws
        // the text that tests look for to find the chart.
        report.summary().addChart({10, 5, 170, 80}, [this](QPainter& painter, const QRectF& rect) {
            chartRect = rect;
            painter.drawText(rect, Qt::AlignTop | Qt::AlignHCenter,
                             QStringLiteral("E versus Frequency"));
            painter.drawLine(rect.bottomLeft(), rect.topRight());
        });
    }

    Report report;
    std::vector<SampleRun> runs;
    QString name = QStringLiteral("DPPC on water");
    QString comments = QStringLiteral("short");
    // The rows read runs when they are asked, so a test may change runs after construction; a
    // column the lambda does not know yields an empty QVariant.
    CallbackRows rows{[this] { return int(runs.size()); },
                      [this](int row, const QString& column) -> QVariant {
                          const SampleRun& run = runs[size_t(row)];
                          if (column == "Name")
                              return run.name;
                          if (column == "Frequency")
                              return run.frequency_Hz;
                          if (column == "Area_Mean")
                              return run.area_mm2;
                          return {};
                      }};
    QRectF chartRect;

private:
    void addDetail() {
        Band& detail = report.detail();
        // 30 mm holds labels at 0, 7 and 14 mm and the frame from 21 mm to 29 mm.
        detail.setHeight_mm(30);
        detail.addLabel({0, 0, 30, 6}, QStringLiteral("Name :"))
            .addField({32, 0, 150, 6}, Value::of([this] { return name; }))
            .addLabel({0, 7, 30, 6}, QStringLiteral("Comments :"))
            .addField({32, 7, 150, 6}, Value::of([this] { return comments; }), {},
                      {.wordWrap = true})
            .addLabel({0, 14, 40, 6}, QStringLiteral("Area [cm²]"))
            .addLabel({45, 14, 40, 6}, QStringLiteral("Mma [Å²]"))
            .addLabel({90, 14, 40, 6}, QStringLiteral("T [°C]"))
            .addLabel({135, 14, 40, 6}, QStringLiteral("Volume [µl]"))
            .addFrame({0, 21, 190, 8});
        // Barrier is a child of the detail and IsoGraph a child of Barrier, each 10 mm high, so 20
        // mm of children follow the detail's 30 mm.
        Band& barrier = detail.addChild(QStringLiteral("Barrier"), 10);
        barrier.addLabel({0, 2, 100, 6}, QStringLiteral(" Barrier1 Control Parameters "));
        Band& isotherm = barrier.addChild(QStringLiteral("IsoGraph"), 10);
        isotherm.addLabel({0, 2, 100, 6}, QStringLiteral("Isotherm"));
    }

    void addRuns() {
        SubDetail& group =
            report.addSubDetail(QStringLiteral("Runs"), 6, QStringLiteral("RunsTitle"));
        group.setRows(&rows);
        // 14 mm holds the bold title on the first 7 mm and the column labels from 7 mm down.
        group.header().setHeight_mm(14);
        group.header()
            .addLabel({0, 0, 190, 7}, QStringLiteral("Original Experiments"), {.bold = true})
            .addLabel({0, 7, 40, 6}, QStringLiteral("Name"))
            .addLabel({45, 7, 40, 6}, QStringLiteral("f [Hz]"))
            .addLabel({90, 7, 40, 6}, QStringLiteral("A0 [mm2]"));
        // Used for the Frequency and Area_Mean fields only; Name prints as it is.
        const Format threeDecimals = [](const QVariant& v) {
            return QString::number(v.toDouble(), 'f', 3);
        };
        group.band()
            .addField({0, 0, 40, 6}, Value::column(QStringLiteral("Name")))
            .addField({45, 0, 40, 6}, Value::column(QStringLiteral("Frequency")), threeDecimals)
            .addField({90, 0, 40, 6}, Value::column(QStringLiteral("Area_Mean")), threeDecimals);
    }
};

} // namespace qdx::report::testing
