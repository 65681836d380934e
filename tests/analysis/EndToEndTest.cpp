// The analysis program on what the control program recorded: an isotherm recorded on the
// simulated instrument through the device server loads in the browser, and a fit on its
// "Graph to Calculate" is stored in the experiment file.

#include "analysis/browser/QuorlanBrowseWindows.h"
#include "analysis/data/CalcTexts.h"
#include "devlink/RegistryValues.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "lbcontrol/forms/LBControlWindows.h"
#include "platform/chart/CurveData.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"
#include "platform/serial/PortMap.h"
#include "tests/lbcontrol/IsothermRequests.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/PumpEvents.h"
#include "tests/support/ServerCleanup.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace qdx;

namespace {

using test::pumpUntil;

constexpr auto kBound = std::chrono::seconds(120);

class RecordedIsotherm : public ::testing::Test {
protected:
    void SetUp() override {
        test::SimulatorOptions options;
        options.chain = "default";
        options.extraArguments = {"--time-scale", "5"};
        simulator = std::make_unique<test::SimulatorProcess>(options);
        ASSERT_TRUE(setSerialPortPath(1, QString::fromStdString(simulator->busPath())));
        ASSERT_TRUE(Registry(RegistryHive::CurrentUser)
                        .writeDword(QString::fromLatin1(devlink::kOrvelKey),
                                    QString::fromLatin1(devlink::kComPortValue), 1));
        const std::string path = test::programDir().string() + ":" + std::getenv("PATH");
        setenv("PATH", path.c_str(), 1);
        lbdata::testing::installCommonData();
    }

    // Records an isotherm held at its target for a few rows; the experiment's Exp_ID.
    qint64 recordIsotherm() {
        lbforms::LBControlWindows control;
        EXPECT_TRUE(control.Form1->FormShow());
        lbforms::testing::startIsotherm(control);
        lbengine::TExpDevModule& module = *control.Form1->devModule();
        EXPECT_TRUE(pumpUntil([&] { return module.Tr0.State == 14; }, kBound));
        const int rows = module.Tr0.RowCount + 3;
        EXPECT_TRUE(pumpUntil([&] { return module.Tr0.RowCount >= rows; }, kBound));
        module.Tr0.Request = lbengine::kRequestEnd;
        EXPECT_TRUE(pumpUntil([&] { return !module.ExpRunning && !module.ExpReady; }, kBound));
        const qint64 id = control.DMExp->TblExp.value("Exp_ID").toLongLong();
        control.Form1->show();
        EXPECT_TRUE(control.Form1->close());
        return id;
    }

    ScriptedPrompt prompt;
    std::unique_ptr<test::SimulatorProcess> simulator;
    // Ends the server the control program started, before the simulator goes.
    test::ServerCleanup serverCleanup;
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
    const qint64 id = recordIsotherm();
    ASSERT_FALSE(HasFailure()) << prompt.messages().join("|").toStdString();

    analysisbrowser::QuorlanBrowseWindows browse;
    analysisbrowser::TFormBrw& form = *browse.FormBrw;
    analysisdata::TDMExp& dm = *browse.DMExp;
    form.FormShow();
    ASSERT_TRUE(dm.TblExpBrw.locate("Exp_ID", id));
    const QString file = dm.TblExpBrw.value("FileName").toString();
    form.DBGExpDblClick();
    const auto recorded = lbdata::testing::rawQuery(file, "SELECT COUNT(*) FROM LBTr0Res");
    ASSERT_GE(recorded[0][0].toInt(), 4);
    EXPECT_EQ(dm.TblTr0Res.recordCount(), recorded[0][0].toInt());

    // The operator enters the spread substance in the set-up editor: the molecular areas
    // follow.
    dm.TblExp.edit();
    dm.TblExp.setValue("Substance1", "Stearic acid");
    dm.TblExp.setValue("Substance1_MW", 284.48);
    dm.TblExp.setValue("Substance1_conc", 1.0);
    dm.TblExp.setValue("Substance1_conctype", 1);
    dm.TblExp.setValue("Substance1_volume", 100.0);
    dm.TblExp.post();
    ASSERT_TRUE(dm.SaveCurrentExperiment());
    dm.FillBrowseRecord();

    analysisforms::TFormGraph& graph = *browse.FormGraph;
    bool fitted = false;
    QTimer::singleShot(0, &graph, [&] {
        const auto [first, last] = outerPoints(graph.CurveBuffer);
        if (first >= 0 && last - first >= 2) {
            graph.PESGraph1DataPointClick(true, first, 0);
            graph.PESGraph1DataPointClick(true, last, 0);
            graph.BtLinRegClick();
            fitted = true;
        }
        graph.close();
    });
    form.GraphToCalcClick();
    ASSERT_TRUE(fitted);
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join("|").toStdString();
    const auto calc =
        lbdata::testing::rawQuery(file, "SELECT Header_ID, Value FROM LBCalc ORDER BY Header_ID");
    ASSERT_EQ(calc.size(), 2u);
    EXPECT_EQ(calc[0][0].toInt(), analysisdata::kTr1CriticalArea);
    EXPECT_EQ(calc[1][0].toInt(), analysisdata::kTr1Slope);
    EXPECT_LT(calc[1][1].toDouble(), 0); // pressure rises as the area shrinks
    EXPECT_GT(calc[0][1].toDouble(), 0);
}
