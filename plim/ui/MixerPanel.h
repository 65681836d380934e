#pragma once
// The mixer controls that the meter's mixer window and the tuning tool's main window share:
// the mixer's name, the two lines and their connections, and the four bars, bound to the
// mixer by a MixerBinding.

#include "plim/MixerBinding.h"

#include <QWidget>

#include <array>
#include <memory>

class QLabel;
class QSlider;

namespace qdx::plimui {

namespace Ui {
class MixerPanel;
}

class MixerPanel : public QWidget, public plim::MixerView {
    Q_OBJECT
public:
    MixerPanel(plim::TPersistentTable& settings, plim::MixerBinding::Mode mode,
               QWidget* parent = nullptr);
    ~MixerPanel() override;

    plim::MixerBinding& binding() { return binding_; }
    QSlider* bar(int tag) const { return bars_.at(std::size_t(tag)); }
    QLabel* text(plim::MixerText which) const;

    void showBar(int tag, int position) override;
    void enableBar(int tag, bool enabled) override;
    void showText(plim::MixerText which, const QString& text) override;

private:
    std::unique_ptr<Ui::MixerPanel> ui_;
    std::array<QSlider*, plim::MixerBinding::kBars> bars_{};
    plim::MixerBinding binding_;
};

} // namespace qdx::plimui
