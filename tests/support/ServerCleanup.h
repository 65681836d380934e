#pragma once
// The device server a client under test started on its own (detached, in a session of its
// own) is this test's to end: when the cleanup goes, every "hadrix" the test process started
// is asked to stop (SIGTERM), waited for until the instance lock is free, and killed if it
// does not end.

namespace qdx::test {

class ServerCleanup {
public:
    ServerCleanup() = default;
    ~ServerCleanup();
    ServerCleanup(const ServerCleanup&) = delete;
    ServerCleanup& operator=(const ServerCleanup&) = delete;
};

} // namespace qdx::test
