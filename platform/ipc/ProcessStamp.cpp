#include "platform/ipc/ProcessStamp.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace qdx::ipc {

namespace {
struct ProcStat {
    bool found = false;
    char state = '?';
    std::uint64_t startTicks = 0;
};

// /proc/<pid>/stat: "pid (comm) state ..." with the start time as the 22nd field; comm may
// hold spaces and parentheses, so the fields are counted from the last ')'.
ProcStat readStat(std::int32_t pid) {
    ProcStat stat;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return stat;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return stat;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int index = 3; fields >> field; ++index) {
        if (index == 3)
            stat.state = field.empty() ? '?' : field[0];
        if (index == 22) {
            stat.startTicks = std::strtoull(field.c_str(), nullptr, 10);
            stat.found = true;
            break;
        }
    }
    return stat;
}
} // namespace

ProcessStamp currentProcess() {
    // Per thread, so no lock; keyed by pid, since a forked child inherits the cache.
    thread_local ProcessStamp cached;
    const std::int32_t pid = getpid();
    if (cached.pid != pid)
        cached = ProcessStamp{pid, readStat(pid).startTicks};
    return cached;
}

bool isRunning(const ProcessStamp& stamp) {
    if (stamp.pid <= 0)
        return false;
    const ProcStat stat = readStat(stamp.pid);
    if (!stat.found)
        return kill(stamp.pid, 0) == 0 || errno == EPERM;
    const bool sameProcess = stamp.startTicks == 0 || stat.startTicks == stamp.startTicks;
    return sameProcess && stat.state != 'Z' && stat.state != 'X';
}

} // namespace qdx::ipc
