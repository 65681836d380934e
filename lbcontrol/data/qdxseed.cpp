// qdxseed: the first installation of the LB programs for the start script: the program root,
// its folders, "LBCommonData.abs" with the demo rows of the simulated instrument and the
// last-used parameters "LBParameters.abs", each made whenever it is missing (an existing file
// is never touched). Prints the root.

#include "lbcontrol/data/DemoRows.h"
#include "lbcontrol/data/ProgramRoot.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        std::printf("%s\n", qPrintable(qdx::lbdata::seedProgramRoot(qdx::lbdata::demoRows())));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qdxseed: %s\n", e.what());
        return 1;
    }
}
