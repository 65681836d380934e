/*
 * Checks the functions that derive a record's calculated fields from its raw readings: isotherm
 * and dipping results, experiment, barrier-parameter, layer and fitted-result header records. Each
 * check builds a record of a named schema table, fills it with raw values, runs one field function
 * and compares the derived fields with hand-worked numbers. Isotherm checks share a set-up from
 * isothermSetup and pass per-run state in an IsothermState. Dipping checks share the Dipping
 * fixture with its layer record and barrier lookup. Readings are in SI units, and the derived
 * fields are in mm, mN/m, mg and minutes.
 */
#include "analysis/data/CalculatedFields.h"
#include "analysis/data/CalcTexts.h"
#include "lbcontrol/data/LBSchema.h"
#include "lbcontrol/data/ProgramId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace qdx;
using namespace qdx::analysisdata;

namespace {

using Values = std::vector<std::pair<QString, QVariant>>;

// Builds an empty record on the schema table's field list and sets the named raw values. recNo is
// kept because the field functions use it: -1 gets no derived fields, and the compressibility pass
// reads its neighbours by this position.
db::Record record(const char* table, const Values& values, int recNo = 0) {
    db::Record r(std::make_shared<const db::FieldList>(lbdata::tableDef(table).fields));
    r.setRecNo(recNo);
    for (const auto& [field, value] : values)
        r.setValue(field, value);
    return r;
}

// The isotherm set-up of the checks: 75 mm wide, 24300 mm², wetted lengths 39.24 mm and
// 19.62 mm, subphase 72.8 mN/m; trough 2 holds a quarter of trough 1's molecules.
ExpSetup isothermSetup(bool symmetric = false, double molecules = 0) {
    ExpSetup x;
    // factor 2 makes the barrier sweep the trough from both ends, doubling the area change per
    // metre of barrier travel.
    x.factor = symmetric ? 2 : 1;
    x.wettedLength0_mm = 39.24;
    x.wettedLength1_mm = 19.62;
    x.troughArea_mm2 = 24300;
    x.troughWidth_mm = 75;
    x.subphaseTension = 72.8;
    x.molecules0 = molecules;
    x.molecules1 = molecules / 4;
    return x;
}

// Every isotherm check runs on a Tr0Res record whose IsothermFields index is built from that
// record's own field list.
db::Record isotherm(const Values& values, const ExpSetup& x, const IsothermState& s = {},
                    int recNo = 0) {
    db::Record r = record("Tr0Res", values, recNo);
    isothermFields(r, IsothermFields(*r.fields()), x, s);
    return r;
}

} // namespace

TEST(IsothermFields, ABalanceGivesPressureTensionAndMass) {
    // Pressure is minus the balance force over the wetted length: 0.0003924 N / 0.03924 m = 0.01
    // N/m = 10 mN/m, so tension is 72.8 - 10 = 62.8. The mass is the force over 9.81 m/s², -4e-5
    // kg = -40 mg, and 90 s is 1.5 min.
    const db::Record r = isotherm({{"Balance0", -0.0003924}, {"Time", 90.0}}, isothermSetup());
    EXPECT_NEAR(r.asDouble("Surface_pressure0"), 10.000, 1e-9);
    EXPECT_NEAR(r.asDouble("Surface_tension0"), 62.8, 1e-9);
    EXPECT_NEAR(r.asDouble("Mass0_mg"), -40.0, 1e-9);
    EXPECT_DOUBLE_EQ(r.asDouble("Time_min"), 1.5);
    // No second balance reading: its fields stay empty, not 0.
    for (const char* field : {"Surface_pressure1", "Surface_tension1", "Mass1_mg"})
        EXPECT_TRUE(r.isNull(field)) << field;
}

