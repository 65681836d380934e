// vexel, the surface-potential meter: it measures with a vibrating plate driven and read
// through the sound card and serves its reading as the ISpm object on the session bus.
// "-RegServer" and "-UnRegServer" only write or remove the bus's activation file; the bus starts
// the meter with "-Embedding" when a client asks for it.

#include "platform/app/Application.h"
#include "platform/dbus/Connection.h"
#include "plim/Persistdata.h"
#include "plim/ServerSwitch.h"
#include "plim/SpmImpl.h"
#include "plim/WorkingFolder.h"
#include "plim/ui/VexelWindows.h"

#include <cstdio>

namespace {

using namespace qdx;

QStringList switchArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Registering needs no display: it runs before any window exists.
int registration(int argc, char** argv, plim::ServerSwitch which) {
    QCoreApplication app(argc, argv);
    QString error;
    const bool done = which == plim::ServerSwitch::RegServer
                          ? plim::registerServer(QCoreApplication::applicationFilePath(), &error)
                          : plim::unregisterServer(&error);
    if (!done) {
        std::fprintf(stderr, "vexel: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

int serve(qdx::Application& app, plim::ServerSwitch which) {
    QString error;
    // Started by the operator: the bus is told where the meter is, as registering does.
    if (which == plim::ServerSwitch::None &&
        !plim::registerServer(QCoreApplication::applicationFilePath(), &error))
        qWarning("vexel: not registered: %s", qPrintable(error));
    if (!plim::enterVexelFolder(&error))
        qWarning("vexel: %s", qPrintable(error));

    plimui::VexelWindows windows(plim::persistentTable());
    plim::SpmImpl spm(windows.sp.controller());
    if (!spm.serve(dbus::Connection::session(), &error))
        qWarning("vexel: not serving on the session bus: %s", qPrintable(error));

    // SIGTERM and SIGINT end the meter as "Yes, Really Close" does.
    closeOnStopSignals(windows.sp, [&windows] { windows.sp.controller().setReallyClose(); });
    QObject::connect(&windows.sp, &plimui::TFormSp::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    windows.sp.show();
    const int code = app.exec();
    // Saved while the application still stands, not only by the table at exit.
    plim::persistentTable().CommitTable();
    return code;
}

} // namespace

int main(int argc, char** argv) {
    const plim::ServerSwitch which = plim::serverSwitch(switchArguments(argc, argv));
    if (which == plim::ServerSwitch::RegServer || which == plim::ServerSwitch::UnRegServer)
        return registration(argc, argv, which);
    qdx::Application app(argc, argv, QStringLiteral("Surface Potential"));
    try {
        return serve(app, which);
    } catch (...) {
        qdx::Application::showCurrentException();
        return 1;
    }
}
