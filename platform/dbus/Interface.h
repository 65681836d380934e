#pragma once
// One D-Bus interface as its XML file describes it: methods with their in and out arguments,
// signals with theirs. Both the serving and the calling side read the same file, so a member
// that one side adds and the other lacks is refused at once instead of failing on the wire.

#include <QByteArray>
#include <QList>
#include <QString>

namespace qdx::dbus {

struct Argument {
    QString name;
    QString type; // a single complete D-Bus type: "i", "d", "s", ...
};

struct Member {
    QString name;
    QList<Argument> in;  // a signal's arguments are its "in" list
    QList<Argument> out; // empty for signals

    QString inSignature() const;
    QString outSignature() const;
};

class Interface {
public:
    // Parses the first <interface> of a node document (or the one named so); throws
    // std::runtime_error naming the fault when the text is not a usable description.
    static Interface fromXml(const QByteArray& xml, const QString& name = {});
    // The same from a file (a path, or a resource path ":/...").
    static Interface fromFile(const QString& path, const QString& name = {});

    const QString& name() const { return name_; }
    const QList<Member>& methods() const { return methods_; }
    const QList<Member>& signalList() const { return signals_; }
    const Member* method(const QString& name) const;
    const Member* signal(const QString& name) const;

    // The <interface> element, as introspection returns it.
    QString introspectionXml() const;

private:
    QString name_;
    QList<Member> methods_;
    QList<Member> signals_;
};

} // namespace qdx::dbus
