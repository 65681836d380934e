#pragma once
// "Edit Parms": the regulator's parameters of TempPar, whether the circulator is used, and its
// COM port (the current user's "JulaboComPort"). OK posts what was edited, unless it would
// leave the regulator without a sound law (a number that is no number, Tg or Tc of 0): then it
// says so and stays open. Any other way of closing cancels the edits.

#include "platform/db/DataSource.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace qdx::manual {

namespace Ui {
class TFormParEdit;
}

class TFormMainControl;

class TFormParEdit : public QDialog {
    Q_OBJECT
public:
    explicit TFormParEdit(TFormMainControl& main);
    ~TFormParEdit() override;

    Ui::TFormParEdit& ui() const { return *ui_; }
    bool cancelled() const { return cancelled_; }

    void FormShow();
    void BtOKClick();
    void FormClose();
    void DBCBRS232Click();

    // The port the edit proposes: "JulaboComPort", else 1 when the instrument is not on COM1.
    static int proposedPort();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    std::optional<QString> problem() const;
    void writePort();

    std::unique_ptr<Ui::TFormParEdit> ui_;
    TFormMainControl& main_;
    db::DataSource source_;
    bool cancelled_ = true;
};

} // namespace qdx::manual
