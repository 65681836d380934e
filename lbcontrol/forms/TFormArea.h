#pragma once
// "Mma Calculation": a small box that shows the mean molecular area at the start of an
// isotherm, computed by the set-up dialog's "Area" buttons. Not modal, centred on the screen,
// without border icons; made at program start and kept.

#include <QDialog>
#include <QPointer>

#include <memory>

class QLineEdit;

namespace qdx::lbforms {

namespace Ui {
class TFormArea;
}

class TFormArea : public QDialog {
    Q_OBJECT
public:
    explicit TFormArea(QWidget* parent = nullptr);
    ~TFormArea() override;

    // Writes the value into EMma and shows the box. A modal dialog blocks every window that
    // is not its own, so the box becomes a window of the one that shows it until it closes.
    void showValue(const QString& text, QWidget* shownFrom);
    // Back to the parent it was made with, so that the window that showed it never owns it.
    void returnHome();

    QLineEdit* EMma() const;
    void BtCloseClick();
    void done(int result) override;

private:
    std::unique_ptr<Ui::TFormArea> ui_;
    QPointer<QWidget> home_;
};

} // namespace qdx::lbforms
