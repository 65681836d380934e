#pragma once
// The big isotherm the analysis benchmarks time: a compression from 0.10 to 0.15 m of one
// million rows, the pressure rising with it, recorded as the control program records.

#include "tests/analysis/ExperimentFixtures.h"

namespace qdx::bench {

constexpr qint64 kIsothermRows = 1'000'000;

inline QString writeBigIsotherm() {
    fixtures::ExperimentContent content;
    content.tr0Par = {{"CompType", 0}};
    content.tr0Res.fields = {"Status",   "Record_no", "Time",        "Balance0",
                             "Balance1", "Barrier",   "Barrier_spd", "Temperature"};
    content.tr0Res.count = kIsothermRows;
    content.tr0Res.row = [](qint64 i) {
        const double x = 0.10 + 0.05 * double(i) / kIsothermRows;
        return QVariantList{1,          int(i + 1), 0.2 * double(i), -0.0004 * (x - 0.09),
                            QVariant(), x,          0.0001,          20.0};
    };
    return fixtures::writeControlProgramFile(content);
}

} // namespace qdx::bench
