#pragma once
// The about box: the program's icon, the product name and version, "Device Server Software".

#include <QDialog>

#include <memory>

namespace qdx::serverui {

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

} // namespace qdx::serverui
