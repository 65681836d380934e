/*
 * Turns the requests a FakeDeviceServer has recorded into one-line texts, and sets up the files,
 * registry values and window that a ManualWindow test runs against. describe() picks a line by the
 * request's first word and passes commands and controller setups to helpers that read fixed byte
 * offsets of the request. hex() and number() fix how addresses and reals are printed, so every
 * expected line in the tests must match them character for character. The fixture's open() makes
 * the server, lets the test set records before start(), then builds and shows the window and
 * resets seen to zero. sent() reports only requests from index seen onward; mark() and tick() move
 * seen forward, so a test marks before the actions whose requests it checks.
 */
#include "tests/manualcontrol/ManualWindow.h"

#include "devlink/RegistryValues.h"
#include "lbcontrol/data/LBSchema.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "manualcontrol/forms/TManDevModule.h"
#include "manualcontrol/julabo/TJulabo.h"
#include "manualcontrol/logic/TempPar.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"

#include <QDir>

#include <charconv>
#include <chrono>
#include <cmath>

namespace qdx::test {

namespace {

// Uppercase hex with no prefix or padding: 0xF0 prints as "F0" and 0x8 as "8", and a negative
// value keeps a leading minus. Sixteen chars hold the eight digits an int32 can need, plus the
// sign.
std::string hex(std::int32_t value) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
    std::string result(text, end);
    for (char& c : result)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

std::string number(double value) {
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
    return std::string(text, end);
}

// Reads a NUL-terminated text of at most 24 bytes. An empty field gives "", which is why expected
// lines such as "mode 80 U1 " end in a space.
std::string textAt(const ReceivedRequest& request, std::size_t offset) {
    const char* text = reinterpret_cast<const char*>(request.bytes.data() + offset);
    return std::string(text, strnlen(text, 24));
}

// Word 12 is the device, word 16 the form and word 20 a one-character code. Form 1 with code '5'
// is a move only when the real at 32 is NaN; every request that matches no case falls to the
// generic "command" line.
std::string describeCommand(const ReceivedRequest& r) {
    const std::string device = hex(r.word(12));
    const int form = r.word(16);
    const char code = char(r.word(20));
    if (form == 1 && code == '5' && std::isnan(r.real(32)))
        return "move " + device + " " + number(r.real(24));
    if (form == 2 && code == '4')
        return "zero " + device;
    // Both texts are printed, the one at 24 and then the one at 48, as in "text B0 8 80"; the code
    // picks only the leading word.
    if (form == 2 && (code == '5' || code == '6'))
        return std::string(code == '5' ? "text " : "mode ") + device + " " + textAt(r, 24) + " " +
               textAt(r, 48);
    return "command " + device + " " + code;
}

// The pair is the word at 8, then "<", then the word at 12, as in "C0<C0". When word 4 is 20 the
// request is a display. Otherwise a first address of 0xF0 or above makes it a link, which prints
// the word at 72 before the reals at 40 and 48. Anything else is a regulator.
std::string describeController(const ReceivedRequest& r) {
    const std::string pair = hex(r.word(8)) + "<" + hex(r.word(12));
    if (r.word(4) == 20)
        return "display " + pair + " " + number(r.real(16)) + " " + std::to_string(r.word(72));
    if (r.word(8) >= 0xF0)
        return "link " + pair + " " + std::to_string(r.word(72)) + " " + number(r.real(40)) + " " +
               number(r.real(48));
    std::string line = "regulator " + pair;
    // Seven reals at offsets 16, 24, …, 64, as in "regulator A4<A4 1 1 1 0.5 0.2 0.2 0.1".
    for (std::size_t offset = 16; offset < 72; offset += 8)
        line += " " + number(r.real(offset));
    return line;
}

} // namespace

// Word 0 picks the kind. For kind 0, word 4 equal to 3 is a hold and any other value is a resume.
// For kind 1, only word 4 equal to 10 is a command, and every other kind-1 request is "event",
// which sent() drops.
std::string describe(const ReceivedRequest& r) {
    switch (r.word(0)) {
    case 0:
        return (r.word(4) == 3 ? "hold " : "resume ") + hex(r.word(8));
    case 1:
        return r.word(4) == 10 ? describeCommand(r) : "event";
    case 2:
        return describeController(r);
    default:
        return "kind " + std::to_string(r.word(0));
    }
}

// Value-initialised, so every field not set here is zero. The version is 2.0 for every drive this
// makes.
devlink::DeviceRecord driveRecord(int address, int positiveDriveLimit, int negativeDriveLimit,
                                  double siToDrive) {
    devlink::DeviceRecord record{};
    record.address = address;
    record.version = 2.0;
    record.positiveDriveLimit = positiveDriveLimit;
    record.negativeDriveLimit = negativeDriveLimit;
    record.siToDrive0 = siToDrive;
    return record;
}

// SetUp runs this before each fixture test; tests without the fixture call it themselves. mkpath
// creates every missing folder on the way and also succeeds when they already exist.
void prepareManualControl() {
    QDir().mkpath(paths::below(paths::commonAppDataDir(), QStringLiteral("\\QDX\\Quorlan\\")) +
                  QStringLiteral("CommonData"));
    Registry(RegistryHive::CurrentUser)
        .writeDword(QString::fromLatin1(devlink::kOrvelKey), QStringLiteral("ComPort"), 1);
}

// The steps must run in this order: the database file is created before the table, the default row
// is appended before edit(), and post() writes the two values set after edit(). Tests call this
// before open(), so the window finds the perimeters when it starts.
void writeDeviceData(double perimeter0, double perimeter1) {
    const lbdata::LBFolders folders = lbdata::resolveLBFolders();
    db::Database database(QStringLiteral("LBDeviceData"),
                          folders.commonDataPath + QStringLiteral("LBDeviceData.abs"));
    database.create();
    db::Table table(database, lbdata::tableDef(QStringLiteral("LBDev")));
    table.createTable();
    table.open();
    lbdata::appendDefaultRow(table);
    table.edit();
    table.setValue(QStringLiteral("Bal0Perimeter"), perimeter0);
    table.setValue(QStringLiteral("Bal1Perimeter"), perimeter1);
    table.post();
}

// RS232 goes into the same TempPar file the window opens, while the port goes into the registry as
// a DWORD, next to the instrument's ComPort.
void useCirculatorOn(int comPort, bool rs232) {
    const lbdata::LBFolders folders = lbdata::resolveLBFolders();
    db::Database database(QStringLiteral("TempPar"),
                          folders.commonDataPath + QLatin1String(manlogic::kTempParFile));
    db::Table table(database, manlogic::tempParTableDef());
    manlogic::openTempPar(database, table);
    table.edit();
    table.setValue(QStringLiteral("RS232"), rs232);
    table.post();
    Registry(RegistryHive::CurrentUser)
        .writeDword(QString::fromLatin1(devlink::kOrvelKey),
                    QString::fromLatin1(julabo::kJulaboComPortValue), std::uint32_t(comPort));
}

// QLineEdit::setText does not emit textEdited, so emitting it by hand runs the window's handlers
// for operator edits. The new text is already in the edit when they run.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->setText(text);
    Q_EMIT edit->textEdited(text);
}

