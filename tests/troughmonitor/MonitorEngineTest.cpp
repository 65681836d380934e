// One sample of the trough monitor: the recording gate and the rows, the readout and the live
// values, the experiment file with its comments, balance zeroing, BAM images with rows, and
// what a failing or closed file does to a sample.

#include "devlink/BusCommand.h"
#include "lbcontrol/links/TFormSender.h"
#include "platform/mqtt/Subscriber.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/PumpEvents.h"
#include "tests/troughmonitor/MonitorRig.h"

#include <QFile>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace qdx;
using namespace qdx::tmengine;
using namespace qdx::tmengine::testing;
using namespace std::chrono_literals;

namespace {

// Stores every SenderValues passed to SendData, so tests can count the publications and check each
// value.
class RecordingSender : public lbengine::DataSenderView {
public:
    void SendData(const lbengine::SenderValues& v) override { sent.push_back(v); }
    std::vector<lbengine::SenderValues> sent;
};

// The sound card's meter, ready, reading what the test set.
class ReadyMeter : public lbengine::SpmMeter {
public:
    // The status is always 1 and lastReadingReady is always true, so the engine accepts value_ on
    // every sample.
    explicit ReadyMeter(double value) : value_(value) {}
    int SpmConnect() override { return 0; }
    int SpmGetStatus() override { return 1; }
    double SpmGetValue() override { return value_; }
    bool lastReadingReady() const override { return true; }
    void SpmZero() override {}
    int SpmDisconnect() override { return 0; }

private:
    double value_;
};

// The readout's fields in their order, with or without a value.
std::vector<std::optional<QString>> fieldsOf(const lbengine::ReadoutTexts& t) {
    // The order here is the order of the expected vector in the probe test; an empty optional
    // means the field shows no text.
    return {t.LDB0, t.LDB1, t.LDBrr0, t.LDBrr1, t.LDD0, t.LDD1, t.LDT0, t.LDPh0, t.LDSpm0, t.LDAd0};
}

// Go, then the sample that creates the file and starts the run.
void startRun(MonitorRig& rig, std::int64_t advance_ms = 250) {
    // SBGoClick only asks for a run; the file is created and the run started by the sample that
    // follows.
    rig.engine->SBGoClick();
    rig.sample(advance_ms);
}

std::vector<double> column(const MonitorRig& rig, const QString& field) {
    std::vector<double> values;
    for (const QVariantList& row : rig.rows("SELECT " + field + " FROM LBTr0Res ORDER BY rowid"))
        values.push_back(row[0].toDouble());
    return values;
}

} // namespace

// With samples 40 ms apart, the 0.1 s gap is first reached after three samples (120 ms), so the
// starting sample plus 12 more give four rows 0.12 s apart.
TEST(MonitorRecording, IntervalZeroKeepsRowsAtLeastATenthOfASecondApart) {
    MonitorRig rig;
    rig.setSampleInterval(0);
    startRun(rig, 40);
    rig.samples(12, 40);
    const std::vector<double> times = column(rig, "Time");
    ASSERT_EQ(times.size(), 4u); // every third sample
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 0.1);
        EXPECT_NEAR(times[i] - times[i - 1], 0.12, 1e-5);
    }
}

// The run starts at the first 300 ms sample, and the next one writes a row at 0.3 s. After that a
// row needs at least 1 s: 0.3+0.9=1.2 is too early, so the rows fall at 1.5 and 2.7.
TEST(MonitorRecording, TheFirstRowComesOneCycleAfterTheStartThenOnePerInterval) {
    MonitorRig rig;
    rig.setSampleInterval(1);
    startRun(rig, 300);
    EXPECT_EQ(rig.engine->Tr0State, kRunRecording);
    EXPECT_EQ(rig.views().mainWindow.panels[kPanelExperiment], "Running...");
    EXPECT_EQ(rig.views().graph.xItem, lbengine::kIsoTime_s);
    EXPECT_EQ(rig.views().graph.yItem, lbengine::kIsoPressure);
    EXPECT_TRUE(rig.views().graph.lastAxes.clear) << "the run's graph starts empty";
    rig.samples(9, 300);
    const auto rows = rig.rows("SELECT Record_no, Time, Status FROM LBTr0Res ORDER BY rowid");
    ASSERT_EQ(rows.size(), 3u); // the 2nd, 6th and 10th sample
    const double expected[] = {0.3, 1.5, 2.7};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Record_no counts from 1 in write order, and every row has Status 1.
        EXPECT_EQ(rows[i][0].toInt(), int(i) + 1);
        EXPECT_NEAR(rows[i][1].toDouble(), expected[i], 1e-5);
        EXPECT_EQ(rows[i][2].toInt(), 1);
    }
    // The graph gets one point for each written row.
    EXPECT_EQ(rig.views().graph.points, 3);
}

