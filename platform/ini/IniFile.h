#pragma once
// An INI file with the semantics of the Windows profile functions: sections and keys match
// without regard to case, values are kept whole (no escaping, no lists), the first of two equal
// keys wins, and every write goes straight to the file. Numbers never follow the locale.

#include <QString>
#include <QStringList>

namespace qdx {

class IniFile {
public:
    explicit IniFile(QString fileName);

    const QString& fileName() const { return fileName_; }

    QString readString(const QString& section, const QString& key, const QString& def) const;
    int readInteger(const QString& section, const QString& key, int def) const;
    double readFloat(const QString& section, const QString& key, double def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;

    // False when the file cannot be written; the file is then unchanged.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeFloat(const QString& section, const QString& key, double value);
    bool writeBool(const QString& section, const QString& key, bool value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

private:
    QStringList readLines() const;
    bool writeLines(const QStringList& lines) const;

    QString fileName_;
};

} // namespace qdx
