#pragma once
// "Bam Controls": grabs BAM images by hand or, while an isotherm is recorded, automatically by
// surface pressure or by time (the per-sample handler applies the rules with what this window
// holds), and moves the BAM's lift. A grab while the chosen trough records waits for its next
// row, which names the image; otherwise the image service grabs at once and names it itself.
// The window never waits on a device: lift commands are single bus commands.

#include "lbcontrol/engine/BamWindowView.h"

#include <QWidget>

#include <memory>

class QButtonGroup;
class QLineEdit;

namespace qdx::lblinks {

namespace Ui {
class TFormBamCtrls;
}

class BamHost;
enum class AutoGrabSetting;

class TFormBamCtrls : public QWidget, public lbengine::BamWindowView {
    Q_OBJECT
public:
    static constexpr int kNudge_ms = 10;

    explicit TFormBamCtrls(QWidget* parent = nullptr);
    ~TFormBamCtrls() override;

    // Not owned; until set, the buttons change only themselves.
    void setHost(BamHost* host) { host_ = host; }
    void setImageServer(lbengine::BamImageServer* server) { server_ = server; }
    // The trough monitor's window: no automatic grabbing and no trough choice.
    void setManualOnly();

    // lbengine::BamWindowView
    void showLiftPosition(const QString& text) override;
    bool stopDown() const override;
    void pressStop() override;
    double liftSpeed() const override { return speed_; }
    lbengine::BamGrabOption grabOption() const override;
    bool autoGrabOn() const override { return autoGrab_; }
    int selectedTrough() const override;
    // "Grab Image"
    void Grab() override;

    // The buttons' actions.
    void SBAutoGrabOnClick();
    void SBAutoGrabOffClick();
    void RBGrabOptionClick();
    void SBUpClick();
    void SBStopClick();
    void SBDownClick();
    void BtUpClick();   // "Nudge +"
    void BtDownClick(); // "Nudge -"
    void BtZeroClick();
    void TBSpdChange();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectActions();
    void editChanged(QLineEdit* edit, AutoGrabSetting setting);
    void autoGrabOff();
    void move(int direction);
    void computeSpeed();

    std::unique_ptr<Ui::TFormBamCtrls> ui_;
    QButtonGroup* autoGroup_;
    QButtonGroup* liftGroup_;
    BamHost* host_ = nullptr;
    lbengine::BamImageServer* server_ = nullptr;
    double speed_ = 0; // m/s
    bool autoGrab_ = false;
};

} // namespace qdx::lblinks
