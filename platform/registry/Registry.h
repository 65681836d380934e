#pragma once
// The registry that every program of the system shares: keys of typed values (DWORD, QWORD,
// binary, string) whose names match without regard to case, persisted in one text file per hive
// ($XDG_CONFIG_HOME/qdx/user.reg for the current user, QDX/machine.reg below the common data
// folder for the local machine). Every call reads or rewrites the file under a lock, so
// programs see each other's writes at once.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace qdx {

enum class RegistryHive { CurrentUser, LocalMachine };

// Numbers as Windows gives them (REG_SZ, REG_BINARY, REG_DWORD, REG_QWORD).
enum class RegistryType : std::uint32_t { String = 1, Binary = 3, Dword = 4, Qword = 11 };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    QByteArray data; // little-endian for the numbers, UTF-8 without NUL for strings

    bool operator==(const RegistryValue&) const = default;
};

class Registry {
public:
    explicit Registry(RegistryHive hive);
    // A store in a given file (tests, tools).
    explicit Registry(QString storeFile);

    const QString& storeFile() const { return file_; }

    // Key paths use backslashes; leading and trailing ones are ignored.
    bool keyExists(const QString& key) const;
    bool valueExists(const QString& key, const QString& name) const;
    QStringList valueNames(const QString& key) const;
    QStringList subKeys(const QString& key) const;

    std::optional<RegistryValue> readValue(const QString& key, const QString& name) const;
    // Each typed read is empty when the value is missing or of another type.
    std::optional<std::uint32_t> readDword(const QString& key, const QString& name) const;
    std::optional<std::uint64_t> readQword(const QString& key, const QString& name) const;
    std::optional<QString> readString(const QString& key, const QString& name) const;
    std::optional<QByteArray> readBinary(const QString& key, const QString& name) const;

    // Writes create the key and its parents. False when the store cannot be written or the key
    // name cannot be stored (a line break or "]" in it), with the reason in lastError().
    bool createKey(const QString& key);
    bool writeValue(const QString& key, const QString& name, const RegistryValue& value);
    bool writeDword(const QString& key, const QString& name, std::uint32_t value);
    bool writeQword(const QString& key, const QString& name, std::uint64_t value);
    bool writeString(const QString& key, const QString& name, const QString& value);
    bool writeBinary(const QString& key, const QString& name, const QByteArray& value);

    // True when the value or key is gone afterwards (also when it never existed).
    bool deleteValue(const QString& key, const QString& name);
    // Removes the key with its values and sub-keys.
    bool deleteKey(const QString& key);

    static QString hiveFile(RegistryHive hive);

    // Why the last change that failed did; empty after one that succeeded.
    const QString& lastError() const { return error_; }

private:
    template <typename F> bool change(F&& f);
    // Sets lastError() to why the key path cannot be stored, or clears it.
    bool storable(const QString& path);

    QString file_;
    QString error_;
};

} // namespace qdx
