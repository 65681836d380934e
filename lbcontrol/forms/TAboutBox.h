#pragma once
// The about box of an LB program: product, version and the program's name (the LB control
// program's unless the program gives its own product line and name).

#include <QDialog>

#include <memory>

namespace qdx::lbforms {

namespace Ui {
class TAboutBox;
}

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    TAboutBox(const QString& productName, const QString& programName, QWidget* parent = nullptr);
    ~TAboutBox() override;

private:
    std::unique_ptr<Ui::TAboutBox> ui_;
};

} // namespace qdx::lbforms
