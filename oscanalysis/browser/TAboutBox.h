#pragma once
// The about box of the oscillating-barrier analysis program.

#include <QDialog>

#include <memory>

namespace qdx::oscbrowser {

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

} // namespace qdx::oscbrowser
