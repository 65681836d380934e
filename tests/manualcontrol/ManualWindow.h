#pragma once
// The manual-control window on a scripted device server, as the window tests drive it: the
// folders and registry it needs, its requests described one line each, and its controls by
// name.

#include "devlink/DeviceRecord.h"
#include "manualcontrol/forms/TFormMainControl.h"
#include "manualcontrol/forms/TFormParEdit.h"
#include "manualcontrol/logic/TempPar.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/PumpEvents.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qdx::test {

// A request as one line: "hold F0", "move A0 0.001", "text E0 8 80", "mode 80 U1",
// "display 80<90 -25484.2 2", "regulator C0<C0 0.07 0.1 ...", "link F0<A0 1 0.99 0.25".
std::string describe(const ReceivedRequest& request);

// A drive's record: drive limits toward either end and SI-to-drive factor, so its speeds are
// known.
devlink::DeviceRecord driveRecord(int address, int positiveDriveLimit, int negativeDriveLimit,
                                  double siToDrive);

// The common data folders exist; the instrument is on COM1.
void prepareManualControl();
// "LBDeviceData.abs" with its default row, plate perimeters as given.
void writeDeviceData(double perimeter0, double perimeter1);

// The temperature parameters say whether the circulator is used; it is on COM<comPort>.
void useCirculatorOn(int comPort, bool rs232);

// Types into an edit as the operator does (textEdited, not a programmatic change).
void typeInto(QLineEdit* edit, const QString& text);

// The row of "TempPar.abs" as the file holds it, read through a connection of its own.
manlogic::TempPar storedTempPar();

class ManualWindow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves the chain with the records given, opens the window and shows it.
    void open(std::vector<int> chain, const std::function<void(FakeDeviceServer&)>& records = {});
    // The window's requests since the attach (or since mark()), event registrations left out.
    std::vector<std::string> sent() const;
    void mark();
    // One data tick and its requests.
    std::vector<std::string> tick();
    // Without the circulator Bath and Control start disabled until Stop, which holds the
    // controller on the next tick.
    void enableTemperatureModes();

    template <class T = QAbstractButton> T* control(const char* name) const {
        T* found = form->findChild<T*>(QLatin1String(name));
        if (!found)
            ADD_FAILURE() << "no control " << name;
        return found;
    }
    QString text(const char* name) const { return control<QLineEdit>(name)->text(); }

    // The program's arguments open() starts the window with, its name first.
    QStringList arguments{QStringLiteral("corvale")};
    ScriptedPrompt prompt;
    std::unique_ptr<FakeDeviceServer> server;
    std::unique_ptr<manual::TFormMainControl> form;
    std::unique_ptr<manual::TFormParEdit> parEdit;
    std::size_t seen = 0;
};

} // namespace qdx::test
