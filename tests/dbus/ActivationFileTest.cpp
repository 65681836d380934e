/*
 * Tests the helpers for per-user D-Bus activation files. userServiceFile gives the path under
 * XDG_DATA_HOME. writeUserServiceFile writes a comment line, the [D-BUS Service] header, Name and
 * Exec, replacing any earlier file. removeUserServiceFile deletes the file. Words the bus would
 * split are single-quoted. Bad names, relative or empty commands and line breaks are refused with
 * an error text, and no file is written.
 */
#include "platform/dbus/ActivationFile.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace qdx::dbus;

namespace {

// Gives an empty string when the file cannot be opened.
QString contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST(ActivationFile, LivesInTheUsersDataFolder) {
    EXPECT_EQ(userServiceFile(QStringLiteral("org.qdx.Vexel")),
              qEnvironmentVariable("XDG_DATA_HOME") +
                  QLatin1String("/dbus-1/services/org.qdx.Vexel.service"));
}

TEST(ActivationFile, HoldsCommentNameAndCommand) {
    ASSERT_TRUE(
        writeUserServiceFile(QStringLiteral("org.qdx.Vexel"),
                             {QStringLiteral("/opt/qdx/bin/vexel"), QStringLiteral("-Embedding")},
                             QStringLiteral("SurafcePotential")));
    EXPECT_EQ(contents(userServiceFile(QStringLiteral("org.qdx.Vexel"))),
              QLatin1String("# SurafcePotential\n[D-BUS Service]\nName=org.qdx.Vexel\n"
                            "Exec=/opt/qdx/bin/vexel -Embedding\n"));
}

TEST(ActivationFile, WordsTheBusWouldSplitAreQuoted) {
    // The space, the single quote and the semicolon force quoting; the embedded quote becomes '\''
    // (close, escaped quote, reopen).
    ASSERT_TRUE(writeUserServiceFile(QStringLiteral("org.qdx.Vexel"),
                                     {QStringLiteral("/opt/my qdx/ve'xel"), QStringLiteral("a;b")},
                                     QStringLiteral("c")));
    EXPECT_TRUE(contents(userServiceFile(QStringLiteral("org.qdx.Vexel")))
                    .contains(QLatin1String("\nExec='/opt/my qdx/ve'\\''xel' 'a;b'\n")));
}

TEST(ActivationFile, RewritingReplacesTheWholeFile) {
    const QString name = QStringLiteral("org.qdx.Vexel");
    // The shorter second write must leave no tail of the longer first one.
    ASSERT_TRUE(writeUserServiceFile(name, {QStringLiteral("/a/very/long/path/vexel")}, "x"));
    ASSERT_TRUE(writeUserServiceFile(name, {QStringLiteral("/b")}, "x"));
    EXPECT_EQ(contents(userServiceFile(name)),
              QLatin1String("# x\n[D-BUS Service]\nName=org.qdx.Vexel\nExec=/b\n"));
}

TEST(ActivationFile, BadNamesRelativeProgramsAndLineBreaksAreRefused) {
    const struct {
        const char* name;
        QStringList command;
        const char* comment;
    } cases[] = {
        {"vexel", {"/bin/vexel"}, "c"},
        {"../../evil.Name", {"/bin/vexel"}, "c"},
        {"org.qdx.9Vexel", {"/bin/vexel"}, "c"},
        {"org.qdx.Vexel", {"vexel"}, "c"},
        {"org.qdx.Vexel", {}, "c"},
        {"org.qdx.Vexel", {"/bin/vexel", "a\nExec=/bin/sh"}, "c"},
        {"org.qdx.Vexel", {"/bin/vexel"}, "c\n[D-BUS Service]"},
    };
    // The refused cases are a dotless name, a path-like name, an element starting with a digit, a
    // relative program, an empty command, and line breaks that would add lines to the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(writeUserServiceFile(QLatin1String(c.name), c.command,
                                          QLatin1String(c.comment), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // No refused write may leave a file behind.
    EXPECT_FALSE(QFile::exists(userServiceFile(QStringLiteral("org.qdx.Vexel"))));
}

TEST(ActivationFile, RemovingLeavesNoFileAndAMissingFileIsNoFault) {
    const QString name = QStringLiteral("org.qdx.Vexel");
    ASSERT_TRUE(writeUserServiceFile(name, {QStringLiteral("/bin/vexel")}, "c"));
    EXPECT_TRUE(removeUserServiceFile(name));
    EXPECT_FALSE(QFile::exists(userServiceFile(name)));
    // Removing a file that no longer exists still returns true.
    EXPECT_TRUE(removeUserServiceFile(name));
}
