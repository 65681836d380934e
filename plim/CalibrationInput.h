#pragma once
// The check of the two voltmeter readings the calibration dialog takes: the reading at the
// positive reference must be above 0, the one at the negative reference below 0.

#include <QString>

namespace qdx::plim {

struct CalibrationInput {
    bool ok = false;
    double plus = 0.0;
    double minus = 0.0;
    // What the operator is told when it is not ok.
    QString caption;
    QString text;
};

// Numbers in the "C" form; anything else, or a value that is not finite, is no number.
CalibrationInput checkCalibrationInput(const QString& plus, const QString& minus);

} // namespace qdx::plim
