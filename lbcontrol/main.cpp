// quorlan: the LB control program. Its windows and data modules are made in their fixed order;
// the main window opens the device link (starting hadrix when none runs) when it is shown.

#include "lbcontrol/forms/LBControlWindows.h"
#include "platform/app/Application.h"
#include "platform/progstring/ProgramString.h"

// The device server's launcher lists the program as a measurement program.
QDX_PROGRAM_STRING(1094, "QdxOrvelApp:LB control software");

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("LB control software"));
    return qdx::runWindows<qdx::lbforms::LBControlWindows>(
        [](auto& windows) -> QWidget& { return *windows.Form1; });
}
