#pragma once
// Drives the diagnostics program's windows as the operator does: picks grid rows, clicks
// buttons and menu items, and acts on the modal dialog that a click opens.

#include <QString>

#include <chrono>

class QWidget;

namespace qdx::diagforms {
struct NorbaneForms;
}

namespace qdx::diagtest {

class WindowDriver {
public:
    explicit WindowDriver(diagforms::NorbaneForms& forms) : forms_(forms) {}

    // Shows the main window and waits until it listed `count` devices.
    bool start(int count, std::chrono::milliseconds bound = std::chrono::seconds(60));
    // The grid row whose name is `name`, or -1.
    int rowOf(const QString& name) const;
    QString gridText(int row, int column) const;
    void select(int row);
    int selectedRow() const;
    bool calibrateEnabled() const;
    void clickCalibrate();
    void trigger(const char* action);
    QString label(const char* name) const;

private:
    diagforms::NorbaneForms& forms_;
};

// The dialog's child of that name and type, clicked or set.
void click(QWidget& dialog, const char* button);
void setText(QWidget& dialog, const char* edit, const QString& text);
QString textOf(QWidget& dialog, const char* label);

} // namespace qdx::diagtest
