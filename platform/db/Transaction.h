#pragma once
// A transaction on a database's connection: what tables, row writers and bulk changes write
// while it is open is kept only when it is committed; destroyed uncommitted, it rolls back.
// Transactions nest (an inner one is a savepoint of the outer). SQLite attaches no file inside
// one, so copies and appends between databases run outside. A cursor that posted inside a
// transaction that rolled back must be refreshed.

#include <memory>

namespace qdx::db {

class Database;

namespace sql {
class Transaction;
}

class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    std::unique_ptr<sql::Transaction> transaction_;
};

} // namespace qdx::db
