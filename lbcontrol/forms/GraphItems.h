#pragma once
// What the live graphs can put on an axis, as data: per item the combo box text, the field of
// the result table that gives the value, and the name that titles use. The right Y axis offers
// one more item after them, "None".

#include <span>

namespace qdx::lbforms {

struct GraphItem {
    const char* text; // UTF-8
    const char* field;
    const char* name;
};

inline constexpr GraphItem kNoGraphItem = {"None", nullptr, "None"};

// Rows of LBTr0Res or LBTr1Res.
inline constexpr GraphItem kIsoGraphItems[] = {
    {"Time [s]", "Time", "Time"},
    {"Time [min]", "Time_min", "Time"},
    {"Brr_pos [mm]", "Barrier_mm", "Barrier position"},
    {"Brr_spd [mm/min]", "Barrier_spd_mm_min", "Barrier speed"},
    {"Area [cm²]", "Trough_area_cm", "Trough area"},
    {"Area [mm²]", "Trough_area_mm", "Trough area"},
    {"Mma [Å²]", "Mma_A", "Mean molecular area"},
    {"Mma [nm²]", "Mma_nm", "Mean molecular area"},
    {"SP [mN/m]", "Surface_pressure0", "Surface pressure"},
    {"SP2 [mN/m]", "Surface_pressure1", "Surface pressure2"},
    {"ST [mN/m]", "Surface_tension0", "Surface tension"},
    {"ST2 [mN/m]", "Surface_tension1", "Surface tension2"},
    {"T [°C]", "Temperature", "Temperature"},
    {"SP [V]", "Surface_potential", "Surface Potential"},
    {"pH", "Ph", "PH"},
    {"AD [V]", "Adda", "AD-converter"},
};

// Rows of LBDipRes.
inline constexpr GraphItem kDipGraphItems[] = {
    {"Time [s]", "Time", "Time"},
    {"Time [min]", "Time_min", "Time"},
    {"Layer No", "Layer", "Layer No"},
    {"Transfer Ratio", "TR", "TR"},
    {"Cumulative TR", "CumTR", "Cum TR"},
    {"Transfer", "Transfer", "Transfer"},
    {"Layer [mm]", "Layer_mm", "Layer position"},
    {"Depth [mm]", "Depth_mm", "Immersion depth"},
    {"B1_pos [mm]", "Barrier0_mm", "Barrier1 position"},
    {"B1_spd [mm/min]", "Barrier0_spd_mm_min", "Barrier1 speed"},
    {"Area [cm²]", "Trough0_area_cm", "Trough area"},
    {"Area [mm²]", "Trough0_area_mm", "Trough area"},
    {"SP1 [mN/m]", "Surface_pressure0", "Surface pressure1"},
    {"SP2 [mN/m]", "Surface_pressure1", "Surface pressure2"},
    {"T [°C]", "Temperature", "Temperature"},
    {"SP [V]", "Surface_potential", "Surface Potential"},
    {"pH", "Ph", "PH"},
    {"AD [V]", "Adda", "AD-converter"},
};

static_assert(std::size(kIsoGraphItems) == 16);
static_assert(std::size(kDipGraphItems) == 18);

} // namespace qdx::lbforms
