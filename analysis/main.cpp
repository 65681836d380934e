// quorlanbrowse: the LB analysis program. One copy runs per program file; its windows and data
// modules are made in their fixed order, the browser first.

#include "analysis/browser/QuorlanBrowseWindows.h"
#include "analysis/common/TOnlyOne.h"
#include "platform/app/Application.h"
#include "platform/progstring/ProgramString.h"

#include <optional>

// The device server's launcher lists the program as an extra program.
QDX_PROGRAM_STRING(1095, "QdxOrvelApp:LB Analysis Software");

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("LB Analysis Software"));
    try {
        qdx::analysiscommon::TOnlyOne onlyOne;
        // A second copy ends here: a loop that has not started cannot be asked to quit.
        if (onlyOne.TerminateIfNotFirst())
            return 0;
        qdx::analysisbrowser::QuorlanBrowseWindows windows;
        qdx::closeOnStopSignals(*windows.FormBrw);
        windows.FormBrw->show();
        return app.exec();
    } catch (...) {
        qdx::Application::showCurrentException();
        return 1;
    }
}
