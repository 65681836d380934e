/*
 * Tests the persistent settings table as the meter uses it. On the first lookup it fills two
 * registry keys with defaults. Values already stored take precedence over those defaults.
 * References it hands out stay live. Its changed entries reach the registry on commits and when it
 * is destroyed. It saves and loads the add-reg text form, where a load is all or nothing and
 * checks each value's bounds. Each test starts from freshSettings(), and the helpers in the
 * anonymous namespace build values and lines byte for byte, so the tests compare raw registry and
 * file contents rather than parsed values.
 */
#include "plim/Persistdata.h"
#include "tests/plim/FreshSettings.h"
#include "tests/plim/PlimTestSupport.h"

#include <QFile>
#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using namespace qdx;
using namespace qdx::plim;
using qdx::test::freshSettings;

using qdx::test::raised;

namespace {

// The machine key holds every numeric value; it is spelled with "Controlset", while the user key,
// which holds only AccessSettings, is spelled with "ControlSet".
const QString kMachineKey = "\\SOFTWARE\\Qdx\\Plim\\Controlset";
const QString kUserKey = "\\SOFTWARE\\Qdx\\Plim\\ControlSet";

// Copies the double's eight bytes in host order; the expected lines below assume little-endian, so
// 1.0 gives 0,0,0,0,0,0,240,63.
QByteArray doubleBytes(double v) {
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8);
    return b;
}

// Float entries are stored as Binary values of eight raw bytes, which is how machineDefaults
// expects them.
RegistryValue floatValue(double v) {
    return {RegistryType::Binary, doubleBytes(v)};
}

// Dword entries keep the signed value's four bytes, so -1 is stored as four 0xFF bytes.
RegistryValue dwordValue(qint32 v) {
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &v, 4);
    return {RegistryType::Dword, b};
}

// A line of the machine key with a value's bytes, least significant first.
QByteArray machineLine(const char* name, int type, const QByteArray& bytes) {
    // The quint8 cast prints each byte as 0..255; without it a byte 0xFF would come out as -1.
    QByteArray line = "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"" + QByteArray(name) + "\"," +
                      QByteArray::number(type);
    for (const char byte : bytes)
        line += ',' + QByteArray::number(quint8(byte));
    return line + '\n';
}
// Type 1 is the code the saved lines use for FLOAT entries.
QByteArray floatLine(const char* name, double value) {
    return machineLine(name, 1, doubleBytes(value));
}
// 65537 is the code the saved lines use for DWORD entries.
QByteArray dwordLine(const char* name, qint32 value) {
    QByteArray bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return machineLine(name, 65537, bytes);
}

QString scratchFile(const char* name) {
    return QString::fromStdString((qdx::test::scratchDir() / name).string());
}

} // namespace

