/*
 * A small, non-modal dialog without border icons that shows a text value in EMma, centred on the
 * primary screen. showValue can move the box under the window that shows it, and closing the box,
 * through done, puts it back under the parent it was made with.
 */
#include "lbcontrol/forms/TFormArea.h"

#include "ui_TFormArea.h"

#include <QGuiApplication>
#include <QScreen>

namespace qdx::lbforms {

namespace {

// A title bar without the system menu, minimise, maximise and close buttons.
constexpr Qt::WindowFlags kNoBorderIcons =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

} // namespace

TFormArea::TFormArea(QWidget* parent)
    : QDialog(parent, kNoBorderIcons), ui_(std::make_unique<Ui::TFormArea>()), home_(parent) {
    ui_->setupUi(this);
    setModal(false);
    connect(ui_->BtClose, &QPushButton::clicked, this, &TFormArea::BtCloseClick);
}

TFormArea::~TFormArea() = default;

QLineEdit* TFormArea::EMma() const {
    return ui_->EMma;
}

void TFormArea::showValue(const QString& text, QWidget* shownFrom) {
    ui_->EMma->setText(text);
    if (shownFrom && parentWidget() != shownFrom)
        setParent(shownFrom, kNoBorderIcons);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
}

void TFormArea::BtCloseClick() {
    close();
}

void TFormArea::done(int result) {
    QDialog::done(result);
    returnHome();
}

void TFormArea::returnHome() {
    // Already under its home parent: nothing to hide or move.
    if (parentWidget() == home_)
        return;
    hide();
    setParent(home_, kNoBorderIcons);
}

} // namespace qdx::lbforms
