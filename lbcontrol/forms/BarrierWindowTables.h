#pragma once
// What the barrier control windows show, as tables: the labels and controls of each
// compression type, the labels of each target type, the levelling tool's layout and values,
// and the peak barrier speed an oscillation needs. Plain data, tested without a window.

#include <QString>

namespace qdx::db {
class DataSource;
class Record;
class Table;
} // namespace qdx::db
namespace qdx::lbdata {
class TDMExp;
}
namespace qdx::lbengine {
struct TroughGeometry;
}

namespace qdx::lbforms {

// One row per item of " Compression Method ".
struct CompTypeRow {
    bool optionsShown; // BtOptions "&More ..."
    const char* rateHeader;
    const char* par1Header;
    const char* par2Header;
    const char* par3Header;
    const char* optionsRateHeader; // in the options dialog
    const char* optionsPar1Header;
    int parEditsShown;     // Par1Fwd, Par2Fwd, Par3Fwd shown from the first: 0, 1 or 3
    bool optionsPar1Shown; // Par1Bwd in the options dialog
    // "Surface Pressure" selected and the other targets disabled; otherwise "Mean Molecular
    // Area" only with molecules, "Trough Area" and "Barrier Position" enabled.
    bool pressureTargetOnly;
    bool osc;             // condition "Osc" of the go-hold enabler
    bool recordsAtTarget; // "From Target to Stop" selected
};
inline constexpr int kCompTypes = 4;
inline constexpr int kOscillationCompType = 3;
extern const CompTypeRow kCompTypeRows[kCompTypes];

// One row per button of " Target Options " (TargetType 0 to 3).
struct TargetTypeRow {
    const char* button;
    const char* targetHeader;       // LCTgtHdr
    const char* returnTargetHeader; // the options dialog's LETgtHdr
};
inline constexpr int kTargetTypes = 4;
inline constexpr int kMolecularAreaTarget = 1;
extern const TargetTypeRow kTargetTypeRows[kTargetTypes];

// The recording options (RecType 0 to 3).
inline constexpr int kRecTypes = 4;
inline constexpr int kRecordFromGoToStop = 1;
inline constexpr int kRecordFromTarget = 2;
extern const char* const kRecTypeButtons[kRecTypes];

// A stored TargetType or RecType as the button it selects: 0 to 3, anything else as 0.
int optionIndex(int stored, int count);

// The trough-2 window as the surface levelling tool (on) or as itself (off).
struct LevellingLayout {
    const char* caption;
    const char* gainCaption;
    int gainLeft;
    int gainWidth;
    const char* afterTargetCaption;
};
extern const LevellingLayout kLevellingLayouts[2]; // off, on

// What the levelling tool writes into LBTr1Par when it is switched on.
struct LevellingValues {
    int compType = 0;
    int recType = kRecordFromGoToStop;
    int targetType = 0;
    int noOfCycles = 1;
    double gain = 3.0;
    double targetFwd = 0;
    double rateFwd = 500; // mm/min
};
inline constexpr LevellingValues kLevellingValues{};

// What differs between the trough-1 and trough-2 windows; the devices, the parameter table,
// the run members and the run condition come from the engine's row of the trough.
struct BarrierTwin {
    int trough; // 0 trough 1, 1 trough 2
    const char* caption;
    const char* optionsCaption;
    const char* oscillationItem; // item 3 of " Compression Method "
    db::DataSource lbdata::TDMExp::*parSource;
    bool cyclesOnExit; // leaving the NoOfCycles edit runs the cycles handler too
    bool levelling;    // the window can be the surface levelling tool
    int top;
    int left;
};
extern const BarrierTwin kBarrierTwins[2];

// The peak barrier speed (mm/min) of an oscillation of par1 mHz changing the trough's area by
// par2 percent, estimated on the full trough length.
double oscillationPeakSpeed(double par1_mHz, double par2_percent,
                            const lbengine::TroughGeometry& trough);

} // namespace qdx::lbforms
