// norbane, the diagnostics and calibration program: it lists the chain's devices, shows the
// selected one live and calibrates it, writing everything into the devices themselves. It is
// the port's primary client, so it runs instead of a measurement program.

#include "diagnostics/forms/NorbaneForms.h"
#include "platform/app/Application.h"
#include "platform/progstring/ProgramString.h"

QDX_PROGRAM_STRING(1094, "QdxOrvelApp:System Diagnostics and Calibration");

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("System Diagnostics and Calibration"));
    try {
        qdx::diagforms::NorbaneForms forms;
        forms.main.show();
        return app.exec();
    } catch (...) {
        qdx::Application::showCurrentException();
        return 1;
    }
}
