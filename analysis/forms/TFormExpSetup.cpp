/*
 * Edits the loaded experiment's Exp row. bindFields ties the edits to DSExp once, and each showing
 * puts the row in edit mode, fills the look-up boxes from the common tables and sets the unit and
 * shape boxes from stored indices. A user's choice in a combo box writes into Exp, and trough,
 * substance and subphase choices also copy related values from the common row. Every close runs
 * through done and FormClose: Close sets accept_ so the edits are posted and saved, any other
 * close cancels them, and a refused post keeps the dialog open.
 */
#include "analysis/forms/TFormExpSetup.h"

#include "analysis/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/forms/TLBDBEditDialog.h"
#include "platform/db/DbError.h"
#include "platform/prompt/Prompt.h"

#include "ui_TFormExpSetup.h"

namespace qdx::analysisforms {

namespace {

// Shape labels: width-like and thickness-like parameter per substrate shape.
const char* const kShapeHeaders[][2] = {{"Width :", "Thickness :"},
                                        {"Diam. :", "Thickness :"},
                                        {"Perim. :", ""},
                                        {"Diam. :", ""},
                                        {"Diam. :", "Thickness :"}};

// Collects a column's value from every record in table order; an inactive table yields an empty
// list, which leaves its combo box empty.
QStringList columnValues(db::Table& table, const QString& column) {
    QStringList values;
    if (!table.isActive())
        return values;
    table.forEachRecord([&](const db::Record& r) { values << r.value(column).toString(); });
    return values;
}

} // namespace

TFormExpSetup::TFormExpSetup(analysisdata::TDMExp& data, lbdata::TLBDataModule& common,
                             QWidget* parent)
    : QDialog(parent), data_(data), common_(common), ui_(std::make_unique<Ui::TFormExpSetup>()) {
    ui_->setupUi(this);
    setModal(true);
    bindFields();
    connect(ui_->BtEdit, &QPushButton::clicked, this, &TFormExpSetup::BtEditClick);
    connect(ui_->BtClose, &QPushButton::clicked, this, &TFormExpSetup::BtCloseClick);
    connect(ui_->BtCancel, &QPushButton::clicked, this, &TFormExpSetup::BtCancelClick);
    // activated fires only on a user's choice and not on setCurrentIndex, so filling the boxes in
    // FormShow writes nothing back into Exp.
    connect(ui_->DBLCBTrough, &QComboBox::activated, this, &TFormExpSetup::DBLCBTroughCloseUp);
    connect(ui_->DBLCBSubstance1, &QComboBox::activated, this,
            &TFormExpSetup::DBLCBSubstance1CloseUp);
    connect(ui_->DBLCBSubstance2, &QComboBox::activated, this,
            &TFormExpSetup::DBLCBSubstance2CloseUp);
    connect(ui_->DBLCBSubphase, &QComboBox::activated, this, &TFormExpSetup::DBLCBSubphaseCloseUp);
    // User, Addition and Substrate only store the chosen text and copy nothing from the common
    // tables.
    connect(ui_->DBLCBUser, &QComboBox::activated, this,
            [this] { lookUp(ui_->DBLCBUser, QStringLiteral("User")); });
    connect(ui_->DBLCBAddition, &QComboBox::activated, this,
            [this] { lookUp(ui_->DBLCBAddition, QStringLiteral("Addition")); });
    connect(ui_->DBLCBSubstrate, &QComboBox::activated, this,
            [this] { lookUp(ui_->DBLCBSubstrate, QStringLiteral("Substrate")); });
    connect(ui_->CBSubstrateShape, &QComboBox::activated, this,
            &TFormExpSetup::CBSubstrateShapeChange);
    connect(ui_->CBAdditionConcUnit, &QComboBox::activated, this,
            &TFormExpSetup::CBAdditionConcUnitChange);
    connect(ui_->CBSubstance1ConcUnit, &QComboBox::activated, this,
            &TFormExpSetup::CBSubstance1ConcUnitChange);
    connect(ui_->CBSubstance2ConcUnit, &QComboBox::activated, this,
            &TFormExpSetup::CBSubstance2ConcUnitChange);
}

TFormExpSetup::~TFormExpSetup() = default;

void TFormExpSetup::bindFields() {
    db::DataSource* exp = &data_.DSExp;
    const std::pair<dbwidgets::DbEdit*, const char*> edits[] = {
        {ui_->DBEName, "Name"},
        {ui_->DBEDate, "ExpDate"},
        {ui_->DBETroughWidth, "Trough_width"},
        {ui_->DBETroughArea, "Trough_area"},
        {ui_->DBEAdditionConc, "Addition_conc"},
        {ui_->DBESubstance1Conc, "Substance1_conc"},
        {ui_->DBESubstance1MW, "Substance1_MW"},
        {ui_->DBESubstance1Volume, "Substance1_volume"},
        {ui_->DBESubstance2Conc, "Substance2_conc"},
        {ui_->DBESubstance2MW, "Substance2_MW"},
        {ui_->DBESubstance2Volume, "Substance2_volume"},
        {ui_->DBESubstrateHeight, "Substrate_height"},
        {ui_->DBESubstratePar1, "Substrate_par1"},
        {ui_->DBESubstratePar2, "Substrate_par2"},
        {ui_->DBEComments, "Comments"}};
    for (const auto& [edit, field] : edits)
        edit->setField(exp, QLatin1String(field));
    ui_->DBCBSymComp->setField(exp, QStringLiteral("Symmetric_compression"));
}

void TFormExpSetup::fillLookups() {
    // Each entry names the box, the common table listing the choices, that table's column, and the
    // Exp field holding the current choice; additions and both substances list a Substance column.
    const std::tuple<QComboBox*, db::Table*, const char*, const char*> lookups[] = {
        {ui_->DBLCBUser, &common_.TblUsers, "User", "User"},
        {ui_->DBLCBTrough, &common_.TblTroughs, "Trough", "Trough"},
        {ui_->DBLCBSubphase, &common_.TblSubphases, "Subphase", "Subphase"},
        {ui_->DBLCBAddition, &common_.TblAdditions, "Substance", "Addition"},
        {ui_->DBLCBSubstance1, &common_.TblSubstances, "Substance", "Substance1"},
        {ui_->DBLCBSubstance2, &common_.TblSubstances, "Substance", "Substance2"},
        {ui_->DBLCBSubstrate, &common_.TblSubstrates, "Substrate", "Substrate"}};
    for (const auto& [box, table, column, field] : lookups) {
        box->clear();
        box->addItems(columnValues(*table, QLatin1String(column)));
        // A stored value that is not among the choices gives findText -1, so the box shows nothing
        // rather than a wrong entry.
        box->setCurrentIndex(box->findText(data_.TblExp.value(QLatin1String(field)).toString()));
    }
}

// FormShow runs before the base class shows the dialog, so every showing starts from the current
// row with accept_ cleared.
void TFormExpSetup::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TFormExpSetup::FormShow() {
    data_.DSExp.setAutoEdit(true);
    // Edit mode is entered only once; a row already being edited keeps its pending changes.
    if (data_.TblExp.isActive() && !data_.TblExp.isEditing())
        data_.TblExp.edit();
    accept_ = false;
    fillLookups();
    showUnit(ui_->CBAdditionConcUnit, QStringLiteral("Addition_conctype"));
    showUnit(ui_->CBSubstance1ConcUnit, QStringLiteral("Substance1_conctype"));
    showUnit(ui_->CBSubstance2ConcUnit, QStringLiteral("Substance2_conctype"));
    showUnit(ui_->CBSubstrateShape, QStringLiteral("Substrate_shape"));
    // Running this once makes the substrate labels match the stored shape; its storeUnit writes
    // the same index back.
    CBSubstrateShapeChange();
}

void TFormExpSetup::showUnit(QComboBox* box, const QString& field) {
    const QVariant value = data_.TblExp.value(field);
    // A null field shows no selection; otherwise the stored integer is the combo index.
    box->setCurrentIndex(value.isNull() ? -1 : value.toInt());
}

void TFormExpSetup::storeUnit(QComboBox* box, const QString& field) {
    // Nothing is stored without a selection or outside edit mode, so an empty box never clears the
    // field.
    if (box->currentIndex() >= 0 && data_.TblExp.isEditing())
        data_.TblExp.setValue(field, box->currentIndex());
}

void TFormExpSetup::done(int result) {
    // When FormClose refuses, the base done is skipped and the dialog stays open.
    if (FormClose())
        QDialog::done(result);
}

bool TFormExpSetup::FormClose() {
    db::Table& exp = data_.TblExp;
    if (exp.isEditing()) {
        // Any close other than the Close button, including Escape or the window's close box,
        // reaches done through reject and cancels the edits.
        if (!accept_) {
            exp.cancel();
        } else if (!saveEdits()) {
            // Resetting accept_ makes a later close with Cancel or the window cancel the edits
            // instead of trying the post again.
            accept_ = false;
            return false;
        }
    }
    data_.DSExp.setAutoEdit(false);
    return true;
}

bool TFormExpSetup::saveEdits() {
    try {
        data_.TblExp.post();
    } catch (const db::DbError& e) {
        // The editor stays open with the edits, so that the operator can mend them.
        Prompt::error(QStringLiteral("ERROR"), e.text(), this);
        return false;
    }
    try {
        // A save failure is only reported: the post has succeeded, so the dialog still closes. The
        // browse record is refilled only when SaveCurrentExperiment returns true.
        if (data_.SaveCurrentExperiment())
            data_.FillBrowseRecord();
    } catch (const db::DbError& e) {
        Prompt::error(QStringLiteral("ERROR"), e.text(), this);
    }
    return true;
}

void TFormExpSetup::BtEditClick() {
    lbforms::TLBDBEditDialog dialog(common_, this);
    dialog.exec();
    // The common tables may have changed in the editor, so the choices are rebuilt, and the
    // current selections come back from Exp.
    fillLookups();
}

void TFormExpSetup::BtCloseClick() {
    accept_ = true;
    done(QDialog::Accepted);
}

void TFormExpSetup::BtCancelClick() {
    done(QDialog::Rejected);
}

bool TFormExpSetup::lookUp(QComboBox* box, const QString& field) {
    // This works only while Exp is in edit mode, so after the row is posted a choice changes
    // nothing.
    if (box->currentIndex() < 0 || !data_.TblExp.isEditing())
        return false;
    data_.TblExp.setValue(field, box->currentText());
    return true;
}

void TFormExpSetup::copyFromCommon(db::Table& table, const QString& key, const QString& value,
                                   const std::vector<std::pair<QString, QString>>& fields) {
    try {
        // An unknown key copies nothing. Fields are copied in order, so an error stops at that
        // field and keeps the ones copied before it.
        if (!table.locate(key, value))
            return;
        for (const auto& [from, to] : fields)
            data_.TblExp.setValue(to, table.value(from));
    } catch (const db::DbError&) {
        // A value the experiment refuses keeps the old one, as the common table is advice.
    }
}

void TFormExpSetup::DBLCBTroughCloseUp() {
    // The trough choice brings its width, area and symmetric-compression flag, overwriting
    // Trough_width and Trough_area values already typed in.
    if (lookUp(ui_->DBLCBTrough, QStringLiteral("Trough")))
        copyFromCommon(
            common_.TblTroughs, QStringLiteral("Trough"), ui_->DBLCBTrough->currentText(),
            {{QStringLiteral("Width"), QStringLiteral("Trough_width")},
             {QStringLiteral("Area"), QStringLiteral("Trough_area")},
             {QStringLiteral("Symmetric_compression"), QStringLiteral("Symmetric_compression")}});
}

// Each substance box copies the substance's MW into its own Exp field.
void TFormExpSetup::DBLCBSubstance1CloseUp() {
    if (lookUp(ui_->DBLCBSubstance1, QStringLiteral("Substance1")))
        copyFromCommon(common_.TblSubstances, QStringLiteral("Substance"),
                       ui_->DBLCBSubstance1->currentText(),
                       {{QStringLiteral("MW"), QStringLiteral("Substance1_MW")}});
}

void TFormExpSetup::DBLCBSubstance2CloseUp() {
    if (lookUp(ui_->DBLCBSubstance2, QStringLiteral("Substance2")))
        copyFromCommon(common_.TblSubstances, QStringLiteral("Substance"),
                       ui_->DBLCBSubstance2->currentText(),
                       {{QStringLiteral("MW"), QStringLiteral("Substance2_MW")}});
}

void TFormExpSetup::DBLCBSubphaseCloseUp() {
    // The subphase's Surface_tension goes into Subphase_ST, which has no edit on this form.
    if (lookUp(ui_->DBLCBSubphase, QStringLiteral("Subphase")))
        copyFromCommon(common_.TblSubphases, QStringLiteral("Subphase"),
                       ui_->DBLCBSubphase->currentText(),
                       {{QStringLiteral("Surface_tension"), QStringLiteral("Subphase_ST")}});
}

void TFormExpSetup::CBSubstrateShapeChange() {
    const int shape = ui_->CBSubstrateShape->currentIndex();
    // Indices outside the five-row label table, including -1 for no selection, blank both labels;
    // a shape with one parameter has an empty second header.
    const bool known = shape >= 0 && shape < int(std::size(kShapeHeaders));
    ui_->LSubstrateHeader1->setText(known ? QLatin1String(kShapeHeaders[shape][0]) : QString());
    ui_->LSubstrateHeader2->setText(known ? QLatin1String(kShapeHeaders[shape][1]) : QString());
    storeUnit(ui_->CBSubstrateShape, QStringLiteral("Substrate_shape"));
}

void TFormExpSetup::CBAdditionConcUnitChange() {
    storeUnit(ui_->CBAdditionConcUnit, QStringLiteral("Addition_conctype"));
}

void TFormExpSetup::CBSubstance1ConcUnitChange() {
    storeUnit(ui_->CBSubstance1ConcUnit, QStringLiteral("Substance1_conctype"));
}

void TFormExpSetup::CBSubstance2ConcUnitChange() {
    storeUnit(ui_->CBSubstance2ConcUnit, QStringLiteral("Substance2_conctype"));
}

} // namespace qdx::analysisforms
