// TDMExp: the calculated-field handlers and the state they read (the layer lookup and the
// compressibility pass).

#include "analysis/data/TDMExp.h"

namespace qdx::analysisdata {

double TDMExp::CoatedAreaVertical(double depth_mm) const {
    return lbdata::coatedAreaVertical(setup_.substrate, depth_mm);
}

double TDMExp::CoatedAreaHorizontal() const {
    return lbdata::coatedAreaHorizontal(setup_.substrate);
}

void TDMExp::BuildLayerLookup() {
    // An inactive or empty lookup cursor leaves LayerLookup as it was; otherwise the lookup is
    // rebuilt from the current layer's records in the cursor's order, reading only the three
    // fields.
    if (!TblLUDipRes.isActive() || TblLUDipRes.isEmpty())
        return;
    LayerLookup.clear();
    TblLUDipRes.forEachRecord(
        [this](const db::Record& r) {
            LayerLookup.push_back({r.asDouble(QStringLiteral("Layer_mm")),
                                   r.asDouble(QStringLiteral("Barrier0")),
                                   r.asDouble(QStringLiteral("Barrier1"))});
        },
        QStringList{QStringLiteral("Layer_mm"), QStringLiteral("Barrier0"),
                    QStringLiteral("Barrier1")});
}

double TDMExp::BarrierAtDepth(int trough, double averaging_mm, double layer_mm) {
    // Trough 0 returns 0 before the lookup is built or read.
    if (trough == 0)
        return 0;
    if (LayerLookup.empty())
        BuildLayerLookup();
    return lbdata::barrierAtDepth(LayerLookup, trough, averaging_mm, layer_mm);
}

void TDMExp::BeginCompressPass(int trough) {
    // A running pass is ended first, so the shared arrays hold only one trough's values at a time.
    EndCompressPass();
    db::Table& table = trough == 2 ? TblTr1Res : TblTr0Res;
    // Field positions come from Tr0Res's layout for either trough; only the balance field differs.
    const int barrier = isothermFields_->Barrier;
    const int balance = trough == 2 ? isothermFields_->Balance1 : isothermFields_->Balance0;
    CompressBarrier.reserve(size_t(table.recordCount()));
    CompressBalance.reserve(size_t(table.recordCount()));
    table.forEachRecord(
        [&](const db::Record& r) {
            CompressBarrier.push_back(r.value(barrier).toDouble());
            CompressBalance.push_back(r.value(balance).toDouble());
        },
        QStringList{QStringLiteral("Barrier"),
                    trough == 2 ? QStringLiteral("Balance1") : QStringLiteral("Balance0")});
    CompressCount = int(CompressBarrier.size());
    (trough == 2 ? CompressPass1 : CompressPass0) = CompressCount > 1;
    // Recalculated so the records pick up the pass at once.
    table.recalculate();
}

void TDMExp::EndCompressPass() {
    const bool wasOn = CompressPass0 || CompressPass1;
    CompressBalance.clear();
    CompressBarrier.clear();
    CompressCount = 0;
    CompressPass0 = CompressPass1 = false;
    // The tables are recalculated only when a pass was on, so a call with no pass running re-reads
    // nothing.
    if (wasOn) {
        TblTr0Res.recalculate();
        TblTr1Res.recalculate();
    }
}

void TDMExp::TblExpCalcFields(db::Record& r) const {
    // Records with a negative recNo get no Exp calculated fields.
    if (r.recNo() >= 0)
        expFields(r);
}

void TDMExp::TblTr0ResCalcFields(db::Record& r) const {
    // Each trough passes its own first-row values and pass flag together with the shared compress
    // arrays.
    isothermFields(r, *isothermFields_, setup_,
                   {false, FirstBarrier0, StartAreaPerMolecule0, CompressPass0, &CompressBarrier,
                    &CompressBalance});
}

void TDMExp::TblTr1ResCalcFields(db::Record& r) const {
    isothermFields(r, *isothermFields_, setup_,
                   {true, FirstBarrier1, StartAreaPerMolecule1, CompressPass1, &CompressBarrier,
                    &CompressBalance});
}

void TDMExp::TblDipLayCalcFields(db::Record& r) const {
    layerFields(r);
}

// Not const because it may build LayerLookup; nothing is calculated while DipLay is closed or
// empty, and the current DipPar and AltPar rows supply the Horizontal flag and the averaging
// distance.
void TDMExp::TblDipResCalcFields(db::Record& r) {
    if (!TblDipLay.isActive() || TblDipLay.isEmpty())
        return;
    if (LayerLookup.empty())
        BuildLayerLookup();
    const DippingState s{
        &TblDipLay.currentRecord(),
        TblDipPar.currentRecord().asBoolean(QStringLiteral("Horizontal")),
        averagingDistance(setup_.programId, TblDipPar.currentRecord(), TblAltPar.currentRecord()),
        &LayerLookup};
    dippingFields(r, setup_, s);
}

void TDMExp::TblLU2DipResCalcFields(db::Record& r) const {
    layerLookupFields(r);
}

void TDMExp::TblTr0ParCalcFields(db::Record& r) const {
    barrierParameterFields(r);
}

void TDMExp::TblTr1ParCalcFields(db::Record& r) const {
    barrierParameterFields(r);
}

void TDMExp::TblCalcCalcFields(db::Record& r) const {
    calcFields(r);
}

} // namespace qdx::analysisdata