TEST(IsothermFields, AZeroWettedLengthLeavesPressureAndTensionEmptyButNotTheRest) {
    ExpSetup x = isothermSetup();
    x.wettedLength0_mm = 0;
    // Without a wetted length only the divisions by it are skipped. The barrier at 0.1 m is 100
    // mm, leaving 24300 - 100 × 75 = 16800 mm².
    const db::Record r = isotherm({{"Balance0", -0.0003924}, {"Barrier", 0.1}}, x);
    EXPECT_TRUE(r.isNull("Surface_pressure0"));
    EXPECT_TRUE(r.isNull("Surface_tension0"));
    EXPECT_NEAR(r.asDouble("Mass0_mg"), -40.0, 1e-9);
    EXPECT_DOUBLE_EQ(r.asDouble("Trough_area_mm"), 16800);
    EXPECT_DOUBLE_EQ(r.asDouble("Barrier_mm"), 100);
}

// 10 mm of travel in a 75 mm trough at 1e-15 mm² per molecule: 750e15 molecules hydrolysed,
// twice as many when both barriers sweep.
TEST(IsothermFields, TheBarrierSweepsTheAreaOnceOrTwiceWhenSymmetric) {
    struct Case {
        bool symmetric;
        double area_mm2;
        double hydrolysed;
    } cases[] = {{false, 16800, 750}, {true, 9300, 1500}};
    IsothermState s;
    // A first barrier of 0.09 m against a reading of 0.1 m is 10 mm of travel, 750 mm² swept in a
    // 75 mm trough.
    s.firstBarrier_m = 0.09;
    s.startAreaPerMolecule = 1e-15;
    for (const Case& c : cases) {
        const db::Record r =
            isotherm({{"Barrier", 0.1}, {"Barrier_spd", 0.0001}}, isothermSetup(c.symmetric), s);
        // The symmetric case removes the swept area twice: 24300 - 2 × 7500 = 9300 mm². The cm
        // field is that area scaled by 0.01.
        EXPECT_DOUBLE_EQ(r.asDouble("Trough_area_mm"), c.area_mm2) << c.symmetric;
        EXPECT_DOUBLE_EQ(r.asDouble("Trough_area_cm"), c.area_mm2 * 0.01) << c.symmetric;
        // 0.0001 m/s is 0.1 mm/s, or 6 mm/min.
        EXPECT_DOUBLE_EQ(r.asDouble("Barrier_spd_mm_min"), 6);
        EXPECT_NEAR(r.asDouble("Molec_hydr"), c.hydrolysed, 1e-9) << c.symmetric;
    }
}

TEST(IsothermFields, MoleculesGiveTheMeanMolecularAreaAndTheHydrolysis) {
    // Concentration type 1 with concentration 1.0 and volume 100 is expected to give 1e-7 mole,
    // which times 6.023e23 is 6.023e16 molecules.
    db::Record exp = record("Exp", {{"Substance1_conctype", 1},
                                    {"Substance1_conc", 1.0},
                                    {"Substance1_volume", 100.0},
                                    {"Trough_width", 75.0},
                                    {"Trough_area", 24300.0}});
    expFields(exp);
    EXPECT_NEAR(exp.asDouble("Nmolec0"), 6.023e16, 1e3);
    const ExpSetup x = isothermSetup(false, expSetup(exp).molecules0);
    // 168 cm² at a barrier of 0.1 m.
    IsothermState s;
    s.firstBarrier_m = 0.1;
    // 168 cm² is 16800 mm², so this is the area per molecule in mm² at the first row.
    s.startAreaPerMolecule = 168.0 * 100 / 6.023e16; // at the first row
    const db::Record r = isotherm({{"Barrier", 0.1}}, x, s);
    // 16800 mm² over 6.023e16 molecules is 2.7893e-13 mm², which is 27.893 Å² at 1e14 Å² per mm²,
    // or 0.27893 nm².
    EXPECT_NEAR(r.asDouble("Mma_A"), 27.893, 5e-4);
    EXPECT_NEAR(r.asDouble("Mma_nm"), 0.27893, 5e-6);
    EXPECT_DOUBLE_EQ(r.asDouble("Barrier_mov_mm"), 0);
    const db::Record moved = isotherm({{"Barrier", 0.11}}, x, s);
    EXPECT_NEAR(moved.asDouble("Barrier_mov_mm"), 10, 1e-9);
    // Ten mm of travel times the 75 mm width, scaled by 1e-15 and divided by the starting area per
    // molecule, is the expected hydrolysis.
    EXPECT_NEAR(moved.asDouble("Molec_hydr"), 75 * (10 * 1e-15) / s.startAreaPerMolecule, 1e-12);

    // Without molecules: no molecular area, no hydrolysis.
    const db::Record none = isotherm({{"Barrier", 0.11}}, isothermSetup(), {});
    EXPECT_TRUE(none.isNull("Mma_A"));
    EXPECT_TRUE(none.isNull("Mma_nm"));
    EXPECT_TRUE(none.isNull("Molec_hydr"));
}

