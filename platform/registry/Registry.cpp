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

using registry_detail::Hive;
using registry_detail::Key;
using registry_detail::normalizeKey;

namespace {

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The store is rewritten by rename, so the lock lives on a file of its own.
class StoreLock {
public:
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

Hive load(const QString& store) {
    QFile file(store);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return registry_detail::parse(file.readAll());
}

bool save(const QString& store, const Hive& hive) {
    QSaveFile file(store);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(registry_detail::format(hive));
    return file.commit();
}

template <typename F> auto reading(const QString& store, F&& f) {
    StoreLock lock(store, false);
    const Hive hive = load(store);
    return f(hive);
}

template <typename F> bool changing(const QString& store, F&& f) {
    StoreLock lock(store, true);
    Hive hive = load(store);
    if (!f(hive))
        return true;
    return save(store, hive);
}

const RegistryValue* findValue(const Key* key, const QString& name) {
    if (!key)
        return nullptr;
    for (const auto& [n, v] : key->values)
        if (same(n, name))
            return &v;
    return nullptr;
}

std::optional<quint64> number(const std::optional<RegistryValue>& v, RegistryType type, int size) {
    if (!v || v->type != type || v->data.size() != size)
        return std::nullopt;
    quint64 n = 0;
    for (int i = size - 1; i >= 0; --i)
        n = (n << 8) | quint8(v->data[i]);
    return n;
}

QByteArray littleEndian(quint64 value, int size) {
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((value >> (8 * i)) & 0xFF);
    return data;
}

bool isBelow(const QString& path, const QString& parent) {
    return path.size() > parent.size() && path[parent.size()] == '\\' &&
           same(path.left(parent.size()), parent);
}

} // namespace

Registry::Registry(RegistryHive hive) : file_(hiveFile(hive)) {}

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
            const QString rest = parent.isEmpty() ? k.path : k.path.mid(parent.size() + 1);
            if ((parent.isEmpty() || isBelow(k.path, parent)) && !rest.contains('\\'))
                names << rest;
        }
        return names;
    });
}

std::optional<RegistryValue> Registry::readValue(const QString& key, const QString& name) const {
    return reading(file_, [&](const Hive& h) -> std::optional<RegistryValue> {
        const RegistryValue* v = findValue(h.find(normalizeKey(key)), name);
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
    return changing(file_, [&](Hive& h) {
        const QString path = normalizeKey(key);
        if (path.isEmpty() || h.find(path))
            return false;
        h.ensure(path);
        return true;
    });
}

bool Registry::writeValue(const QString& key, const QString& name, const RegistryValue& value) {
    const QString path = normalizeKey(key);
    if (path.isEmpty())
        return false;
    return changing(file_, [&](Hive& h) {
        Key& k = h.ensure(path);
        for (auto& [n, v] : k.values)
            if (same(n, name)) {
                v = value;
                return true;
            }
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
    return changing(file_, [&](Hive& h) {
        Key* k = h.find(normalizeKey(key));
        if (!k)
            return false;
        for (qsizetype i = 0; i < k->values.size(); ++i)
            if (same(k->values[i].first, name)) {
                k->values.removeAt(i);
                return true;
            }
        return false;
    });
}

bool Registry::deleteKey(const QString& key) {
    const QString path = normalizeKey(key);
    return changing(file_, [&](Hive& h) {
        const auto before = h.keys.size();
        h.keys.removeIf([&](const Key& k) { return same(k.path, path) || isBelow(k.path, path); });
        return h.keys.size() != before;
    });
}

} // namespace qdx
