/*
 * Registers program strings 1094 and 1095, then runs the behaviour every tiny program shares.
 */
#include "platform/progstring/ProgramString.h"
#include "tests/support/tiny/TinyMain.h"

QDX_PROGRAM_STRING(1094, "QdxOrvelApp:Tiny Both Measurement");
QDX_PROGRAM_STRING(1095, "QdxOrvelApp:Tiny Both Extra");

int main(int argc, char** argv) {
    return qdx::test::runTinyProgram(argc, argv);
}