// Both the database and the table are opened read-only, so reading can never change the row that
// the window writes.
manlogic::TempPar storedTempPar() {
    const lbdata::LBFolders folders = lbdata::resolveLBFolders();
    db::Database database(QStringLiteral("StoredTempPar"),
                          folders.commonDataPath + QLatin1String(manlogic::kTempParFile));
    database.open(db::Database::Access::ReadOnly);
    db::Table table(database, manlogic::tempParTableDef());
    table.setReadOnly(true);
    table.open();
    return manlogic::readTempPar(table);
}

void ManualWindow::SetUp() {
    prepareManualControl();
}

// parEdit was built from a reference to *form, so it is destroyed first. The form goes before the
// server its module is connected to.
void ManualWindow::TearDown() {
    parEdit.reset();
    form.reset();
    server.reset();
}

// The records callback runs after the server is up but before start(), so every record is in place
// before the window attaches. A failed ASSERT here returns from open() only, and the calling test
// carries on.
void ManualWindow::open(std::vector<int> chain,
                        const std::function<void(FakeDeviceServer&)>& records) {
    server = std::make_unique<FakeDeviceServer>(std::move(chain));
    ASSERT_TRUE(server->isUp());
    if (records)
        records(*server);
    server->start();
    form = std::make_unique<manual::TFormMainControl>(nullptr, arguments);
    parEdit = std::make_unique<manual::TFormParEdit>(*form);
    form->setParEditor(parEdit.get());
    form->show();
    ASSERT_NE(form->module(), nullptr);
    ASSERT_NE(form->module()->connection(), nullptr) << "not attached";
    // Starting at zero makes the first sent() report everything since the attach, including the
    // wiring of displays and box.
    seen = 0;
}

// Requests on channel 0 and "event" lines are left out; describe() runs twice for each request
// that is kept.
std::vector<std::string> ManualWindow::sent() const {
    std::vector<std::string> lines;
    const std::vector<ReceivedRequest> all = server->requests();
    for (std::size_t i = seen; i < all.size(); ++i)
        if (all[i].channel != 0 && describe(all[i]) != "event")
            lines.push_back(describe(all[i]));
    return lines;
}

void ManualWindow::mark() {
    seen = server->requests().size();
}

// Marking first leaves only the requests that this one tick sends.
std::vector<std::string> ManualWindow::tick() {
    mark();
    form->module()->tick();
    return sent();
}

// Fails early if Control is already enabled before Stop, and again if one tick with its single
// "hold C0" does not enable it.
void ManualWindow::enableTemperatureModes() {
    ASSERT_FALSE(control("BTempC")->isEnabled());
    control("BTempS")->click();
    EXPECT_EQ(tick(), (std::vector<std::string>{"hold C0"}));
    ASSERT_TRUE(control("BTempC")->isEnabled());
}

} // namespace qdx::test
