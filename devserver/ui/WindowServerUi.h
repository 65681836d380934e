#pragma once
// The server's threads reach the window thread through this: message boxes are queued to it
// and shown there through the prompt service, so no worker ever waits for the operator; the
// USB connection chooser is shown there too, and the asking thread waits for the choice until
// the server ends.

#include "devserver/bus/ServerUi.h"
#include "devserver/ui/TUsbDeviceSelectionForm.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>

namespace qdx::serverui {

class WindowServerUi : public QObject, public bus::ServerUi {
    Q_OBJECT
public:
    // Lives on the window thread; boxes are shown over the window once it is set.
    explicit WindowServerUi(QObject* parent = nullptr);
    void setWindow(QWidget* window) { window_ = window; }
    void setChooser(TUsbDeviceSelectionForm* chooser) { chooser_ = chooser; }

    void postMessage(Icon icon, const std::string& caption, const std::string& text) override;
    // The chooser, modal on the window thread; -1 without one, and once the server ends.
    int chooseUsbDevice(const std::vector<bus::UsbDeviceRow>& devices) override;
    // The server ends: a thread waiting for a choice is let go with none.
    void shutdown() { closing_ = true; }

private:
    int showChooser(const std::vector<bus::UsbDeviceRow>& devices);

    QPointer<QWidget> window_;
    QPointer<TUsbDeviceSelectionForm> chooser_;
    std::atomic<bool> closing_{false};
};

} // namespace qdx::serverui
