#pragma once
// The live readout of a main window: each value of a sample shown in the label of its name
// (`LDB0`, `LDBrr0`, ...); a window without a label for a value never shows it.

#include "lbcontrol/engine/MainWindowView.h"

#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QWidget;

namespace qdx::lbforms {

class ReadoutLabels {
public:
    // Finds the window's readout labels once.
    explicit ReadoutLabels(const QWidget& window);

    // A value the sample did not give leaves its label as it stands.
    void show(const lbengine::ReadoutTexts& texts) const;

private:
    struct Field {
        const std::optional<QString> lbengine::ReadoutTexts::*text;
        QLabel* label;
    };
    std::vector<Field> fields_;
};

} // namespace qdx::lbforms
