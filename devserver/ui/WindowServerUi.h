#pragma once
// The server's threads reach the window thread through this: message boxes are queued to it
// and shown there through the prompt service, so no worker ever waits for the operator.

#include "devserver/bus/ServerUi.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qdx::serverui {

class WindowServerUi : public QObject, public bus::ServerUi {
    Q_OBJECT
public:
    // Lives on the window thread; boxes are shown over the window once it is set.
    explicit WindowServerUi(QObject* parent = nullptr);
    void setWindow(QWidget* window) { window_ = window; }

    void postMessage(Icon icon, const std::string& caption, const std::string& text) override;
    // The USB connection chooser is not built yet: with several adapters none is chosen.
    int chooseUsbDevice(const std::vector<bus::UsbDeviceRow>& devices) override;

private:
    QPointer<QWidget> window_;
};

} // namespace qdx::serverui
