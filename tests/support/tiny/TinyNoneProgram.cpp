/*
 * Registers no program string and only runs the shared tiny behaviour.
 */
#include "tests/support/tiny/TinyMain.h"

int main(int argc, char** argv) {
    return qdx::test::runTinyProgram(argc, argv);
}
