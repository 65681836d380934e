// What one sample does besides the machines: the readout, the outside links, the window
// conditions, BAM grabs with rows, and the end of an experiment with its file; and that samples
// come only when the test delivers them.

#include "platform/events/MessageEvent.h"
#include "tests/lbengine/EngineRig.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qdx;
using namespace qdx::lbengine;
using namespace qdx::lbengine::testing;

namespace {

class RecordingRemote : public RemoteControlView {
public:
    void SetValues(const RemoteValues& v) override { values.push_back(v); }
    std::vector<RemoteValues> values;
};

class RecordingSender : public DataSenderView {
public:
    void SendData(const SenderValues& v) override { sent.push_back(v); }
    std::vector<SenderValues> sent;
};

// An external meter that becomes ready when the test says.
class ScriptedMeter : public SpmMeter {
public:
    int SpmConnect() override { return 0; }
    int SpmGetStatus() override { return ready ? 1 : 0; }
    double SpmGetValue() override {
        readingReady = ready;
        return ready ? 0.35 : 0;
    }
    bool lastReadingReady() const override { return readingReady; }
    void SpmZero() override {}
    int SpmDisconnect() override { return 0; }

    bool ready = false;
    bool readingReady = false;
};

// Takes every posted message the engine would get, counting the data messages apart.
class PostedMessages : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        const std::uint32_t message = postedMessage(event);
        if (message == 0)
            return false;
        if (message == devlink::WM_DEVDATA)
            ++data;
        else
            others.push_back(message);
        return true;
    }

    int data = 0;
    std::vector<std::uint32_t> others;
};

} // namespace

// The rig's data thread posted a data message at each bus cycle until it was stopped, none of
// them handled yet: none arrives later as a sample, and a message of another kind still does.
TEST(SamplesByHand, NoDataMessageOfTheStoppedThreadArrivesLater) {
    EngineRig rig;
    rig.engine->DevOpen(false); // a new data thread
    const int cycles = rig.server.cyclesPublished();
    ASSERT_TRUE(rig.server.waitUntil([&] { return rig.server.cyclesPublished() >= cycles + 5; }));
    constexpr std::uint32_t kOther = 0x0400 + 77;
    postMessage(rig.engine.get(), kOther);
    test::stopDataThread(*rig.engine);

    PostedMessages posted;
    rig.engine->installEventFilter(&posted);
    QCoreApplication::processEvents();
    rig.engine->removeEventFilter(&posted);
    EXPECT_EQ(posted.data, 0);
    EXPECT_EQ(std::count(posted.others.begin(), posted.others.end(), kOther), 1);
}

TEST(SampleReadout, PressuresUseTheDevicePerimetersAndAreasOnlyWhileTheTroughRuns) {
    EngineRig rig;
    EngineRig::setRow(rig.dm->TblDev, {{"Bal0Perimeter", 40.0}, {"Bal1Perimeter", 0.0}});
    EngineRig::setRow(rig.dm->TblExp, {{"Substance1", "Stearic acid"},
                                       {"Substance1_conctype", 1},
                                       {"Substance1_conc", 1.0},
                                       {"Substance1_volume", 10.0}});
    rig.server.setReading(kBalance0, 0, -0.0008, 0);
    rig.setBarrier(kBarrier0, 50);
    RecordingRemote remote;
    rig.engine->views().remoteControl = &remote;
    rig.sample();
    const ReadoutTexts& shown = rig.views().mainWindow.readout;
    EXPECT_EQ(shown.LDB0, "20.00");
    EXPECT_FALSE(shown.LDB1); // a perimeter of 0 gives no pressure
    EXPECT_EQ(shown.LDBrr0, "50.0");
    EXPECT_EQ(shown.LDBrr1, "0.0");
    EXPECT_FALSE(shown.LDD0);
    EXPECT_FALSE(shown.LDT0);
    ASSERT_EQ(remote.values.size(), 1u);
    EXPECT_NEAR(remote.values[0].pressure, 20, 1e-9);
    EXPECT_NEAR(remote.values[0].position, 50, 1e-9);
    EXPECT_TRUE(std::isnan(remote.values[0].area));

    rig.engine->SetTr0Running(true);
    rig.sample();
    // 24300 - 75 x 2 x 50 mm², over 6.023e15 molecules.
    EXPECT_NEAR(remote.values[1].area, 16800, 1e-9);
    EXPECT_NEAR(remote.values[1].mma100, 100 * 1e12 * 16800 / 6.023e15, 1e-6);
}

