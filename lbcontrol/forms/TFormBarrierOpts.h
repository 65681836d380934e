#pragma once
// A trough's "Control Options": the expansion half of a cycle (return target, rate, maximum
// rate of a linear ramp, the waits after compression and expansion) on the trough's parameter
// row. Not modal; the control window shows it with "&More ...".

#include "lbcontrol/forms/BarrierWindowTables.h"

#include <QWidget>

#include <memory>

namespace qdx::dbwidgets {
class SpinButton;
}

namespace qdx::lbforms {

namespace Ui {
class TFormBarrierOpts;
}

class TFormBarrierOpts : public QWidget {
    Q_OBJECT
public:
    TFormBarrierOpts(const BarrierTwin& twin, lbdata::TDMExp& exp, QWidget* parent = nullptr);
    ~TFormBarrierOpts() override;

    // The labels that follow the control window's target and compression types.
    void showTargetHeader(const char* text);
    void showCompTypeHeaders(const CompTypeRow& row);

private:
    std::unique_ptr<Ui::TFormBarrierOpts> ui_;
};

class TFormBarrier0Opts : public TFormBarrierOpts {
    Q_OBJECT
public:
    explicit TFormBarrier0Opts(lbdata::TDMExp& exp, QWidget* parent = nullptr)
        : TFormBarrierOpts(kBarrierTwins[0], exp, parent) {}
};

class TFormBarrier1Opts : public TFormBarrierOpts {
    Q_OBJECT
public:
    explicit TFormBarrier1Opts(lbdata::TDMExp& exp, QWidget* parent = nullptr)
        : TFormBarrierOpts(kBarrierTwins[1], exp, parent) {}
};

// Binds a spin button to a field of a parameter row: each click adds or subtracts the step
// and posts at once; a refused value is dropped silently.
void bindSpin(dbwidgets::SpinButton* spin, db::DataSource& source, const QString& field,
              double step);

} // namespace qdx::lbforms
