/*
 * Builds a group: a zero-height header named headerName over the sized band.
 */
#include "platform/report/SubDetail.h"

namespace qdx::report {

SubDetail::SubDetail(const QString& name, double height_mm, const QString& headerName)
    : header_(headerName, 0), band_(name, height_mm) {}

} // namespace qdx::report
