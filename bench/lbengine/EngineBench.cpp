// The experiment engine's per-sample handler on a scripted device server:
//  - DataReady's cost for a sample that posts a row (the clock moves 0.2 s a sample), with the
//    stand-in graphs and with two real charts;
//  - that against a bare SQLite insert of the same row, write-ahead log with full sync, in the
//    same folder;
//  - the latency from the server setting the sync event to DataReady running, through the data
//    thread, while the engine records and the charts plot.
// Run: build/bench-bin/bench_lbengine [samples, default 4000] [latency seconds, default 20]

#include "lbcontrol/data/LBSchema.h"
#include "platform/chart/Chart.h"
#include "tests/lbengine/EngineRig.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace qdx;
using namespace qdx::lbengine;
using namespace qdx::lbengine::testing;
using Steady = std::chrono::steady_clock;

double ms(Steady::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
    double median = 0;
    double p99 = 0;
    double max = 0;
    std::size_t count = 0;
};

Figures figures(std::vector<double> values) {
    Figures f;
    f.count = values.size();
    if (values.empty())
        return f;
    std::sort(values.begin(), values.end());
    f.median = values[values.size() / 2];
    f.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    f.max = values.back();
    return f;
}

void print(const char* what, const Figures& f) {
    std::printf("%-52s median %7.3f ms  p99 %7.3f ms  max %7.3f ms  (%zu)\n", what, f.median, f.p99,
                f.max, f.count);
}

// A live graph on the chart widget: surface pressure and barrier position against time, each
// point appended (the chart queues its redraw).
class ChartGraph : public GraphView {
public:
    ChartGraph() {
        pressure_ = chart_.addCurve("Surface pressure");
        position_ = chart_.addCurve("Barrier position", chart::Axis::Y2);
        chart_.resize(1024, 600);
        chart_.show();
    }
    void ResetGraph() override { chart_.clearAllPoints(); }
    void SetAxes(const GraphAxes& axes) override {
        if (axes.clear)
            chart_.clearAllPoints();
    }
    void ClearData(bool clear) override {
        if (clear)
            chart_.clearAllPoints();
    }
    void AddPoint(const db::Record& row) override {
        const double time = row.asDouble("Time");
        chart_.appendPoint(pressure_, time, row.asDouble("Surface_pressure0"));
        chart_.appendPoint(position_, time, row.asDouble("Barrier_mm"));
    }
    int xChoice() const override { return kIsoTime_s; }
    void clearXChoice() override {}

private:
    chart::Chart chart_;
    int pressure_ = 0;
    int position_ = 0;
};

// The engine, noting when each sample starts.
class TimedEngine : public TExpDevModule {
public:
    using TExpDevModule::TExpDevModule;
    std::function<void()> onSample;

protected:
    void DataReady(const MessageEvent& message) override {
        if (onSample)
            onSample();
        TExpDevModule::DataReady(message);
    }
};

EngineRig::MakeEngine timed() {
    return [](lbdata::TLBDataModule& common, lbdata::TDMExp& dm) {
        return std::make_unique<TimedEngine>(common, dm);
    };
}

// Trough 1 compresses towards a target it never reaches, recording every row it can.
void startRecording(EngineRig& rig) {
    EngineRig::setRow(rig.dm->TblDev, {{"SampleInterval", 0}});
    rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 300.0}, {"RecType", 1}});
    rig.setPressure(kBalance0, 12.5);
    rig.setBarrier(kBarrier0, 40, 1.5e-4);
    rig.go(0);
    rig.samples(4);
    if (!rig.engine->Tr0.ResCreated)
        throw std::runtime_error("the engine did not start recording");
}

struct SampleCosts {
    std::vector<double> posting;
    std::vector<double> idle;
};

SampleCosts measureSamples(EngineRig& rig, int samples) {
    SampleCosts costs;
    for (int i = 0; i < samples; ++i) {
        rig.clock().advanceMs(200);
        const int rows = rig.engine->Tr0.RowCount;
        const Steady::time_point start = Steady::now();
        rig.deliver();
        const double cost = ms(Steady::now() - start);
        (rig.engine->Tr0.RowCount != rows ? costs.posting : costs.idle).push_back(cost);
    }
    return costs;
}