// Its molecular area too: 168 cm² over trough 2's 1.50575e16 molecules.
TEST(IsothermFields, TheSecondTroughsZeroFieldsComeFromTheSecondBalance) {
    const ExpSetup x = isothermSetup(false, 6.023e16);
    IsothermState s;
    // With secondTrough set, the 0 fields read Balance1 with the 19.62 mm length, and the 1 fields
    // read Balance0 with 39.24 mm.
    s.secondTrough = true;
    const db::Record r =
        isotherm({{"Balance0", -0.0003924}, {"Balance1", -0.0003924}, {"Barrier", 0.1}}, x, s);
    EXPECT_NEAR(r.asDouble("Surface_pressure0"), 20.0, 1e-9); // Balance1 over 19.62 mm
    EXPECT_NEAR(r.asDouble("Surface_pressure1"), 10.0, 1e-9); // Balance0 over 39.24 mm
    EXPECT_NEAR(r.asDouble("Surface_tension0"), 52.8, 1e-9);
    // Molecules1 is a quarter of 6.023e16; 16800 mm² × 1e14 Å²/mm² over it is about 111.6 Å².
    EXPECT_NEAR(r.asDouble("Mma_A"), 168e16 / 1.50575e16, 1e-9);
}

TEST(IsothermFields, ATroughMonitorRowWithoutBarrierCountsNoTravel) {
    IsothermState s;
    s.startAreaPerMolecule = 1;
    // Null balance and barrier readings leave every field derived from them null. The trough keeps
    // its full 24300 mm², so the molecular area is still computed from that.
    const db::Record r = isotherm({{"Balance0", QVariant()}, {"Barrier", QVariant()}},
                                  isothermSetup(false, 6.023e16), s);
    for (const char* field : {"Barrier_mm", "Barrier_spd_mm_min", "Barrier_mov_mm", "Molec_hydr",
                              "Surface_pressure0", "Surface_tension0", "Mass0_mg"})
        EXPECT_TRUE(r.isNull(field)) << field;
    EXPECT_DOUBLE_EQ(r.asDouble("Trough_area_mm"), 24300);
    EXPECT_FALSE(r.isNull("Mma_A"));
}

TEST(IsothermFields, ARecordOfNoRowGetsNothing) {
    // Record number -1 stands for no row: even the barrier-free trough area stays null.
    const db::Record r = isotherm({{"Balance0", -0.0003924}}, isothermSetup(), {}, -1);
    EXPECT_TRUE(r.isNull("Surface_pressure0"));
    EXPECT_TRUE(r.isNull("Trough_area_mm"));
}