// Creation happens lazily: created() turns true only once persistentEntry has looked something up.
TEST(PersistentTable, TheFirstLookupWritesEveryDefaultIntoBothKeys) {
    auto table = freshSettings();
    EXPECT_FALSE(table->created());
    EXPECT_EQ(persistentEntry(*table, "PeakSearchLow").intValue(), 50);
    EXPECT_TRUE(table->created());

    using Values = std::vector<std::pair<QString, RegistryValue>>;
    // Listed in table order; comparing vectors checks the order the registry reports names as well
    // as the values.
    const Values machineDefaults = {
        {"PeakSearchLow", dwordValue(50)},
        {"PeakSearchHigh", dwordValue(200)},
        {"MixerMaster", dwordValue(59300)},
        {"MixerSignal", dwordValue(30300)},
        {"MixerInput", dwordValue(36500)},
        {"MixerTest", dwordValue(32000)},
        {"PlateLevel", dwordValue(2000)},
        {"PlateGain", floatValue(1.0)},
        {"PlateP", floatValue(0.1)},
        {"PlateI", floatValue(0.1)},
        {"SignalGain", floatValue(1.0)},
        {"SignalP", floatValue(0.1)},
        {"SignalI", floatValue(0.1)},
        {"PlateSign", floatValue(1.0)},
        {"SignalSign", floatValue(1.0)},
        {"CalLevel", floatValue(15000.0)},
        {"GainCorrection", floatValue(1.0)},
        {"OffsetCorrection", floatValue(0.0)},
        {"HeightCompensation", floatValue(0.0)},
        {"UserRights", dwordValue(0)},
        {"HardDefaults", dwordValue(0)},
        {"SoundDevice", dwordValue(0)},
    };
    // A name whose read fails becomes an empty RegistryValue, so the comparison fails instead of
    // skipping that name.
    const auto stored = [](RegistryHive hive, const QString& key) {
        const Registry registry(hive);
        Values values;
        for (const QString& name : registry.valueNames(key))
            values.emplace_back(name, registry.readValue(key, name).value_or(RegistryValue{}));
        return values;
    };
    EXPECT_EQ(stored(RegistryHive::LocalMachine, kMachineKey), machineDefaults);
    EXPECT_EQ(stored(RegistryHive::CurrentUser, kUserKey),
              (Values{{"AccessSettings", {RegistryType::String, "No"}}}));

    const TRegistryDefinition& gain = table->Lookup("PlateGain");
    EXPECT_EQ(gain.type(), TRegistryDefinition::Float);
    EXPECT_DOUBLE_EQ(gain.value(), 1.0);
    EXPECT_EQ(gain.key(), "PlateGain"); // the empty lookup key became the name
    EXPECT_EQ(table->Lookup("AccessSettings").text(), "No");
    // An entry that still holds its default is not marked changed.
    EXPECT_FALSE(gain.changed());
}

TEST(PersistentTable, StoredValuesWinOverDefaults) {
    auto table = freshSettings();
    Registry machine(RegistryHive::LocalMachine);
    // Written under a lower-case name, yet Lookup("PlateLevel") sees it: registry names match
    // regardless of case, unlike lookup keys.
    machine.writeDword(kMachineKey, "platelevel", 5000);
    machine.writeBinary(kMachineKey, "CalLevel", doubleBytes(12000.5));
    Registry(RegistryHive::CurrentUser).writeString(kUserKey, "AccessSettings", "Yes");
    EXPECT_EQ(table->Lookup("PlateLevel").intValue(), 5000);
    EXPECT_DOUBLE_EQ(table->Lookup("CalLevel").value(), 12000.5);
    // 12000.5 yields an intValue of 12000; the half is not rounded up.
    EXPECT_EQ(table->Lookup("CalLevel").intValue(), 12000);
    EXPECT_EQ(table->Lookup("AccessSettings").text(), "Yes");
    // SignalI was never stored, so its default applies; exact equality holds because the same
    // literal produced both.
    EXPECT_EQ(table->Lookup("SignalI").value(), 0.1);
}

TEST(PersistentTable, ReferencesAreLiveAndCommitWritesChangedEntriesOnceEnabled) {
    auto table = freshSettings();
    TRegistryDefinition& a = table->Lookup("PlateLevel");
    TRegistryDefinition& b = table->Lookup("PlateLevel");
    // Both lookups give the same object, so a change through one reference shows through the
    // other.
    EXPECT_EQ(&a, &b);
    // A double set on a Dword entry: 4472.14 reads back as 4472 and flags the entry changed.
    a.setValue(4472.14);
    EXPECT_EQ(b.intValue(), 4472);
    EXPECT_TRUE(b.changed());

    Registry machine(RegistryHive::LocalMachine);
    table->CommitTable(); // no wrapped lookup yet: nothing is written
    EXPECT_EQ(machine.readDword(kMachineKey, "PlateLevel"), 2000u);

    // Calling persistentEntry enables commits; the next commit then also writes PlateLevel, which
    // changed before commits were enabled.
    persistentEntry(*table, "GainCorrection").setValue(-2.5);
    table->CommitTable();
    EXPECT_EQ(machine.readDword(kMachineKey, "PlateLevel"), 4472u);
    EXPECT_EQ(machine.readBinary(kMachineKey, "GainCorrection"), doubleBytes(-2.5));
    EXPECT_TRUE(a.changed()); // a commit keeps the flags

    // Since flags survive a commit, every commit rewrites the changed entries and overwrites this
    // outside write.
    machine.writeDword(kMachineKey, "PlateLevel", 1);
    table->CommitTable();
    EXPECT_EQ(machine.readDword(kMachineKey, "PlateLevel"), 4472u);

    // The table's end commits as well: a level moved in a window outlives the program.
    persistentEntry(*table, "MixerInput").setValue(12345);
    // Destroying the table commits, so MixerInput reaches the registry with no explicit
    // CommitTable.
    table.reset();
    EXPECT_EQ(machine.readDword(kMachineKey, "MixerInput"), 12345u);
}

