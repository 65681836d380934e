#pragma once
// "New Experiment Name": asks for the name of a copy of an experiment.

#include <QDialog>

#include <memory>

namespace qdx::commonforms {

namespace Ui {
class TAskName;
}

class TAskName : public QDialog {
    Q_OBJECT
public:
    explicit TAskName(QWidget* parent = nullptr);
    ~TAskName() override;

    // Shows the dialog modally with the name; true and the edited name on Ok.
    bool AskForName(QString& name);

    void Button1Click();
    void Button2Click();
    bool result() const { return ok_; }

private:
    std::unique_ptr<Ui::TAskName> ui_;
    bool ok_ = false;
};

} // namespace qdx::commonforms
