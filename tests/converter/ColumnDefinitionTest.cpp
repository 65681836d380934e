// What the column upgrade lets through to SQL: the statement text, the accepted names and the
// fixed list of types with the Paradox field and mirror type each makes.

#include "converter/data/ColumnDefinition.h"

#include <gtest/gtest.h>

using namespace qdx::convdata;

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

// The Paradox field of each type is platform/paradox's; here, what the mirror declares.
TEST(ColumnDefinition, TypesOfTheFixedListMapToTheMirrorsTypes) {
    const std::pair<const char*, const char*> mapped[] = {
        {"CHAR(20)", "TEXT"},    {"varchar(5)", "TEXT"}, {"BLOB(240,1)", "TEXT"},
        {"SMALLINT", "INTEGER"}, {"integer", "INTEGER"}, {"BOOLEAN", "INTEGER"},
        {"FLOAT", "REAL"},       {"NUMERIC", "REAL"},    {"MONEY", "REAL"},
        {"DATE", "REAL"},        {"TIME", "REAL"},       {"TimeStamp", "REAL"},
    };
    for (const auto& [sqlType, mirrorType] : mapped) {
        const auto field = acceptedColumn("C", sqlType);
        ASSERT_TRUE(field) << sqlType;
        EXPECT_EQ(qdx::paradox::sqliteType(field->type), mirrorType) << sqlType;
    }
    EXPECT_FALSE(acceptedColumn("C", "FLOAT); DROP TABLE x"));
    EXPECT_FALSE(acceptedColumn("C D", "FLOAT"));
}

} // namespace