// Balance = -0.001 x Barrier: the slope is -0.001 N/m. At 0.12 m the area is 15300 mm² (6300
// when both barriers sweep it), over 75 mm x the trough's wetted length (39.24 or 19.62 mm).
TEST(CompressibilityPass, TheMiddleRecordsGetTheLocalSlopeOfBalanceOverBarrier) {
    std::vector<double> barrier;
    std::vector<double> balance;
    for (int i = 0; i < 5; ++i) {
        barrier.push_back(0.10 + 0.01 * i);
        balance.push_back(-0.001 * barrier.back());
    }
    IsothermState s;
    s.passOn = true;
    // The pass vectors are held by pointer, so they must outlive every isotherm call that reads
    // them. Later steps swap the pointer between vectors.
    s.passBarrier = &barrier;
    s.passBalance = &balance;
    const struct Case {
        const char* what;
        bool symmetric;
        bool secondTrough;
        // Inverse compressibility is A × slope / (width × wetted length × factor). For trough 1
        // that is 0.0153 m² × 0.001 N/m / (0.075 × 0.03924) ≈ 5.1988e-3 N/m. Symmetric uses 0.0063
        // m² and twice the width.
        double inverse; // mN/m
    } cases[] = {
        {"trough 1", false, false, 5.198777},
        {"trough 1, symmetric", true, false, 1.070336},
        {"trough 2", false, true, 10.397554},
        {"trough 2, symmetric", true, true, 2.140673},
    };
    for (const Case& c : cases) {
        const ExpSetup x = isothermSetup(c.symmetric);
        s.secondTrough = c.secondTrough;
        for (int k = 0; k < 5; ++k) {
            const db::Record r = isotherm(
                {{"Barrier", barrier[size_t(k)]}, {"Balance0", balance[size_t(k)]}}, x, s, k);
            // Only k = 2 has two points on each side among five, so the edge records get null
            // rather than a slope from fewer points.
            if (k == 2) {
                EXPECT_NEAR(r.asDouble("InvCompressibility"), c.inverse, 5e-7) << c.what;
                EXPECT_NEAR(r.asDouble("Compressibility") * c.inverse, 1, 1e-6) << c.what;
            } else {
                EXPECT_TRUE(r.isNull("InvCompressibility")) << c.what << k;
                EXPECT_TRUE(r.isNull("Compressibility")) << c.what << k;
            }
        }
    }
    s.secondTrough = false;
    // The same record computed again gives the same value: it is keyed by position.
    const db::Record again =
        isotherm({{"Barrier", 0.12}, {"Balance0", -0.00012}}, isothermSetup(), s, 2);
    EXPECT_NEAR(again.asDouble("InvCompressibility"), 5.198777, 5e-7);

    // The slope through the five points around k alone: on y = x² it is 2 x, 8 at x = 4.
    const std::vector<double> xs = {1, 2, 3, 4, 5, 6, 7};
    const std::vector<double> squares = {1, 4, 9, 16, 25, 36, 49};
    // At index 3 the five points are x = 2 to 6, and their fitted slope on x² is 2 × 4 = 8. At
    // index 2, x = 1 to 5 gives 6.
    EXPECT_DOUBLE_EQ(LocalSlope(3, xs, squares), 8);
    EXPECT_DOUBLE_EQ(LocalSlope(2, xs, squares), 6);

    // No plate on the balance: no compressibility rather than a division by zero.
    ExpSetup plateless = isothermSetup();
    // A zero wetted length on trough 1 makes the divisor zero, so both fields stay null.
    plateless.wettedLength0_mm = 0;
    const db::Record none = isotherm({{"Barrier", 0.12}, {"Balance0", -0.00012}}, plateless, s, 2);
    EXPECT_TRUE(none.isNull("InvCompressibility"));
    EXPECT_TRUE(none.isNull("Compressibility"));

    // Five records on one barrier position: no slope, no fields.
    const std::vector<double> still(5, 0.12);
    // Five equal x values give no fitted slope, and LocalSlope returns the kNoSlope marker
    // instead.
    EXPECT_EQ(LocalSlope(2, still, balance), kNoSlope);
    s.passBarrier = &still;
    const db::Record flat = isotherm({{"Barrier", 0.12}}, isothermSetup(), s, 2);
    EXPECT_TRUE(flat.isNull("InvCompressibility"));
    EXPECT_TRUE(flat.isNull("Compressibility"));
    // Outside a pass neither field is computed.
    s.passOn = false;
    s.passBarrier = &barrier;
    EXPECT_TRUE(isotherm({{"Barrier", 0.12}}, isothermSetup(), s, 2).isNull("InvCompressibility"));
}

namespace {

// A dipping record of trough 1 on a disk substrate (20 mm across, 1 mm thick), one layer.
struct Dipping {
    ExpSetup x = [] {
        ExpSetup s = isothermSetup();
        s.substrate = {1, 20, 1, 0};
        s.programId = lbdata::kDippingProgram;
        return s;
    }();
    db::Record layer = record("DipLay", {{"LayerNo", 0},
                                         {"Direction", false},
                                         {"LowerLimit", -30.0},
                                         {"Trough", 1},
                                         {"BarrierStart", 100.0}});
    // Each lookup row pairs a layer position in mm with a barrier position in metres: 0.100 m at
    // 0, 0.098 m at 10, 0.096 m at 20.
    std::vector<lbdata::DataToCalc> lookup = {{0, 0.100, 0}, {10, 0.098, 0}, {20, 0.096, 0}};

