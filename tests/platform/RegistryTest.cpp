/*
 * Checks the file-backed registry. Values of each type are written under backslash key paths and
 * read back by another instance, with key and value names matched in any case. Each hive is its
 * own store file in its own folder. The file also supports listing and deleting keys with their
 * subtrees, and keeps the writes of two processes at once. Damaged store lines are skipped. Failed
 * writes give a reason in lastError. Key names that could not be read back as section headers are
 * refused before the store changes.
 */
#include "platform/registry/Registry.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using qdx::Registry;
using qdx::RegistryHive;
using qdx::RegistryType;
using qdx::RegistryValue;

namespace {
const QString kKey = "\\SOFTWARE\\Qdx\\Orvel\\1.0";
}

TEST(Registry, KeepsEveryTypeAcrossInstancesWithNamesInAnyCase) {
    Registry writer(RegistryHive::CurrentUser);
    ASSERT_TRUE(writer.writeDword(kKey, "ComPort", 3));
    ASSERT_TRUE(writer.writeQword(kKey, "Big", 0x1122334455667788ULL));
    // Quotes, a backslash and a line break must survive the store's text format and come back
    // unchanged.
    ASSERT_TRUE(writer.writeString(kKey, "Text", "a \"quoted\" \\ back\nslash"));
    ASSERT_TRUE(writer.writeBinary(kKey, "Blob", QByteArray("\x00\x01\xFF", 3)));
    // A type number with no typed writer goes through writeValue and comes back from readValue
    // with the same number and bytes.
    ASSERT_TRUE(writer.writeValue("SOFTWARE\\Qdx\\Plim\\Controlset", "F",
                                  {RegistryType(9), QByteArray("\x01\x02", 2)}));

    // A second instance reads the values, so they must come from the store file written by the
    // first.
    const Registry reader(RegistryHive::CurrentUser);
    EXPECT_EQ(reader.readDword("software\\qdx\\orvel\\1.0\\", "comport"), 3u);
    EXPECT_EQ(reader.readQword(kKey, "BIG"), 0x1122334455667788ULL);
    EXPECT_EQ(reader.readString(kKey, "text"), "a \"quoted\" \\ back\nslash");
    EXPECT_EQ(reader.readBinary(kKey, "blob"), QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(reader.readValue("SOFTWARE\\Qdx\\Plim\\Controlset", "f"),
              (RegistryValue{RegistryType(9), QByteArray("\x01\x02", 2)}));
    // A typed read of another type is empty, as is a missing value or key.
    EXPECT_FALSE(reader.readString(kKey, "ComPort"));
    EXPECT_FALSE(reader.readDword(kKey, "Missing"));
    EXPECT_FALSE(reader.readDword("SOFTWARE\\Nothing", "ComPort"));
}

TEST(Registry, HivesAreSeparateFilesInTheirFolders) {
    Registry user(RegistryHive::CurrentUser);
    Registry machine(RegistryHive::LocalMachine);
    ASSERT_TRUE(user.writeDword(kKey, "ComPort", 1));
    ASSERT_TRUE(machine.writeDword(kKey, "ComPort", 2));
    EXPECT_EQ(user.readDword(kKey, "ComPort"), 1u);
    EXPECT_EQ(machine.readDword(kKey, "ComPort"), 2u);
    // The user store lies under XDG_CONFIG_HOME and the machine store under QDX_COMMON_APPDATA,
    // and the user file is not readable by group or others.
    EXPECT_TRUE(user.storeFile().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_TRUE(machine.storeFile().startsWith(qEnvironmentVariable("QDX_COMMON_APPDATA")));
    EXPECT_EQ(QFile(user.storeFile()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(Registry, KeysAndValuesAreListedCreatedAndDeletedWithTheirSubKeys) {
    Registry reg(RegistryHive::CurrentUser);
    // createKey makes an empty key, which can then be filled with values.
    ASSERT_TRUE(reg.createKey(kKey + "\\Startup"));
    ASSERT_TRUE(reg.writeDword(kKey + "\\Startup", "AutoLoadCp", 1));
    ASSERT_TRUE(reg.writeDword(kKey, "ComPort", 1));
    ASSERT_TRUE(reg.writeDword(kKey, "JulaboComPort", 2));
    EXPECT_TRUE(reg.keyExists("SOFTWARE\\Qdx"));
    // subKeys lists only the direct children of a key, by name alone: "1.0" under Orvel, not its
    // Startup child.
    EXPECT_EQ(reg.subKeys("SOFTWARE\\Qdx\\Orvel"), QStringList({"1.0"}));
    EXPECT_EQ(reg.subKeys(kKey), QStringList({"Startup"}));
    EXPECT_EQ(reg.valueNames(kKey), QStringList({"ComPort", "JulaboComPort"}));
    ASSERT_TRUE(reg.deleteValue(kKey, "comport"));
    EXPECT_FALSE(reg.valueExists(kKey, "ComPort"));
    // Deleting a key, matched in any case, removes all keys below it, but the parent SOFTWARE\Qdx
    // stays.
    ASSERT_TRUE(reg.deleteKey("software\\qdx\\orvel"));
    EXPECT_FALSE(reg.keyExists(kKey + "\\Startup"));
    EXPECT_TRUE(reg.keyExists("SOFTWARE\\Qdx"));
    // Deleting a value from a key that does not exist still counts as success.
    EXPECT_TRUE(reg.deleteValue("SOFTWARE\\None", "x"));
}

// Parent and child write 50 values each at the same time; 100 names at the end means neither
// process's save wrote over the other's values.
TEST(Registry, WritesOfTwoProcessesAtOnceAreAllKept) {
    Registry reg(RegistryHive::CurrentUser);
    const pid_t child = fork();
    if (child == 0) {
        Registry own(RegistryHive::CurrentUser);
        bool ok = true;
        for (int i = 0; i < 50; ++i)
            ok = own.writeDword(kKey, QString("child%1").arg(i), i) && ok;
        // _exit leaves the child without running the test framework's or static destructors; the
        // exit code alone tells the parent whether every write succeeded.
        _exit(ok ? 0 : 1);
    }
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(reg.writeDword(kKey, QString("parent%1").arg(i), i));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(reg.valueNames(kKey).size(), 100);
}

TEST(Registry, IgnoresDamagedLinesAndKeepsTheRest) {
    const QString file = QString::fromStdString((qdx::test::scratchDir() / "r.reg").string());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The orphan value comes before any section header, "zz" is not hex, the garbage line has no
    // value form, and "Cut" has no closing quote. Only Good, with hex 0000000a = 10, and S
    // survive.
    f.write("\"orphan\"=dword:1\n[A\\B]\n\"Good\"=dword:0000000a\n\"Bad\"=dword:zz\n"
            "garbage line\n\"Cut\"=\"no end\n\"S\"=\"ok\"\n");
    f.close();
    // A registry can also be opened on a store file path instead of a hive.
    const Registry reg(file);
    EXPECT_EQ(reg.readDword("A\\B", "Good"), 10u);
    EXPECT_EQ(reg.readString("A\\B", "S"), "ok");
    EXPECT_EQ(reg.valueNames("A\\B"), QStringList({"Good", "S"}));
}

TEST(Registry, AWriteThatFailsSaysWhyAndOneThatSucceedsSaysNothing) {
    const QString folder = QString::fromStdString(qdx::test::scratchDir().string());
    // A store whose name a folder has cannot be written.
    Registry blocked(folder);
    EXPECT_FALSE(blocked.writeDword(kKey, "ComPort", 3));
    EXPECT_FALSE(blocked.lastError().isEmpty());
    EXPECT_FALSE(blocked.writeString("", "Name", "x"));
    // The empty key name is refused before the file is touched, and its message replaces the
    // earlier error.
    EXPECT_EQ(blocked.lastError(), "The key name is empty");

    Registry store(folder + "/store.reg");
    EXPECT_FALSE(store.writeString("", "Name", "x"));
    EXPECT_TRUE(store.writeDword(kKey, "ComPort", 3));
    // A successful write clears lastError, here left over from the refused empty key name.
    EXPECT_TRUE(store.lastError().isEmpty());
}

// A key's name is the header of its section in the store: a line break in it would start
// another key, so a name that could not be read back as itself is refused before anything is
// written.
TEST(Registry, AKeyNameWithALineBreakOrBracketIsRefusedAndTheStoreKept) {
    Registry reg(RegistryHive::CurrentUser);
    ASSERT_TRUE(reg.writeDword(kKey, "ComPort", 1));
    QFile store(reg.storeFile());
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    const QByteArray before = store.readAll();
    store.close();
    // Each name, written as a section header, would close it early or start a new line: "]"
    // followed by a line break would open a key named Evil, and "\r" counts as a line break too.
    // Both writes and createKey refuse them.
    for (const QString bad : {"SOFTWARE\\A]\n[Evil", "SOFTWARE\\A\n[Evil]", "SOFTWARE\\A]",
                              "SOFTWARE\\A\rB", "\\Evil]\\"}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(reg.writeString(bad, "Name", "x"));
        EXPECT_EQ(reg.lastError(), "The key name may not hold \"]\" or a line break");
        EXPECT_FALSE(reg.createKey(bad));
        EXPECT_EQ(reg.lastError(), "The key name may not hold \"]\" or a line break");
    }
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    // The store bytes are the same as before, so nothing was written for any refused name.
    EXPECT_EQ(store.readAll(), before);
    EXPECT_FALSE(reg.keyExists("Evil"));
    // An empty key path lists the top-level keys, and SOFTWARE is still the only one.
    EXPECT_EQ(reg.subKeys(""), QStringList({"SOFTWARE"}));
    EXPECT_EQ(reg.readDword(kKey, "ComPort"), 1u);
    // A name that only looks odd reads back as itself.
    ASSERT_TRUE(reg.writeString("SOFTWARE\\[A b", "Name", "x"));
    EXPECT_TRUE(reg.lastError().isEmpty());
    EXPECT_EQ(Registry(RegistryHive::CurrentUser).readString("software\\[a B", "Name"), "x");
}
