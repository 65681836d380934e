/*
 * Builds the current user's bus activation files: the folder comes from XDG_DATA_HOME or the home
 * folder, and each file is named after a bus name. Writing checks the name, the program path and
 * line breaks, quotes each command word and saves the text whole. Every failure goes through
 * fail(), so the error pointer may be null.
 */
#include "platform/dbus/ActivationFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace qdx::dbus {

namespace {

// Sets the reason only when the caller asked for one, and returns false so callers can return the
// result directly.
bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

// A well-known bus name: at least two dot-separated elements of letters, digits, '_' and '-',
// none starting with a digit. It becomes a file name, so nothing else may pass.
bool isBusName(const QString& name) {
    static const QRegularExpression form(
        QStringLiteral("^[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+$"));
    // For example "org.example.Vexel" passes, while "vexel" (one element) and "org.1x" (an element
    // starting with a digit) fail, and '/' never passes, so the name cannot leave the folder.
    return name.size() <= 255 && form.match(name).hasMatch();
}

bool hasLineBreak(const QString& text) {
    return text.contains('\n') || text.contains('\r');
}

// The bus splits Exec= like a shell command line: quote what is not plain.
QString quoted(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_/.,:=+@%-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString text = word;
    // Each single quote closes the quoted run, adds an escaped quote and reopens the run: it's
    // becomes 'it'\''s', and a b becomes 'a b'.
    text.replace('\'', QLatin1String("'\\''"));
    return '\'' + text + '\'';
}

} // namespace

QString userServicesDir() {
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable and an empty one both fall back to the home folder.
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QLatin1String("/.local/share");
    return dataHome + QLatin1String("/dbus-1/services");
}

QString userServiceFile(const QString& busName) {
    return userServicesDir() + '/' + busName + QLatin1String(".service");
}

bool writeUserServiceFile(const QString& busName, const QStringList& command,
                          const QString& comment, QString* error) {
    if (!isBusName(busName))
        return fail(error, QLatin1String("not a bus name: ") + busName);
    if (command.isEmpty() || !QDir::isAbsolutePath(command.first()))
        return fail(error, QLatin1String("the program needs an absolute path"));
    if (hasLineBreak(comment) || std::any_of(command.begin(), command.end(), hasLineBreak))
        return fail(error, QLatin1String("a line break in the command or the comment"));
    if (!QDir().mkpath(userServicesDir()))
        return fail(error, QLatin1String("cannot create ") + userServicesDir());

    QStringList words;
    for (const QString& word : command)
        words << quoted(word);
    const QString text = QLatin1String("# ") + comment + QLatin1String("\n[D-BUS Service]\nName=") +
                         busName + QLatin1String("\nExec=") + words.join(' ') + '\n';
    // QSaveFile writes to a temporary file and replaces the target only at commit(), so a failed
    // write leaves any old file as it was.
    QSaveFile file(userServiceFile(busName));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return fail(error, file.errorString());
    return true;
}

bool removeUserServiceFile(const QString& busName, QString* error) {
    if (!isBusName(busName))
        return fail(error, QLatin1String("not a bus name: ") + busName);
    QFile file(userServiceFile(busName));
    // A missing file counts as success, so removing a file twice does no harm.
    if (file.exists() && !file.remove())
        return fail(error, file.errorString());
    return true;
}

} // namespace qdx::dbus
