// wendrel: the oscillating-barrier analysis program. One copy runs per user; its windows and
// data modules are made in their fixed order.

#include "analysis/common/TOnlyOne.h"
#include "oscanalysis/browser/TFormBrw.h"
#include "oscanalysis/browser/WendrelWindows.h"
#include "platform/app/Application.h"
#include "platform/progstring/ProgramString.h"

// The device server's launcher lists the program among the extra programs.
QDX_PROGRAM_STRING(1095, "QdxOrvelApp:Browse Oscillating Barrier Measurements");

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("Browse Oscillating Barrier Measurements"));
    try {
        // Before any window: a second copy ends here, before it opens a database.
        qdx::analysiscommon::TOnlyOne onlyOne;
        if (onlyOne.TerminateIfNotFirst())
            return 0;
        qdx::oscbrowser::WendrelWindows windows;
        qdx::closeOnStopSignals(*windows.FormBrw);
        windows.FormBrw->show();
        return app.exec();
    } catch (...) {
        qdx::Application::showCurrentException();
        return 1;
    }
}
