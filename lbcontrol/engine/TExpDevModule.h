#pragma once
// The experiment device module of the LB control program: it owns the device link and, in its
// per-sample handler DataReady, everything that happens while an experiment runs. Once per
// server bus cycle (or after 3000 ms without one) it reads every device once, refreshes the
// readout, feeds the outside links, takes the requests that windows wrote, creates the
// experiment file, runs the barrier machines and the dipping steps, and ends the parts of the
// experiment. Windows never act on devices: they write requests and flags, and talk to the
// engine's views (EngineViews) only through the interfaces here. Main thread only.

#include "devlink/client/TDevModule.h"
#include "lbcontrol/engine/DipFormulas.h"
#include "lbcontrol/engine/EngineViews.h"
#include "lbcontrol/engine/SampleBoundary.h"
#include "lbcontrol/engine/SampleReadings.h"
#include "lbcontrol/engine/StandInViews.h"
#include "lbcontrol/engine/TroughRun.h"
#include "platform/db/Record.h"

#include <QString>

#include <array>
#include <ctime>
#include <memory>
#include <vector>

namespace qdx::db {
class Table;
}

namespace qdx::lbdata {
class TDMExp;
class TLBDataModule;
} // namespace qdx::lbdata

namespace qdx::listcompiler {
class TMiniParser;
}

namespace qdx::lbengine {

class BarrierMachine;

class TExpDevModule : public devlink::TDevModule {
    Q_OBJECT
public:
    // The windows need not exist yet: the stand-ins answer until the main window sets its own.
    TExpDevModule(lbdata::TLBDataModule& common, lbdata::TDMExp& dm, QObject* parent = nullptr);
    ~TExpDevModule() override;

    // The windows and links; the main window points them at its own as it creates them.
    EngineViews& views() { return views_; }
    // Until the main window sets its own.
    StandInViews& standIns() { return standIns_; }

    void SetExpReady(bool v);
    void SetTr0Running(bool v);
    void SetTr1Running(bool v);
    void SetDipRunning(bool v);

    // The barrier machines, one implementation run for each trough.
    int Tr0Step();
    int Tr1Step();
    void Tr0ManualStep(double maxSpeed);
    void Tr1ManualStep(double maxSpeed);
    void Tr0SafetyStop();
    void Tr1SafetyStop();
    void RecordTr0Row(double interval);
    void RecordTr1Row(double interval);
    // The state of trough 1 for the remote control (see barrierStateCode).
    int Tr0BarrierState();
    // trough 0 or 1.
    double BarrierSpeedLimit(int compType, int trough, double par1, double rate);
    double BarrierSetPoint(int targetType, int trough, bool ramp, double rate, double target);
    void GrabBamImage();

    // The Rec On and Rec Off actions of a trough (0 or 1): the window's buttons and the
    // recording options run them.
    void recordOn(int trough);
    void recordOff(int trough);
    // What the set-up dialog's Start resets of the engine's progress.
    void resetProgress();

    TroughRun& trough(int index) { return index == 0 ? Tr0 : Tr1; }

    // Dipping: the stroke row (LBDipLay), the sample row (LBDipRes) and the layer quantities
    // of the sample being handled. Nothing is written while the head stands at the centre, nor
    // for an experiment that was deleted.
    void WriteDipLayer(bool finish);
    void WriteDipRow();
    double DipLayerValue();
    double DipLayerMm();
    double DipDepthMm();
    // "Nothing recorded yet!": the empty dipping tables go, so a new stroke starts afresh.
    void discardDipTables();

    // Alternate dipping: the dipping speed of the running part into both dippers' limits; the
    // trough of the running part (and the head sent there with move); the head and clip
    // commands, each sent only when the head does not already report it.
    void AltSetDipSpeed();
    int AltTrough(bool move, int speedCode);
    // target: 1 rear, 2 front, 0 centre; the dipper window's trough buttons use speed code 0.
    void AltMoveHead(int target, int speedCode);
    // clip: 4 or 8 (clip 1), 16 or 32 (clip 2).
    void AltSetClip(int clip);
    // The programme of the automatic method; the module owns it (null: none selected).
    void setSequence(std::unique_ptr<listcompiler::TMiniParser> programme);
    listcompiler::TMiniParser* sequence() const { return sequence_.get(); }
    // The Manual page's trough: 0 centre, 1 rear, 2 front.
    void setManualTrough(int trough) { manualTrough_ = trough; }
    int manualTrough() const { return manualTrough_; }

    // Requests and states (windows write the requests; the handler copies them).
    TroughRun Tr0;
    TroughRun Tr1;
    int DipState = 0;
    int DipRequest = 0;
    int DipStepResult = 0;
    int Dipper0ManState = 0;
    int Dipper0ManRequest = 0;
    int Dipper0ZeroAtStop = 0;
    int Dipper1ManState = 0;
    int Dipper1ManRequest = 0;
    int Dipper1ZeroAtStop = 0;
    int AltManState = 0;
    int AltManRequest = 0;

