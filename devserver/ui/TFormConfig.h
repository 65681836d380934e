#pragma once
// The Setup dialog: the port the clients attach to, how the manual-control program starts, and
// the serial port of the external dispenser. It reads the settings when the server starts
// and shows what is in memory each time it opens; OK keeps the choice in memory (the dispenser
// choice under the Setup lock) and in the registry, Cancel changes nothing.

#include "devserver/bus/ServerSetup.h"
#include "devserver/bus/ServerUi.h"
#include "devserver/core/BusPorts.h"

#include <QDialog>

#include <array>
#include <chrono>
#include <memory>

class QRadioButton;

namespace qdx::serverui {

namespace Ui {
class TFormConfig;
}

class TFormConfig : public QDialog {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSetupLockWait{1000};

    // Reads the settings (writing the missing ones) and notes which serial ports open.
    TFormConfig(bus::ServerSetup& setup, bus::ServerUi& ui, server::BusPorts& ports,
                QWidget* parent = nullptr);
    ~TFormConfig() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadControls();
    void loadDispenserChoice(const bus::DispenserChoice& choice);
    void BtOkClick();
    // The selected and enabled COM button's number, 5 for USB, else 0.
    int chosenPort() const;
    // The combo's port: its number after "COM", 0 for "None".
    int chosenDispenserPort() const;
    void takeDispenserChoice(int port);
    void writeValue(const char* key, const char* name, std::uint32_t value);
    std::array<QRadioButton*, 5> portButtons() const;

    std::unique_ptr<Ui::TFormConfig> ui_;
    bus::ServerSetup& setup_;
    std::array<bool, 4> serialPortOpens_{};
};

} // namespace qdx::serverui
