#include "platform/prompt/ScriptedPrompt.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <clocale>

// The main of tests of libraries below the windows: an application object without widgets
// (the database drivers are plug-ins that need one).
int main(int argc, char** argv) {
    qdx::test::TestEnvironment environment;
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // as every program does after its application object
    // Answer every prompt that a test did not script with its default button.
    qdx::ScriptedPrompt unscripted;
    return RUN_ALL_TESTS();
}
