/*
 * Builds the plain data for a graph of one run or of a whole set from a table. A 1-based kind
 * number picks a row of constant texts and field names, and fill copies one x and one y value per
 * record into each of two curves. Both curves take x from the same field and one point per record,
 * so they stay as long as the table and aligned with its records.
 */
#include "oscanalysis/browser/SetGraphs.h"

#include "platform/chart/CurveData.h"
#include "platform/db/Table.h"

#include <stdexcept>

namespace qdx::oscbrowser {

namespace {

// One graph kind: the fields of X and of the two curves, and the texts.
struct GraphKind {
    const char* x;
    const char* y;
    const char* y2;
    const char* title;
    const char* xLabel;
    const char* yLabel;
    const char* rightLabel;
    bool secondOnRight;
    const char* name;
    const char* name2;
};

// The two run kinds differ only in the second curve's field, measured or corrected pressure, and
// in the title's capitals.
constexpr GraphKind kSourceKinds[] = {
    {"Time", "Area", "Surface_pressure", "Area/Surface pressure versus time", "Time [s]",
     "Area [mm*mm]", "SP [mN/m]", true, "Area", "Surface pressure"},
    {"Time", "Area", "SPCorr", "Area/Surface Pressure versus time", "Time [s]", "Area [mm*mm]",
     "SP [mN/m]", true, "Area", "Surface pressure"},
};

// Kinds 1 and 2 keep both curves on the left axis with an empty right label; kinds 3 and 4 put the
// phase on the right.
constexpr GraphKind kSetKinds[] = {
    {"Frequency", "Gr", "Gi", "G' and G'' versus frequency", "frequency [Hz]", "mN/m", "", false,
     "G'", "G''"},
    {"Omega", "Gr", "Gi", "G' and G'' versus angular velocity", "rad/s", "mN/m", "", false, "G'",
     "G''"},
    {"Frequency", "G", "Phase_Diff_Deg", "G and Phase versus Frequency", "frequency [Hz]", "mN/m",
     "deg", true, "G", "Phase"},
    {"Omega", "G", "Phase_Diff", "G and Phase versus angular velocity", "rad/s", "mN/m", "Rad",
     true, "G", "Phase"},
};

// A null field becomes the chart's null value, so the point is a gap, not a 0.
double valueOrNull(const db::Record& r, int field) {
    return r.isNull(field) ? chart::kNullValue : r.value(field).toDouble();
}

GraphContent fill(const GraphKind& kind, const db::Table& table) {
    GraphContent g;
    g.title = QString::fromUtf8(kind.title);
    g.xLabel = QString::fromUtf8(kind.xLabel);
    g.yLabel = QString::fromUtf8(kind.yLabel);
    g.rightLabel = QString::fromUtf8(kind.rightLabel);
    g.curves.resize(2);
    g.curves[0].name = QString::fromUtf8(kind.name);
    g.curves[1].name = QString::fromUtf8(kind.name2);
    g.curves[1].rightAxis = kind.secondOnRight;
    // An inactive table yields the texts and two empty curves.
    if (!table.isActive())
        return g;
    const db::FieldList& fields = table.fields();
    // Field positions are looked up once by name, before the loop over records.
    const int x = fields.indexOf(QLatin1String(kind.x));
    const int y[] = {fields.indexOf(QLatin1String(kind.y)), fields.indexOf(QLatin1String(kind.y2))};
    // Every record adds a point to both curves, even when one of its values is null.
    table.forEachRecord([&](const db::Record& r) {
        for (int c = 0; c < 2; ++c) {
            g.curves[size_t(c)].x.push_back(valueOrNull(r, x));
            g.curves[size_t(c)].y.push_back(valueOrNull(r, y[c]));
        }
    });
    return g;
}

} // namespace

GraphContent sourceGraph(int kind, const db::Table& rows) {
    // Kind is 1-based; a value outside 1 to 2 throws std::out_of_range before the table is read.
    if (kind < 1 || kind > 2)
        throw std::out_of_range("no run graph of this kind");
    return fill(kSourceKinds[kind - 1], rows);
}

GraphContent setGraph(int kind, const db::Table& runs) {
    if (kind < 1 || kind > 4)
        throw std::out_of_range("no set graph of this kind");
    return fill(kSetKinds[kind - 1], runs);
}

} // namespace qdx::oscbrowser