TEST(PersistentTable, FailuresCarryTheTablesTexts) {
    auto table = freshSettings();
    EXPECT_EQ(raised([&] { table->Lookup("Nope"); }), "Reference to unknown entry: Nope");
    EXPECT_EQ(raised([&] { table->Lookup("platelevel"); }),
              "Reference to unknown entry: platelevel");

    persistentEntry(*table, "PlateLevel").setValue(3000);
    Registry machine(RegistryHive::LocalMachine);
    // A changed entry whose stored value has vanished makes the commit raise; the texts are
    // compared exactly as the table produces them.
    machine.deleteValue(kMachineKey, "PlateLevel");
    EXPECT_EQ(
        raised([&] { table->CommitTable(); }),
        "Persistent::Commit value dot not exixt\\SOFTWARE\\Qdx\\Plim\\Controlset\\PlateLevel");
    // With the whole key gone the commit fails earlier, with the key-level text.
    machine.deleteKey(kMachineKey);
    EXPECT_EQ(raised([&] { table->CommitTable(); }),
              "Persistent::Commit Unknown key\\SOFTWARE\\Qdx\\Plim\\Controlset");
    // The final commit of a table that cannot commit reports and goes on.
    EXPECT_NO_THROW(table.reset());
}

TEST(PersistentTable, BadDeclarationsAreRefused) {
    using T = TRegistryDefinition;
    // An empty name is refused.
    EXPECT_EQ(raised([] { T("", "", T::Dword, "1"); }), "Bad persistent table entry");
    // A String entry with an empty default is refused too.
    EXPECT_EQ(raised([] { T("A", "", T::String, ""); }), "Bad persistent table entry");
    // An unparsable Float default raises a text of its own, different from the Dword case below.
    EXPECT_EQ(raised([] { T("A", "", T::Float, "abc"); }), "Bug: Bad persitent table entry");
    // A Dword default must be a whole integer; trailing letters make it fail.
    EXPECT_EQ(raised([] { T("A", "", T::Dword, "12a"); }), "'12a' is not a valid integer value");
    // Float parsing takes a leading number and ignores the space before it and the text after it.
    const T leading("A", "", T::Float, " 2.5 volts");
    EXPECT_DOUBLE_EQ(leading.value(), 2.5);
    EXPECT_EQ(leading.intValue(), 2);
    // A '$' prefix marks hex: $1F is 31.
    EXPECT_EQ(T("B", "", T::Dword, "$1F").intValue(), 31);
}

