#pragma once
// "Trough1 Controls", the trough monitor's run window: Go starts or resumes recording, Stop
// asks what to keep and ends the run, the ZeroBal buttons zero a balance. The window only
// hands its clicks to the device module, which acts at the next sample; the module ends a run
// through the window (Go and Stop disabled, the window closed).

#include "troughmonitor/engine/MonitorViews.h"

#include <QDialog>

#include <memory>

class QButtonGroup;

namespace qdx::tmengine {
class TExpDevModule;
}

namespace qdx::tmforms {

namespace Ui {
class TFormBarrier0Ctrls;
}

class TFormBarrier0Ctrls : public QDialog, public tmengine::RunWindowView {
    Q_OBJECT
public:
    static constexpr int kLeft_px = 0;
    static constexpr int kTop_px = 120;

    explicit TFormBarrier0Ctrls(QWidget* parent = nullptr);
    ~TFormBarrier0Ctrls() override;

    // Not owned; the main window sets it once it made the module (null at its end).
    void setModule(tmengine::TExpDevModule* module);

    void FormShow();
    void SBGoClick();
    void SBStopClick();
    void BtZeroBal0Click();
    void BtZeroBal1Click();

    // tmengine::RunWindowView
    void setGoStopEnabled(bool enabled) override;
    void close() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TFormBarrier0Ctrls> ui_;
    QButtonGroup* runGroup_;
    tmengine::TExpDevModule* module_ = nullptr;
};

} // namespace qdx::tmforms