// chain holds the device addresses handed to the fake server in chain order, and temperature is
// the value expected in the row.
struct RowCase {
    const char* name;
    std::vector<int> chain;
    double temperature; // recorded
};

// Names each case by its name field in gtest output.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class MonitorRows : public ::testing::TestWithParam<RowCase> {};

// Both balances whatever BalUsage says, no barrier, the temperature of TempCtlA0 in tenths
// unless TempCtlB0 reads it, and null for every absent device.
TEST_P(MonitorRows, RecordTheDevicesPresentAndNoBarrier) {
    MonitorRig rig(GetParam().chain);
    // BalUsage 0 still records both balances.
    MonitorRig::setRow(rig.dm->TblDev, {{"BalUsage", 0}});
    rig.server.setReading(kBalance0, 0, -0.0005, 0);
    rig.server.setReading(kBalance1, 0, -0.0003, 0);
    // TempCtlA's reading of 2.15 is recorded as 21.5 in the first case. In the full chain,
    // TempCtlB's 22.5 is recorded unchanged instead.
    rig.server.setReading(kTempCtlA, 0, 2.15, 0);
    rig.server.setReading(kPh, 0, 6.5, 0);
    rig.server.setReading(kAdda, 0, 1.25, 0);
    // Chain position 5 exists only in the full chain.
    if (GetParam().chain.size() > kTempCtlB)
        rig.server.setReading(kTempCtlB, 0, 22.5, 0);
    startRun(rig);
    rig.sample();
    const auto rows = rig.rows("SELECT Exp_ID, Status, Balance0, Balance1, Barrier, Barrier_spd, "
                               "Temperature, Ph, Surface_potential, Adda FROM LBTr0Res");
    ASSERT_EQ(rows.size(), 1u);
    const QVariantList& r = rows[0];
    EXPECT_EQ(r[0].toLongLong(), kExpId);
    EXPECT_EQ(r[1].toInt(), 1);
    EXPECT_DOUBLE_EQ(r[2].toDouble(), -0.0005);
    EXPECT_DOUBLE_EQ(r[3].toDouble(), -0.0003);
    EXPECT_TRUE(r[4].isNull());
    EXPECT_TRUE(r[5].isNull());
    EXPECT_NEAR(r[6].toDouble(), GetParam().temperature, 1e-9);
    EXPECT_DOUBLE_EQ(r[7].toDouble(), 6.5);
    EXPECT_TRUE(r[8].isNull()); // no Spm0
    EXPECT_DOUBLE_EQ(r[9].toDouble(), 1.25);
    // The graph's point has the pressures of each balance's own wetted length.
    const db::Record& point = rig.views().graph.lastPoint;
    // The graph uses the experiment's wetted lengths: 500/39.24 ≈ 12.742 and 300/20 = 15.
    EXPECT_NEAR(point.asDouble("Surface_pressure0"), 12.742, 1e-3);
    EXPECT_NEAR(point.asDouble("Surface_pressure1"), 15.0, 1e-9);
}

// The TempCtlA chain is the full chain without its last address, 0xC4.
INSTANTIATE_TEST_SUITE_P(
    Chains, MonitorRows,
    ::testing::Values(RowCase{"TempCtlA", {0x90, 0x91, 0xC0, 0x98, 0xC1}, 21.5},
                      RowCase{"TempCtlB", kFullChain, 22.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorRecording, AnAbsentDeviceLeavesItsFieldsNull) {
    // With only 0x90 in the chain, Balance0 is the only field filled.
    MonitorRig rig({0x90});
    startRun(rig);
    rig.sample();
    const auto rows = rig.rows(
        "SELECT Balance0, Balance1, Temperature, Ph, Adda, Surface_potential FROM LBTr0Res");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0][0].isNull());
    for (int i = 1; i < 6; ++i)
        EXPECT_TRUE(rows[0][i].isNull()) << i;
}