TEST(PersistentTable, SavedLinesHaveTheAddRegFormInTableOrder) {
    auto table = freshSettings();
    // -1 saves as bytes 255,255,255,255 with the comment DWORD(-1).
    persistentEntry(*table, "UserRights").setValue(-1);
    // More digits than the comment shows: it rounds to six.
    persistentEntry(*table, "HeightCompensation").setValue(-123.4567);
    const QString file = scratchFile("spmdefaults.spm");
    // Text forms never follow the locale.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    ASSERT_TRUE(table->SaveTableText(file));
    // The C locale is restored at once so later tests do not inherit the German settings.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());

    const QByteArray text = qdx::test::readFile(file);
    EXPECT_FALSE(text.contains('\r'));
    ASSERT_TRUE(text.endsWith('\n'));
    // The final newline is chopped first; otherwise split would add an empty last element.
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    // Machine lines come first in table order, then the user line. DWORD bytes run least
    // significant first, so 2000 = 7*256 + 208 gives 208,7,0,0. The String line has type 0, a
    // quoted value and no trailing comment.
    const QList<QByteArray> expected = {
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","PeakSearchLow",65537,50,0,0,0 # DWORD(50))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","PeakSearchHigh",65537,200,0,0,0 # DWORD(200))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","MixerMaster",65537,164,231,0,0 # DWORD(59300))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","MixerSignal",65537,92,118,0,0 # DWORD(30300))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","MixerInput",65537,148,142,0,0 # DWORD(36500))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","MixerTest",65537,0,125,0,0 # DWORD(32000))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","PlateLevel",65537,208,7,0,0 # DWORD(2000))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","PlateGain",1,0,0,0,0,0,0,240,63 # FLOAT(1))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","PlateP",1,154,153,153,153,153,153,185,63 # FLOAT(0.1))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","PlateI",1,154,153,153,153,153,153,185,63 # FLOAT(0.1))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","SignalGain",1,0,0,0,0,0,0,240,63 # FLOAT(1))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","SignalP",1,154,153,153,153,153,153,185,63 # FLOAT(0.1))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","SignalI",1,154,153,153,153,153,153,185,63 # FLOAT(0.1))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","PlateSign",1,0,0,0,0,0,0,240,63 # FLOAT(1))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","SignalSign",1,0,0,0,0,0,0,240,63 # FLOAT(1))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","CalLevel",1,0,0,0,0,0,76,205,64 # FLOAT(15000))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","GainCorrection",1,0,0,0,0,0,0,240,63 # FLOAT(1))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","OffsetCorrection",1,0,0,0,0,0,0,0,0 # FLOAT(0))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","HeightCompensation",1,83,5,163,146,58,221,94,192 # FLOAT(-123.457))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","UserRights",65537,255,255,255,255 # DWORD(-1))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","HardDefaults",65537,0,0,0,0 # DWORD(0))",
        R"(HKLM,"SOFTWARE\Qdx\Plim\Controlset","SoundDevice",65537,0,0,0,0 # DWORD(0))",
        R"(HKCU,"SOFTWARE\Qdx\Plim\ControlSet","AccessSettings",0,"No")",
    };
    EXPECT_EQ(lines, expected);
}

TEST(PersistentTable, ALoadedFileReachesTheRegistryAndEveryLiveReference) {
    auto table = freshSettings();
    // Using persistentEntry enables commits, so CommitTable below really writes the changes.
    TRegistryDefinition& level = persistentEntry(*table, "PlateLevel");
    TRegistryDefinition& offset = table->Lookup("OffsetCorrection");
    const QString saved = scratchFile("spmbackup.spb");
    ASSERT_TRUE(table->SaveTableText(saved));
    level.setValue(9999);
    offset.setValue(-0.25);
    table->Lookup("AccessSettings").setText("Yes");
    table->CommitTable();

    // The load puts the saved defaults back into the same live references, clears their changed
    // flags and writes the registry.
    ASSERT_TRUE(table->LoadTableText(saved));
    EXPECT_EQ(level.intValue(), 2000);
    EXPECT_EQ(offset.value(), 0.0);
    EXPECT_FALSE(level.changed());
    EXPECT_EQ(table->Lookup("AccessSettings").text(), "No");
    EXPECT_EQ(Registry(RegistryHive::LocalMachine).readDword(kMachineKey, "PlateLevel"), 2000u);

    // A hand-made file: a few lines, CR LF endings, names in any case, numbers in each form the
    // integer conversion takes (0x88 and $13 are 136 and 19), a trailing comment.
    const QString partial = scratchFile("user.spu");
    // The DWORD bytes give 136 + 19*256 = 5000. The user line's key has a leading backslash and
    // still matches.
    ASSERT_TRUE(qdx::test::writeFile(
        partial, "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"platelevel\",65537,0x88,$13,0,0"
                 " # DWORD(5000)\r\n"
                 "HKCU,\"\\SOFTWARE\\Qdx\\Plim\\ControlSet\",\"AccessSettings\",0,\"Maybe\"\r\n"));
    ASSERT_TRUE(table->LoadTableText(partial));
    EXPECT_EQ(level.intValue(), 5000);
    EXPECT_EQ(table->Lookup("AccessSettings").text(), "Maybe");
    // OffsetCorrection is absent from this file, so it keeps its value.
    EXPECT_EQ(offset.value(), 0.0);
}

