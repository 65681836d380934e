// Single dipping on Dipper0, the manual moves of both dippers, and the dipping rows that the
// alternate machine records as well: one LBDipLay row per stroke, one LBDipRes row per sample.

#include "lbcontrol/data/LBUnits.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/engine/DipRequests.h"
#include "lbcontrol/engine/RegulatorConstants.h"
#include "lbcontrol/engine/TExpDevModule.h"

#include <cmath>

namespace qdx::lbengine {

using devlink::Device;
using lbdata::kMmPerM;

namespace {

// A stroke ends within this of its set point, mm.
constexpr double kStrokeBand_mm = 0.1;
// A manual move drives towards a set point beyond either end switch, mm.
constexpr double kManualTarget_mm = 500;
// The pressure axis of the dipping graph spans the target plus and minus this, mN/m.
constexpr double kPressureAxisBand = 5;
constexpr double kTransferAxis = 2;

} // namespace

Device* TExpDevModule::dipper(int index) const {
    return index == 0 ? Dipper0 : Dipper1;
}

const devlink::SetValues& TExpDevModule::dipperValues(int index) const {
    return index == 0 ? Dipper0Values : Dipper1Values;
}

double TExpDevModule::dipperPosition_mm(int index) const {
    return kMmPerM * readings_.value(dipper(index));
}

void TExpDevModule::setDipperLimits(int index, double limit_mmPerMin) {
    const devlink::SetValues& values = dipperValues(index);
    *values.lowerLimit = limit_mmPerMin;
    *values.upperLimit = limit_mmPerMin;
}

void TExpDevModule::setDipperTarget(int index, double target_mm) {
    *dipperValues(index).setPoint = target_mm;
}

double TExpDevModule::dipperTarget(int index) const {
    return *dipperValues(index).setPoint;
}

void TExpDevModule::installDipperRegulator(int index, bool manual) {
    const double(&b)[4] = manual ? kManualCoefficients : kRunCoefficients;
    Device* d = dipper(index);
    connection()->InstallController(*d, d,
                                    dm_.TblDev.currentRecord().asDouble(QStringLiteral("DipGain")),
                                    kSetPointFactor, kLimitScale, b[0], b[1], b[2], b[3]);
    (index == 0 ? Dipper0Regulated : Dipper1Regulated) = true;
}

void TExpDevModule::holdDipper(int index) {
    (index == 0 ? Dipper0Regulated : Dipper1Regulated) = false;
    dipper(index)->Hold();
}

void TExpDevModule::setStatus(int panel, const QString& text) {
    views_.mainWindow->setStatusText(panel, text);
}

double TExpDevModule::dipPar(const char* field) const {
    return dm_.TblDipPar.currentRecord().asDouble(QLatin1String(field));
}

void TExpDevModule::readDipLimits() {
    DipUpperLimit = dipPar("UpperLimit");
    DipLowerLimit = dipPar("LowerLimit");
}

// The barrier of the trough under the dipper, where the stroke begins; without one the start
// stays as it was.
void TExpDevModule::takeBarrierStart() {
    Device* const barrier = HeadTrough == 1 ? Barrier0 : HeadTrough == 2 ? Barrier1 : nullptr;
    if (barrier)
        BarrierStart = kMmPerM * readings_.value(barrier);
}

// Single dipping runs 2 -> 14 -> (3 or 4) -> 13 -> 5 -> (4 or 3) -> 13 ... -> 11; request 6
// stops it.
int TExpDevModule::DipStep() {
    switch (DipState) {
    case kDipStartSingle:
        return dipStart();
    case 14:
        return dipApproach();
    case 3:
    case 4:
        return dipStroke();
    case 13:
        return dipStrokeEnd();
    case 5:
        return dipWait();
    case kDipStop:
        holdDipper(0);
        setStatus(kPanelDipper1, QStringLiteral("Idle..."));
        return DipState;
    default:
        return -1;
    }
}

int TExpDevModule::dipStart() {
    if (Man0)
        Man0->Hold();
    // No speed until the stroke sets one.
    setDipperLimits(0, 0);
    installDipperRegulator(0, false);
    if (!DipResCreated) {
        DipRowCount = 0;
        dm_.DataToCalcRows.clear();
    }
    readDipLimits();
    LayerCount = 0;
    if (!Altern0)
        HeadTrough = 1;
    GraphAxes axes;
    axes.clear = true;
    axes.xItem = kDipLayerNo;
    axes.xMin = LayerCount;
    axes.xMax = LayerCount + 1;
    axes.yItem = kDipTransfer;
    axes.yMin = -kTransferAxis;
    axes.yMax = kTransferAxis;
    const double target = dm_.TblTr0Par.currentRecord().asDouble(QStringLiteral("TargetFwd"));
    axes.y2Item = kDipPressure1;
    axes.y2Min = target - kPressureAxisBand;
    axes.y2Max = target + kPressureAxisBand;
    views_.dipGraph->SetAxes(axes);
    DipGraphXChoice = views_.dipGraph->xChoice();
    setStatus(kPanelExperiment, QStringLiteral("Running..."));
    setStatus(kPanelDipper1, QStringLiteral("Dipping..."));
    DipUp = firstStrokeUp(dipperPosition_mm(0), DipUpperLimit, DipLowerLimit);
    setDipperTarget(0, DipUp ? DipUpperLimit : DipLowerLimit);
    return DipState = 14;
}

// Down to the surface first: the stroke and its rows begin there.
int TExpDevModule::dipApproach() {
    if (readings_.value(Dipper0) > 0) {
        setDipperLimits(0, dipPar("SpdDown"));
        return -DipState;
    }
    DipState = DipUp ? 3 : 4;
    takeBarrierStart();
    DipStartTime = nowSeconds();
    WriteDipLayer(false);
    return DipState;
}

// The speed is set every sample, so an edit of the parameter row takes effect at once.
int TExpDevModule::dipStroke() {
    setDipperLimits(0, dipPar(DipState == 3 ? "SpdUp" : "SpdDown"));
    const double p0 = dipperPosition_mm(0);
    if (DipLowerLimit <= p0 && p0 <= 0)
        WriteDipRow();
    if (std::abs(dipperTarget(0) - p0) <= kStrokeBand_mm)
        return DipState = 13;
    return -DipState;
}

int TExpDevModule::dipStrokeEnd() {
    WriteDipLayer(true);
    if (LayerCount < dm_.TblDipPar.currentRecord().asInteger(QStringLiteral("NoOfLayers")) - 1) {
        DipWaitStart = waitNow();
        setStatus(kPanelDipper1, QStringLiteral("Waiting..."));
        return DipState = 5;
    }
    holdDipper(0);
    setStatus(kPanelDipper1, QStringLiteral("Idle"));
    return DipState = kRequestEnd;
}

int TExpDevModule::dipWait() {
    const double wait_s = dipPar(DipUp ? "UpperDelay" : "LowerDelay");
    if (waitNow() - DipWaitStart < wait_s)
        return -DipState;
    ++LayerCount;
    readDipLimits();
    if (DipGraphXChoice == kDipLayerNo) {
        // The new stroke alone on the layer axis.
        views_.dipGraph->clearXChoice();
        GraphAxes axes;
        axes.clear = true;
        axes.xItem = kDipLayerNo;
        axes.xMin = LayerCount;
        axes.xMax = LayerCount + 1;
        views_.dipGraph->SetAxes(axes);
    }
    if (!Altern0)
        HeadTrough = 1;
    takeBarrierStart();
    DipUp = !DipUp;
    setDipperTarget(0, DipUp ? DipUpperLimit : DipLowerLimit);
    DipState = DipUp ? 3 : 4;
    setStatus(kPanelDipper1, QStringLiteral("Dipping..."));
    WriteDipLayer(false);
    return DipState;
}

// Up (7) or down (8) until the end switch ahead, the stop (6) and the zero (12).
void TExpDevModule::DipperManualStep(int index, double maxSpeed) {
    int& state = index == 0 ? Dipper0ManState : Dipper1ManState;
    int& zeroAtStop = index == 0 ? Dipper0ZeroAtStop : Dipper1ZeroAtStop;
    const int panel = index == 0 ? kPanelDipper1 : kPanelDipper2;
    Device* d = dipper(index);
    switch (state) {
    case kDipperUp:
    case kDipperDown:
        setDipperTarget(index, state == kDipperUp ? kManualTarget_mm : -kManualTarget_mm);
        setDipperLimits(index, maxSpeed);
        installDipperRegulator(index, true);
        setStatus(panel, state == kDipperUp ? QStringLiteral("Moving Up...")
                                            : QStringLiteral("Moving Down..."));
        state = 9;
        break;
    case 9: {
        setDipperLimits(index, maxSpeed);
        const int status = readings_.status(d);
        const double target = dipperTarget(index);
        if ((status == kDipperUpperSwitch && target > 0) ||
            (status == kDipperLowerSwitch && target < 0)) {
            holdDipper(index);
            state = kDipperStop;
            if (zeroAtStop == kZeroAtStop) {
                d->SimpleCommand(kZero);
                zeroAtStop = 0;
            }
        }
        break;
    }
    case kDipperStop:
        holdDipper(index);
        views_.dipperWindow->showDipperStopDown(index);
        setStatus(panel, QStringLiteral("Idle..."));
        state = 0;
        break;
    case kDipperZero:
        d->SimpleCommand(kZero);
        state = 0;
        break;
    default:
        break;
    }
}

// Rows go nowhere while the head stands at the centre, before the experiment file exists, and
// after the experiment was deleted.
bool TExpDevModule::dipRowsStopped() const {
    return HeadTrough == 0 || !FileCreated || dm_.experimentDeleted();
}

// The first row of an experiment creates the table in its file.
void TExpDevModule::openDipTable(db::Table& table, bool created) {
    if (created)
        return;
    if (!table.exists())
        table.createTable();
    table.open();
}

// The stroke's row: appended at its start, TotalTR set at its end. The row is kept by its
// position (rows are only ever appended), so a grid that moved the cursor does not matter.
void TExpDevModule::WriteDipLayer(bool finish) {
    if (dipRowsStopped())
        return;
    db::Table& table = dm_.TblDipLay;
    openDipTable(table, DipLayCreated);
    if (!finish) {
        db::Record row = table.newRecord();
        row.setValue(QStringLiteral("Exp_ID"), dm_.TblExp.value(QStringLiteral("Exp_ID")));
        row.setValue(QStringLiteral("LayerNo"), LayerCount);
        row.setValue(QStringLiteral("Direction"), DipUp);
        row.setValue(QStringLiteral("UpperLimit"), DipUpperLimit);
        row.setValue(QStringLiteral("LowerLimit"), DipLowerLimit);
        row.setValue(QStringLiteral("Trough"), HeadTrough);
        row.setValue(QStringLiteral("BarrierStart"), BarrierStart);
        table.appendRecord(row);
        strokeRow_ = table.recNo();
        strokeLayer_ = row;
        dm_.DataToCalcRows.clear();
    } else if (strokeRow_ >= 0 && strokeRow_ < table.recordCount()) {
        table.moveTo(strokeRow_);
        table.edit();
        if (lastDipRow_.count() > 0) {
            db::Record last = lastDipRow_;
            dm_.TblDipResCalcFields(last, strokeLayer_);
            table.setValue(QStringLiteral("TotalTR"), last.value(QStringLiteral("CumTR")));
        }
        table.post();
    }
    DipLayCreated = true;
    DipLastRowTime =
        nowSeconds() - dm_.TblDev.currentRecord().asInteger(QStringLiteral("SampleInterval"));
}

LayerInputs TExpDevModule::layerInputs() const {
    LayerInputs in;
    in.expKind = ExpKind;
    in.up = DipUp;
    in.layerCount = LayerCount;
    in.p0_mm = dipperPosition_mm(0);
    in.p1_mm = Dipper1 ? dipperPosition_mm(1) : 0;
    in.upperLimit_mm = DipUpperLimit;
    in.lowerLimit_mm = DipLowerLimit;
    in.geometry = altGeometry_;
    return in;
}

double TExpDevModule::DipLayerValue() {
    return layerQuantities(layerInputs()).layer;
}

double TExpDevModule::DipLayerMm() {
    return layerQuantities(layerInputs()).layer_mm;
}

double TExpDevModule::DipDepthMm() {
    return layerQuantities(layerInputs()).depth_mm;
}

// One row at most every SampleInterval whole seconds (0: every sample). Its calculated fields
// are those of the running stroke.
void TExpDevModule::WriteDipRow() {
    if (dipRowsStopped())
        return;
    const double now = nowSeconds();
    if (now - DipLastRowTime <
        dm_.TblDev.currentRecord().asInteger(QStringLiteral("SampleInterval")))
        return;
    db::Table& table = dm_.TblDipRes;
    openDipTable(table, DipResCreated);
    DipLastRowTime = now;
    ++DipRowCount;
    const LayerQuantities layer = layerQuantities(layerInputs());
    db::Record row = table.newRecord();
    row.setValue(QStringLiteral("Exp_ID"), dm_.TblExp.value(QStringLiteral("Exp_ID")));
    row.setValue(QStringLiteral("LayerNo"), LayerCount);
    row.setValue(QStringLiteral("Record_no"), DipRowCount);
    row.setValue(QStringLiteral("Time"), now - DipStartTime);
    row.setValue(QStringLiteral("Layer"), layer.layer);
    row.setValue(QStringLiteral("Layer_mm"), layer.layer_mm);
    row.setValue(QStringLiteral("Depth_mm"), layer.depth_mm);
    fillDipDevices(row);
    lbdata::DataToCalc& calc = dm_.CurrentDataToCalc;
    calc.Layer_mm = layer.layer_mm;
    if (Barrier0)
        calc.Barrier0 = readings_.value(Barrier0);
    if (Barrier1)
        calc.Barrier1 = readings_.value(Barrier1);
    dm_.TblDipResCalcFields(row, strokeLayer_);
    table.appendRecord(row);
    dm_.DataToCalcRows.push_back(calc);
    views_.dipGraph->AddPoint(row);
    lastDipRow_ = row;
    DipResCreated = true;
}

// The devices of a dipping row, raw; an absent device leaves its fields empty.
void TExpDevModule::fillDipDevices(db::Record& row) const {
    const struct {
        Device* device;
        const char* value;
        const char* speed;
    } drives[] = {{Balance0, "Balance0", nullptr},        {Balance1, "Balance1", nullptr},
                  {Dipper0, "Dipper0", "Dipper0_spd"},    {Dipper1, "Dipper1", "Dipper1_spd"},
                  {Barrier0, "Barrier0", "Barrier0_spd"}, {Barrier1, "Barrier1", "Barrier1_spd"}};
    for (const auto& d : drives) {
        if (!d.device)
            continue;
        row.setValue(QLatin1String(d.value), readings_.value(d.device));
        if (d.speed)
            row.setValue(QLatin1String(d.speed), readings_.value(d.device, 1));
    }
    recordAuxiliaries(row, *this, live_);
}

// "Nothing recorded yet!": the stroke row begun before any sample goes with the empty sample
// table, so the next Start does not repeat LayerNo 0.
void TExpDevModule::discardDipTables() {
    if (!dm_.dbLBData.isOpen() || dm_.experimentDeleted())
        return;
    for (db::Table* table : {&dm_.TblDipRes, &dm_.TblDipLay}) {
        if (table->exists())
            table->deleteTable();
        else
            table->close();
    }
    DipResCreated = false;
    DipLayCreated = false;
    forgetStroke();
}

void TExpDevModule::forgetStroke() {
    strokeRow_ = -1;
    strokeLayer_ = db::Record();
    lastDipRow_ = db::Record();
}

} // namespace qdx::lbengine
