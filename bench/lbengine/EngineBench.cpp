// The experiment engine's per-sample handler on a scripted device server:
//  - DataReady's cost for a sample that posts a row (the clock moves 0.2 s a sample), with the
//    stand-in graphs and with two real charts;
//  - that against a bare SQLite insert of the same row, write-ahead log with full sync, in the
//    same folder, one beside each posting sample so both meet the same load on the disk;
//  - the main loop's turn after a sample, where the charts redraw;
//  - the latency from the server setting the sync event to DataReady running, through the data
//    thread, while the engine records and the charts plot.
// Run: build/bench-bin/bench_lbengine [samples, default 4000] [latency seconds, default 20]

#include "bench/support/Percentiles.h"
#include "lbcontrol/data/LBSchema.h"
#include "platform/chart/Chart.h"
#include "tests/lbengine/EngineRig.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QEventLoop>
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

using Figures = qdx::bench::Percentiles;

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

void check(int result, sqlite3* db, const char* what) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The row as the engine stores it, inserted by SQLite alone into a file of its own in the
// same folder: write-ahead log, full sync, one commit per row.
class BareInserts {
public:
    explicit BareInserts(const QString& folder) {
        const std::string path = (folder + "bare.abs").toStdString();
        check(sqlite3_open(path.c_str(), &db_), db_, "open");
        check(sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr,
                           nullptr, nullptr),
              db_, "pragmas");
        QStringList columns;
        QStringList marks;
        for (const db::FieldDef& f : lbdata::tableDef("LBTr0Res").storedFields()) {
            columns << f.name + ' ' + db::sqlType(f.type);
            marks << "?";
        }
        check(sqlite3_exec(db_, ("CREATE TABLE LBTr0Res (" + columns.join(", ") + ")").toUtf8(),
                           nullptr, nullptr, nullptr),
              db_, "create");
        check(sqlite3_prepare_v2(
                  db_, ("INSERT INTO LBTr0Res VALUES (" + marks.join(", ") + ")").toUtf8(), -1,
                  &insert_, nullptr),
              db_, "prepare");
    }
    ~BareInserts() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    BareInserts(const BareInserts&) = delete;
    BareInserts& operator=(const BareInserts&) = delete;

    double insertOne() {
        ++rows_;
        sqlite3_bind_int64(insert_, 1, kExpId);
        sqlite3_bind_int(insert_, 2, 1);
        sqlite3_bind_int(insert_, 3, rows_);
        for (int column = 4; column <= 12; ++column)
            sqlite3_bind_double(insert_, column, 0.001 * rows_ + column);
        sqlite3_bind_null(insert_, 13);
        const Steady::time_point start = Steady::now();
        check(sqlite3_step(insert_), db_, "insert");
        const double cost = ms(Steady::now() - start);
        sqlite3_reset(insert_);
        return cost;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    int rows_ = 0;
};

struct SampleCosts {
    std::vector<double> posting;
    std::vector<double> idle;
    std::vector<double> bare;   // one bare insert beside each posting sample
    std::vector<double> redraw; // the main loop's turn after a sample: the graphs redraw
};

// The main loop between two samples: the charts' redraws, then the paints they ask for.
void idle() {
    QEventLoop loop;
    for (int turn = 0; turn < 8 && loop.processEvents(); ++turn) {
    }
}

// Each posting sample has a bare insert beside it, so both meet the same load on the disk;
// after each sample the event loop runs until it is idle, as the main loop would.
SampleCosts measureSamples(EngineRig& rig, int samples, BareInserts* bare = nullptr) {
    SampleCosts costs;
    bool posted = false;
    for (int i = 0; i < samples; ++i) {
        rig.clock().advanceMs(200);
        const int rows = rig.engine->Tr0.RowCount;
        // A sync also flushes what the disk gathered since the one before, so the bare inserts
        // go in turn just before and just after the samples expected to post (every other one).
        const bool bareFirst = bare && !posted && costs.posting.size() % 2 == 0;
        const double bareBefore = bareFirst ? bare->insertOne() : 0;
        const Steady::time_point start = Steady::now();
        rig.deliver();
        const double cost = ms(Steady::now() - start);
        posted = rig.engine->Tr0.RowCount != rows;
        (posted ? costs.posting : costs.idle).push_back(cost);
        if (posted && bare)
            costs.bare.push_back(bareFirst ? bareBefore : bare->insertOne());
        const Steady::time_point turn = Steady::now();
        idle();
        costs.redraw.push_back(ms(Steady::now() - turn));
    }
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
        {
            EngineRig rig;
            startRecording(rig);
            BareInserts bare(QFileInfo(rig.dm->experimentFileName()).absolutePath() + '/');
            standIn = measureSamples(rig, samples, &bare);
        }
        {
            EngineRig rig;
            ChartGraph graphs[2];
            rig.engine->views().isoGraph = {&graphs[0], &graphs[1]};
            startRecording(rig);
            BareInserts bare(QFileInfo(rig.dm->experimentFileName()).absolutePath() + '/');
            charted = measureSamples(rig, samples, &bare);
        }
        const Figures posting = qdx::bench::percentiles(standIn.posting);
        const Figures chartedPosting = qdx::bench::percentiles(charted.posting);
        print("DataReady posting a row (stand-in graphs)", posting);
        print("DataReady posting a row (two charts)", chartedPosting);
        print("DataReady without a row (stand-in graphs)", qdx::bench::percentiles(standIn.idle));
        print("DataReady without a row (two charts)", qdx::bench::percentiles(charted.idle));
        print("main loop after a sample (charts redraw, paint)",
              qdx::bench::percentiles(charted.redraw));
        const Figures bare = qdx::bench::percentiles(standIn.bare);
        const Figures chartedBare = qdx::bench::percentiles(charted.bare);
        print("bare SQLite insert, WAL, synchronous FULL", bare);
        print("bare SQLite insert beside the charted samples", chartedBare);
        std::printf("posting sample / bare insert (medians): %.2f x stand-in graphs, %.2f x "
                    "charts (goal <= 1.5; DataReady <= 1 ms)\n",
                    posting.median / bare.median, chartedPosting.median / chartedBare.median);

        const Latency latency = measureLatency(app, seconds);
        print("sync event to DataReady (charts plotting)", qdx::bench::percentiles(latency.values));
        std::printf("cycles without a sample of their own: %d, samples without a cycle: %d "
                    "(goal median <= 0.2 ms, p99 <= 5 ms)\n",
                    latency.missed, latency.timeouts);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_lbengine: %s\n", e.what());
        return 1;
    }
    return 0;
}
