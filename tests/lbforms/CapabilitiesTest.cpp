/*
 * Checks how deriveCapabilities and hasCompleteTrough turn a ChainFacts description into
 * capability flags and top speeds. Each drive's speed is its step limit divided by its
 * steps-per-metre factor. Barriers and dippers give that speed in mm/min (×60000), and the BAM
 * lift gives it in m/s. A zero or non-finite factor gives speed 0 and puts the drive's slot name
 * in badDriveFactors. A dipper slot holding kBamLiftAddress is reported as the lift through
 * bamLiftSlot and is not counted as a dipper. Some flags give way to others when both are set.
 */
#include "lbcontrol/forms/Capabilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qdx;
using namespace qdx::lbforms;

namespace {

// 20000 drive steps per second at 1e6 steps per metre: 0.02 m/s, 1200 mm/min.
constexpr DriveFacts kBarrier{0xA0, 20000, 1e6};

// A dipper drive at the given address that moves 10000 steps/s over 1e6 steps/m, so 0.01 m/s. That
// is also the lift speed expected when this drive sits at the lift's address.
DriveFacts dipperAt(std::int32_t address) {
    return {address, 10000, 1e6}; // 600 mm/min
}

// Sets a balance and a barrier for each trough asked for. Trough 1 gets its own address and a
// larger limit, so a speed copied from trough 0 would fail the speed checks.
ChainFacts trough(bool first, bool second) {
    ChainFacts chain;
    if (first) {
        chain.balance0 = true;
        chain.barrier0 = kBarrier;
    }
    if (second) {
        chain.balance1 = true;
        chain.barrier1 = DriveFacts{0xA1, 30000, 1e6}; // its own speed: 1800 mm/min
    }
    return chain;
}

} // namespace