    // Runs dippingFields on a DipRes record with the fixture's layer and lookup, which are passed
    // by pointer. Vertical dipping and an averaging distance of 2 mm are the defaults.
    db::Record compute(const Values& values, bool horizontal = false, double averaging = 2) {
        db::Record r = record("DipRes", values);
        dippingFields(r, x, {&layer, horizontal, averaging, &lookup});
        return r;
    }
};

} // namespace

// The layer's trough names the barrier: the other barrier stands elsewhere.
TEST(DippingFields, ADiskDeeperThanItsDiameterCountsTheWholeDisk) {
    for (const int trough : {1, 2}) {
        Dipping d;
        // Setting the layer's Trough picks which barrier reading is "own". The other barrier's
        // 0.05 m must not affect the result.
        d.layer.setValue("Trough", trough);
        const char* own = trough == 1 ? "Barrier0" : "Barrier1";
        const char* other = trough == 1 ? "Barrier1" : "Barrier0";
        // 30 mm down a 20 mm disk: 220π mm² coated; the barrier moved 2 mm in a 75 mm trough.
        const db::Record r =
            d.compute({{"Depth_mm", 30.0}, {"Layer_mm", 30.0}, {own, 0.098}, {other, 0.05}});
        // The cumulative ratio is the barrier change from BarrierStart (98 - 100 mm) times the 75
        // mm width over the coated area. Two faces of 100π plus a 20π edge give 220π mm².
        EXPECT_NEAR(r.asDouble("CumTR"), (98 - 100) * 75.0 / (220 * std::numbers::pi), 1e-9)
            << trough;
        EXPECT_NEAR(r.asDouble("Transfer"), r.asDouble("CumTR"), 1e-12) << trough;
        EXPECT_EQ(r.asInteger("Trough"), trough);
        EXPECT_DOUBLE_EQ(r.asDouble("Barrier_mm"), 98) << trough;
        // The trough area uses the own barrier in mm: 24300 - 98 × 75.
        EXPECT_DOUBLE_EQ(r.asDouble("Trough_area_mm"), 24300 - 0.098 * 75000) << trough;
    }
}

TEST(DippingFields, TheTransferRatioNeedsAnInterpolatedBarrierAndAGrowingArea) {
    Dipping d;
    // Layer 15 mm, averaging 2: the barrier at 13 mm between the rows at 10 and 20 mm.
    const db::Record r = d.compute({{"Depth_mm", 15.0}, {"Layer_mm", 15.0}, {"Barrier0", 0.097}});
    // The barrier at 13 mm is interpolated between the rows at 10 and 20 mm: 98 mm plus 3 × (-0.2)
    // mm = 97.4 mm.
    const double p = (0.098 + (13 - 10) * (0.098 - 0.096) / (10 - 20)) * 1000;
    // TR divides by the area coated between the averaging point (13 mm) and the current layer
    // position (15 mm).
    const double dA = lbdata::coatedAreaVertical(d.x.substrate, 15) -
                      lbdata::coatedAreaVertical(d.x.substrate, 13);
    EXPECT_NEAR(r.asDouble("TR"), 75 * (97 - p) / dA, 1e-9);
    // Each case in which no barrier position is found gives TR 0.
    const std::vector<lbdata::DataToCalc> one = {{0, 0.1, 0}};
    const std::vector<lbdata::DataToCalc> none;
    struct Case {
        const char* what;
        int trough;
        const std::vector<lbdata::DataToCalc>* lookup;
        double layer_mm;
    } cases[] = {
        {"trough 0", 0, &d.lookup, 15},
        {"empty lookup", 1, &none, 15},
        {"one row", 1, &one, 15},
        {"below the first row", 1, &d.lookup, 2},  // e is 0
        {"beyond the last row", 1, &d.lookup, 40}, // e is the last row
    };
    for (const Case& c : cases) {
        d.layer.setValue("Trough", c.trough);
        d.lookup = *c.lookup;
        const db::Record z = d.compute({{"Depth_mm", c.layer_mm}, {"Layer_mm", c.layer_mm}});
        // In each of these cases barrierAtDepth gives 0, and TR is then stored as 0, not left
        // null.
        EXPECT_EQ(lbdata::barrierAtDepth(*c.lookup, c.trough, 2, c.layer_mm), 0) << c.what;
        EXPECT_EQ(z.asDouble("TR"), 0) << c.what;
        EXPECT_FALSE(z.isNull("TR")) << c.what;
    }
    const std::vector<lbdata::DataToCalc> flat = {{0, 0.1, 0}, {13, 0.1, 0}, {13, 0.09, 0}};
    // With averaging 0, 13.5 mm falls past two rows at the same layer position, 13 mm, and the
    // interpolation gives 0 instead of dividing by their zero spacing.
    EXPECT_EQ(lbdata::barrierAtDepth(flat, 1, 0, 13.5), 0); // equal layer positions
}

