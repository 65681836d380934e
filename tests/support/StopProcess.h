#pragma once
// Ends a program a fixture started: asked first (SIGTERM), killed when it does not end within
// the grace time, reaped either way.

namespace qdx {
class ChildProcess;
}

namespace qdx::test {

void stopProcess(ChildProcess& process, int graceMs = 3000);

} // namespace qdx::test
