#pragma once
// "Set New Id": the operator picks a new bus address within the range the device allows.

#include "diagnostics/core/NewIdRules.h"

#include <QDialog>

#include <memory>

namespace qdx::diagforms {

namespace Ui {
class TDlgNewId;
}

class TDlgNewId : public QDialog {
    Q_OBJECT
public:
    explicit TDlgNewId(QWidget* parent = nullptr);
    ~TDlgNewId() override;

    // Shows the dialog modally over the range, starting at its lowest id; the id chosen, or -1
    // on Cancel or for a value outside 128..250.
    int Execute(const diag::IdRange& range);

private:
    void OKBtnClick();

    std::unique_ptr<Ui::TDlgNewId> ui_;
    int result_ = -1;
};

} // namespace qdx::diagforms
