/*
 * Tests the field-value helpers: formatFloat turns a number into text by a display pattern,
 * assignedValue turns any given value into its field's stored type or throws DbError, and editText
 * gives a value's edit text. Numbers are written and read with a decimal point whatever the C
 * locale is, and large integers are kept exact.
 */
#include "platform/db/FieldValue.h"
#include "platform/db/DbError.h"
#include "tests/db/DbTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace qdx::db;
using namespace qdx::db::testing;

TEST(FieldValue, DisplayPatternsFormatLikeTheClassLibrary) {
    // Both signs round to "0.0" with no minus, and 1234.5 rounds up to 1235. After ";" comes the
    // pattern for negatives. An empty pattern gives the shortest text.
    struct Case {
        const char* pattern;
        double value;
        const char* text;
    } cases[] = {
        {"##0.000", 39.24, "39.240"},
        {"##0.0", 0.04, "0.0"},
        {"##0.0", -0.04, "0.0"},
        {"###0", 1234.5, "1235"},
        {"#00.000", 1.5, "01.500"},
        {"#0.00", -3.14159, "-3.14"},
        {"#,##0.0", 1234567.25, "1,234,567.3"},
        {"0.0#", 2.5, "2.5"},
        {"0.0#", 2.567, "2.57"},
        {"0.0;(0.0)", -2.5, "(2.5)"},
        {"", 0.1, "0.1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatFloat(c.pattern, c.value).toStdString(), c.text)
            << c.pattern << " " << c.value;
}

TEST(FieldValue, NumbersIgnoreADecimalCommaLocale) {
    // A locale with a decimal comma. The test is skipped where it is missing, and "C" is restored
    // at the end.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const FieldDef f = field("Gain", FieldType::Float);
    EXPECT_DOUBLE_EQ(assignedValue(f, "2.5").toDouble(), 2.5);
    EXPECT_EQ(formatFloat("#0.0", 2.5), "2.5");
    EXPECT_EQ(editText(f, 0.1), "0.1");
    std::setlocale(LC_ALL, "C");
}

TEST(FieldValue, LargeIntegersNeverPassThroughADouble) {
    const FieldDef f = field("Exp_ID", FieldType::LargeInt);
    EXPECT_EQ(assignedValue(f, "20240131235959123").toLongLong(), 20240131235959123LL);
    EXPECT_EQ(assignedValue(f, qlonglong(20240131235959123LL)).toLongLong(), 20240131235959123LL);
    // A double above 2^53 has lost its last digit already: refused, not rounded.
    EXPECT_THROW(assignedValue(f, 20240131235959123.0), DbError);
    // A double with no fraction is taken as the integer 12; 12.5 is refused.
    EXPECT_EQ(assignedValue(f, 12.0).toLongLong(), 12);
    EXPECT_THROW(assignedValue(f, 12.5), DbError);
}

TEST(FieldValue, AssignedValuesTakeTheFieldsType) {
    struct Case {
        FieldType type;
        QVariant given;
        QVariant stored;
    } cases[] = {
        {FieldType::Integer, "42", 42},
        {FieldType::Integer, 7.0, 7},
        {FieldType::Float, 3, 3.0},
        {FieldType::Float, " 1e3 ", 1000.0},
        {FieldType::Boolean, 1, true},
        {FieldType::Boolean, "False", false},
        {FieldType::String, 12, "12"},
        {FieldType::String, "", QVariant()},
        {FieldType::DateTime, 45000.5, 45000.5},
        {FieldType::Memo, QVariant(), QVariant()},
    };
    for (const Case& c : cases) {
        const QVariant v = assignedValue(field("F", c.type, 16), c.given);
        EXPECT_EQ(v, c.stored) << c.given.toString().toStdString();
        EXPECT_EQ(isNull(v), isNull(c.stored));
    }
    // 4000000000 exceeds the 32-bit maximum of 2147483647, so an Integer field refuses it.
    EXPECT_THROW(assignedValue(field("F", FieldType::Integer), "4000000000"), DbError);
    EXPECT_THROW(assignedValue(field("F", FieldType::Boolean), "maybe"), DbError);
}
