#pragma once
// The text form of one registry hive, parsed and written whole.

#include "platform/registry/Registry.h"

#include <QList>
#include <QPair>

namespace qdx::registry_detail {

struct Key {
    QString path;
    QList<QPair<QString, RegistryValue>> values; // in the order they were first written
};

struct Hive {
    QList<Key> keys; // in the order they were first created

    Key* find(const QString& path);
    const Key* find(const QString& path) const;
    Key& ensure(const QString& path);
};

QString normalizeKey(const QString& key);
Hive parse(const QByteArray& text);
QByteArray format(const Hive& hive);

} // namespace qdx::registry_detail