TEST(DippingFields, HorizontalLiftingHasNoTransferRatioAndTransferIsTheCumulativeOne) {
    Dipping d;
    // The final true selects horizontal lifting.
    const db::Record r =
        d.compute({{"Depth_mm", 5.0}, {"Layer_mm", 5.0}, {"Barrier0", 0.099}}, true);
    EXPECT_TRUE(r.isNull("TR"));
    // Horizontally only one face is coated: 400 × 0.785398 is π × 10² ≈ 314.16 mm² for the 20 mm
    // disk.
    EXPECT_NEAR(r.asDouble("CumTR"), (99 - 100) * 75.0 / (400 * 0.785398), 1e-9);
    EXPECT_EQ(r.value("Transfer"), r.value("CumTR"));
}

TEST(DippingFields, ARecordAboveTheSurfaceHasOnlyConversionsAndTroughCopies) {
    Dipping d;
    // A negative depth puts the substrate above the surface. Unit conversions and copies are still
    // made, but no transfer or molecular-area field is.
    const db::Record r = d.compute({{"Depth_mm", -1.0},
                                    {"Layer_mm", 0.0},
                                    {"Barrier0", 0.1},
                                    {"Balance0", -0.0003924},
                                    {"Dipper0", -0.001},
                                    {"Time", 30.0}});
    // The dipper reading -0.001 m is -1 mm, and 30 s is 0.5 min.
    EXPECT_DOUBLE_EQ(r.asDouble("Dipper0_mm"), -1);
    EXPECT_DOUBLE_EQ(r.asDouble("Time_min"), 0.5);
    EXPECT_NEAR(r.asDouble("Surface_pressure"), 10, 1e-9);
    EXPECT_DOUBLE_EQ(r.asDouble("Barrier_mm"), 100);
    for (const char* field : {"CumTR", "TR", "Transfer", "Mma_A", "Mma0_A"})
        EXPECT_TRUE(r.isNull(field)) << field;
    // A balance without a plate gives no pressure rather than a division by zero.
    d.x.wettedLength0_mm = 0;
    const db::Record plateless =
        d.compute({{"Depth_mm", -1.0}, {"Balance0", -0.0003924}, {"Balance1", -0.0003924}});
    EXPECT_TRUE(plateless.isNull("Surface_pressure0"));
    EXPECT_TRUE(plateless.isNull("Surface_pressure"));
    EXPECT_NEAR(plateless.asDouble("Surface_pressure1"), 20, 1e-9);
}

TEST(DippingFields, TheAveragingDistanceFollowsTheKindOfRun) {
    const db::Record dipPar = record("DipPar", {{"Averaging", 2.0}});
    const db::Record altPar = record("AltPar", {{"Averaging", 3.0}});
    // Dipping runs read Averaging from DipPar, and alternate dipping runs from AltPar. Trough
    // monitor and isotherm runs get 0.
    EXPECT_EQ(averagingDistance(lbdata::kDippingProgram, dipPar, altPar), 2);
    EXPECT_EQ(averagingDistance(lbdata::kAlternateDippingProgram, dipPar, altPar), 3);
    EXPECT_EQ(averagingDistance(lbdata::kTroughMonitorProgram, dipPar, altPar), 0);
    EXPECT_EQ(averagingDistance(lbdata::kIsothermProgram, dipPar, altPar), 0);
}

