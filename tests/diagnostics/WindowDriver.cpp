/*
 * Implements the window driver by finding each control of the main form or a dialog by object name
 * and type, throwing std::logic_error when none matches, so a renamed or retyped control fails the
 * test loudly instead of being acted on silently. Every grid method reads the table named
 * "DevGrid". start shows the main window and hands a readiness check to pumpUntil, which bounds
 * the wait.
 */
#include "tests/diagnostics/WindowDriver.h"

#include "diagnostics/core/TDiagDevModule.h"
#include "diagnostics/forms/NorbaneForms.h"
#include "tests/diagnostics/DiagFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <stdexcept>

namespace qdx::diagtest {

namespace {
// findChild searches the whole subtree, so the control may be nested at any depth. A child of the
// right name but another type does not match, and this throws.
template <typename T> T& child(QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("no control ") + name);
    return *found;
}
} // namespace

// Ready needs a non-null module whose count equals count exactly, and a grid with at least that
// many rows. Passing 3 when the module lists 4 never becomes ready.
bool WindowDriver::start(int count, std::chrono::milliseconds bound) {
    forms_.main.show();
    return pumpUntil(
        [this, count] {
            const diag::TDiagDevModule* module = forms_.main.module();
            return module && module->count() == count &&
                   child<QTableWidget>(forms_.main, "DevGrid").rowCount() >= count;
        },
        bound);
}

// Compares column 0 with exact, case-sensitive equality and returns the first match, so with
// duplicate names the upper row wins. Rows with an empty first cell are skipped.
int WindowDriver::rowOf(const QString& name) const {
    const QTableWidget& grid = child<QTableWidget>(forms_.main, "DevGrid");
    for (int row = 0; row < grid.rowCount(); ++row)
        if (grid.item(row, 0) && grid.item(row, 0)->text() == name)
            return row;
    return -1;
}

// An empty cell, or a row or column out of range, yields an empty string instead of throwing.
QString WindowDriver::gridText(int row, int column) const {
    const QTableWidgetItem* item = child<QTableWidget>(forms_.main, "DevGrid").item(row, column);
    return item ? item->text() : QString();
}

void WindowDriver::select(int row) {
    child<QTableWidget>(forms_.main, "DevGrid").setCurrentCell(row, 0);
}

// Qt's currentRow gives -1 when no cell is current.
int WindowDriver::selectedRow() const {
    return child<QTableWidget>(forms_.main, "DevGrid").currentRow();
}

bool WindowDriver::calibrateEnabled() const {
    return child<QPushButton>(forms_.main, "BCal").isEnabled();
}

void WindowDriver::clickCalibrate() {
    child<QPushButton>(forms_.main, "BCal").click();
}

// action is the QAction's object name, not its menu text.
void WindowDriver::trigger(const char* action) {
    child<QAction>(forms_.main, action).trigger();
}

QString WindowDriver::label(const char* name) const {
    return child<QLabel>(forms_.main, name).text();
}

void click(QWidget& dialog, const char* button) {
    child<QAbstractButton>(dialog, button).click();
}

void setText(QWidget& dialog, const char* edit, const QString& text) {
    child<QLineEdit>(dialog, edit).setText(text);
}

QString textOf(QWidget& dialog, const char* label) {
    return child<QLabel>(dialog, label).text();
}

} // namespace qdx::diagtest
