#pragma once
// The tuning tool's oscilloscope "Input Display": both input channels of the latest block that
// was handed over, each on a chart of fixed scales (0..22 across, -40000..40000 up), with
// their peaks and RMS values.

#include <QWidget>

#include <cstdint>
#include <memory>

namespace qdx::chart {
class Chart;
}

namespace qdx::tune {

namespace Ui {
class TFormScope;
}

class TFormScope : public QWidget {
    Q_OBJECT
public:
    explicit TFormScope(QWidget* parent = nullptr);
    ~TFormScope() override;

    chart::Chart& leftChart() { return *left_; }
    chart::Chart& rightChart() { return *right_; }

    // Draws one block of 2048 frames; pending events run before and after.
    void showBlock(const std::int16_t* left, const std::int16_t* right);

private:
    std::unique_ptr<Ui::TFormScope> ui_;
    chart::Chart* left_;
    chart::Chart* right_;
};

} // namespace qdx::tune