TEST(ParameterTexts, StoredCodesGiveTheirTextsAndOthersNone) {
    // Each stored code picks its table entry: shape 4 is Cylinder, and concentration type 1 is
    // µmoles/ml. Code 7 is past the table's end.
    db::Record exp = record(
        "Exp", {{"Substrate_shape", 4}, {"Substance1_conctype", 1}, {"Addition_conctype", 7}});
    expFields(exp);
    EXPECT_EQ(exp.asString("SubstrateShape"), "Cylinder");
    EXPECT_EQ(exp.asString("SubstrateHdr1"), "Diam. [mm] :");
    EXPECT_EQ(exp.asString("SubstrateHdr2"), "Thickness [mm] :");
    EXPECT_EQ(exp.asString("Substance1_ctype"), "µmoles/ml");
    EXPECT_TRUE(exp.isNull("Addition_ctype"));
    // An absent code leaves its text field null as well.
    EXPECT_TRUE(exp.isNull("Substance2_ctype"));

    // Shape code 5 is one past the five shapes, so the text field is null.
    db::Record shapeless = record("Exp", {{"Substrate_shape", 5}});
    expFields(shapeless);
    EXPECT_TRUE(shapeless.isNull("SubstrateShape"));
    EXPECT_EQ(calcText(TextTable::SubstrateShape, 3), "Rod (Round)");
    // An in-range code can still have an empty text: rods have no second dimension header.
    EXPECT_EQ(calcText(TextTable::SubstrateHeader2, 2), "");

    // Compression (forward) and expansion (backward) each show their own values.
    db::Record par = record("Tr1Par", {{"CompType", 3},
                                       {"TargetType", 0},
                                       {"RateFwd", 11.0},
                                       {"Par1Fwd", 12.0},
                                       {"Par2Fwd", 5.0},
                                       {"Par3Fwd", 30.0},
                                       {"TargetFwd", 20.0},
                                       {"RateBwd", 21.0},
                                       {"Par1Bwd", 22.0},
                                       {"Par2Bwd", 23.0},
                                       {"Par3Bwd", 24.0},
                                       {"TargetBwd", 25.0}});
    // Compression type 3 picks the oscillating headers. The C fields copy the forward values and
    // the E fields the backward ones.
    barrierParameterFields(par);
    const std::pair<const char*, QVariant> shown[] = {
        {"CompTypeAsText", "Oscillating Barrier"},
        {"RateHdr", "Rate [mm/min] :"},
        {"Par1Hdr", "Frequency [mHz] :"},
        {"Par2Hdr", "Area Change [%] :"},
        {"Par3Hdr", "Wait After Tgt [s] :"},
        {"TargetTypeAsText", "Surface Pressure"},
        {"CTargetHdr", "Target [mN/m] :"},
        {"ETargetHdr", "Return Target [mN/m] :"},
        {"CRate", 11.0},
        {"CPar1", 12.0},
        {"CPar2", 5.0},
        {"CPar3", 30.0},
        {"CTarget", 20.0},
        {"ERate", 21.0},
        {"EPar1", 22.0},
        {"ETarget", 25.0},
    };
    for (const auto& [field, value] : shown)
        EXPECT_EQ(par.value(field).toString(), value.toString()) << field;
    EXPECT_EQ(calcText(TextTable::CompressionType, 1), "Linear Compression");

    // An unknown compression type and a null target type leave their texts, the target header and
    // the target value all null.
    db::Record unknown = record("Tr0Par", {{"CompType", 4}, {"TargetType", QVariant()}});
    barrierParameterFields(unknown);
    EXPECT_TRUE(unknown.isNull("CompTypeAsText"));
    EXPECT_TRUE(unknown.isNull("CTargetHdr"));
    EXPECT_TRUE(unknown.isNull("CTarget"));

    // Header ids 21 and 3 are looked up in the fitted-result header list. Id 3 has no text, so
    // Header stays null.
    db::Record calc = record("Calc", {{"Header_ID", 21}});
    calcFields(calc);
    EXPECT_EQ(calc.asString("Header"), "Tr2 Critical Area [Å^2]");
    db::Record other = record("Calc", {{"Header_ID", 3}});
    calcFields(other);
    EXPECT_TRUE(other.isNull("Header"));
}

