#include "diagnostics/core/CalibrationHost.h"

#include "platform/prompt/Prompt.h"

#include <exception>

namespace qdx::diag {

bool reloadShowing(CalibrationHost& host, const QString& text) {
    host.showWait(text);
    try {
        host.reload();
    } catch (const std::exception& error) {
        Prompt::error(QStringLiteral("RELOAD FAILED"), QString::fromLocal8Bit(error.what()));
        host.hideWait();
        return false;
    }
    host.hideWait();
    return true;
}

} // namespace qdx::diag
