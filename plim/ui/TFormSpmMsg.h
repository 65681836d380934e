#pragma once
// The memo window "Spm Progress": made at start with the others; nothing shows it or writes
// to it.

#include <QDialog>

#include <memory>

namespace qdx::plimui {

namespace Ui {
class TFormSpmMsg;
}

class TFormSpmMsg : public QDialog {
    Q_OBJECT
public:
    explicit TFormSpmMsg(QWidget* parent = nullptr);
    ~TFormSpmMsg() override;

private:
    std::unique_ptr<Ui::TFormSpmMsg> ui_;
};

} // namespace qdx::plimui