    int ExpKind = 0; // 0 isotherm, 1 dipping, 2 alternate dipping
    int ExpWasRunning = 0;
    int AltMethod = 0;
    bool Bam0GrabRequest = false;
    bool Bam1GrabRequest = false;
    int BamLiftDirection = 0; // 1 up, -1 down
    devlink::Device* BamLift = nullptr;
    double DipLastRowTime = 0;
    double DipStartTime = 0;
    double BamStartPressure = 0;
    double BamPressureStep = 0;
    double BamTimeStep = 0;
    bool DipResCreated = false;
    bool DipLayCreated = false;
    bool ExpRunning = false;
    bool FileCreated = false;
    bool DipParCopied = false;
    bool Dipper0Regulated = false;
    bool Dipper1Regulated = false;
    bool KeepPressureControl = false;
    bool BamJpeg = true;
    bool ExpReady = false;
    bool DipRunning = false;
    std::time_t LastSendTime;
    int LayerCount = 0;
    bool DipUp = false; // the running stroke goes up
    int DipRowCount = 0;
    double DipUpperLimit = 0;
    double DipLowerLimit = 0;
    double BarrierStart = 0;
    int AltHeadStatus = 0;
    int HeadTrough = -1;
    int AltHeadBits2 = 0;
    int AltHeadBits4 = 0;
    int AltHeadMask0 = 0;
    int AltHeadMask2 = 0;
    int AltHeadMask4 = 0;
    double BamLastPressure = 0;
    double BamLastTime = 0;
    double BamPressure = 0;
    QString BamImageName;
    QString BamImagePath;
    bool BamLiftToggle = false;
    // time() at which the wait at a stroke end (or of the alternate machine) began.
    double DipWaitStart = 0;
    // The dipping graph's X item when dipping started.
    int DipGraphXChoice = 0;

protected:
    // The boundary of a sample: a nested sample from the handler's own processing of messages
    // is skipped unless it ends the link, an exception is shown once (see the .cpp).
    void DataMessage(const MessageEvent& message) override;
    void DataReady(const MessageEvent& message) override;
    void DevOpened() override;
    void endRunsOnLostLink() override;

    // The dipping and alternate-dipping machines, run by the per-sample handler; each returns
    // the new state, minus the state while waiting, -1 for a state it does not handle.
    virtual int DipStep();
    virtual int AltStep();
    virtual void DipperManualStep(int dipper, double maxSpeed);
    virtual void AltHeadInitStep();

private:
    friend class BarrierMachine;

    void showReadout();
    void readTroughs(ReadoutTexts& texts);
    void readAuxiliaries(ReadoutTexts& texts);
    void publish();
    void serveBamLift();
    void followAltHead();
    void takeRequests();
    void switchRecording();
    void prepareExperimentFile();
    void autoGrabBam();
    void runTroughs();
    void runDipping();
    void endParts();
    void endExperiment();
    void processPendingMessages();
    double nowSeconds() const;
    // time() in whole seconds, for the waits.
    static double waitNow();
    const Capabilities& caps() const { return views_.mainWindow->capabilities(); }
    BarrierMachine& machine(int trough) { return *machines_[trough]; }

    // Dipping (LBDipMethod.cpp): dipper 0 or 1.
    devlink::Device* dipper(int index) const;
    const devlink::SetValues& dipperValues(int index) const;
    double dipperPosition_mm(int index) const;
    void setDipperLimits(int index, double limit_mmPerMin);
    void setDipperTarget(int index, double target_mm);
    double dipperTarget(int index) const;
    void installDipperRegulator(int index, bool manual);
    void holdDipper(int index);
    void setStatus(int panel, const QString& text);
    double dipPar(const char* field) const;
    void readDipLimits();
    void takeBarrierStart();
    int dipStart();
    int dipApproach();
    int dipStroke();
    int dipStrokeEnd();
    int dipWait();
    bool dipRowsStopped() const;
    static void openDipTable(db::Table& table, bool created);
    void forgetStroke();
    LayerInputs layerInputs() const;
    void fillDipDevices(db::Record& row) const;

    // Alternate dipping (LBAltMethod.cpp).
    int altStart();
    void readAltGeometry();
    int altPartDone(bool nowUp, int next);
    int altAfterPart();
    int altNextCycle();
    int altFinish();
    int altLiftForTurn();
    double altWaitDown() const;
    double altWaitUp() const;
    void altGraphAxes();
    // The dipper within band of its set value.
    bool altNear(int index, double band_mm) const;
    bool atSwitch(int index, int status) const;
    bool altSettled(int index, int endSwitch);
    void setAltPanels(const QString& dipper0, const QString& dipper1);

    lbdata::TLBDataModule& common_;
    lbdata::TDMExp& dm_;
    StandInViews standIns_;
    EngineViews views_;
    std::array<std::unique_ptr<BarrierMachine>, 2> machines_;
    SampleReadings readings_;
    LiveValues live_;
    SampleBoundary boundary_;
    // A failed file creation or parameter copy is not tried again before the next Start.
    bool fileFailed_ = false;

    // The running stroke's LBDipLay row: its position in the table and its values, so the
    // samples and the stroke's end use it whatever row a grid made current.
    int strokeRow_ = -1;
    db::Record strokeLayer_;
    db::Record lastDipRow_; // the last LBDipRes row, calculated fields included

    // Alternate dipping.
    std::unique_ptr<listcompiler::TMiniParser> sequence_;
    std::vector<double> altValues_; // the current record of the programme
    AltRecord altRecord_;
    AltGeometry altGeometry_;
    double previousWaitUp_s_ = 0;
    int manualTrough_ = 0;
    int altCycleCount_ = 0;
    double altOffset_ = 0; // 0.5 from the first clip hand-over on, mm
    double altSpeed_ = 0;  // S, mm/min
    int turnTarget_ = 0;   // the head position being turned to
};

} // namespace qdx::lbengine