// The readout uses the device table's perimeters, not the wetted lengths: 500/39.24 shows as
// "12.74".
TEST(MonitorReadout, PressuresUseTheDevicePerimeters) {
    MonitorRig rig;
    MonitorRig::setRow(rig.dm->TblDev, {{"Bal1Perimeter", 0.0}});
    rig.server.setReading(kBalance0, 0, -0.0005, 0);
    rig.server.setReading(kBalance1, 0, -0.0005, 0);
    rig.sample();
    const lbengine::ReadoutTexts& shown = rig.views().mainWindow.readout();
    EXPECT_EQ(shown.LDB0, "12.74");
    EXPECT_FALSE(shown.LDB1); // a perimeter of 0 leaves it
    EXPECT_FALSE(shown.LDT0);
    EXPECT_FALSE(shown.LDSpm0);
}

// Eight 250 ms samples run from 10:00:00.25 to 10:00:02.00. Values go out at the first sample and
// at 10:00:01.00 and 10:00:02.00, which makes three.
TEST(MonitorReadout, TheLiveValuesGoOutOnceASecondWithoutAreas) {
    MonitorRig rig(kFullChain);
    rig.views().mainWindow.caps.SenderOn = true;
    rig.server.setReading(kBalance0, 0, -0.0005, 0);
    rig.server.setReading(kBalance1, 0, -0.0003, 0);
    rig.server.setReading(kTempCtlB, 0, 22.5, 0);
    rig.server.setReading(kPh, 0, 6.5, 0);
    rig.server.setReading(kAdda, 0, 1.25, 0);
    RecordingSender sender;
    rig.engine->views().dataSender = &sender;
    rig.samples(8);                    // 10:00:00.25 to 10:00:02.00
    ASSERT_EQ(sender.sent.size(), 3u); // the first sample, then each new second
    const lbengine::SenderValues& v = sender.sent[0];
    EXPECT_NEAR(v[0], 12.742, 1e-3);
    // Balance1 is divided by the default device perimeter of 39.24: 300/39.24 ≈ 7.645.
    EXPECT_NEAR(v[3], 7.645, 1e-3);
    for (const int i : {1, 2, 4, 5})
        EXPECT_TRUE(std::isnan(v[std::size_t(i)])) << i;
    EXPECT_DOUBLE_EQ(v[6], 22.5);
    EXPECT_DOUBLE_EQ(v[7], 6.5);
    EXPECT_DOUBLE_EQ(v[9], 1.25);
    EXPECT_TRUE(std::isnan(v[8])); // no meter
    // With both controllers present, the readout shows TempCtlB's 22.5, not TempCtlA's value.
    EXPECT_EQ(rig.views().mainWindow.readout().LDT0, "22.5") << "the second controller's degrees";
}

struct ProbeCase {
    const char* name;
    bool externalMeter; // else the chain's own
    double surfacePotential;
    const char* shown;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
    *os << c.name;
}

class MonitorProbes : public ::testing::TestWithParam<ProbeCase> {};

