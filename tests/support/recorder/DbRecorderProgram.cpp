// A recorder in a process of its own, as the control program is while it records: it makes a
// new file in recording mode (write-ahead log, full sync) holding the file's lock, copies the
// tables of a template into it, then appends rows to one table, each its own commit and a copy
// of the table's last row with the counter field one higher.
//
// Usage: db-recorder TEMPLATE FILE TABLE COUNTER ROWS [--go-on]
// Descriptor 3 gets "<rows>\n" once ROWS rows are committed, or "error <why>\n". With --go-on it
// keeps appending until stopped. The end of descriptor 4 (closed by the test) or two minutes
// stop it: it closes the file as a recorder does, folding its log back. Killed, it
// leaves the log beside the file.

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Sql.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <poll.h>
#include <string>
#include <unistd.h>

using namespace qdx;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kReport = 3;
constexpr int kHold = 4;
constexpr int kMostHeld_ms = 120000;

void report(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = write(kReport, text.data(), text.size());
}

// True once the test has closed its end of the hold line (or the wait is over).
bool stopAsked(int wait_ms) {
    pollfd hold{kHold, POLLIN, 0};
    return poll(&hold, 1, wait_ms) != 0;
}

// INSERT of the table's last row with the counter one higher.
QString nextRowStatement(db::Database& file, const QString& table, const QString& counter) {
    QStringList columns;
    QStringList values;
    for (const db::FieldDef& field : file.storedDefinition(table).fields) {
        const QString column = db::sql::ident(field.name);
        columns << column;
        values << (field.name.compare(counter, Qt::CaseInsensitive) == 0 ? column + " + 1"
                                                                         : column);
    }
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 ORDER BY rowid DESC LIMIT 1")
        .arg(db::sql::ident(table), columns.join(", "), values.join(", "));
}

void appendRow(db::Database& file, const QString& statement) {
    if (db::sql::exec(file.connection(), statement).numRowsAffected() != 1)
        throw db::DbError(QStringLiteral("the table has no row to follow"));
}

int record(const QStringList& args) {
    const bool goOn = args.size() == 6 && args[5] == QLatin1String("--go-on");
    if (args.size() != 5 && !goOn) {
        report("error usage: db-recorder TEMPLATE FILE TABLE COUNTER ROWS [--go-on]");
        return 2;
    }
    db::Database source(QStringLiteral("Template"), args[0]);
    db::Database file(QStringLiteral("Recorded"), args[1]);
    source.open();
    file.create(db::Database::Locking::Exclusive, db::Database::Journal::Recording);
    for (const QString& table : source.tableNames())
        source.copyTable(table, file, table);
    source.close();
    const QString statement = nextRowStatement(file, args[2], args[3]);
    const int rows = args[4].toInt();
    for (int i = 0; i < rows; ++i)
        appendRow(file, statement);
    report(std::to_string(rows));
    const auto givenUp = Steady::now() + std::chrono::milliseconds(kMostHeld_ms);
    while (!stopAsked(goOn ? 0 : kMostHeld_ms) && Steady::now() < givenUp) {
        if (goOn)
            appendRow(file, statement);
    }
    file.close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return record(app.arguments().mid(1));
    } catch (const db::DbError& e) {
        report("error " + e.text().toStdString());
        return 1;
    }
}
