// The analysis program on what the control program recorded: an isotherm recorded on the
// simulated instrument through the device server (by the control program's windows in a
// recorder process) loads in the browser, and a fit on its "Graph to Calculate" is stored in
// the experiment file.

#include "analysis/browser/QuorlanBrowseWindows.h"
#include "analysis/data/CalcTexts.h"
#include "devlink/ChannelNames.h"
#include "devlink/MessageQueue.h"
#include "platform/chart/Chart.h"
#include "platform/chart/CurveData.h"
#include "platform/ipc/FileLock.h"
#include "platform/process/Process.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/PumpEvents.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace qdx;

namespace {

using test::pumpUntil;

constexpr auto kBound = std::chrono::seconds(120);
constexpr int kRecordedRows = 6;

// The simulated instrument on COM1, the clients' port 1 and a device server of the test's own.
class RecordedIsotherm : public ::testing::Test {
protected:
    void SetUp() override {
        test::SimulatorOptions options;
        options.chain = "default";
        options.extraArguments = {"--time-scale", "5"};
        simulator = std::make_unique<test::SimulatorProcess>(options);
        ASSERT_TRUE(test::useAsComPort1(*simulator));
        lbdata::testing::installCommonData();
        server = std::make_unique<ChildProcess>(
            QString::fromStdString((test::programDir() / "hadrix").string()), QStringList{"-m"});
        ASSERT_EQ(server->error(), 0);
        ASSERT_TRUE(pumpUntil(
            [] {
                return ipc::FileLock::isHeld(devlink::kServerInstanceLock) &&
                       devlink::MessageQueue(devlink::kSystemChannel).IsOpen();
            },
            kBound));
    }

    void TearDown() override {
        if (server) {
            server->terminate();
            if (!server->waitForExit(10000))
                server->kill();
            server->waitForExit(5000);
        }
    }

    // The control program's windows record an isotherm until a few rows are posted; the
    // recorder is then killed outright. The experiment file.
    QString recordIsotherm() {
        QProcess recorder;
        recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        recorder.start(QStringLiteral(QDX_ISOTHERM_RECORDER), {});
        EXPECT_TRUE(recorder.waitForStarted());
        QString file;
        int rows = 0;
        EXPECT_TRUE(pumpUntil(
            [&] {
                while (recorder.canReadLine()) {
                    const QString line = QString::fromUtf8(recorder.readLine()).trimmed();
                    if (line.startsWith("file "))
                        file = line.mid(5);
                    else if (line.startsWith("row "))
                        rows = line.mid(4).toInt();
                }
                return rows >= kRecordedRows;
            },
            kBound));
        recorder.kill();
        EXPECT_TRUE(recorder.waitForFinished(10000));
        return file;
    }

