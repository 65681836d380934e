#pragma once
// The trough monitor's device module: it owns the device link and, in its per-sample handler
// DataReady, everything of a run. Once per server bus cycle (or after 3000 ms without one) it
// reads every device once, refreshes the readout, publishes the live values, serves the BAM
// elevator, takes the run window's requests, creates the experiment file when a run begins,
// and steps the run machine, which records one LBTr0Res row per sample interval, and the
// balance zeroing. It drives no barrier. Windows never act on devices: the run window calls
// the actions below, which only set requests and flags. Main thread only.

#include "devlink/client/TDevModule.h"
#include "lbcontrol/engine/SampleBoundary.h"
#include "lbcontrol/engine/SampleReadings.h"
#include "troughmonitor/engine/MonitorViews.h"
#include "troughmonitor/engine/StandInMonitorViews.h"

#include <QString>
#include <QVariant>

#include <ctime>

namespace qdx::lbdata {
class TDMExp;
class TLBDataModule;
} // namespace qdx::lbdata

namespace qdx::tmengine {

// States of the run machine (Tr0State) and the requests that lead there.
enum RunState : int {
    kRunIdle = 0,
    kRunStart = 2,
    kRunStop = 3,
    kRunEnded = 11,
    kRunRecording = 12,
};

// Zeroing requests (Tr0ZeroRequest): the balance of trough 1 or 2.
enum ZeroRequest : int {
    kZeroBalance0 = 18,
    kZeroBalance1 = 19,
};

// Rows are never closer than this, whatever the sample interval.
inline constexpr double kMinRowInterval_s = 0.1;

class TExpDevModule : public devlink::TDevModule {
    Q_OBJECT
public:
    // The windows need not exist yet: the stand-ins answer until the main window sets its own.
    TExpDevModule(lbdata::TLBDataModule& common, lbdata::TDMExp& dm, QObject* parent = nullptr);
    ~TExpDevModule() override;

    MonitorViews& views() { return views_; }
    StandInMonitorViews& standIns() { return standIns_; }

    // One step of the run machine: the new state, -1 in a state it does not handle.
    int Tr0Step();
    // Records one row when the interval (s, at least 0.1) has passed since the last.
    void RecordTr0Row(double interval);
    void Tr0ZeroStep();
    // Names the image from the wall clock and asks the BAM server for it.
    void GrabBamImage();

    // The run window's actions. Go starts (or resumes) the run, unless the link is lost; Stop
    // asks what to keep and ends it; ZeroBal zeroes a balance (0 or 1) at the next sample when
    // it exists.
    void SBGoClick();
    void SBStopClick();
    void BtZeroBalClick(int balance);
    // The set-up dialog's Start: a new experiment, nothing of it created yet.
    void resetProgress();
    // At program end: the BAM elevator is held, so it is not left moving.
    void holdDevicesAtClose();

    int Tr0State = kRunIdle;
    int Tr0Request = 0;
    int Tr0ZeroState = 0;
    int Tr0ZeroRequest = 0;
    int BamLiftDirection = 0; // 1 up, -1 down, 0 stopped
    devlink::Device* BamLift = nullptr;
    double Tr0LastRowTime = 0;
    double Tr0StartTime = 0;
    bool Tr0RowsRecorded = false;
    bool ExpRunning = false;
    bool Tr0RecOn = false;
    bool FileCreated = false;
    bool Tr0ResCreated = false;
    bool BamJpeg = true;
    bool Bam0GrabRequest = false;
    std::time_t LastSendTime = 0;
    int Tr0RowCount = 1;
    QString BamImageName;
    QString BamImagePath;
    bool BamLiftToggle = false;

protected:
    void DataMessage(const MessageEvent& message) override;
    void DataReady(const MessageEvent& message) override;
    void DevOpened() override;
    void endRunsOnLostLink() override;

private:
    void showReadout();
    void publish();
    void serveBamLift();
    void takeRequests();
    void prepareExperimentFile();
    void endRun();
    void fillRow(db::Record& row, double now) const;
    double nowSeconds() const;
    double sampleInterval() const;
    const MonitorCapabilities& caps() const { return views_.mainWindow->capabilities(); }

    lbdata::TLBDataModule& common_;
    lbdata::TDMExp& dm_;
    StandInMonitorViews standIns_;
    MonitorViews views_;
    lbengine::SampleBoundary boundary_;
    lbengine::SampleReadings readings_;
    lbengine::LiveValues live_;
    // A failed file creation is not tried again before the next Start.
    bool fileFailed_ = false;
    // The Exp_ID of the experiment file the rows go into.
    QVariant fileExpId_;
};

} // namespace qdx::tmengine
