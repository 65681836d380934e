#pragma once
// What each choice of the instrument settings stores beside its index: the regulator gains of
// a barrier or dipper model and the alternate head's turn-speed codes.

namespace qdx::lbforms {

struct BarrierModel {
    double BrrBrrGain; // a regulator fed by the barrier itself
    double BrrBalGain; // a regulator fed by the trough's balance
};
// Item 0 the older model, item 1 "Standard model".
inline constexpr BarrierModel kBarrierModels[2] = {{5.0, 0.5}, {0.4, 0.5}};

// DipGain of item 0 "Standard model" and item 1 "Old model  ( <1992 )".
inline constexpr double kDipperGains[2] = {0.3, 0.2};

// Turn-speed codes of "Default", "Max", "Med", "Min".
inline constexpr double kTurnSpeeds[4] = {0, 192, 128, 64};

} // namespace qdx::lbforms
