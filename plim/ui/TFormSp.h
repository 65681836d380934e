#pragma once
// The meter's main window: the reading, the resonance frequency, the two levels, the menus of
// the measurement; the view of the measurement controller, which it owns. It refuses to close
// (it minimises instead) unless "Yes, Really Close" was chosen or the sound card failed.

#include "plim/MeasurementController.h"

#include <QMainWindow>

#include <array>

class QLabel;

namespace qdx::plimui {

namespace Ui {
class TFormSp;
}

class TFormCal;
class TFormHc;
class TFormMixer;
class TFormResp;
class TFormSetup;
class TPerformanceDlg;

class TFormSp : public QMainWindow, public plim::MeasurementView {
    Q_OBJECT
public:
    // The windows the menus show; made after the main window, as the program makes them.
    struct Dialogs {
        TFormCal* cal = nullptr;
        TFormSetup* setup = nullptr;
        TFormResp* resp = nullptr;
        TFormHc* hc = nullptr;
        TPerformanceDlg* performance = nullptr;
        TFormMixer* mixer = nullptr;
    };

    explicit TFormSp(plim::TPersistentTable& settings, audio::AudioBackend* backend = nullptr,
                     QWidget* parent = nullptr);
    ~TFormSp() override;

    void setDialogs(const Dialogs& dialogs) { dialogs_ = dialogs; }
    plim::MeasurementController& controller() { return controller_; }
    QString panelText(int panel) const;

    // The chart window has plotted a step response: both items may ask again.
    void enableStepItems();

    // MeasurementView
    void showPanel(Panel panel, const QString& text) override;
    void showReading(const QString& text) override;
    void showFrequency(const QString& text) override;
    void showLevels(int plate, int signal) override;
    void showResponse(const std::vector<std::pair<double, double>>& points) override;
    void showCalibration() override;
    void closeProgram() override;

signals:
    // The window has closed for good: the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectMenus();
    void RecordStepResponse(bool plate);
    void HeightDependency1Click();
    void Performance1Click();

    std::unique_ptr<Ui::TFormSp> ui_;
    std::array<QLabel*, 4> panels_{};
    plim::MeasurementController controller_;
    Dialogs dialogs_;
};

} // namespace qdx::plimui
