// qdxreg as the start script runs it: a process writing the current user's store.

#include "platform/registry/Registry.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using qdx::Registry;
using qdx::RegistryHive;

namespace {

// One run of the tool; exitCode stays -1 and both outputs stay empty when the run did not end
// normally.
struct ToolRun {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

// Starts qdxreg from the program folder with the given arguments and collects its exit code,
// standard output and standard error.
ToolRun qdxreg(const QStringList& arguments) {
    QProcess tool;
    tool.start(QString::fromStdString((qdx::test::programDir() / "qdxreg").string()), arguments);
    ToolRun run;
    // A run that takes longer than 30 seconds or ends by a crash keeps the default values.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = tool.exitCode();
    run.output = tool.readAllStandardOutput();
    run.errors = tool.readAllStandardError();
    return run;
}

// Gives the file's bytes, or an empty array when it cannot be opened.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(RegistryTool, WritesAValueThatItReadsBack) {
    const ToolRun add =
        qdxreg({"add", "SOFTWARE\\Qdx\\Orvel\\1.0\\Ports", "COM1", "string", "/dev/pts/3"});
    ASSERT_EQ(add.exitCode, 0) << add.errors.toStdString();
    // The query uses other cases for key and value names, and prints the value followed by a line
    // break.
    const ToolRun query = qdxreg({"query", "software\\qdx\\orvel\\1.0\\ports", "com1"});
    EXPECT_EQ(query.exitCode, 0);
    EXPECT_EQ(query.output, "/dev/pts/3\n");
}

// A key name that would be written as a second key of the store is refused with a message.
TEST(RegistryTool, AKeyNameWithALineBreakOrBracketIsRefusedWithAMessage) {
    // This first add makes sure the store file exists, so the later comparison has real contents.
    ASSERT_EQ(qdxreg({"add", "SOFTWARE\\Qdx", "ComPort", "dword", "1"}).exitCode, 0);
    const QString store = Registry(RegistryHive::CurrentUser).storeFile();
    const QByteArray before = contents(store);
    for (const char* key : {"SOFTWARE\\A]\n[Evil", "SOFTWARE\\A\n[Evil]", "SOFTWARE\\A]"}) {
        SCOPED_TRACE(key);
        // Each bad key is tried with both a string and a dword value; each try must exit with 1
        // and give the message on standard error.
        for (const QStringList& value : {QStringList{"string", "x"}, QStringList{"dword", "7"}}) {
            const ToolRun add = qdxreg(QStringList{"add", key, "Name"} + value);
            EXPECT_EQ(add.exitCode, 1);
            EXPECT_TRUE(add.errors.contains("The key name may not hold \"]\" or a line break"))
                << add.errors.toStdString();
        }
    }
    // The store is byte for byte unchanged after all the refused adds.
    EXPECT_EQ(contents(store), before);
    EXPECT_FALSE(Registry(RegistryHive::CurrentUser).keyExists("Evil"));
}
