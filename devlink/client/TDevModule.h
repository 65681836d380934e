#pragma once
// The device link as an instrument program uses it: DevOpen starts the device server when it
// is not running, attaches to the port of the registry value "ComPort", finds the devices
// every program needs and runs the data thread; DataReady, which programs override, then runs
// on the main thread once per server bus cycle, or after 3000 ms without one. A link that is
// lost (the server died, or the port's worker ended and refuses every request) ends the
// program's runs once, as it says, and one box tells the operator why; no sample runs after.

#include "devlink/DeviceRecord.h"
#include "devlink/client/Device.h"
#include "devlink/client/QdxSystem.h"
#include "devlink/client/TDataThread.h"

#include <QObject>

#include <initializer_list>
#include <memory>
#include <string>

namespace qdx {
class MessageEvent;
}

namespace qdx::devlink {

// The client-owned values of a device's record that an installed controller follows.
struct SetValues {
    WireDouble* setPoint = nullptr;   // record byte 156
    WireDouble* upperLimit = nullptr; // record byte 172
    WireDouble* lowerLimit = nullptr; // record byte 164
};

class TDevModule : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollServer_ms = 300;
    static constexpr int kPollServerTries = 52;
    static constexpr int kDisplays = 8;

    explicit TDevModule(QObject* parent = nullptr);
    ~TDevModule() override;

    // Opens the link as the port's primary or secondary client; raises std::runtime_error
    // with the text to show when it cannot (and stays closed).
    void DevOpen(bool secondary);
    // Stops the data thread, then detaches. Messages already posted may still arrive.
    void DevClose();

    // Null while closed.
    QdxSystem* connection() const { return connection_.get(); }
    // The link can do nothing more since the last DevOpen: the runs have ended and the
    // operator was told why.
    bool linkLost() const { return linkLost_; }
    TDataThread* dataThread() const { return dataThread_.get(); }
    // Null while closed or when the chain has no such device.
    Device* FindDevice(const std::string& name) const;

    static WireDouble* SetPointOf(Device* device);
    static WireDouble* UpperLimitOf(Device* device);
    static WireDouble* LowerLimitOf(Device* device);

    // The devices every program looks for; null when the chain has none.
    Device* Balance0 = nullptr;
    Device* Balance1 = nullptr;
    Device* Barrier0 = nullptr;
    Device* Barrier1 = nullptr;
    Device* Dipper0 = nullptr;
    Device* Dipper1 = nullptr;
    Device* Dipper2 = nullptr;
    Device* Altern0 = nullptr;
    Device* Elevator0 = nullptr;
    Device* TempCtlA0 = nullptr;
    Device* TempCtlB0 = nullptr;
    Device* Adda0 = nullptr;
    Device* Adda1 = nullptr;
    Device* Spm0 = nullptr;
    Device* Ph0 = nullptr;
    Device* Stirrer0 = nullptr;
    Device* Dispenser0 = nullptr;
    Device* Dispenser1 = nullptr;
    Device* Display[kDisplays] = {}; // "Display0" to "Display7"
    Device* Man0 = nullptr;
    Device* DigitalIo0 = nullptr; // "Digital I/O0"
    Device* PWMLight0 = nullptr;
    Device* PWMLight1 = nullptr;

    // Set point and output limits of the devices that run controllers; null when absent.
    SetValues Barrier0Values;
    SetValues Barrier1Values;
    SetValues Dipper0Values;
    SetValues Dipper1Values;
    SetValues Dipper2Values;
    SetValues Dispenser0Values;
    SetValues Dispenser1Values;
    SetValues Stirrer0Values;
    SetValues TempCtlA0Values;
    SetValues TempCtlB0Values;

protected:
    bool event(QEvent* event) override;

    // The handler of WM_DEVDATA: calls DataReady, unless the message (a port error from the
    // data thread), the server's death or DataReady itself tells that the link is lost. A loss
    // is told once: when a box of the sample ran a deeper loop that found it, the rest of the
    // sample ends quietly, whatever it then fails at.
    virtual void DataMessage(const MessageEvent& message);
    // The message ends the link: the data thread's last, posted when the port's worker ended or
    // the server died. No other message follows it, so a handler that skips messages must not
    // skip this one.
    bool endsLink(const MessageEvent& message) const;
    // Runs on the main thread per bus cycle (lParam 0) or time-out (lParam 258). A message
    // posted before DevClose can arrive after it: overrides must accept a null connection().
    virtual void DataReady(const MessageEvent& message);
    // Called at the end of every successful DevOpen.
    virtual void DevOpened();
    // Called once when the link is lost, before the operator is told why: the program ends
    // what runs, keeps what it recorded and closes its files. Device calls made here may find
    // the server dead (holdDevices takes care of that).
    virtual void endRunsOnLostLink();
    // Holds every device given that exists, as far as the link still lets it: a port that ended
    // refuses each hold, a dead server takes none.
    void holdDevices(std::initializer_list<Device*> devices);

private:
    static void ensureServer();
    static int readPort();
    void lookUpDevices();
    void clearDevices();
    void loseLink(const std::string& why);

    // The thread uses the connection: it is declared after it, so it always ends first.
    std::unique_ptr<QdxSystem> connection_;
    std::unique_ptr<TDataThread> dataThread_;
    bool linkLost_ = false;
};

} // namespace qdx::devlink
