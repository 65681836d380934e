// A tiny service for activation tests: the bus starts it from an activation file; it takes the
// bus name given as its argument and serves org.qdx.Test.IProbe at /Probe.

#include "platform/dbus/Connection.h"
#include "platform/dbus/ExportedObject.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace qdx::dbus;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <bus name>\n", argv[0]);
        return 2;
    }
    const Connection bus = Connection::session();
    ExportedObject probe(Interface::fromFile(QStringLiteral(QDX_PROBE_XML)));
    probe.handle(QStringLiteral("Pid"), [](const QVariantList&) {
        return QVariantList{int(QCoreApplication::applicationPid())};
    });
    probe.handle(QStringLiteral("Variable"), [](const QVariantList& arguments) {
        return QVariantList{qEnvironmentVariable(arguments[0].toString().toUtf8().constData())};
    });
    QString error;
    if (!probe.exportAt(bus, QStringLiteral("/Probe"), &error) ||
        !bus.requestName(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "probe: %s\n", qPrintable(error));
        return 1;
    }
    // Ends with its bus, so a test that died leaves nothing running.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!bus.isConnected())
            app.quit();
    });
    watch.start(200);
    return app.exec();
}
