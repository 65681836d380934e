#pragma once
// The about box of the LB analysis program.

#include <QDialog>

#include <memory>

namespace qdx::analysisforms {

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

private:
    std::unique_ptr<Ui::TAboutBox> ui_;
};

} // namespace qdx::analysisforms