    ScriptedPrompt prompt;
    std::unique_ptr<test::SimulatorProcess> simulator;
    std::unique_ptr<ChildProcess> server;
};

// The first and the last point of the curve with both coordinates.
std::pair<int, int> outerPoints(const analysisforms::GraphCurves& curves) {
    int first = -1, last = -1;
    const analysisforms::GraphCurves::Curve& c = curves.curve(0);
    for (int i = 0; i < curves.pointCount(); ++i) {
        if (c.x[size_t(i)] != chart::kNullValue && c.y[size_t(i)] != chart::kNullValue) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return {first, last};
}

} // namespace

TEST_F(RecordedIsotherm, LoadsInTheBrowserAndAFitIsStoredInItsFile) {
    const QString file = recordIsotherm();
    ASSERT_FALSE(HasFailure());

    analysisbrowser::QuorlanBrowseWindows browse;
    analysisbrowser::TFormBrw& form = *browse.FormBrw;
    analysisdata::TDMExp& dm = *browse.DMExp;
    form.FormShow();
    ASSERT_TRUE(dm.TblExpBrw.locate("FileName", file));
    form.DBGExpDblClick();
    const auto recorded = lbdata::testing::rawQuery(file, "SELECT COUNT(*) FROM LBTr0Res");
    ASSERT_GE(recorded[0][0].toInt(), kRecordedRows);
    EXPECT_EQ(dm.TblTr0Res.recordCount(), recorded[0][0].toInt());

    // The operator enters the spread substance in the set-up editor: the molecular areas
    // follow.
    const auto enterSubstance = [&dm](const QString& name, double volume_ul) {
        dm.TblExp.edit();
        dm.TblExp.setValue("Substance1", name);
        dm.TblExp.setValue("Substance1_MW", 284.48);
        dm.TblExp.setValue("Substance1_conc", 1.0);
        dm.TblExp.setValue("Substance1_conctype", 1);
        dm.TblExp.setValue("Substance1_volume", volume_ul);
        dm.TblExp.post();
        ASSERT_TRUE(dm.SaveCurrentExperiment());
        dm.FillBrowseRecord();
    };
    enterSubstance("Stearic acid", 100);

    analysisforms::TFormGraph& graph = *browse.FormGraph;
    // Graph to Calc, answered as the operator does: the curve's outer points picked, the line
    // fitted, the window closed. Tells how many points the curve had, or -1 without a fit.
    const auto fitTheCurve = [&] {
        int points = -1;
        const qdx::test::ModalAnswer fit(
            [&](QWidget&) {
                const auto [first, last] = outerPoints(graph.CurveBuffer);
                if (first >= 0 && last - first >= 2) {
                    graph.PESGraph1DataPointClick(true, first, 0);
                    graph.PESGraph1DataPointClick(true, last, 0);
                    graph.BtLinRegClick();
                    points = graph.CurveBuffer.pointCount();
                }
                graph.close();
            },
            &graph);
        form.GraphToCalcClick();
        return points;
    };
    ASSERT_GE(fitTheCurve(), 0);
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join("|").toStdString();
    const auto calc =
        lbdata::testing::rawQuery(file, "SELECT Header_ID, Value FROM LBCalc ORDER BY Header_ID");
    ASSERT_EQ(calc.size(), 2u);
    EXPECT_EQ(calc[0][0].toInt(), analysisdata::kTr1CriticalArea);
    EXPECT_EQ(calc[1][0].toInt(), analysisdata::kTr1Slope);
    EXPECT_LT(calc[1][1].toDouble(), 0); // pressure rises as the area shrinks
    EXPECT_GT(calc[0][1].toDouble(), 0);

    // A second isotherm, recorded where the first left the barrier, loads in the same browser
    // with nothing of the first: no results, its own first barrier, its own curve; its fit goes
    // into its own file and leaves the first's as it was.
    const QString second = recordIsotherm();
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(second, file);
    dm.TblExpBrw.refresh();
    ASSERT_TRUE(dm.TblExpBrw.locate("FileName", second));
    form.DBGExpDblClick();
    EXPECT_EQ(form.windowTitle(), second);
    EXPECT_TRUE(dm.TblCalc.isEmpty());
    EXPECT_NE(dm.TblExp.value("Substance1").toString(), "Stearic acid");
    enterSubstance("Behenic acid", 50);
    ASSERT_GE(dm.TblTr0Res.recordCount(), kRecordedRows);
    EXPECT_EQ(dm.TblTr0Res.recordAt(0).asDouble("Barrier_mov_mm"), 0);
    EXPECT_NE(
        dm.TblTr0Res.recordAt(0).asDouble("Barrier"),
        lbdata::testing::rawQuery(file, "SELECT Barrier FROM LBTr0Res ORDER BY Record_no")[0][0]
            .toDouble());
    const int points = fitTheCurve();
    ASSERT_GE(points, 0);
    EXPECT_EQ(points, dm.TblTr0Res.recordCount());
    EXPECT_EQ(graph.PESGraph1->subtitle(), dm.TblExp.value("Name").toString());
    EXPECT_EQ(
        lbdata::testing::rawQuery(second, "SELECT Header_ID FROM LBCalc ORDER BY Header_ID"),
        (std::vector<QVariantList>{{analysisdata::kTr1CriticalArea}, {analysisdata::kTr1Slope}}));
    EXPECT_EQ(
        lbdata::testing::rawQuery(file, "SELECT Header_ID, Value FROM LBCalc ORDER BY Header_ID"),
        calc);
}