TEST(Capabilities, AnInstrumentNeedsOneBalanceWithItsBarrier) {
    struct Case {
        ChainFacts chain;
        bool complete;
    };
    // The balance of trough 0 is paired with the barrier of trough 1. The cases expect this to
    // count as no complete trough.
    ChainFacts crossed;
    crossed.balance0 = true;
    crossed.barrier1 = kBarrier;
    const Case cases[] = {
        {ChainFacts{}, false},       {crossed, false},           {trough(true, false), true},
        {trough(false, true), true}, {trough(true, true), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasCompleteTrough(c.chain), c.complete);
}

TEST(Capabilities, TroughTwoAloneHasOnlyItsBarrier) {
    // Only trough 1 is fitted: 30000 / 1e6 × 60000 = 1800 mm/min. With no alternate head, AltOk
    // stays false.
    const lbengine::Capabilities caps = deriveCapabilities(trough(false, true)).caps;
    EXPECT_FALSE(caps.HasBarrier0);
    EXPECT_TRUE(caps.HasBarrier1);
    EXPECT_DOUBLE_EQ(caps.Barrier1MaxSpeed, 1800);
    EXPECT_FALSE(caps.AltOk);
}

TEST(Capabilities, MaximumSpeedIsTheDriveLimitOverTheFactorInMmPerMin) {
    ChainFacts chain = trough(true, false);
    // 40000 / 0.5 = 80000 m/s, and × 60000 that is 4.8e9 mm/min. The result must come out as a
    // double, not a wrapped integer.
    chain.barrier0 = DriveFacts{0xA0, 40000, 0.5}; // 40000 x 60000 would overflow 32 bits
    EXPECT_DOUBLE_EQ(deriveCapabilities(chain).caps.Barrier0MaxSpeed, 4.8e9);
    EXPECT_DOUBLE_EQ(deriveCapabilities(trough(true, false)).caps.Barrier0MaxSpeed, 1200);

    // Each drive its own limit: a speed taken from another drive shows.
    chain = trough(true, true);
    chain.altern0 = true;
    // The third slot holds the lift's address, so its 2500 / 1e6 shows up as BamLiftMaxSpeed and
    // not as a dipper speed.
    chain.dippers = {DriveFacts{0xA8, 10000, 1e6}, DriveFacts{0xA9, 5000, 1e6},
                     DriveFacts{kBamLiftAddress, 2500, 1e6}};
    const lbengine::Capabilities caps = deriveCapabilities(chain).caps;
    EXPECT_DOUBLE_EQ(caps.Barrier0MaxSpeed, 1200);
    EXPECT_DOUBLE_EQ(caps.Barrier1MaxSpeed, 1800);
    EXPECT_DOUBLE_EQ(caps.Dipper0MaxSpeed, 600);
    EXPECT_DOUBLE_EQ(caps.Dipper1MaxSpeed, 300);
    EXPECT_DOUBLE_EQ(caps.BamLiftMaxSpeed, 0.0025); // m/s
}

TEST(Capabilities, AZeroOrNonFiniteDriveFactorGivesSpeedZeroAndIsNamed) {
    // Each factor in turn: zero, NaN and infinity. Both spoiled drives must read exactly 0, and
    // stay finite, and be named in chain order. Barrier0, which keeps its good factor, must be
    // untouched.
    for (double factor :
         {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ChainFacts chain = trough(true, true);
        chain.barrier1->siToDrive0 = factor;
        chain.dippers[0] = DriveFacts{0xA8, 10000, factor};
        const DerivedCapabilities derived = deriveCapabilities(chain);
        const lbengine::Capabilities& caps = derived.caps;
        EXPECT_EQ(caps.Barrier1MaxSpeed, 0) << factor;
        EXPECT_EQ(caps.Dipper0MaxSpeed, 0) << factor;
        EXPECT_TRUE(std::isfinite(caps.Barrier1MaxSpeed));
        EXPECT_EQ(derived.badDriveFactors, (QStringList{"Barrier1", "Dipper0"}));
        EXPECT_DOUBLE_EQ(caps.Barrier0MaxSpeed, 1200);
    }
}

// The warning names a lift without a usable drive factor by the dipper slot it sits in.
TEST(Capabilities, ALiftWithoutItsFactorIsNamedByItsSlot) {
    const std::pair<std::size_t, const char*> liftSlots[] = {
        {0, "Dipper0"}, {1, "Dipper1"}, {2, "Dipper2"}};
    // A zero factor on the lift gives no lift speed. The warning names the lift by its slot index,
    // not by its role.
    for (const auto& [slot, name] : liftSlots) {
        ChainFacts chain = trough(true, true);
        chain.dippers[slot] = DriveFacts{kBamLiftAddress, 10000, 0.0};
        const DerivedCapabilities derived = deriveCapabilities(chain);
        EXPECT_EQ(derived.bamLiftSlot, int(slot));
        EXPECT_EQ(derived.caps.BamLiftMaxSpeed, 0);
        EXPECT_EQ(derived.badDriveFactors, QStringList{QString(name)});
    }
}

TEST(Capabilities, TheBamLiftIsTakenOutOfItsDipperSlotFirst) {
    struct Case {
        std::int32_t slot0, slot1, slot2; // 0: empty slot
        int liftSlot;
        bool hasDipper;
        bool hasAltHead;
    };
    // A head needs two real dippers plus altern0. A lift in slot 1 leaves one dipper, so there is
    // no head. A lift alone in slot 0 leaves no dipper at all. In these cases the lift is found at
    // 0xAA.
    const Case cases[] = {
        {0xA8, 0xA9, 0, -1, true, true},   {0xAA, 0, 0, 0, false, false},
        {0xA8, 0xAA, 0, 1, true, false}, // the lift is no second dipper of the head
        {0xA8, 0xA9, 0xAA, 2, true, true}, {0xA8, 0, 0, -1, true, false},
    };
    for (const Case& c : cases) {
        ChainFacts chain = trough(true, true);
        chain.altern0 = true;
        const std::int32_t addresses[] = {c.slot0, c.slot1, c.slot2};
        for (int i = 0; i < 3; ++i) {
            if (addresses[i] != 0)
                chain.dippers[std::size_t(i)] = dipperAt(addresses[i]);
        }
        const DerivedCapabilities derived = deriveCapabilities(chain);
        const lbengine::Capabilities& caps = derived.caps;
        EXPECT_EQ(derived.bamLiftSlot, c.liftSlot) << c.slot0 << " " << c.slot1;
        EXPECT_EQ(caps.HasBamLift, c.liftSlot >= 0);
        EXPECT_EQ(caps.HasDipper, c.hasDipper) << c.slot0 << " " << c.slot1;
        EXPECT_EQ(caps.HasAltHead, c.hasAltHead) << c.slot0 << " " << c.slot1;
        EXPECT_EQ(caps.AltOk, c.hasAltHead);
        if (c.liftSlot >= 0) {
            EXPECT_DOUBLE_EQ(caps.BamLiftMaxSpeed, 0.01); // m/s, no minute factor
        }
    }
}

TEST(Capabilities, AuxiliaryDevicesAndSettings) {
    // When both flags are set, the second of each pair wins: tempCtlB0 clears HasTempCtlA, and
    // extSpm clears UseChainSpm.
    ChainFacts chain = trough(true, false);
    chain.tempCtlA0 = true;
    EXPECT_TRUE(deriveCapabilities(chain).caps.HasTempCtlA);
    chain.tempCtlB0 = true;
    lbengine::Capabilities caps = deriveCapabilities(chain).caps;
    EXPECT_FALSE(caps.HasTempCtlA);
    EXPECT_TRUE(caps.HasTempCtlB);

    chain.spm0 = true;
    EXPECT_TRUE(deriveCapabilities(chain).caps.UseChainSpm);
    chain.extSpm = true;
    caps = deriveCapabilities(chain).caps;
    EXPECT_FALSE(caps.UseChainSpm);
    EXPECT_TRUE(caps.UseExtSpm);

    chain.ph0 = chain.adda0 = chain.man0 = chain.bam = true;
    caps = deriveCapabilities(chain).caps;
    EXPECT_TRUE(caps.HasPh && caps.HasAdda && caps.HasManBox && caps.BamOn);
}
