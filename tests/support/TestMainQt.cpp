#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
    qdx::test::TestEnvironment environment;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Numbers on wires and in files never follow the user's locale.
    setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
