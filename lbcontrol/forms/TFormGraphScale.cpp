/*
 * Edits the scale of one chart axis. Execute targets the axis, and FormShow copies its current
 * limits and its automatic or manual ends into the edits and radio buttons. OK rebuilds the scale
 * from them and hands it back to the chart. Only the ends set to manual are read from the text, so
 * an automatic end keeps the limit the chart last reported.
 */
#include "lbcontrol/forms/TFormGraphScale.h"

#include "platform/chart/Chart.h"
#include "platform/prompt/Prompt.h"

#include "ui_TFormGraphScale.h"

namespace qdx::lbforms {

namespace {
using chart::ScaleControl;

// Two independent radio choices map onto one control value; for example, a manual minimum with an
// automatic maximum gives ManualMin, and both automatic gives Auto.
ScaleControl controlOf(bool manualMin, bool manualMax) {
    if (manualMin && manualMax)
        return ScaleControl::ManualMinMax;
    if (manualMin)
        return ScaleControl::ManualMin;
    return manualMax ? ScaleControl::ManualMax : ScaleControl::Auto;
}
} // namespace

TFormGraphScale::TFormGraphScale(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFormGraphScale>()) {
    ui_->setupUi(this);
    connect(ui_->BtOK, &QPushButton::clicked, this, [this] { BtOKClick(); });
    connect(ui_->BtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormGraphScale::~TFormGraphScale() = default;

int TFormGraphScale::Execute(chart::Chart& graph, chart::Axis axis) {
    setTarget(graph, axis);
    // Order matters: FormShow does nothing until setTarget has given it a chart.
    FormShow();
    return exec();
}

void TFormGraphScale::setTarget(chart::Chart& graph, chart::Axis axis) {
    graph_ = &graph;
    axis_ = axis;
}

void TFormGraphScale::FormShow() {
    if (!graph_)
        return;
    const chart::AxisScale scale = graph_->scale(axis_);
    ui_->EMinScale->setText(QString::number(scale.min));
    ui_->EMaxScale->setText(QString::number(scale.max));
    (scale.manualMin() ? ui_->RBManualMin : ui_->RBAutoMin)->setChecked(true);
    (scale.manualMax() ? ui_->RBManualMax : ui_->RBAutoMax)->setChecked(true);
}

std::optional<double> TFormGraphScale::readValue(bool minimum) {
    bool ok = false;
    const double value =
        (minimum ? ui_->EMinScale : ui_->EMaxScale)->text().trimmed().toDouble(&ok);
    if (ok)
        return value;
    Prompt::error(QStringLiteral("ERROR !"),
                  minimum ? QStringLiteral("Not a minimum value !")
                          : QStringLiteral("Not a maximum value !"),
                  this);
    return std::nullopt;
}

bool TFormGraphScale::BtOKClick() {
    if (!graph_)
        return false;
    chart::AxisScale scale = graph_->scale(axis_);
    scale.control = controlOf(ui_->RBManualMin->isChecked(), ui_->RBManualMax->isChecked());
    if (scale.manualMin()) {
        const std::optional<double> min = readValue(true);
        // A bad number returns before setScale, which leaves the axis unchanged and the dialog
        // open.
        if (!min)
            return false;
        scale.min = *min;
    }
    if (scale.manualMax()) {
        const std::optional<double> max = readValue(false);
        if (!max)
            return false;
        scale.max = *max;
    }
    graph_->setScale(axis_, scale);
    accept();
    return true;
}

} // namespace qdx::lbforms
