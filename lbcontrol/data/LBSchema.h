#pragma once
// The schema of every database of the LB programs, kept as data: the databases with their
// files, every column of every table in order (type, size, required, range, display format,
// default-row value, calculated or stored) and the indexes. The control program, the trough
// monitor, the analysis programs and the converter all build their tables from it, the
// analysis programs' in-memory copies of file tables included.

#include "platform/db/FieldDef.h"

#include <QString>
#include <QStringList>

#include <span>

namespace qdx::db {
class Table;
}

namespace qdx::lbdata {

struct Range {
    bool set = false;
    double lo = 0;
    double hi = 0;
};

enum class ColumnKind { Stored, Calculated };

struct SchemaColumn {
    const char* table;
    const char* field;
    db::FieldType type;
    int size = 0; // characters of a string
    bool required = false;
    Range range = {};
    const char* display = "";             // number pattern of grids and edits
    const char* defaultValue = nullptr;   // value of the default row, in the C form
    ColumnKind kind = ColumnKind::Stored; // calculated fields are not stored
};

// Which program's index list an index belongs to: the control program and the analysis
// program create the experiment index LBExpBrw with lists that differ in one index.
enum class IndexList { Every, Control, Analysis };

struct SchemaIndex {
    const char* table;
    const char* name;
    const char* fields; // ';'-separated, ascending, neither unique nor primary
    IndexList list = IndexList::Every;
};

struct SchemaDatabase {
    const char* name;     // logical name
    const char* fileName; // in its folder; "MEMORY" for the in-memory database
    bool multiUser;
    int maxConnections;
    const char* tables; // comma-separated, in order
};

std::span<const SchemaColumn> schemaColumns(); // tables in order, twins listed once
std::span<const SchemaIndex> schemaIndexes();
std::span<const SchemaDatabase> schemaDatabases();

// Every table of the schema in order (LBTr1Par and LBTr1Res, the twins of LBTr0Par and
// LBTr0Res, included), then the analysis programs' in-memory tables.
QStringList schemaTables();
// A table's field list (stored fields in order, then calculated ones), its indexes (those of
// the given program's list) and its default values; an unknown table throws db::DbError.
db::TableDef tableDef(const QString& table, IndexList indexList = IndexList::Control);
// A table as the database converter writes it: stored fields only, LBExp without Subphase_ST
// (37 fields) and LBDipPar without Horizontal and WaitToDip (11 fields).
db::TableDef converterTableDef(const QString& table);
const SchemaDatabase& schemaDatabase(const QString& name);
QStringList databaseTables(const QString& name);

// Refuses (db::DbError) a file name longer than the FileName field of the index tables, which
// could not keep it whole, so nothing is written under a name the index would cut.
void requireIndexableFileName(const QString& fileName);

// Appends one row holding the default values of the table's definition and posts it.
void appendDefaultRow(db::Table& table);

// What a program keeps of the schema. The trough monitor keeps only LBExp as its parameters,
// writes LBExp and LBTr0Res into an experiment file, and its default LBDev row leaves the
// barrier, dipper and alternate-head settings null (the control program, started later on the
// same PC, keeps that row as it is).
enum class SchemaVariant { Control, TroughMonitor };

// The in-memory tables, which are also the tables the program keeps in "LBParameters.abs".
QStringList parameterTables(SchemaVariant variant);
// The tables an experiment file of the program may hold, in order.
QStringList experimentFileTables(SchemaVariant variant);
// Appends the program's default LBDev row and posts it.
void appendDefaultDevRow(db::Table& table, SchemaVariant variant);

} // namespace qdx::lbdata