// Every text table, whole: each code gives its own text and the first code past the end none;
// the fitted results' headers likewise, by their ids.
TEST(ParameterTexts, EachTableGivesEveryCodeItsOwnText) {
    const std::pair<TextTable, QStringList> tables[] = {
        {TextTable::ConcentrationUnit, {"Unknown", "µmoles/ml", "mg/ml"}},
        {TextTable::SubstrateShape, {"Rectangle", "Disk", "Rod", "Rod (Round)", "Cylinder"}},
        {TextTable::SubstrateHeader1,
         {"Width [mm] :", "Diam. [mm] :", "Perim. [mm] :", "Diam. [mm] :", "Diam. [mm] :"}},
        {TextTable::SubstrateHeader2,
         {"Thickness [mm] :", "Thickness [mm] :", "", "", "Thickness [mm] :"}},
        {TextTable::CompressionType,
         {"Constant rate compression", "Linear Compression", "Rate relative to remaining area",
          "Oscillating Barrier"}},
        {TextTable::RateHeader,
         {"Rate [mm/min] :", "Rate [mN/m/min]:", "Area Change [%/min] :", "Rate [mm/min] :"}},
        {TextTable::Parameter1Header, {"", "Max. Rate [mN/m/min] :", "", "Frequency [mHz] :"}},
        {TextTable::Parameter2Header, {"", "", "", "Area Change [%] :"}},
        {TextTable::Parameter3Header, {"", "", "", "Wait After Tgt [s] :"}},
        {TextTable::TargetType,
         {"Surface Pressure", "Mean Molecular Area", "Trough Area", "Barrier Position"}},
        {TextTable::TargetHeader,
         {"Target [mN/m] :", "Target [A²/molec] :", "Target [cm²] :", "Target [mm] :"}},
        {TextTable::ReturnTargetHeader,
         {"Return Target [mN/m] :", "Return Target [A²/molec] :", "Return Target [cm²] :",
          "Return Target [mm] :"}},
    };
    for (const auto& [table, texts] : tables) {
        QStringList shown;
        // The loop runs one code past the table's end, which must give the empty string appended
        // on comparison.
        for (int code = 0; code <= texts.size(); ++code)
            shown << calcText(table, code);
        EXPECT_EQ(shown, texts + QStringList{""}) << int(table);
    }
    QStringList headers;
    // Ids 1 and 2 name trough 1's results and 21 and 22 trough 2's. The ids next to them have
    // empty texts.
    for (int id : {0, 1, 2, 3, 20, 21, 22, 23})
        headers << calcHeaderText(id);
    EXPECT_EQ(headers, QStringList({"", "Tr1 Critical Area [Å^2]", "Tr1 Slope [mN/m/Å^2]", "", "",
                                    "Tr2 Critical Area [Å^2]", "Tr2 Slope [mN/m/Å^2]", ""}));
}

TEST(LayerFields, LayersCountFromOneAndNameTheirDirection) {
    // LayerNo counts from 0 and LayerNoCalc from 1. A true Direction reads Up, and a missing
    // Direction reads Down.
    db::Record up = record("DipLay", {{"LayerNo", 0}, {"Direction", true}});
    layerFields(up);
    EXPECT_EQ(up.asDouble("LayerNoCalc"), 1);
    EXPECT_EQ(up.asString("DirAsTxt"), "Up");
    db::Record down = record("DipLay", {{"LayerNo", 3}});
    layerFields(down);
    EXPECT_EQ(down.asString("DirAsTxt"), "Down");
    // Lookup barriers convert from metres to mm: 0.05 becomes 50. An absent Barrier1 leaves its mm
    // field null.
    db::Record lookup = record("LU2DipRes", {{"Barrier0", 0.05}});
    layerLookupFields(lookup);
    EXPECT_DOUBLE_EQ(lookup.asDouble("Barrier0_mm"), 50);
    EXPECT_TRUE(lookup.isNull("Barrier1_mm"));
}
