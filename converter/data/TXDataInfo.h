#pragma once
// The tree of the database-definition file "LBDB.XML": the session (DATABASEDEFINITION) holds
// databases (DBDEF), a database its tables (TABLE), a table its columns (FIELD). Each node owns
// its children and writes itself back as the file's lines, one element a line, every level
// four blanks deeper than its parent.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace qdx::convdata {

class TXDataInfo {
public:
    virtual ~TXDataInfo() = default;
    // Appends the node's lines, indent blanks deep; the base writes nothing.
    virtual void Write(QStringList& lines, int indent) const;
};

class TXFieldInfo : public TXDataInfo {
public:
    void Write(QStringList& lines, int indent) const override;

    QString name;
    QString type; // the column's SQL type; empty: the column is not examined
    QString value;
};

class TXDataBaseInfo : public TXDataInfo {
public:
    void Write(QStringList& lines, int indent) const override;

    QString name; // the table
    std::vector<std::unique_ptr<TXFieldInfo>> fields;
};

class TXGlobalDataBaseInfo : public TXDataInfo {
public:
    void Write(QStringList& lines, int indent) const override;

    QString name; // the database alias
    std::vector<std::unique_ptr<TXDataBaseInfo>> tables;
};

class TXSessionInfo : public TXDataInfo {
public:
    void Write(QStringList& lines, int indent) const override;

    std::vector<std::unique_ptr<TXGlobalDataBaseInfo>> databases;
};

// The whole file as lines, the declaration first.
QStringList writeDbStructure(const TXSessionInfo& root);

} // namespace qdx::convdata
