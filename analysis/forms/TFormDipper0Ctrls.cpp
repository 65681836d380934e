/*
 * Binds the dipping parameter form. The single-dipping edits and the Horizontal check box go to
 * DSDipPar, and the manual, repeat and auto edits go to DSAltPar. The widgets need only this
 * binding and no slots of their own. showPage selects the PCDipMethod tab by the Page value.
 */
#include "analysis/forms/TFormDipper0Ctrls.h"

#include "analysis/data/TDMExp.h"

#include "ui_TFormDipper0Ctrls.h"

namespace qdx::analysisforms {

TFormDipper0Ctrls::TFormDipper0Ctrls(analysisdata::TDMExp& data, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TFormDipper0Ctrls>()) {
    ui_->setupUi(this);
    const std::pair<dbwidgets::DbEdit*, const char*> dipPar[] = {
        {ui_->DBEUpperLimit, "UpperLimit"}, {ui_->DBESpdUp, "SpdUp"},
        {ui_->DBEUpperDelay, "UpperDelay"}, {ui_->DBELowerLimit, "LowerLimit"},
        {ui_->DBESpdDown, "SpdDown"},       {ui_->DBELowerDelay, "LowerDelay"},
        {ui_->DBENoOfLayers, "NoOfLayers"}, {ui_->DBEIgnoreFirst, "IgnoreFirst"},
        {ui_->DBEAveraging, "Averaging"}};
    for (const auto& [edit, field] : dipPar)
        edit->setField(&data.DSDipPar, QLatin1String(field));
    // Horizontal is a check box, so it is bound apart from the edits.
    ui_->DBCBHorizontal->setField(&data.DSDipPar, QStringLiteral("Horizontal"));
    // IgnoreFirst and Averaging are bound three times, once per alternate method page, so the
    // manual, repeat and auto pages all show the same AltPar values.
    const std::pair<dbwidgets::DbEdit*, const char*> altPar[] = {
        {ui_->DBEManSpdDown, "ManSpdDown"},
        {ui_->DBEManSpdUp, "ManSpdUp"},
        {ui_->DBEManIgnoreFirst, "IgnoreFirst"},
        {ui_->DBEManAveraging, "Averaging"},
        {ui_->DBETroughDown1, "TroughDown1"},
        {ui_->DBESpdDown1, "SpdDown1"},
        {ui_->DBEWaitDown1, "WaitDown1"},
        {ui_->DBETroughUp1, "TroughUp1"},
        {ui_->DBESpdUp1, "SpdUp1"},
        {ui_->DBEWaitUp1, "WaitUp1"},
        {ui_->DBENoOfCycles1, "NoOfCycles1"},
        {ui_->DBETroughDown2, "TroughDown2"},
        {ui_->DBESpdDown2, "SpdDown2"},
        {ui_->DBEWaitDown2, "WaitDown2"},
        {ui_->DBETroughUp2, "TroughUp2"},
        {ui_->DBESpdUp2, "SpdUp2"},
        {ui_->DBEWaitUp2, "WaitUp2"},
        {ui_->DBENoOfCycles2, "NoOfCycles2"},
        {ui_->DBERepIgnoreFirst, "IgnoreFirst"},
        {ui_->DBERepAveraging, "Averaging"},
        {ui_->DBEAutoIgnoreFirst, "IgnoreFirst"},
        {ui_->DBEAutoAveraging, "Averaging"},
        {ui_->DBEAutoFile, "AutoFile"}};
    for (const auto& [edit, field] : altPar)
        edit->setField(&data.DSAltPar, QLatin1String(field));
}

TFormDipper0Ctrls::~TFormDipper0Ctrls() = default;

void TFormDipper0Ctrls::showPage(Page page) {
    // Page values serve directly as tab indices, so the enum order Single, Manual, Repeat, Auto
    // must match the tab order of PCDipMethod.
    ui_->PCDipMethod->setCurrentIndex(page);
}

} // namespace qdx::analysisforms
