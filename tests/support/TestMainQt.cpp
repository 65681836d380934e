#include "platform/app/Application.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qdx::test::TestEnvironment environment;
    ::testing::InitGoogleTest(&argc, argv);
    qdx::Application app(argc, argv, "qdx-test");
    // A real dialog would wait for ever under the offscreen platform: answer every prompt
    // that a test did not script with its default button.
    qdx::ScriptedPrompt unscripted;
    return RUN_ALL_TESTS();
}
