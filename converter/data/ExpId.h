#pragma once
// The identifier an old experiment gets: its TimeStamp as the 17 digits "yyyymmddhhmmsszzz",
// read as a 64-bit integer. Worked out from the stored milliseconds by integer arithmetic
// only: through a day count in a double, "...009" can come out as "...008".

#include <QString>

#include <cstdint>

namespace qdx::convdata {

QString timeStampIdFromMs(std::int64_t timestampMs);
std::int64_t expIdFromMs(std::int64_t timestampMs);

} // namespace qdx::convdata
