/*
 * Hands commit to an sql::Transaction opened on the database's connection, which this object owns
 * and destroys with itself.
 */
#include "platform/db/Transaction.h"

#include "platform/db/Database.h"
#include "platform/db/Sql.h"

namespace qdx::db {

Transaction::Transaction(Database& db)
    : transaction_(std::make_unique<sql::Transaction>(db.connection())) {}

Transaction::~Transaction() = default;

void Transaction::commit() {
    transaction_->commit();
}

} // namespace qdx::db
