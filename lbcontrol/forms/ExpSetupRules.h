#pragma once
// The experiment set-up's rules as plain functions: the checks Start makes before anything is
// stored, the labels of the substrate's two dimensions by shape, and the mean molecular area
// at the full trough that the "Area" buttons show.

#include <QString>

#include <optional>

namespace qdx::db {
class Record;
}

namespace qdx::lbforms {

// What the checks read of LBExp.
struct SetupValues {
    double bal0WettedLength = 0; // mm
    double bal1WettedLength = 0;
    double troughWidth = 0; // mm
    double troughArea = 0;  // mm²
    int programId = 0;
    double substratePar1 = 0; // mm
    double substratePar2 = 0;
};
SetupValues setupValues(const db::Record& exp);

// The message of the first check that fails, in order: both wetted lengths, the trough's
// width and area, and for dipping the substrate's perimeter; nothing when all pass.
std::optional<QString> setupCheckFailure(const SetupValues& values);

// Shapes: 0 rectangle, 1 disk, 2 rod, 3 round rod, 4 cylinder.
struct SubstrateLabels {
    QString first;
    QString second;
};
SubstrateLabels substrateLabels(int shape);

// Å² per molecule of a trough area (mm²) shared by a number of molecules; 0 without molecules.
double startingMma(double troughArea_mm2, double molecules);
// "%.2f", whatever the locale.
QString mmaText(double mma);

} // namespace qdx::lbforms
