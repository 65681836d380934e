#pragma once
// The dipping machines on the scripted server: a single-trough chain with one dipper, or the
// two-trough chain with both dippers and the alternate head, each with the manual box; each
// dipper its own maximum speed, a substrate of 50 mm (a 25 x 1 mm plate), and the requests the
// dipper window writes. AltPlant plays the head and the dippers: each dipper stands at its set
// value and the head takes the position and clips of the last commands it was sent.

#include "devlink/BusCommand.h"
#include "devlink/Messages.h"
#include "tests/lbengine/EngineRig.h"

#include <string>

namespace qdx::lbengine::testing {

inline const std::vector<int> kSingleTroughDipper = {0x90, 0xA0, 0xA8, kManualBox};
inline const std::vector<int> kAltChain = {0x90, 0xA0, 0x91, 0xA1, 0xA8, 0xA9, 0xE0, kManualBox};
enum DipChainIndex : int { kSingleDipper = 2, kAltDipper0 = 4, kAltDipper1 = 5, kAltHead = 6 };

// The rig set up for dipping (ExpKind 1) or alternate dipping (2).
inline void prepareDipping(EngineRig& rig, int expKind) {
    Capabilities& caps = rig.views().mainWindow.caps;
    caps.HasDipper = true;
    caps.HasAltHead = expKind == 2;
    caps.Dipper0MaxSpeed = 100;
    caps.Dipper1MaxSpeed = 90;
    rig.engine->ExpKind = expKind;
    EngineRig::setRow(rig.dm->TblExp, {{"Program_ID", expKind},
                                       {"Substrate_shape", 0},
                                       {"Substrate_par1", 25.0},
                                       {"Substrate_par2", 1.0},
                                       {"Substrate_height", 50.0}});
}

// The dipper window's Start: single (-1, request 2) or an alternate method (request 104).
inline void startDipping(EngineRig& rig, int method) {
    rig.engine->AltMethod = method;
    rig.engine->DipRequest = method < 0 ? 2 : 104;
    rig.engine->SetDipRunning(true);
}

// Both troughs on Go/Hold to a position they stand at (trough 1 100 mm, trough 2 80 mm), trough
// 2 a second after trough 1: each reaches its target in turn and holds it.
inline constexpr double kHeldPosition_mm[2] = {100, 80};
inline void holdBothTroughsASecondApart(EngineRig& rig) {
    for (int trough : {0, 1}) {
        rig.setPar(trough, {{"TargetType", 3}, {"TargetFwd", kHeldPosition_mm[trough]}});
        rig.setBarrier(trough == 0 ? kBarrier0 : kBarrier1, kHeldPosition_mm[trough]);
    }
    rig.go(0, kGoHold);
    rig.sample(1000);
    rig.go(1, kGoHold);
}

inline void setDipper(EngineRig& rig, int index, double position_mm, int status = 0) {
    rig.server.setReading(index, status, position_mm / 1000, 0);
}

// The MOVE texts sent to a device, in order.
inline std::vector<std::string> moveTexts(const EngineRig& rig, int address) {
    std::vector<std::string> texts;
    for (const test::ReceivedRequest& r : rig.commands()) {
        if (r.word(0) != devlink::rkCommand || r.word(4) != devlink::rcCommands ||
            r.word(12) != address || r.word(20) != devlink::bcMove)
            continue;
        const char* text = reinterpret_cast<const char*>(r.bytes.data() + 24);
        texts.emplace_back(text, strnlen(text, devlink::DeviceCommand::kTextField));
    }
    return texts;
}

// The last regulator installed on a device.
inline std::optional<test::ReceivedRequest> lastDipperRegulator(const EngineRig& rig, int address) {
    std::optional<test::ReceivedRequest> found;
    for (const test::ReceivedRequest& r : rig.commands()) {
        if (r.word(0) == devlink::rkController && r.word(4) == devlink::rcInstallRegulator &&
            r.word(8) == address)
            found = r;
    }
    return found;
}

// The alternate head and both dippers as the machine expects them to behave.
class AltPlant {
public:
    explicit AltPlant(EngineRig& rig, int position = 1, int clips = 8 | 16)
        : rig_(rig), position_(position), clips_(clips) {
        publish();
    }

    // The plant follows the commands of the last sample, then one more sample runs.
    void sample(std::int64_t advance_ms = 1000) {
        follow();
        rig_.sample(advance_ms);
    }
    // At least one sample, then samples until done (bounded against endless runs).
    bool runUntil(const std::function<bool()>& done, int bound = 2000) {
        for (int i = 0; i < bound; ++i) {
            sample();
            if (done())
                return true;
        }
        return false;
    }
    int position() const { return position_; }
    bool followDippers = true;
    // The dipper stops this far short of its set value, on the end switch it then reports.
    void stopShort(int dipper, double by_mm, int status) { short_[dipper] = {by_mm, status}; }

private:
    void follow() {
        const std::vector<std::string> texts = moveTexts(rig_, 0xE0);
        for (; applied_ < texts.size(); ++applied_) {
            const int value = std::stoi(texts[applied_], nullptr, 16);
            if ((value & 3) != 0)
                position_ = value & 3;
            else if (value == 4 || value == 8)
                clips_ = (clips_ & ~0xC) | value;
            else if (value == 16 || value == 32)
                clips_ = (clips_ & ~0x30) | value;
        }
        publish();
    }
    void publish() {
        TExpDevModule& e = *rig_.engine;
        rig_.server.setReading(kAltHead, 0, 0, position_ | clips_);
        if (!followDippers || !e.Dipper0)
            return;
        setDipper(rig_, kAltDipper0, double(*e.Dipper0Values.setPoint) + short_[0].first,
                  short_[0].second);
        setDipper(rig_, kAltDipper1, double(*e.Dipper1Values.setPoint) + short_[1].first,
                  short_[1].second);
    }

    EngineRig& rig_;
    int position_; // 1 rear, 2 front, 3 centre
    int clips_;
    std::size_t applied_ = 0;
    std::pair<double, int> short_[2] = {{0, 0}, {0, 0}};
};

} // namespace qdx::lbengine::testing
