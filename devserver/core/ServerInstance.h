#pragma once
// The one running device server: it holds the lock "OrvelServerInstance.mtx" for its whole
// life, which clients watch to learn that it lives, and once it holds it clears the named
// objects that a server before it left behind.

#include "platform/ipc/FileLock.h"

#include <cstdint>

namespace qdx::server {

class ServerInstance {
public:
    // 0 and held, 183 when another server runs, or the error of the runtime folder.
    std::int32_t acquire();
    bool held() const { return lock_.isLocked(); }

private:
    void removeStaleObjects();

    ipc::FileLock lock_;
};

} // namespace qdx::server
