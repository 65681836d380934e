// What the column upgrade lets through to SQL: the statement text, the accepted names and the
// fixed list of types with the Paradox field and mirror type each makes.

#include "converter/data/ColumnDefinition.h"

#include <gtest/gtest.h>

using namespace qdx::convdata;
using qdx::paradox::FieldType;

namespace {

TEST(ColumnDefinition, AddColumnIsTwoLinesWithTwoBlanksBeforeTheType) {
    EXPECT_EQ(addColumnStatement("LBDipPar", "C", "T"),
              QStringList({"ALTER TABLE \"LBDipPar\"", "ADD COLUMN C  T"}));
}

TEST(ColumnDefinition, OnlyPlainNamesAreAccepted) {
    for (const char* name : {"LBDipPar", "Probes.db", "users.DB", "_x1"})
        EXPECT_TRUE(isPlainTableName(name)) << name;
    for (const char* name : {"", "1abc", "LB\"Exp", "LBExp; DROP", "a.b", "LBExp.dbx", "a b"})
        EXPECT_FALSE(isPlainTableName(name)) << name;
    EXPECT_TRUE(isPlainColumnName("WaitToDip"));
    for (const char* name : {"", "Wait To", "x.db", "C\"", "9a"})
        EXPECT_FALSE(isPlainColumnName(name)) << name;
}

TEST(ColumnDefinition, TypesOfTheFixedListMakeTheirFieldAndMirrorType) {
    const struct {
        const char* sqlType;
        FieldType type;
        int size;
    } accepted[] = {
        {"CHAR(20)", FieldType::Alpha, 20},
        {"varchar( 32 )", FieldType::Alpha, 32},
        {"BLOB(240,1)", FieldType::Memo, 240},
        {"blob(10, 2)", FieldType::Blob, 10},
        {"SMALLINT", FieldType::Short, 0},
        {"Integer", FieldType::Long, 0},
        {"BOOLEAN", FieldType::Logical, 0},
        {"FLOAT", FieldType::Number, 0},
        {"NUMERIC(10,2)", FieldType::Number, 0},
        {"MONEY", FieldType::Currency, 0},
        {"date", FieldType::Date, 0},
        {"TIME", FieldType::Time, 0},
        {"TIMESTAMP", FieldType::Timestamp, 0},
    };
    for (const auto& a : accepted) {
        const auto field = acceptedColumn("C", a.sqlType);
        ASSERT_TRUE(field) << a.sqlType;
        EXPECT_EQ(field->type, a.type) << a.sqlType;
        EXPECT_EQ(field->size, a.size) << a.sqlType;
    }
    for (const char* refused : {"FLOAT); DROP TABLE x", "TEXT", "CHAR(0)", "CHAR(256)",
                                "BLOB(10,6)", "INTEGER PRIMARY KEY", ""})
        EXPECT_FALSE(acceptedColumn("C", refused)) << refused;
    EXPECT_FALSE(acceptedColumn("C D", "FLOAT"));
}

} // namespace
