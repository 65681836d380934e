#include "devserver/ui/WindowServerUi.h"

#include "platform/prompt/Prompt.h"

namespace qdx::serverui {

WindowServerUi::WindowServerUi(QObject* parent) : QObject(parent) {}

void WindowServerUi::postMessage(Icon icon, const std::string& caption, const std::string& text) {
    const PromptIcon shown = icon == Icon::Warning ? PromptIcon::Warning : PromptIcon::Error;
    const QString title = QString::fromStdString(caption);
    const QString message = QString::fromStdString(text);
    QMetaObject::invokeMethod(
        this,
        [this, shown, title, message] {
            if (window_) {
                window_->raise();
                window_->activateWindow();
            }
            Prompt::instance().message(window_, title, message, shown, PromptButton::Ok,
                                       PromptButton::Ok);
        },
        Qt::QueuedConnection);
}

int WindowServerUi::chooseUsbDevice(const std::vector<bus::UsbDeviceRow>&) {
    return -1;
}

} // namespace qdx::serverui
