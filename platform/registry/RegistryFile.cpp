/*
 * Converts a hive to and from its text form: bracketed key headers, each followed by lines of a
 * quoted name (or @ for the empty name), an equals sign and a typed value. parse walks the lines,
 * using ensure to create each section's key with its parents and attaching values to the latest
 * section. format writes keys and values in list order, quoting names and strings so no line break
 * or quote can leave its line.
 */
#include "platform/registry/RegistryFile.h"

#include <QRegularExpression>

namespace qdx::registry_detail {

namespace {

// At namespace scope, not in the function: settings tables that save from their destructors at
// program exit parse the file after every function-local static is gone.
const QRegularExpression kHexValue(R"(^hex\((\d+)\):([0-9a-fA-F,]*)$)");

QString quoted(const QString& text) {
    QString out = "\"";
    // Backslash and quote get a backslash before them, and line breaks become \n and \r, so a line
    // break in a name or string never splits its line.
    for (const QChar c : text) {
        if (c == '\\' || c == '"')
            out += '\\' + QString(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + '"';
}

// Reads a quoted text starting at pos (at the opening quote); pos ends after the closing one.
std::optional<QString> unquote(const QString& line, int& pos) {
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        // A backslash with nothing after it is kept as it is; any other escaped character stands
        // for itself.
        if (c == '\\' && pos + 1 < line.size()) {
            const QChar n = line[++pos];
            out += n == 'n' ? QChar('\n') : n == 'r' ? QChar('\r') : n;
        } else {
            out += c;
        }
    }
    // No closing quote: the text is rejected.
    return std::nullopt;
}

QString formatValue(const RegistryValue& v) {
    switch (v.type) {
    case RegistryType::Dword:
        if (v.data.size() == 4)
            return QString("dword:%1").arg(fromLittleEndian(v.data), 8, 16, QChar('0'));
        break;
    case RegistryType::Qword:
        if (v.data.size() == 8)
            return QString("qword:%1").arg(fromLittleEndian(v.data), 16, 16, QChar('0'));
        break;
    case RegistryType::String:
        return quoted(QString::fromUtf8(v.data));
    case RegistryType::Binary:
        break;
    }
    // Binary, and numbers of an odd size, keep their type number and bytes.
    return QString("hex(%1):").arg(quint32(v.type)) + QString::fromLatin1(v.data.toHex(','));
}

std::optional<RegistryValue> parseValue(const QString& text) {
    int pos = 0;
    if (text.startsWith('"')) {
        const auto s = unquote(text, pos);
        if (!s || pos != text.size())
            return std::nullopt;
        return RegistryValue{RegistryType::String, s->toUtf8()};
    }
    bool ok = false;
    if (text.startsWith("dword:")) {
        // toUInt fails on empty or non-hex text and on numbers wider than 32 bits, and the line is
        // then dropped.
        const quint32 n = text.mid(6).toUInt(&ok, 16);
        return ok ? std::optional(RegistryValue{RegistryType::Dword, littleEndian(n, 4)})
                  : std::nullopt;
    }
    if (text.startsWith("qword:")) {
        const quint64 n = text.mid(6).toULongLong(&ok, 16);
        return ok ? std::optional(RegistryValue{RegistryType::Qword, littleEndian(n, 8)})
                  : std::nullopt;
    }
    const auto m = kHexValue.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The type number is kept as written, so hex(4) with two bytes gives a DWORD of odd size,
    // which formatValue writes back in hex form.
    const QByteArray bytes = QByteArray::fromHex(m.captured(2).remove(',').toLatin1());
    return RegistryValue{RegistryType(m.captured(1).toUInt()), bytes};
}

} // namespace

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray littleEndian(quint64 value, int bytes) {
    QByteArray data(bytes, '\0');
    // Lowest byte first: 0x01020304 in 4 bytes is 04 03 02 01.
    for (int i = 0; i < bytes; ++i)
        data[i] = char((value >> (8 * i)) & 0xFF);
    return data;
}

quint64 fromLittleEndian(const QByteArray& data) {
    quint64 value = 0;
    // Walks from the last byte so the first one ends lowest; an empty array gives 0.
    for (int i = data.size() - 1; i >= 0; --i)
        value = (value << 8) | quint8(data[i]);
    return value;
}

QString normalizeKey(const QString& key) {
    QStringList parts = key.split('\\', Qt::SkipEmptyParts);
    return parts.join('\\');
}

std::optional<QString> keyPathProblem(const QString& path) {
    if (path.isEmpty())
        return QStringLiteral("The key name is empty");
    for (const QChar c : path)
        if (c == ']' || c == '\n' || c == '\r')
            return QStringLiteral("The key name may not hold \"]\" or a line break");
    return std::nullopt;
}

RegistryValue* Key::find(const QString& name) {
    for (auto& [n, v] : values)
        if (sameName(n, name))
            return &v;
    return nullptr;
}

const RegistryValue* Key::find(const QString& name) const {
    return const_cast<Key*>(this)->find(name);
}

Key* Hive::find(const QString& path) {
    for (Key& key : keys)
        if (sameName(key.path, path))
            return &key;
    return nullptr;
}

const Key* Hive::find(const QString& path) const {
    return const_cast<Hive*>(this)->find(path);
}

Key& Hive::ensure(const QString& path) {
    // Creates each missing prefix in order, so A\B\C in an empty hive appends A, A\B and A\B\C;
    // path must hold at least one part, since the last prefix's key is returned.
    const QStringList parts = path.split('\\', Qt::SkipEmptyParts);
    QString prefix;
    Key* key = nullptr;
    for (const QString& part : parts) {
        prefix = prefix.isEmpty() ? part : prefix + '\\' + part;
        key = find(prefix);
        if (!key) {
            keys.append(Key{prefix, {}});
            key = &keys.back();
        }
    }
    Q_ASSERT(key);
    return *key;
}

Hive parse(const QByteArray& text) {
    Hive hive;
    Key* current = nullptr;
    for (const QString& raw : QString::fromUtf8(text).split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            // A section seen before is reused, so repeated headers merge their values into one
            // key.
            current = &hive.ensure(normalizeKey(line.mid(1, line.size() - 2)));
            continue;
        }
        // Value lines before any section have no key and are skipped.
        if (!current)
            continue;
        int pos = 0;
        std::optional<QString> name;
        if (line.startsWith('@')) {
            name = QString();
            pos = 1;
        } else {
            name = unquote(line, pos);
        }
        // Lines with no name or no = right after it, and values that do not parse, are skipped
        // silently.
        if (!name || pos >= line.size() || line[pos] != '=')
            continue;
        if (const auto value = parseValue(line.mid(pos + 1)))
            current->values.append({*name, *value});
    }
    return hive;
}

QByteArray format(const Hive& hive) {
    QString out;
    for (const Key& key : hive.keys) {
        // Key paths are written unescaped, which is why keyPathProblem keeps ] and line breaks out
        // of them.
        out += '[' + key.path + "]\n";
        for (const auto& [name, value] : key.values)
            out += (name.isEmpty() ? QString("@") : quoted(name)) + '=' + formatValue(value) + '\n';
        out += '\n';
    }
    return out.toUtf8();
}

} // namespace qdx::registry_detail
