/*
 * Implements the shared registry by reading or rewriting the whole hive file on every call. Reads
 * take a shared lock on a separate lock file, load and parse the store, and hand the parsed Hive
 * to a lambda. Changes take an exclusive lock, load, let a lambda edit the Hive and save it only
 * when the lambda reports a change. Key paths are normalized before each use and compared without
 * regard to case, and error_ keeps why the last change failed.
 */
#include "platform/registry/Registry.h"

#include "platform/paths/Paths.h"
#include "platform/registry/RegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qdx {

using registry_detail::fromLittleEndian;
using registry_detail::Hive;
using registry_detail::Key;
using registry_detail::littleEndian;
using registry_detail::normalizeKey;
using registry_detail::sameName;

namespace {

// The store is rewritten by rename, so the lock lives on a file of its own.
class StoreLock {
public:
    // The lock file sits beside the store, so its folder is made first; flock is retried while a
    // signal interrupts it, and the lock lasts until the destructor closes the descriptor.
    StoreLock(const QString& store, bool exclusive) {
        QDir().mkpath(QFileInfo(store).absolutePath());
        fd_ = ::open(QFile::encodeName(store + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                     0600);
        if (fd_ >= 0)
            while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
            }
    }
    ~StoreLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// A store that is missing or cannot be opened reads as an empty hive.
Hive load(const QString& store) {
    QFile file(store);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return registry_detail::parse(file.readAll());
}

// Empty when written, else why not.
QString save(const QString& store, const Hive& hive) {
    // QSaveFile writes a temporary file and renames it over the store on commit, so a reader sees
    // the old text or the new one whole.
    QSaveFile file(store);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(registry_detail::format(hive));
    return file.commit() ? QString() : file.errorString();
}

template <typename F> auto reading(const QString& store, F&& f) {
    // A shared lock admits any number of readers at once but no writer between its load and save.
    StoreLock lock(store, false);
    const Hive hive = load(store);
    return f(hive);
}

// Empty unless the value exists, has the type asked for and exactly size bytes; a DWORD stored in
// 2 bytes reads as empty.
std::optional<quint64> number(const std::optional<RegistryValue>& v, RegistryType type, int size) {
    if (!v || v->type != type || v->data.size() != size)
        return std::nullopt;
    return fromLittleEndian(v->data);
}

// True only for a strict descendant: A\B is below a, since its character at 1 is a backslash and A
// matches a, while AB is not below A.
bool isBelow(const QString& path, const QString& parent) {
    return path.size() > parent.size() && path[parent.size()] == '\\' &&
           sameName(path.left(parent.size()), parent);
}

} // namespace

Registry::Registry(RegistryHive hive) : file_(hiveFile(hive)) {}

// f changes the hive and says whether it did; only then is the store written.
template <typename F> bool Registry::change(F&& f) {
    // The exclusive lock spans load, edit and save, so no other change can come in between and be
    // lost.
    StoreLock lock(file_, true);
    Hive hive = load(file_);
    error_.clear();
    // Nothing changed counts as success, and the store is not rewritten.
    if (!f(hive))
        return true;
    error_ = save(file_, hive);
    return error_.isEmpty();
}

Registry::Registry(QString storeFile) : file_(std::move(storeFile)) {}

QString Registry::hiveFile(RegistryHive hive) {
    if (hive == RegistryHive::CurrentUser)
        return paths::userConfigDir() + "/user.reg";
    return paths::commonAppDataDir() + "/QDX/machine.reg";
}

bool Registry::keyExists(const QString& key) const {
    return reading(file_, [&](const Hive& h) { return h.find(normalizeKey(key)) != nullptr; });
}

bool Registry::valueExists(const QString& key, const QString& name) const {
    return readValue(key, name).has_value();
}

QStringList Registry::valueNames(const QString& key) const {
    return reading(file_, [&](const Hive& h) {
        QStringList names;
        if (const Key* k = h.find(normalizeKey(key)))
            for (const auto& value : k->values)
                names << value.first;
        return names;
    });
}

QStringList Registry::subKeys(const QString& key) const {
    const QString parent = normalizeKey(key);
    return reading(file_, [&](const Hive& h) {
        QStringList names;
        for (const Key& k : h.keys) {
            // rest is used only once the condition confirms the key lies below parent: with parent
            // A, key A\B gives B, and A\B\C is skipped for its backslash. An empty parent lists
            // the top-level keys.
            const QString rest = parent.isEmpty() ? k.path : k.path.mid(parent.size() + 1);
            if ((parent.isEmpty() || isBelow(k.path, parent)) && !rest.contains('\\'))
                names << rest;
        }
        return names;
    });
}

std::optional<RegistryValue> Registry::readValue(const QString& key, const QString& name) const {
    return reading(file_, [&](const Hive& h) -> std::optional<RegistryValue> {
        const Key* k = h.find(normalizeKey(key));
        const RegistryValue* v = k ? k->find(name) : nullptr;
        return v ? std::optional(*v) : std::nullopt;
    });
}

std::optional<std::uint32_t> Registry::readDword(const QString& key, const QString& name) const {
    const auto n = number(readValue(key, name), RegistryType::Dword, 4);
    return n ? std::optional<std::uint32_t>(std::uint32_t(*n)) : std::nullopt;
}

std::optional<std::uint64_t> Registry::readQword(const QString& key, const QString& name) const {
    return number(readValue(key, name), RegistryType::Qword, 8);
}

std::optional<QString> Registry::readString(const QString& key, const QString& name) const {
    const auto v = readValue(key, name);
    if (!v || v->type != RegistryType::String)
        return std::nullopt;
    return QString::fromUtf8(v->data);
}

std::optional<QByteArray> Registry::readBinary(const QString& key, const QString& name) const {
    const auto v = readValue(key, name);
    if (!v || v->type != RegistryType::Binary)
        return std::nullopt;
    return v->data;
}

bool Registry::createKey(const QString& key) {
    const QString path = normalizeKey(key);
    // An empty path skips the check and then changes nothing, so it returns true.
    if (!path.isEmpty() && !storable(path))
        return false;
    return change([&](Hive& h) {
        // An existing key leaves the store unwritten; ensure also creates any missing parents.
        if (path.isEmpty() || h.find(path))
            return false;
        h.ensure(path);
        return true;
    });
}

bool Registry::storable(const QString& path) {
    const std::optional<QString> problem = registry_detail::keyPathProblem(path);
    error_ = problem.value_or(QString());
    return !problem;
}

bool Registry::writeValue(const QString& key, const QString& name, const RegistryValue& value) {
    const QString path = normalizeKey(key);
    if (!storable(path))
        return false;
    return change([&](Hive& h) {
        Key& k = h.ensure(path);
        // An existing value matched in any case keeps its stored name and takes the new type and
        // data.
        if (RegistryValue* v = k.find(name))
            *v = value;
        else
            k.values.append({name, value});
        return true;
    });
}

bool Registry::writeDword(const QString& key, const QString& name, std::uint32_t value) {
    return writeValue(key, name, {RegistryType::Dword, littleEndian(value, 4)});
}

bool Registry::writeQword(const QString& key, const QString& name, std::uint64_t value) {
    return writeValue(key, name, {RegistryType::Qword, littleEndian(value, 8)});
}

bool Registry::writeString(const QString& key, const QString& name, const QString& value) {
    return writeValue(key, name, {RegistryType::String, value.toUtf8()});
}

bool Registry::writeBinary(const QString& key, const QString& name, const QByteArray& value) {
    return writeValue(key, name, {RegistryType::Binary, value});
}

bool Registry::deleteValue(const QString& key, const QString& name) {
    return change([&](Hive& h) {
        Key* k = h.find(normalizeKey(key));
        if (!k)
            return false;
        for (qsizetype i = 0; i < k->values.size(); ++i)
            if (sameName(k->values[i].first, name)) {
                k->values.removeAt(i);
                return true;
            }
        return false;
    });
}

bool Registry::deleteKey(const QString& key) {
    const QString path = normalizeKey(key);
    return change([&](Hive& h) {
        const auto before = h.keys.size();
        // Removes the key and every key below it; when none matched the count is unchanged and the
        // store is left alone.
        h.keys.removeIf(
            [&](const Key& k) { return sameName(k.path, path) || isBelow(k.path, path); });
        return h.keys.size() != before;
    });
}

} // namespace qdx
