// qdxreg: the shared registry from a shell, for set-up scripts.
//   qdxreg add <key> <name> dword|string <value>   writes a value of the current user
//   qdxreg query <key> <name>                       prints it
// Add --machine before the command for the local machine's hive.

#include "platform/registry/Registry.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int usage() {
    std::fputs("usage: qdxreg [--machine] add <key> <name> dword|string <value>\n"
               "       qdxreg [--machine] query <key> <name>\n",
               stderr);
    return 2;
}

int add(qdx::Registry& registry, const QStringList& a) {
    bool written = false;
    if (a[3] == QLatin1String("dword")) {
        bool ok = false;
        const unsigned value = a[4].toUInt(&ok, 0);
        if (!ok)
            return usage();
        written = registry.writeDword(a[1], a[2], value);
    } else if (a[3] == QLatin1String("string")) {
        written = registry.writeString(a[1], a[2], a[4]);
    } else {
        return usage();
    }
    if (!written) {
        std::fprintf(stderr, "qdxreg: cannot write %s: %s\n", qPrintable(registry.storeFile()),
                     qPrintable(registry.lastError()));
        return 1;
    }
    return 0;
}

int query(const qdx::Registry& registry, const QStringList& a) {
    if (const auto value = registry.readDword(a[1], a[2]))
        std::printf("%u\n", *value);
    else if (const auto text = registry.readString(a[1], a[2]))
        std::printf("%s\n", qPrintable(*text));
    else
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList a = app.arguments().mid(1);
    auto hive = qdx::RegistryHive::CurrentUser;
    if (!a.isEmpty() && a[0] == QLatin1String("--machine")) {
        hive = qdx::RegistryHive::LocalMachine;
        a.removeFirst();
    }
    qdx::Registry registry(hive);
    if (a.size() == 5 && a[0] == QLatin1String("add"))
        return add(registry, a);
    if (a.size() == 3 && a[0] == QLatin1String("query"))
        return query(registry, a);
    return usage();
}