TEST(PersistentTable, AFaultyFileIsRefusedWholeAndLeavesTheStoreUnchanged) {
    // The good line is 136,19,0,0, which is 5000. Every case appends its fault after this line, so
    // the test shows the good line is not applied either.
    const QByteArray good =
        "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"PlateLevel\",65537,136,19,0,0 # DWORD(5000)\n";
    const struct {
        const char* fault;
        QByteArray text;
    } cases[] = {
        {"blank line", good + "\n" + good},
        {"comment line", good + "# a comment\n"},
        {"bad root",
         good + "HKXX,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"PlateLevel\",65537,1,0,0,0\n"},
        {"type 2", good + "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"PlateLevel\",2,1,0,0,0\n"},
        {"extra token",
         good + "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"PlateLevel\",65537,1,0,0,0,0\n"},
        {"truncated line",
         good + "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"PlateLevel\",65537,1,0"},
        {"line ends early",
         good + "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"PlateLevel\",65537,1\n" + good},
        {"not a number",
         good + "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"PlateLevel\",65537,1,x,0,0\n"},
        {"unknown name",
         good + "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"Evil\",65537,1,0,0,0\n"},
        {"wrong type", good + "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"PlateLevel\",0,\"1\"\n"},
        {"foreign key", good + "HKLM,\"SOFTWARE\\Other\",\"PlateLevel\",65537,1,0,0,0\n"},
        {"user value under the machine key",
         good + "HKLM,\"SOFTWARE\\Qdx\\Plim\\Controlset\",\"AccessSettings\",0,\"x\"\n"},
        {"users hive",
         good + "HKU,\"SOFTWARE\\Qdx\\Plim\\ControlSet\",\"AccessSettings\",0,\"x\"\n"},
        {"NaN gain", good + floatLine("PlateGain", std::nan(""))},
        {"infinite gain", good + floatLine("SignalGain", HUGE_VAL)},
        {"infinite offset", good + floatLine("OffsetCorrection", -HUGE_VAL)},
        {"NaN sign", good + floatLine("PlateSign", -std::nan(""))},
        {"plate level 2^31-1", good + dwordLine("PlateLevel", 2147483647)},
        {"plate level below the bar", good + dwordLine("PlateLevel", 999)},
        {"plate level above the bar", good + dwordLine("PlateLevel", 20001)},
        {"gain above the bar", good + floatLine("PlateGain", 10.5)},
        {"factor below the bar", good + floatLine("SignalI", 0.009)},
        {"height above the bar", good + floatLine("HeightCompensation", 300.5)},
        {"height below the bar", good + floatLine("HeightCompensation", -300.5)},
        {"mixer level below the bar", good + dwordLine("MixerMaster", -1)},
        {"mixer level above the bar", good + dwordLine("MixerInput", 65536)},
    };
    auto table = freshSettings();
    TRegistryDefinition& level = persistentEntry(*table, "PlateLevel");
    // The stores' backing files are compared byte for byte, which shows a refused load writes
    // nothing at all.
    const QString machineFile = Registry(RegistryHive::LocalMachine).storeFile();
    const QString userFile = Registry(RegistryHive::CurrentUser).storeFile();
    const QByteArray machineBefore = qdx::test::readFile(machineFile);
    const QByteArray userBefore = qdx::test::readFile(userFile);
    for (const auto& c : cases) {
        const QString file = scratchFile("bad.spm");
        ASSERT_TRUE(qdx::test::writeFile(file, c.text));
        EXPECT_FALSE(table->LoadTableText(file)) << c.fault;
        EXPECT_EQ(qdx::test::readFile(machineFile), machineBefore) << c.fault;
        EXPECT_EQ(qdx::test::readFile(userFile), userBefore) << c.fault;
        // The live reference also keeps its default, so no entry is touched before the fault is
        // found.
        EXPECT_EQ(level.intValue(), 2000) << c.fault;
    }
    // A file that cannot be read gives false.
    EXPECT_FALSE(table->LoadTableText(scratchFile("missing.spm")));
    const QString file = scratchFile("good.spm");
    ASSERT_TRUE(qdx::test::writeFile(file, good));
    // The same good line on its own is accepted, so the refusals above came from the appended
    // faults.
    EXPECT_TRUE(table->LoadTableText(file));
    EXPECT_EQ(level.intValue(), 5000);
}

