#pragma once
// The meter's mixer window "Signal Level": made at program start, so the mixer is held at the
// stored levels from then on whether or not the window is shown; "Factory Setup" shows it.

#include "plim/ui/MixerPanel.h"

#include <QDialog>

#include <memory>

namespace qdx::plimui {

namespace Ui {
class TFormMixer;
}

class TFormMixer : public QDialog {
    Q_OBJECT
public:
    // The mixer of the process (audio::createMixer) when none is given.
    TFormMixer(plim::TPersistentTable& settings, std::unique_ptr<audio::Mixer> mixer,
               QWidget* parent = nullptr);
    ~TFormMixer() override;

    MixerPanel& panel() { return *panel_; }

private:
    std::unique_ptr<Ui::TFormMixer> ui_;
    MixerPanel* panel_;
};

} // namespace qdx::plimui
