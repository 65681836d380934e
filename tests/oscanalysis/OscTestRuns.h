#pragma once
// Oscillating runs for the tests of the oscillating-barrier program: the reference oscillation
// at f mHz over 500 s (area 20000 + 500 cos ωt mm², pressure 20 - 5 cos (ωt - lag) mN/m),
// started at a given time.

#include "oscanalysis/data/ModulusFit.h"
#include "platform/clock/Clock.h"
#include "tests/analysis/ExperimentFixtures.h"

#include <QDateTime>

#include <cmath>

namespace qdx::osctest {

inline QDateTime runStart(int second, int ms = 0) {
    return QDateTime(QDate(2024, 1, 31), QTime(10, 0, second, ms));
}

inline qint64 idOf(const QDateTime& when) {
    return when.toString("yyyyMMddhhmmsszzz").toLongLong();
}

inline fixtures::OscillationRun referenceRun(const QDateTime& when, double f_mHz = 10,
                                             double lag_rad = 0) {
    fixtures::OscillationRun run;
    run.expId = idOf(when);
    run.expDate = toDays(when);
    run.frequency_mHz = f_mHz;
    run.times_s = fixtures::timeSeries(0.5, 499.5, 1);
    const double w = oscdata::twoPi() * f_mHz * 0.001;
    for (double t : run.times_s) {
        run.areas_mm2.push_back(20000 + 500 * std::cos(w * t));
        run.pressures.push_back(20 - 5 * std::cos(w * t - lag_rad));
    }
    return run;
}

} // namespace qdx::osctest
