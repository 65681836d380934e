// quorlanbrowse: the LB analysis program. One copy runs per program file; its windows and data
// modules are made in their fixed order, the browser first.

#include "analysis/browser/QuorlanBrowseWindows.h"
#include "analysis/common/TOnlyOne.h"
#include "platform/app/Application.h"
#include "platform/progstring/ProgramString.h"

// The device server's launcher lists the program as an extra program.
QDX_PROGRAM_STRING(1095, "QdxOrvelApp:LB Analysis Software");

int main(int argc, char** argv) {
    qdx::Application app(argc, argv, QStringLiteral("LB Analysis Software"));
    return qdx::runWindows<qdx::analysisbrowser::QuorlanBrowseWindows,
                           qdx::analysiscommon::TOnlyOne>(
        [](auto& windows) -> QWidget& { return *windows.FormBrw; });
}
