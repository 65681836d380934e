#pragma once
// "Mma Calculation": a small box that shows the mean molecular area at the start of an
// isotherm, computed by the set-up dialog's "Area" buttons. Not modal, centred on the screen,
// without border icons; made at program start and kept.

#include <QDialog>

#include <memory>

namespace Ui {
class TFormArea;
}

class QLineEdit;

namespace qdx::lbforms {

class TFormArea : public QDialog {
    Q_OBJECT
public:
    explicit TFormArea(QWidget* parent = nullptr);
    ~TFormArea() override;

    // Writes the value into EMma and shows the box. A modal dialog blocks every window that
    // is not its own, so the box becomes a window of the one that shows it.
    void showValue(const QString& text, QWidget* shownFrom);

    QLineEdit* EMma() const;
    void BtCloseClick();

private:
    std::unique_ptr<Ui::TFormArea> ui_;
};

} // namespace qdx::lbforms