// Each value here sits on the edge of a bound whose neighbour was refused above. Examples are
// PlateLevel 1000 against 999, PlateGain 10 against 10.5 and PlateI 0.01 against 0.009. The list
// goes on with HeightCompensation -300 against -300.5 and mixer levels 0 and 65535 against -1 and
// 65536.
TEST(PersistentTable, ValuesAtTheEndsOfTheWindowsRangesAreTaken) {
    auto table = freshSettings();
    const QString file = scratchFile("ends.spm");
    ASSERT_TRUE(qdx::test::writeFile(
        file, dwordLine("PlateLevel", 1000) + dwordLine("MixerMaster", 0) +
                  dwordLine("MixerInput", 65535) + floatLine("PlateGain", 10) +
                  floatLine("PlateI", 0.01) + floatLine("HeightCompensation", -300) +
                  floatLine("PlateSign", -1e300) + dwordLine("PeakSearchHigh", 2147483647)));
    ASSERT_TRUE(table->LoadTableText(file));
    EXPECT_EQ(table->Lookup("PlateLevel").intValue(), 1000);
    EXPECT_EQ(table->Lookup("MixerInput").intValue(), 65535);
    EXPECT_EQ(table->Lookup("PlateGain").value(), 10);
    EXPECT_EQ(table->Lookup("HeightCompensation").value(), -300);
    // PlateSign has no bar beyond being finite: -1e300 is taken, while NaN was refused.
    EXPECT_EQ(table->Lookup("PlateSign").value(), -1e300);
    // 2^31-1 is taken for PeakSearchHigh but was refused for PlateLevel, so the bounds are per
    // entry.
    EXPECT_EQ(table->Lookup("PeakSearchHigh").intValue(), 2147483647);
}

// A long file names each value many times: the last line of each is what the registry keeps.
TEST(PersistentTable, OfManyLinesForOneValueTheLastCounts) {
    auto table = freshSettings();
    QByteArray text;
    // 16000 machine lines: PlateLevel runs 1000..8999 and PlateGain 0.1..8.099, all within their
    // bars.
    for (int i = 0; i < 8000; ++i)
        text += dwordLine("PlateLevel", 1000 + i) + floatLine("PlateGain", 0.1 + i * 0.001);
    text += "HKCU,\"SOFTWARE\\Qdx\\Plim\\ControlSet\",\"AccessSettings\",0,\"Yes\"\n";
    const QString file = scratchFile("long.spm");
    ASSERT_TRUE(qdx::test::writeFile(file, text));
    ASSERT_TRUE(table->LoadTableText(file));
    EXPECT_EQ(table->Lookup("PlateLevel").intValue(), 8999);
    // Exact equality holds because the expected value comes from the same expression as the
    // written one.
    EXPECT_EQ(table->Lookup("PlateGain").value(), 0.1 + 7999 * 0.001);
    EXPECT_EQ(table->Lookup("AccessSettings").text(), "Yes");
    Registry machine(RegistryHive::LocalMachine);
    EXPECT_EQ(machine.readDword(kMachineKey, "PlateLevel"), 8999u);
    EXPECT_EQ(machine.readBinary(kMachineKey, "PlateGain"), doubleBytes(0.1 + 7999 * 0.001));
}

TEST(PersistentTable, TheProgramsTableIsOneInstance) {
    // persistentTable() returns one object each time, and persistentEntry with a name alone
    // resolves against it.
    EXPECT_EQ(&persistentTable(), &persistentTable());
    EXPECT_EQ(&persistentEntry("SoundDevice"), &persistentTable().Lookup("SoundDevice"));
    EXPECT_TRUE(persistentTable().commitEnabled());
}
