/*
 * Builds the about dialog from its Designer form; its OK button closes it as accepted.
 */
#include "analysis/forms/TAboutBox.h"

#include "ui_TAboutBox.h"

namespace qdx::analysisforms {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
    ui_->setupUi(this);
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

} // namespace qdx::analysisforms
