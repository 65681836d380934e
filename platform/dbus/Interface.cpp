/*
 * Reads a D-Bus interface description with a streaming XML reader into Members of named, typed
 * arguments, and writes it back as introspection XML. fromXml finds the first matching
 * <interface>, readMember reads each <method> and <signal> inside it, and every fault throws
 * std::runtime_error through fail(). The lookups scan the lists in order and return pointers into
 * them, which stay valid while the Interface is unchanged.
 */
#include "platform/dbus/Interface.h"

#include <QDBusMetaType>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>

namespace qdx::dbus {

namespace {

[[noreturn]] void fail(const QString& why) {
    // Every message gets the same prefix, so the caller can tell which input failed.
    throw std::runtime_error(("D-Bus interface description: " + why).toStdString());
}

QString signatureOf(const QList<Argument>& arguments) {
    QString signature;
    for (const Argument& a : arguments)
        signature += a.type;
    return signature;
}

// One <method> or <signal> element; the reader stands on its start.
Member readMember(QXmlStreamReader& xml, bool isSignal) {
    Member member;
    member.name = xml.attributes().value(QLatin1String("name")).toString();
    if (member.name.isEmpty())
        fail(QLatin1String("a member without a name"));
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("arg")) {
            // Non-arg children are skipped whole, so annotations are not kept and introspectionXml
            // leaves them out.
            xml.skipCurrentElement(); // annotations
            continue;
        }
        const auto attributes = xml.attributes();
        Argument argument{attributes.value(QLatin1String("name")).toString(),
                          attributes.value(QLatin1String("type")).toString()};
        // A type that has no registered Qt D-Bus metatype is refused when the file is read, not
        // when a call arrives.
        if (!QDBusMetaType::signatureToMetaType(argument.type.toLatin1().constData()).isValid())
            fail(member.name + QLatin1String(": unsupported argument type \"") + argument.type +
                 '"');
        const QString direction = attributes.value(QLatin1String("direction")).toString();
        // A method argument with no direction counts as in; every signal argument goes to in,
        // whatever direction it carries.
        if (!isSignal && direction == QLatin1String("out"))
            member.out.append(argument);
        else
            member.in.append(argument);
        // Moves the reader past the arg's end tag before the next start element is searched for.
        xml.skipCurrentElement();
    }
    return member;
}

void writeArguments(QXmlStreamWriter& xml, const QList<Argument>& arguments,
                    const char* direction) {
    for (const Argument& a : arguments) {
        xml.writeEmptyElement(QLatin1String("arg"));
        if (!a.name.isEmpty())
            xml.writeAttribute(QLatin1String("name"), a.name);
        xml.writeAttribute(QLatin1String("type"), a.type);
        if (direction)
            xml.writeAttribute(QLatin1String("direction"), QLatin1String(direction));
    }
}

} // namespace

QString Member::inSignature() const {
    return signatureOf(in);
}

QString Member::outSignature() const {
    return signatureOf(out);
}

Interface Interface::fromXml(const QByteArray& text, const QString& name) {
    QXmlStreamReader xml(text);
    Interface found;
    // The scan stops after the first interface it takes, so later interfaces are never read.
    while (!xml.atEnd() && found.name_.isEmpty()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QLatin1String("interface"))
            continue;
        const QString interfaceName = xml.attributes().value(QLatin1String("name")).toString();
        if (!name.isEmpty() && interfaceName != name) {
            // When a name is given, other interfaces are skipped whole, members included.
            xml.skipCurrentElement();
            continue;
        }
        found.name_ = interfaceName;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("method"))
                found.methods_.append(readMember(xml, false));
            else if (xml.name() == QLatin1String("signal"))
                found.signals_.append(readMember(xml, true));
            else
                xml.skipCurrentElement();
        }
    }
    // Malformed XML up to the point where reading stopped throws, even if an interface was already
    // read.
    if (xml.hasError())
        fail(xml.errorString());
    if (found.name_.isEmpty())
        fail(name.isEmpty() ? QLatin1String("no interface")
                            : QLatin1String("no interface ") + name);
    return found;
}

Interface Interface::fromFile(const QString& path, const QString& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QLatin1String("cannot read ") + path);
    return fromXml(file.readAll(), name);
}

const Member* Interface::method(const QString& name) const {
    // The first member with that name wins.
    for (const Member& m : methods_)
        if (m.name == name)
            return &m;
    return nullptr;
}

const Member* Interface::signal(const QString& name) const {
    for (const Member& s : signals_)
        if (s.name == name)
            return &s;
    return nullptr;
}

QString Interface::introspectionXml() const {
    QString text;
    QXmlStreamWriter xml(&text);
    // Only the <interface> element is written, indented, with no enclosing <node>.
    xml.setAutoFormatting(true);
    xml.writeStartElement(QLatin1String("interface"));
    xml.writeAttribute(QLatin1String("name"), name_);
    for (const Member& m : methods_) {
        xml.writeStartElement(QLatin1String("method"));
        xml.writeAttribute(QLatin1String("name"), m.name);
        writeArguments(xml, m.in, "in");
        writeArguments(xml, m.out, "out");
        xml.writeEndElement();
    }
    for (const Member& s : signals_) {
        xml.writeStartElement(QLatin1String("signal"));
        xml.writeAttribute(QLatin1String("name"), s.name);
        // A null direction writes the args without that attribute, as signals need.
        writeArguments(xml, s.in, nullptr);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    return text;
}

} // namespace qdx::dbus
