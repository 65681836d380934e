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
    return qdx::runWindows<qdx::oscbrowser::WendrelWindows, qdx::analysiscommon::TOnlyOne>(
        [](auto& windows) -> QWidget& { return *windows.FormBrw; });
}
