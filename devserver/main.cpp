// hadrix, the device server: the only program that talks to the instrument. It runs once per
// user, serves the system channel "QdxSystem" and a worker per port in use.

#include "devlink/ChannelNames.h"
#include "devlink/LinkError.h"
#include "devlink/MessageQueue.h"
#include "devserver/core/BusPorts.h"
#include "devserver/core/ServerCore.h"
#include "devserver/core/ServerInstance.h"
#include "devserver/ui/TMainForm.h"
#include "devserver/ui/WindowServerUi.h"
#include "platform/app/Application.h"
#include "platform/ipc/WinError.h"
#include "platform/prompt/Prompt.h"

#include <QTimer>

#include <csignal>

namespace {

// SIGTERM and SIGINT end the server as closing its window does, without asking: the ports
// stop their devices and the named objects go.
volatile std::sig_atomic_t stopSignalled = 0;

extern "C" void onStopSignal(int) {
    stopSignalled = 1;
}

constexpr int kSignalPoll_ms = 100;

void initializeError(const QString& text) {
    qdx::Prompt::instance().message(nullptr, QStringLiteral("Initialize Error"), text,
                                    qdx::PromptIcon::Error, qdx::PromptButton::Ok,
                                    qdx::PromptButton::Ok);
}

bool startMinimized() {
    return QCoreApplication::arguments().contains(QStringLiteral("-m"));
}

int run(qdx::Application& app) {
    qdx::server::ServerInstance instance;
    if (const std::int32_t error = instance.acquire()) {
        if (error == qdx::ipc::kErrorAlreadyExists)
            qdx::Prompt::instance().message(nullptr, QStringLiteral("ALREADY RUNNING"),
                                            QStringLiteral("Can't run multiple Orvel applications"),
                                            qdx::PromptIcon::Warning, qdx::PromptButton::Ok,
                                            qdx::PromptButton::Ok);
        else
            initializeError(QString::fromStdString(qdx::devlink::ErrorText(error)));
        return 1;
    }

    qdx::bus::ServerSetup setup;
    qdx::serverui::WindowServerUi ui;
    qdx::server::SystemBusPorts ports;
    qdx::server::ServerCore core(setup, ui, ports);
    qdx::serverui::TMainForm window(core, setup, ui, ports);
    ui.setWindow(&window);

    if (const std::int32_t error = core.OpenServerChannels()) {
        initializeError(QString::fromStdString(qdx::devlink::ErrorText(error)));
        return 1;
    }
    // The window's own opening of the channel proves it usable from a client's side.
    const qdx::devlink::MessageQueue client(qdx::devlink::kSystemChannel);
    if (!client.IsOpen()) {
        initializeError(QStringLiteral("Could not open interprocess channel"));
        return 1;
    }
    core.start();
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);
    QTimer signalPoll;
    QObject::connect(&signalPoll, &QTimer::timeout, &app, [&core, &ui] {
        if (stopSignalled) {
            ui.shutdown();
            core.stop();
            QCoreApplication::exit(0);
        }
    });
    signalPoll.start(kSignalPoll_ms);
    if (startMinimized())
        window.showMinimized();
    else
        window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("Device Server"));
    try {
        return run(app);
    } catch (...) {
        qdx::Application::showCurrentException();
        return 1;
    }
}
