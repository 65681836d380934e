/*
 * Stores one control's text and enabled state; setting either to its current value emits no
 * changed() signal.
 */
#include "diagnostics/core/Field.h"

namespace qdx::diag {

void Field::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    emit changed();
}

void Field::setEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit changed();
}

} // namespace qdx::diag
