/*
 * Binds every edit of the trough parameter form to a field of one data source, then re-runs adapt
 * on each dataChanged so the visible edits match the current row's CompType and NoOfCycles. The
 * two subclasses differ only in the TDMExp data source they show and in the window title.
 */
#include "analysis/forms/TFormBarrierCtrls.h"

#include "analysis/data/TDMExp.h"

#include "ui_TFormBarrierCtrls.h"

namespace qdx::analysisforms {

TFormBarrierCtrls::TFormBarrierCtrls(db::DataSource& source, const QString& caption,
                                     QWidget* parent)
    : QWidget(parent), source_(source), ui_(std::make_unique<Ui::TFormBarrierCtrls>()) {
    ui_->setupUi(this);
    setWindowTitle(caption);
    // The RateHdr and Par1Hdr fields each label two edits, one for compression and one for
    // expansion.
    const std::pair<dbwidgets::DbEdit*, const char*> edits[] = {
        {ui_->DBECompType, "CompTypeAsText"},
        {ui_->DBETargetType, "TargetTypeAsText"},
        {ui_->DBECTargetHdr, "CTargetHdr"},
        {ui_->DBECTarget, "CTarget"},
        {ui_->DBERateHdr, "RateHdr"},
        {ui_->DBECRate, "CRate"},
        {ui_->DBEPar1Hdr, "Par1Hdr"},
        {ui_->DBECPar1, "CPar1"},
        {ui_->DBEWaitBefore, "WaitBefore"},
        {ui_->DBEPar2Hdr, "Par2Hdr"},
        {ui_->DBECPar2, "CPar2"},
        {ui_->DBEPar3Hdr, "Par3Hdr"},
        {ui_->DBECPar3, "CPar3"},
        {ui_->DBEETargetHdr, "ETargetHdr"},
        {ui_->DBEETarget, "ETarget"},
        {ui_->DBERateHdr2, "RateHdr"},
        {ui_->DBEERate, "ERate"},
        {ui_->DBEPar1Hdr2, "Par1Hdr"},
        {ui_->DBEEPar1, "EPar1"},
        {ui_->DBEDelayFwd, "DelayFwd"},
        {ui_->DBEDelayBwd, "DelayBwd"},
        {ui_->DBERateMaxFwd, "RateMaxFwd"},
        {ui_->DBERateMaxBwd, "RateMaxBwd"},
        {ui_->DBEGain, "Gain"},
        {ui_->DBENoOfCycles, "NoOfCycles"}};
    for (const auto& [edit, field] : edits)
        edit->setField(&source_, QLatin1String(field));
    // Connecting before the first adapt lets the view match the row at construction and follow
    // every later change.
    connect(&source_, &db::DataSource::dataChanged, this, &TFormBarrierCtrls::adapt);
    adapt();
}

TFormBarrierCtrls::~TFormBarrierCtrls() = default;

void TFormBarrierCtrls::adapt() {
    db::Table* table = source_.table();
    // With no table, an inactive one or no row, the widgets keep whatever visibility they had.
    if (!table || !table->isActive() || table->isEmpty())
        return;
    QWidget* const firstPar[] = {ui_->DBEPar1Hdr, ui_->DBECPar1};
    QWidget* const morePars[] = {ui_->DBEPar2Hdr, ui_->DBECPar2, ui_->DBEPar3Hdr, ui_->DBECPar3};
    QWidget* const expansionPar[] = {ui_->DBEPar1Hdr2, ui_->DBEEPar1};
    auto show = [](auto& widgets, bool visible) {
        for (QWidget* w : widgets)
            w->setVisible(visible);
    };
    // CompType 0 and 2 hide all optional parameters, 1 shows the first with its expansion
    // counterpart, 3 shows the first three compression parameters, and any other value leaves
    // visibility unchanged.
    switch (table->value(QStringLiteral("CompType")).toInt()) {
    case 0:
    case 2:
        show(firstPar, false);
        show(morePars, false);
        show(expansionPar, false);
        break;
    case 1:
        show(firstPar, true);
        show(expansionPar, true);
        show(morePars, false);
        break;
    case 3:
        show(firstPar, true);
        show(morePars, true);
        show(expansionPar, false);
        break;
    default:
        break;
    }
    // The expansion group shows only from two cycles up: NoOfCycles 1 hides it, 2 shows it.
    ui_->GBExpPar->setVisible(table->value(QStringLiteral("NoOfCycles")).toInt() > 1);
}

TFormBarrier0Ctrls::TFormBarrier0Ctrls(analysisdata::TDMExp& data, QWidget* parent)
    : TFormBarrierCtrls(data.DSTr0Par, QStringLiteral("Trough1 Parameters"), parent) {}

TFormBarrier1Ctrls::TFormBarrier1Ctrls(analysisdata::TDMExp& data, QWidget* parent)
    : TFormBarrierCtrls(data.DSTr1Par, QStringLiteral("Trough2 Parameters"), parent) {}

} // namespace qdx::analysisforms
