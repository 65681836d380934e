#pragma once
// The text form of one registry hive, parsed and written whole.

#include "platform/registry/Registry.h"

#include <QList>
#include <QPair>

#include <optional>

namespace qdx::registry_detail {

struct Key {
    QString path;
    QList<QPair<QString, RegistryValue>> values; // in the order they were first written

    // The value of that name in any case; null when there is none.
    RegistryValue* find(const QString& name);
    const RegistryValue* find(const QString& name) const;
};

struct Hive {
    QList<Key> keys; // in the order they were first created

    Key* find(const QString& path);
    const Key* find(const QString& path) const;
    Key& ensure(const QString& path);
};

// Key paths and value names match without regard to case.
bool sameName(const QString& a, const QString& b);
QString normalizeKey(const QString& key);
// Why a key path cannot be stored, or nothing when it can: its name is a section header of its
// own line, so a line break in it would start another key and a "]" would blur where it ends.
std::optional<QString> keyPathProblem(const QString& path);
// The stored form of a DWORD (4 bytes) or QWORD (8 bytes), and back.
QByteArray littleEndian(quint64 value, int bytes);
quint64 fromLittleEndian(const QByteArray& data);
Hive parse(const QByteArray& text);
QByteArray format(const Hive& hive);

} // namespace qdx::registry_detail
