// pavlune: the trough monitor. Its windows and data modules are made in their fixed order; the
// main window opens the device link (starting hadrix when none runs) when it is shown.

#include "platform/app/Application.h"
#include "platform/progstring/ProgramString.h"
#include "troughmonitor/forms/TroughMonitorWindows.h"

// The device server's launcher lists the program as a measurement program.
QDX_PROGRAM_STRING(1094, "QdxOrvelApp:Diviziru Dazuvu Vudedaz");

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("Diviziru Dazuvu Vudedaz"));
    return qdx::runWindows<qdx::tmforms::TroughMonitorWindows>(
        [](auto& windows) -> QWidget& { return *windows.Form1; });
}