// Every device its own reading: each readout, each published value and each recorded field
// comes from its own device, each balance's pressure over its own plate, the surface
// potential from the meter chosen.
TEST_P(MonitorProbes, EachReadoutValueAndFieldComesFromItsOwnDevice) {
    // In this chain the surface-potential meter 0x9C takes position 5 (kSpm).
    MonitorRig rig(kEveryProbe);
    MonitorCapabilities& caps = rig.views().mainWindow.caps;
    caps.SenderOn = true;
    caps.UseExtSpm = GetParam().externalMeter;
    // Exactly one meter source is switched on in each case.
    caps.UseChainSpm = !GetParam().externalMeter;
    ReadyMeter meter(0.625);
    rig.engine->views().spmMeter = &meter;
    RecordingSender sender;
    rig.engine->views().dataSender = &sender;
    // Bal1Perimeter 25 makes Balance1's 300 µ-reading show and publish as 12.00. The recorded
    // field still holds the raw -0.0003.
    MonitorRig::setRow(rig.dm->TblDev, {{"Bal0Perimeter", 39.24}, {"Bal1Perimeter", 25.0}});
    rig.server.setReading(kBalance0, 0, -0.0005, 0);
    rig.server.setReading(kBalance1, 0, -0.0003, 0);
    rig.server.setReading(kTempCtlA, 0, 2.15, 0);
    rig.server.setReading(kPh, 0, 6.5, 0);
    rig.server.setReading(kAdda, 0, 1.25, 0);
    rig.server.setReading(kSpm, 0, 0.375, 0);
    startRun(rig);
    rig.sample();

    // The readout uses two decimals for pressure and pH and three for Adda. Positions 2 to 5 stay
    // empty.
    const std::vector<std::optional<QString>> shown = {
        "12.74", "12.00", {}, {}, {}, {}, "21.5", "6.50", GetParam().shown, "1.250"};
    EXPECT_EQ(fieldsOf(rig.views().mainWindow.readout()), shown);

    ASSERT_FALSE(sender.sent.empty());
    const lbengine::SenderValues& v = sender.sent.front();
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const lbengine::SenderValues published = {
        500 / 39.24, kNaN, kNaN, 12.0, kNaN, kNaN, 21.5, 6.5, GetParam().surfacePotential, 1.25};
    for (std::size_t i = 0; i < published.size(); ++i) {
        if (std::isnan(published[i]))
            EXPECT_TRUE(std::isnan(v[i])) << i;
        else
            EXPECT_NEAR(v[i], published[i], 1e-9) << i;
    }

    const auto rows = rig.rows("SELECT Balance0, Balance1, Temperature, Ph, Surface_potential, "
                               "Adda FROM LBTr0Res");
    ASSERT_EQ(rows.size(), 1u);
    std::vector<double> recorded;
    for (const QVariant& field : rows[0])
        recorded.push_back(field.toDouble());
    const std::vector<double> expected = {-0.0005, -0.0003, 21.5, 6.5, GetParam().surfacePotential,
                                          1.25};
    ASSERT_EQ(recorded.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(recorded[i], expected[i], 1e-9) << i;
}

// The chain's meter reads 0.375 and the external one 0.625. Whichever is chosen appears in the
// readout, in the publication and in the row.
INSTANTIATE_TEST_SUITE_P(Meters, MonitorProbes,
                         ::testing::Values(ProbeCase{"ChainSpm", false, 0.375, "0.375"},
                                           ProbeCase{"ExternalSpm", true, 0.625, "0.625"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Goes end to end through a local MQTT broker. The payload is 80 bytes, ten doubles copied out in
// the host's byte order.
TEST(MonitorReadout, AReaderOnTheBrokerGetsNaNForTheAreas) {
    test::MosquittoBroker broker;
    MonitorRig rig;
    rig.views().mainWindow.caps.SenderOn = true;
    rig.server.setReading(kBalance0, 0, -0.0005, 0);
    lblinks::TFormSender sender(broker.port());
    // Pumps events until the sender reports Connected, so the sample's publication goes out over
    // an established connection.
    ASSERT_TRUE(test::pumpUntil([&] { return sender.statusText().startsWith("Connected"); }));
    rig.engine->views().dataSender = &sender;
    rig.sample();
    mqtt::Subscriber reader(QStringLiteral("127.0.0.1"), broker.port(), QStringLiteral("qdxlb"));
    const auto message = reader.next(10s);
    ASSERT_TRUE(message.has_value());
    ASSERT_EQ(message->payload.size(), 80);
    double values[10];
    std::memcpy(values, message->payload.constData(), sizeof values);
    EXPECT_NEAR(values[0], 12.742, 1e-3);
    for (const int i : {1, 2, 4, 5})
        EXPECT_TRUE(std::isnan(values[i])) << i;
}

// written is the set-up's comment text, and stored is the expected LBExp Comments value.
struct CommentCase {
    const char* name;
    const char* written;
    const char* stored;
};

void PrintTo(const CommentCase& c, std::ostream* os) {
    *os << c.name;
}

class MonitorComments : public ::testing::TestWithParam<CommentCase> {};

// The time of day at which the file is made, then what the operator wrote in the set-up.
TEST_P(MonitorComments, StartWithTheFilesCreationTime) {
    MonitorRig rig;
    MonitorRig::setRow(rig.dm->TblExp, {{"Comments", GetParam().written}});
    // 3723004 ms is 1 h 2 min 3.004 s. startRun then adds 250 ms, which makes the stored
    // 11:02:03.254.
    rig.clock().advanceMs(3723004); // 11:02:03.004
    startRun(rig);
    const auto rows = rig.rows("SELECT Comments, Program_ID FROM LBExp");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), GetParam().stored);
    // The file's LBExp row holds Program_ID -1, not the set-up's value.
    EXPECT_EQ(rows[0][1].toInt(), -1);
}

// An empty comment leaves the time alone; otherwise the time and the text are joined by one space.
INSTANTIATE_TEST_SUITE_P(Texts, MonitorComments,
                         ::testing::Values(CommentCase{"None", "", "11:02:03.254"},
                                           CommentCase{"Written", "film A", "11:02:03.254 film A"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The click only sets Tr0ZeroRequest; the next sample sends the bus command and brings
// Tr0ZeroState back to 0.
TEST(MonitorZeroing, EachZeroBalSendsZeroToItsOwnBalance) {
    MonitorRig rig;
    const int requests[] = {kZeroBalance0, kZeroBalance1};
    for (int balance = 0; balance < 2; ++balance) {
        rig.engine->BtZeroBalClick(balance);
        EXPECT_EQ(rig.engine->Tr0ZeroRequest, requests[balance]);
        rig.sample();
        EXPECT_EQ(rig.engine->Tr0ZeroState, 0);
    }
    const auto sent = rig.commands();
    ASSERT_EQ(sent.size(), 2u);
    const int addresses[] = {0x90, 0x91};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The words at offsets 4, 12 and 20 are the request's command kind, device address and bus
        // command. Balance 0 maps to 0x90 and balance 1 to 0x91.
        EXPECT_EQ(sent[i].word(4), devlink::rcCommands);
        EXPECT_EQ(sent[i].word(12), addresses[i]) << "ZeroBal " << i + 1;
        EXPECT_EQ(sent[i].word(20), devlink::bcZero);
    }
}

TEST(MonitorZeroing, ZeroBalTwoWithoutASecondBalanceWritesNoRequest) {
    // With no 0x91 in the chain, the click for balance 1 sets no request and nothing is sent.
    MonitorRig rig({0x90});
    rig.engine->BtZeroBalClick(1);
    EXPECT_EQ(rig.engine->Tr0ZeroRequest, 0);
    rig.sample();
    EXPECT_TRUE(rig.commands().empty());
}

TEST(MonitorBam, AGrabDuringARunNamesTheNextRowsImage) {
    MonitorRig rig;
    rig.views().mainWindow.caps.BamOn = true;
    rig.setSampleInterval(0);
    startRun(rig);
    rig.sample();
    // The format stays -1 until an image has been asked for.
    EXPECT_EQ(rig.views().bamServer.lastFormat, -1) << "no request, no image";
    rig.engine->Bam0GrabRequest = true;
    // The row's sample falls on 2006-01-01 00:00, day 38718.
    rig.clock().setWallNow(QDateTime(QDate(2005, 12, 31), QTime(23, 59, 59, 750)));
    rig.sample();
    // The request is cleared once its image has been asked for.
    EXPECT_FALSE(rig.engine->Bam0GrabRequest);
    EXPECT_EQ(rig.engine->BamImageName, "100943000000000.jpg");
    EXPECT_EQ(rig.views().bamServer.lastFileName,
              lbdata::testing::programRoot() + "BamImages/100943000000000.jpg");
    EXPECT_EQ(rig.views().bamServer.lastFormat, lbengine::kBamJpg);
    // A bitmap chosen in the BAM window is asked for as one and named so.
    rig.engine->BamJpeg = false;
    rig.engine->Bam0GrabRequest = true;
    rig.clock().setWallNow(QDateTime(QDate(2005, 12, 31), QTime(23, 59, 59, 750)));
    rig.sample();
    EXPECT_EQ(rig.views().bamServer.lastFileName,
              lbdata::testing::programRoot() + "BamImages/100943000000000.bmp");
    EXPECT_EQ(rig.views().bamServer.lastFormat, lbengine::kBamBmp);
    const auto rows = rig.rows("SELECT BamFile FROM LBTr0Res ORDER BY rowid");
    // The first row predates any grab, so its BamFile is null.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0][0].isNull());
    EXPECT_EQ(rows[1][0].toString(), "100943000000000.jpg");
    EXPECT_EQ(rows[2][0].toString(), "100943000000000.bmp");
}

// The elevator's end switches are served every second sample: the switch ahead presses the
// window's Stop, the switch behind sends the move away from it again; its position is shown on
// every sample.
TEST(MonitorBam, TheLiftsEndSwitchesStopItOrSendItAwayEverySecondSample) {
    // status is the lift's reported status, direction its move direction, and stops and moves the
    // expected Stop presses and moves per service.
    struct Case {
        int status;
        int direction;
        int stops;
        int moves;
    };
    const Case cases[] = {
        {2, 1, 1, 0}, {4, -1, 1, 0}, {2, -1, 0, 1}, {4, 1, 0, 1}, {0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Labels each case as status*10+direction, e.g. 21, 39, 19, 41, 1.
        SCOPED_TRACE(c.status * 10 + c.direction);
        MonitorRig rig({0x90, 0xAA});
        // Moving Dipper0 into BamLift and clearing Dipper0 makes the device at 0xAA act only as
        // the lift.
        rig.engine->BamLift = rig.engine->Dipper0;
        rig.engine->Dipper0 = nullptr;
        lbengine::StandInBamWindow& bam = rig.views().bamWindow;
        bam.stop = false;
        bam.speed = 0.001;
        rig.engine->BamLiftDirection = c.direction;
        // Index 1 is 0xAA's chain position. A position of 0.0125 shows as "12.50", scaled by 1000
        // with two decimals.
        rig.server.setReading(1, c.status, 0.0125, 0);
        rig.sample();
        EXPECT_EQ(bam.liftPosition, "12.50");
        rig.server.setReading(1, c.status, 0.0375, 0);
        // Four samples in all mean the end switches are served twice, so moves appear 2*c.moves
        // times. Stops stays at one press, because Stop remains down.
        rig.samples(3);
        EXPECT_EQ(bam.liftPosition, "37.50");
        EXPECT_EQ(bam.stops, c.stops) << "Stop stays down";
        std::vector<double> moves;
        for (const test::ReceivedRequest& r : rig.commands()) {
            if (r.word(12) == 0xAA && r.word(20) == devlink::bcMove)
                moves.push_back(r.real(24));
        }
        // Each move carries the window's speed of 0.001, signed by the direction.
        EXPECT_EQ(moves, std::vector<double>(std::size_t(2 * c.moves), c.direction * 0.001));
    }
}

// After the file was closed under a running sample (a deletion, a declined one), a row still
// reaches the graph but is not appended anywhere, and no error is shown.
TEST(MonitorMends, NoRowIsAppendedWithoutAnOpenResultTable) {
    MonitorRig rig;
    rig.setSampleInterval(0);
    startRun(rig);
    rig.samples(2);
    // Interval 0 with 250 ms samples writes a row on each sample after the start.
    ASSERT_EQ(column(rig, "Record_no").size(), 2u);
    rig.dm->dbLBData.close();
    const int points = rig.views().graph.points;
    rig.samples(4);
    EXPECT_TRUE(rig.prompt.shown().empty());
    // The four samples after the close still reach the graph, but they add no rows and no prompt.
    EXPECT_EQ(rig.views().graph.points, points + 4);
    EXPECT_EQ(column(rig, "Record_no").size(), 2u);
}

// A file that cannot be created is reported once and ends the run; the existing file stays.
TEST(MonitorMends, AFileThatCannotBeCreatedIsShownOnceAndEndsTheRun) {
    MonitorRig rig;
    // A file with foreign content already sits at the experiment file's name, so the file cannot
    // be created.
    QFile existing(rig.dm->experimentFileName());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("not ours");
    existing.close();
    startRun(rig);
    rig.samples(3);
    // Three samples give one error prompt, not three.
    ASSERT_EQ(rig.prompt.shown().size(), 1u);
    EXPECT_EQ(rig.prompt.shown()[0].caption, "ERROR");
    EXPECT_FALSE(rig.engine->ExpRunning);
    EXPECT_EQ(rig.engine->Tr0State, kRunIdle);
    EXPECT_EQ(rig.views().runWindow.closes, 1);
    // The experiment index LBExpBrw gets no row, and the file keeps its bytes.
    EXPECT_TRUE(rig.indexRows().empty());
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "not ours");
}

TEST(MonitorMends, ClosingHoldsTheBamElevator) {
    MonitorRig rig({0x90, 0xAA});
    rig.engine->BamLift = rig.engine->Dipper0;
    ASSERT_NE(rig.engine->BamLift, nullptr);
    // Sends exactly one rcHold, addressed to the lift's 0xAA at offset 8.
    rig.engine->holdDevicesAtClose();
    const auto sent = rig.commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].word(0), devlink::rkDevice);
    EXPECT_EQ(sent[0].word(4), devlink::rcHold);
    EXPECT_EQ(sent[0].word(8), 0xAA);
}

TEST(MonitorMends, ClosingWithoutAnElevatorHoldsNothing) {
    // 0xA8 is in the chain but no BamLift is set, so no command is sent.
    MonitorRig rig({0x90, 0xA8});
    rig.engine->holdDevicesAtClose();
    EXPECT_TRUE(rig.commands().empty());
}
