/*
 * Registers only program string 1095, with kTinyExtraText, then runs the shared tiny behaviour.
 */
#include "platform/progstring/ProgramString.h"
#include "tests/support/TinyPrograms.h"
#include "tests/support/tiny/TinyMain.h"

QDX_PROGRAM_STRING(1095, qdx::test::kTinyExtraText);

int main(int argc, char** argv) {
    return qdx::test::runTinyProgram(argc, argv);
}
