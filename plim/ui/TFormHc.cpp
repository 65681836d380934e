#include "plim/ui/TFormHc.h"

#include "plim/Persistdata.h"
#include "ui_TFormHc.h"

#include <QSignalBlocker>

#include <cmath>

namespace qdx::plimui {

TFormHc::TFormHc(plim::TPersistentTable& settings, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFormHc>()),
      heightCompensation_(plim::persistentEntry(settings, "HeightCompensation")) {
    ui_->setupUi(this);
    {
        // Showing the stored value is no change of it.
        const QSignalBlocker quiet(ui_->TrackBar1);
        ui_->TrackBar1->setValue(int(std::trunc(heightCompensation_.value())));
    }
    connect(ui_->TrackBar1, &QSlider::valueChanged, this,
            [this](int position) { heightCompensation_.setValue(position); });
    // Both only close: the bar's moves have taken effect already.
    connect(ui_->BOk, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->BCan, &QPushButton::clicked, this, &QWidget::close);
}

TFormHc::~TFormHc() = default;

} // namespace qdx::plimui
