#pragma once
// The quantities the LB programs compute from an experiment's set-up and recorded rows:
// molecules spread, the coated area of a substrate, the barrier position at a dipping depth,
// and the experiment's identifier. Plain functions, free of tables and widgets; the
// constants are the system's own (3.1416, 6.2832, 0.785398, 3.14159, 6.023e14).

#include <QDateTime>
#include <QString>

#include <vector>

namespace qdx::lbdata {

// One recorded dipping row as the transfer ratios need it.
struct DataToCalc {
    double Layer_mm = 0; // layer length, mm
    double Barrier0 = 0; // raw barrier positions, m
    double Barrier1 = 0;
};

// Concentration types: 0 "Unknown", 1 "µmoles/ml", 2 "mg/ml".
// Molecules in volume_ul µl of a solution; 0 unless concentration and volume are positive;
// type 2 needs a molecular weight above 1.
double moleculeCount(int concType, double conc, double mw, double volume_ul);

// Substrate shapes: 0 rectangle (width, thickness), 1 disk (diameter, thickness), 2 rod
// (perimeter), 3 round rod (diameter), 4 cylinder (diameter, wall); all mm.
struct Substrate {
    int shape = 0;
    double par1 = 0;
    double par2 = 0;
    double height = 0;
};

// The substrate area (mm²) below an immersion depth; 0 at depth <= 0 or for another shape.
double coatedAreaVertical(const Substrate& substrate, double depth_mm);
// The face area (mm²) for horizontal lifting.
double coatedAreaHorizontal(const Substrate& substrate);

// The barrier position (mm) of trough 1 or 2 when the layer length was layer_mm minus the
// averaging length, interpolated between the recorded rows; 0 when it cannot be found.
double barrierAtDepth(const std::vector<DataToCalc>& rows, int trough, double averaging_mm,
                      double layer_mm);

// "yyyyMMddhhmmsszzz" of a date-time (days since 1899-12-30, rounded to the millisecond);
// read as a decimal 64-bit integer it is the experiment's Exp_ID.
QString TimeStampId(double days);
QString TimeStampId(const QDateTime& dateTime);

} // namespace qdx::lbdata
