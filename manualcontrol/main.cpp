// corvale, the manual-control program: hand control of every device of the port beside the
// measurement program, temperature control and the Julabo circulator.

#include "manualcontrol/forms/TFormMainControl.h"
#include "manualcontrol/forms/TFormParEdit.h"
#include "platform/app/Application.h"

#include <QTimer>

#include <csignal>

namespace {

// SIGTERM closes the program as closing its window does (the server's launcher and the
// start script end it this way).
volatile std::sig_atomic_t closeSignalled = 0;

extern "C" void onCloseSignal(int) {
    closeSignalled = 1;
}

constexpr int kSignalPoll_ms = 100;

int run(qdx::Application& app) {
    qdx::manual::TFormMainControl FormMainControl;
    qdx::manual::TFormParEdit FormParEdit(FormMainControl);
    FormMainControl.setParEditor(&FormParEdit);
    std::signal(SIGTERM, onCloseSignal);
    QTimer signalPoll;
    QObject::connect(&signalPoll, &QTimer::timeout, &FormMainControl, [&FormMainControl] {
        if (closeSignalled) {
            closeSignalled = 0;
            FormMainControl.close();
        }
    });
    signalPoll.start(kSignalPoll_ms);
    FormMainControl.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("Manual Control Unit"));
    try {
        return run(app);
    } catch (...) {
        qdx::Application::showCurrentException();
        return 1;
    }
}