TEST(SampleReadout, DataSocketGetsTheTenValuesOnceASecond) {
    EngineRig rig;
    RecordingSender sender;
    rig.engine->views().dataSender = &sender;
    rig.samples(8);
    EXPECT_EQ(sender.sent.size(), 2u);
    ASSERT_FALSE(sender.sent.empty());
    EXPECT_TRUE(std::isnan(sender.sent[0][6])); // no temperature controller
}

// Both troughs run with every auxiliary device on the chain: each published and remote value
// comes from its own device, in its own place.
TEST(SampleReadout, EachPublishedAndRemoteValueComesFromItsOwnDevice) {
    EngineRig rig({0x90, 0xA0, 0x91, 0xA1, 0xC0, 0x98, 0x9C, 0xC1});
    enum : int { kTempCtlA = 4, kPh, kSpm, kAdda };
    rig.views().mainWindow.caps.UseChainSpm = true;
    EngineRig::setRow(rig.dm->TblDev, {{"Bal0Perimeter", 40.0}, {"Bal1Perimeter", 20.0}});
    rig.spreadBothSubstances();
    rig.server.setReading(kBalance0, 0, -0.0008, 0);
    rig.server.setReading(kBalance1, 0, -0.0002, 0);
    rig.setBarrier(kBarrier0, 50);
    rig.setBarrier(kBarrier1, 30);
    rig.server.setReading(kTempCtlA, 0, 2.15, 0); // tenths of its temperature
    rig.server.setReading(kPh, 0, 6.5, 0);
    rig.server.setReading(kSpm, 0, 0.35, 0);
    rig.server.setReading(kAdda, 0, 1.25, 0);
    RecordingSender sender;
    RecordingRemote remote;
    rig.engine->views().dataSender = &sender;
    rig.engine->views().remoteControl = &remote;
    EngineRig::setRow(rig.dm->TblDev, {{"SampleInterval", 0}});
    for (int trough : {0, 1}) {
        rig.setPar(trough, {{"TargetType", 3}, {"TargetFwd", 100.0}, {"RecType", 1}});
        rig.go(trough);
    }
    rig.samples(5);

    ASSERT_FALSE(sender.sent.empty());
    const double expected[] = {20,                       // trough 1: -1e6 x -0.0008 N / 40 mm
                               16800,                    // 24300 - 75 x 2 x 50 mm²
                               1e12 * 16800 / 6.023e15,  // nm²
                               10,                       // trough 2: -1e6 x -0.0002 N / 20 mm
                               19800,                    // 24300 - 75 x 2 x 30 mm²
                               1e12 * 19800 / 1.2046e16, // twice as many molecules
                               21.5,                     // 10 x TempCtlA's 2.15
                               6.5,                      // pH
                               0.35,                     // surface potential
                               1.25};                    // AD input
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_NEAR(sender.sent.back()[i], expected[i], 1e-9) << "value " << i;
    ASSERT_FALSE(remote.values.empty());
    const RemoteValues& r = remote.values.back();
    EXPECT_NEAR(r.pressure, 20, 1e-9);
    EXPECT_NEAR(r.position, 50, 1e-9);
    EXPECT_NEAR(r.area, 16800, 1e-9);
    EXPECT_NEAR(r.mma100, 100 * expected[2], 1e-9);
    EXPECT_NEAR(r.temperature, 21.5, 1e-9);
    EXPECT_NEAR(r.surfacePotential, 0.35, 1e-9);
    EXPECT_NEAR(r.ph, 6.5, 1e-9);
    EXPECT_NEAR(r.adda, 1.25, 1e-9);
    // The readout shows each value in its own place, to its own decimals.
    const ReadoutTexts& shown = rig.views().mainWindow.readout;
    const std::pair<const std::optional<QString>*, const char*> texts[] = {
        {&shown.LDB0, "20.00"},   {&shown.LDB1, "10.00"}, {&shown.LDBrr0, "50.0"},
        {&shown.LDBrr1, "30.0"},  {&shown.LDT0, "21.5"},  {&shown.LDPh0, "6.50"},
        {&shown.LDSpm0, "0.350"}, {&shown.LDAd0, "1.250"}};
    for (const auto& [text, expectedText] : texts)
        EXPECT_EQ(text->value_or("none"), expectedText);
    // Each trough's rows carry the same auxiliary values, each in its own column.
    for (const char* table : {"LBTr0Res", "LBTr1Res"}) {
        SCOPED_TRACE(table);
        const auto rows = rig.rows(
            QStringLiteral("SELECT Temperature, Ph, Surface_potential, Adda FROM %1").arg(table));
        ASSERT_FALSE(rows.empty());
        const double values[] = {21.5, 6.5, 0.35, 1.25};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rows.back()[i].toDouble(), values[i], 1e-9) << i;
    }
}

