// qdxseed, the first installation the start script makes: the simulated instrument's troughs as
// the simulator itself reports them, the demo rows, and an existing installation left alone.

#include "lbcontrol/data/TDMExp.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>

using namespace qdx;
using namespace qdx::lbdata::testing;

namespace {

int runQdxseed() {
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    seed.start(QString::fromStdString((test::programDir() / "qdxseed").string()), {});
    if (!seed.waitForFinished(30000) || seed.exitStatus() != QProcess::NormalExit)
        return -1;
    if (seed.exitCode() == 0) {
        EXPECT_EQ(seed.readAllStandardOutput().trimmed(), programRoot().toUtf8());
    }
    return seed.exitCode();
}

QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double field(const std::string& reply, const char* key) {
    return std::stod(test::replyField(reply, key).value_or("nan"));
}

TEST(FirstInstallation, HoldsTheSimulatedTroughsAndTheDemoRows) {
    ASSERT_EQ(runQdxseed(), 0);
    const QString common = commonDataPath() + "LBCommonData.abs";
    test::SimulatorProcess simulator;
    const auto troughs = rawQuery(
        common, "SELECT Trough, Width, Area, Symmetric_compression FROM Troughs ORDER BY rowid");
    ASSERT_EQ(troughs.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::string state = simulator.control("state trough " + std::to_string(i));
        const QVariantList& row = troughs[std::size_t(i)];
        EXPECT_EQ(row[0].toString(), QString("Sim trough %1").arg(i + 1));
        EXPECT_EQ(row[1].toDouble(), field(state, "width_mm"));
        EXPECT_EQ(row[2].toDouble(), field(state, "area0_mm2"));
        EXPECT_EQ(row[3].toInt(), int(field(state, "symmetric")));
    }
    EXPECT_EQ(rawQuery(common, "SELECT User FROM Users"), (std::vector<QVariantList>{{"Demo"}}));
    const auto subphase = rawQuery(common, "SELECT Subphase, Surface_tension FROM Subphases");
    ASSERT_EQ(subphase.size(), 1u);
    EXPECT_EQ(subphase[0][0].toString(), "Water");
    EXPECT_NEAR(subphase[0][1].toDouble(), 72.8, 0.5);
    const auto probe = rawQuery(common, "SELECT Probe, Perimeter FROM Probes");
    ASSERT_EQ(probe.size(), 1u);
    EXPECT_EQ(probe[0][1].toDouble(), 39.24);

    // The last-used experiment carries the substance's solution: the volume it gives spreads
    // the molecules the simulator has on its troughs.
    const auto substance = rawQuery(common, "SELECT Substance, MW FROM Substances");
    ASSERT_EQ(substance.size(), 1u);
    EXPECT_EQ(substance[0][0].toString(), "DPPC");
    const auto exp =
        rawQuery(commonDataPath() + "LBParameters.abs",
                 "SELECT User, Substance1_conc, Substance1_conctype, Substance1_volume, "
                 "Substance2_conc, Substance2_conctype, Substance2_volume FROM LBExp");
    ASSERT_EQ(exp.size(), 1u);
    EXPECT_EQ(exp[0][0].toString(), "Demo");
    EXPECT_EQ(exp[0][2].toInt(), 2) << "mg/ml";
    const double spread = lbdata::TDMExp::MoleculeCount(
        exp[0][2].toInt(), exp[0][1].toDouble(), substance[0][1].toDouble(), exp[0][3].toDouble());
    EXPECT_NEAR(spread / field(simulator.control("state trough 0"), "molecules"), 1, 0.001);
    EXPECT_EQ(exp[0].mid(4), exp[0].mid(1, 3)) << "the same solution on trough 2";
}

// Each file is made on its own condition: an installation's common database stays byte for
// byte as it is, and a missing parameter store is made beside it; a second run touches neither.
TEST(FirstInstallation, AnExistingCommonDatabaseIsLeftAsItIsAndAMissingParameterStoreIsMade) {
    installCommonData();
    const QString common = commonDataPath() + "LBCommonData.abs";
    const QString parameters = commonDataPath() + "LBParameters.abs";
    const QByteArray installed = contents(common);
    ASSERT_FALSE(installed.isEmpty());
    ASSERT_FALSE(QFile::exists(parameters));
    ASSERT_EQ(runQdxseed(), 0);
    EXPECT_EQ(contents(common), installed);
    const QByteArray made = contents(parameters);
    ASSERT_EQ(runQdxseed(), 0);
    EXPECT_EQ(contents(common), installed);
    EXPECT_EQ(contents(parameters), made);
    EXPECT_EQ(rawQuery(common, "SELECT Trough FROM Troughs"),
              (std::vector<QVariantList>{{"Standard"}}));
    EXPECT_EQ(rawQuery(parameters, "SELECT User FROM LBExp"),
              (std::vector<QVariantList>{{"Demo"}}));
}

// A run that could not write the last-used parameters fails; the next run writes them.
TEST(FirstInstallation, AParameterStoreThatCouldNotBeMadeIsMadeByTheNextRun) {
    const QString parameters = commonDataPath() + "LBParameters.abs";
    // A folder where the store is filled before it is put in place.
    ASSERT_TRUE(QDir().mkpath(parameters + ".new"));
    EXPECT_NE(runQdxseed(), 0);
    EXPECT_FALSE(QFile::exists(parameters));
    const QString common = commonDataPath() + "LBCommonData.abs";
    const QByteArray seeded = contents(common);
    ASSERT_FALSE(seeded.isEmpty()) << "the common database is made first";

    ASSERT_TRUE(QDir(parameters + ".new").removeRecursively());
    ASSERT_EQ(runQdxseed(), 0);
    EXPECT_EQ(contents(common), seeded);
    EXPECT_EQ(rawQuery(parameters, "SELECT User FROM LBExp"),
              (std::vector<QVariantList>{{"Demo"}}));
}

} // namespace
