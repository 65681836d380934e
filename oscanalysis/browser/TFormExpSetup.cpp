/*
 * Shows the open set's header in a dialog. Each of the six edits is bound by field name to the
 * header data source passed to the constructor, and Close closes the dialog.
 */
#include "oscanalysis/browser/TFormExpSetup.h"

#include "ui_TFormExpSetup.h"

namespace qdx::oscbrowser {

TFormExpSetup::TFormExpSetup(db::DataSource& header, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFormExpSetup>()) {
    ui_->setupUi(this);
    ui_->DBEdName->setField(&header, QStringLiteral("Name"));
    ui_->DBEdUser->setField(&header, QStringLiteral("User"));
    ui_->DBEdDate->setField(&header, QStringLiteral("ExpDate"));
    ui_->DBEdSubphase->setField(&header, QStringLiteral("Subphase"));
    ui_->DBEdSubstance->setField(&header, QStringLiteral("Substance1"));
    ui_->DBMemoComments->setField(&header, QStringLiteral("Comments"));
    connect(ui_->BtClose, &QPushButton::clicked, this, &QDialog::close);
}

TFormExpSetup::~TFormExpSetup() = default;

} // namespace qdx::oscbrowser
