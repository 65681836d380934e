#include "devserver/core/ServerSettings.h"

#include "devlink/LinkError.h"
#include "platform/ipc/WinError.h"
#include "platform/registry/Registry.h"

#include <algorithm>

namespace qdx {

namespace {

constexpr const char* kComPort = "ComPort";
constexpr const char* kAutoLoad = "AutoLoadCp";
constexpr const char* kAutoLoadMinimized = "AutoLoadCpMin";

class SettingsReader {
public:
    SettingsReader(ServerSetup& setup, ServerUi& ui)
        : setup_(setup), ui_(ui), registry_(RegistryHive::CurrentUser) {}

    void readComPort() {
        setup_.comPort = ServerSetup::kDefaultComPort;
        if (!registry_.createKey(kOrvelKey)) {
            error("Registry open error");
            return;
        }
        if (!registry_.valueExists(kOrvelKey, kComPort)) {
            if (!registry_.writeDword(kOrvelKey, kComPort, std::uint32_t(setup_.comPort)))
                error("Registry write (ComPort) error");
            return;
        }
        if (const auto port = registry_.readDword(kOrvelKey, kComPort))
            setup_.comPort = int(*port);
        else
            error("Registry read (ComPort) error");
    }

    bool readStartOption(const char* name, bool initial) {
        if (const auto value = registry_.readDword(kOrvelStartupKey, name))
            return *value != 0;
        if (!registry_.valueExists(kOrvelStartupKey, name) &&
            !registry_.writeDword(kOrvelStartupKey, name, initial ? 1u : 0u))
            ui_.postMessage(ServerUi::Icon::Error, std::string("Registry write error:") + name,
                            devlink::ErrorText(ipc::kErrorAccessDenied));
        return initial;
    }

    void readDispenserPort(std::vector<int>& candidates) {
        DispenserChoice& choice = setup_.dispenser();
        choice = {candidates, false};
        if (!registry_.valueExists(kOrvelKey, kDispenserComPortValue)) {
            if (!registry_.writeDword(kOrvelKey, kDispenserComPortValue, 0))
                error("Registry write (DispenserComPort) error");
            return;
        }
        const auto port = registry_.readDword(kOrvelKey, kDispenserComPortValue);
        if (!port) {
            error("Registry read (DispenserComPort) error");
            return;
        }
        // A saved port that no longer opens is not offered.
        const auto found = std::find(choice.ports.begin(), choice.ports.end(), int(*port));
        if (*port == 0 || found == choice.ports.end())
            return;
        std::rotate(choice.ports.begin(), found, found + 1);
        choice.selected = true;
    }

private:
    void error(const char* text) { ui_.postMessage(ServerUi::Icon::Error, "ERROR", text); }

    ServerSetup& setup_;
    ServerUi& ui_;
    Registry registry_;
};

} // namespace

void readServerSettings(ServerSetup& setup, ServerUi& ui, BusPorts& ports) {
    std::lock_guard hold(setup.lock());
    SettingsReader reader(setup, ui);
    reader.readComPort();
    setup.autoStartManualControl = reader.readStartOption(kAutoLoad, false);
    setup.startManualControlMinimized = reader.readStartOption(kAutoLoadMinimized, false);
    std::vector<int> candidates;
    for (int n = 1; n <= ServerSetup::kMaxCandidatePorts; ++n) {
        if (ports.serialPortExists(n))
            candidates.push_back(n);
    }
    reader.readDispenserPort(candidates);
    setup.markSettingsRead();
}

} // namespace qdx