TEST(SampleReadout, WithoutAnAlternateHeadTheHeadIsOverTroughOne) {
    EngineRig rig;
    rig.sample();
    EXPECT_EQ(rig.engine->HeadTrough, 1);
}

// A running trough disables the new experiments and its own window's manual moves, and only
// those: the other trough's window keeps its moves.
TEST(WindowConditions, EachTroughsRunDisablesItsOwnManualMoves) {
    for (int trough : {0, 1}) {
        SCOPED_TRACE(trough);
        EngineRig rig;
        StandInViews& v = rig.views();
        const QString own = trough == 0 ? "Brr0" : "Brr1";
        const QString other = trough == 0 ? "Brr1" : "Brr0";
        const auto setRunning = [&](int which, bool running) {
            if (which == 0)
                rig.engine->SetTr0Running(running);
            else
                rig.engine->SetTr1Running(running);
        };
        setRunning(trough, true);
        for (NewExpEnabler enabler :
             {NewExpEnabler::Isotherm, NewExpEnabler::Dipping, NewExpEnabler::AltDipping})
            EXPECT_FALSE((v.mainWindow.conditions[{enabler, own}]));
        EXPECT_FALSE((v.barrierWindow[trough].conditions[{BarrierEnabler::Manual, own}]));
        EXPECT_TRUE((v.barrierWindow[1 - trough].conditions[{BarrierEnabler::Manual, other}]));
        EXPECT_TRUE((v.mainWindow.conditions[{NewExpEnabler::Isotherm, other}]));
        EXPECT_TRUE(rig.engine->ExpRunning);
        // The other trough runs on: so does the experiment.
        setRunning(1 - trough, true);
        setRunning(trough, false);
        EXPECT_TRUE((v.barrierWindow[trough].conditions[{BarrierEnabler::Manual, own}]));
        EXPECT_TRUE((v.mainWindow.conditions[{NewExpEnabler::Isotherm, own}]));
        EXPECT_TRUE(rig.engine->ExpRunning);
        setRunning(1 - trough, false);
        EXPECT_FALSE(rig.engine->ExpRunning);
    }
}

TEST(WindowConditions, RunningAndReadinessSwitchTheEnablers) {
    EngineRig rig;
    StandInViews& v = rig.views();
    rig.engine->SetTr0Running(true);
    EXPECT_FALSE((v.mainWindow.conditions[{NewExpEnabler::Isotherm, "Brr0"}]));
    EXPECT_FALSE((v.barrierWindow[0].conditions[{BarrierEnabler::Manual, "Brr0"}]));
    EXPECT_TRUE(rig.engine->ExpRunning);
    EXPECT_TRUE(v.barrierWindow[1].setupEnabled); // set up by the rig's Start
    EXPECT_TRUE((v.barrierWindow[1].conditions[{BarrierEnabler::Go, "RTR"}]));
    EXPECT_TRUE((v.dipperWindow.conditions[{DipperEnabler::Method, "RTR"}]));

    rig.engine->KeepPressureControl = true;
    rig.engine->SetDipRunning(true);
    EXPECT_FALSE((v.mainWindow.conditions[{NewExpEnabler::Isotherm, "Dip"}]));
    EXPECT_TRUE((v.mainWindow.conditions[{NewExpEnabler::Dipping, "Brr0"}]));
    EXPECT_FALSE((v.mainWindow.conditions[{NewExpEnabler::Isotherm, "Brr0"}]));
    EXPECT_FALSE(v.barrierWindow[0].stopAndRecOnEnabled);
    EXPECT_FALSE((v.dipperWindow.conditions[{DipperEnabler::Head, "Dip"}]));

    rig.engine->SetExpReady(false);
    EXPECT_FALSE(v.barrierWindow[0].setupEnabled);
    EXPECT_FALSE((v.barrierWindow[0].conditions[{BarrierEnabler::GoHold, "RTR"}]));
}

