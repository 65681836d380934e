// norbane names itself to the device server's launcher as a measurement program.

#include "platform/progstring/ProgramStringReader.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(NorbaneProgram, RegistersWithTheLauncherAsAMeasurementProgram) {
    const auto text = qdx::progstring::readProgramString(qdx::test::programDir() / "norbane", 1094);
    EXPECT_EQ(text, "QdxOrvelApp:System Diagnostics and Calibration");
    EXPECT_EQ(qdx::progstring::registeredTitle(text.value_or("")),
              "System Diagnostics and Calibration");
}
