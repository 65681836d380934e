/*
 * Binds the instrument dialog's edits and check boxes to the LBDev row through DSDev, but leaves
 * the choice boxes unbound. Each choice writes its index, together with the values that belong to
 * it, through setFields, which first puts the row into edit. FormShow loads those boxes from the
 * row when the program shows the dialog. OK posts and reject cancels, so every change stays in one
 * open edit until one of them ends it. The reduced layout only hides and moves groups, and their
 * fields stay bound.
 */
#include "lbcontrol/forms/TFormInstrument.h"

#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/forms/InstrumentTables.h"
#include "platform/app/Application.h"
#include "ui_TFormInstrument.h"

#include <QButtonGroup>
#include <QShowEvent>
#include <QSignalBlocker>

namespace qdx::lbforms {

TFormInstrument::TFormInstrument(lbdata::TDMExp& exp, lbdata::TLBDataModule& common,
                                 QWidget* parent, InstrumentGroups groups)
    : QDialog(parent), exp_(exp), common_(common), ui_(std::make_unique<Ui::TFormInstrument>()),
      balUsage_(new QButtonGroup(this)) {
    ui_->setupUi(this);
    bindFields();
    // The handlers hang on activated, which only user choices emit, so setting the boxes in
    // FormShow never writes the row back.
    const auto onChoice = [this](QComboBox* box, void (TFormInstrument::*handler)(int)) {
        connect(box, &QComboBox::activated, this, handler);
    };
    onChoice(ui_->CBBarrier, &TFormInstrument::CBBarrierChange);
    onChoice(ui_->CBDipper, &TFormInstrument::CBDipperChange);
    onChoice(ui_->CBAltUp, &TFormInstrument::CBAltUpChange);
    onChoice(ui_->CBAltDown, &TFormInstrument::CBAltDownChange);
    // The button ids 0, 1 and 2 are the values stored in BalUsage.
    int usage = 0;
    for (QRadioButton* button : {ui_->RBBalUsage0, ui_->RBBalUsage1, ui_->RBBalUsage2})
        balUsage_->addButton(button, usage++);
    connect(balUsage_, &QButtonGroup::idClicked, this, &TFormInstrument::BalUsageClick);
    connect(ui_->DBLCBBal0Probe, &dbwidgets::DbLookupComboBox::closeUp, this,
            [this] { ProbeCloseUp(0); });
    connect(ui_->DBLCBBal1Probe, &dbwidgets::DbLookupComboBox::closeUp, this,
            [this] { ProbeCloseUp(1); });
    connect(ui_->BtOK, &QPushButton::clicked, this, &TFormInstrument::BtOKClick);
    connect(ui_->BtCancel, &QPushButton::clicked, this, &TFormInstrument::reject);
    if (groups == InstrumentGroups::ProbesAndLinks)
        keepProbesAndLinksOnly();
}

TFormInstrument::~TFormInstrument() = default;

// One column: the probes, then the meter and BAM groups moved up under them.
void TFormInstrument::keepProbesAndLinksOnly() {
    for (QWidget* group : {ui_->GBBarrier, ui_->GBDipper, ui_->GBBalUsage, ui_->GBAltHead})
        group->hide();
    // The corners and the 281 by 376 size are fixed pixel values, so any change to the designed
    // form needs them checked again.
    const std::pair<QWidget*, QPoint> moves[] = {{ui_->GBSpm, {8, 184}},
                                                 {ui_->GBBam, {8, 248}},
                                                 {ui_->BtOK, {94, 340}},
                                                 {ui_->BtCancel, {188, 340}}};
    for (const auto& [widget, corner] : moves)
        widget->move(corner);
    resize(281, 376);
}

void TFormInstrument::bindFields() {
    db::DataSource* dev = &exp_.DSDev;
    ui_->DBLCBBal0Probe->setField(dev, QStringLiteral("Bal0Probe"));
    ui_->DBLCBBal0Probe->setListSource(&common_.DSProbes, QStringLiteral("Probe"));
    ui_->DBLCBBal1Probe->setField(dev, QStringLiteral("Bal1Probe"));
    ui_->DBLCBBal1Probe->setListSource(&common_.DSProbes, QStringLiteral("Probe"));
    const std::pair<dbwidgets::DbEdit*, const char*> edits[] = {
        {ui_->DBEBal0Perimeter, "Bal0Perimeter"},
        {ui_->DBEBal1Perimeter, "Bal1Perimeter"},
        {ui_->DBEAlt_d_h, "Alt_d_h"},
        {ui_->DBEAlt_d_d, "Alt_d_d"},
        {ui_->DBEAlt_d_um, "Alt_d_um"},
        {ui_->DBEAlt_d_lm, "Alt_d_lm"},
        {ui_->DBEAlt_d_u, "Alt_d_u"},
        {ui_->DBEAlt_d_umin, "Alt_d_umin"}};
    for (const auto& [edit, field] : edits)
        edit->setField(dev, QLatin1String(field));
    ui_->DBCBExtSpm->setField(dev, QStringLiteral("ExtSpm"));
    ui_->DBCBBam->setField(dev, QStringLiteral("Bam"));
    ui_->DBCBDataSocket->setField(dev, QStringLiteral("DataSocket"));
}

void TFormInstrument::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimized window; only
    // a show by the program reloads the boxes from the row.
    if (!event->spontaneous())
        FormShow();
}

