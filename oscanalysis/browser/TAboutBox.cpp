/*
 * Sets up the about dialog from its form, wraps the Comments text and closes with accept on OK.
 */
#include "oscanalysis/browser/TAboutBox.h"

#include "ui_TAboutBox.h"

namespace qdx::oscbrowser {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TAboutBox>()) {
    ui_->setupUi(this);
    ui_->Comments->setWordWrap(true);
    connect(ui_->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TAboutBox::~TAboutBox() = default;

} // namespace qdx::oscbrowser