void check(int result, sqlite3* db, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The row as the engine stores it, inserted by SQLite alone: one commit per row.
std::vector<double> measureBareInserts(const QString& folder, int rows) {
    const std::string path = (folder + "bare.abs").toStdString();
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db, "open");
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr,
                       nullptr),
          db, "pragmas");
    QStringList columns;
    QStringList marks;
    for (const db::FieldDef& f : lbdata::tableDef("LBTr0Res").storedFields()) {
        columns << f.name + ' ' + db::sqlType(f.type);
        marks << "?";
    }
    check(sqlite3_exec(db, ("CREATE TABLE LBTr0Res (" + columns.join(", ") + ")").toUtf8(), nullptr,
                       nullptr, nullptr),
          db, "create");
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             ("INSERT INTO LBTr0Res VALUES (" + marks.join(", ") + ")").toUtf8(),
                             -1, &insert, nullptr),
          db, "prepare");
    std::vector<double> costs;
    for (int i = 0; i < rows; ++i) {
        sqlite3_bind_int64(insert, 1, kExpId);
        sqlite3_bind_int(insert, 2, 1);
        sqlite3_bind_int(insert, 3, i + 1);
        for (int column = 4; column <= 12; ++column)
            sqlite3_bind_double(insert, column, 0.001 * i + column);
        sqlite3_bind_null(insert, 13);
        const Steady::time_point start = Steady::now();
        check(sqlite3_step(insert), db, "insert");
        costs.push_back(ms(Steady::now() - start));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return costs;
}

struct Latency {
    std::vector<double> values;
    int missed = 0;   // cycles whose event woke no sample of their own
    int timeouts = 0; // samples without a new cycle
};

// The real data thread wakes on the sync event and posts; the main loop runs the samples and
// the charts' redraws.
Latency measureLatency(QApplication& app, int seconds) {
    EngineRig rig(kTwoTroughs, timed(), 50);
    ChartGraph graphs[2];
    rig.engine->views().isoGraph = {&graphs[0], &graphs[1]};
    startRecording(rig);
    Clock::setInstance(nullptr);
    Latency latency;
    std::uint64_t last = 0;
    auto& engine = static_cast<TimedEngine&>(*rig.engine);
    engine.onSample = [&] {
        const Steady::time_point now = Steady::now();
        const test::SyncStamp stamp = rig.server.lastSync();
        if (stamp.sequence == last) {
            ++latency.timeouts;
            return;
        }
        if (last != 0)
            latency.missed += static_cast<int>(stamp.sequence - last - 1);
        last = stamp.sequence;
        latency.values.push_back(ms(now - stamp.setAt));
    };
    engine.DevClose();
    engine.DevOpen(false);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    engine.onSample = nullptr;
    return latency;
}

// The offscreen platform says for every chart shown that it cannot pass on size hints.
void quietOffscreen(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (!text.contains("propagateSizeHints"))
        std::fprintf(stderr, "%s%s\n", type == QtDebugMsg ? "" : "Qt: ", qPrintable(text));
}

} // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::stoi(argv[1]) : 4000;
    const int seconds = argc > 2 ? std::stoi(argv[2]) : 20;
    qdx::test::TestEnvironment environment;
    qInstallMessageHandler(quietOffscreen);
    QApplication app(argc, argv);
#ifdef NDEBUG
    std::printf("bench_lbengine (Release)\n");
#else
    std::printf("bench_lbengine (Debug)\n");
#endif
    try {
        SampleCosts standIn;
        SampleCosts charted;
        QString folder;
        {
            EngineRig rig;
            startRecording(rig);
            standIn = measureSamples(rig, samples);
            folder = QFileInfo(rig.dm->experimentFileName()).absolutePath() + '/';
        }
        {
            EngineRig rig;
            ChartGraph graphs[2];
            rig.engine->views().isoGraph = {&graphs[0], &graphs[1]};
            startRecording(rig);
            charted = measureSamples(rig, samples);
        }
        const Figures posting = figures(standIn.posting);
        print("DataReady posting a row (stand-in graphs)", posting);
        print("DataReady posting a row (two charts)", figures(charted.posting));
        print("DataReady without a row (stand-in graphs)", figures(standIn.idle));
        const Figures bare = figures(measureBareInserts(folder, int(standIn.posting.size())));
        print("bare SQLite insert, WAL, synchronous FULL", bare);
        std::printf("posting sample / bare insert (medians): %.2f x (goal <= 1.5; DataReady <= "
                    "1 ms)\n",
                    posting.median / bare.median);

        const Latency latency = measureLatency(app, seconds);
        print("sync event to DataReady (charts plotting)", figures(latency.values));
        std::printf("cycles without a sample of their own: %d, samples without a cycle: %d "
                    "(goal median <= 0.2 ms, p99 <= 5 ms)\n",
                    latency.missed, latency.timeouts);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_lbengine: %s\n", e.what());
        return 1;
    }
    return 0;
}