TEST(RecordOn, StartsTheTimeAndEmptiesTheGraph) {
    EngineRig rig;
    rig.views().isoGraph[0].points = 5;
    rig.clock().advanceMs(10000);
    rig.engine->recordOn(0);
    EXPECT_TRUE(rig.views().barrierWindow[0].recOn);
    EXPECT_EQ(rig.views().isoGraph[0].points, 0);
    EXPECT_NEAR(rig.engine->Tr0.LastRowTime, rig.engine->Tr0.StartTime - 1, 1e-6);
    rig.engine->recordOff(0);
    EXPECT_FALSE(rig.views().barrierWindow[0].recOn);
    EXPECT_FALSE(rig.engine->Tr0.RecOn);
}

TEST(BamGrab, APendingGrabNamesTheImageOfTheNextRow) {
    EngineRig rig;
    rig.views().mainWindow.caps.BamOn = true;
    rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 50.0}, {"RecType", 1}});
    rig.go(0);
    rig.samples(3);
    rig.engine->Bam0GrabRequest = true;
    rig.sample();
    EXPECT_FALSE(rig.engine->Bam0GrabRequest);
    const QString name = rig.engine->BamImageName;
    EXPECT_TRUE(name.endsWith("00.jpg"));
    EXPECT_EQ(rig.views().bamServer.lastFileName,
              lbdata::testing::programRoot() + "BamImages/" + name);
    EXPECT_EQ(rig.views().bamServer.lastFormat, kBamJpg);
    // Rows without a request grab nothing.
    rig.samples(3, 1100);
    const int rowCount = rig.rows("SELECT * FROM LBTr0Res").size();
    EXPECT_GE(rowCount, 3);
    const auto rows = rig.rows("SELECT BamFile FROM LBTr0Res WHERE BamFile IS NOT NULL");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), name);
}

// Until the external meter is ready it reads 0, which is no measurement: rows keep null, while
// the readout and the remote control show the 0.
TEST(ExternalSpm, RowsStoreThePotentialOnlyWhileTheMeterIsReady) {
    EngineRig rig;
    ScriptedMeter meter;
    RecordingRemote remote;
    rig.views().mainWindow.caps.UseExtSpm = true;
    rig.engine->views().spmMeter = &meter;
    rig.engine->views().remoteControl = &remote;
    rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 50.0}, {"RecType", 1}});
    rig.go(0);
    rig.samples(4, 1100); // a row a second
    EXPECT_EQ(rig.views().mainWindow.readout.LDSpm0, "0.000");
    EXPECT_EQ(remote.values.back().surfacePotential, 0);
    meter.ready = true;
    rig.samples(3, 1100);
    EXPECT_EQ(rig.views().mainWindow.readout.LDSpm0, "0.350");
    const auto rows = rig.rows("SELECT Surface_potential FROM LBTr0Res ORDER BY Record_no");
    ASSERT_GE(rows.size(), 4u);
    EXPECT_TRUE(rows.front()[0].isNull());
    EXPECT_EQ(rows.back()[0].toDouble(), 0.35);
}

TEST(ExperimentEnd, TheLastPartEndingClosesTheFileWholeAndIndexed) {
    EngineRig rig;
    rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 0.0}, {"RecType", 1}});
    rig.go(0);
    rig.samples(3);
    const QString file = rig.dm->experimentFileName();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(rig.rows("PRAGMA journal_mode")[0][0].toString(), "wal"); // recording
    rig.samples(2);
    EXPECT_FALSE(rig.engine->Tr0.Running);
    EXPECT_FALSE(rig.engine->ExpReady);
    EXPECT_EQ(rig.views().mainWindow.panels[kPanelExperiment], "Select a new Experiment");
    EXPECT_EQ(rig.views().setupDialog.closes, 1);
    EXPECT_FALSE(rig.dm->dbLBData.isOpen());
    EXPECT_FALSE(QFile::exists(file + "-wal"));
    EXPECT_EQ(rig.rows("PRAGMA journal_mode")[0][0].toString(), "delete");
    const auto tables =
        rig.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    QStringList names;
    for (const QVariantList& row : tables)
        names << row[0].toString();
    EXPECT_EQ(names, (QStringList{"LBExp", "LBTr0Par", "LBTr0Res"}));
    const auto index =
        lbdata::testing::rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                                  "SELECT Exp_ID, FileName FROM LBExpBrw");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0][0].toLongLong(), kExpId);
    EXPECT_EQ(index[0][1].toString(), file);
}
