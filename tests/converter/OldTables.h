#pragma once
// The old Paradox tables of the alias "LB" as the converter's tests and benchmark need them,
// written with pxlib from rows in the test code, under upper-case file names:
// - experiment A (kIsothermMs, 2004-03-05 06:07:08.009, user "ann"): an isotherm with LBTr0Res
//   rows stored in Record_no order 3, 1, 2 (one Balance1 NULL), LBTr0Par and LBTr1Par rows (each
//   with a later second row, which a file does not take), two LBCalc rows, "ä" and "µ" in its
//   name and a 300-character memo (code page 850);
// - experiment B (kDippingMs, user "O'Brien"): dipping layers and rows, LBTr1Res rows, all four
//   parameter tables (LBDipPar unkeyed and LBAltPar each with a later second row);
// - experiment C (kNoUserMs, no user), which no file can take;
// LBExp stores them as B, A, C; the seven lookup tables ("users", "Probes.db", ...) and LBDevice.
// Every field of a row holds a value of its own, distinct from its neighbours' and from the same
// field in the other experiment's or the other trough's rows.

#include "platform/paradox/FieldDef.h"

#include <QString>
#include <QVariantList>

#include <cstdint>
#include <vector>

namespace qdx::convdata::testing {

inline constexpr std::int64_t kIsothermMs = 63214150028009;
inline constexpr std::int64_t kIsothermId = 20040305060708009;
inline constexpr std::int64_t kDippingMs = 63214250000000; // 2004-03-06 09:53:20.000
inline constexpr std::int64_t kDippingId = 20040306095320000;
inline constexpr std::int64_t kNoUserMs = 63214300000123; // 2004-03-06 23:46:40.123

// "Stearic äµ" and its 300-character comment.
QString isothermName();
QString isothermComments();

// A field list in short form: "TimeStamp:@ User:A16 Status:S Record_no:I Time:N Flag:L
// Comments:M240" (@ Timestamp, A Alpha, S Short, I Long, N Number, L Logical, M Memo, Y Bytes,
// B Blob).
std::vector<paradox::FieldDef> fieldsOf(const char* content);

// Writes one table into the folder.
void writeTable(const QString& folder, const QString& fileName, const char* fields,
                const std::vector<QVariantList>& rows, int keyFields = 0, int codePage = 1252);

struct OldTablesOptions {
    bool usersWithDataPath = false; // the old "users" has a DataPath column already
    int extraIsothermRows = 0;      // LBTr0Res rows of A after the three fixed ones
    // LBDipPar keyed on Exp_ID with B's row and this many after it, in key order, and its
    // primary index (".PX"); 0: B's row and its later second one, without a key.
    int keyedDipParRows = 0;
    // Secondary indexes beside "Monolayer" (on MW and Density, called "ByWeight") and
    // "Substrat" (on Sfe).
    bool lookupIndexes = false;
};

// Every old table of the alias into the folder.
void writeOldTables(const QString& folder, const OldTablesOptions& options = {});

// A fresh folder with the old tables, made the alias "LB" in the registry; the LB programs'
// folders (root, "CommonData", "MeasuredData") are created too.
QString makeAliasFolder(const OldTablesOptions& options = {});
void setAlias(const QString& folder);
void makeLBFolders();

QVariant stamp(std::int64_t ms);
// A fresh folder below the test's private root.
QString scratchFolder(const char* hint = "alias");

} // namespace qdx::convdata::testing
