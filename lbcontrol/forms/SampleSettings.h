#pragma once
// The device settings' sample interval and graph buffer as a main window settles them at its
// first showing: an interval that is null or below 0 becomes 0, a buffer that is null or below
// 100 points becomes 100, each posted at once.

namespace qdx::db {
class Table;
}

namespace qdx::lbforms {

inline constexpr int kMinGraphPoints = 100;

void repairSampleSettings(db::Table& dev);

} // namespace qdx::lbforms