void TFormInstrument::FormShow() {
    db::Table& dev = exp_.TblDev;
    // An empty table gets a fresh row to fill, and the choice boxes then keep whatever they showed
    // before.
    if (dev.isEmpty()) {
        dev.append();
        return;
    }
    dev.edit();
    const db::Record& r = dev.currentRecord();
    const std::pair<QComboBox*, const char*> choices[] = {{ui_->CBBarrier, "BrrIndex"},
                                                          {ui_->CBDipper, "DipIndex"},
                                                          {ui_->CBAltUp, "AltUpIndex"},
                                                          {ui_->CBAltDown, "AltDownIndex"}};
    for (const auto& [box, field] : choices)
        box->setCurrentIndex(r.isNull(QLatin1String(field)) ? -1
                                                            : r.asInteger(QLatin1String(field)));
    // Another value than 0, 1 or 2 selects none.
    const int usage =
        r.isNull(QStringLiteral("BalUsage")) ? -1 : r.asInteger(QStringLiteral("BalUsage"));
    // An exclusive group refuses to uncheck its last checked button, so exclusivity is lifted
    // while the buttons are set; otherwise a usage outside 0 to 2 would leave the old button
    // checked.
    balUsage_->setExclusive(false);
    for (QAbstractButton* button : balUsage_->buttons())
        button->setChecked(balUsage_->id(button) == usage);
    balUsage_->setExclusive(true);
}

// Each choice stores its index and the values that go with it, in the row under edit.
void TFormInstrument::setFields(std::initializer_list<std::pair<const char*, QVariant>> values) {
    try {
        db::Table& dev = exp_.TblDev;
        // The edit is opened here only if no earlier choice or FormShow has already opened it, so
        // a series of choices builds up in one edit.
        if (!dev.isEditing())
            dev.edit();
        for (const auto& [field, value] : values)
            dev.setValue(QLatin1String(field), value);
    } catch (...) {
        // Errors are shown and swallowed; any value already written before the failure stays in
        // the edit.
        Application::showCurrentException();
    }
}

void TFormInstrument::CBBarrierChange(int item) {
    // Only two models exist: item 0 selects the first entry and any other item the second, whose
    // index 1 is stored together with its two gains.
    const BarrierModel& model = kBarrierModels[item == 0 ? 0 : 1];
    setFields({{"BrrIndex", item == 0 ? 0 : 1},
               {"BrrBrrGain", model.BrrBrrGain},
               {"BrrBalGain", model.BrrBalGain}});
}

void TFormInstrument::CBDipperChange(int item) {
    const int index = item == 0 ? 0 : 1;
    setFields({{"DipIndex", index}, {"DipGain", kDipperGains[index]}});
}

void TFormInstrument::CBAltUpChange(int item) {
    // The range check skips -1 (no selection) and any index past kTurnSpeeds, so nothing is
    // written for them.
    if (item >= 0 && item < int(std::size(kTurnSpeeds)))
        setFields({{"AltUpIndex", item}, {"AltTurnSpdUp", kTurnSpeeds[item]}});
}

void TFormInstrument::CBAltDownChange(int item) {
    if (item >= 0 && item < int(std::size(kTurnSpeeds)))
        setFields({{"AltDownIndex", item}, {"AltTurnSpdDown", kTurnSpeeds[item]}});
}

void TFormInstrument::BalUsageClick(int usage) {
    setFields({{"BalUsage", usage}});
}

void TFormInstrument::ProbeCloseUp(int balance) {
    // Reads Perimeter from the probes table's current row and copies it into the chosen balance's
    // field; for example, balance 1 writes Bal1Perimeter.
    const QVariant perimeter = common_.TblProbes.value(QStringLiteral("Perimeter"));
    setFields({{balance == 0 ? "Bal0Perimeter" : "Bal1Perimeter", perimeter}});
}

// Posting writes the row through to the file: nothing is left in a buffer.
bool TFormInstrument::BtOKClick() {
    try {
        exp_.TblDev.post();
    } catch (...) {
        Application::showCurrentException();
        return false;
    }
    accept();
    return true;
}

void TFormInstrument::reject() {
    // Only an open edit is cancelled; a table that is not in edit is left as it is.
    if (exp_.TblDev.isEditing())
        exp_.TblDev.cancel();
    QDialog::reject();
}

} // namespace qdx::lbforms
