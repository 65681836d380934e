#include "converter/data/TXDataInfo.h"

namespace qdx::convdata {

namespace {

constexpr int kIndentStep = 4;

// A value as the file's us-ascii attribute text: markup characters and everything beyond
// ASCII become references, so the reader gets the value back unchanged.
QString xmlAttributeText(const QString& value) {
    QString text;
    text.reserve(value.size());
    for (const char32_t c : value.toUcs4()) {
        switch (c) {
        case '&':
            text += QLatin1String("&amp;");
            break;
        case '<':
            text += QLatin1String("&lt;");
            break;
        case '>':
            text += QLatin1String("&gt;");
            break;
        case '"':
            text += QLatin1String("&quot;");
            break;
        default:
            // A raw line break or tab would come back as a blank; a byte beyond ASCII would
            // break the declared encoding.
            if (c < 0x20 || c > 0x7E)
                text += QStringLiteral("&#%1;").arg(uint(c));
            else
                text += QChar(char16_t(c));
        }
    }
    return text;
}

QString line(int indent, const QString& text) {
    return QString(indent, ' ') + text;
}

// NAME, TYPE and VALUE are empty elements whose text is their attribute.
QString valueElement(int indent, const char* element, const QString& value) {
    return line(
        indent,
        QStringLiteral("<%1 value=\"%2\"/>").arg(QLatin1String(element), xmlAttributeText(value)));
}

} // namespace

void TXDataInfo::Write(QStringList&, int) const {}

void TXFieldInfo::Write(QStringList& lines, int indent) const {
    lines << line(indent, QStringLiteral("<FIELD>"));
    lines << valueElement(indent + kIndentStep, "NAME", name);
    lines << valueElement(indent + kIndentStep, "TYPE", type);
    lines << valueElement(indent + kIndentStep, "VALUE", value);
    lines << line(indent, QStringLiteral("</FIELD>"));
}

void TXDataBaseInfo::Write(QStringList& lines, int indent) const {
    lines << line(indent, QStringLiteral("<TABLE>"));
    lines << valueElement(indent + kIndentStep, "NAME", name);
    for (const auto& field : fields)
        field->Write(lines, indent + kIndentStep);
    lines << line(indent, QStringLiteral("</TABLE>"));
}

void TXGlobalDataBaseInfo::Write(QStringList& lines, int indent) const {
    lines << line(indent, QStringLiteral("<DBDEF>"));
    lines << valueElement(indent + kIndentStep, "NAME", name);
    for (const auto& table : tables)
        table->Write(lines, indent + kIndentStep);
    lines << line(indent, QStringLiteral("</DBDEF>"));
}

void TXSessionInfo::Write(QStringList& lines, int indent) const {
    lines << line(indent, QStringLiteral("<?xml version='1.0' encoding='us-ascii' ?>"));
    lines << line(indent, QStringLiteral("<DATABASEDEFINITION>"));
    for (const auto& database : databases)
        database->Write(lines, indent + kIndentStep);
    lines << line(indent, QStringLiteral("</DATABASEDEFINITION>"));
}

QStringList writeDbStructure(const TXSessionInfo& root) {
    QStringList lines;
    root.Write(lines, 0);
    return lines;
}

} // namespace qdx::convdata
