#pragma once
// The key of a source run within a set: its start to the second, folded into 32 bits as the
// set files have always stored it. Two runs started within the same second share it.

#include <QtGlobal>

namespace qdx::oscdata {

// ((((year x 12 + month) x 31 + day) x 24 + hour) x 60 + minute) x 60 + second + 464317440,
// summed modulo 2^32 and read as a signed 32-bit value. Year to second come from the stored
// date-time (days since 1899-12-30) as it stands, never through a time zone; milliseconds are
// dropped.
qint32 SourceExpKey(double expDate_days);

} // namespace qdx::oscdata
