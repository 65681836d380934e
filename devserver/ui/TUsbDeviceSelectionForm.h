#pragma once
// The USB connection chooser: the accepted FTDI adapters when more than one is present; a click
// on an adapter's row chooses it, closing the window otherwise chooses none.

#include "devserver/bus/ServerUi.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace qdx::serverui {

namespace Ui {
class TUsbDeviceSelectionForm;
}

using DeviceInfo = bus::UsbDeviceRow;

class TUsbDeviceSelectionForm : public QDialog {
    Q_OBJECT
public:
    explicit TUsbDeviceSelectionForm(QWidget* parent = nullptr);
    ~TUsbDeviceSelectionForm() override;

    // Shows the devices modally; the index of the one chosen, or -1.
    int Choose(const std::vector<DeviceInfo>& devices);
    // One row per device: description, "%X / %X" of vendor and product (empty when unread),
    // serial number; nothing chosen yet.
    void fill(const std::vector<DeviceInfo>& devices);
    int chosenIndex() const { return chosen_; }

private:
    void DevGridClick(int row);

    std::unique_ptr<Ui::TUsbDeviceSelectionForm> ui_;
    int chosen_ = -1;
};

} // namespace qdx::serverui
