#pragma once
// The about box of the LB control program: product, version and the program's name.

#include <QDialog>

#include <memory>

namespace Ui {
class TAboutBox;
}

namespace qdx::lbforms {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

private:
    std::unique_ptr<Ui::TAboutBox> ui_;
};

} // namespace qdx::lbforms
