// qdxseed: the first installation of the LB programs for the start script: the program root,
// its folders and an empty "LBCommonData.abs", each only where it is missing. Prints the root.

#include "lbcontrol/data/ProgramRoot.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        std::printf("%s\n", qPrintable(qdx::lbdata::seedProgramRoot()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qdxseed: %s\n", e.what());
        return 1;
    }
}
