#pragma once
// The debug window "Hadrix Debug Window": the bus's serial time-outs, LAST commands and the
// filtered round-trip period, looked at every 300 ms while it is shown. A count that grew
// colours the window for one tick (navy time-outs, purple LAST commands), from the second tick
// after the window appeared; a count that dropped shows "ERROR".

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;

namespace qdx::serverui {

namespace Ui {
class TDebugForm;
}

class TDebugForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTick_ms = 300;

    explicit TDebugForm(QWidget* parent = nullptr);
    ~TDebugForm() override;

    // One look at the counters.
    void tick();
    QColor colour() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Shows a count that grew (colouring the window for a tick) or "ERROR" for one that dropped.
    void showCount(std::uint32_t count, std::uint32_t& shown, QLabel* label,
                   const QColor& grewColour);
    void setColour(const QColor& colour);

    std::unique_ptr<Ui::TDebugForm> ui_;
    QTimer timer_;
    QColor normal_;
    bool coloured_ = false;
    int ticksShown_ = 0;
    std::uint32_t timeouts_ = 0;
    std::uint32_t lastCommands_ = 0;
    double period_ms_ = 0.0;
};

} // namespace qdx::serverui
